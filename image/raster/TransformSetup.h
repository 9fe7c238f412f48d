// The common start of the bilinear affine and the projective dispatchers: the
// matrix made to map raw source pixels to raw destination pixels, the source
// rectangle clipped to the source, its corners in the destination, the
// inverse, and both images' raw pixel (0, 0) and pitch.
#pragma once

#include "platform/math/Matrix3.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector.h"

#include <cstdint>

namespace nuvo::image {

class Image;

struct TransformSetup {
    nuvo::math::vecmath::Matrix3 full;     // raw source to raw destination
    nuvo::math::vecmath::Matrix3 inverse;  // raw destination to raw source
    nuvo::math::vecmath::Vector2 corners[4];
    float rect[4];                         // clipped source rectangle x, y, w, h
    nuvo::math::Rect clip;                 // destination pixels that may be written
    uint8_t* dstPixels;
    const uint8_t* srcPixels;
    int32_t dstPitch;
    int32_t srcPitch;
};

// False when nothing can be drawn: the clipped source rectangle is empty or
// reaches `limit` pixels or more on an axis (the fixed-point range of the
// caller), or the full matrix is singular or not finite.
bool prepareTransform(TransformSetup& setup, Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m,
                      int32_t sx, int32_t sy, int32_t sw, int32_t sh, int64_t limit);

// The determinant as the matrix inverse computes it (double, rounded to float).
float matrixDeterminant(const nuvo::math::vecmath::Matrix3& m);

}  // namespace nuvo::image
