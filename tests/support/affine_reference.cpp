/*
 * Computes the expected pixels of the affine nearest and bilinear draws straight from the caller's
 * matrix, so tests can compare a real draw against them. RawMapping composes the origin shifts
 * with the matrix into one raw-pixel map, cuts the source rectangle to the image and maps its four
 * corners. Each draw then inverts that map into fixed point. The nearest draw scans the writable
 * area itself and tests each pixel centre against the corners' bounding box and the source
 * rectangle. The bilinear draw asks the rasterizer for spans inside the mapped corners and replays
 * them through refAffineSmoothSpan, refSmoothSample and refLerp15. Every written pixel goes
 * through refOp.
 */
#include "tests/support/affine_reference.h"

#include "image/raster/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport::blendref {

namespace {

// Division that rounds toward negative infinity rather than truncating. floorDiv64(-1, 8192) is -1
// where -1 / 8192 is 0, so positions just left of zero fall in pixel -1.
int64_t floorDiv64(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Rounds toward zero, so halfTowardZero(-3) is -1, not -2.
int64_t halfTowardZero(int64_t v)
{
    return v / 2;
}

using nuvo::math::vecmath::Matrix3;
using nuvo::math::vecmath::Vector2;

// The caller's matrix between raw pixel positions, and the source rectangle
// in raw pixels cut to the source image.
struct RawMapping {
    Matrix3 full;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Vector2 corners[4];

    RawMapping(const RefSurface& dst, const RefSurface& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
               int32_t sh)
    {
        // Raw source positions are shifted by minus the source origin into logical ones, and after
        // m by the destination origin back into raw ones. full holds the composed map.
        const Matrix3 toSource(1, 0, 0, 0, 1, 0, static_cast<float>(-double(src.originX)),
                               static_cast<float>(-double(src.originY)), 1);
        const Matrix3 toDestination(1, 0, 0, 0, 1, 0, static_cast<float>(dst.originX),
                                    static_cast<float>(dst.originY), 1);
        Matrix3 a;
        Matrix3::multiply(a, toSource, m);
        Matrix3::multiply(full, a, toDestination);
        // The source rectangle is moved into raw pixels and cut to the image. For example, sx =
        // -2, origin 0, sw = 10 on a 6-wide image gives x0 = 0 and x1 = 6.
        x0 = std::max<int64_t>(int64_t(sx) + src.originX, 0);
        y0 = std::max<int64_t>(int64_t(sy) + src.originY, 0);
        x1 = std::min<int64_t>(int64_t(sx) + src.originX + sw, src.width);
        y1 = std::min<int64_t>(int64_t(sy) + src.originY + sh, src.height);
        // The corners are mapped in the order top-left, top-right, bottom-right, bottom-left, so
        // they trace the rectangle's outline for the rasterizer.
        const float x = float(x0), y = float(y0), w = float(x1 - x0), h = float(y1 - y0);
        full.transformPoint(corners[0], Vector2(x, y));
        full.transformPoint(corners[1], Vector2(x + w, y));
        full.transformPoint(corners[2], Vector2(x + w, y + h));
        full.transformPoint(corners[3], Vector2(x, y + h));
    }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // Checks all nine matrix elements and the four mapped corners; any infinity or NaN fails.
    bool finite() const
    {
        for (const auto& row : full.m)
            for (float e : row)
                if (!std::isfinite(e))
                    return false;
        for (const Vector2& c : corners)
            if (!std::isfinite(c.x) || !std::isfinite(c.y))
                return false;
        return true;
    }
    // The six affine elements of the inverse times `one`, truncated; false
    // when one of them leaves 32 bits.
    bool inverseFixed(int64_t one, int64_t f[3][2]) const
    {
        Matrix3 inv;
        Matrix3::invert(inv, full);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                // The range test is written negated so that a NaN element fails it as well.
                const double v = std::trunc(double(inv.m[i][j]) * double(one));
                if (!(v >= -2147483648.0 && v <= 2147483647.0))
                    return false;
                f[i][j] = int64_t(v);
            }
        return true;
    }
};

// The destination's clip rectangle cut to the image: x0, y0, x1, y1.
std::array<int64_t, 4> writableArea(const RefSurface& dst)
{
    // The sums are formed in 64 bits so clip + size cannot overflow int32.
    return {std::max<int64_t>(dst.clipX, 0), std::max<int64_t>(dst.clipY, 0),
            std::min<int64_t>(int64_t(dst.clipX) + dst.clipW, dst.width),
            std::min<int64_t>(int64_t(dst.clipY) + dst.clipH, dst.height)};
}

struct SpanList {
    std::vector<std::array<int32_t, 3>> spans;
};

// Rasterizer callback. user is the SpanList given to rasterizePolygon, and each span is stored as
// {y, x0, x1} to be drawn after rasterizing ends.
void collectSpan(void* user, int32_t y, int32_t x0, int32_t x1)
{
    static_cast<SpanList*>(user)->spans.push_back({y, x0, x1});
}

}  // namespace

