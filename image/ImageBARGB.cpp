/*
 * Implements the blits and fills of the 32-bit B, G, R, A bitmap. A blit checks the source's
 * getFormat, or for a mask that it is an ImageBS, then clips with clipBlitRects and walks matching
 * rows with forEachRow; fills clip with clipFillRect instead. Within a row the code uses a vector
 * routine from vectorRows or vectorStretch when one is returned. Otherwise a scalar loop calls
 * compositeFast when mmxRowsEnabled and compositeExact when not, and the two can round
 * differently. Opacity extremes are routed first: full values go to draw, copy or fillRectOpaque,
 * and zero to nothing or a clear.
 */
#include "image/ImageBARGB.h"
#include "image/raster/BlendFill.h"

#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageBS.h"
#include "image/ImageMemory.h"
#include "image/PixelOps.h"
#include "image/Rows.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorStretch.h"

#include <algorithm>
#include <cstring>

namespace nuvo::image {

namespace {

// memmove keeps a row correct when source and destination are the same image and the row's bytes
// overlap. There is no clipping here: callers clip first or, as clone does, pass matching sizes.
void copyArgbRows(const Image& dst, const Image& src, int dx, int dy, int sx, int sy, int w, int h)
{
    forEachRow(dst, src, dx, dy, sx, sy, h,
               [&](uint8_t* d, const uint8_t* s) { std::memmove(d, s, size_t(w) * 4); });
}

// Colour bytes from an RGB or ARGB source; alpha from fn(destination alpha,
// source pixel). vector(d, s, count) is the same row in vector form (or does
// nothing and returns false); rows whose bytes overlap run in order.
template <class AlphaFn, class VectorRow>
void copyColourRows(const Image& dst, const Image& src, int dx, int dy, int sx, int sy, int w, int h, AlphaFn alpha,
                    VectorRow vector)
{
    // Bytes per source pixel: 4 for ARGB and 3 for anything else, which callers let through only
    // when it is RGB.
    const int step = src.getFormat() == kFormatArgb ? 4 : 3;
    forEachRow(dst, src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        const auto dLo = reinterpret_cast<uintptr_t>(d), sLo = reinterpret_cast<uintptr_t>(s);
        // True when this row's destination bytes (w * 4) and source bytes (w * step) share memory.
        // For example, d = s + 4 with w = 2 and step 4 overlaps, so the vector routine is skipped
        // and the forward scalar loop runs.
        const bool overlap = dLo < sLo + uintptr_t(w) * uintptr_t(step) && sLo < dLo + uintptr_t(w) * 4u;
        // A vector row that returns false, because there is no vectorStretch table, also falls
        // through to the scalar loop.
        if (!overlap && vector(d, s, size_t(w)))
            return;
        for (int k = 0; k < w; ++k, d += 4, s += step) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // The new alpha comes from the destination's old alpha and the source pixel. This lets
            // one loop serve keep-alpha, fixed-alpha and scaled-alpha copies.
            d[3] = static_cast<uint8_t>(alpha(d[3], s));
        }
    });
}

// The vector rows of copyColourRows.
auto vectorExpandRgb(int alpha)
{
    // vectorStretch() is read once, when the lambda is built, and a null table sends every row to
    // the scalar loop. expandRgb stands in for the scalar loop that writes the colour plus the
    // fixed alpha.
    return [vs = vectorStretch(), alpha](uint8_t* d, const uint8_t* s, size_t n) {
        if (vs == nullptr)
            return false;
        vs->expandRgb(d, s, n, alpha);
        return true;
    };
}

auto vectorKeepAlpha(const Image& src)
{
    // The source format is fixed when the lambda is built: 3-byte sources use unpackRgbKeepAlpha
    // and ARGB sources use storeColourKeepAlpha. Both leave the destination's alpha byte alone.
    return [vs = vectorStretch(), rgb = src.getFormat() == kFormatRgb](uint8_t* d, const uint8_t* s, size_t n) {
        if (vs == nullptr)
            return false;
        if (rgb)
            vs->unpackRgbKeepAlpha(d, s, n);
        else
            vs->storeColourKeepAlpha(d, s, n);
        return true;
    };
}

} // namespace

