// Stretched, smooth and rotated drawing of the bitmap classes: argument
// checks and dispatch onto the rows of StretchRows, SmoothStretchRows and
// AffineNearestSetup.
#include "image/AffineNearestSetup.h"
#include "image/CpuFeatures.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/SmoothStretchRows.h"
#include "image/StretchRows.h"

#include <algorithm>

namespace nuvo::image {

namespace {

// Copies the image's pixel pointer, pitch, size and origin into a PixelFrame, with the clip taken
// from writableRect, so the row routines stay inside that rectangle.
PixelFrame frameOf(const Image& image)
{
    PixelFrame f;
    f.pixels = image.pixels;
    f.pitch = image.getPitch();
    f.bytesPerPixel = image.getBytesPerPixel();
    f.width = image.width;
    f.height = image.height;
    f.originX = image.originX;
    f.originY = image.originY;
    const math::Rect clip = image.writableRect();
    f.clipX = clip.x;
    f.clipY = clip.y;
    f.clipW = clip.width;
    f.clipH = clip.height;
    return f;
}

// A null source also fails, so callers may dereference src after this check.
bool isRgbOrArgb(const Image* src)
{
    return src != nullptr && (src->getFormat() == kFormatRgb || src->getFormat() == kFormatArgb);
}

// Equal sizes go straight to drawWithOpacity, before the opacity and format checks, which are left
// to that call. Otherwise clipStretchRects cuts both rectangles into g and stretchRows draws each
// row for the format pair. Opacity is not capped here, unlike in stretchDrawAdd.
void stretchDrawInto(Image& dst, const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     int opacity)
{
    if (dw == sw && dh == sh) {
        dst.drawWithOpacity(src, dx, dy, sx, sy, dw, dh, opacity);
        return;
    }
    if (opacity < 1 || !isRgbOrArgb(src))
        return;
    const PixelFrame d = frameOf(dst);
    const PixelFrame s = frameOf(*src);
    StretchGeometry g;
    if (!clipStretchRects(d, s, dx, dy, dw, dh, sx, sy, sw, sh, g))
        return;
    stretchRows(d, dst.getFormat(), s, src->getFormat(), g, opacity, mmxRowsEnabled());
}

// clipSmoothStretchRect takes dx, dy, sx and sy by reference and adds the frame origins to them.
// The coordinate tables are then built from those adjusted values over the pixel range it returns,
// clamped to the whole source image.
void stretchDrawSmoothInto(Image& dst, const Image* src, double dx, double dy, double dw, double dh, double sx,
                           double sy, double sw, double sh, int opacity)
{
    if (!isRgbOrArgb(src) || opacity < 1)
        return;
    const PixelFrame d = frameOf(dst);
    const PixelFrame s = frameOf(*src);
    int left, top, right, bottom;
    if (!clipSmoothStretchRect(d, s, dx, dy, dw, dh, sx, sy, sw, sh, left, top, right, bottom))
        return;
    const StretchCoordTable xs(dx, dw, sx, sw, left, right, 0, s.width);
    const StretchCoordTable ys(dy, dh, sy, sh, top, bottom, 0, s.height);
    // A source length below 1 or an empty range leaves a table null, and then nothing is drawn.
    if (!xs || !ys)
        return;
    smoothStretchRows(d, dst.getFormat(), s, src->getFormat(), xs, ys, opacity, mmxRowsEnabled());
}

// Both affine paths build an AffineNearestSetup, here from a matrix and in drawRotatedInto from a
// pivot and angle, and hand it to affineRows with the same format and opacity rules as the stretch
// paths.
void drawAffineInto(Image& dst, const Image* src, const math::vecmath::Matrix3& matrix, int sx, int sy, int sw,
                    int sh, int opacity)
{
    if (!isRgbOrArgb(src) || opacity < 1)
        return;
    const PixelFrame d = frameOf(dst);
    const PixelFrame s = frameOf(*src);
    const AffineNearestSetup setup(d, s, matrix, sx, sy, sw, sh);
    affineRows(setup, d, dst.getFormat(), s, src->getFormat(), opacity, mmxRowsEnabled());
}

void drawRotatedInto(Image& dst, const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     int pivotX, int pivotY, float angle, int opacity)
{
    if (!isRgbOrArgb(src) || opacity < 1)
        return;
    const PixelFrame d = frameOf(dst);
    const PixelFrame s = frameOf(*src);
    const AffineNearestSetup setup(d, dx, dy, dw, dh, s, sx, sy, sw, sh, pivotX, pivotY, angle);
    affineRows(setup, d, dst.getFormat(), s, src->getFormat(), opacity, mmxRowsEnabled());
}

} // namespace

// Both bitmap classes forward to the same helpers, so behaviour is the same for either destination
// format.
void ImageBRGB::stretchDraw(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                            int opacity)
{
    stretchDrawInto(*this, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity);
}

void ImageBARGB::stretchDraw(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             int opacity)
{
    stretchDrawInto(*this, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity);
}

// Opacity is capped at 255; for example, 300 becomes 255. Only an RGB source is accepted, and the
// clipped geometry goes to the additive rows.
void ImageBRGB::stretchDrawAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                               int opacity)
{
    opacity = std::min(opacity, 255);
    if (opacity < 1 || src == nullptr || src->getFormat() != kFormatRgb)
        return;
    const PixelFrame d = frameOf(*this);
    const PixelFrame s = frameOf(*src);
    StretchGeometry g;
    if (!clipStretchRects(d, s, dx, dy, dw, dh, sx, sy, sw, sh, g))
        return;
    stretchAddRows(d, s, g, opacity);
}

