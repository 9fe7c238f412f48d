// The AVX-512 lane operations (512-bit registers, byte and word operations of
// AVX512BW) for the rows that gain from the wider registers. Only units built
// with that instruction set include it; the unnamed namespace keeps their
// copies out of the other units. Comparisons give all-ones lanes as the other
// levels do, so the kernels read the same at every level.
#pragma once

#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "VectorIsaAvx512.h needs a unit built with the AVX512F and AVX512BW instruction sets"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace nuvo::image {
namespace {

// GCC 12's unmasked forms of some operations start from an undefined
// register and then warn that it may be used uninitialised; those go through
// their zero-masking forms with every lane selected (the same instruction).
constexpr __mmask16 kAll16 = 0xFFFF;

struct Avx512 {
    using Reg = __m512i;
    using Fl = __m512;
    static constexpr size_t kBytes = 64;

    static Reg load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
    static Reg zero() { return _mm512_setzero_si512(); }
    // The first n (below 16) 32-bit words at p, the others fill; stores of
    // the first n words. The lanes left out are not touched in memory.
    static __mmask16 firstWords(size_t n) { return static_cast<__mmask16>((1u << n) - 1); }
    static Reg loadFirst(const uint8_t* p, size_t n, uint32_t fill)
    {
        return _mm512_mask_loadu_epi32(_mm512_set1_epi32(static_cast<int>(fill)), firstWords(n), p);
    }
    static void storeFirst(uint8_t* p, size_t n, Reg v) { _mm512_mask_storeu_epi32(p, firstWords(n), v); }
    static Reg set16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    static Reg set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static Reg add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
    static Reg subs16(Reg a, Reg b) { return _mm512_subs_epu16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }
    static Reg min16(Reg a, Reg b) { return _mm512_min_epu16(a, b); }
    static Reg max16(Reg a, Reg b) { return _mm512_max_epu16(a, b); }
    static Reg cmpeq16(Reg a, Reg b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static Reg cmpgt16(Reg a, Reg b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static Reg srli16(Reg a, int n) { return _mm512_srli_epi16(a, static_cast<unsigned>(n)); }
    static Reg slli16(Reg a, int n) { return _mm512_slli_epi16(a, static_cast<unsigned>(n)); }
    static Reg srli32(Reg a, int n) { return _mm512_maskz_srli_epi32(kAll16, a, static_cast<unsigned>(n)); }
    static Reg slli32(Reg a, int n) { return _mm512_maskz_slli_epi32(kAll16, a, static_cast<unsigned>(n)); }
    static Reg or_(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm512_maskz_andnot_epi32(kAll16, a, b); }
    // The bytes of b where mask's byte has its top bit set, else those of a.
    static Reg blendBytes(Reg a, Reg b, Reg mask) { return _mm512_mask_blend_epi8(_mm512_movepi8_mask(mask), a, b); }
    static Reg addsU8(Reg a, Reg b) { return _mm512_adds_epu8(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm512_add_epi8(a, b); }
    static Reg subsU8(Reg a, Reg b) { return _mm512_subs_epu8(a, b); }
    static Reg minU8(Reg a, Reg b) { return _mm512_min_epu8(a, b); }
    static Reg maxU8(Reg a, Reg b) { return _mm512_max_epu8(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1)); }
    static Reg add32(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
    static Reg sub32(Reg a, Reg b) { return _mm512_sub_epi32(a, b); }
    static Fl toFloat(Reg a) { return _mm512_maskz_cvtepi32_ps(kAll16, a); }
    static Fl fdiv(Fl a, Fl b) { return _mm512_div_ps(a, b); }
    static Reg truncInt(Fl a) { return _mm512_maskz_cvttps_epi32(kAll16, a); }
    static bool allOnes(Reg a) { return _mm512_cmpneq_epi32_mask(a, _mm512_set1_epi32(-1)) == 0; }
    static bool allZero(Reg a) { return _mm512_test_epi32_mask(a, a) == 0; }
    // Tests of the top byte (alpha) of every 32-bit lane: a pixel is opaque
    // exactly when its word is at least 0xFF000000.
    static bool alphaAllFull(Reg a) { return _mm512_cmplt_epu32_mask(a, _mm512_set1_epi32(int(0xFF000000u))) == 0; }
    static bool alphaAllZero(Reg a) { return _mm512_test_epi32_mask(a, _mm512_set1_epi32(int(0xFF000000u))) == 0; }
    static bool alphaAnyZero(Reg a) { return _mm512_testn_epi32_mask(a, _mm512_set1_epi32(int(0xFF000000u))) != 0; }
};

}  // namespace
}  // namespace nuvo::image