// The default of 4 bytes per pixel matches the d += 4 stride that every loop in this class uses.
ImageBARGB::ImageBARGB(uint8_t* block_, uint8_t* pixels_, int width_, int height_, int originX_, int originY_,
                       int pitch_, int bytesPerPixel_)
    : ImageBitmap(block_, pixels_, width_, height_, originX_, originY_, pitch_, bytesPerPixel_)
{
}

int ImageBARGB::getFormat() const { return kFormatArgb; }
int ImageBARGB::getColorType() const { return 3; }

ImagePtr ImageBARGB::clone() const
{
    // The new image has the same size as this one, so the rows are copied from (0, 0) with no
    // clipping step.
    boost::shared_ptr<ImageBARGB> out = createImageBARGB(width, height, true);
    copyArgbRows(*out, *this, 0, 0, 0, 0, width, height);
    // The origin and clip rectangle are copied too, so the clone addresses and clips the same way
    // as this image.
    out->originX = originX;
    out->originY = originY;
    out->clipRect = clipRect;
    return out;
}

void ImageBARGB::draw(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (src == nullptr || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    if (src->getFormat() == kFormatRgb) {
        // RGB has no alpha, so drawing it is a colour copy with alpha set to 255.
        copyColourRows(*this, *src, dx, dy, sx, sy, w, h, [](int, const uint8_t*) { return 255; }, vectorExpandRgb(255));
        return;
    }
    if (src->getFormat() != kFormatArgb) {
        return;
    }
    if (const VectorRowTable* rows = vectorRows()) {
        // Large draws get the compositing rows for destinations that stream
        // from memory (the blit entries open the same scope around this).
        const RowsBeyondCache scope(size_t(w) * size_t(h) * 4);
        // Read once and passed to every row, so one draw never mixes rounding paths.
        const bool fast = mmxRowsEnabled();
        forEachRow(*this, *src, dx, dy, sx, sy, h,
                   [&](uint8_t* d, const uint8_t* s) { rows->compositeArgb(d, s, size_t(w), 255, fast); });
        return;
    }
    if (mmxRowsEnabled()) {
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            // Alpha 0 leaves the pixel alone and alpha 255 copies all four bytes; only partial
            // alpha is blended.
            for (int k = 0; k < w; ++k, d += 4, s += 4) {
                const int a = s[3];
                if (a == 0) {
                    continue;
                }
                if (a == 255) {
                    std::memcpy(d, s, 4);
                    continue;
                }
                compositeFast(d, s[0], s[1], s[2], a);
            }
        });
    } else {
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            for (int k = 0; k < w; ++k, d += 4, s += 4) {
                // The exact path blends every pixel, including those with alpha 0 or 255.
                compositeExact(d, s[0], s[1], s[2], s[3]);
            }
        });
    }
}

void ImageBARGB::drawWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    // 255 and above count as fully opaque and are handled by draw.
    if (opacity > 254) {
        draw(src, dx, dy, sx, sy, w, h);
        return;
    }
    // Below 1 nothing is drawn; this is checked before clipping.
    if (opacity < 1 || src == nullptr || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    const bool mmx = mmxRowsEnabled();
    // An RGB source uses opacity as the alpha of every pixel.
    if (src->getFormat() == kFormatRgb) {
        if (const VectorRowTable* rows = vectorRows()) {
            forEachRow(*this, *src, dx, dy, sx, sy, h,
                       [&](uint8_t* d, const uint8_t* s) { rows->compositeRgb(d, s, size_t(w), opacity, mmx); });
            return;
        }
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            for (int k = 0; k < w; ++k, d += 4, s += 3) {
                if (mmx) {
                    compositeFast(d, s[0], s[1], s[2], opacity);
                } else {
                    compositeExact(d, s[0], s[1], s[2], opacity);
                }
            }
        });
    } else if (src->getFormat() == kFormatArgb) {
        if (const VectorRowTable* rows = vectorRows()) {
            forEachRow(*this, *src, dx, dy, sx, sy, h,
                       [&](uint8_t* d, const uint8_t* s) { rows->compositeArgb(d, s, size_t(w), opacity, mmx); });
            return;
        }
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            for (int k = 0; k < w; ++k, d += 4, s += 4) {
                if (mmx) {
                    // The fast path scales the source alpha by opacity with a shift, while the
                    // exact path divides by 255. For example, s[3] = 255 with opacity 128 gives
                    // 127 here and 128 below. Only the fast path skips pixels whose source alpha
                    // is zero.
                    if (s[3] != 0) {
                        compositeFast(d, s[0], s[1], s[2], (s[3] * opacity) >> 8);
                    }
                } else {
                    compositeExact(d, s[0], s[1], s[2], s[3] * opacity / 255);
                }
            }
        });
    }
}

