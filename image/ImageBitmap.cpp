/*
 * Base class for raster images. It stores pitch and bytes per pixel and maps coordinates to
 * addresses. crop narrows the view by moving the pixel pointer and shrinking width and height
 * while keeping the pitch, so later rows are still found in the original memory.
 */
#include "image/ImageBitmap.h"

#include <algorithm>

namespace nuvo::image {

ImageBitmap::ImageBitmap(uint8_t* block_, uint8_t* pixels_, int width_, int height_, int originX_, int originY_,
                         int pitch_, int bytesPerPixel_)
    : Image(block_, pixels_, width_, height_, originX_, originY_), pitch(pitch_), bytesPerPixel(bytesPerPixel_)
{
}

bool ImageBitmap::isBitmap() const { return true; }

uint8_t* ImageBitmap::getPixelAddress(int x, int y) const
{
    // The multiply is done in ptrdiff_t so that large or negative pitches do not overflow int. x
    // and y are relative to the current pixel pointer, which crop may have moved.
    return pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
}

int ImageBitmap::getPitch() const { return pitch; }
int ImageBitmap::getBytesPerPixel() const { return bytesPerPixel; }

void ImageBitmap::crop(const nuvo::math::Rect& rect)
{
    // Clamping is done in 64 bits so that rect.x + rect.width cannot overflow. For example, rect
    // (-5, 2, 20, 100) on a 10x10 image gives x0=0, y0=2, x1=10, y1=10.
    auto clampTo = [](int64_t v, int64_t hi) { return static_cast<int>(std::clamp<int64_t>(v, 0, hi)); };
    const int x0 = clampTo(rect.x, width);
    const int y0 = clampTo(rect.y, height);
    const int x1 = clampTo(int64_t(rect.x) + rect.width, width);
    const int y1 = clampTo(int64_t(rect.y) + rect.height, height);
    if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) {
        return;
    }
    // An empty intersection sets the size to 0 and leaves pixels where it was.
    if (x0 < x1 && y0 < y1) {
        pixels = getPixelAddress(x0, y0);
        width = x1 - x0;
        height = y1 - y0;
    } else {
        width = 0;
        height = 0;
    }
    // Keep the clip rectangle inside the new area.
    clipRect = writableRect();
}

} // namespace nuvo::image
