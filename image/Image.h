// The root of the image classes: one interface for every drawing operation
// between images. A destination class implements what it supports for the
// source formats it accepts; every other combination does nothing.
#pragma once

#include "platform/math/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace nuvo::math::vecmath {
// Only declared here, so that drawAffine, blendAffine and blendProjective can take the matrix by
// reference without the full type.
struct Matrix3;
}

namespace nuvo::image {

// Pixel-format ids (getFormat).
enum ImageFormat : int {
    // getFormat returns these as a plain int, and the drawing code compares a source's id with
    // them to pick a row routine. For example, ImageBARGB's blits return without drawing for any
    // id other than kFormatRgb and kFormatArgb.
    kFormatNone = -1,
    kFormatByte = 0, // ImageBS and ImageBI
    kFormatRgb = 8,
    kFormatArgb = 9,
    kFormatRunRgb = 12,
    kFormatRunArgb = 13,
};

// Declared ahead so that ImagePtr, the shared-ownership handle that clone returns, can name it.
class Image;
using ImagePtr = boost::shared_ptr<Image>;

// Every operation is virtual and takes the other images through the base pointer. An
// implementation asks a source for getFormat, or a mask for its dynamic type, to decide whether it
// can read it. The fields at the end are public, so ClipRectSaver and the subclasses read and
// write them directly.
class Image {
public:
    // The clip rectangle starts as (0, 0, width, height). block is the owned
    // memory (freed by the destructor; may be null), pixels the first pixel.
    Image(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY);
    // Virtual so that deleting a subclass through an Image pointer runs the subclass destructor as
    // well.
    virtual ~Image();

    // Copying is disabled because two copies would hold the same block, and the destructor frees
    // it.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Returns an ImageFormat id as an int; see the enum above for the ids the blits compare
    // against.
    virtual int getFormat() const;
    virtual int getColorType() const;
    virtual bool isBitmap() const;
    // Address of pixel (x, y) in pixel positions (no origin, no bounds check).
    virtual uint8_t* getPixelAddress(int x, int y) const;
    // Bytes from the start of one row to the next. It may exceed width times getBytesPerPixel,
    // which is why ImageBARGB::fillRectValue fills in one pass only when the pitch equals w * 4.
    virtual int getPitch() const;
    virtual int getBytesPerPixel() const;
    // ImageBARGB's version returns a new image with the pixels, origin and clip rectangle copied.
    virtual ImagePtr clone() const;
    // Restricts a bitmap in place to a rectangle given in pixel positions.
    virtual void crop(const nuvo::math::Rect& rect);

