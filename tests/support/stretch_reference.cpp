/*
 * Provides slow, formula-level models that tests compare row code against, with formats numbered 8
 * (three-byte RGB) and 9 (four-byte ARGB). TestBitmap maps (x, y) to bytes through row padding and
 * an optional bottom-up row order. referencePixelOp chooses the per-pixel arithmetic by row kind,
 * format pair, opacity and the mmx switch. referenceStretch walks the destination, maps each pixel
 * to a source pixel by integer division and applies that operation. referenceCoordEntry and
 * referenceBilinear model the 16.16 coordinate tables and bilinear samples of smooth rows.
 */
#include "tests/support/stretch_reference.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

// The block holds rowBytes times height bytes, and a negative height gives an empty block. The
// clip starts as the whole image.
TestBitmap::TestBitmap(int w, int h, int bytesPerPixel, int pad, bool upsideDown)
    : width(w), height(h), bpp(bytesPerPixel), padding(pad), bottomUp(upsideDown), clipW(w), clipH(h)
{
    block.assign(static_cast<size_t>(rowBytes()) * static_cast<size_t>(h > 0 ? h : 0), 0);
}

// Bottom-up storage flips the row index: with height 4, y 0 is stored row 3. x and y must lie
// inside the image.
uint8_t* TestBitmap::pixel(int x, int y)
{
    const int row = bottomUp ? height - 1 - y : y;
    return block.data() + static_cast<size_t>(row) * rowBytes() + static_cast<size_t>(x) * bpp;
}

const uint8_t* TestBitmap::pixel(int x, int y) const { return const_cast<TestBitmap*>(this)->pixel(x, y); }

nuvo::image::PixelFrame TestBitmap::frame()
{
    nuvo::image::PixelFrame f;
    // Points at logical row 0, so for bottom-up storage it is the last stored row and the negative
    // pitch steps backwards.
    f.pixels = height > 0 ? pixel(0, 0) : block.data();
    f.pitch = bottomUp ? -rowBytes() : rowBytes();
    f.bytesPerPixel = bpp;
    f.width = width;
    f.height = height;
    f.originX = originX;
    f.originY = originY;
    f.clipX = clipX;
    f.clipY = clipY;
    f.clipW = clipW;
    f.clipH = clipH;
    return f;
}

// Padding bytes are randomised too.
void TestBitmap::fillRandom(std::mt19937& rng)
{
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(rng());
}

namespace {

// Uses floor instead of integer division, so negative steps round down: d 10, s 0, w 1 gives 9,
// where truncation would keep 10.
int blend256(int d, int s, int w) { return d + static_cast<int>(std::floor((s - d) * w / 256.0)); }

void setRgb(uint8_t* d, int b, int g, int r)
{
    d[0] = static_cast<uint8_t>(b);
    d[1] = static_cast<uint8_t>(g);
    d[2] = static_cast<uint8_t>(r);
}

} // namespace

// A transparent destination or opaque source is replaced outright, alpha 0 leaves the pixel alone,
// and an opaque destination blends by sa. Otherwise colours are averaged with weights sa and c.
// For example, sa 128 and da 128 give c = 127*128/255 = 63 and alpha 191.
void referenceCompositeExact(uint8_t* d, const uint8_t* s, int sa)
{
    const int da = d[3];
    if (da == 0 || sa == 255) {
        setRgb(d, s[0], s[1], s[2]);
        d[3] = static_cast<uint8_t>(sa);
    } else if (sa == 0) {
    } else if (da == 255) {
        setRgb(d, blend256(d[0], s[0], sa), blend256(d[1], s[1], sa), blend256(d[2], s[2], sa));
    } else {
        const int c = (255 - sa) * da / 255;
        const int total = (sa + c) % 256;
        // A zero total clears the pixel rather than dividing by zero.
        if (total == 0) {
            d[0] = d[1] = d[2] = d[3] = 0;
            return;
        }
        setRgb(d, (s[0] * sa + d[0] * c) / total, (s[1] * sa + d[1] * c) / total, (s[2] * sa + d[2] * c) / total);
        d[3] = static_cast<uint8_t>(total);
    }
}

