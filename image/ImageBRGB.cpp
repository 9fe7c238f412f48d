/*
 * Blit and fill operations for a 3-byte-per-pixel bitmap. Each public entry clips first, with
 * clipBlitRects or clipFillRect, and returns when nothing is left. It then picks a path from the
 * source format and walks the rows with forEachRow. When vectorRows() or vectorStretch() returns a
 * table, its row routines do the work; otherwise scalar loops use blend256 and addSat. Entry
 * points that take an opacity treat values above 254 as the opaque operation and values below 1
 * (or 0 after masking to a byte) as drawing nothing.
 */
#include "image/ImageBRGB.h"

#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageBI.h"
#include "image/ImageBS.h"
#include "image/ImageMemory.h"
#include "image/PixelOps.h"
#include "image/Rows.h"
#include "image/RunCoded.h"
#include "image/raster/BlendBlit.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorStretch.h"

#include <cstring>

namespace nuvo::image {

namespace {

// Copies a w by h block of pixels between two images that are already clipped, using their pixel
// addresses and pitches. When h is not positive it returns before any address is taken, which is
// what lets clone of a zero-height image do nothing.
void copyRgbRows(const Image& dst, const Image& src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (h <= 0) {
        return;
    }
    copyRectRgbFromRgb(dst.getPixelAddress(dx, dy), dst.getPitch(), w, h, src.getPixelAddress(sx, sy),
                       src.getPitch());
}

// Keeps the first three bytes of each 4-byte source pixel and drops the fourth, so alpha is
// discarded and nothing is blended.
void copyBgrFromArgb(const Image& dst, const Image& src, int dx, int dy, int sx, int sy, int w, int h)
{
    const VectorStretchTable* vs = vectorStretch();
    forEachRow(dst, src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        const auto dLo = reinterpret_cast<uintptr_t>(d), sLo = reinterpret_cast<uintptr_t>(s);
        // The fast packRgb path runs only when the destination row (w*3 bytes) and the source row
        // (w*4 bytes) do not overlap. For example, with w=10, a source at address 1000 covers
        // 1000..1039 and a destination at 1020 covers 1020..1049; they overlap, so the scalar loop
        // runs instead.
        if (vs != nullptr && !(dLo < sLo + uintptr_t(w) * 4u && sLo < dLo + uintptr_t(w) * 3u)) {
            vs->packRgb(d, s, size_t(w));
            return;
        }
        // Forward byte-by-byte copy, used when no table exists or the rows overlap.
        for (int k = 0; k < w; ++k, d += 3, s += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    });
}

// a = 0 leaves the pixel, 255 copies, else blend256.
inline void compositeOntoRgb(uint8_t* d, const uint8_t* s, int a)
{
    if (a == 0) {
        return;
    }
    if (a == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        return;
    }
    d[0] = static_cast<uint8_t>(blend256(d[0], s[0], a));
    d[1] = static_cast<uint8_t>(blend256(d[1], s[1], a));
    d[2] = static_cast<uint8_t>(blend256(d[2], s[2], a));
}

} // namespace

ImageBRGB::ImageBRGB(uint8_t* block_, uint8_t* pixels_, int width_, int height_, int originX_, int originY_,
                     int pitch_, int bytesPerPixel_)
    : ImageBitmap(block_, pixels_, width_, height_, originX_, originY_, pitch_, bytesPerPixel_)
{
}

int ImageBRGB::getFormat() const { return kFormatRgb; }
int ImageBRGB::getColorType() const { return 1; }

// The new image gets its own tightly packed rows from createImageBRGB, with pitch width*3. Origin
// and clip rectangle are copied so that the clone addresses and clips like the original.
ImagePtr ImageBRGB::clone() const
{
    boost::shared_ptr<ImageBRGB> out = createImageBRGB(width, height);
    copyRgbRows(*out, *this, 0, 0, 0, 0, width, height);
    out->originX = originX;
    out->originY = originY;
    out->clipRect = clipRect;
    return out;
}

// Only an ImageBI has a palette, so a byte-format source that is an ImageBS draws nothing here.
// RGB copies straight across, ARGB composites with per-pixel alpha, and both run-coded formats go
// to drawRunsOntoRgb at full opacity. Any other format is ignored.
void ImageBRGB::drawClipped(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    switch (src->getFormat()) {
    case kFormatByte: {
        const auto* indexed = dynamic_cast<const ImageBI*>(src);
        if (indexed == nullptr) {
            return;
        }
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            for (int k = 0; k < w; ++k, d += 3) {
                // Palette words are 0xAARRGGBB and are stored low byte first with alpha ignored.
                // For example, 0xFF102030 writes 0x30, 0x20, 0x10.
                const uint32_t c = indexed->palette[s[k]];
                d[0] = static_cast<uint8_t>(c);
                d[1] = static_cast<uint8_t>(c >> 8);
                d[2] = static_cast<uint8_t>(c >> 16);
            }
        });
        break;
    }
    case kFormatRgb:
        copyRgbRows(*this, *src, dx, dy, sx, sy, w, h);
        break;
    case kFormatArgb: {
        const VectorRowTable* rows = vectorRows();
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            // The vector routine returns how many leading pixels it finished, and the scalar loop
            // resumes from there. For example, with w=10 and a return of 8, the last two pixels go
            // through compositeOntoRgb. With no table, done is 0 and the scalar loop does the
            // whole row.
            const int done = rows != nullptr ? static_cast<int>(rows->rgbFromArgb[0](d, s, size_t(w), 255)) : 0;
            d += 3 * done;
            s += 4 * done;
            for (int k = done; k < w; ++k, d += 3, s += 4) {
                compositeOntoRgb(d, s, s[3]);
            }
        });
        break;
    }
    case kFormatRunRgb:
    case kFormatRunArgb:
        drawRunsOntoRgb(*this, *src, dx, dy, sx, sy, w, h, 255);
        break;
    default:
        break;
    }
}

