// Nearest-neighbour drawing of a source rectangle through a 2D affine map:
// the destination pixels to visit and the inverse map in 19.13 fixed point,
// and the row walk that draws each destination pixel whose centre maps inside
// the source rectangle.
#pragma once

#include "image/PixelFrame.h"
#include "platform/math/Matrix3.h"

#include <cstdint>

namespace nuvo::image {

class AffineNearestSetup {
public:
    // Through the caller's matrix (source coordinates relative to the source
    // origin to destination coordinates relative to the destination origin).
    AffineNearestSetup(const PixelFrame& dst, const PixelFrame& src, const math::vecmath::Matrix3& matrix, int sx,
                       int sy, int sw, int sh);
    // Scale (sx, sy, sw, sh) to (dx, dy, dw, dh) and turn it by the angle about
    // the pivot (source pixels from the rectangle's corner).
    AffineNearestSetup(const PixelFrame& dst, int dx, int dy, int dw, int dh, const PixelFrame& src, int sx, int sy,
                       int sw, int sh, int pivotX, int pivotY, float angle);

    // The rotation matrix, built in single-precision floats as
    // T(-(sx + pivot)) x S(dw / sw, dh / sh) x R(angle) x T(pivot * scale + d).
    static math::vecmath::Matrix3 rotationMatrix(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                                 int pivotX, int pivotY, float angle);

    void setup(const PixelFrame& dst, const PixelFrame& src, const math::vecmath::Matrix3& matrix, int sx, int sy,
               int sw, int sh);

    bool valid = false;
    // Destination area, raw pixel positions.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Source rectangle (raw pixels) in 19.13.
    int64_t ux0 = 0;
    int64_t vy0 = 0;
    int64_t uw = 0;
    int64_t vh = 0;
    // Source position of the centre of pixel (left, top), and the steps.
    int64_t uStart = 0;
    int64_t vStart = 0;
    int64_t dudx = 0;
    int64_t dvdx = 0;
    int64_t dudy = 0;
    int64_t dvdy = 0;

private:
    void computeBounds(const PixelFrame& dst, const math::vecmath::Matrix3& full, float x, float y, float w,
                       float h);
};

// The drawn span of one row: skip pixels from the row start, then count.
struct AffineSpan {
    int skip = 0;
    int count = 0;
};

// The span of the row whose first sample is (u, v), n pixels long.
AffineSpan affineRowSpan(const AffineNearestSetup& s, int64_t u, int64_t v, int n);

// The row walk: op(destination pixel, source pixel) for every pixel of the
// destination area whose centre maps inside the source rectangle, row by row,
// each row's run found by affineRowSpan.
template <class Op>
void affineWalk(const AffineNearestSetup& s, const PixelFrame& dst, const PixelFrame& src, Op op)
{
    const int dbpp = dst.bytesPerPixel;
    const int sbpp = src.bytesPerPixel;
    int64_t rowU = s.uStart;
    int64_t rowV = s.vStart;
    for (int r = 0; r < s.height; ++r, rowU += s.dudy, rowV += s.dvdy) {
        const AffineSpan span = affineRowSpan(s, rowU, rowV, s.width);
        if (span.count <= 0)
            continue;
        int64_t u = rowU + span.skip * s.dudx;
        int64_t v = rowV + span.skip * s.dvdx;
        uint8_t* d = dst.at(s.left + span.skip, s.top + r);
        for (int i = 0; i < span.count; ++i, d += dbpp, u += s.dudx, v += s.dvdx)
            op(d, src.pixels + (v >> 13) * src.pitch + (u >> 13) * sbpp);
    }
}

// The rows of drawAffine and drawRotated for destination and source formats 8
// and 9: the opaque row for opacity >= 255, else the opacity row.
void affineRows(const AffineNearestSetup& s, const PixelFrame& dst, int dstFormat, const PixelFrame& src,
                int srcFormat, int opacity, bool mmx);

// The additive RGB-from-RGB row of drawRotatedAdd: min(255, d + s * op / 255).
void affineAddRows(const AffineNearestSetup& s, const PixelFrame& dst, const PixelFrame& src, int opacity);

} // namespace nuvo::image
