/*
 * Clamps filter parameters, and checks image sizes and origins against the pixel-count bound and
 * 32-bit range before any image is allocated.
 */
#include "scene/LayerImageLimits.h"

#include "image/ImageMemory.h"

#include <algorithm>

namespace qel {

namespace {

bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

} // namespace

int32_t limitFilterRadius(int32_t radius) { return std::clamp(radius, 0, kMaxLayerFilterReach); }

int32_t limitFilterAmplitude(int32_t amplitude)
{
    // The magnitude is taken in 64 bits because negating INT32_MIN overflows 32 bits: -2147483648
    // becomes 2147483648, then 4096.
    const int64_t magnitude = amplitude < 0 ? -int64_t(amplitude) : int64_t(amplitude);
    return static_cast<int32_t>(std::min<int64_t>(magnitude, kMaxLayerFilterReach));
}

bool isLayerImageSizeAllowed(int64_t width, int64_t height)
{
    width = std::max<int64_t>(width, 0);
    height = std::max<int64_t>(height, 0);
    // Each side is checked first so the product stays within 64 bits. Example: 8192 by 8192 is
    // exactly 2^26 and allowed, while 8192 by 8193 is not.
    if (width > INT32_MAX || height > INT32_MAX)
        return false;
    return width * height <= kMaxLayerImagePixels;
}

boost::shared_ptr<nuvo::image::ImageBARGB> createLayerImage(int64_t width, int64_t height, int64_t originX,
                                                            int64_t originY)
{
    width = std::max<int64_t>(width, 0);
    height = std::max<int64_t>(height, 0);
    // The image covers the coordinates -origin to -origin + size.
    if (!isLayerImageSizeAllowed(width, height) || !fits(originX) || !fits(originY) || !fits(-originX) ||
        !fits(-originY) || !fits(width - originX) || !fits(height - originY))
        return {};
    // Example: originX -10 with width 20 gives -originX 10 and width - originX 30, both in range,
    // so the image is made.
    auto image = nuvo::image::createImageBARGB(int(width), int(height), false);
    image->originX = int(originX);
    image->originY = int(originY);
    return image;
}

} // namespace qel
