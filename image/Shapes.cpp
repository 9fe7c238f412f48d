// Rectangle outlines, inversion, lines and circles of the RGB and ARGB images.
#include "image/Clip.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/LineWalk.h"
#include "image/PixelOps.h"
#include "image/Rows.h"

#include <algorithm>

namespace nuvo::image {

namespace {

using Wide = __int128;

// Cuts the span [p, p + n) to [lo, hi); a span wholly outside ends with n at zero or below, which
// callers test. p = -3, n = 10, lo = 0, hi = 5 gives p = 0, n = 7, then n = 5.
void clipRange(int64_t& p, int64_t& n, int64_t lo, int64_t hi)
{
    if (p < lo) {
        n -= lo - p;
        p = lo;
    }
    if (p + n > hi) {
        n = hi - p;
    }
}

// The outline's pixels; store(address) writes one pixel.
template <class Store>
void outline(Image& img, int x, int y, int w, int h, Store store)
{
    // Positions move into pixel space by the origin in 64 bits, so the sums cannot overflow. A
    // negative size flips the rectangle: x = 10, w = -4 gives px = 6, pw = 4, columns 6..9.
    int64_t px = int64_t(x) + img.originX, py = int64_t(y) + img.originY, pw = w, ph = h;
    if (pw < 0) {
        px += pw;
        pw = -pw;
    }
    if (ph < 0) {
        py += ph;
        ph = -ph;
    }
    // Inclusive last column and row; with a width or height of 1 both edges are the same and are
    // stored twice.
    const int64_t right = px + pw - 1, bottom = py + ph - 1;
    const nuvo::math::Rect c = img.writableRect();
    const int64_t cx0 = c.x, cy0 = c.y, cx1 = int64_t(c.x) + c.width, cy1 = int64_t(c.y) + c.height;
    auto rowInside = [&](int64_t r) { return r >= cy0 && r < cy1; };
    auto colInside = [&](int64_t q) { return q >= cx0 && q < cx1; };
    int64_t sx = px, sw = pw;
    clipRange(sx, sw, cx0, cx1);
    // Top and bottom rows, clipped once along x; an edge row outside the clip is left out whole.
    // Corners are stored again by the column pass.
    if (sw > 0) {
        for (int64_t r : {py, bottom}) {
            if (rowInside(r)) {
                uint8_t* p = img.getPixelAddress(int(sx), int(r));
                for (int64_t i = 0; i < sw; ++i, p += img.getBytesPerPixel()) {
                    store(p);
                }
            }
        }
    }
    int64_t sy = py, sh = ph;
    clipRange(sy, sh, cy0, cy1);
    if (sh > 0) {
        for (int64_t q : {px, right}) {
            if (colInside(q)) {
                for (int64_t i = 0; i < sh; ++i) {
                    store(img.getPixelAddress(int(q), int(sy + i)));
                }
            }
        }
    }
}

template <class Invert>
void invert(Image& img, int x, int y, int w, int h, int bpp, Invert)
{
    // Nothing changes when clipFillRect reports no visible part; then x, y, w, h are walked row by
    // row.
    if (!clipFillRect(img, x, y, w, h)) {
        return;
    }
    forEachRow(img, x, y, h, [&](uint8_t* d) {
        // Only the first three bytes of a pixel are inverted, so with bpp 4 the fourth byte keeps
        // its value.
        for (int i = 0; i < w; ++i, d += bpp) {
            d[0] = static_cast<uint8_t>(255 - d[0]);
            d[1] = static_cast<uint8_t>(255 - d[1]);
            d[2] = static_cast<uint8_t>(255 - d[2]);
        }
    });
}

// blendPixel at a 64-bit point; points outside the int range are off any image.
void plot(Image& img, int64_t x, int64_t y, uint32_t colour)
{
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
        img.blendPixel(int(x), int(y), colour);
    }
}

void span(Image& img, int64_t x, int64_t y, int64_t w, uint32_t colour)
{
    // Cut to the int range first; fillRect clips the rest.
    const int64_t lo = std::max<int64_t>(x, INT32_MIN), hi = std::min<int64_t>(x + w, INT32_MAX);
    if (y < INT32_MIN || y > INT32_MAX || hi <= lo) {
        return;
    }
    // fillRect takes the RGB part and the top byte as a separate alpha.
    img.fillRect(int(lo), int(y), int(hi - lo), 1, colour & 0xFFFFFF, static_cast<int>(colour >> 24));
}

void circleOutline(Image& img, int cx, int cy, int r, uint32_t colour)
{
    if ((colour >> 24) == 0 || r < 1) {
        return;
    }
    const int64_t X = cx, Y = cy;
    // The axis points are plotted here because the loop starts at x = 1 and plots only off-axis
    // points.
    plot(img, X - r, Y, colour);
    plot(img, X + r, Y, colour);
    plot(img, X, Y - r, colour);
    plot(img, X, Y + r, colour);
    // d decides whether y drops at the next x; dInc and dDiag are its increments for a straight
    // and a diagonal step. Trace r = 2: x = 1 keeps y = 2 (d = -1) and plots (±1, ±2), (±2, ±1); x
    // = 2 drops y to 1 and ends the loop, 12 points in all.
    int64_t x = 0, y = r, d = 1 - int64_t(r), dInc = 3, dDiag = 5 - 2 * int64_t(r);
    for (;;) {
        x += 1;
        const bool decreased = d >= 0;
        if (decreased) {
            y -= 1;
        }
        if (x >= y) {
            break;
        }
        for (int64_t sx : {-x, x}) {
            for (int64_t sy : {-y, y}) {
                plot(img, X + sx, Y + sy, colour);
                plot(img, X + sy, Y + sx, colour);
            }
        }
        d += decreased ? dDiag : dInc;
        dInc += 2;
        dDiag += decreased ? 4 : 2;
    }
    // On the diagonal the swapped points coincide, so only four are plotted and each pixel is
    // blended once.
    if (x == y) {
        for (int64_t sx : {-x, x}) {
            for (int64_t sy : {-y, y}) {
                plot(img, X + sx, Y + sy, colour);
            }
        }
    }
}

void disc(Image& img, int cx, int cy, int r, uint32_t colour)
{
    if ((colour >> 24) == 0 || r < 1) {
        return;
    }
    const int64_t X = cx, Y = cy;
    span(img, X - r, Y, 2 * int64_t(r) + 1, colour);
    // Rows Y ± x get the span of width wy from left; rows Y ± y get width wx just before y drops,
    // so each row is filled once. For r = 2 the centre row and rows Y ± 1 are five wide and rows Y
    // ± 2 three wide, 19 pixels.
    int64_t x = 0, y = r, d = 1 - int64_t(r), dDiag = 5 - 2 * int64_t(r), wx = 1, wy = 2 * int64_t(r) + 1;
    int64_t left = X - r;
    for (;;) {
        if (d < 0) {
            dDiag += 2;
            d += wx + 2;
        } else {
            span(img, X - x, Y + y, wx, colour);
            span(img, X - x, Y - y, wx, colour);
            y -= 1;
            left += 1;
            wy -= 2;
            d += dDiag;
            dDiag += 4;
        }
        x += 1;
        if (x >= y) {
            break;
        }
        span(img, left, Y + x, wy, colour);
        span(img, left, Y - x, wy, colour);
        wx += 2;
    }
    if (x == y) {
        span(img, X - y, Y + x, 2 * y + 1, colour);
        span(img, X - y, Y - x, 2 * y + 1, colour);
    }
}

} // namespace

