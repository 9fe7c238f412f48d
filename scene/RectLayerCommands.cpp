/*
 * Shared helpers of the rectangle layer commands: readRectLayerParams fills a RectLayerParams from
 * the tag stream, and addNewRectLayer completes its defaults and registers the layer. Unlike the
 * movie and text commands, a repeated id or parent tag here overwrites the earlier value.
 */
#include "scene/RectLayerCommands.h"

#include "scene/RectLayerBase.h"
#include "script/CodeReader.h"
#include "ui/animation/AnimationTargetElement.h"
#include "ui/compo/Component.h"

namespace qel {

namespace {

constexpr int32_t kDefaultSize = 100;

int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

void readRectLayerParams(CodeReader& reader, RectLayerParams& p, bool withColour)
{
    for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
        if (p.values.collect(tag, reader))
            continue;
        switch (tag) {
        case 0:
            p.id = reader.readInt();
            p.hasId = true;
            break;
        case 1:
            p.parent = reader.readInt();
            p.hasParent = true;
            break;
        case 2:
            if (withColour) {
                const uint32_t rgb = uint32_t(reader.readInt());
                // Tag 2 splits one integer into bytes, e.g. 0x336699 sets channel 26 to 0x33, 27
                // to 0x66 and 28 to 0x99.
                p.values.set(26, int32_t((rgb >> 16) & 0xFF));
                p.values.set(27, int32_t((rgb >> 8) & 0xFF));
                p.values.set(28, int32_t(rgb & 0xFF));
                break;
            }
            // Without colour, tag 2 is evaluated and dropped like any unknown tag.
            reader.skipExpression();
            break;
        default: reader.skipExpression(); break;
        }
    }
}

void addNewRectLayer(LayerManager& layers, const ManagedLayerPtr& layer, RectLayerParams& p,
                     uint32_t firstZeroChannel, uint32_t lastZeroChannel)
{
    int32_t width = kDefaultSize, height = kDefaultSize;
    // The size falls back to 100 x 100 when the parent id has no component.
    if (const nuvo::imagecompo::Component* parent = layers.getLayerComponent(p.parent)) {
        width = parent->getRect().width;
        height = parent->getRect().height;
    }
    p.values.setDefaults(negated(p.id));
    if (!p.values.isSet(kChannelRectWidth))
        p.values.set(kChannelRectWidth, width);
    if (!p.values.isSet(kChannelRectHeight))
        p.values.set(kChannelRectHeight, height);
    // Channels in the range that are left unset become 0; a first channel above the last sets
    // none.
    for (uint32_t c = firstZeroChannel; c <= lastZeroChannel; ++c)
        if (!p.values.isSet(c))
            p.values.set(c, 0);
    p.values.applyTo(layer.get());
    layer->getAnimationTarget()->commit();
    // The old layer goes first: a parent id equal to the id leaves the new one detached.
    layers.removeLayer(p.id);
    // The layer is attached only when the manager registered it and the parent id names a layer.
    if (layers.addLocalLayer(p.id, layer) && layers.getLayer(p.parent))
        layers.addChildToLayer(layer->getComponent(), p.parent);
}

} // namespace qel
