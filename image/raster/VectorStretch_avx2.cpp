// The AVX2 noise and stretch rows; this unit alone is built with the AVX2 instruction set and
// runs only when the processor reports it.
#if defined(__AVX2__)

#include "image/raster/VectorIsaAvx2.h"
#include "image/raster/VectorStretchKernels.h"

namespace nuvo::image {
namespace {

// AVX2 implies SSSE3, whose byte shuffle these use on 16-byte halves.
template <int Loads>
void shuffleChunksAvx2(uint8_t* out, size_t outStep, const uint8_t* row, const ptrdiff_t* base, const uint8_t* masks,
                       size_t chunks)
{
    for (size_t c = 0; c < chunks; ++c) {
        const uint8_t* p = row + base[c];
        const uint8_t* m = masks + 16 * Loads * c;
        __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
        if constexpr (Loads == 2)
            v = _mm_or_si128(v, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 16))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c * outStep), v);
    }
}

// lerp(a, b, t) per 16-bit lane as in lerp16Lanes, a and b picked from the
// two windows of a register by the plan's shuffles.
inline __m256i planLanes(__m256i window, __m256i pick, __m256i frac, __m256i step)
{
    const __m256i a = _mm256_shuffle_epi8(window, pick);
    const __m256i d = _mm256_sub_epi16(_mm256_shuffle_epi8(window, _mm256_add_epi16(pick, step)), a);
    const __m256i high = _mm256_cmpgt_epi16(_mm256_setzero_si256(), frac);
    return _mm256_add_epi16(_mm256_add_epi16(a, _mm256_mulhi_epi16(d, frac)), _mm256_and_si256(high, d));
}

inline __m256i planWindows(const uint8_t* row, int32_t lo, int32_t hi)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + hi)), 1);
}

void columnsByPlanAvx2(uint8_t* out, const uint8_t* row, const ColumnPlanGroup* groups, size_t count, int bpp)
{
    const __m256i step = _mm256_set1_epi16(static_cast<short>(bpp));
    for (size_t i = 0; i < count; ++i) {
        const ColumnPlanGroup& g = groups[i];
        const __m256i a = planLanes(planWindows(row, g.base[0], g.base[1]),
                                    _mm256_load_si256(reinterpret_cast<const __m256i*>(g.pickA)),
                                    _mm256_load_si256(reinterpret_cast<const __m256i*>(g.fracA)), step);
        const __m256i b = planLanes(planWindows(row, g.base[2], g.base[3]),
                                    _mm256_load_si256(reinterpret_cast<const __m256i*>(g.pickB)),
                                    _mm256_load_si256(reinterpret_cast<const __m256i*>(g.fracB)), step);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), _mm256_packus_epi16(a, b));
    }
}

constexpr VectorStretchTable makeAvx2Table()
{
    VectorStretchTable t = makeStretchTable<Avx2>(RowLevel::Avx2);
    t.shuffleChunks = shuffleChunksAvx2<1>;
    t.shuffleChunks2 = shuffleChunksAvx2<2>;
    t.columnsByPlan = columnsByPlanAvx2;
    return t;
}

constexpr VectorStretchTable kAvx2Table = makeAvx2Table();

}  // namespace

const VectorStretchTable* avx2StretchTable()
{
    return &kAvx2Table;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorStretch.h"

namespace nuvo::image {
const VectorStretchTable* avx2StretchTable() { return nullptr; }
}  // namespace nuvo::image

#endif
