/*
 * Wraps run-coded RGB data as a non-raster Image whose only behaviour here is reporting
 * kFormatRunRgb.
 */
#include "image/ImageCRGB.h"

namespace nuvo::image {

ImageCRGB::ImageCRGB(uint8_t* block_, uint8_t* data, int width_, int height_, int originX_, int originY_)
    : Image(block_, data, width_, height_, originX_, originY_)
{
}

int ImageCRGB::getFormat() const { return kFormatRunRgb; }

} // namespace nuvo::image
