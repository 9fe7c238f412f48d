// What the create and change commands of the rectangle layer kinds share:
// reading their tags and placing a new layer in the manager.
#pragma once

#include "scene/LayerChannelValues.h"
#include "scene/LayerManager.h"

#include <cstdint>

namespace qel {

class CodeReader;

struct RectLayerParams {
    explicit RectLayerParams(uint32_t channelCount) : values(channelCount) {}

    LayerChannelValues values;
    bool hasId = false;
    bool hasParent = false;
    int32_t id = 0;
    int32_t parent = 0;
};

// Reads the tags up to 0xFF: 0 id, 1 parent, 16 and up the channels; with
// withColour, tag 2 is 0xRRGGBB for channels 26 to 28. Other tags are
// evaluated and dropped.
void readRectLayerParams(CodeReader& reader, RectLayerParams& params, bool withColour);

// Completes the defaults of a new layer (the parent component's size, or
// 100 x 100 without a parent; extra channels set to 0 as listed), applies the
// values, commits and puts the layer at the id under the parent.
void addNewRectLayer(LayerManager& layers, const ManagedLayerPtr& layer, RectLayerParams& params,
                     uint32_t firstZeroChannel, uint32_t lastZeroChannel);

} // namespace qel
