/*
 * Turns origin-relative blit, fill, crossfade and mask rectangles into pixel positions. Those
 * positions are clipped to the destination's writable rectangle and, where asked, to the sources.
 * Every position is widened to 64 bits with the image origins added before any clipping, so sums
 * near the int limits do not wrap. Values are narrowed back to int only on a true result.
 * clipRange cuts one interval, while clipAxis, clipSpan and the mask lambda also carry paired
 * points along by the amount cut from a left or top edge. clipBlitRects and clipWholeSourceTo both
 * go through clipRawTo, and clipCrossfadeSources starts from clipCrossfadeRects.
 */
#include "image/Clip.h"

#include <cstdint>

namespace nuvo::image {

namespace {

// One axis of a blit: clips [d, d + n) to [lo, hi) moving s along, then
// [s, s + n) to [0, size) moving d along. 64-bit throughout.
bool clipAxis(int64_t& d, int64_t& s, int64_t& n, int64_t lo, int64_t hi, int64_t size)
{
    // Example: d = -3, s = 10, n = 8, lo = 0 gives n = 5, s = 13, d = 0, so the three cut columns
    // are dropped on both sides.
    if (d < lo) {
        n -= lo - d;
        s += lo - d;
        d = lo;
    }
    if (d + n > hi) {
        n = hi - d;
    }
    // Checked before the source step, so an empty or negative destination span returns false
    // without touching s further.
    if (n <= 0) {
        return false;
    }
    // A negative source start cuts the span's left end and pushes the destination right by the
    // same amount; d + n stays where it was, so the hi bound still holds.
    if (s < 0) {
        n += s;
        d -= s;
        s = 0;
    }
    if (s + n > size) {
        n = size - s;
    }
    return n > 0;
}

// Cuts [p, p + n) to [lo, hi) with no paired point; a zero or negative n returns false.
bool clipRange(int64_t& p, int64_t& n, int64_t lo, int64_t hi)
{
    if (p < lo) {
        n -= lo - p;
        p = lo;
    }
    if (p + n > hi) {
        n = hi - p;
    }
    return n > 0;
}

} // namespace

namespace {

// The clipping of clipBlitRectsTo on raw positions in 64 bits: (x, y) in the
// destination, (u, v) in the source.
bool clipRawTo(const nuvo::math::Rect& area, const Image& src, int64_t x, int64_t y, int64_t u, int64_t v,
               int64_t cw, int64_t ch, int& dx, int& dy, int& sx, int& sy, int& w, int& h)
{
    // The destination first on both axes, then the source.
    const int64_t x0 = x, y0 = y;
    // The destination clip runs before the source one, because how far x moved (x - x0) is what
    // moves u along.
    if (!clipRange(x, cw, area.x, int64_t(area.x) + area.width)) {
        return false;
    }
    u += x - x0;
    if (!clipRange(y, ch, area.y, int64_t(area.y) + area.height)) {
        return false;
    }
    v += y - y0;
    // The destination bounds are already applied, so clipAxis gets bounds wide enough never to cut
    // again; only its source step does work here.
    int64_t big = INT64_MAX / 4;
    if (!clipAxis(x, u, cw, -big, big, src.width) || !clipAxis(y, v, ch, -big, big, src.height)) {
        return false;
    }
    // Both clips leave each value inside the destination clip rectangle or the source, so the
    // narrowing keeps it.
    dx = static_cast<int>(x);
    dy = static_cast<int>(y);
    sx = static_cast<int>(u);
    sy = static_cast<int>(v);
    w = static_cast<int>(cw);
    h = static_cast<int>(ch);
    return true;
}

} // namespace

bool clipBlitRectsTo(const nuvo::math::Rect& area, const Image& dst, const Image& src, int& dx, int& dy, int& sx,
                     int& sy, int& w, int& h)
{
    // w and h go in by value as the 64-bit sizes before the same references receive the outputs.
    return clipRawTo(area, src, int64_t(dx) + dst.originX, int64_t(dy) + dst.originY, int64_t(sx) + src.originX,
                     int64_t(sy) + src.originY, w, h, dx, dy, sx, sy, w, h);
}

// Example: x = 10, src.originX = 4, dst.originX = 0 puts source column 0 at destination column 6,
// with the whole source width as the size.
bool clipWholeSourceTo(const nuvo::math::Rect& area, const Image& dst, const Image& src, int x, int y, int& dx,
                       int& dy, int& sx, int& sy, int& w, int& h)
{
    // Source pixel (0, 0) is the logical point -origin: lands at x - origin.
    return clipRawTo(area, src, int64_t(x) - src.originX + dst.originX, int64_t(y) - src.originY + dst.originY, 0,
                     0, src.width, src.height, dx, dy, sx, sy, w, h);
}

bool clipBlitRects(const Image& dst, const Image& src, int& dx, int& dy, int& sx, int& sy, int& w, int& h)
{
    // The destination's own writable rectangle is the area.
    return clipBlitRectsTo(dst.writableRect(), dst, src, dx, dy, sx, sy, w, h);
}

bool clipFillRect(const Image& img, int& x, int& y, int& w, int& h)
{
    // The origin is added first and negative sizes are flipped after. Example with origin 0: x =
    // 20, w = -5 becomes px = 15, cw = 5, covering columns 15..19.
    int64_t px = int64_t(x) + img.originX, py = int64_t(y) + img.originY;
    int64_t cw = w, ch = h;
    if (cw < 0) {
        px += cw;
        cw = -cw;
    }
    if (ch < 0) {
        py += ch;
        ch = -ch;
    }
    const nuvo::math::Rect area = img.writableRect();
    if (!clipRange(px, cw, area.x, int64_t(area.x) + area.width) ||
        !clipRange(py, ch, area.y, int64_t(area.y) + area.height)) {
        return false;
    }
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    w = static_cast<int>(cw);
    h = static_cast<int>(ch);
    return true;
}

bool clipCrossfadeRects(const Image& dst, const Image& srcA, const Image& srcB, int& dx, int& dy, int& ax, int& ay,
                        int& bx, int& by, int& w, int& h)
{
    const nuvo::math::Rect area = dst.writableRect();
    int64_t x = int64_t(dx) + dst.originX, y = int64_t(dy) + dst.originY;
    const int64_t x0 = x, y0 = y;
    int64_t cw = w, ch = h;
    if (!clipRange(x, cw, area.x, int64_t(area.x) + area.width) ||
        !clipRange(y, ch, area.y, int64_t(area.y) + area.height)) {
        return false;
    }
    // Each source point moves by exactly the amount the destination's left or top edge was cut.
    const int64_t a = int64_t(ax) + srcA.originX + (x - x0), b = int64_t(ay) + srcA.originY + (y - y0);
    const int64_t c = int64_t(bx) + srcB.originX + (x - x0), d = int64_t(by) + srcB.originY + (y - y0);
    // Source points far outside int range cannot cover anything.
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // The sources are not clipped here, so their points may lie anywhere; values outside int are
    // refused rather than narrowed.
    if (!fits(a) || !fits(b) || !fits(c) || !fits(d)) {
        return false;
    }
    dx = static_cast<int>(x);
    dy = static_cast<int>(y);
    ax = static_cast<int>(a);
    ay = static_cast<int>(b);
    bx = static_cast<int>(c);
    by = static_cast<int>(d);
    w = static_cast<int>(cw);
    h = static_cast<int>(ch);
    return true;
}

} // namespace nuvo::image

