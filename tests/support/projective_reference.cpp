/*
 * Reference model of drawing a source rectangle through a 3x3 matrix onto a destination.
 * refProjective rejects empty opacity, unknown modes, empty or oversized rectangles and singular
 * matrices. It then composes the origins into the matrix, transforms the corners of the source
 * rectangle and hands the quad to the rasterizer, which calls refRow for each covered span. refRow
 * walks the span in float with the inverse matrix, turns each pixel centre into a clamped 16.16
 * source position, samples it through sampleAt and blends the sample with refOp. polygonCentre is
 * a separate exact inside test for checking which pixels a polygon covers.
 */
#include "tests/support/projective_reference.h"

#include "image/raster/Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace testsupport::blendref {

using nuvo::math::vecmath::Matrix3;
using nuvo::math::vecmath::Vector2;

// The lower bound lies one below -2^31, so every value that truncates into the int32 range
// converts normally: -2147483648.9 truncates to INT32_MIN and 2147483647.9 to INT32_MAX.
int32_t refSaturate(double v)
{
    if (std::isnan(v) || v <= -2147483649.0)
        return INT32_MIN;
    if (v >= 2147483648.0)
        return INT32_MAX;
    return static_cast<int32_t>(std::trunc(v));
}

// For example, a 10, b 0 and f 1 give prod -10 and q 0 with a remainder, so q becomes -1 and the
// result is 9.
int refLerp16(int a, int b, int f)
{
    const int64_t prod = int64_t(b - a) * f;
    // Floor division by 65536.
    int64_t q = prod / 65536;
    if (prod % 65536 != 0 && prod < 0)
        --q;
    return static_cast<int>(a + q);
}

namespace {

// Holds everything refRow needs for a span, passed through the rasterizer's user pointer. inv is
// the inverse matrix flattened row by row, and the bounds are inclusive 16.16 source coordinates.
struct RowContext {
    Pair pair;
    bool smooth;
    const RefSurface* dst;
    const RefSurface* src;
    float inv[9];
    int64_t loX, hiX, loY, hiY;  // 16.16 clamp bounds
    int32_t opacity;
    int mode;
    const std::function<void(int64_t, int64_t)>* hook;
};

void sampleAt(const RowContext& c, int64_t X, int64_t Y, uint8_t* out)
{
    // Only the first srcBytes channels are sampled; the rest of out keeps what the caller put
    // there.
    const int sb = srcBytes(c.pair);
    const int64_t col = X >> 16, row = Y >> 16;
    const int fx = static_cast<int>(X & 0xFFFF), fy = static_cast<int>(Y & 0xFFFF);
    auto read = [&](int64_t cx, int64_t cy, int k) -> int {
        if (*c.hook)
            (*c.hook)(cx, cy);
        // Every actual read goes through the hook first, so a test sees each source position that
        // is touched.
        return c.src->at(cx, cy)[k];
    };
    for (int k = 0; k < sb; ++k) {
        // Nearest sampling takes the pixel under the integer part and ignores the fraction.
        if (!c.smooth) {
            out[k] = static_cast<uint8_t>(read(col, row, k));
            continue;
        }
        // A neighbour is read only when its weight is not 0.
        const int p00 = read(col, row, k);
        const int p10 = fx ? read(col + 1, row, k) : p00;
        int top = refLerp16(p00, p10, fx);
        int value = top;
        if (fy) {
            const int p01 = read(col, row + 1, k);
            const int p11 = fx ? read(col + 1, row + 1, k) : p01;
            const int bottom = refLerp16(p01, p11, fx);
            value = refLerp16(top, bottom, fy);
        }
        out[k] = static_cast<uint8_t>(value);
    }
}

// Called once for each covered span [x0, x1) of row y. The arithmetic rounds to float at the same
// points on every pixel, with double intermediates.
void refRow(void* user, int32_t y, int32_t x0, int32_t x1)
{
    const RowContext& c = *static_cast<const RowContext*>(user);
    const float* m = c.inv;
    const float xc = static_cast<float>(x0 + 0.5);
    const float yc = static_cast<float>(y + 0.5);
    // Homogeneous source coordinates of the first pixel centre, using the inverse as a row-vector
    // matrix: U = m0 x + m3 y + m6.
    float U = static_cast<float>(double(m[0]) * xc + double(m[3]) * yc + double(m[6]));
    float V = static_cast<float>(double(m[1]) * xc + double(m[4]) * yc + double(m[7]));
    const float W = static_cast<float>(double(m[2]) * xc + double(m[5]) * yc + double(m[8]));
    // W at the end of the span. If W is 0 at either end or changes sign across the span, the whole
    // row is skipped.
    const float Wend = static_cast<float>(double(W) + double(int64_t(x1) - x0) * double(m[2]));
    if (W == 0.0f || Wend == 0.0f || (W > 0.0f) != (Wend > 0.0f))
        return;
    // Dividing W by 65536 makes U/Ws the source position already scaled to 16.16.
    float Ws = static_cast<float>(W / 65536.0);
    const float dW = static_cast<float>(m[2] / 65536.0);
    const bool partial = (c.opacity & 0xFF) != 255;
    const int db = dstBytes(c.pair);
    for (int64_t x = x0; x < x1; ++x) {
        const float R = 1.0f / Ws;
        int64_t X = refSaturate(double(U) * double(R));
        int64_t Y = refSaturate(double(V) * double(R));
        // Smooth sampling shifts by half a source pixel, so a pixel centre that falls on a source
        // centre gets fraction 0.
        if (c.smooth) {
            X -= 32768;
            Y -= 32768;
        }
        // With smooth sampling hiX is (x1-1)*65536, which has fraction 0 at the last column, so
        // sampleAt never reads past x1-1. Nearest sampling allows up to x1*65536-1, which still
        // lies in column x1-1.
        X = std::min(std::max(X, c.loX), c.hiX);
        Y = std::min(std::max(Y, c.loY), c.hiY);
        uint8_t sample[4] = {0, 0, 0, 0};
        sampleAt(c, X, Y, sample);
        uint8_t* d = c.dst->at(x, y);
        const std::array<uint8_t, 4> r = refOp(c.pair, c.mode, partial, c.opacity, d, sample);
        std::copy(r.begin(), r.begin() + db, d);
        // U, V and Ws advance by plain float additions on each pixel, so rounding accumulates
        // along the span instead of being recomputed per pixel.
        U = U + m[0];
        V = V + m[1];
        Ws = Ws + dW;
    }
}

}  // namespace

