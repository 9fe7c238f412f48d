// The clipping routines every blit and rectangle operation passes through.
// Inputs are origin-relative; on a true result the values are pixel positions
// inside the destination's clip rectangle (and inside the sources where they
// are clipped).
#pragma once

#include "image/Image.h"

namespace nuvo::image {

bool clipBlitRects(const Image& dst, const Image& src, int& dx, int& dy, int& sx, int& sy, int& w, int& h);

// Negative sizes extend the rectangle to the left or up.
bool clipFillRect(const Image& img, int& x, int& y, int& w, int& h);

// Clips the destination rectangle only, moving both source points along.
bool clipCrossfadeRects(const Image& dst, const Image& srcA, const Image& srcB, int& dx, int& dy, int& ax, int& ay,
                        int& bx, int& by, int& w, int& h);

// clipBlitRects against a given destination rectangle (pixel positions) in
// place of the destination's clip rectangle.
bool clipBlitRectsTo(const nuvo::math::Rect& area, const Image& dst, const Image& src, int& dx, int& dy, int& sx,
                     int& sy, int& w, int& h);

} // namespace nuvo::image