    // In the implementations shown, the rectangle (sx, sy, w, h) of src lands at (dx, dy). Both
    // rectangles are clipped with clipBlitRects before any pixel is touched, and a null src draws
    // nothing.
    virtual void draw(const Image* src, int dx, int dy, int sx, int sy, int w, int h);
    virtual void copyColor(const Image* src, int dx, int dy, int sx, int sy, int w, int h);
    // Replaces destination pixels without blending. copyColor above replaces only the colour bytes
    // and leaves the destination's alpha as it was, in ImageBARGB.
    virtual void copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h);
    // opacity runs from 0 to 255. ImageBARGB hands any value above 254 to draw and draws nothing
    // below 1.
    virtual void drawWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity);
    virtual void drawAdd(const Image* src, int dx, int dy, int sx, int sy, int w, int h);
    virtual void drawAddWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity);
    virtual void fillMaskWithOpacity(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, int opacity,
                                     const Image* mask);
    // The mask supplies one coverage byte per pixel, used as the blend alpha for rgb. ImageBARGB
    // accepts only an ImageBS mask and otherwise draws nothing.
    virtual void fillMask(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, const Image* mask);
    // rgb carries the colour in its low 24 bits. ImageBARGB keeps only the low byte of opacity:
    // 255 becomes an opaque replace and 0 does nothing.
    virtual void fillRect(int x, int y, int w, int h, uint32_t rgb, int opacity);
    virtual void fillRectOpaque(int x, int y, int w, int h, uint32_t rgb);
    virtual void drawAt(const Image* src, int x, int y);
    virtual void stretchDraw(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             int opacity);
    virtual void drawRotated(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             int pivotX, int pivotY, float angle, int opacity);
    virtual void drawAffine(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy, int sw,
                            int sh, int opacity);
    virtual void stretchDrawSmooth(const Image* src, double dx, double dy, double dw, double dh, double sx,
                                   double sy, double sw, double sh, int opacity);
    virtual void stretchCopyFiltered(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                                     int sh);
    virtual void copyPattern(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t pattern);
    virtual void stretchDrawAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                int opacity);
    virtual void drawRotatedAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                int pivotX, int pivotY, float angle, int opacity);
    virtual void mapLevels(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int outLo, int outHi,
                           int inLo, int inHi);
    virtual int drawTinted(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour);
    virtual void drawBoxBlurHorizontal(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw,
                                       int bx, int r, int divisor);
    virtual void drawBoxBlurVertical(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sh,
                                     int by, int r, int divisor);
    virtual void drawBoxBlurBlend(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh,
                                  int bx, int by, int rx, int ry, int divisor);
    virtual void copyOpaque(const Image* src, int dx, int dy, int sx, int sy, int w, int h);
    virtual void copyWithAlpha(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int alpha);
    virtual void drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx,
                             int by, int rx, int ry, int divisor);
    virtual void drawWaveHorizontal(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int amplitude,
                                    int period, int phase, int bandX, int bandW);
    virtual void drawWaveVertical(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int amplitude,
                                  int period, int phase, int bandY, int bandH);
    virtual void adjustHsl(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                           int lightness);
    virtual void colorize(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                          int lightness);
    virtual void drawMonotone(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour);
    virtual void drawMaskTransition(const Image* src, int dx, int dy, int sx, int sy, int w, int h,
                                    const Image* mask, int outsideAlpha, int mx, int my);
    virtual void drawMaskTransitionTable(const Image* src, int dx, int dy, int sx, int sy, int w, int h,
                                         const Image* mask, int outsideAlpha, int mx, int my, const uint8_t* table,
                                         int tableLength);
    virtual void crossfade(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by,
                           int w, int h, int t);
    virtual void crossfadePattern(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx,
                                  int by, int w, int h, uint32_t pattern);
    virtual void crossfadeMasked(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx,
                                 int by, int w, int h, const Image* mask);
    // One implementation for every class: A to B by t, transparent black
    // wherever a source does not cover the rectangle.
    virtual void crossfadeAlphaRegions(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx,
                                       int by, int w, int h, int t);
    virtual void crossfadeAlpha(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx,
                                int by, int w, int h, int t);
    virtual uint32_t getPixel(int x, int y) const;
    virtual void setPixel(int x, int y, uint32_t rgb);
    virtual int getAlpha(int x, int y) const;
    virtual void blendPixel(int x, int y, uint32_t argb);
    // Stores argb as it is, alpha included, with no blending. ImageBARGB's copyWithAlpha calls it
    // with 0 to clear a rectangle to transparent black.
    virtual void fillRectReplace(int x, int y, int w, int h, uint32_t argb);
    virtual void tintRect(int x, int y, int w, int h, uint32_t argb);
    virtual void fillRectAddWithAlpha(int x, int y, int w, int h, uint32_t rgb, int alpha);
    virtual void fillRectAdd(int x, int y, int w, int h, uint32_t rgb);
    virtual void drawRect(int x, int y, int w, int h, uint32_t colour);
    virtual void invertRect(int x, int y, int w, int h);
    virtual void drawLine(int x0, int y0, int x1, int y1, uint32_t colour);
    virtual void drawLineAdd(int x0, int y0, int x1, int y1, uint32_t colour);
    virtual void drawCircle(int cx, int cy, int r, uint32_t colour);
    virtual void fillCircle(int cx, int cy, int r, uint32_t colour);
    // The blend operations; they return nothing and draw nothing for what they
    // cannot draw.
    virtual void blendBlit(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity, int mode);
    virtual void blendStretch(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                              int opacity, int mode);
    virtual void blendAffine(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy, int sw,
                             int sh, int opacity, int mode, bool smooth);
    virtual void blendProjective(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy,
                                 int sw, int sh, int opacity, int mode, bool smooth);
    virtual void blendFill(int x, int y, int w, int h, uint32_t argb, int mode);
    virtual void blendNoise(int x, int y, int w, int h, uint32_t argb, uint32_t redSelector, uint32_t greenSelector,
                            uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int mode);
    virtual void blendNoise2(int x, int y, int w, int h, uint32_t argb, uint32_t redSelector, uint32_t greenSelector,
                             uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int mode);

    // fillRectAddWithAlpha with the colour's low 24 bits and its alpha.
    void fillRectAddWithAlphaArgb(int x, int y, int w, int h, uint32_t colour);

    // Draws the whole source with target.draw so that its origin lands on (x, y).
    static void drawImageAt(Image& target, const Image* src, int x, int y);
    // Paints rgb through a mask (an ImageBS) with its reference point on (x, y).
    static int drawMaskAt(Image& target, int x, int y, uint32_t rgb, int alpha, const Image* mask);
    // fillRect with the colour's alpha as opacity.
    static void fillRectArgb(Image& target, int x, int y, int w, int h, uint32_t argb);

    // The clip rectangle intersected with the image's pixel area: what writes
    // may touch.
    nuvo::math::Rect writableRect() const
    {
        // Edges below zero are raised to zero, so a clip reaching left of or above the image is
        // trimmed.
        const int x0 = clipRect.x > 0 ? clipRect.x : 0;
        const int y0 = clipRect.y > 0 ? clipRect.y : 0;
        // The far edges are summed in 64 bits so that x + width cannot overflow int, e.g. x =
        // 2147483000 with width 1000.
        const int64_t cx1 = int64_t(clipRect.x) + clipRect.width, cy1 = int64_t(clipRect.y) + clipRect.height;
        const int64_t x1 = cx1 < width ? cx1 : width;
        const int64_t y1 = cy1 < height ? cy1 : height;
        // A span with no area becomes 0, never a negative size. For example, clip (-5, 3, 20, 10)
        // on a 10 by 8 image gives x0 = 0, y0 = 3 and far edges 10 and 8, so the result is (0, 3,
        // 10, 5).
        return nuvo::math::Rect(x0, y0, x1 > x0 ? static_cast<int>(x1 - x0) : 0, y1 > y0 ? static_cast<int>(y1 - y0) : 0);
    }

    uint8_t* block;  // owned memory, may be null
    uint8_t* pixels; // first pixel, or the run data of the run-coded classes
    // Pixel counts; writableRect bounds every write by them.
    int width;
    int height;
    // originX and originY are added to origin-relative coordinates to get pixel positions, as
    // ClipRectSaver does; clone carries them over.
    int originX;
    int originY;
    // May reach past the image or be empty; writableRect gives the part that can actually be
    // written.
    nuvo::math::Rect clipRect; // pixel positions, not origin-relative
};

