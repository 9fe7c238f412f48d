// 8-bit single-channel image: coverage, masks, levels.
#pragma once

#include "image/ImageBitmap.h"

namespace nuvo::image {

class ImageBS : public ImageBitmap {
public:
    ImageBS(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
            int bytesPerPixel = 1);

    int getFormat() const override;
    int getColorType() const override;
    ImagePtr clone() const override;

    void copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h) override;
};

} // namespace nuvo::image
