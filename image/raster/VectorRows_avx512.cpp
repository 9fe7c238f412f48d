// The AVX-512 rows: the ARGB Add and AddScaled fills and the RGB colour fill,
// which stream through the destination with a few operations a register and
// gain from working a whole cache line at a time. This unit alone is built with AVX512F and
// AVX512BW; its rows are put into a copy of the AVX2 table, and only where
// the processor reports both.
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