// Same cases as the exact form but without the sa 0 branch. The destination's weight approximates
// /255 by (x + 255)/256, and the division is replaced by a 65536-based reciprocal.
void referenceCompositeFast(uint8_t* d, const uint8_t* s, int sa)
{
    const int da = d[3];
    if (da == 0 || sa == 255) {
        setRgb(d, s[0], s[1], s[2]);
        d[3] = static_cast<uint8_t>(sa);
    } else if (da == 255) {
        setRgb(d, blend256(d[0], s[0], sa), blend256(d[1], s[1], sa), blend256(d[2], s[2], sa));
    } else {
        // For sa in 0..254 and da in 1..254, w is at least 1, so total is never zero. With sa 128
        // and da 128, w is 64, total 192 and inv 341.
        const int w = ((255 - sa) * da + 255) / 256;
        const int total = sa + w;
        const int inv = 65536 / total;
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::min(255, (s[k] * sa + d[k] * w) * inv / 65536);
        setRgb(d, c[0], c[1], c[2]);
        d[3] = static_cast<uint8_t>(total);
    }
}

void referencePixelOp(RowKind kind, int dstFormat, int srcFormat, int opacity, bool mmx, uint8_t* d,
                      const uint8_t* s)
{
    // Any opacity of 255 or more counts as opaque, without clamping op.
    const bool opaque = opacity >= 255;
    const int op = opacity;
    if (dstFormat == 8 && srcFormat == 8) {
        if (opaque)
            setRgb(d, s[0], s[1], s[2]);
        else
            setRgb(d, blend256(d[0], s[0], op), blend256(d[1], s[1], op), blend256(d[2], s[2], op));
        return;
    }
    // For RGB from ARGB, the weight is the source alpha, scaled by opacity when not opaque. trunc
    // switches from floor to division toward zero: d 10, s 0, w 1 stays 10 instead of 9.
    if (dstFormat == 8 && srcFormat == 9) {
        const int a = s[3];
        int w = 0;
        bool trunc = false;
        if (opaque) {
            // Nearest opaque copies only a fully opaque pixel without mmx. Every other case blends
            // by alpha, and alpha 0 leaves d unchanged because blend256 adds nothing.
            if (kind == RowKind::Nearest) {
                if (!mmx && a == 255) {
                    setRgb(d, s[0], s[1], s[2]);
                    return;
                }
            } else if (kind == RowKind::Smooth) {
                if (!mmx && a == 0)
                    return;
                if (!mmx && a == 255) {
                    setRgb(d, s[0], s[1], s[2]);
                    return;
                }
                trunc = !mmx;
            } else {
                if (a == 0)
                    return;
                if (a == 255) {
                    setRgb(d, s[0], s[1], s[2]);
                    return;
                }
                trunc = !mmx;
            }
            w = a;
        } else {
            // Nearest always divides by 256. The others divide by 255 unless mmx, e.g. alpha 255
            // at opacity 128 gives 127 or 128.
            if (kind == RowKind::Nearest)
                w = a * op / 256;
            else
                w = mmx ? a * op / 256 : a * op / 255;
        }
        if (trunc)
            setRgb(d, d[0] + (s[0] - d[0]) * w / 256, d[1] + (s[1] - d[1]) * w / 256, d[2] + (s[2] - d[2]) * w / 256);
        else
            setRgb(d, blend256(d[0], s[0], w), blend256(d[1], s[1], w), blend256(d[2], s[2], w));
        return;
    }
    // mmx selects the reciprocal composite for both ARGB destination cases below.
    auto composite = mmx ? referenceCompositeFast : referenceCompositeExact;
    // An RGB source onto ARGB is copied at alpha 255 when opaque; otherwise it is composited with
    // the opacity as source alpha.
    if (dstFormat == 9 && srcFormat == 8) {
        if (opaque) {
            setRgb(d, s[0], s[1], s[2]);
            d[3] = 255;
        } else {
            composite(d, s, op);
        }
        return;
    }
    // mmx skips transparent source pixels before compositing; the exact path lets compositeExact
    // handle alpha 0 itself.
    if (dstFormat == 9 && srcFormat == 9) {
        const int a = s[3];
        if (mmx && a == 0)
            return;
        if (opaque)
            composite(d, s, a);
        else
            composite(d, s, mmx ? a * op / 256 : a * op / 255);
    }
}

