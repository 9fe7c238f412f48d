// 8-bit indexed image with a palette of 256 colours 0xAARRGGBB.
#pragma once

#include "image/ImageBitmap.h"

namespace nuvo::image {

class ImageBI : public ImageBitmap {
public:
    // paletteData: 4 bytes per entry, R, G, B and an ignored byte; entry i
    // becomes 0xFF000000 | R << 16 | G << 8 | B. At most 256 entries are
    // taken, the rest are 0.
    ImageBI(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
            int bytesPerPixel, const uint8_t* paletteData, int paletteCount);

    int getFormat() const override;
    int getColorType() const override;

    uint32_t palette[256];
};

} // namespace nuvo::image