void ImageBRGB::draw(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    // Pixels are touched only when src is non-null and clipBlitRects reports something left to
    // draw. drawClipped itself does no clipping.
    if (src == nullptr || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    drawClipped(src, dx, dy, sx, sy, w, h);
}

void ImageBRGB::drawAt(const Image* src, int x, int y)
{
    if (src == nullptr) {
        return;
    }
    // The whole source; only the destination's pixel area limits it.
    int dx, dy, sx, sy, w, h;
    if (!clipWholeSourceTo(nuvo::math::Rect(0, 0, width, height), *this, *src, x, y, dx, dy, sx, sy, w, h)) {
        return;
    }
    // Same format dispatch as draw, after the whole-source clipping above.
    drawClipped(src, dx, dy, sx, sy, w, h);
}

// Plain copy with no blending, and only from RGB or ARGB sources; ARGB alpha is dropped. Other
// formats, including indexed and run-coded, leave the destination unchanged.
void ImageBRGB::copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (src == nullptr || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    if (src->getFormat() == kFormatRgb) {
        copyRgbRows(*this, *src, dx, dy, sx, sy, w, h);
    } else if (src->getFormat() == kFormatArgb) {
        copyBgrFromArgb(*this, *src, dx, dy, sx, sy, w, h);
    }
}

// Identical to copy for this format.
void ImageBRGB::copyColor(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    copy(src, dx, dy, sx, sy, w, h);
}

// Identical to copy for this format.
void ImageBRGB::copyOpaque(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    copy(src, dx, dy, sx, sy, w, h);
}

void ImageBRGB::drawWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    // Opacity 255 or more takes the opaque draw path, which does its own null check and clipping.
    if (opacity > 254) {
        draw(src, dx, dy, sx, sy, w, h);
        return;
    }
    if (opacity < 1 || src == nullptr || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    // RunRgb and byte-format sources are not handled at partial opacity and draw nothing.
    switch (src->getFormat()) {
    case kFormatRgb:
        if (const VectorRowTable* rows = vectorRows()) {
            forEachRow(*this, *src, dx, dy, sx, sy, h,
                       [&](uint8_t* d, const uint8_t* s) { rows->mixBytes(d, s, size_t(w) * 3, opacity); });
            break;
        }
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            // The row is treated as w*3 independent bytes because each channel blends the same
            // way.
            for (int k = 0; k < w * 3; ++k) {
                d[k] = static_cast<uint8_t>(blend256(d[k], s[k], opacity));
            }
        });
        break;
    case kFormatArgb: {
        const VectorRowTable* rows = vectorRows();
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            const int done = rows != nullptr ? static_cast<int>(rows->rgbFromArgb[0](d, s, size_t(w), opacity)) : 0;
            d += 3 * done;
            s += 4 * done;
            for (int k = done; k < w; ++k, d += 3, s += 4) {
                // Scales the pixel's alpha by the opacity. For example, opacity 128 and alpha 200
                // give 100. Opacity 128 and alpha 1 give 0, and that pixel is skipped.
                const int a = (opacity * s[3]) >> 8;
                if (a != 0) {
                    d[0] = static_cast<uint8_t>(blend256(d[0], s[0], a));
                    d[1] = static_cast<uint8_t>(blend256(d[1], s[1], a));
                    d[2] = static_cast<uint8_t>(blend256(d[2], s[2], a));
                }
            }
        });
        break;
    }
    case kFormatRunArgb:
        drawRunsOntoRgb(*this, *src, dx, dy, sx, sy, w, h, opacity);
        break;
    default:
        break;
    }
}

