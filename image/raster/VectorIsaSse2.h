// The SSE2 lane operations the vector row families are written against.
// Baseline units only; the unnamed namespace keeps every unit's copy its own.
#pragma once

#if defined(__x86_64__) || defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nuvo::image {
namespace {

// Four 32-bit pixels, eight 16-bit lanes or sixteen bytes per register; the kernels call these by
// name at every level.
struct Sse2 {
    using Reg = __m128i;
    static constexpr size_t kBytes = 16;

    static Reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Reg zero() { return _mm_setzero_si128(); }
    // The cast keeps the bits, so 0xFF00 becomes -256 and still fills each lane with 0xFF00.
    static Reg set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Reg set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    // Zero-extends the low eight bytes to 16-bit lanes; hi16 does the high eight.
    static Reg lo16(Reg v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static Reg hi16(Reg v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    // Unsigned saturation: lanes above 255 become 255 and negative ones 0.
    static Reg pack16(Reg lo, Reg hi) { return _mm_packus_epi16(lo, hi); }
    static Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    // Saturates at zero, so 3 - 5 gives 0; or-ing both orders gives the absolute difference.
    static Reg subs16(Reg a, Reg b) { return _mm_subs_epu16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    // The high 16 bits of the unsigned product; with 0x8081 and a shift of 7 this is floor(x /
    // 255).
    static Reg mulhi16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    // Lane values stay below 32768, so the signed forms order them right.
    static Reg min16(Reg a, Reg b) { return _mm_min_epi16(a, b); }
    static Reg max16(Reg a, Reg b) { return _mm_max_epi16(a, b); }
    static Reg cmpeq16(Reg a, Reg b) { return _mm_cmpeq_epi16(a, b); }
    static Reg cmpgt16(Reg a, Reg b) { return _mm_cmpgt_epi16(a, b); }
    static Reg srli16(Reg a, int n) { return _mm_srli_epi16(a, n); }
    static Reg slli16(Reg a, int n) { return _mm_slli_epi16(a, n); }
    static Reg srli32(Reg a, int n) { return _mm_srli_epi32(a, n); }
    static Reg slli32(Reg a, int n) { return _mm_slli_epi32(a, n); }
    static Reg or_(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
    static Reg addsU8(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm_add_epi8(a, b); }
    static Reg subsU8(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
    static Reg minU8(Reg a, Reg b) { return _mm_min_epu8(a, b); }
    static Reg maxU8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    static Reg unpacklo32(Reg a, Reg b) { return _mm_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm_unpackhi_epi32(a, b); }
    using Fl = __m128;
    static Reg add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    static Reg widenLo32(Reg a) { return _mm_unpacklo_epi16(a, _mm_setzero_si128()); }
    static Reg widenHi32(Reg a) { return _mm_unpackhi_epi16(a, _mm_setzero_si128()); }
    // Signed saturation of 32-bit lanes into 16 bits.
    static Reg packs32(Reg a, Reg b) { return _mm_packs_epi32(a, b); }
    static Fl toFloat(Reg a) { return _mm_cvtepi32_ps(a); }
    static Fl fdiv(Fl a, Fl b) { return _mm_div_ps(a, b); }
    // Truncates toward zero.
    static Reg truncInt(Fl a) { return _mm_cvttps_epi32(a); }
    template <int K>
    static Fl broadcastPixel(Fl a)
    {
        // K * 0x55 repeats K in all four 2-bit selectors; K 2 gives 0xAA, which picks element 2
        // four times.
        return _mm_shuffle_ps(a, a, K * 0x55);
    }
    // Four RGB pixels as 32-bit words with a zero top byte, and back; exactly
    // the 12 bytes are read or written. Within each 64-bit half the two pixels
    // move by one byte.
    static Reg loadRgb(const uint8_t* p)
    {
        const Reg a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));                          // bytes 0-7
        // The 8-byte load at p + 4 covers bytes 4-11; shifting it by 16 bits leaves bytes 6-11,
        // pixels 2 and 3, in its low six bytes.
        const Reg b = _mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4)), 16);  // bytes 6-11
        const Reg q = _mm_unpacklo_epi64(a, b);
        // Each 64-bit half holds two packed pixels; the first keeps its low three bytes, and the
        // second moves up one byte into bytes 4-6, leaving every top byte zero.
        return _mm_or_si128(_mm_and_si128(q, _mm_set1_epi64x(0xFFFFFF)),
                            _mm_and_si128(_mm_slli_epi64(q, 8), _mm_set1_epi64x(0x00FFFFFF00000000)));
    }
    static void storeRgb(uint8_t* p, Reg v)
    {
        // The reverse move: each pixel pair is packed into the low six bytes of its 64-bit half.
        const Reg q = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0xFFFFFF)),
                                   _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0xFFFFFF000000)));
        // The high half's six bytes are placed at bytes 6-11 after the low half's six bytes.
        const Reg r = _mm_or_si128(_mm_move_epi64(q), _mm_slli_si128(_mm_srli_si128(q, 8), 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), r);
        // Bytes 8-11 of r are written with a 4-byte copy, so no byte past the 12 is touched.
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(r, 8)));
        std::memcpy(p + 8, &last, 4);
    }
    // movemask collects each byte's top bit, so this test is exact for comparison results whose
    // bytes are 0 or 0xFF.
    static bool allOnes(Reg a) { return _mm_movemask_epi8(a) == 0xFFFF; }
    static bool allZero(Reg a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
    // Tests of the top byte (alpha) of every 32-bit lane.
    static bool alphaAllFull(Reg a) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_set1_epi8(-1))) & 0x8888) == 0x8888; }
    // 0x8888 keeps the bits of bytes 3, 7, 11 and 15, the alpha byte of each pixel.
    static bool alphaAllZero(Reg a) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) & 0x8888) == 0x8888; }
    static bool alphaAnyZero(Reg a) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) & 0x8888) != 0; }
    static Reg mulhiS16(Reg a, Reg b) { return _mm_mulhi_epi16(a, b); }
    static Reg fromWords(const uint32_t* w) { return _mm_setr_epi32(int(w[0]), int(w[1]), int(w[2]), int(w[3])); }
    // _mm_set_epi64x takes the high half first, so q[0] lands in the low half.
    static Reg qwordsLo(const uint64_t* q) { return _mm_set_epi64x(int64_t(q[1]), int64_t(q[0])); }
    static Reg qwordsHi(const uint64_t* q) { return _mm_set_epi64x(int64_t(q[3]), int64_t(q[2])); }
    static Reg set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    static Reg slli64(Reg a, int n) { return _mm_slli_epi64(a, n); }
    static Reg unpacklo64(Reg a, Reg b) { return _mm_unpacklo_epi64(a, b); }
    static Reg unpackhi64(Reg a, Reg b) { return _mm_unpackhi_epi64(a, b); }
    static Reg xor_(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    // The count comes from a register; counts above 31 fill each lane with its sign bit.
    static Reg sra32(Reg a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
    static Reg lanes32() { return _mm_set_epi32(3, 2, 1, 0); }
    // Even and odd lanes through the 64-bit products.
    static Reg mul32(Reg a, Reg b)
    {
        // SSE2 has no 32-bit low multiply. _mm_mul_epu32 multiplies lanes 0 and 2, and shifting by
        // 32 brings lanes 1 and 3 into those slots.
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        // Selector (0, 0, 2, 0) moves the low words of both products to lanes 0 and 1;
        // interleaving them gives lanes 0-3 in order.
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
};

}  // namespace
}  // namespace nuvo::image

#endif
