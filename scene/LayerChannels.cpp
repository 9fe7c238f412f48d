/*
 * Links the numeric channels 1-8 to an InputableComponent. getCommonChannelValue reads the
 * component's fields as doubles, and applyCommonChannels writes dirty pending values back through
 * the conversions in LayerChannelInfo. scaledLayerRect computes scaled bounds with saturating
 * arithmetic.
 */
#include "scene/LayerChannels.h"

#include "scene/LayerChannelInfo.h"
#include "ui/compo/InputableComponent.h"

#include <algorithm>
#include <cmath>

namespace qel {

using nuvo::imagecompo::InputableComponent;

std::pair<double, bool> getCommonChannelValue(uint32_t channel, const InputableComponent& c)
{
    switch (channel) {
    case kChannelX: return {double(c.x), true};
    case kChannelY: return {double(c.y), true};
    case kChannelZOrder: return {double(c.zOrder), true};
    case kChannelVisible: return {c.visible ? 1.0 : 0.0, true};
    case kChannelMouseEnabled: return {c.mouseEnabled ? 1.0 : 0.0, true};
    case kChannelMouseTransparent: return {c.mouseTransparent ? 1.0 : 0.0, true};
    // The mask is read through uint32_t, so -1 reads back as 4294967295, which channelToUInt turns
    // back into the same bits when applied.
    case kChannelMouseTransparentMask: return {double(uint32_t(c.mouseTransparentMask)), true};
    case kChannelKeyEnabled: return {c.keyEnabled ? 1.0 : 0.0, true};
    default: return {0.0, false};
    }
}

void applyCommonChannels(InputableComponent& c, const double* pending, uint64_t dirty)
{
    auto isDirty = [dirty](uint32_t ch) { return ((dirty >> ch) & 1u) != 0; };
    if (isDirty(kChannelVisible)) {
        c.pendingVisible = channelToFlag(pending[kChannelVisible]);
        c.pendingChanges |= nuvo::imagecompo::kPendingVisible;
    }
    // Moving one axis keeps the other at the component's current value, and both pending flags are
    // set so the commit carries a whole position.
    if (isDirty(kChannelX) || isDirty(kChannelY)) {
        c.pendingX = isDirty(kChannelX) ? channelToInt(pending[kChannelX]) : c.x;
        c.pendingY = isDirty(kChannelY) ? channelToInt(pending[kChannelY]) : c.y;
        c.pendingChanges |= nuvo::imagecompo::kPendingX | nuvo::imagecompo::kPendingY;
    }
    if (isDirty(kChannelMouseEnabled))
        c.mouseEnabled = channelToFlag(pending[kChannelMouseEnabled]);
    if (isDirty(kChannelMouseTransparent))
        c.mouseTransparent = channelToFlag(pending[kChannelMouseTransparent]);
    if (isDirty(kChannelMouseTransparentMask))
        c.mouseTransparentMask = int32_t(channelToUInt(pending[kChannelMouseTransparentMask]));
    if (isDirty(kChannelKeyEnabled))
        c.keyEnabled = channelToFlag(pending[kChannelKeyEnabled]);
    if (isDirty(kChannelZOrder))
        c.setZOrder(channelToInt(pending[kChannelZOrder]));
}

nuvo::math::Rect scaledLayerRect(uint32_t width, uint32_t height, double sx, double sy, int32_t ax, int32_t ay)
{
    // Products saturate to 32 bits first, then subtractions run in 64 bits before the final clamp.
    // Example: width 100, sx 1.5, ax 50 gives left 50 - 75 = -25 and width 150. With ax at
    // INT32_MIN and a product saturated to INT32_MAX, the difference is clamped to INT32_MIN.
    auto sat = [](double v) { return int64_t(channelToInt(v)); };
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {fit(ax - sat(double(ax) * sx)), fit(ay - sat(double(ay) * sy)), fit(sat(sx * double(width))),
            fit(sat(sy * double(height)))};
}

} // namespace qel
