#include "scene/LayerChannelInfo.h"

#include "image/raster/FloatConvert.h"

namespace qel {

const LayerChannelInfo kChannelInfoImage {true, 1, 1};
const LayerChannelInfo kChannelInfoResource {true, 3, 1};
const LayerChannelInfo kChannelInfoDiscrete {true, 0, 1};
const LayerChannelInfo kChannelInfoNumber {false, 0, 1};
const LayerChannelInfo kChannelInfoTenths {false, 0, 10};
const LayerChannelInfo kChannelInfoFixed {false, 0, 2048};

const LayerChannelInfo* getLayerChannelInfo(uint32_t channel)
{
    static const LayerChannelInfo* const table[17] = {
        &kChannelInfoImage,    // image
        &kChannelInfoNumber,   // x
        &kChannelInfoNumber,   // y
        &kChannelInfoNumber,   // z-order
        &kChannelInfoDiscrete, // visible
        &kChannelInfoDiscrete, // children take input
        &kChannelInfoDiscrete, // input-transparent
        &kChannelInfoDiscrete, // blocked event mask
        &kChannelInfoDiscrete, // focusable
        &kChannelInfoDiscrete, // blend mode
        &kChannelInfoNumber,   // opacity
        &kChannelInfoFixed,    // horizontal scale
        &kChannelInfoFixed,    // vertical scale
        &kChannelInfoNumber,   // horizontal anchor
        &kChannelInfoNumber,   // vertical anchor
        &kChannelInfoTenths,   // rotation
        &kChannelInfoNumber,   // image option
    };
    return channel < 17 ? table[channel] : nullptr;
}

int32_t channelToInt(double value) { return nuvo::image::saturateToInt32(value); }

uint32_t channelToUInt(double value)
{
    // A value read back from an unsigned channel (0 to 2^32 - 1) converts as
    // itself; anything else keeps the bits of the signed conversion.
    if (value >= 2147483648.0 && value < 4294967296.0)
        return static_cast<uint32_t>(value);
    return static_cast<uint32_t>(channelToInt(value));
}

bool channelToFlag(double value) { return value != 0.0; }

} // namespace qel
