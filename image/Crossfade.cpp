// Crossfades of two images and the mask transitions.
#include "image/Crossfade.h"

#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/PixelOps.h"
#include "image/RoundRect.h"
#include "image/Rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace nuvo::image {

// Seventeen dither words for the plain crossfade, chosen by (tb + 15) / 16, so tb = 0 takes entry
// 0 and tb = 255 takes entry 16.
const uint32_t crossfadeDitherPatterns[17] = {
    0x00000000, 0x88000000, 0x88002200, 0xAA002200, 0xAA00AA00, 0xAA44AA00, 0xAA44AA11, 0xAA55AA11, 0xAA55AA55,
    0xEE55AA55, 0xEE55BB55, 0xFF55BB55, 0xFF55FF55, 0xFFDDFF55, 0xFFDDFF77, 0xFFFFFF77, 0xFFFFFFFF,
};

namespace {

// Both sources must be ImageBRGB. fn(destination pixel, A, B, x, y) with the
// destination's pixel position; an ARGB destination gets alpha 255.
template <class Fn>
void twoSourceRows(Image& dst, const Image* srcA, const Image* srcB, const Image* mask, int dx, int dy, int ax,
                   int ay, int bx, int by, int w, int h, Fn fn)
{
    // dynamic_cast gives null for a null source or any source that is not an ImageBRGB; the loop
    // below then steps 3 bytes per source pixel.
    if (dynamic_cast<const ImageBRGB*>(srcA) == nullptr || dynamic_cast<const ImageBRGB*>(srcB) == nullptr ||
        !clipCrossfadeSources(dst, *srcA, *srcB, mask, dx, dy, ax, ay, bx, by, w, h)) {
        return;
    }
    const int db = dst.getBytesPerPixel();
    const RowCursor dRows(dst, dx, dy), aRows(*srcA, ax, ay), bRows(*srcB, bx, by);
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dRows.row(j);
        const uint8_t* a = aRows.row(j);
        const uint8_t* b = bRows.row(j);
        for (int i = 0; i < w; ++i, d += db, a += 3, b += 3) {
            // fn gets destination pixel positions, so dither patterns and masks line up with the
            // destination rather than the clipped start.
            fn(d, a, b, dx + i, dy + j);
            if (db == 4) {
                d[3] = 255;
            }
        }
    }
}

// As twoSourceRows for a 3-byte destination, one row at a time:
// row(destination row, A row, B row, row index) over w pixels.
template <class Row>
bool twoSourceRgbRows(Image& dst, const Image* srcA, const Image* srcB, const Image* mask, int dx, int dy, int ax,
                      int ay, int bx, int by, int w, int h, Row row)
{
    // Returns false only for a destination that is not 3 bytes per pixel, sending the caller to
    // twoSourceRows. A refused or clipped-away call still returns true, so nothing is drawn twice.
    if (dst.getBytesPerPixel() != 3) {
        return false;
    }
    if (dynamic_cast<const ImageBRGB*>(srcA) == nullptr || dynamic_cast<const ImageBRGB*>(srcB) == nullptr ||
        !clipCrossfadeSources(dst, *srcA, *srcB, mask, dx, dy, ax, ay, bx, by, w, h)) {
        return true;
    }
    const RowCursor dRows(dst, dx, dy), aRows(*srcA, ax, ay), bRows(*srcB, bx, by);
    for (int j = 0; j < h; ++j) {
        row(dRows.row(j), aRows.row(j), bRows.row(j), dx, dy + j, w);
    }
    return true;
}

void dithered(Image& dst, const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by, int w,
              int h, uint32_t pattern)
{
    twoSourceRows(dst, srcA, srcB, nullptr, dx, dy, ax, ay, bx, by, w, h,
                  [pattern](uint8_t* d, const uint8_t* a, const uint8_t* b, int x, int y) {
                      // Byte 3 - (y & 3) of the pattern is this row's mask, highest byte first,
                      // and bit 7 - (x & 7) picks A when set and B when clear. Example: x = 0, y =
                      // 0 reads the pattern's top bit.
                      const unsigned row = (pattern >> (8 * (3 - (y & 3)))) & 0xFF;
                      const uint8_t* s = ((row >> (7 - (x & 7))) & 1) ? a : b;
                      d[0] = s[0];
                      d[1] = s[1];
                      d[2] = s[2];
                  });
}

