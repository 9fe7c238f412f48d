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
    static Reg loadRgb(const uint8_t* p)
    {
        uint32_t w[8];
        spanRgbToWords(p, w);
        spanRgbToWords(p + 12, w + 4);
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    }
    static void storeRgb(uint8_t* p, Reg v)
    {
        alignas(32) uint64_t q[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(q), v);
        spanWordsToRgb(p, q[0], q[1]);
        spanWordsToRgb(p + 12, q[2], q[3]);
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
