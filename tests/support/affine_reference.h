// Slow reference model of the affine drawing rows and spans, straight from
// the formulas in 64-bit integers, each pixel through refOp. The whole draws
// start from the caller's matrix and source rectangle and share only the
// matrix operations and (for the bilinear coverage) the rasterizer with the
// production code.
#pragma once

#include "platform/math/Matrix3.h"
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

// The whole nearest draw from its mapping. dst carries its origin and clip
// rectangle, src its origin; m maps logical source to logical destination
// positions. Every destination pixel of the writable area whose centre lies in
// the bounding box of the mapped source rectangle is mapped back: its centre
// through the inverse matrix in 13-bit fixed point (each element times 8192,
// truncated; the half-pixel terms halved toward zero), and drawn from the
// source pixel holding that position when it falls inside the clipped source
// rectangle. A singular or non-finite map, or an inverse beyond 32 bits,
// draws nothing.
void refAffineNearestDraw(Pair pair, const RefSurface& dst, const RefSurface& src,
                          const nuvo::math::vecmath::Matrix3& m, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                          int32_t opacity, int mode);

// The whole bilinear draw from its mapping: the pixels the rasterizer finds in
// the mapped clipped source rectangle, each sampled at its centre mapped
// through the inverse in 15-bit fixed point and clamped to the centres of the
// rectangle's border pixels (refAffineSmoothSpan). A singular or non-finite
// map, an inverse beyond 32 bits or a rectangle reaching 65536 draws nothing.
void refAffineSmoothDraw(Pair pair, const RefSurface& dst, const RefSurface& src,
                         const nuvo::math::vecmath::Matrix3& m, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                         int32_t opacity, int mode);

}  // namespace testsupport::blendref