void ImageBRGB::stretchDrawSmooth(const Image* src, double dx, double dy, double dw, double dh, double sx, double sy,
                                  double sw, double sh, int opacity)
{
    stretchDrawSmoothInto(*this, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity);
}

void ImageBARGB::stretchDrawSmooth(const Image* src, double dx, double dy, double dw, double dh, double sx,
                                   double sy, double sw, double sh, int opacity)
{
    stretchDrawSmoothInto(*this, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity);
}

// Replaces destination pixels with no opacity. A source narrower or shorter than 2 pixels leaves
// nothing to interpolate between, so it falls back to the nearest-pixel rows at opacity 255.
void ImageBRGB::stretchCopyFiltered(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (src == nullptr || src->getFormat() != kFormatRgb)
        return;
    const PixelFrame d = frameOf(*this);
    const PixelFrame s = frameOf(*src);
    StretchGeometry g;
    if (sw < 2 || sh < 2) {
        if (clipStretchRects(d, s, dx, dy, dw, dh, sx, sy, sw, sh, g))
            stretchRows(d, kFormatRgb, s, kFormatRgb, g, 255, mmxRowsEnabled());
        return;
    }
    // Box averaging needs a smaller size on both axes; dw < sw with dh >= sh takes the bilinear
    // path.
    const bool shrink = dw < sw && dh < sh;
    // The shrink flag asks clipStretchRects for cuts of whole source blocks, which
    // shrinkBoxAverageRgb relies on.
    if (!clipStretchRects(d, s, dx, dy, dw, dh, sx, sy, sw, sh, g, shrink))
        return;
    if (shrink) {
        shrinkBoxAverageRgb(d, s, g);
        return;
    }
    // Samples are clamped to the part of the source rectangle inside the image.
    const int64_t loX = std::max<int64_t>(0, -g.sx), hiX = std::min<int64_t>(sw, s.width - g.sx);
    const int64_t loY = std::max<int64_t>(0, -g.sy), hiY = std::min<int64_t>(sh, s.height - g.sy);
    // Table coordinates count from the rectangle corners, starting at 0, over the uncut positions
    // cutLeft .. dw - cutRight - 1; bilinearCopyRgb adds g.dx, g.dy, g.sx and g.sy when it forms
    // addresses.
    const StretchCoordTable xs(0, dw, 0, sw, g.cutLeft, dw - g.cutRight, static_cast<int>(loX),
                               static_cast<int>(hiX));
    const StretchCoordTable ys(0, dh, 0, sh, g.cutTop, dh - g.cutBottom, static_cast<int>(loY),
                               static_cast<int>(hiY));
    // The vector samplers are allowed only when the two frames share no pixel byte.
    bilinearCopyRgb(d.pixels, d.pitch, g.dx, g.dy, s.pixels, s.pitch, g.sx, g.sy, xs, ys, !framesOverlap(d, s));
}

void ImageBRGB::drawAffine(const Image* src, const math::vecmath::Matrix3& matrix, int sx, int sy, int sw, int sh,
                           int opacity)
{
    drawAffineInto(*this, src, matrix, sx, sy, sw, sh, opacity);
}

void ImageBARGB::drawAffine(const Image* src, const math::vecmath::Matrix3& matrix, int sx, int sy, int sw, int sh,
                            int opacity)
{
    drawAffineInto(*this, src, matrix, sx, sy, sw, sh, opacity);
}

void ImageBRGB::drawRotated(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                            int pivotX, int pivotY, float angle, int opacity)
{
    drawRotatedInto(*this, src, dx, dy, dw, dh, sx, sy, sw, sh, pivotX, pivotY, angle, opacity);
}

void ImageBARGB::drawRotated(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             int pivotX, int pivotY, float angle, int opacity)
{
    drawRotatedInto(*this, src, dx, dy, dw, dh, sx, sy, sw, sh, pivotX, pivotY, angle, opacity);
}

// This is the additive counterpart of drawRotated: opacity is capped at 255, only an RGB source is
// accepted, and affineAddRows adds the rotated nearest-pixel samples.
void ImageBRGB::drawRotatedAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                               int pivotX, int pivotY, float angle, int opacity)
{
    opacity = std::min(opacity, 255);
    if (opacity < 1 || src == nullptr || src->getFormat() != kFormatRgb)
        return;
    const PixelFrame d = frameOf(*this);
    const PixelFrame s = frameOf(*src);
    const AffineNearestSetup setup(d, dx, dy, dw, dh, s, sx, sy, sw, sh, pivotX, pivotY, angle);
    affineAddRows(setup, d, s, opacity);
}

} // namespace nuvo::image
