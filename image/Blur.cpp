/*
 * Box blurs: each output pixel is formed from the source samples in a (2 rx + 1) by (2 ry + 1)
 * window around the pixel's anchor, counting only samples inside the valid source rectangle. The
 * public draw methods check the source format, pick an Output mode and hand off to boxBlur or
 * axisBlur, which clip everything into a BlurRect of raw pixel positions. runBlurAs keeps
 * per-column window sums that slide down one row at a time, and takes each pixel's sum as a
 * difference of prefix sums along the row. Plain modes divide by the caller's divisor; weighted
 * modes take an alpha-weighted mean.
 */
#include "image/Blur.h"

#include "image/Clip.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/PixelOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nuvo::image {

namespace {

// Cuts the destination span [d, d + n) to [lo, hi) and moves the anchor by the same amount, so
// each kept pixel keeps its source position: d = -3, n = 10, anchor = 5, lo = 0 gives d = 0, n =
// 7, anchor = 8. n can end zero or negative, and callers test it.
void clipSpan(int64_t& d, int64_t& n, int64_t& anchor, int64_t lo, int64_t hi)
{
    if (d < lo) {
        n -= lo - d;
        anchor += lo - d;
        d = lo;
    }
    if (d + n > hi) {
        n = hi - d;
    }
}

// Intersects [s, s + n) with [0, size); a span wholly outside ends with n = 0.
void clipValid(int64_t& s, int64_t& n, int64_t size)
{
    int64_t e = s + n;
    s = std::clamp<int64_t>(s, 0, size);
    e = std::clamp<int64_t>(e, 0, size);
    n = std::max<int64_t>(e - s, 0);
}

// How outputs are formed from the window sums.
enum class Output {
    Gray,         // one plain sum, ImageBS
    Rgb,          // three plain sums, RGB from RGB
    WeightedRgb,  // alpha-weighted, alpha not stored
    WeightedArgb, // alpha-weighted, alpha stored
    WeightedBlend // alpha-weighted, blended over the destination
};

struct Job {
    Output out;
    // Window radii, so each axis spans 2 r + 1 samples.
    int64_t rx, ry;
    bool reciprocal; // the 16.16 path of the plain sums
};

constexpr int sumsPerPixel(Output o)
{
    // Plain grey keeps one sum and plain RGB three; every weighted mode keeps four, alpha and
    // three alpha-times-channel sums.
    return o == Output::Gray ? 1 : o == Output::Rgb ? 3 : 4;
}

// The sums one source pixel adds: plain channels, or alpha and channel * alpha.
template <Output O>
inline void samples(bool hasAlpha, const uint8_t* p, uint64_t* v)
{
    if constexpr (O == Output::Gray) {
        v[0] = p[0];
    } else if constexpr (O == Output::Rgb) {
        v[0] = p[0];
        v[1] = p[1];
        v[2] = p[2];
    } else {
        // An RGB source counts as fully opaque, so its weighted mean equals its plain mean.
        const uint64_t a = hasAlpha ? p[3] : 255;
        v[0] = a;
        v[1] = p[0] * a;
        v[2] = p[1] * a;
        v[3] = p[2] * a;
    }
}

inline uint8_t plainValue(uint64_t sum, const BlurRect& r, bool reciprocal, uint32_t k)
{
    // The reciprocal path multiplies by k = 65536 / divisor and shifts by 16 in 32-bit arithmetic.
    // A window under 256 samples keeps the sum below 256 x 255, so the product fits. It can land
    // one below the exact quotient: divisor 9 and sum 900 give k = 7281, and 6552900 >> 16 = 99,
    // not 100. Both paths cap at 255, since the divisor may be smaller than the window.
    const uint64_t v = reciprocal ? (uint64_t(uint32_t(sum) * k) >> 16) : sum / uint64_t(r.divisor);
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// floor(n / d) for d > 0 and n, d below 2^53: the quotient of the doubles is
// within one of the exact one, which the two checks then settle.
inline uint64_t divideExact(uint64_t n, uint64_t d, double reciprocal)
{
    uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * reciprocal);
    if (q * d > n)
        --q;
    else if ((q + 1) * d <= n)
        ++q;
    return q;
}

// Writes one output pixel from its window sums.
template <Output O>
inline void emit(uint8_t* d, const uint64_t* s, const BlurRect& r, bool reciprocal, uint32_t k)
{
    if constexpr (O == Output::Gray) {
        d[0] = plainValue(s[0], r, reciprocal, k);
    } else if constexpr (O == Output::Rgb) {
        d[0] = plainValue(s[0], r, reciprocal, k);
        d[1] = plainValue(s[1], r, reciprocal, k);
        d[2] = plainValue(s[2], r, reciprocal, k);
    } else {
        // Alpha is the alpha sum over the divisor, capped at 255. Each colour is the
        // channel-times-alpha sum over the alpha sum, the alpha-weighted mean, so transparent
        // samples add nothing to it. When a comes out 0 the colour stays 0.
        const uint64_t a = std::min<uint64_t>(255, s[0] / uint64_t(r.divisor));
        uint8_t c[3] = {0, 0, 0};
        if (a != 0) {
            // Each channel sum is at most 255 times the alpha sum.
            const double inverse = 1.0 / static_cast<double>(s[0]);
            for (int i = 0; i < 3; ++i) {
                c[i] = static_cast<uint8_t>(std::min<uint64_t>(255, divideExact(s[i + 1], s[0], inverse)));
            }
        }
        if constexpr (O == Output::WeightedRgb) {
            std::memcpy(d, c, 3);
        } else if constexpr (O == Output::WeightedArgb) {
            std::memcpy(d, c, 3);
            d[3] = static_cast<uint8_t>(a);
        } else {
            // Blend: a = 255 copies, a = 0 leaves the destination, and otherwise the result is d +
            // a (c - d) / 256, truncated toward zero. For example, d = 0, c = 200, a = 128 gives
            // 100.
            if (a == 255) {
                std::memcpy(d, c, 3);
            } else if (a != 0) {
                for (int i = 0; i < 3; ++i) {
                    d[i] = static_cast<uint8_t>(d[i] + int(a) * (c[i] - d[i]) / 256);
                }
            }
        }
    }
}

// The clipped request: column sums over the reachable valid columns, moved
// down one row at a time; each output row a difference of prefix sums.
template <Output O>
void runBlurAs(Image& dst, const Image& src, const BlurRect& r, const Job& job)
{
    constexpr int K = sumsPerPixel(O);
    constexpr bool blend = O == Output::WeightedBlend;
    const int dstBpp = dst.getBytesPerPixel();
    const bool hasAlpha = src.getFormat() == kFormatArgb;
    const int srcBpp = src.getBytesPerPixel();
    // Only the valid samples some window can reach.
    const int64_t vx0 = std::max(r.sx, r.bx - job.rx), vx1 = std::min(r.sx + r.sw, r.bx + r.w + job.rx);
    const int64_t vy0 = std::max(r.sy, r.by - job.ry), vy1 = std::min(r.sy + r.sh, r.by + r.h + job.ry);
    const int64_t vw = std::max<int64_t>(vx1 - vx0, 0);
    // col holds K sums per reachable column over the rows currently in the window; prefix holds
    // their running totals along the row, after a leading zero entry.
    std::vector<uint64_t> col(size_t(vw) * K, 0), prefix(size_t(vw + 1) * K, 0);
    // k is used only when job.reciprocal is set; the divisor is at least 1 by now.
    const uint32_t k = uint32_t(65536 / r.divisor);
    // addRow adds one source row to every column sum, or removes it. A row is only removed after
    // it was added, so the unsigned subtraction stays exact.
    auto addRow = [&](int64_t y, bool add) {
        const uint8_t* p = src.getPixelAddress(int(vx0), int(y));
        uint64_t* c = col.data();
        uint64_t sample[K];
        if (add) {
            for (int64_t x = 0; x < vw; ++x, p += srcBpp, c += K) {
                samples<O>(hasAlpha, p, sample);
                for (int i = 0; i < K; ++i)
                    c[i] += sample[i];
            }
        } else {
            for (int64_t x = 0; x < vw; ++x, p += srcBpp, c += K) {
                samples<O>(hasAlpha, p, sample);
                for (int i = 0; i < K; ++i)
                    c[i] -= sample[i];
            }
        }
    };
    int64_t have0 = vy0, have1 = vy0; // rows [have0, have1) are in the column sums
    for (int64_t j = 0; j < r.h; ++j) {
        uint8_t* d = dst.getPixelAddress(int(r.dx), int(r.dy + j));
        // The window rows for output row j, half-open [by + j - ry, by + j + ry + 1), cut to the
        // reachable rows.
        const int64_t w0 = std::max(vy0, r.by + j - job.ry), w1 = std::min(vy1, r.by + j + job.ry + 1);
        // A row with no samples writes zero in the non-blend modes and leaves the destination as
        // it is in blend mode.
        if (w0 >= w1 || vw == 0) {
            if (!blend) {
                std::memset(d, 0, size_t(r.w) * dstBpp);
            }
            continue;
        }
        // If the new window shares no row with the rows held, the sums restart empty rather than
        // removing and re-adding every row.
        if (w0 >= have1 || w1 <= have0) {
            std::fill(col.begin(), col.end(), 0);
            have0 = have1 = w0;
        }
        // These loops grow or shrink either end until the held rows match [w0, w1). As j steps by
        // one, the usual cost is one row removed and one added.
        while (have0 < w0) {
            addRow(have0++, false);
        }
        while (have0 > w0) {
            addRow(--have0, true);
        }
        while (have1 < w1) {
            addRow(have1++, true);
        }
        while (have1 > w1) {
            addRow(--have1, false);
        }
        // Prefix sums over the columns let each pixel's horizontal window be summed in constant
        // time.
        for (int64_t x = 0; x < vw; ++x) {
            for (int i = 0; i < K; ++i) {
                prefix[size_t(x + 1) * K + i] = prefix[size_t(x) * K + i] + col[size_t(x) * K + i];
            }
        }
        uint64_t s[K];
        for (int64_t i = 0; i < r.w; ++i, d += dstBpp) {
            // The columns of pixel i's window, half-open and cut to the reachable ones; s is then
            // the difference of two prefix entries offset by vx0.
            const int64_t lo = std::max(vx0, r.bx + i - job.rx), hi = std::min(vx1, r.bx + i + job.rx + 1);
            if (lo >= hi) {
                if (!blend) {
                    std::memset(d, 0, size_t(dstBpp));
                }
                continue;
            }
            for (int c = 0; c < K; ++c) {
                s[c] = prefix[size_t(hi - vx0) * K + c] - prefix[size_t(lo - vx0) * K + c];
            }
            emit<O>(d, s, r, job.reciprocal, k);
        }
    }
}

void runBlur(Image& dst, const Image& src, const BlurRect& r, const Job& job)
{
    switch (job.out) {
    case Output::Gray: runBlurAs<Output::Gray>(dst, src, r, job); break;
    case Output::Rgb: runBlurAs<Output::Rgb>(dst, src, r, job); break;
    case Output::WeightedRgb: runBlurAs<Output::WeightedRgb>(dst, src, r, job); break;
    case Output::WeightedArgb: runBlurAs<Output::WeightedArgb>(dst, src, r, job); break;
    case Output::WeightedBlend: runBlurAs<Output::WeightedBlend>(dst, src, r, job); break;
    }
}

bool windowSmall(int64_t rx, int64_t ry, int64_t divisor)
{
    // The reciprocal path needs a window of fewer than 256 samples, which keeps plainValue's
    // 32-bit product in range, and also a divisor below 256.
    return (2 * rx + 1) * (2 * ry + 1) < 256 && divisor < 256;
}

// drawBoxBlur and drawBoxBlurBlend.
void boxBlur(Image& dst, const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx,
             int by, int rx, int ry, int divisor, Output out)
{
    BlurRect r;
    r.dx = dx, r.dy = dy, r.w = w, r.h = h, r.sx = sx, r.sy = sy, r.sw = sw, r.sh = sh, r.bx = bx, r.by = by;
    r.divisor = divisor;
    // Negative radii, or a destination clipped to nothing, draw nothing.
    if (rx < 0 || ry < 0 || !clipBlurRects(dst, *src, r)) {
        return;
    }
    // With no valid source sample the area is zero-filled, except in blend mode, where it is left
    // as it is.
    if (r.sw == 0 || r.sh == 0) {
        if (out != Output::WeightedBlend) {
            for (int64_t j = 0; j < r.h; ++j) {
                std::memset(dst.getPixelAddress(int(r.dx), int(r.dy + j)), 0, size_t(r.w) * dst.getBytesPerPixel());
            }
        }
        return;
    }
    // Only the plain modes may use the reciprocal path; the weighted ones always divide exactly.
    const bool plain = out == Output::Gray || out == Output::Rgb;
    runBlur(dst, *src, r, Job{out, rx, ry, plain && windowSmall(rx, ry, r.divisor)});
}

// drawBoxBlurHorizontal (horizontal true) and drawBoxBlurVertical.
void axisBlur(Image& dst, const Image* src, int dx, int dy, int w, int h, int s, int other, int sn, int b, int radius,
              int divisor, bool horizontal, Output out)
{
    if (radius < 0) {
        return;
    }
    BlurRect r;
    // A divisor of zero or less is treated as 1.
    r.divisor = divisor <= 0 ? 1 : divisor;
    const nuvo::math::Rect c = dst.writableRect();
    // Blurred axis: destination clip moves the anchor; valid span cut to the source.
    int64_t d = int64_t(horizontal ? dx : dy) + (horizontal ? dst.originX : dst.originY);
    int64_t n = horizontal ? w : h;
    int64_t anchor = int64_t(b) + (horizontal ? src->originX : src->originY);
    int64_t vs = int64_t(s) + (horizontal ? src->originX : src->originY), vn = sn;
    clipSpan(d, n, anchor, horizontal ? c.x : c.y, horizontal ? int64_t(c.x) + c.width : int64_t(c.y) + c.height);
    clipValid(vs, vn, horizontal ? src->width : src->height);
    // The other axis maps one to one, clipped like a blit.
    int64_t od = int64_t(horizontal ? dy : dx) + (horizontal ? dst.originY : dst.originX);
    int64_t on = horizontal ? h : w;
    int64_t os = int64_t(other) + (horizontal ? src->originY : src->originX);
    clipSpan(od, on, os, horizontal ? c.y : c.x, horizontal ? int64_t(c.y) + c.height : int64_t(c.x) + c.width);
    // A negative source start is cut off by moving the destination start with it; the run is then
    // limited by the source size.
    if (os < 0) {
        on += os;
        od -= os;
        os = 0;
    }
    on = std::min(on, (horizontal ? src->height : src->width) - os);
    // Nothing is drawn if either destination span is empty or no valid sample remains on the
    // blurred axis.
    if (n <= 0 || on <= 0 || vn <= 0) {
        return;
    }
    // The other axis gets radius 0 and a valid span equal to its mapped span, so each output reads
    // only its own source row or column.
    if (horizontal) {
        r.dx = d, r.w = n, r.bx = anchor, r.sx = vs, r.sw = vn;
        r.dy = od, r.h = on, r.by = os, r.sy = os, r.sh = on;
    } else {
        r.dy = d, r.h = n, r.by = anchor, r.sy = vs, r.sh = vn;
        r.dx = od, r.w = on, r.bx = os, r.sx = os, r.sw = on;
    }
    // The window has 2 r + 1 samples on one axis only, so this test matches windowSmall with the
    // other radius zero.
    const bool reciprocal = 2 * int64_t(radius) + 1 < 256 && r.divisor < 256;
    runBlur(dst, *src, r, Job{out, horizontal ? radius : 0, horizontal ? 0 : radius, reciprocal});
}

} // namespace

