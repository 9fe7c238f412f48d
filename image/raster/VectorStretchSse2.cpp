// The SSE2 noise and stretch rows (every x86-64 processor has them).
#if defined(__x86_64__) || defined(__SSE2__)

#include "image/raster/VectorIsaSse2.h"
#include "image/raster/VectorStretchKernels.h"

namespace nuvo::image {
namespace {

constexpr VectorStretchTable kSse2Table = makeStretchTable<Sse2>(RowLevel::Sse2);

}  // namespace

const VectorStretchTable* sse2StretchTable()
{
    return &kSse2Table;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorStretch.h"

namespace nuvo::image {
const VectorStretchTable* sse2StretchTable() { return nullptr; }
}  // namespace nuvo::image

#endif
