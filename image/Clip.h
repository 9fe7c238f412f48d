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
// The whole source with its logical point (0, 0) at the destination's logical
// (x, y), clipped to area: raw positions and size as clipBlitRectsTo gives
// them. Any origins, even -2^31, work: nothing is formed in int before clipping.
bool clipWholeSourceTo(const nuvo::math::Rect& area, const Image& dst, const Image& src, int x, int y, int& dx,
                       int& dy, int& sx, int& sy, int& w, int& h);

} // namespace nuvo::image

namespace nuvo::image {

// Cuts the span [s, s + n) to [0, size), moving the points d and m by the
// same amounts. False when nothing is left. 64-bit positions.
bool clipSpan(int64_t& s, int64_t& n, int64_t& d, int64_t& m, int64_t size);

// The mask transitions' clipping: origins added to the three points, the
// rectangle clipped to the destination clip rectangle (moving the source and
// mask points) and to the source (moving the destination and mask points).
// The mask itself is not clipped here.
bool clipMaskedRects(const Image& dst, const Image& src, const Image& mask, int& dx, int& dy, int& sx, int& sy,
                     int& mx, int& my, int& w, int& h);

// clipCrossfadeRects, then the rectangle cut to both sources (and, when
// given, to a mask read at the destination's pixel positions), moving the
// other points along.
bool clipCrossfadeSources(const Image& dst, const Image& srcA, const Image& srcB, const Image* mask, int& dx,
                          int& dy, int& ax, int& ay, int& bx, int& by, int& w, int& h);

} // namespace nuvo::image
