/*
 * Fills the layer's rectangle with one colour held in channels 26-28, drawn through the base's
 * blend mode and opacity. A commit stores only the components that changed, and the opaque flag is
 * worked out from the opacity, the blend mode and the colour. Drawing packs the opacity and the
 * components, each saturated to 0-255, into one ARGB word. Commands 400 and 401 read the
 * rectangle-layer parameters, then create or update the layer and reparent it.
 */
#include "scene/ColorLayer.h"

#include "scene/LayerChannels.h"
#include "scene/RectLayerCommands.h"

#include <algorithm>
#include <memory>

namespace qel {

namespace {

constexpr char kRecordTag[4] = {'C', 'l', 'r', 'L'};
constexpr int32_t kGraphAreaId = -3;
constexpr int32_t kBlendNormal = 0;
constexpr int32_t kBlendAdd = 20;

// Caps nonNegative's result at 255, so a component of 300 is drawn as 255.
uint32_t saturated(uint32_t v) { return std::min(nonNegative(v), 255u); }

} // namespace

// Sets opaque from the starting values; with an all-zero colour, only the opacity and the blend
// mode can make it true.
ColorLayer::ColorLayer() : RectLayerBase(kChannelCount, kRecordTag) { opaque = computeOpaque(); }

double ColorLayer::getKindValue(uint32_t c) const
{
    if (c >= kChannelColorRed && c <= kChannelColorBlue)
        return colour_[c - kChannelColorRed];
    return 0;
}

// Takes only dirty colour channels whose converted value differs from the stored one, and returns
// whether any component changed.
bool ColorLayer::commitKindChannels()
{
    bool changed = false;
    for (uint32_t c = kChannelColorRed; c <= kChannelColorBlue; ++c) {
        if (!isDirty(c))
            continue;
        const uint32_t v = channelToUInt(pending(c));
        if (v != colour_[c - kChannelColorRed]) {
            colour_[c - kChannelColorRed] = v;
            changed = true;
        }
    }
    return changed;
}

const LayerChannelInfo* ColorLayer::getKindChannelInfo(uint32_t c) const
{
    return c >= kChannelColorRed && c <= kChannelColorBlue ? &kChannelInfoNumber : nullptr;
}

// Normal blend is opaque at full opacity. Additive blend is opaque only when every component is
// also at least 255: colour (255,255,255) at opacity 255 is opaque, (255,0,255) is not. Any other
// mode is never opaque.
bool ColorLayer::computeOpaque() const
{
    const uint32_t a = nonNegative(getOpacity());
    if (getBlendMode() == kBlendNormal)
        return a >= 255;
    return getBlendMode() == kBlendAdd && a >= 255 && nonNegative(colour_[0]) >= 255 &&
           nonNegative(colour_[1]) >= 255 && nonNegative(colour_[2]) >= 255;
}

uint32_t ColorLayer::getDrawColour() const
{
    // Packs as 0xAARRGGBB: opacity 128 and colour (300, 0, 10) give 0x80FF000A.
    return saturated(getOpacity()) << 24 | saturated(colour_[0]) << 16 | saturated(colour_[1]) << 8 |
           saturated(colour_[2]);
}

void ColorLayer::drawSelf(nuvo::image::Image& target)
{
    const uint32_t colour = getDrawColour();
    // An alpha of zero after saturation means the fill would change nothing, so it is skipped.
    if ((colour >> 24) == 0)
        return;
    target.blendFill(rect.x, rect.y, rect.width, rect.height, colour, getBlendMode());
}

ManagedLayer* ColorLayerType::createFromStream(nuvo::io::InputStream& in)
{
    std::unique_ptr<ColorLayer> layer(new ColorLayer());
    // A rejected record deletes the new layer and returns null.
    return layer->load(in) ? layer.release() : nullptr;
}

// --- Commands ----------------------------------------------------------------

const CommandTableEntry<ColorLayerCmdExecutor>* ColorLayerCmdExecutor::commandTable()
{
    using E = ColorLayerCmdExecutor;
    // The zero entry with a null handler closes the table.
    static const CommandTableEntry<E> table[] = {
        {400, 0, &E::createColorLayer},
        {401, 0, &E::changeColorLayer},
        {0, 1, nullptr},
    };
    return table;
}

void ColorLayerCmdExecutor::createColorLayer()
{
    RectLayerParams params(ColorLayer::kChannelCount);
    // The graph area is set as the parent before reading, so a parent given in the command
    // overrides it.
    params.parent = kGraphAreaId;
    readRectLayerParams(*reader_, params, true);
    // Without an id nothing is created, though the parameters have already been consumed from the
    // reader.
    if (!params.hasId)
        return;
    // Channels 26-28 are passed as this kind's own channel range to the shared rectangle-layer
    // creation.
    addNewRectLayer(*layers_, ManagedLayerPtr(new ColorLayer()), params, kChannelColorRed, kChannelColorBlue);
}

void ColorLayerCmdExecutor::changeColorLayer()
{
    RectLayerParams params(ColorLayer::kChannelCount);
    readRectLayerParams(*reader_, params, true);
    if (!params.hasId)
        return;
    ManagedLayerPtr layer = layers_->getLayer(params.id);
    // A missing layer, or a layer of another type, makes 401 do nothing.
    if (!dynamic_cast<ColorLayer*>(layer.get()))
        return;
    params.values.applyTo(layer.get());
    layer->getAnimationTarget()->commit();
    // Reparents only when the command named a parent.
    if (params.hasParent)
        layers_->addChildToLayer(layer->getComponent(), params.parent);
}

} // namespace qel
