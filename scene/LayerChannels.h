// The component channels 1-8 every layer kind shares, read from and applied to
// its component, and the rectangle of a scaled layer.
#pragma once

#include "platform/math/Rect.h"

#include <cstdint>
#include <utility>

namespace nuvo::imagecompo {
class InputableComponent;
}

namespace qel {

// Channels 1-8 from the component: x, y, z-order, visible, children take input,
// input-transparent, blocked event mask (unsigned), focusable. (value, valid);
// not valid for any other channel.
std::pair<double, bool> getCommonChannelValue(uint32_t channel, const nuvo::imagecompo::InputableComponent& component);

// Applies the dirty channels among 1-8 (bit n of dirty marks channel n;
// pending[n] its value), first in a kind's commit: visibility and position as
// pending changes of the component, the input flags at once, the z-order last.
// The kind's own commit of pending changes carries the position and visibility out.
void applyCommonChannels(nuvo::imagecompo::InputableComponent& component, const double* pending, uint64_t dirty);

// The local rectangle of a layer of size (width, height) scaled by (sx, sy)
// about the anchor (ax, ay): left = ax - trunc(ax sx), top = ay - trunc(ay sy),
// width = trunc(sx width), height = trunc(sy height); beyond 32 bits saturated.
nuvo::math::Rect scaledLayerRect(uint32_t width, uint32_t height, double sx, double sy, int32_t ax, int32_t ay);

} // namespace qel