// Draws both ends and every step between, only where they fall in the writable rectangle. The
// visible range of major-axis steps is found exactly, and the walk starts there with the error
// term it would have reached, so clipped steps are never walked.
void drawLineClipped(Image& image, int x0, int y0, int x1, int y1, const std::function<void(uint8_t*)>& plotFn)
{
    const nuvo::math::Rect c = image.writableRect();
    const int64_t sx0 = int64_t(x0) + image.originX, sy0 = int64_t(y0) + image.originY;
    int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    int64_t minX = c.x - sx0, minY = c.y - sy0;
    int64_t maxX = int64_t(c.x) + c.width - sx0 - 1, maxY = int64_t(c.y) + c.height - sy0 - 1;
    int xDir = 1, yDir = 1;
    // A negative direction is mirrored so offsets run positive; the window bounds swap and change
    // sign, and xDir, yDir turn offsets back into byte steps.
    if (dx < 0) {
        dx = -dx;
        xDir = -1;
        std::swap(minX, maxX);
        minX = -minX;
        maxX = -maxX;
    }
    if (dy < 0) {
        dy = -dy;
        yDir = -1;
        std::swap(minY, maxY);
        minY = -minY;
        maxY = -maxY;
    }
    const bool xMajor = dx >= dy;
    const int64_t M = xMajor ? dx : dy, m = xMajor ? dy : dx;
    int64_t majorMin = xMajor ? minX : minY, majorMax = xMajor ? maxX : maxY;
    const int64_t minorMin = xMajor ? minY : minX, minorMax = xMajor ? maxY : maxX;
    const bool low = (xMajor ? xDir : yDir) > 0;
    // Equal ends give M = 0 and plot nothing, as does a window empty on either axis.
    if (M <= 0 || minorMin > minorMax || majorMin > majorMax) {
        return;
    }
    const int64_t m0 = std::max<int64_t>(minorMin, 0), m1 = std::min<int64_t>(minorMax, m);
    if (m0 > m1) {
        return;
    }
    // Products of 64-bit offsets can exceed 64 bits, so the bounds are worked in 128 bits.
    const Wide WM = M, Wm = m;
    if (low) {
        // Keeps the steps whose minor offset lies in m0..m1. For M = 10, m = 4, m0 = 1: 10 / 8 =
        // 1, plus 1 is step 2, the first at minor 1.
        if (m0 > 0) {
            majorMin = std::max<int64_t>(majorMin, int64_t((2 * Wide(m0) - 1) * WM / (2 * Wm) + 1));
        }
        if (m1 < m) {
            majorMax = std::min<int64_t>(majorMax, int64_t((2 * Wide(m1) + 1) * WM / (2 * Wm)));
        }
    } else {
        if (m0 > 0) {
            majorMin = std::max<int64_t>(majorMin, int64_t((2 * (Wide(m0) * WM + Wm) - WM - 1) / (2 * Wm)));
        }
        if (m1 < m) {
            majorMax = std::min<int64_t>(majorMax, int64_t((WM - 1 + 2 * (Wide(m1) * WM + Wm)) / (2 * Wm) - 1));
        }
    }
    const int64_t s = std::max<int64_t>(majorMin, 0), e = std::min<int64_t>(majorMax, M);
    if (s > e) {
        return;
    }
    // n is the minor offset at step s and err the walk's error there. With M = 10, m = 4, s = 2: n
    // = 45 / 20 - 1 = 1, err = 24 - 30 = -6; minor stays 1 at step 3 (err 2) and becomes 2 at step
    // 4.
    const int64_t n = low ? int64_t((3 * WM - 1 + 2 * Wide(s) * Wm) / (2 * WM) - 1)
                          : int64_t((WM + 2 * Wide(s) * Wm) / (2 * WM));
    int64_t err = int64_t(2 * (Wide(s) + 1) * Wm - (2 * Wide(n) + 1) * WM);
    const int64_t majorStart = s, minorStart = n;
    const int64_t px = sx0 + (xMajor ? majorStart : minorStart) * xDir;
    const int64_t py = sy0 + (xMajor ? minorStart : majorStart) * yDir;
    const ptrdiff_t xStep = ptrdiff_t(xDir) * image.getBytesPerPixel();
    const ptrdiff_t yStep = ptrdiff_t(yDir) * image.getPitch();
    const ptrdiff_t majorStep = xMajor ? xStep : yStep, minorStep = xMajor ? yStep : xStep;
    const int64_t threshold = low ? 1 : 0;
    // The start lies in the window, so its address is taken once and later pixels are reached by
    // byte steps.
    uint8_t* p = image.getPixelAddress(int(px), int(py));
    bool minorMove = false;
    for (int64_t k = 0; k <= e - s; ++k) {
        if (k != 0) {
            p += majorStep;
            if (minorMove) {
                p += minorStep;
            }
        }
        plotFn(p);
        // A minor step decided after plotting goes with the next major step.
        minorMove = err >= threshold;
        if (minorMove) {
            err -= 2 * M;
        }
        err += 2 * m;
    }
}

