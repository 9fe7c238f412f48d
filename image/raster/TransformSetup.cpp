/*
 * Builds the setup shared by the transform dispatchers. It chains three maps into one
 * raw-source-to-raw-destination matrix: raw source to source coordinates, the caller's matrix, and
 * destination coordinates to raw destination. It then clips the source rectangle and rejects an
 * empty one, one reaching limit, or a singular matrix. Only after those checks does it fill the
 * corners, the inverse, the clip and the pixel addresses. After a false return, full (and rect if
 * the clip checks passed) may already be written while the other fields are not.
 */
#include "image/raster/TransformSetup.h"

#include "image/Image.h"

#include <algorithm>
#include <cmath>

namespace nuvo::image {

using nuvo::math::vecmath::Matrix3;
using nuvo::math::vecmath::Vector2;

// Cofactor expansion along the first row in double, rounded to float once at the end.
float matrixDeterminant(const Matrix3& src)
{
    const double m00 = src.m[0][0], m01 = src.m[0][1], m02 = src.m[0][2];
    const double m10 = src.m[1][0], m11 = src.m[1][1], m12 = src.m[1][2];
    const double m20 = src.m[2][0], m21 = src.m[2][1], m22 = src.m[2][2];
    return static_cast<float>(m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) +
                              m02 * (m10 * m21 - m11 * m20));
}

namespace {

Matrix3 translation(int32_t tx, int32_t ty)
{
    return Matrix3(1, 0, 0, 0, 1, 0, static_cast<float>(tx), static_cast<float>(ty), 1);
}

}  // namespace

bool prepareTransform(TransformSetup& s, Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh, int64_t limit)
{
    Matrix3 left;
    // The source origin as floats (negated in double, so INT32_MIN stays exact).
    Matrix3 t0(1, 0, 0, 0, 1, 0, static_cast<float>(-double(src.originX)), static_cast<float>(-double(src.originY)),
               1);
    // Raw coordinates are logical ones plus the origin, as the clip below computes them, so t0
    // subtracts the source origin first.
    Matrix3::multiply(left, t0, m);
    Matrix3::multiply(s.full, left, translation(dst.originX, dst.originY));

    // Source rectangle moved to raw pixels and clipped, in 64 bits.
    const int64_t x0 = std::max<int64_t>(int64_t(sx) + src.originX, 0);
    // Example: sx -5, originX 2, sw 10, width 4 gives x0 = max(-3, 0) = 0 and x1 = min(7, 4) = 4.
    const int64_t y0 = std::max<int64_t>(int64_t(sy) + src.originY, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(sx) + src.originX + sw, src.width);
    const int64_t y1 = std::min<int64_t>(int64_t(sy) + src.originY + sh, src.height);
    // A rectangle lying wholly outside the source, or with sw or sh of zero or below, ends here.
    if (x1 <= x0 || y1 <= y0)
        return false;
    // The end coordinates are tested, not the widths, so x1 equal to limit is refused too.
    if (x1 >= limit || y1 >= limit)
        return false;
    const float x = static_cast<float>(x0);
    const float y = static_cast<float>(y0);
    const float w = static_cast<float>(x1 - x0);
    const float h = static_cast<float>(y1 - y0);
    s.rect[0] = x;
    s.rect[1] = y;
    s.rect[2] = w;
    s.rect[3] = h;

    // Tested before invert runs, so the inverse is never formed from a singular or overflowing
    // matrix.
    const float det = matrixDeterminant(s.full);
    if (det == 0.0f || !std::isfinite(det))
        return false;

    // The corners go clockwise from the clipped rectangle's top-left, in raw destination pixels.
    s.full.transformPoint(s.corners[0], Vector2(x, y));
    s.full.transformPoint(s.corners[1], Vector2(x + w, y));
    s.full.transformPoint(s.corners[2], Vector2(x + w, y + h));
    s.full.transformPoint(s.corners[3], Vector2(x, y + h));
    Matrix3::invert(s.inverse, s.full);

    s.clip = dst.writableRect();
    // Both addresses are raw pixel (0, 0); callers step by the pitch.
    s.dstPixels = dst.getPixelAddress(0, 0);
    s.srcPixels = src.getPixelAddress(0, 0);
    s.dstPitch = dst.getPitch();
    s.srcPitch = src.getPitch();
    return true;
}

}  // namespace nuvo::image