int64_t refLerp15(int64_t a, int64_t b, int64_t f)
{
    // Floor keeps the step below the exact value even when b < a. For example, a = 20, b = 10, f =
    // 1 gives 20 + floor(-10 / 32768) = 19.
    return a + floorDiv64((b - a) * f, 32768);
}

std::array<uint8_t, 4> refSmoothSample(const RefSurface& src, const RefSmoothMap& m, int64_t u, int64_t v)
{
    // srcW and srcH stop one pixel short, so a position clamped to the far edge lands on the last
    // centre with fraction 0, and ix + 1 or iy + 1 is not read.
    u = std::clamp(u, m.srcX, m.srcX + m.srcW);
    v = std::clamp(v, m.srcY, m.srcY + m.srcH);
    // Splits the position into a pixel and a 15-bit fraction. u = 3 * 32768 + 8192 gives ix = 3
    // and fx = 8192, a quarter of the way toward pixel 4.
    const int64_t ix = floorDiv64(u, 32768), iy = floorDiv64(v, 32768);
    const int64_t fx = u - ix * 32768, fy = v - iy * 32768;
    std::array<uint8_t, 4> out{0, 0, 0, 0};
    for (int k = 0; k < src.bpp; ++k) {
        const int64_t p00 = src.at(ix, iy)[k];
        int64_t value;
        // A zero fraction skips that neighbour entirely, so a position on a centre reads only that
        // pixel. Otherwise horizontal interpolation runs first, then vertical.
        if (fx == 0 && fy == 0) {
            value = p00;
        } else if (fy == 0) {
            value = refLerp15(p00, src.at(ix + 1, iy)[k], fx);
        } else if (fx == 0) {
            value = refLerp15(p00, src.at(ix, iy + 1)[k], fy);
        } else {
            const int64_t top = refLerp15(p00, src.at(ix + 1, iy)[k], fx);
            const int64_t bottom = refLerp15(src.at(ix, iy + 1)[k], src.at(ix + 1, iy + 1)[k], fx);
            value = refLerp15(top, bottom, fy);
        }
        // Each lerp stays between its two inputs for fractions in [0, 32768), so the byte cast
        // keeps the value.
        out[k] = static_cast<uint8_t>(value);
    }
    return out;
}

void refAffineSmoothSpan(Pair pair, const RefSurface& dst, const RefSurface& src, const RefSmoothMap& m, int mode,
                         int32_t opacity, int32_t y, int32_t x0, int32_t x1)
{
    const bool partial = (opacity & 0xFF) != 255;
    for (int64_t x = x0; x < x1; ++x) {
        // The x and y terms plus their halves map the pixel centre (x + 1/2, y + 1/2). Subtracting
        // 16384 (half a unit) puts pixel centres on multiples of 32768, as refSmoothSample
        // expects.
        const int64_t u = m.m00 * x + m.m10 * y + halfTowardZero(m.m00) + halfTowardZero(m.m10) + m.m20 - 16384;
        const int64_t v = m.m01 * x + m.m11 * y + halfTowardZero(m.m01) + halfTowardZero(m.m11) + m.m21 - 16384;
        const std::array<uint8_t, 4> sample = refSmoothSample(src, m, u, v);
        uint8_t* d = dst.at(x, y);
        const std::array<uint8_t, 4> r = refOp(pair, mode, partial, opacity, d, sample.data());
        // Only the destination pair's byte count is written back: 3 or 4 bytes.
        std::copy(r.begin(), r.begin() + dstBytes(pair), d);
    }
}

