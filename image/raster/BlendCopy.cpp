#include "image/raster/BlendBlit.h"

#include <cstddef>
#include <cstring>

namespace nuvo::image {

void copyRectRgbFromRgb(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                        int32_t srcPitch)
{
    if (height <= 0 || width <= 0)
        return;
    ptrdiff_t dRow = 0, sRow = 0;
    for (int32_t j = 0; j < height; ++j) {
        std::memmove(dst + dRow, src + sRow, static_cast<size_t>(width) * 3);
        dRow += dstPitch;
        sRow += srcPitch;
    }
}

void copyRectArgbFromRgb(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                         int32_t srcPitch)
{
    if (height <= 0 || width <= 0)
        return;
    ptrdiff_t dRow = 0, sRow = 0;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = dst + dRow;
        const uint8_t* s = src + sRow;
        for (int32_t i = 0; i < width; ++i) {
            d[4 * i] = s[3 * i];
            d[4 * i + 1] = s[3 * i + 1];
            d[4 * i + 2] = s[3 * i + 2];
            d[4 * i + 3] = 255;
        }
        dRow += dstPitch;
        sRow += srcPitch;
    }
}

}  // namespace nuvo::image