void refProjective(Pair pair, bool smooth, const RefSurface& dst, const RefSurface& src, const Matrix3& m, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode,
                   const std::function<void(int64_t, int64_t)>& readHook)
{
    // Only the low byte of opacity counts: 0 draws nothing, and any value other than 255 marks the
    // blend as partial in refRow.
    if ((opacity & 0xFF) == 0)
        return;
    if (!((mode >= 0 && mode <= 12) || mode == 20))
        return;
    // The matrix is placed between a translation by minus the source origin and a translation by
    // the destination origin, in that order of multiplication.
    const Matrix3 t0(1, 0, 0, 0, 1, 0, static_cast<float>(-double(src.originX)),
                     static_cast<float>(-double(src.originY)), 1);
    const Matrix3 t1(1, 0, 0, 0, 1, 0, static_cast<float>(dst.originX), static_cast<float>(dst.originY), 1);
    Matrix3 a, f;
    Matrix3::multiply(a, t0, m);
    Matrix3::multiply(f, a, t1);
    // The source rectangle, offset by the source origin, is clipped to the source image. An end
    // coordinate of 32768 or more makes the whole draw a no-op.
    const int64_t x0 = std::max<int64_t>(int64_t(sx) + src.originX, 0);
    const int64_t y0 = std::max<int64_t>(int64_t(sy) + src.originY, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(sx) + src.originX + sw, src.width);
    const int64_t y1 = std::min<int64_t>(int64_t(sy) + src.originY + sh, src.height);
    if (x1 <= x0 || y1 <= y0 || x1 >= 32768 || y1 >= 32768)
        return;
    // Determinant in double, rounded once.
    const auto& e = f.m;
    const float det = static_cast<float>(
        double(e[0][0]) * (double(e[1][1]) * e[2][2] - double(e[1][2]) * e[2][1]) -
        double(e[0][1]) * (double(e[1][0]) * e[2][2] - double(e[1][2]) * e[2][0]) +
        double(e[0][2]) * (double(e[1][0]) * e[2][1] - double(e[1][1]) * e[2][0]));
    // A singular or overflowing matrix draws nothing, and this is checked before any inverse is
    // taken.
    if (det == 0.0f || !std::isfinite(det))
        return;
    const float x = static_cast<float>(x0), y = static_cast<float>(y0);
    const float w = static_cast<float>(x1 - x0), h = static_cast<float>(y1 - y0);
    Vector2 corners[4];
    f.transformPoint(corners[0], Vector2(x, y));
    f.transformPoint(corners[1], Vector2(x + w, y));
    f.transformPoint(corners[2], Vector2(x + w, y + h));
    f.transformPoint(corners[3], Vector2(x, y + h));
    Matrix3 inv;
    Matrix3::invert(inv, f);

    RowContext c;
    c.pair = pair;
    c.smooth = smooth;
    c.dst = &dst;
    c.src = &src;
    for (int i = 0; i < 9; ++i)
        c.inv[i] = inv.m[i / 3][i % 3];
    // Inclusive upper clamp: one whole pixel below the end for smooth sampling, and 1/65536 px
    // below it for nearest sampling.
    const int64_t lower = smooth ? 65536 : 1;
    c.loX = x0 * 65536;
    c.hiX = x0 * 65536 + (x1 - x0) * 65536 - lower;
    c.loY = y0 * 65536;
    c.hiY = y0 * 65536 + (y1 - y0) * 65536 - lower;
    c.opacity = opacity;
    c.mode = mode;
    c.hook = &readHook;
    // The writable area: the clip rectangle within the image.
    const int64_t cx0 = std::max<int64_t>(dst.clipX, 0), cy0 = std::max<int64_t>(dst.clipY, 0);
    const int64_t cx1 = std::min<int64_t>(int64_t(dst.clipX) + dst.clipW, dst.width);
    const int64_t cy1 = std::min<int64_t>(int64_t(dst.clipY) + dst.clipH, dst.height);
    // An empty intersection becomes a zero-size rectangle rather than a negative one.
    const nuvo::math::Rect clip(static_cast<int32_t>(cx0), static_cast<int32_t>(cy0),
                                static_cast<int32_t>(std::max<int64_t>(cx1 - cx0, 0)),
                                static_cast<int32_t>(std::max<int64_t>(cy1 - cy0, 0)));
    nuvo::image::rasterizePolygon(corners, 4, &clip, refRow, &c);
}

