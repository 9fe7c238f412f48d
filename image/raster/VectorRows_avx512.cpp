// The AVX-512 rows: the ARGB Add and AddScaled fills, the RGB colour fill and
// ARGB Normal compositing, which stream through memory with a few operations
// a register and gain from working a whole cache line at a time (measured:
// bench/results/raster_vs_pixman.md), and the row copy, whose byte masks take
// the short rows without a call. This unit alone is built with AVX512F
// and AVX512BW; its rows go into a copy of the AVX2 table, only where the
// processor reports both.
#if defined(__AVX512F__) && defined(__AVX512BW__)

#include "image/raster/VectorIsaAvx512.h"
#include "image/raster/VectorKernels.h"

namespace nuvo::image {

namespace {

// The row copy with the byte masks of AVX512BW: a row shorter than a
// register is one masked load and store, so no row takes a call.
void copyRowsAvx512(uint8_t* d, ptrdiff_t dPitch, const uint8_t* s, ptrdiff_t sPitch, size_t n, size_t rows)
{
    constexpr size_t K = Avx512::kBytes;
    if (n < K) {
        const __mmask64 m = (__mmask64(1) << n) - 1;
        for (; rows > 0; --rows, d += dPitch, s += sPitch)
            _mm512_mask_storeu_epi8(d, m, _mm512_maskz_loadu_epi8(m, s));
        return;
    }
    copyRowsV<Avx512>(d, dPitch, s, sPitch, n, rows);
}

}  // namespace

bool addAvx512Rows(VectorRowTable& t)
{
    t.level = RowLevel::Avx512;
    t.argbFill[1] = argbFillV<Avx512, 1>;
    t.argbFill[20] = argbFillV<Avx512, 20>;
    t.fillRgb = fillRgbV<Avx512>;
    t.compositeArgb = compositeArgbV<Avx512>;
    t.copyRows = copyRowsAvx512;
    return true;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorRows.h"

namespace nuvo::image {
bool addAvx512Rows(VectorRowTable&) { return false; }
}  // namespace nuvo::image

#endif
