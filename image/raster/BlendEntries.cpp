// The blend entries of the bitmap classes and the dispatchers per format pair.
#include "image/Clip.h"
#include "image/Image.h"
#include "image/ImageBitmap.h"
#include "image/raster/BlendBlit.h"
#include "image/raster/BlendFill.h"
#include "image/raster/VectorRows.h"

namespace nuvo::image {

namespace {

// Nothing is drawn for a zero low opacity byte, or when clipBlitRects returns false. The pixel
// addresses come from the values it leaves in dx, dy, sx, sy, width and height.
template <class D, class S>
void blitPair(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
              int32_t height, int32_t opacity, int32_t mode)
{
    // This is checked before clipping, so a fully transparent draw does no clip work.
    if ((opacity & 0xFF) == 0)
        return;
    if (!clipBlitRects(dst, src, dx, dy, sx, sy, width, height))
        return;
    blendBlitModeSwitch<D, S>(mode, dst.getPixelAddress(dx, dy), dst.getPitch(), width, height,
                              src.getPixelAddress(sx, sy), src.getPitch(), opacity);
}

// One shape serves both images; blendStretchSurfaces reads the clip fields only of the
// destination.
StretchSurface stretchSurface(const Image& image)
{
    const nuvo::math::Rect clip = image.writableRect();
    return StretchSurface{image.getPixelAddress(0, 0), image.getPitch(), image.width, image.height, image.originX,
                          image.originY, clip.x, clip.y, clip.width, clip.height};
}

// No rectangle clip is done here: the stretch clips against the destination's writable rectangle
// and the source bounds carried in the surfaces.
template <class D, class S>
void stretchPair(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                 int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    // Checked before the two surfaces are built.
    if ((opacity & 0xFF) == 0)
        return;
    blendStretchSurfaces<D, S>(stretchSurface(dst), stretchSurface(src), dx, dy, dw, dh, sx, sy, sw, sh, opacity,
                               mode);
}

// A zero top byte of the colour draws nothing. After clipping, the switch gets the address of the
// clipped corner.
template <class D>
void fillFormat(Image& image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t mode)
{
    if ((colour >> 24) == 0)
        return;
    if (!clipFillRect(image, x, y, width, height))
        return;
    blendFillModeSwitch<D>(mode, image.getPixelAddress(x, y), image.getPitch(), width, height, colour);
}

// Step is the pixel stride in bytes and D the arithmetic. Unlike fillFormat there is no early
// return on the colour's top byte, and the clipped x and y are passed on with the seed.
template <int Step, class D>
void noiseFormat(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                 uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode)
{
    if (!clipFillRect(image, x, y, w, h))
        return;
    blendNoiseModeSwitch<Step, D>(mode, image.getPixelAddress(x, y), image.getPitch(), w, h, colour, redSelector,
                                  greenSelector, blueSelector, alphaSelector, x, y, seed);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatchers.

void blendBlitRgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                         int32_t width, int32_t height, int32_t opacity, int32_t mode)
{
    // The format-pair dispatchers only fix the template arguments, destination first.
    blitPair<PixelRgb, PixelRgb>(dst, src, dx, dy, sx, sy, width, height, opacity, mode);
}

void blendBlitRgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                          int32_t width, int32_t height, int32_t opacity, int32_t mode)
{
    blitPair<PixelRgb, PixelArgb>(dst, src, dx, dy, sx, sy, width, height, opacity, mode);
}

void blendBlitArgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                          int32_t width, int32_t height, int32_t opacity, int32_t mode)
{
    blitPair<PixelArgb, PixelRgb>(dst, src, dx, dy, sx, sy, width, height, opacity, mode);
}

void blendBlitArgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                           int32_t width, int32_t height, int32_t opacity, int32_t mode)
{
    blitPair<PixelArgb, PixelArgb>(dst, src, dx, dy, sx, sy, width, height, opacity, mode);
}

void blendStretchRgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    stretchPair<PixelRgb, PixelRgb>(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
}

void blendStretchRgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    stretchPair<PixelRgb, PixelArgb>(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
}

void blendStretchArgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    stretchPair<PixelArgb, PixelRgb>(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
}

void blendStretchArgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    stretchPair<PixelArgb, PixelArgb>(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
}

void blendFillRgb(Image& image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t mode)
{
    fillFormat<PixelRgb>(image, x, y, width, height, colour, mode);
}

void blendFillArgb(Image& image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t mode)
{
    fillFormat<PixelArgb>(image, x, y, width, height, colour, mode);
}

void blendNoiseRgb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                   uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode)
{
    noiseFormat<3, PixelRgb>(image, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed,
                             mode);
}

// Step 4 with ARGB arithmetic, unlike blendNoise2Argb below.
void blendNoiseArgb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                    uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode)
{
    noiseFormat<4, PixelArgb>(image, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed,
                              mode);
}

// The same instantiation as blendNoiseRgb, so on RGB images blendNoise2 and blendNoise draw alike.
void blendNoise2Rgb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                    uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode)
{
    noiseFormat<3, PixelRgb>(image, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed,
                             mode);
}

// RGB arithmetic on B, G, R with a 4-byte step: the alpha byte is never written.
void blendNoise2Argb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                     uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed,
                     int32_t mode)
{
    noiseFormat<4, PixelRgb>(image, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed,
                             mode);
}

// ---------------------------------------------------------------------------
// Entries.

void ImageBitmap::blendBlit(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity, int mode)
{
    // A null source draws nothing in every mode.
    if (src == nullptr)
        return;
    const int format = getFormat();
    // Mode 0 skips the blend dispatchers: RGB goes straight to drawWithOpacity, ARGB does so
    // inside a cache scope, and other formats draw nothing.
    if (mode == 0) {
        if (format == kFormatRgb) {
            // No row onto RGB pixels looks at the scope: no clip for its size.
            drawWithOpacity(src, dx, dy, sx, sy, w, h, opacity & 0xFF);
            return;
        }
        if (format == kFormatArgb) {
            // These are copies, so the clip sizes the scope while drawWithOpacity still gets the
            // caller's unclipped rectangles.
            int cdx = dx, cdy = dy, csx = sx, csy = sy, cw = w, ch = h;
            const bool any = clipBlitRects(*this, *src, cdx, cdy, csx, csy, cw, ch);
            // The scope lives until the function returns, covering the draw. Its size is the
            // clipped area in bytes, for example 160 for 10 by 4 pixels at 4 bytes, and 0 when
            // clipping leaves nothing.
            const RowsBeyondCache scope(any ? size_t(cw) * size_t(ch) * size_t(bytesPerPixel) : 0);
            drawWithOpacity(src, dx, dy, sx, sy, w, h, opacity & 0xFF);
        }
        return;
    }
    const int srcFormat = src->getFormat();
    // RGB on RGB mode 20 uses its own additive draw, because the dispatchers' switch compiles
    // nothing for that pair and mode.
    if (mode == 20 && format == kFormatRgb && srcFormat == kFormatRgb) {
        drawAddWithOpacity(src, dx, dy, sx, sy, w, h, opacity & 0xFF);
        return;
    }
    // The full opacity word is passed on and the dispatchers read its low byte. A format other
    // than RGB or ARGB on either side draws nothing.
    if (format == kFormatRgb && srcFormat == kFormatRgb)
        blendBlitRgbFromRgb(*this, *src, dx, dy, sx, sy, w, h, opacity, mode);
    else if (format == kFormatRgb && srcFormat == kFormatArgb)
        blendBlitRgbFromArgb(*this, *src, dx, dy, sx, sy, w, h, opacity, mode);
    else if (format == kFormatArgb && srcFormat == kFormatRgb)
        blendBlitArgbFromRgb(*this, *src, dx, dy, sx, sy, w, h, opacity, mode);
    else if (format == kFormatArgb && srcFormat == kFormatArgb)
        blendBlitArgbFromArgb(*this, *src, dx, dy, sx, sy, w, h, opacity, mode);
}

