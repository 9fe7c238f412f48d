/*
 * Wraps run-coded ARGB data as a non-raster Image whose only behaviour here is reporting
 * kFormatRunArgb.
 */
#include "image/ImageCARGB.h"

namespace nuvo::image {

ImageCARGB::ImageCARGB(uint8_t* block_, uint8_t* data, int width_, int height_, int originX_, int originY_)
    : Image(block_, data, width_, height_, originX_, originY_)
{
}

int ImageCARGB::getFormat() const { return kFormatRunArgb; }

} // namespace nuvo::image