void crossfadeRows(Image& dst, const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                   int w, int h, int t)
{
    // Only the low byte of t is used, so t = 256 acts as 0.
    const int tb = t & 0xFF;
    // Without vector rows the fade is dithered rather than blended.
    if (!mmxRowsEnabled()) {
        dithered(dst, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, crossfadeDitherPatterns[(tb + 15) / 16]);
        return;
    }
    // The same blend on every byte of a 24-bit row, in one loop the compiler vectorizes.
    if (twoSourceRgbRows(dst, srcA, srcB, nullptr, dx, dy, ax, ay, bx, by, w, h,
                         [tb](uint8_t* d, const uint8_t* a, const uint8_t* b, int, int, int n) {
                             for (int k = 0; k < 3 * n; ++k) {
                                 // blend256 takes B's byte first and A's second, the same order as
                                 // the per-pixel fallback, so both paths give the same bytes.
                                 d[k] = static_cast<uint8_t>(blend256(b[k], a[k], tb));
                             }
                         })) {
        return;
    }
    twoSourceRows(dst, srcA, srcB, nullptr, dx, dy, ax, ay, bx, by, w, h,
                  [tb](uint8_t* d, const uint8_t* a, const uint8_t* b, int, int) {
                      for (int k = 0; k < 3; ++k) {
                          d[k] = static_cast<uint8_t>(blend256(b[k], a[k], tb));
                      }
                  });
}

void maskedRows(Image& dst, const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                int w, int h, const Image* mask)
{
    // Without a byte-per-pixel mask nothing is drawn.
    if (dynamic_cast<const ImageBS*>(mask) == nullptr) {
        return;
    }
    // Each mask row is spread to one weight per byte, then blended in one loop
    // the compiler vectorizes.
    std::vector<uint8_t> weights;
    // weights lives outside the lambda, so its buffer is kept from row to row.
    if (twoSourceRgbRows(dst, srcA, srcB, mask, dx, dy, ax, ay, bx, by, w, h,
                         [mask, &weights](uint8_t* d, const uint8_t* a, const uint8_t* b, int x, int y, int n) {
                             weights.resize(size_t(n) * 3);
                             // The mask is read at the destination's pixel position, matching how
                             // clipCrossfadeSources cut the rectangle to the mask.
                             const uint8_t* m = mask->getPixelAddress(x, y);
                             for (int i = 0; i < n; ++i) {
                                 weights[3 * size_t(i)] = weights[3 * size_t(i) + 1] = weights[3 * size_t(i) + 2] = m[i];
                             }
                             const uint8_t* t = weights.data();
                             for (int k = 0; k < 3 * n; ++k) {
                                 d[k] = static_cast<uint8_t>(blend256(b[k], a[k], t[k]));
                             }
                         })) {
        return;
    }
    twoSourceRows(dst, srcA, srcB, mask, dx, dy, ax, ay, bx, by, w, h,
                  [mask](uint8_t* d, const uint8_t* a, const uint8_t* b, int x, int y) {
                      const int m = mask->getPixelAddress(x, y)[0];
                      for (int k = 0; k < 3; ++k) {
                          d[k] = static_cast<uint8_t>(blend256(b[k], a[k], m));
                      }
                  });
}

// Colour sumC / g rounded to nearest, ties to even, saturated.
inline uint8_t divideNearestEven(uint32_t sum, uint32_t g)
{
    uint32_t q = sum / g;
    const uint32_t rem = sum % g;
    // The doubling is done in 64 bits so 2 * rem cannot wrap. Example: sum 5, g 2 gives q 2, rem
    // 1, and with q even 2.5 rounds to 2.
    if (2 * uint64_t(rem) > g || (2 * uint64_t(rem) == g && (q & 1))) {
        ++q;
    }
    return static_cast<uint8_t>(q > 255 ? 255 : q);
}

enum class AlphaRow { Plain, Mmx, Sse };

