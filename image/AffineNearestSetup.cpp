/*
 * Sets up and runs nearest-neighbour drawing of a source rectangle through a 2D affine map. setup
 * composes the caller's matrix with both frames' origins. computeBounds turns the image of the
 * source rectangle into a clipped destination box and stores the inverse map in 19.13 fixed point.
 * affineRows or affineAddRows then walk that box row by row, with affineRowSpan finding each row's
 * single run of pixels whose centres fall in the source rectangle. The per-pixel work is tried
 * first through the vector tables and falls back to scalar lambdas when no vector form applies.
 */
#include "image/AffineNearestSetup.h"

#include "image/StretchPixelOps.h"
#include "image/raster/SpanBlend.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorSpans.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvo::image {

using math::vecmath::Matrix3;
using math::vecmath::Vector2;

namespace {

// Single-precision product, each element summed left to right in floats.
Matrix3 mulFloat(const Matrix3& a, const Matrix3& b)
{
    Matrix3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return out;
}

// Points are row vectors here (u = x*m00 + y*m10 + m20, as uStart is built below), so the offset
// sits in the third row and a product A x B applies A first.
Matrix3 translation(float x, float y) { return {1, 0, 0, 0, 1, 0, x, y, 1}; }

bool allFinite(const Matrix3& m)
{
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// A destination bound ceil(v - 0.5) limited to [lo, hi] before the conversion.
int boundToInt(double v, int64_t lo, int64_t hi)
{
    // Subtracting 0.5 picks the first pixel whose centre i + 0.5 is at or past v: v = 3.2 gives 3
    // (centre 3.5), v = 3.6 gives 4. Used for both ends, the box is half-open, [ceil(min - 0.5),
    // ceil(max - 0.5)). The clamp comes before the cast, so bounds far outside the clip never
    // convert out of int range.
    const double c = std::ceil(v - 0.5);
    if (c < static_cast<double>(lo))
        return static_cast<int>(lo);
    if (c > static_cast<double>(hi))
        return static_cast<int>(hi);
    return static_cast<int>(c);
}

// Number of steps of size d (d != 0) to take from a position short of a
// bound: the int division of the walk, in 64 bits.
int64_t skipLow(int64_t u, int64_t lo, int64_t hi, int64_t d)
{
    // Below the range only a positive step can enter, and this is ceil((lo - u) / d): u = 0, lo =
    // 10, d = 4 gives 9 / 4 + 1 = 3 steps, landing on 12. A zero or negative step returns 0, and
    // the caller's inside test then rejects the row.
    if (u < lo)
        return d >= 1 ? (lo - u - 1) / d + 1 : 0;
    // At or past the exclusive hi a negative step walks back in: u = 18, hi = 10, d = -4 gives -8
    // / -4 + 1 = 3 steps (18, 14, 10, 6), since 10 itself is still outside.
    if (u >= hi && d < 0)
        return (hi - u) / d + 1;
    return 0;
}

// Counts the positions u, u + d, u + 2d, ... that stay in [lo, hi), given that u is already
// inside: u = 10, hi = 20, d = 4 gives 9 / 4 + 1 = 3 (10, 14, 18); u = 18, lo = 10, d = -4 gives 3
// (18, 14, 10). A zero step never leaves, so it returns the largest int64 and the row length
// limits the run.
int64_t stepsInside(int64_t u, int64_t lo, int64_t hi, int64_t d)
{
    if (d >= 1)
        return (hi - u - 1) / d + 1;
    if (d < 0)
        return (lo - u) / d + 1;
    return std::numeric_limits<int64_t>::max();
}

// The vector forms of affineRows; false where none exists.
bool affineRowsVector(const AffineNearestSetup& s, const PixelFrame& dst, int dstFormat, const PixelFrame& src,
                      int srcFormat, int opacity, bool mmx)
{
    using namespace pixelops;
    const VectorSpanTable* spans = vectorSpans();
    const VectorRowTable* rows = vectorRows();
    // With either table absent, false sends affineRows to its scalar walk; any format pair not
    // listed below does the same.
    if (spans == nullptr || rows == nullptr)
        return false;
    const bool opaque = opacity >= 255;
    const int op = opacity;
    // Opaque RGB from RGB is only taken here when the span table gathers; otherwise the scalar
    // copy row does it.
    if (opaque && srcFormat == 8 && !spans->gathers)
        return false;
    if (dstFormat == 8 && srcFormat == 8) {
        // The callbacks index n packed pixels: 3 bytes each for format 8, and 4 for format 9 with
        // alpha in byte 3, as the per-pixel tail of the format 8 from 9 case reads them.
        if (opaque)
            return affineWalkSampled(s, dst, src, spans, [](uint8_t* d, const uint8_t* p, int n) { std::memcpy(d, p, size_t(n) * 3); });
        return affineWalkSampled(s, dst, src, spans,
                           [rows, op](uint8_t* d, const uint8_t* p, int n) { rows->mixBytes(d, p, size_t(n) * 3, op); });
    }
    if (dstFormat == 8 && srcFormat == 9) {
        // Opaque without mmx stays on the scalar row, which blends with blendRgbTrunc; none of the
        // vector forms below is used for it.
        if (opaque && !mmx)
            return false;
        if (!mmx)
            return affineWalkSampled(s, dst, src, spans, [spans, op](uint8_t* d, const uint8_t* p, int n) {
                spans->normalRgbFromArgb(d, p, size_t(n), op);
            });
        // Alpha 255 copies and alpha 0 keeps at opacity 255, as the rows do.
        const int rowOpacity = opaque ? 255 : op;
        return affineWalkSampled(s, dst, src, spans, [rows, rowOpacity](uint8_t* d, const uint8_t* p, int n) {
            // rgbFromArgb[0] returns how many of the n pixels it handled. The loop finishes the
            // rest with the same rules as the scalar mmx rows: for example, alpha 128 at opacity
            // 200 blends with (128 * 200) >> 8 = 100.
            const auto done = static_cast<int>(rows->rgbFromArgb[0](d, p, size_t(n), rowOpacity));
            for (int i = done; i < n; ++i) {
                const uint8_t* q = p + 4 * i;
                uint8_t* e = d + 3 * i;
                if (rowOpacity == 255 && q[3] == 255)
                    copyRgb(e, q);
                else if (q[3] != 0)
                    blendRgb(e, q, rowOpacity == 255 ? q[3] : (q[3] * rowOpacity) >> 8);
            }
        });
    }
    if (dstFormat == 9 && srcFormat == 8) {
        if (opaque)
            return affineWalkSampled(s, dst, src, spans, [spans](uint8_t* d, const uint8_t* p, int n) {
                spans->opaqueArgbFromRgb(d, p, size_t(n));
            });
        return affineWalkSampled(s, dst, src, spans, [rows, op, mmx](uint8_t* d, const uint8_t* p, int n) {
            rows->compositeRgb(d, p, size_t(n), op, mmx);
        });
    }
    if (dstFormat == 9 && srcFormat == 9) {
        // Opacities above 255 are capped at 255 before they reach the row function.
        const int rowOpacity = opaque ? 255 : op;
        return affineWalkSampled(s, dst, src, spans, [rows, rowOpacity, mmx](uint8_t* d, const uint8_t* p, int n) {
            rows->compositeArgb(d, p, size_t(n), rowOpacity, mmx);
        });
    }
    return false;
}

} // namespace

AffineNearestSetup::AffineNearestSetup(const PixelFrame& dst, const PixelFrame& src, const Matrix3& matrix, int sx,
                                       int sy, int sw, int sh)
{
    setup(dst, src, matrix, sx, sy, sw, sh);
}

AffineNearestSetup::AffineNearestSetup(const PixelFrame& dst, int dx, int dy, int dw, int dh, const PixelFrame& src,
                                       int sx, int sy, int sw, int sh, int pivotX, int pivotY, float angle)
{
    setup(dst, src, rotationMatrix(dx, dy, dw, dh, sx, sy, sw, sh, pivotX, pivotY, angle), sx, sy, sw, sh);
}

Matrix3 AffineNearestSetup::rotationMatrix(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                           int pivotX, int pivotY, float angle)
{
    // Each axis scales by destination size over source size: sw = 100 and dw = 200 give 2. A zero
    // sw or sh also leaves an empty source rectangle, so nothing is drawn.
    const float scaleX = static_cast<float>(dw) / static_cast<float>(sw);
    const float scaleY = static_cast<float>(dh) / static_cast<float>(sh);
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    // The int64 sums keep sx + pivotX from overflowing int before the float conversion.
    const Matrix3 tsrc = translation(-static_cast<float>(static_cast<int64_t>(sx) + pivotX),
                                     -static_cast<float>(static_cast<int64_t>(sy) + pivotY));
    const Matrix3 scale(scaleX, 0, 0, 0, scaleY, 0, 0, 0, 1);
    const Matrix3 rot(c, sn, 0, -sn, c, 0, 0, 0, 1);
    // Worked through, the source point (sx + pivotX, sy + pivotY) goes to 0 under tsrc, stays 0
    // under scale and rot, and lands on (dx + pivotX * scaleX, dy + pivotY * scaleY). The pivot is
    // therefore the fixed point of the turn, and everything else scales about it.
    const Matrix3 tdst = translation(static_cast<float>(pivotX) * scaleX + static_cast<float>(dx),
                                     static_cast<float>(pivotY) * scaleY + static_cast<float>(dy));
    return mulFloat(mulFloat(mulFloat(tsrc, scale), rot), tdst);
}

void AffineNearestSetup::setup(const PixelFrame& dst, const PixelFrame& src, const Matrix3& matrix, int sx, int sy,
                               int sw, int sh)
{
    // Every field is reset first, so each early return in computeBounds leaves valid false and a
    // walk that draws nothing.
    valid = false;
    left = top = width = height = 0;
    ux0 = vy0 = uw = vh = 0;
    uStart = vStart = dudx = dvdx = dudy = dvdy = 0;
    Matrix3 tmp;
    Matrix3 full;
    // full maps raw source pixels to raw destination pixels: it removes the source origin, applies
    // the caller's matrix, then adds the destination origin.
    Matrix3::multiply(tmp, translation(-static_cast<float>(src.originX), -static_cast<float>(src.originY)), matrix);
    Matrix3::multiply(full, tmp, translation(static_cast<float>(dst.originX), static_cast<float>(dst.originY)));

    // The source rectangle cut to the source image.
    const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(sx) + src.originX, 0);
    const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(sy) + src.originY, 0);
    // The sums are done in int64 so large origins or sizes cannot overflow. A rectangle wholly
    // outside the image gives w or h <= 0, and computeBounds returns.
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(sx) + src.originX + sw, src.width);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(sy) + src.originY + sh, src.height);
    computeBounds(dst, full, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                  static_cast<float>(y1 - y0));
}

