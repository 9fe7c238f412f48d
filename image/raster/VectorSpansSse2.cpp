// The SSE2 span kernels (every x86-64 processor has them). SSE2 has no
// gather: the lanes form the offsets and plain loads fetch the pixels.
#if defined(__x86_64__) || defined(__SSE2__)

#include "image/raster/VectorSpansKernels.h"

#include <emmintrin.h>

namespace nuvo::image {
namespace {

// Four 32-bit lanes, one pixel each. With kGather false, nearestAffineV takes its scalar path and
// nearestAtV skips its vector loop, while the bilinear kernels still use gather32 and gatherRgb,
// which here are four scalar loads.
struct SpanSse2 {
    using Reg = __m128i;
    static constexpr bool kGather = false;
    static constexpr int kLanes = 4;

    static Reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Reg zero() { return _mm_setzero_si128(); }
    static Reg iota() { return _mm_set_epi32(3, 2, 1, 0); }
    static Reg set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Reg set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static Reg add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    // SSE2 has no 32-bit low multiply. _mm_mul_epu32 multiplies lanes 0 and 2 into 64-bit
    // products, and shifting by 32 does the same for lanes 1 and 3. The shuffles keep the low half
    // of each product, and the unpack interleaves them back into lane order 0, 1, 2, 3. The low 32
    // bits are the same for signed inputs, so negative pitches and wrapped positions still come
    // out right.
    static Reg mullo32(Reg a, Reg b)
    {
        const Reg even = _mm_mul_epu32(a, b);
        const Reg odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static Reg srai32(Reg a, int n) { return _mm_srai_epi32(a, n); }
    static Reg srli32(Reg a, int n) { return _mm_srli_epi32(a, n); }
    static Reg slli32(Reg a, int n) { return _mm_slli_epi32(a, n); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    static Reg unpacklo32(Reg a, Reg b) { return _mm_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm_unpackhi_epi32(a, b); }
    static Reg or_(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
    // Bytes 0-7 (pixels 0 and 1) and 8-15 (pixels 2 and 3), widened to 16 bits with zeros.
    static Reg lo16(Reg v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static Reg hi16(Reg v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    // Packs with unsigned saturation, the pixels of lo first.
    static Reg pack16(Reg lo, Reg hi) { return _mm_packus_epi16(lo, hi); }
    static Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg mulhi16s(Reg a, Reg b) { return _mm_mulhi_epi16(a, b); }
    static Reg mulhi16u(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    static Reg srai16(Reg a, int n) { return _mm_srai_epi16(a, n); }
    static Reg srli16(Reg a, int n) { return _mm_srli_epi16(a, n); }
    static Reg addsU8(Reg a, Reg b) { return _mm_adds_epu8(a, b); }

    static Reg sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    using Fl = __m128;
    static Fl loadf(const float* p) { return _mm_loadu_ps(p); }
    // An IEEE division rather than an approximate reciprocal, so each lane matches the scalar 1.0f
    // / ws[i] exactly.
    static Fl reciprocal(Fl w) { return _mm_div_ps(_mm_set1_ps(1.0f), w); }
    // trunc(clamp(double(u) * double(r), lo, hi)); max and min return their
    // second operand for a NaN, so NaN takes lo.
    static Reg project(Fl u, Fl r, double lo, double hi)
    {
        const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
        // Two floats per half are widened to double and multiplied. The truncating conversion
        // leaves two int32 results in the low 64 bits.
        auto half = [&](__m128 a, __m128 b) {
            const __m128d v = _mm_mul_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b));
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, vlo), vhi));
        };
        // movehl brings floats 2 and 3 down to the low positions, and the 64-bit unpack joins the
        // two pairs into lanes 0-3.
        return _mm_unpacklo_epi64(half(u, r), half(_mm_movehl_ps(u, u), _mm_movehl_ps(r, r)));
    }

    // The offsets are stored to an aligned stack array and each pixel is read with a 4-byte load.
    // _mm_set_epi32 takes the highest lane first, so o[0] ends up in lane 0.
    static Reg gather32(const uint8_t* base, Reg off)
    {
        alignas(16) int32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
        return _mm_set_epi32(static_cast<int>(spanPixel<4>(base + o[3])), static_cast<int>(spanPixel<4>(base + o[2])),
                             static_cast<int>(spanPixel<4>(base + o[1])), static_cast<int>(spanPixel<4>(base + o[0])));
    }
    // Each pixel goes through spanRgbAt, so only the pixel at the last offset is read with three
    // bytes.
    static Reg gatherRgb(const uint8_t* base, Reg off, int32_t last)
    {
        alignas(16) int32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
        return _mm_set_epi32(static_cast<int>(spanRgbAt(base, o[3], last)), static_cast<int>(spanRgbAt(base, o[2], last)),
                             static_cast<int>(spanRgbAt(base, o[1], last)), static_cast<int>(spanRgbAt(base, o[0], last)));
    }
    // Reads exactly 12 bytes (four RGB pixels) into four lanes, each with a zero top byte.
    static Reg loadRgb(const uint8_t* p)
    {
        uint32_t w[4];
        spanRgbToWords(p, w);
        return _mm_set_epi32(int(w[3]), int(w[2]), int(w[1]), int(w[0]));
    }
    static void storeRgb(uint8_t* p, Reg v)
    {
        // The low and high 64 bits (two lanes each) are written back as 12 bytes, and the top byte
        // of each lane is dropped.
        spanWordsToRgb(p, uint64_t(_mm_cvtsi128_si64(v)), uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))));
    }
};

// Built at compile time from this lane type.
constexpr VectorSpanTable kSse2Spans = makeSpanTable<SpanSse2>(RowLevel::Sse2);

}  // namespace

const VectorSpanTable* sse2SpanTable()
{
    return &kSse2Spans;
}

}  // namespace nuvo::image

#else

#include "image/raster/VectorSpans.h"

namespace nuvo::image {
// Without SSE2 there is no table, so vectorSpans() leaves that level null.
const VectorSpanTable* sse2SpanTable() { return nullptr; }
}  // namespace nuvo::image

#endif