// Shifts every position to raw pixels by the origins, clips the destination to the writable
// rectangle while carrying the anchors along, and cuts the valid source rectangle to the image.
// Returns false only when the destination area is empty; an empty source rectangle still returns
// true.
bool clipBlurRects(const Image& dst, const Image& src, BlurRect& r)
{
    // A divisor below 1 becomes 1, so the later divisions by it are never by zero.
    if (r.divisor < 1) {
        r.divisor = 1;
    }
    r.dx += dst.originX;
    r.dy += dst.originY;
    r.sx += src.originX;
    r.sy += src.originY;
    r.bx += src.originX;
    r.by += src.originY;
    const nuvo::math::Rect c = dst.writableRect();
    clipSpan(r.dx, r.w, r.bx, c.x, int64_t(c.x) + c.width);
    clipSpan(r.dy, r.h, r.by, c.y, int64_t(c.y) + c.height);
    if (r.w <= 0 || r.h <= 0) {
        return false;
    }
    clipValid(r.sx, r.sw, src.width);
    clipValid(r.sy, r.sh, src.height);
    return true;
}

// RGB sources blur as plain sums; ARGB sources are alpha-weighted and their alpha is dropped.
void ImageBRGB::drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx,
                            int by, int rx, int ry, int divisor)
{
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb)) {
        return;
    }
    boxBlur(*this, src, dx, dy, w, h, sx, sy, sw, sh, bx, by, rx, ry, divisor,
            src->getFormat() == kFormatRgb ? Output::Rgb : Output::WeightedRgb);
}