void AffineNearestSetup::computeBounds(const PixelFrame& dst, const Matrix3& full, float x, float y, float w, float h)
{
    // Written as !(w > 0) so a NaN size is rejected too.
    if (!(w > 0) || !(h > 0))
        return;
    // A singular or non-finite map draws nothing: no pixel centre maps inside.
    if (!allFinite(full) || math::vecmath::determinant(full) == 0.0f)
        return;
    // An affine map sends the rectangle to a parallelogram, so the box around its four corner
    // images bounds every mapped point.
    const Vector2 corners[4] = {full.transformPoint(Vector2(x, y)), full.transformPoint(Vector2(x + w, y)),
                                full.transformPoint(Vector2(x + w, y + h)), full.transformPoint(Vector2(x, y + h))};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector2& c : corners) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return;
        minX = std::min<double>(minX, c.x);
        maxX = std::max<double>(maxX, c.x);
        minY = std::min<double>(minY, c.y);
        maxY = std::max<double>(maxY, c.y);
    }
    const int64_t clipRight = static_cast<int64_t>(dst.clipX) + dst.clipW;
    const int64_t clipBottom = static_cast<int64_t>(dst.clipY) + dst.clipH;
    // Clamped to the clip span, l and r give the half-open column range [l, r); if the clip leaves
    // less than one row or column, nothing is drawn.
    const int l = boundToInt(minX, dst.clipX, clipRight);
    const int r = boundToInt(maxX, dst.clipX, clipRight);
    const int t = boundToInt(minY, dst.clipY, clipBottom);
    const int b = boundToInt(maxY, dst.clipY, clipBottom);
    if (r - l < 1 || b - t < 1)
        return;

    Matrix3 inv;
    Matrix3::invert(inv, full);
    int64_t e[3][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            // Coefficients become 19.13 fixed point by truncating x 8192, so 0.5 becomes 4096. Any
            // coefficient outside the 32-bit int range leaves valid false, and nothing is drawn.
            const double v = std::trunc(static_cast<double>(inv.m[i][j]) * 8192.0);
            if (!(v >= -2147483648.0 && v <= 2147483647.0))
                return;
            e[i][j] = static_cast<int64_t>(v);
        }
    dudx = e[0][0];
    dvdx = e[0][1];
    dudy = e[1][0];
    dvdy = e[1][1];
    // This is the inverse at the centre (l + 0.5, t + 0.5), with the halves done by integer
    // division. With dudx = 16384 (2.0), l = 3, t = 0 and no offset, uStart = 8192 + 49152 =
    // 57344, i.e. 7.0, which >> 13 gives source column 7.
    uStart = e[2][0] + e[1][0] / 2 + e[0][0] / 2 + l * e[0][0] + t * e[1][0];
    vStart = e[2][1] + e[1][1] / 2 + e[0][1] / 2 + l * e[0][1] + t * e[1][1];
    // The source rectangle goes to the same 19.13 scale so that affineRowSpan can compare walk
    // positions with it directly.
    ux0 = static_cast<int64_t>(static_cast<double>(x) * 8192.0);
    uw = static_cast<int64_t>(static_cast<double>(w) * 8192.0);
    vy0 = static_cast<int64_t>(static_cast<double>(y) * 8192.0);
    vh = static_cast<int64_t>(static_cast<double>(h) * 8192.0);
    left = l;
    top = t;
    width = r - l;
    height = b - t;
    valid = true;
}