// Nothing is drawn for any non-positive size. Pixels outside the destination clip or the source
// image are skipped one at a time. The 64-bit arithmetic keeps j*sh and i*sw from overflowing.
void referenceStretch(TestBitmap& dst, const TestBitmap& src, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                      int sh, int opacity, bool mmx, bool additive)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Three bytes per pixel is RGB; any other depth is treated as ARGB.
    const int dstFormat = dst.bpp == 3 ? 8 : 9;
    const int srcFormat = src.bpp == 3 ? 8 : 9;
    for (int j = 0; j < dh; ++j) {
        const int64_t y = static_cast<int64_t>(dy) + dst.originY + j;
        const int64_t v = static_cast<int64_t>(sy) + src.originY + static_cast<int64_t>(j) * sh / dh;
        if (y < dst.clipY || y >= dst.clipY + dst.clipH || v < 0 || v >= src.height)
            continue;
        for (int i = 0; i < dw; ++i) {
            const int64_t x = static_cast<int64_t>(dx) + dst.originX + i;
            // With dw 4 and sw 2, i = 0..3 reads source columns sx+0, 0, 1, 1.
            const int64_t u = static_cast<int64_t>(sx) + src.originX + static_cast<int64_t>(i) * sw / dw;
            if (x < dst.clipX || x >= dst.clipX + dst.clipW || u < 0 || u >= src.width)
                continue;
            uint8_t* d = dst.pixel(static_cast<int>(x), static_cast<int>(y));
            const uint8_t* s = src.pixel(static_cast<int>(u), static_cast<int>(v));
            // Additive mode adds s*opacity/256 to each of the three colour bytes, saturating at
            // 255, and leaves alpha untouched.
            if (additive) {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>(std::min(255, d[c] + s[c] * opacity / 256));
            } else {
                referencePixelOp(RowKind::Nearest, dstFormat, srcFormat, opacity, mmx, d, s);
            }
        }
    }
}

// Maps the centre of destination pixel i into the source and backs off half a pixel, in floored
// 16.16. With dstLen 4 and srcLen 2, i 1 gives 0.25 (16384), and i 0 gives -0.25, which clamps to
// lo.
int64_t referenceCoordEntry(double dstStart, double dstLen, double srcStart, double srcLen, int i, int lo, int hi)
{
    const double c = std::floor(((i + 0.5 - dstStart) * (srcLen / dstLen) + srcStart - 0.5) * 65536.0);
    if (c < lo * 65536.0)
        return static_cast<int64_t>(lo) * 65536;
    if (c > hi * 65536.0 - 65536.0)
        return (static_cast<int64_t>(hi) - 1) * 65536;
    return static_cast<int64_t>(c);
}

// ex and ey are 16.16, with the integer part choosing the pixel and the low 16 bits the fraction.
// A neighbour is read only along an axis whose fraction is nonzero, so a sample exactly on the
// last column or row stays inside the image.
void referenceBilinear(const TestBitmap& src, int64_t ex, int64_t ey, uint8_t* out)
{
    const int x = static_cast<int>(ex >> 16), y = static_cast<int>(ey >> 16);
    const int fx = static_cast<int>(ex & 0xFFFF), fy = static_cast<int>(ey & 0xFFFF);
    auto P = [&src](int px, int py, int c) { return static_cast<int>(src.pixel(px, py)[c]); };
    // Floors the step: 0 to 255 at half (32768) gives 127.
    auto lerp = [](int a, int b, int t) { return a + static_cast<int>(std::floor((b - a) * static_cast<double>(t) / 65536.0)); };
    for (int c = 0; c < src.bpp; ++c) {
        int v;
        if (fy != 0 && fx != 0) {
            // Blends horizontally on both rows first, then vertically between the two results.
            const int t = lerp(P(x, y, c), P(x + 1, y, c), fx);
            const int b = lerp(P(x, y + 1, c), P(x + 1, y + 1, c), fx);
            v = lerp(t, b, fy);
        } else if (fy != 0) {
            v = lerp(P(x, y, c), P(x, y + 1, c), fy);
        } else if (fx != 0) {
            v = lerp(P(x, y, c), P(x + 1, y, c), fx);
        } else {
            v = P(x, y, c);
        }
        out[c] = static_cast<uint8_t>(v);
    }
}

} // namespace testsupport
