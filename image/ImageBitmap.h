// Images with a raster: rows `pitch` bytes apart (the pitch may be negative for
// bottom-up memory), `bytesPerPixel` bytes per pixel.
#pragma once

#include "image/Image.h"

namespace nuvo::image {

class ImageBitmap : public Image {
public:
    ImageBitmap(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
                int bytesPerPixel);

    bool isBitmap() const override;
    uint8_t* getPixelAddress(int x, int y) const override;
    int getPitch() const override;
    int getBytesPerPixel() const override;
    void crop(const nuvo::math::Rect& rect) override;

    int pitch;
    int bytesPerPixel;
};

} // namespace nuvo::image