// Both source formats take the weighted blend, with an RGB source counting as alpha 255 per
// sample.
void ImageBRGB::drawBoxBlurBlend(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh,
                                 int bx, int by, int rx, int ry, int divisor)
{
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb)) {
        return;
    }
    boxBlur(*this, src, dx, dy, w, h, sx, sy, sw, sh, bx, by, rx, ry, divisor, Output::WeightedBlend);
}

void ImageBRGB::drawBoxBlurHorizontal(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int bx,
                                      int r, int divisor)
{
    if (src != nullptr && src->getFormat() == kFormatRgb) {
        axisBlur(*this, src, dx, dy, w, h, sx, sy, sw, bx, r, divisor, true, Output::Rgb);
    }
}

void ImageBRGB::drawBoxBlurVertical(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sh, int by,
                                    int r, int divisor)
{
    if (src != nullptr && src->getFormat() == kFormatRgb) {
        axisBlur(*this, src, dx, dy, w, h, sy, sx, sh, by, r, divisor, false, Output::Rgb);
    }
}

// The alpha sum over the divisor is stored as alpha; an RGB source contributes 255 per sample.
void ImageBARGB::drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx,
                             int by, int rx, int ry, int divisor)
{
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb)) {
        return;
    }
    boxBlur(*this, src, dx, dy, w, h, sx, sy, sw, sh, bx, by, rx, ry, divisor, Output::WeightedArgb);
}

