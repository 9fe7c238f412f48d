// The AVX2 lane operations the vector row families are written against.
// Only units built with the AVX2 instruction set include it; the unnamed
// namespace keeps their copies out of the baseline units.
#pragma once

#if !defined(__AVX2__)
#error "VectorIsaAvx2.h needs a unit built with the AVX2 instruction set"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    static Reg slli16(Reg a, int n) { return _mm256_slli_epi16(a, n); }
    static Reg srli32(Reg a, int n) { return _mm256_srli_epi32(a, n); }
    static Reg slli32(Reg a, int n) { return _mm256_slli_epi32(a, n); }
    static Reg or_(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    // The bytes of b where mask's byte has its top bit set, else those of a.
    static Reg blendBytes(Reg a, Reg b, Reg mask) { return _mm256_blendv_epi8(a, b, mask); }
    static Reg addsU8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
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
    // Eight RGB pixels as 32-bit words with a zero top byte, and back; exactly
    // the 24 bytes are read or written. The low half takes bytes 0-11 of a load
    // at p, the high half bytes 12-23 of a load at p + 8.
    static Reg loadRgb(const uint8_t* p)
    {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const Reg v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const Reg spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        return _mm256_shuffle_epi8(v, spread);
    }
    static void storeRgb(uint8_t* p, Reg v)
    {
        const Reg squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const Reg t = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, squeeze), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(t));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(t, 1));
    }
    static bool allOnes(Reg a) { return _mm256_movemask_epi8(a) == -1; }
    static bool allZero(Reg a) { return _mm256_testz_si256(a, a) != 0; }
    // Tests of the top byte (alpha) of every 32-bit lane.
    static bool alphaAllFull(Reg a) { return _mm256_testc_si256(a, _mm256_set1_epi32(int(0xFF000000u))) != 0; }
    static bool alphaAllZero(Reg a) { return _mm256_testz_si256(a, _mm256_set1_epi32(int(0xFF000000u))) != 0; }
    // Whether every alpha byte is 255, and whether every one is 0, from one
    // test (the compiler does not join two tests of the same registers).
    static void alphaClass(Reg a, bool& full, bool& zero)
    {
        asm("vptest %[mask], %[a]"
            : "=@ccc"(full), "=@ccz"(zero)
            : [mask] "x"(_mm256_set1_epi32(int(0xFF000000u))), [a] "x"(a));
    }
    static bool alphaAnyZero(Reg a)
    {
        return (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_setzero_si256()))) & 0x88888888u) != 0;
    }
    // table[i] of each 32-bit lane index i, zero-extended; the 32-bit loads
    // read 3 bytes past the entry, which the mode tables provide.
    static Reg gatherBytes(const uint8_t* table, Reg index)
    {
        return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 1),
                                _mm256_set1_epi32(0xFF));
    }
    static Reg mulhiS16(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    static Reg fromWords(const uint32_t* w)
    {
        return _mm256_setr_epi32(int(w[0]), int(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5]), int(w[6]), int(w[7]));
    }
    static Reg qwordsLo(const uint64_t* q)
    {
        return _mm256_setr_epi64x(int64_t(q[0]), int64_t(q[1]), int64_t(q[4]), int64_t(q[5]));
    }
    static Reg qwordsHi(const uint64_t* q)
    {
        return _mm256_setr_epi64x(int64_t(q[2]), int64_t(q[3]), int64_t(q[6]), int64_t(q[7]));
    }
    static Reg set64(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
    static Reg slli64(Reg a, int n) { return _mm256_slli_epi64(a, n); }
    static Reg unpacklo64(Reg a, Reg b) { return _mm256_unpacklo_epi64(a, b); }
    static Reg unpackhi64(Reg a, Reg b) { return _mm256_unpackhi_epi64(a, b); }
    static Reg xor_(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg sra32(Reg a, int n) { return _mm256_sra_epi32(a, _mm_cvtsi32_si128(n)); }
    static Reg lanes32() { return _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0); }
    static Reg mul32(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
    // The alpha byte of each pixel in both of its 16-bit lanes.
    static Reg alphaPerLane16(Reg a)
    {
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                                       3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    }
};

}  // namespace
}  // namespace nuvo::image
