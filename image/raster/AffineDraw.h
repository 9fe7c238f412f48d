// Affine drawing dispatchers per format pair (destination first), reached
// from Image::blendAffine for rotated, sheared, mirrored and smooth non-Normal
// draws: (destination, source, matrix mapping origin-relative source to
// destination coordinates, source rectangle, opacity, mode).
#pragma once

#include <cstdint>

namespace nuvo::math::vecmath {
struct Matrix3;
}

namespace nuvo::image {

class Image;

// Nearest sampling, modes 1-12 and 20.
void blendAffineRgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                           int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendAffineRgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                            int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendAffineArgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                            int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendAffineArgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);

// Bilinear sampling, modes 0-12 and 20.
void blendAffineSmoothRgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                 int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendAffineSmoothRgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                  int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendAffineSmoothArgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                  int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendAffineSmoothArgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                   int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);

}  // namespace nuvo::image
