// 8-bit single-channel image: coverage, masks, levels.
#pragma once

#include "image/ImageBitmap.h"

namespace nuvo::image {

// Reports the same format as ImageBI, so code that needs one of them specifically uses
// dynamic_cast, as ImageBRGB's mask fills do.
class ImageBS : public ImageBitmap {
public:
    // bytesPerPixel defaults to 1. createImageBS rounds the pitch up to a multiple of 4, so width
    // 5 gets pitch 8.
    ImageBS(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
            int bytesPerPixel = 1);

    int getFormat() const override;
    int getColorType() const override;
    ImagePtr clone() const override;

    // Copies from any byte-format source, ImageBI included.
    void copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
    void mapLevels(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int outLo, int outHi, int inLo,
                   int inHi) override;
    void drawBoxBlur(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh, int bx, int by,
                     int rx, int ry, int divisor) override;
    void drawBoxBlurHorizontal(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sw, int bx, int r,
                               int divisor) override;
    void drawBoxBlurVertical(const Image* src, int dx, int dy, int w, int h, int sx, int sy, int sh, int by, int r,
                             int divisor) override;

    // Stores value into every pixel of the clipped rectangle.
    void fillRectByte(int x, int y, int w, int h, uint8_t value);
};

} // namespace nuvo::image
