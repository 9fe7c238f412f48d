// Box blurs: running window sums over a valid source rectangle, every output
// equal to the sum of the window's valid samples converted by the call's rule.
#pragma once

#include "image/Image.h"

#include <cstdint>

namespace nuvo::image {

// A blur request; after clipBlurRects all positions are pixel positions (64
// bits, so script-given anchors and radii near the int limits cannot wrap).
struct BlurRect {
    int64_t dx = 0, dy = 0, w = 0, h = 0; // destination rectangle
    int64_t sx = 0, sy = 0, sw = 0, sh = 0; // valid source rectangle
    int64_t bx = 0, by = 0;                 // window centre of the first output
    int64_t divisor = 1;
};

// Adds the origins, clips the destination rectangle to the destination clip
// rectangle (moving the anchor along) and the valid rectangle to the source.
// False when the destination rectangle is empty.
bool clipBlurRects(const Image& dst, const Image& src, BlurRect& r);

} // namespace nuvo::image