// Saves an image's clip rectangle, narrows it to a rectangle given relative to
// the origin and restores it on leaving the scope.
class ClipRectSaver {
public:
    // The requested rectangle is shifted by the origin and intersected with the current writable
    // rectangle, so the clip can only narrow while the saver lives. For example, origin (10, 5),
    // writable (0, 0, 100, 50) and rect (-20, 0, 40, 10) give x0 = -10 raised to 0, y0 = 5, x1 =
    // 30 and y1 = 15, so the clip becomes (0, 5, 30, 10).
    ClipRectSaver(Image& image, const nuvo::math::Rect& rect) : image_(image), saved_(image.clipRect)
    {
        const nuvo::math::Rect current = image.writableRect();
        // 64-bit arithmetic keeps the origin shift and the far edges from overflowing int.
        int64_t x0 = int64_t(rect.x) + image.originX, y0 = int64_t(rect.y) + image.originY;
        int64_t x1 = x0 + rect.width, y1 = y0 + rect.height;
        x0 = x0 > current.x ? x0 : current.x;
        y0 = y0 > current.y ? y0 : current.y;
        const int64_t cx1 = int64_t(current.x) + current.width, cy1 = int64_t(current.y) + current.height;
        x1 = x1 < cx1 ? x1 : cx1;
        y1 = y1 < cy1 ? y1 : cy1;
        if (x0 < x1 && y0 < y1) {
            image.clipRect = nuvo::math::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                                              static_cast<int>(y1 - y0));
        } else {
            // With no overlap the clip becomes an empty rectangle at the current corner, so every
            // write made inside the scope touches nothing.
            image.clipRect = nuvo::math::Rect(current.x, current.y, 0, 0);
        }
    }
    ClipRectSaver(Image& image, int x, int y, int w, int h) : ClipRectSaver(image, nuvo::math::Rect(x, y, w, h)) {}
    // Restores the clip saved on entry, not its writable part, so a clip that reached past the
    // image comes back unchanged.
    ~ClipRectSaver() { image_.clipRect = saved_; }

    // Not copyable, so the saved clip is restored exactly once.
    ClipRectSaver(const ClipRectSaver&) = delete;
    ClipRectSaver& operator=(const ClipRectSaver&) = delete;

private:
    // Held by reference, so the image must outlive the saver.
    Image& image_;
    nuvo::math::Rect saved_;
};

} // namespace nuvo::image