// The low three bytes of colour are stored in order without blending; the alpha byte is unused.
void ImageBRGB::drawRect(int x, int y, int w, int h, uint32_t colour)
{
    outline(*this, x, y, w, h, [colour](uint8_t* p) {
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
    });
}

void ImageBARGB::drawRect(int x, int y, int w, int h, uint32_t colour)
{
    // Stored as one word with the alpha byte forced to 0xFF.
    outline(*this, x, y, w, h, [colour](uint8_t* p) { storeWord(p, colour | 0xFF000000u); });
}

void ImageBRGB::invertRect(int x, int y, int w, int h)
{
    invert(*this, x, y, w, h, 3, 0);
}

void ImageBARGB::invertRect(int x, int y, int w, int h)
{
    invert(*this, x, y, w, h, 4, 0);
}

void ImageBRGB::drawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    // Alpha 0 draws nothing; 255 stores the colour, other alphas blend each byte toward it.
    const int a = static_cast<int>(colour >> 24);
    if (a == 0) {
        return;
    }
    const int c[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    drawLineClipped(*this, x0, y0, x1, y1, [&](uint8_t* p) {
        for (int k = 0; k < 3; ++k) {
            p[k] = static_cast<uint8_t>(a == 255 ? c[k] : blend256(p[k], c[k], a));
        }
    });
}