void ImageBARGB::copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (src == nullptr || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    // ARGB copies whole pixels, alpha included, while RGB copies colours and keeps the
    // destination's alpha; other formats copy nothing.
    if (src->getFormat() == kFormatArgb) {
        copyArgbRows(*this, *src, dx, dy, sx, sy, w, h);
    } else if (src->getFormat() == kFormatRgb) {
        copyColourRows(*this, *src, dx, dy, sx, sy, w, h, [](int da, const uint8_t*) { return da; },
                       vectorKeepAlpha(*src));
    }
}

void ImageBARGB::copyColor(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    // The format is tested before clipping. An ARGB source's alpha byte is ignored, since both
    // paths keep the destination's alpha.
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb) ||
        !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    copyColourRows(*this, *src, dx, dy, sx, sy, w, h, [](int da, const uint8_t*) { return da; },
                       vectorKeepAlpha(*src));
}

void ImageBARGB::copyOpaque(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (src == nullptr) {
        return;
    }
    if (src->getFormat() == kFormatArgb) {
        // copy does its own clipping, so none is done here, and an ARGB source keeps its own alpha
        // rather than becoming opaque.
        copy(src, dx, dy, sx, sy, w, h);
        return;
    }
    if (src->getFormat() != kFormatRgb || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    copyColourRows(*this, *src, dx, dy, sx, sy, w, h, [](int, const uint8_t*) { return 255; }, vectorExpandRgb(255));
}

void ImageBARGB::copyWithAlpha(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int alpha)
{
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb)) {
        return;
    }
    // Out-of-range values are pinned, e.g. 300 becomes 255 and -5 becomes 0.
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == 0) {
        // Zero clears the destination rectangle to transparent black without reading src; only dx,
        // dy, w and h are used.
        fillRectReplace(dx, dy, w, h, 0);
        return;
    }
    if (src->getFormat() == kFormatRgb) {
        if (clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
            // An RGB source gets the fixed alpha on every pixel.
            copyColourRows(*this, *src, dx, dy, sx, sy, w, h, [alpha](int, const uint8_t*) { return alpha; },
                           vectorExpandRgb(alpha));
        }
        return;
    }
    if (alpha == 255) {
        // At 255 the scaled alpha equals the source alpha, so a plain copy gives the same result.
        copy(src, dx, dy, sx, sy, w, h);
        return;
    }
    if (clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        // Source alpha is scaled, e.g. s[3] = 200 with alpha 128 gives 25600 / 255 = 100.
        copyColourRows(*this, *src, dx, dy, sx, sy, w, h, [alpha](int, const uint8_t* s) { return s[3] * alpha / 255; },
                       [vs = vectorStretch(), alpha](uint8_t* d, const uint8_t* s, size_t n) {
                           if (vs == nullptr)
                               return false;
                           vs->copyArgbScaledAlpha(d, s, n, alpha);
                           return true;
                       });
    }
}

