// 32-bit image: bytes B, G, R, A per pixel (the word 0xAARRGGBB), colours not
// premultiplied.
#pragma once

#include "image/ImageBitmap.h"

namespace nuvo::image {

// In the overrides defined in ImageBARGB.cpp, sources must be RGB or ARGB and masks must be
// ImageBS; anything else returns without drawing. The size, origin and clip fields come from
// Image.
class ImageBARGB : public ImageBitmap {
public:
    // pitch is the row stride in bytes and may exceed width * 4. The bytesPerPixel default of 4
    // matches the 4-byte steps the pixel loops take.
    ImageBARGB(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
               int bytesPerPixel = 4);

    // Returns kFormatArgb, the id the blits in this class test for when deciding whether a source
    // has 4-byte pixels.
    int getFormat() const override;
    int getColorType() const override;
    ImagePtr clone() const override;

    // Blends the source over this image by its alpha; RGB sources are copied as opaque.
    void draw(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Replaces colour bytes only and keeps this image's alpha.
    void copyColor(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Replaces pixels; an ARGB source's alpha replaces this image's alpha.
    void copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    void drawWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity) override;
    void fillMaskWithOpacity(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, int opacity,
                             const Image* mask) override;
    void fillMask(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, const Image* mask) override;
    void fillRect(int x, int y, int w, int h, uint32_t rgb, int opacity) override;
    // Fills with rgb and alpha 255, with no blending.
    void fillRectOpaque(int x, int y, int w, int h, uint32_t rgb) override;
    void stretchDraw(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     int opacity) override;
    void drawRotated(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int pivotX,
                     int pivotY, float angle, int opacity) override;
    void drawAffine(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy, int sw, int sh,
                    int opacity) override;
    void stretchDrawSmooth(const Image* src, double dx, double dy, double dw, double dh, double sx, double sy,
                           double sw, double sh, int opacity) override;
    // RGB sources get alpha 255, while ARGB sources are copied with their own alpha.
    void copyOpaque(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Sets alpha from a fixed value for RGB sources, or from the source alpha scaled by that value
    // for ARGB sources; 0 clears to transparent black.
    void copyWithAlpha(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int alpha) override;
    // Writes argb as it is, alpha included.
    void fillRectReplace(int x, int y, int w, int h, uint32_t argb) override;

    uint32_t getPixel(int x, int y) const override;
    void setPixel(int x, int y, uint32_t rgb) override;
    int getAlpha(int x, int y) const override;
    void blendPixel(int x, int y, uint32_t argb) override;
    void tintRect(int x, int y, int w, int h, uint32_t argb) override;

    void drawRect(int x, int y, int w, int h, uint32_t colour) override;
    void invertRect(int x, int y, int w, int h) override;
    void drawLine(int x0, int y0, int x1, int y1, uint32_t colour) override;
    void drawCircle(int cx, int cy, int r, uint32_t colour) override;
    void fillCircle(int cx, int cy, int r, uint32_t colour) override;

    void drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx, int by,
                     int rx, int ry, int divisor) override;
    void drawWaveHorizontal(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int amplitude, int period,
                            int phase, int bandX, int bandW) override;
    void drawWaveVertical(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int amplitude, int period,
                          int phase, int bandY, int bandH) override;

    void adjustHsl(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                   int lightness) override;
    void colorize(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                  int lightness) override;
    void drawMonotone(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour) override;

    void crossfade(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by, int w, int h,
                   int t) override;
    void crossfadePattern(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by, int w,
                          int h, uint32_t pattern) override;
    void crossfadeMasked(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by, int w,
                         int h, const Image* mask) override;
    void crossfadeAlpha(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx, int by, int w,
                        int h, int t) override;
    void drawMaskTransition(const Image* src, int dx, int dy, int sx, int sy, int w, int h, const Image* mask,
                            int outsideAlpha, int mx, int my) override;
    void drawMaskTransitionTable(const Image* src, int dx, int dy, int sx, int sy, int w, int h, const Image* mask,
                                 int outsideAlpha, int mx, int my, const uint8_t* table, int tableLength) override;

    // Stores the 32-bit value into every pixel of the clipped rectangle.
    void fillRectValue(int x, int y, int w, int h, uint32_t value);
};

} // namespace nuvo::image
