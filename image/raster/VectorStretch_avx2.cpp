// The AVX2 noise and stretch rows; this unit alone is built with the AVX2 instruction set and
// runs only when the processor reports it.
#if defined(__AVX2__)

#include "image/raster/VectorStretchKernels.h"

#include <immintrin.h>

namespace nuvo::image {
namespace {

// Byte widening and narrowing work inside each 128-bit half; unpacking both
// halves and packing them again keeps the byte order, which is all the
// kernels rely on.
struct Avx2 {
    using Reg = __m256i;
    static constexpr size_t kBytes = 32;

    static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Reg set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Reg lo16(Reg v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static Reg hi16(Reg v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static Reg pack16(Reg lo, Reg hi) { return _mm256_packus_epi16(lo, hi); }
    static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg subs16(Reg a, Reg b) { return _mm256_subs_epu16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg min16(Reg a, Reg b) { return _mm256_min_epu16(a, b); }
    static Reg max16(Reg a, Reg b) { return _mm256_max_epu16(a, b); }
    static Reg cmpeq16(Reg a, Reg b) { return _mm256_cmpeq_epi16(a, b); }
    static Reg cmpgt16(Reg a, Reg b) { return _mm256_cmpgt_epi16(a, b); }
    static Reg srli16(Reg a, int n) { return _mm256_srli_epi16(a, n); }
    static Reg srli32(Reg a, int n) { return _mm256_srli_epi32(a, n); }
    static Reg slli32(Reg a, int n) { return _mm256_slli_epi32(a, n); }
    static Reg or_(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    static Reg addsU8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg subsU8(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
    static Reg minU8(Reg a, Reg b) { return _mm256_min_epu8(a, b); }
    static Reg maxU8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    static Reg unpacklo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    using Fl = __m256;
    static Reg add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    static Reg widenLo32(Reg a) { return _mm256_unpacklo_epi16(a, _mm256_setzero_si256()); }
    static Reg widenHi32(Reg a) { return _mm256_unpackhi_epi16(a, _mm256_setzero_si256()); }
    static Reg packs32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
    static Fl toFloat(Reg a) { return _mm256_cvtepi32_ps(a); }
    static Fl fdiv(Fl a, Fl b) { return _mm256_div_ps(a, b); }
    static Reg truncInt(Fl a) { return _mm256_cvttps_epi32(a); }
    // Within each 128-bit half, as every other lane operation here.
    template <int K>
    static Fl broadcastPixel(Fl a)
    {
        return _mm256_shuffle_ps(a, a, K * 0x55);
    }
    static Reg loadRgb(const uint8_t* p)
    {
        uint32_t w[8];
        rgbToWords(p, w);
        rgbToWords(p + 12, w + 4);
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    }
    static void storeRgb(uint8_t* p, Reg v)
    {
        alignas(32) uint64_t q[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(q), v);
        wordsToRgb(p, q[0], q[1]);
        wordsToRgb(p + 12, q[2], q[3]);
    }
    static bool allOnes(Reg a) { return _mm256_movemask_epi8(a) == -1; }
    static Reg mulhiS16(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    static Reg xor_(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg sra32(Reg a, int n) { return _mm256_sra_epi32(a, _mm_cvtsi32_si128(n)); }
    static Reg lanes32() { return _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0); }
    static Reg mul32(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
};

constexpr VectorStretchTable kAvx2Table = makeStretchTable<Avx2>(RowLevel::Avx2);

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
