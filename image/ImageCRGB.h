// Run-coded RGB image: transparent skips and opaque B, G, R data runs per row.
#pragma once

#include "image/Image.h"

namespace nuvo::image {

class ImageCRGB : public Image {
public:
    ImageCRGB(uint8_t* block, uint8_t* data, int width, int height, int originX, int originY);
    int getFormat() const override;
};

} // namespace nuvo::image
