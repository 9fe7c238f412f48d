// 24-bit image: bytes B, G, R per pixel.
#pragma once

#include "image/ImageBitmap.h"

namespace nuvo::image {

// Pixel loops in ImageBRGB.cpp step 3 bytes per pixel. Colour arguments are 0x..RRGGBB values
// whose low byte is stored first.
class ImageBRGB : public ImageBitmap {
public:
    // bytesPerPixel defaults to 3, the step used by the pixel loops.
    ImageBRGB(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
              int bytesPerPixel = 3);

    // Returns kFormatRgb; getColorType returns 1.
    int getFormat() const override;
    int getColorType() const override;
    // Returns a new image with copied pixels, origin and clip rectangle.
    ImagePtr clone() const override;

    // Clips to the destination, then blends by source format: palette lookup for ImageBI, straight
    // copy for RGB, per-pixel alpha for ARGB, and run decoding for run-coded sources.
    void draw(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Forwards to copy.
    void copyColor(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    void copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Opacity above 254 behaves as draw, and below 1 draws nothing. In between, ARGB sources scale
    // each pixel's alpha by the opacity.
    void drawWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity) override;
    // Accepts only RGB sources.
    void drawAdd(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Accepts only RGB sources; each source byte is scaled by opacity/256 before adding.
    void drawAddWithOpacity(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity) override;
    // mask must be an ImageBS, and only the low byte of opacity is used.
    void fillMaskWithOpacity(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, int opacity,
                             const Image* mask) override;
    // Each mask byte is the coverage of rgb at that pixel.
    void fillMask(int dx, int dy, int sx, int sy, int w, int h, uint32_t rgb, const Image* mask) override;
    // Only the low byte of opacity is used; 255 forwards to fillRectOpaque.
    void fillRect(int x, int y, int w, int h, uint32_t rgb, int opacity) override;
    void fillRectOpaque(int x, int y, int w, int h, uint32_t rgb) override;
    // Draws the whole source at x, y, limited by the destination's pixel area rather than its clip
    // rectangle.
    void drawAt(const Image* src, int x, int y) override;
    void stretchDraw(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     int opacity) override;
    void drawRotated(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int pivotX,
                     int pivotY, float angle, int opacity) override;
    void drawAffine(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy, int sw, int sh,
                    int opacity) override;
    void stretchDrawSmooth(const Image* src, double dx, double dy, double dw, double dh, double sx, double sy,
                           double sw, double sh, int opacity) override;
    void stretchCopyFiltered(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                             int sh) override;
    void stretchDrawAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        int opacity) override;
    void drawRotatedAdd(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        int pivotX, int pivotY, float angle, int opacity) override;
    // Forwards to copy.
    void copyOpaque(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    // Ignores the alpha byte and fills opaquely.
    void fillRectReplace(int x, int y, int w, int h, uint32_t argb) override;

    uint32_t getPixel(int x, int y) const override;
    void setPixel(int x, int y, uint32_t rgb) override;
    void blendPixel(int x, int y, uint32_t argb) override;
    void fillRectAddWithAlpha(int x, int y, int w, int h, uint32_t rgb, int alpha) override;
    void fillRectAdd(int x, int y, int w, int h, uint32_t rgb) override;

    void drawRect(int x, int y, int w, int h, uint32_t colour) override;
    void invertRect(int x, int y, int w, int h) override;
    void drawLine(int x0, int y0, int x1, int y1, uint32_t colour) override;
    void drawLineAdd(int x0, int y0, int x1, int y1, uint32_t colour) override;
    void drawCircle(int cx, int cy, int r, uint32_t colour) override;
    void fillCircle(int cx, int cy, int r, uint32_t colour) override;

    void copyPattern(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t pattern) override;
    int drawTinted(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour) override;

    void drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx, int by,
                     int rx, int ry, int divisor) override;
    void drawBoxBlurHorizontal(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int bx, int r,
                               int divisor) override;
    void drawBoxBlurVertical(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sh, int by, int r,
                             int divisor) override;
    void drawBoxBlurBlend(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx,
                          int by, int rx, int ry, int divisor) override;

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

private:
    // draw after clipping; the six values are pixel positions.
    void drawClipped(const Image* src, int dx, int dy, int sx, int sy, int w, int h);
};

} // namespace nuvo::image