void blendArgbPair(uint8_t* d, const uint8_t* a, const uint8_t* b, int t, AlphaRow row)
{
    // The plain rule mixes whole words through mixColorsArgb.
    if (row == AlphaRow::Plain) {
        uint32_t out = loadWord(d);
        mixColorsArgb(out, loadWord(a), loadWord(b), t);
        storeWord(d, out);
        return;
    }
    const uint32_t aa = a[3], ab = b[3];
    // Two opaque pixels blend all four bytes directly with weight t.
    if (aa == 255 && ab == 255) {
        for (int k = 0; k < 4; ++k) {
            d[k] = static_cast<uint8_t>(blend256(a[k], b[k], t));
        }
        return;
    }
    // Two fully transparent pixels write alpha 0 and leave the colour bytes as they were.
    if (aa == 0 && ab == 0) {
        d[3] = 0;
        return;
    }
    // Each source's weight is its alpha times its share of t, with A getting 255 - t. Colours are
    // the weighted mean and alpha is g / 255. Example: aa = 255, ab = 0, t = 100 gives wa = 39525,
    // wb = 0, A's colours and alpha 155.
    const uint32_t wa = aa * uint32_t(255 - t), wb = ab * uint32_t(t), g = wa + wb;
    if (g == 0) {
        d[3] = 0;
        return;
    }
    if (row == AlphaRow::Mmx) {
        // The Mmx rule multiplies by a truncated 32-bit reciprocal of g and shifts, and its alpha
        // (257 g + 256) >> 16 stands in for g / 255.
        const uint64_t r = 0xFFFFFFFFull / g;
        for (int k = 0; k < 3; ++k) {
            const uint64_t sum = uint64_t(a[k]) * wa + uint64_t(b[k]) * wb;
            const uint64_t c = (sum * r) >> 32;
            d[k] = static_cast<uint8_t>(c > 255 ? 255 : c);
        }
        const uint32_t alpha = (257 * g + 256) >> 16;
        d[3] = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        d[k] = divideNearestEven(uint32_t(a[k]) * wa + uint32_t(b[k]) * wb, g);
    }
    // The Sse rule rounds colours to nearest, ties to even, and alpha through float nearbyint.
    const float alpha = std::nearbyint(static_cast<float>(g) * (1.0f / 255.0f));
    d[3] = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
}

} // namespace

void ImageBRGB::crossfade(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by, int w,
                          int h, int t)
{
    crossfadeRows(*this, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, t);
}

void ImageBARGB::crossfade(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                           int w, int h, int t)
{
    crossfadeRows(*this, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, t);
}

void ImageBRGB::crossfadePattern(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                                 int w, int h, uint32_t pattern)
{
    dithered(*this, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, pattern);
}

void ImageBARGB::crossfadePattern(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx,
                                  int by, int w, int h, uint32_t pattern)
{
    dithered(*this, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, pattern);
}

void ImageBRGB::crossfadeMasked(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                                int w, int h, const Image* mask)
{
    maskedRows(*this, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, mask);
}

void ImageBARGB::crossfadeMasked(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                                 int w, int h, const Image* mask)
{
    maskedRows(*this, srcA, srcB, dx, dy, ax, ay, bx, by, w, h, mask);
}

void ImageBARGB::crossfadeAlpha(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                                int w, int h, int t)
{
    // A t at or beyond either end copies one source with alpha 255 and skips the clipping below.
    if (t <= 0) {
        copyWithAlpha(srcA, dx, dy, ax, ay, w, h, 255);
        return;
    }
    if (t >= 255) {
        copyWithAlpha(srcB, dx, dy, bx, by, w, h, 255);
        return;
    }
    if (srcA == nullptr || srcB == nullptr) {
        return;
    }
    const int fa = srcA->getFormat(), fb = srcB->getFormat();
    if ((fa != kFormatRgb && fa != kFormatArgb) || (fb != kFormatRgb && fb != kFormatArgb) ||
        !clipCrossfadeSources(*this, *srcA, *srcB, nullptr, dx, dy, ax, ay, bx, by, w, h)) {
        return;
    }
    const int sa = srcA->getBytesPerPixel(), sb = srcB->getBytesPerPixel();
    AlphaRow row = AlphaRow::Plain;
    // SSE is chosen over MMX; the choice matters only where both pixels are ARGB.
    if (sseRowsEnabled()) {
        row = AlphaRow::Sse;
    } else if (mmxRowsEnabled()) {
        row = AlphaRow::Mmx;
    }
    const RowCursor dRows(*this, dx, dy), aRows(*srcA, ax, ay), bRows(*srcB, bx, by);
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dRows.row(j);
        const uint8_t* a = aRows.row(j);
        const uint8_t* b = bRows.row(j);
        for (int i = 0; i < w; ++i, d += 4, a += sa, b += sb) {
            // Two RGB pixels move each channel t / 255 of the way from A to B, truncating toward
            // zero, and set alpha 255. Example: a = 0, b = 255, t = 128 gives 128.
            if (fa == kFormatRgb && fb == kFormatRgb) {
                for (int k = 0; k < 3; ++k) {
                    d[k] = static_cast<uint8_t>(a[k] + ((b[k] - a[k]) * t) / 255);
                }
                d[3] = 255;
            } else if (fa == kFormatArgb && fb == kFormatArgb) {
                blendArgbPair(d, a, b, t, row);
            } else {
                // A mixed pair widens the RGB side to a word with alpha 255, then mixes the words
                // as the plain ARGB rule does.
                const uint32_t wa = fa == kFormatRgb ? (uint32_t(a[0]) | a[1] << 8 | a[2] << 16 | 0xFF000000u)
                                                     : loadWord(a);
                const uint32_t wb = fb == kFormatRgb ? (uint32_t(b[0]) | b[1] << 8 | b[2] << 16 | 0xFF000000u)
                                                     : loadWord(b);
                uint32_t out = loadWord(d);
                mixColorsArgb(out, wa, wb, t);
                storeWord(d, out);
            }
        }
    }
}

