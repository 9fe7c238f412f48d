#include "image/raster/BlendBlit.h"
#include "image/raster/VectorRows.h"

#include <cstddef>
#include <cstring>

namespace nuvo::image {

namespace {

// The bytes [lo, hi) that rows rows of n bytes, pitch apart, span.
struct ByteSpan {
    uintptr_t lo, hi;
};

ByteSpan rowsSpan(const uint8_t* first, ptrdiff_t pitch, size_t n, size_t rows)
{
    const auto a = reinterpret_cast<uintptr_t>(first);
    const auto b = a + static_cast<uintptr_t>(pitch * static_cast<ptrdiff_t>(rows - 1));
    return a < b ? ByteSpan{a, b + n} : ByteSpan{b, a + n};
}

// Rows up to this length go through the vector copy; above it the C
// library's copy, whose call no longer counts beside the bytes.
constexpr size_t kShortRowBytes = 512;

}  // namespace

void copyRectRgbFromRgb(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                        int32_t srcPitch)
{
    if (height <= 0 || width <= 0)
        return;
    const size_t n = static_cast<size_t>(width) * 3;
    const auto rows = static_cast<size_t>(height);
    if (n <= kShortRowBytes) {
        if (const VectorRowTable* vr = vectorRows()) {
            const ByteSpan d = rowsSpan(dst, dstPitch, n, rows), s = rowsSpan(src, srcPitch, n, rows);
            if (d.hi <= s.lo || s.hi <= d.lo) {
                vr->copyRows(dst, dstPitch, src, srcPitch, n, rows);
                return;
            }
        }
    }
    // Overlapping rows (a picture moved within itself) keep memmove's
    // order, row by row from the first.
    ptrdiff_t dRow = 0, sRow = 0;
    for (int32_t j = 0; j < height; ++j) {
        std::memmove(dst + dRow, src + sRow, n);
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