// Only one-byte grey sources are accepted; other formats draw nothing.
void ImageBS::drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx,
                          int by, int rx, int ry, int divisor)
{
    if (src == nullptr || src->getFormat() != kFormatByte) {
        return;
    }
    boxBlur(*this, src, dx, dy, w, h, sx, sy, sw, sh, bx, by, rx, ry, divisor, Output::Gray);
}

void ImageBS::drawBoxBlurHorizontal(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int bx,
                                    int r, int divisor)
{
    if (src != nullptr && src->getFormat() == kFormatByte) {
        axisBlur(*this, src, dx, dy, w, h, sx, sy, sw, bx, r, divisor, true, Output::Gray);
    }
}

void ImageBS::drawBoxBlurVertical(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sh, int by,
                                  int r, int divisor)
{
    if (src != nullptr && src->getFormat() == kFormatByte) {
        axisBlur(*this, src, dx, dy, w, h, sy, sx, sh, by, r, divisor, false, Output::Gray);
    }
}

// With one byte per pixel, each row is a single memset of w bytes once clipFillRect has accepted
// the rectangle.
void ImageBS::fillRectByte(int x, int y, int w, int h, uint8_t value)
{
    if (!clipFillRect(*this, x, y, w, h)) {
        return;
    }
    for (int j = 0; j < h; ++j) {
        std::memset(getPixelAddress(x, y + j), value, size_t(w));
    }
}

} // namespace nuvo::image
