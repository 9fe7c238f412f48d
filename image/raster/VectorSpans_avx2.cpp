// The AVX2 span kernels; this unit alone is built with the AVX2 instruction
// set and runs only when the processor reports it. Pixels come in through the
// hardware gather.
#if defined(__AVX2__)

#include "image/raster/VectorSpansKernels.h"

#include <immintrin.h>

namespace nuvo::image {
namespace {

// Byte widening and narrowing work inside each 128-bit half; unpacking both
// halves and packing them again keeps the pixel order, and the per-pixel
// spreads unpack inside the same halves.
struct SpanAvx2 {
    using Reg = __m256i;
    static constexpr bool kGather = true;
    static constexpr int kLanes = 8;

    static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg iota() { return _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0); }
    static Reg set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Reg set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Reg add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg mullo32(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
    static Reg srai32(Reg a, int n) { return _mm256_srai_epi32(a, n); }
    static Reg srli32(Reg a, int n) { return _mm256_srli_epi32(a, n); }
    static Reg slli32(Reg a, int n) { return _mm256_slli_epi32(a, n); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    static Reg unpacklo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    static Reg or_(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    static Reg lo16(Reg v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static Reg hi16(Reg v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static Reg pack16(Reg lo, Reg hi) { return _mm256_packus_epi16(lo, hi); }
    static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg mulhi16s(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    static Reg mulhi16u(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg srai16(Reg a, int n) { return _mm256_srai_epi16(a, n); }
    static Reg srli16(Reg a, int n) { return _mm256_srli_epi16(a, n); }
    static Reg addsU8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }

    static Reg sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    using Fl = __m256;
    static Fl loadf(const float* p) { return _mm256_loadu_ps(p); }
    static Fl reciprocal(Fl w) { return _mm256_div_ps(_mm256_set1_ps(1.0f), w); }
    // trunc(clamp(double(u) * double(r), lo, hi)); max and min return their
    // second operand for a NaN, so NaN takes lo.
    static Reg project(Fl u, Fl r, double lo, double hi)
    {
        const __m256d vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi);
        auto half = [&](__m128 a, __m128 b) {
            const __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b));
            return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, vlo), vhi));
        };
        return _mm256_set_m128i(half(_mm256_extractf128_ps(u, 1), _mm256_extractf128_ps(r, 1)),
                                half(_mm256_castps256_ps128(u), _mm256_castps256_ps128(r)));
    }

    static Reg gather32(const uint8_t* base, Reg off)
    {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), off, 1);
    }
    // Four bytes per pixel: the highest-addressed pixel of the image is read
    // one byte early and shifted down, so no read passes the image's end.
    static Reg gatherRgb(const uint8_t* base, Reg off, int32_t lastOffset)
    {
        const Reg at = _mm256_min_epi32(off, _mm256_set1_epi32(lastOffset - 1));
        const Reg shift = _mm256_slli_epi32(_mm256_sub_epi32(off, at), 3);
        const Reg w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 1);
        return _mm256_and_si256(_mm256_srlv_epi32(w, shift), _mm256_set1_epi32(0xFFFFFF));
    }
    // Eight RGB pixels (24 bytes, nothing read or written beyond them) as
    // words with a zero top byte, and back, through byte shuffles.
    static Reg loadRgb(const uint8_t* p)
    {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));      // bytes 0-15
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));  // bytes 8-23
        const Reg both = _mm256_set_m128i(hi, lo);
        const Reg spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        return _mm256_shuffle_epi8(both, spread);
    }
    static void storeRgb(uint8_t* p, Reg v)
    {
        const Reg pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const Reg packed = _mm256_shuffle_epi8(v, pack);
        const __m128i lo = _mm256_castsi256_si128(packed), hi = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), lo);
        const uint32_t a = static_cast<uint32_t>(_mm_extract_epi32(lo, 2));
        std::memcpy(p + 8, &a, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), hi);
        const uint32_t b = static_cast<uint32_t>(_mm_extract_epi32(hi, 2));
        std::memcpy(p + 20, &b, 4);
    }
};

constexpr VectorSpanTable kAvx2Spans = makeSpanTable<SpanAvx2>(RowLevel::Avx2);

}  // namespace

const VectorSpanTable* avx2SpanTable()
{
    return &kAvx2Spans;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorSpans.h"

namespace nuvo::image {
const VectorSpanTable* avx2SpanTable() { return nullptr; }
}  // namespace nuvo::image

#endif
