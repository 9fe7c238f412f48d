/*
 * Stores the thirteen adjustment channels (26 to 38) as integers in values_, indexed by channel
 * minus kChannelAdjustMode, and reworks the target image under the layer's rectangle according to
 * the stored mode. Channel values reach values_ only through commitKindChannels, which converts
 * the pending values of dirty channels; drawSelf and getColour then read them. The command
 * executor builds or changes such layers from script parameters, applying values and committing
 * before the layer is placed under its parent.
 */
#include "scene/AdjustmentLayer.h"

#include "scene/LayerChannels.h"
#include "scene/RectLayerCommands.h"

#include <algorithm>
#include <memory>

namespace qel {

namespace {

constexpr char kRecordTag[4] = {'A', 'd', 'j', 'L'};
constexpr int32_t kGraphAreaId = -3;
constexpr uint32_t kFirstValue = kChannelAdjustMode;

// Keeps colour components in byte range before they are shifted into place: -5 gives 0 and 300
// gives 255.
uint32_t clampByte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

} // namespace

AdjustmentLayer::AdjustmentLayer() : RectLayerBase(kChannelCount, kRecordTag) {}

double AdjustmentLayer::getKindValue(uint32_t c) const
{
    // Channels outside 26 to 38 report 0 here.
    return c >= kFirstValue && c < kChannelCount ? values_[c - kFirstValue] : 0;
}

bool AdjustmentLayer::commitKindChannels()
{
    bool changed = false;
    for (uint32_t c = kFirstValue; c < kChannelCount; ++c) {
        if (!isDirty(c))
            continue;
        int32_t v = channelToInt(pending(c));
        // The mode is the only channel limited on commit: a pending 9 is stored as 4 (monotone),
        // -2 as 0 (none); other channels keep any integer.
        if (c == kChannelAdjustMode)
            v = std::clamp(v, int32_t(kAdjustNone), int32_t(kAdjustMonotone));
        // Only a value that differs counts as a change, so committing the same values again
        // returns false.
        if (v != values_[c - kFirstValue]) {
            values_[c - kFirstValue] = v;
            changed = true;
        }
    }
    return changed;
}

const LayerChannelInfo* AdjustmentLayer::getKindChannelInfo(uint32_t c) const
{
    // The mode and the four noise selectors take discrete values; hue through the alpha colour
    // component are plain numbers.
    if (c == kChannelAdjustMode || (c >= kChannelNoiseRedSelector && c < kChannelCount))
        return &kChannelInfoDiscrete;
    return c > kChannelAdjustMode && c < kChannelCount ? &kChannelInfoNumber : nullptr;
}

uint32_t AdjustmentLayer::getColour() const
{
    // colour[0] to colour[3] are blue, green, red and alpha, so the default values (alpha 255, the
    // rest 0) pack to 0xFF000000.
    const int32_t* colour = &values_[kChannelAdjustBlue - kFirstValue];
    return clampByte(colour[3]) << 24 | clampByte(colour[2]) << 16 | clampByte(colour[1]) << 8 |
           clampByte(colour[0]);
}

// With the default alpha selector 7 this gives 56; 0 or 8 give 0.
uint32_t AdjustmentLayer::noiseSelector(int32_t v) { return v >= 1 && v <= 7 ? uint32_t(v) * 8 : 0; }

void AdjustmentLayer::drawSelf(nuvo::image::Image& target)
{
    // A layer with no opacity leaves the target untouched.
    if (nonNegative(getOpacity()) == 0)
        return;
    const int32_t x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const int32_t hue = values_[kChannelAdjustHue - kFirstValue];
    const int32_t saturation = values_[kChannelAdjustSaturation - kFirstValue];
    const int32_t lightness = values_[kChannelAdjustLightness - kFirstValue];
    const int32_t* selectors = &values_[kChannelNoiseRedSelector - kFirstValue];
    switch (getMode()) {
    // Source and destination are the same image at the same position, so each adjustment works in
    // place.
    case kAdjustColorize: target.colorize(&target, x, y, x, y, w, h, hue, saturation, lightness); break;
    case kAdjustHsl: target.adjustHsl(&target, x, y, x, y, w, h, hue, saturation, lightness); break;
    case kAdjustNoise:
        // Selectors are passed in red, green, blue, alpha order, and the seed's bits are taken as
        // unsigned.
        target.blendNoise(x, y, w, h, getColour(), noiseSelector(selectors[0]), noiseSelector(selectors[1]),
                          noiseSelector(selectors[2]), noiseSelector(selectors[3]),
                          uint32_t(values_[kChannelNoiseSeed - kFirstValue]), getBlendMode());
        break;
    case kAdjustMonotone: target.drawMonotone(&target, x, y, x, y, w, h, getColour()); break;
    // kAdjustNone draws nothing.
    default: break;
    }
}

ManagedLayer* AdjustmentLayerType::createFromStream(nuvo::io::InputStream& in)
{
    std::unique_ptr<AdjustmentLayer> layer(new AdjustmentLayer());
    // A record that fails to load yields null, and the unique_ptr deletes the half-loaded layer.
    return layer->load(in) ? layer.release() : nullptr;
}

// --- Commands ----------------------------------------------------------------

const CommandTableEntry<AdjustmentLayerCmdExecutor>* AdjustmentLayerCmdExecutor::commandTable()
{
    using E = AdjustmentLayerCmdExecutor;
    // The entry with a null handler ends the table.
    static const CommandTableEntry<E> table[] = {
        {480, 0, &E::createAdjustmentLayer},
        {481, 0, &E::changeAdjustmentLayer},
        {0, 1, nullptr},
    };
    return table;
}

void AdjustmentLayerCmdExecutor::createAdjustmentLayer()
{
    RectLayerParams params(AdjustmentLayer::kChannelCount);
    params.parent = kGraphAreaId;
    readRectLayerParams(*reader_, params, false);
    // A command without a layer id creates nothing.
    if (!params.hasId)
        return;
    addNewRectLayer(*layers_, ManagedLayerPtr(new AdjustmentLayer()), params, kChannelAdjustMode,
                    kChannelAdjustLightness);
}

void AdjustmentLayerCmdExecutor::changeAdjustmentLayer()
{
    RectLayerParams params(AdjustmentLayer::kChannelCount);
    params.parent = kGraphAreaId;
    readRectLayerParams(*reader_, params, false);
    if (!params.hasId)
        return;
    ManagedLayerPtr layer = layers_->getLayer(params.id);
    // Also rejects an id with no layer, since dynamic_cast of a null pointer gives null.
    if (!dynamic_cast<AdjustmentLayer*>(layer.get()))
        return;
    params.values.applyTo(layer.get());
    // New values are committed before the layer is re-attached under params.parent.
    layer->getAnimationTarget()->commit();
    layers_->addChildToLayer(layer->getComponent(), params.parent);
}

} // namespace qel
