/*
 * Single-channel 8-bit bitmap. It reports the byte format with colour type 0, and clone copies
 * width bytes per row into a fresh createImageBS image along with origin and clip rectangle. copy
 * accepts any byte-format source after clipping, so an ImageBI's palette indices are copied as
 * plain bytes.
 */
#include "image/ImageBS.h"

#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageMemory.h"
#include "image/Rows.h"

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
    forEachRow(*out, *this, 0, 0, 0, 0, height,
               [&](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, static_cast<size_t>(width)); });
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
    forEachRow(*this, *src, dx, dy, sx, sy, h,
               [&](uint8_t* d, const uint8_t* s) { std::memmove(d, s, static_cast<size_t>(w)); });
}

} // namespace nuvo::image
