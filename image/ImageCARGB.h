// Run-coded ARGB image: transparent, opaque and translucent runs per row.
#pragma once

#include "image/Image.h"

namespace nuvo::image {

class ImageCARGB : public Image {
public:
    ImageCARGB(uint8_t* block, uint8_t* data, int width, int height, int originX, int originY);
    int getFormat() const override;
};

} // namespace nuvo::image
