/*
 * Checks that an image region can be addressed with 32-bit offsets and records it in the
 * SpanSource the span kernels read, and picks the span table of the active level. The per-level
 * tables are looked up once, on the first call, from the detected level; the active level then
 * indexes them, so a level above what was detected gets null.
 */
#include "image/raster/VectorSpans.h"

namespace nuvo::image {

bool spanSourceFits(SpanSource& s, const uint8_t* pixels, ptrdiff_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel)
{
    // The whole image is the region starting at pixel (0, 0).
    return spanSourceFits(s, pixels, pitch, 0, 0, width, height, bytesPerPixel);
}

bool spanSourceFits(SpanSource& s, const uint8_t* pixels, ptrdiff_t pitch, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t bytesPerPixel)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return false;
    // The RGB gather reads the byte before the highest-addressed pixel, which
    // belongs to the block only when it holds another pixel.
    if (int64_t(width) * height < 2)
        return false;
    // With a negative pitch the bottom row lies below the top row in memory, hence the min and
    // max: y = 0, height = 3, pitch = -100 gives top = 0 and bottom = -200, so lowest = -200 + x *
    // bpp and highest = (x + width - 1) * bpp.
    const int64_t top = int64_t(y) * pitch, bottom = int64_t(y + int64_t(height) - 1) * pitch;
    const int64_t lowest = (top < bottom ? top : bottom) + int64_t(x) * bytesPerPixel;
    const int64_t highest = (top > bottom ? top : bottom) + (int64_t(x) + width - 1) * bytesPerPixel;
    // The 4 bytes of margin past the highest pixel's start must also stay inside the int32 range.
    if (pitch < INT32_MIN || pitch > INT32_MAX || lowest < INT32_MIN || highest + 4 > INT32_MAX)
        return false;
    s.pixels = pixels;
    s.pitch = static_cast<int32_t>(pitch);
    // spanRgbAt compares each offset with this one, so a read never runs past the end of the
    // block.
    s.lastOffset = static_cast<int32_t>(highest);
    return true;
}

const VectorSpanTable* vectorSpans()
{
    // A function-local static, built once on the first call; slot 0 is the scalar level, which has
    // no table.
    static const VectorSpanTable* const tables[4] = {
        nullptr,
        detectedRowLevel() >= RowLevel::Sse2 ? sse2SpanTable() : nullptr,
        detectedRowLevel() >= RowLevel::Avx2 ? avx2SpanTable() : nullptr,
        // The AVX2 spans serve the AVX-512 level.
        detectedRowLevel() >= RowLevel::Avx512 ? avx2SpanTable() : nullptr,
    };
    // Null whenever the active level has no table in this build or was not detected.
    return tables[static_cast<int>(rowLevel())];
}

}  // namespace nuvo::image
