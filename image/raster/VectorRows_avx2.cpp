// The AVX2 rows; this unit alone is built with the AVX2 instruction set and
// runs only when the processor reports it.
#if defined(__AVX2__)

#include "image/raster/VectorIsaAvx2.h"
#include "image/raster/VectorKernels.h"

namespace nuvo::image {
namespace {

constexpr VectorRowTable kAvx2Table = makeRowTable<Avx2>(RowLevel::Avx2);

}  // namespace

const VectorRowTable* avx2RowTable()
{
    return &kAvx2Table;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorRows.h"

namespace nuvo::image {
const VectorRowTable* avx2RowTable() { return nullptr; }
}  // namespace nuvo::image

#endif