void ImageBARGB::drawMaskTransition(const Image* src, int dx, int dy, int sx, int sy, int w, int h, const Image* mask,
                                    int outsideAlpha, int mx, int my)
{
    drawMaskTransitionTable(src, dx, dy, sx, sy, w, h, mask, outsideAlpha, mx, my, nullptr, 0);
}

void ImageBARGB::drawMaskTransitionTable(const Image* src, int dx, int dy, int sx, int sy, int w, int h,
                                         const Image* mask, int outsideAlpha, int mx, int my, const uint8_t* table,
                                         int tableLength)
{
    // Without a byte-per-pixel mask the whole rectangle is copied with outsideAlpha.
    if (dynamic_cast<const ImageBS*>(mask) == nullptr) {
        copyWithAlpha(src, dx, dy, sx, sy, w, h, outsideAlpha);
        return;
    }
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb)) {
        return;
    }
    const int outside = std::clamp(outsideAlpha, 0, 255);
    uint8_t own[256];
    // A table shorter than 256 is padded with its last entry, so every mask byte has a value.
    // Example: length 3 fills entries 3..255 with table[2].
    const bool useTable = table != nullptr && tableLength > 0;
    if (useTable) {
        const int n = std::min(tableLength, 256);
        std::memcpy(own, table, size_t(n));
        std::fill(own + n, own + 256, table[n - 1]);
    }
    // After this call dx, dy, sx and sy are pixel positions, while mx and my may still lie off the
    // mask.
    if (!clipMaskedRects(*this, *src, *mask, dx, dy, sx, sy, mx, my, w, h)) {
        return;
    }
    // Parts of the rectangle off the mask take outsideAlpha.
    auto outsidePart = [&](int64_t x, int64_t y, int64_t pw, int64_t ph) {
        if (pw > 0 && ph > 0) {
            // copyWithAlpha takes origin-relative positions, so the origins are subtracted again;
            // the source point moves by the part's offset from dx, dy.
            copyWithAlpha(src, int(x - originX), int(y - originY), int(sx + (x - dx) - src->originX),
                          int(sy + (y - dy) - src->originY), int(pw), int(ph), outside);
        }
    };
    const int64_t mw = mask->width, mh = mask->height;
    // A rectangle lying wholly off the mask is copied as one outside part.
    if (int64_t(mx) + w <= 0 || int64_t(my) + h <= 0 || mx >= mw || my >= mh) {
        outsidePart(dx, dy, w, h);
        return;
    }
    // left, top, right and bottom are how far the rectangle runs past each mask edge. Example: mx
    // = -2, w = 10, mask width 6 gives left = 2, right = 2 and an inner width of 6.
    const int64_t left = std::max<int64_t>(0, -int64_t(mx)), top = std::max<int64_t>(0, -int64_t(my));
    const int64_t right = std::max<int64_t>(0, int64_t(mx) + w - mw);
    const int64_t bottom = std::max<int64_t>(0, int64_t(my) + h - mh);
    // The top and bottom strips take the full width and the side strips only the rows between
    // them, so no pixel is copied twice.
    outsidePart(dx, dy, w, top);
    outsidePart(dx, dy + h - bottom, w, bottom);
    outsidePart(dx, dy + top, left, h - top - bottom);
    outsidePart(dx + w - right, dy + top, right, h - top - bottom);
    const int iw = int(w - left - right), ih = int(h - top - bottom);
    const bool argbSource = src->getFormat() == kFormatArgb;
    const int sbpp = src->getBytesPerPixel();
    const RowCursor dRows(*this, int(dx + left), int(dy + top));
    const RowCursor sRows(*src, int(sx + left), int(sy + top));
    const RowCursor mRows(*mask, int(mx + left), int(my + top));
    for (int j = 0; j < ih; ++j) {
        uint8_t* d = dRows.row(j);
        const uint8_t* s = sRows.row(j);
        const uint8_t* m = mRows.row(j);
        for (int i = 0; i < iw; ++i, d += 4, s += sbpp) {
            // When a table is given, it maps the mask byte first.
            const int v = useTable ? own[m[i]] : m[i];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // With an ARGB source the mask value is scaled by the source alpha and truncated.
            // Example: v = 128 and alpha 255 give 128. An RGB source takes v directly.
            d[3] = static_cast<uint8_t>(argbSource ? (useTable ? (v * s[3]) / 255 : (s[3] * v) / 255) : v);
        }
    }
}

} // namespace nuvo::image