AffineSpan affineRowSpan(const AffineNearestSetup& s, int64_t u, int64_t v, int n)
{
    const int64_t uEnd = s.ux0 + s.uw;
    const int64_t vEnd = s.vy0 + s.vh;
    // Both axes must be inside, so the run starts after the later of the two entry steps. Capping
    // at n keeps a row that never enters from overrunning.
    int64_t skip = std::max(skipLow(u, s.ux0, uEnd, s.dudx), skipLow(v, s.vy0, vEnd, s.dvdx));
    skip = std::min<int64_t>(skip, n);
    u += skip * s.dudx;
    v += skip * s.dvdx;
    AffineSpan span;
    span.skip = static_cast<int>(skip);
    // After the skip the sample can still be outside, for example when one axis enters only after
    // the other has already left, or when a step points away from the rectangle. The row then
    // draws nothing.
    if (u < s.ux0 || u >= uEnd || v < s.vy0 || v >= vEnd)
        return span;
    // The sample line is straight and the rectangle is the intersection of two ranges, so the
    // inside samples form one contiguous run, ended by whichever axis leaves first or by the row
    // end.
    int64_t count = n - skip;
    count = std::min(count, stepsInside(u, s.ux0, uEnd, s.dudx));
    count = std::min(count, stepsInside(v, s.vy0, vEnd, s.dvdx));
    span.count = static_cast<int>(std::max<int64_t>(count, 0));
    return span;
}

