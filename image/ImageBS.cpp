#include "image/ImageBS.h"

#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageMemory.h"

#include <cstring>

namespace nuvo::image {

ImageBS::ImageBS(uint8_t* block_, uint8_t* pixels_, int width_, int height_, int originX_, int originY_, int pitch_,
                 int bytesPerPixel_)
    : ImageBitmap(block_, pixels_, width_, height_, originX_, originY_, pitch_, bytesPerPixel_)
{
}

int ImageBS::getFormat() const { return kFormatByte; }
int ImageBS::getColorType() const { return 0; }

ImagePtr ImageBS::clone() const
{
    boost::shared_ptr<ImageBS> out = createImageBS(width, height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(out->getPixelAddress(0, y), getPixelAddress(0, y), static_cast<size_t>(width));
    }
    out->originX = originX;
    out->originY = originY;
    out->clipRect = clipRect;
    return out;
}

void ImageBS::copy(const Image* src, int dx, int dy, int sx, int sy, int w, int h)
{
    if (src == nullptr || src->getFormat() != kFormatByte || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    // Both rows move the same bytes.
    for (int i = 0; i < h; ++i) {
        std::memmove(getPixelAddress(dx, dy + i), src->getPixelAddress(sx, sy + i), static_cast<size_t>(w));
    }
}

} // namespace nuvo::image