// Only RGB sources are added; every other format returns without drawing.
void ImageBRGB::drawAdd(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (src == nullptr || src->getFormat() != kFormatRgb || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    if (const VectorRowTable* rows = vectorRows()) {
        forEachRow(*this, *src, dx, dy, sx, sy, h,
                   [&](uint8_t* d, const uint8_t* s) { rows->addBytes(d, s, size_t(w) * 3); });
        return;
    }
    forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        for (int k = 0; k < w * 3; ++k) {
            d[k] = addSat(d[k], s[k]);
        }
    });
}

void ImageBRGB::drawAddWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    if (opacity > 254) {
        drawAdd(src, dx, dy, sx, sy, w, h);
        return;
    }
    if (opacity < 1 || src == nullptr || src->getFormat() != kFormatRgb ||
        !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    if (const VectorRowTable* rows = vectorRows()) {
        forEachRow(*this, *src, dx, dy, sx, sy, h,
                   [&](uint8_t* d, const uint8_t* s) { rows->addScaledBytes(d, s, size_t(w) * 3, opacity); });
        return;
    }
    forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        for (int k = 0; k < w * 3; ++k) {
            // Each source byte is scaled before the add. For example, s=200 and opacity 128 give
            // 100.
            d[k] = addSat(d[k], (s[k] * opacity) >> 8);
        }
    });
}

// The mask must be an ImageBS, and an ImageBI fails this cast even though it has the same format.
// Clipping uses the mask as the source, so sx and sy index mask pixels. rgb is split with blue in
// the low byte, and each mask byte acts as alpha: 0 skips the pixel, 255 writes the colour, and
// anything else blends.
void ImageBRGB::fillMask(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, const Image* mask)
{
    if (dynamic_cast<const ImageBS*>(mask) == nullptr || !clipBlitRects(*this, *mask, dx, dy, sx, sy, w, h)) {
        return;
    }
    const int cb = rgb & 0xFF, cg = (rgb >> 8) & 0xFF, cr = (rgb >> 16) & 0xFF;
    forEachRow(*this, *mask, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* m) {
        for (int k = 0; k < w; ++k, d += 3) {
            const int a = m[k];
            if (a == 0) {
                continue;
            }
            if (a == 255) {
                d[0] = static_cast<uint8_t>(cb);
                d[1] = static_cast<uint8_t>(cg);
                d[2] = static_cast<uint8_t>(cr);
                continue;
            }
            d[0] = static_cast<uint8_t>(blend256(d[0], cb, a));
            d[1] = static_cast<uint8_t>(blend256(d[1], cg, a));
            d[2] = static_cast<uint8_t>(blend256(d[2], cr, a));
        }
    });
}