void affineRows(const AffineNearestSetup& s, const PixelFrame& dst, int dstFormat, const PixelFrame& src,
                int srcFormat, int opacity, bool mmx)
{
    using namespace pixelops;
    // valid is false after any setup that failed, and then nothing is drawn.
    if (!s.valid)
        return;
    // False from the vector forms means the per-pixel rows below handle this format pair.
    if (affineRowsVector(s, dst, dstFormat, src, srcFormat, opacity, mmx))
        return;
    const bool opaque = opacity >= 255;
    const int op = opacity;
    // Only these four format pairs are drawn; any other pair returns without touching the
    // destination.
    if (dstFormat == 8 && srcFormat == 8) {
        if (opaque)
            affineWalk(s, dst, src, [](uint8_t* d, const uint8_t* p) { copyRgb(d, p); });
        else
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { blendRgb(d, p, op); });
    } else if (dstFormat == 8 && srcFormat == 9) {
        if (opaque && !mmx)
            affineWalk(s, dst, src, [](uint8_t* d, const uint8_t* p) {
                if (p[3] == 255)
                    copyRgb(d, p);
                else if (p[3] != 0)
                    blendRgbTrunc(d, p, p[3]);
            });
        else if (opaque)
            affineWalk(s, dst, src, [](uint8_t* d, const uint8_t* p) {
                if (p[3] == 255)
                    copyRgb(d, p);
                else if (p[3] != 0)
                    blendRgb(d, p, p[3]);
            });
        else if (mmx)
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { blendRgb(d, p, (p[3] * op) >> 8); });
        else
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { blendRgb(d, p, p[3] * op / 255); });
    } else if (dstFormat == 9 && srcFormat == 8) {
        if (opaque)
            affineWalk(s, dst, src, [](uint8_t* d, const uint8_t* p) {
                // RGB drawn into ARGB at full opacity stores the colour with alpha 255.
                copyRgb(d, p);
                d[3] = 255;
            });
        else if (mmx)
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { compositeFast(d, p, op); });
        else
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { compositeExact(d, p, op); });
    } else if (dstFormat == 9 && srcFormat == 9) {
        // Only the mmx rows skip alpha-0 pixels; the exact rows call compositeExact for every
        // pixel.
        if (opaque && mmx)
            affineWalk(s, dst, src, [](uint8_t* d, const uint8_t* p) {
                if (p[3] != 0)
                    compositeFast(d, p, p[3]);
            });
        else if (opaque)
            affineWalk(s, dst, src, [](uint8_t* d, const uint8_t* p) { compositeExact(d, p, p[3]); });
        else if (mmx)
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) {
                if (p[3] != 0)
                    compositeFast(d, p, (p[3] * op) >> 8);
            });
        else
            affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { compositeExact(d, p, p[3] * op / 255); });
    }
}

void affineAddRows(const AffineNearestSetup& s, const PixelFrame& dst, const PixelFrame& src, int opacity)
{
    if (!s.valid)
        return;
    const int op = opacity;
    // The vector add is used when the span table exists and affineWalkSampled accepts it;
    // otherwise each pixel goes through addRgb255.
    if (const VectorSpanTable* spans = vectorSpans();
        spans != nullptr && affineWalkSampled(s, dst, src, spans, [spans, op](uint8_t* d, const uint8_t* p, int n) {
            spans->addScaled255Bytes(d, p, size_t(n) * 3, op);
        }))
        return;
    affineWalk(s, dst, src, [op](uint8_t* d, const uint8_t* p) { pixelops::addRgb255(d, p, op); });
}

} // namespace nuvo::image
