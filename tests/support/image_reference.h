// Reference formulas of the image library's pixel arithmetic, written straight
// from their definitions (floor divisions spelled out), and a slow per-pixel
// blit that applies them.
#pragma once

#include "tests/support/image_kit.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace testsupport::ref {

inline int floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return static_cast<int>(q);
}

inline int blend256(int d, int s, int a)
{
    return d + floorDiv(int64_t(s - d) * a, 256);
}

// Exact compositing of colour s (B, G, R) with alpha sa over ARGB pixel d.
void compositeExact(uint8_t* d, const uint8_t* s, int sa);
// Fast compositing with effective alpha g (no source-alpha shortcuts).
void compositeFast(uint8_t* d, const uint8_t* s, int g);

// Applies fn(destination pixel, source pixel) to every pixel of the w x h
// rectangle (origin-relative points) whose destination lies inside the
// destination's clip rectangle and image and whose source lies inside the
// source image; pixels are visited in pixel positions independently of the
// library's clip routine.
void blit(Raster& dst, const Raster& src, int dx, int dy, int sx, int sy, int w, int h,
          const std::function<void(uint8_t*, const uint8_t*)>& fn);
// The same for a fill: fn(destination pixel), negative sizes extend left/up.
void fill(Raster& dst, int x, int y, int w, int h, const std::function<void(uint8_t*)>& fn);

} // namespace testsupport::ref
