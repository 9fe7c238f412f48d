// The AVX-512 rows: the ARGB Add and AddScaled fills, the RGB colour fill and
// ARGB Normal compositing, which stream through memory with a few operations
// a register and gain from working a whole cache line at a time (measured:
// bench/results/raster_vs_pixman.md). This unit alone is built with AVX512F
// and AVX512BW; its rows go into a copy of the AVX2 table, only where the
// processor reports both.
#if defined(__AVX512F__) && defined(__AVX512BW__)

#include "image/raster/VectorIsaAvx512.h"
#include "image/raster/VectorKernels.h"

namespace nuvo::image {

bool addAvx512Rows(VectorRowTable& t)
{
    t.level = RowLevel::Avx512;
    t.argbFill[1] = argbFillV<Avx512, 1>;
    t.argbFill[20] = argbFillV<Avx512, 20>;
    t.fillRgb = fillRgbV<Avx512>;
    t.compositeArgb = compositeArgbV<Avx512>;
    return true;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorRows.h"

namespace nuvo::image {
bool addAvx512Rows(VectorRowTable&) { return false; }
}  // namespace nuvo::image

#endif
