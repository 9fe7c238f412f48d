#include "image/raster/VectorStretch.h"

namespace nuvo::image {

const VectorStretchTable* vectorStretch()
{
    static const VectorStretchTable* const tables[3] = {
        nullptr,
        detectedRowLevel() >= RowLevel::Sse2 ? sse2StretchTable() : nullptr,
        detectedRowLevel() >= RowLevel::Avx2 ? avx2StretchTable() : nullptr,
    };
    return tables[static_cast<int>(rowLevel())];
}

}  // namespace nuvo::image