void ImageBitmap::blendStretch(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                               int opacity, int mode)
{
    if (src == nullptr)
        return;
    // Equal sizes need no scaling, so the blit path, with its mode 0 and mode 20 shortcuts, takes
    // the call.
    if (dw == sw && dh == sh) {
        blendBlit(src, dx, dy, sx, sy, dw, dh, opacity, mode);
        return;
    }
    const int format = getFormat();
    // Mode 0 on a known destination format uses stretchDraw for any source format.
    if (mode == 0 && (format == kFormatRgb || format == kFormatArgb)) {
        stretchDraw(src, dx, dy, dw, dh, sx, sy, sw, sh, opacity & 0xFF);
        return;
    }
    const int srcFormat = src->getFormat();
    // As in blendBlit, RGB on RGB mode 20 takes the dedicated additive stretch.
    if (mode == 20 && format == kFormatRgb && srcFormat == kFormatRgb) {
        stretchDrawAdd(src, dx, dy, dw, dh, sx, sy, sw, sh, opacity & 0xFF);
        return;
    }
    if (format == kFormatRgb && srcFormat == kFormatRgb)
        blendStretchRgbFromRgb(*this, *src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
    else if (format == kFormatRgb && srcFormat == kFormatArgb)
        blendStretchRgbFromArgb(*this, *src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
    else if (format == kFormatArgb && srcFormat == kFormatRgb)
        blendStretchArgbFromRgb(*this, *src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
    else if (format == kFormatArgb && srcFormat == kFormatArgb)
        blendStretchArgbFromArgb(*this, *src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
}

// The top byte is the alpha and the low 24 bits the colour: 0x80FF0000 gives colour 0xFF0000 with
// alpha 128.
void Image::fillRectAddWithAlphaArgb(int x, int y, int w, int h, uint32_t colour)
{
    fillRectAddWithAlpha(x, y, w, h, colour & 0xFFFFFF, static_cast<int>(colour >> 24));
}

void ImageBitmap::blendFill(int x, int y, int w, int h, uint32_t colour, int mode)
{
    // A zero alpha byte draws nothing in every mode.
    if ((colour >> 24) == 0)
        return;
    if (mode == 0) {
        // Mode 0 splits the colour for fillRect whatever the format.
        fillRect(x, y, w, h, colour & 0xFFFFFF, static_cast<int>(colour >> 24));
        return;
    }
    const int format = getFormat();
    // Mode 20 on RGB goes to the additive fill; on ARGB it reaches blendFillArgb.
    if (mode == 20 && format == kFormatRgb) {
        fillRectAddWithAlphaArgb(x, y, w, h, colour);
        return;
    }
    if (format == kFormatRgb)
        blendFillRgb(*this, x, y, w, h, colour, mode);
    else if (format == kFormatArgb)
        blendFillArgb(*this, x, y, w, h, colour, mode);
}

void ImageBitmap::blendNoise(int x, int y, int w, int h, uint32_t colour, uint32_t redSelector,
                             uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed,
                             int mode)
{
    const int format = getFormat();
    // There are no shortcut modes: both formats go straight to the noise dispatchers, and any
    // other format draws nothing.
    if (format == kFormatRgb)
        blendNoiseRgb(*this, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed, mode);
    else if (format == kFormatArgb)
        blendNoiseArgb(*this, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed, mode);
}

void ImageBitmap::blendNoise2(int x, int y, int w, int h, uint32_t colour, uint32_t redSelector,
                              uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed,
                              int mode)
{
    const int format = getFormat();
    // The same as blendNoise except on ARGB, where blendNoise2Argb uses the RGB arithmetic with a
    // 4-byte step.
    if (format == kFormatRgb)
        blendNoise2Rgb(*this, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed, mode);
    else if (format == kFormatArgb)
        blendNoise2Argb(*this, x, y, w, h, colour, redSelector, greenSelector, blueSelector, alphaSelector, seed,
                        mode);
}

}  // namespace nuvo::image