void ImageBARGB::fillMask(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, const Image* mask)
{
    // The mask is clipped as if it were a source, so (sx, sy) are mask coordinates; anything other
    // than an ImageBS draws nothing.
    if (dynamic_cast<const ImageBS*>(mask) == nullptr || !clipBlitRects(*this, *mask, dx, dy, sx, sy, w, h)) {
        return;
    }
    // The colour is split from 0x00RRGGBB into blue, green and red, the byte order of a pixel in
    // this class.
    const int cb = rgb & 0xFF, cg = (rgb >> 8) & 0xFF, cr = (rgb >> 16) & 0xFF;
    forEachRow(*this, *mask, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* m) {
        for (int k = 0; k < w; ++k, d += 4) {
            // Each mask byte is the blend alpha for its pixel; m advances one byte per pixel while
            // d advances four.
            compositeExact(d, cb, cg, cr, m[k]);
        }
    });
}

void ImageBARGB::fillMaskWithOpacity(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, int opacity,
                                     const Image* mask)
{
    // Only the low byte counts, e.g. 0x1FF acts as 255 and goes to fillMask.
    const int op = opacity & 0xFF;
    if (op == 0) {
        return;
    }
    if (op == 255) {
        fillMask(dx, dy, sx, sy, w, h, rgb, mask);
        return;
    }
    if (dynamic_cast<const ImageBS*>(mask) == nullptr || !clipBlitRects(*this, *mask, dx, dy, sx, sy, w, h)) {
        return;
    }
    const int cb = rgb & 0xFF, cg = (rgb >> 8) & 0xFF, cr = (rgb >> 16) & 0xFF;
    forEachRow(*this, *mask, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* m) {
        for (int k = 0; k < w; ++k, d += 4) {
            // Coverage is scaled by opacity, e.g. op = 128 with mask byte 255 gives 128.
            compositeExact(d, cb, cg, cr, op * m[k] / 255);
        }
    });
}

void ImageBARGB::fillRect(int x, int y, int w, int h, uint32_t rgb, int opacity)
{
    // Only the low byte of opacity is used here as well.
    const int op = opacity & 0xFF;
    if (op == 0) {
        return;
    }
    if (op == 255) {
        // Full opacity becomes a plain replace with alpha 255.
        fillRectOpaque(x, y, w, h, rgb);
        return;
    }
    if (!clipFillRect(*this, x, y, w, h)) {
        return;
    }
    normalFillRowArgb(getPixelAddress(x, y), getPitch(), w, h, rgb, op);
}

void ImageBARGB::fillRectValue(int x, int y, int w, int h, uint32_t value)
{
    if (!clipFillRect(*this, x, y, w, h)) {
        return;
    }
    // With the vector table, a rectangle whose pitch equals w * 4 is one run of w * h words; a
    // full-width fill on a 100-pixel image with pitch 400 is an example. Otherwise each row is
    // filled separately.
    if (const VectorRowTable* rows = vectorRows()) {
        if (getPitch() == w * 4) {  // rows without a gap: one fill
            rows->fillWords(getPixelAddress(x, y), size_t(w) * size_t(h), value);
            return;
        }
        forEachRow(*this, x, y, h, [&](uint8_t* d) { rows->fillWords(d, size_t(w), value); });
        return;
    }
    forEachRow(*this, x, y, h, [&](uint8_t* d) {
        for (int k = 0; k < w; ++k, d += 4) {
            // The scalar fallback stores the value one word per pixel.
            storeWord(d, value);
        }
    });
}

void ImageBARGB::fillRectOpaque(int x, int y, int w, int h, uint32_t rgb)
{
    // Forces the alpha byte to 255, e.g. 0x12345678 becomes 0xFF345678.
    fillRectValue(x, y, w, h, (rgb & 0xFFFFFF) | 0xFF000000u);
}

void ImageBARGB::fillRectReplace(int x, int y, int w, int h, uint32_t argb)
{
    // Unlike fillRectOpaque, this keeps the alpha byte of argb, so 0 clears to transparent black.
    fillRectValue(x, y, w, h, argb);
}

} // namespace nuvo::image