void refAffineNearestDraw(Pair pair, const RefSurface& dst, const RefSurface& src, const Matrix3& m, int32_t sx,
                          int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode)
{
    // Unlike the bilinear draw, mode 0 draws nothing here. Zero opacity in the low byte also draws
    // nothing.
    if ((opacity & 0xFF) == 0 || !((mode >= 1 && mode <= 12) || mode == 20))
        return;
    const RawMapping map(dst, src, m, sx, sy, sw, sh);
    // A zero determinant leaves no inverse to map pixels back through.
    if (map.empty() || !map.finite() || nuvo::math::vecmath::determinant(map.full) == 0.0f)
        return;
    int64_t f[3][2];
    // Scaling by 8192 gives 13 fractional bits. Every scaled element must fit in 32 bits.
    if (!map.inverseFixed(8192, f))
        return;
    // The bounding box of the mapped corners limits which destination centres are mapped back.
    double minX = map.corners[0].x, maxX = minX, minY = map.corners[0].y, maxY = minY;
    for (const Vector2& c : map.corners) {
        minX = std::min<double>(minX, c.x);
        maxX = std::max<double>(maxX, c.x);
        minY = std::min<double>(minY, c.y);
        maxY = std::max<double>(maxY, c.y);
    }
    const bool partial = (opacity & 0xFF) != 255;
    const auto area = writableArea(dst);
    for (int64_t y = area[1]; y < area[3]; ++y) {
        // The test is half-open on centres: a centre exactly on maxY or maxX is outside.
        if (!(y + 0.5 >= minY && y + 0.5 < maxY))
            continue;
        for (int64_t x = area[0]; x < area[2]; ++x) {
            if (!(x + 0.5 >= minX && x + 0.5 < maxX))
                continue;
            // The pixel centre (x + 1/2, y + 1/2) through the inverse.
            const int64_t u = x * f[0][0] + y * f[1][0] + f[2][0] + f[0][0] / 2 + f[1][0] / 2;
            // For example, f[0][1] = -8191 adds -4095 here, because the half is truncated toward
            // zero.
            const int64_t v = x * f[0][1] + y * f[1][1] + f[2][1] + f[0][1] / 2 + f[1][1] / 2;
            // Positions outside the clipped source rectangle, in 1/8192 units, are skipped rather
            // than clamped.
            if (u < map.x0 * 8192 || u >= map.x1 * 8192 || v < map.y0 * 8192 || v >= map.y1 * 8192)
                continue;
            uint8_t* d = dst.at(x, y);
            const std::array<uint8_t, 4> r =
                refOp(pair, mode, partial, opacity, d, src.at(floorDiv64(u, 8192), floorDiv64(v, 8192)));
            std::copy(r.begin(), r.begin() + dstBytes(pair), d);
        }
    }
}

void refAffineSmoothDraw(Pair pair, const RefSurface& dst, const RefSurface& src, const Matrix3& m, int32_t sx,
                         int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode)
{
    if ((opacity & 0xFF) == 0 || !((mode >= 0 && mode <= 12) || mode == 20))
        return;
    const RawMapping map(dst, src, m, sx, sy, sw, sh);
    if (map.empty() || map.x1 >= 65536 || map.y1 >= 65536)
        return;
    const auto& e = map.full.m;
    // The determinant is expanded in double from the nine elements and only then rounded to float.
    // Zero, infinity and NaN all stop the draw.
    const float det = static_cast<float>(
        double(e[0][0]) * (double(e[1][1]) * e[2][2] - double(e[1][2]) * e[2][1]) -
        double(e[0][1]) * (double(e[1][0]) * e[2][2] - double(e[1][2]) * e[2][0]) +
        double(e[0][2]) * (double(e[1][0]) * e[2][1] - double(e[1][1]) * e[2][0]));
    if (det == 0.0f || !std::isfinite(det))
        return;
    int64_t f[3][2];
    if (!map.inverseFixed(32768, f))
        return;
    RefSmoothMap r;
    r.m00 = f[0][0];
    r.m01 = f[0][1];
    r.m10 = f[1][0];
    r.m11 = f[1][1];
    r.m20 = f[2][0];
    r.m21 = f[2][1];
    // Sample positions are clamped to the centres of the border pixels.
    r.srcX = map.x0 * 32768;
    r.srcY = map.y0 * 32768;
    // For example, x0 = 2 and x1 = 6 give srcX = 65536 and srcW = 98304, so u is clamped between
    // the centres of pixels 2 and 5.
    r.srcW = (map.x1 - map.x0 - 1) * 32768;
    r.srcH = (map.y1 - map.y0 - 1) * 32768;
    const auto area = writableArea(dst);
    // The clip is converted to position and size, with negative sizes raised to 0.
    const nuvo::math::Rect clip{static_cast<int32_t>(area[0]), static_cast<int32_t>(area[1]),
                                static_cast<int32_t>(std::max<int64_t>(area[2] - area[0], 0)),
                                static_cast<int32_t>(std::max<int64_t>(area[3] - area[1], 0))};
    SpanList list;
    // Spans are only collected here and drawn afterwards, in the order the rasterizer reported
    // them.
    nuvo::image::rasterizePolygon(map.corners, 4, &clip, &collectSpan, &list);
    for (const auto& sp : list.spans)
        refAffineSmoothSpan(pair, dst, src, r, mode, opacity, sp[0], sp[1], sp[2]);
}

}  // namespace testsupport::blendref