int polygonCentre(const int64_t* xy64, int count, int32_t px, int32_t py, double margin)
{
    // Centre in units of 1/128 px: (2 px + 1) * 64.
    const int64_t cx = (2 * int64_t(px) + 1) * 64;
    const int64_t cy = (2 * int64_t(py) + 1) * 64;
    // Twice the signed area gives the winding.
    int64_t area2 = 0;
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        area2 += xy64[2 * i] * xy64[2 * j + 1] - xy64[2 * j] * xy64[2 * i + 1];
    }
    // A polygon with zero area counts as outside for every pixel.
    if (area2 == 0)
        return 0;
    // Multiplying each edge's cross product by the winding sign makes the inner side positive for
    // both clockwise and counter-clockwise vertex order.
    const int64_t sign = area2 > 0 ? 1 : -1;
    bool inside = true;
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        const int64_t ax = 2 * xy64[2 * i], ay = 2 * xy64[2 * i + 1];
        const int64_t bx = 2 * xy64[2 * j], by = 2 * xy64[2 * j + 1];
        const int64_t ex = bx - ax, ey = by - ay;
        const int64_t cross = (ex * (cy - ay) - ey * (cx - ax)) * sign;  // > 0: inner side
        const double len = std::sqrt(double(ex) * ex + double(ey) * ey);
        // cross / len is the distance from the centre to the edge's line in 1/128 px, so the
        // margin is scaled by 128. A centre that close to any edge line gives -1, even when it
        // lies outside the polygon.
        if (len > 0 && std::fabs(double(cross)) / len < margin * 128.0)
            return -1;
        if (cross < 0)
            inside = false;
    }
    return inside ? 1 : 0;
}

}  // namespace testsupport::blendref
