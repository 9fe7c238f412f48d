// The SSE2 rows (every x86-64 processor has them).
#if defined(__x86_64__) || defined(__SSE2__)

#include "image/raster/VectorIsaSse2.h"
#include "image/raster/VectorKernels.h"

namespace nuvo::image {
namespace {

constexpr VectorRowTable kSse2Table = makeRowTable<Sse2>(RowLevel::Sse2);

}  // namespace

const VectorRowTable* sse2RowTable()
{
    return &kSse2Table;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorRows.h"

namespace nuvo::image {
const VectorRowTable* sse2RowTable() { return nullptr; }
}  // namespace nuvo::image

#endif