void ImageBRGB::drawLineAdd(int x0, int y0, int x1, int y1, uint32_t colour)
{
    const int a = static_cast<int>(colour >> 24);
    if (a == 0) {
        return;
    }
    int c[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    // The colour is scaled by its alpha once, then added per pixel through addSat: 200 at alpha
    // 128 adds 200 * 128 / 255 = 100.
    if (a != 255) {
        for (int& v : c) {
            v = v * a / 255;
        }
    }
    drawLineClipped(*this, x0, y0, x1, y1, [&](uint8_t* p) {
        for (int k = 0; k < 3; ++k) {
            p[k] = addSat(p[k], c[k]);
        }
    });
}

void ImageBARGB::drawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    const int a = static_cast<int>(colour >> 24);
    if (a == 0) {
        return;
    }
    // Alpha 255 stores the whole word, alpha included; other alphas go through compositeExact.
    drawLineClipped(*this, x0, y0, x1, y1, [&](uint8_t* p) {
        if (a == 255) {
            storeWord(p, colour);
        } else {
            compositeExact(p, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, a);
        }
    });
}

void ImageBRGB::drawCircle(int cx, int cy, int r, uint32_t colour)
{
    // circleOutline and disc draw through the image's blendPixel and fillRect, so one walk serves
    // both formats.
    circleOutline(*this, cx, cy, r, colour);
}

void ImageBARGB::drawCircle(int cx, int cy, int r, uint32_t colour)
{
    circleOutline(*this, cx, cy, r, colour);
}

void ImageBRGB::fillCircle(int cx, int cy, int r, uint32_t colour)
{
    disc(*this, cx, cy, r, colour);
}

void ImageBARGB::fillCircle(int cx, int cy, int r, uint32_t colour)
{
    disc(*this, cx, cy, r, colour);
}

} // namespace nuvo::image
