// Slow reference model of the affine drawing rows and spans, straight from
// the formulas in 64-bit integers, each pixel through refOp.
#pragma once

#include "tests/support/blend_reference.h"

#include <array>
#include <cstdint>

namespace testsupport::blendref {

// 15-bit bilinear step: a + floor((b - a) * f / 32768).
int64_t refLerp15(int64_t a, int64_t b, int64_t f);

// Destination-to-source map of the bilinear spans in units of 1/32768, and
// the clamp rectangle [srcX, srcX + srcW] x [srcY, srcY + srcH] (width and
// height already one pixel short).
struct RefSmoothMap {
    int64_t m00 = 0, m01 = 0, m10 = 0, m11 = 0, m20 = 0, m21 = 0;
    int64_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;
};

// The bilinear sample (3 or 4 bytes of the source format) at position (u, v)
// after clamping to the map's rectangle; centre of pixel i at i * 32768.
std::array<uint8_t, 4> refSmoothSample(const RefSurface& src, const RefSmoothMap& m, int64_t u, int64_t v);

// Row y, columns [x0, x1): every pixel's position from its own centre,
// u = m00 x + m10 y + m00/2 + m10/2 + m20 - 16384 (likewise v), clamped on
// every pixel, the sample combined by refOp in the mode and opacity variant.
void refAffineSmoothSpan(Pair pair, const RefSurface& dst, const RefSurface& src, const RefSmoothMap& m, int mode,
                         int32_t opacity, int32_t y, int32_t x0, int32_t x1);

// The nearest rows: destination area (left, top, width, height) in raw
// pixels; source rectangle, start and steps in units of 1/8192.
struct RefNearestMap {
    int64_t left = 0, top = 0, width = 0, height = 0;
    int64_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    int64_t uStart = 0, vStart = 0, dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
};

// u = uStart + i dudx + j dudy (likewise v); the pixel is drawn when
// srcX <= u < srcX + srcW and srcY <= v < srcY + srcH, from source pixel
// (floor(u / 8192), floor(v / 8192)). Modes 1-12 and 20; opacity's low byte
// 0 draws nothing.
void refAffineNearest(Pair pair, const RefSurface& dst, const RefSurface& src, const RefNearestMap& m, int mode,
                      int32_t opacity);

}  // namespace testsupport::blendref