void ImageBRGB::fillMaskWithOpacity(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, int opacity,
                                    const Image* mask)
{
    // Only the low byte of opacity counts. For example, 256 becomes 0 and draws nothing, while 511
    // becomes 255 and takes the full-coverage fillMask path.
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
        for (int k = 0; k < w; ++k, d += 3) {
            // Full coverage uses op exactly, and partial coverage scales it. For example, m=128
            // and op=100 give 50, while m=1 and op=200 give 0, so that pixel is skipped.
            const int a = m[k] == 255 ? op : (m[k] * op) >> 8;
            if (a == 0) {
                continue;
            }
            d[0] = static_cast<uint8_t>(blend256(d[0], cb, a));
            d[1] = static_cast<uint8_t>(blend256(d[1], cg, a));
            d[2] = static_cast<uint8_t>(blend256(d[2], cr, a));
        }
    });
}

void ImageBRGB::fillRect(int x, int y, int w, int h, uint32_t rgb, int opacity)
{
    // As in fillMaskWithOpacity, only the low byte of opacity is used.
    const int op = opacity & 0xFF;
    if (op == 0) {
        return;
    }
    if (op == 255) {
        fillRectOpaque(x, y, w, h, rgb);
        return;
    }
    if (!clipFillRect(*this, x, y, w, h)) {
        return;
    }
    if (const VectorRowTable* rows = vectorRows()) {
        forEachRow(*this, x, y, h, [&](uint8_t* d) { rows->mixFillRgb(d, size_t(w), rgb, op); });
        return;
    }
    const int cb = rgb & 0xFF, cg = (rgb >> 8) & 0xFF, cr = (rgb >> 16) & 0xFF;
    forEachRow(*this, x, y, h, [&](uint8_t* d) {
        for (int k = 0; k < w; ++k, d += 3) {
            d[0] = static_cast<uint8_t>(blend256(d[0], cb, op));
            d[1] = static_cast<uint8_t>(blend256(d[1], cg, op));
            d[2] = static_cast<uint8_t>(blend256(d[2], cr, op));
        }
    });
}

// Writes blue, green and red from the low three bytes of rgb, so the top byte has no effect.
void ImageBRGB::fillRectOpaque(int x, int y, int w, int h, uint32_t rgb)
{
    if (!clipFillRect(*this, x, y, w, h)) {
        return;
    }
    if (const VectorRowTable* rows = vectorRows()) {
        forEachRow(*this, x, y, h, [&](uint8_t* d) { rows->fillRgb(d, size_t(w), rgb); });
        return;
    }
    const uint8_t cb = rgb & 0xFF, cg = (rgb >> 8) & 0xFF, cr = (rgb >> 16) & 0xFF;
    forEachRow(*this, x, y, h, [&](uint8_t* d) {
        for (int k = 0; k < w; ++k, d += 3) {
            d[0] = cb;
            d[1] = cg;
            d[2] = cr;
        }
    });
}

void ImageBRGB::fillRectReplace(int x, int y, int w, int h, uint32_t argb)
{
    // Clears the alpha byte and fills opaquely, so a colour of 0x80112233 stores 0x33, 0x22, 0x11.
    fillRectOpaque(x, y, w, h, argb & 0xFFFFFF);
}

} // namespace nuvo::image
