// Reference model of the projective drawing: the dispatcher steps, then a
// literal float walk per covered row with its own sampler, clamp and refOp.
// It shares the matrix operations and the rasterizer with the production code
// (those have their own oracle tests) and nothing else.
#pragma once

#include "platform/math/Matrix3.h"
#include "tests/support/blend_reference.h"

#include <cstdint>
#include <functional>

namespace testsupport::blendref {

// Float to int32 with saturation, NaN to INT32_MIN; truncation toward zero.
int32_t refSaturate(double v);

// Bilinear channel step with a 16-bit fraction.
int refLerp16(int a, int b, int f);

// The whole draw as the dispatcher of (pair, sampling) does it. Reads of the
// source go through readHook when set (called with the raw pixel position).
void refProjective(Pair pair, bool smooth, const RefSurface& dst, const RefSurface& src,
                   const nuvo::math::vecmath::Matrix3& m, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                   int32_t opacity, int mode, const std::function<void(int64_t, int64_t)>& readHook = {});

// Exact pixel-centre test of a convex polygon with vertices on a 1/64 grid
// (given as integers, units of 1/64 px): 1 inside (top and left boundaries
// inclusive), 0 outside, -1 when the centre lies within `margin` px of an edge line.
int polygonCentre(const int64_t* xy64, int count, int32_t px, int32_t py, double margin = 1e-3);

}  // namespace testsupport::blendref