namespace nuvo::image {

// Unlike clipAxis there is no destination bound here; callers clip the destination first.
bool clipSpan(int64_t& s, int64_t& n, int64_t& d, int64_t& m, int64_t size)
{
    if (s < 0) {
        n += s;
        d -= s;
        m -= s;
        s = 0;
    }
    if (s + n > size) {
        n = size - s;
    }
    return n > 0;
}

bool clipMaskedRects(const Image& dst, const Image& src, const Image& mask, int& dx, int& dy, int& sx, int& sy,
                     int& mx, int& my, int& w, int& h)
{
    int64_t x = int64_t(dx) + dst.originX, y = int64_t(dy) + dst.originY;
    int64_t u = int64_t(sx) + src.originX, v = int64_t(sy) + src.originY;
    int64_t p = int64_t(mx) + mask.originX, q = int64_t(my) + mask.originY;
    int64_t cw = w, ch = h;
    const nuvo::math::Rect c = dst.writableRect();
    // Destination clip: the left and top edges move the source and mask points.
    auto clipDest = [](int64_t& d, int64_t& n, int64_t& s, int64_t& m, int64_t lo, int64_t hi) {
        if (d < lo) {
            n -= lo - d;
            s += lo - d;
            m += lo - d;
            d = lo;
        }
        if (d + n > hi) {
            n = hi - d;
        }
        return n > 0;
    };
    // The destination is clipped first, then the source; the source cut moves the destination and
    // mask points back by the same amount.
    if (!clipDest(x, cw, u, p, c.x, int64_t(c.x) + c.width) || !clipDest(y, ch, v, q, c.y, int64_t(c.y) + c.height) ||
        !clipSpan(u, cw, x, p, src.width) || !clipSpan(v, ch, y, q, src.height)) {
        return false;
    }
    auto fits = [](int64_t a) { return a >= INT32_MIN && a <= INT32_MAX; };
    // The mask is not clipped, so its point is only range-checked before narrowing.
    if (!fits(p) || !fits(q)) {
        return false;
    }
    dx = int(x), dy = int(y), sx = int(u), sy = int(v), mx = int(p), my = int(q), w = int(cw), h = int(ch);
    return true;
}

bool clipCrossfadeSources(const Image& dst, const Image& srcA, const Image& srcB, const Image* mask, int& dx,
                          int& dy, int& ax, int& ay, int& bx, int& by, int& w, int& h)
{
    if (!clipCrossfadeRects(dst, srcA, srcB, dx, dy, ax, ay, bx, by, w, h)) {
        return false;
    }
    // The values are already clipped pixel positions in int range, so they widen to 64 bits
    // directly.
    int64_t x = dx, y = dy, a = ax, b = ay, c = bx, d = by, cw = w, ch = h;
    // Each source cut moves the destination point and the other source's point, so all three stay
    // aligned.
    if (!clipSpan(a, cw, x, c, srcA.width) || !clipSpan(b, ch, y, d, srcA.height) ||
        !clipSpan(c, cw, x, a, srcB.width) || !clipSpan(d, ch, y, b, srcB.height)) {
        return false;
    }
    if (mask != nullptr) {
        // The mask is read at destination positions, so the destination span itself is cut to the
        // mask, moving both source points.
        int64_t m = x, n = y;
        if (!clipSpan(m, cw, a, c, mask->width) || !clipSpan(n, ch, b, d, mask->height)) {
            return false;
        }
        x = m;
        y = n;
    }
    dx = int(x), dy = int(y), ax = int(a), ay = int(b), bx = int(c), by = int(d), w = int(cw), h = int(ch);
    return true;
}

} // namespace nuvo::image
