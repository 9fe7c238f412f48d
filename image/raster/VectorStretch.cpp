/*
 * Builds byte-shuffle plans for the stretch's x lerps and picks the stretch table of the active
 * row level. buildColumnPlan splits the count * bpp output bytes into blocks of 8, each given a
 * 16-byte window start, pick indices and fractions. vectorStretch fills its table of levels once,
 * from the detected level, on first call.
 */
#include "image/raster/VectorStretch.h"

#include <algorithm>
#include <cstdint>

namespace nuvo::image {

bool buildColumnPlan(ColumnPlanGroup* groups, const int64_t* xs, size_t count, int bpp, int width)
{
    // Windows stay between the first column read and the row's end.
    int64_t first = INT64_MAX;
    for (size_t i = 0; i < count; ++i)
        first = std::min(first, xs[i] >> 16);
    const int64_t rowBytes = int64_t(width) * bpp;
    const int64_t firstByte = first * bpp;
    if (count == 0 || rowBytes - firstByte < 16)
        return false;
    const size_t bytes = count * static_cast<size_t>(bpp);
    // Rounds up to whole groups of four blocks. For count 10 and bpp 3 that is 30 bytes, so (30 +
    // 31) / 32 * 4 = 4 blocks, and lanes 6 and 7 of block 3 are padding.
    const size_t blocks = (bytes + 31) / 32 * 4;
    for (size_t b = 0; b < blocks; ++b) {
        int64_t left[8], frac[8];
        int64_t lo = INT64_MAX, hi = 0;
        for (size_t k = 0; k < 8; ++k) {
            const size_t j = 8 * b + k;
            if (j >= bytes) {
                left[k] = -1;
                frac[k] = 0;
                continue;
            }
            const int64_t e = xs[j / static_cast<size_t>(bpp)];
            frac[k] = e & 0xFFFF;
            left[k] = (e >> 16) * bpp + static_cast<int64_t>(j % static_cast<size_t>(bpp));
            lo = std::min(lo, left[k]);
            hi = std::max(hi, left[k] + (frac[k] != 0 ? bpp : 0));
        }
        // The window starts at the block's lowest byte. It is pulled back so its 16 bytes end by
        // the row's end, but never before the first column read.
        const int64_t base = std::max(firstByte, std::min(lo, rowBytes - 16));
        // Fails when the highest byte read, including the right neighbour at a nonzero fraction,
        // lies beyond the window's 16 bytes.
        if (hi - base > 15)
            return false;
        ColumnPlanGroup& g = groups[b / 4];
        const size_t sub = b % 4, half = sub >> 1;
        uint8_t* pick = (sub & 1 ? g.pickB : g.pickA) + 16 * half;
        uint16_t* fr = (sub & 1 ? g.fracB : g.fracA) + 8 * half;
        for (size_t k = 0; k < 8; ++k) {
            pick[2 * k] = static_cast<uint8_t>(left[k] < 0 ? 0 : left[k] - base);
            // The 0x80 index makes the shuffle write zero there, so each picked byte widens to a
            // 16-bit lane.
            pick[2 * k + 1] = 0x80;
            fr[k] = static_cast<uint16_t>(frac[k]);
        }
        // Sub-blocks 0, 1, 2, 3 go to slots 0, 2, 1, 3, matching the order of base.
        g.base[(sub & 1) * 2 + half] = static_cast<int32_t>(base);
    }
    return true;
}

const VectorStretchTable* vectorStretch()
{
    static const VectorStretchTable* const tables[4] = {
        nullptr,
        detectedRowLevel() >= RowLevel::Sse2 ? sse2StretchTable() : nullptr,
        detectedRowLevel() >= RowLevel::Avx2 ? avx2StretchTable() : nullptr,
        // The AVX2 rows serve the AVX-512 level.
        detectedRowLevel() >= RowLevel::Avx512 ? avx2StretchTable() : nullptr,
    };
    // Indexed by the current level, so a level lowered below the detected one gets a lower level's
    // table, or null at the scalar level.
    return tables[static_cast<int>(rowLevel())];
}

}  // namespace nuvo::image
