/*
 * Indexed 8-bit bitmap; the constructor turns 4-byte palette entries into opaque colour words and
 * leaves unlisted entries at 0. It reports the same byte format as ImageBS.
 */
#include "image/ImageBI.h"

namespace nuvo::image {

ImageBI::ImageBI(uint8_t* block_, uint8_t* pixels_, int width_, int height_, int originX_, int originY_, int pitch_,
                 int bytesPerPixel_, const uint8_t* paletteData, int paletteCount)
    : ImageBitmap(block_, pixels_, width_, height_, originX_, originY_, pitch_, bytesPerPixel_), palette{}
{
    // A null palette leaves all 256 entries 0.
    if (paletteData == nullptr) {
        return;
    }
    // Clamps the count to 0..256 so the loop never writes past palette; for example, 300 gives 256
    // and -1 gives none.
    const int n = paletteCount < 0 ? 0 : (paletteCount > 256 ? 256 : paletteCount);
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = paletteData + 4 * i;
        palette[i] = 0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
}

int ImageBI::getFormat() const { return kFormatByte; }
int ImageBI::getColorType() const { return 0; }

} // namespace nuvo::image
