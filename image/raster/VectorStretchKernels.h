// Noise and stretch row kernels over a lane type V, instantiated by the
// per-level translation units (VectorStretchSse2.cpp, VectorStretch_avx2.cpp).
// Everything has internal linkage, as in VectorKernels.h, whose lane helpers
// these kernels share. V adds to the row kernels' lane type:
//   lanes32(): 0, 1, 2, ... in the 32-bit lanes;
//   mul32(a, b): low 32 bits of each lane product;
//   xor_(a, b); sra32(a, n): arithmetic shift of every lane by n;
//   mulhiS16(a, b): signed high halves of the 16-bit lane products;
//   fromWords(w): the lanes set from kBytes / 4 words (built from scalars, so
//   words just computed need not pass through memory);
//   qwordsLo(q), qwordsHi(q): 64-bit lanes from the words of the pixels that
//   lo16 and hi16 widen (SSE2: 0, 1 and 2, 3; AVX2: 0, 1, 4, 5 and 2, 3, 6, 7);
//   set64, slli64, unpacklo64, unpackhi64: 64-bit lane forms.
//
// lerp(a, b, t) = a + floor((b - a) * t / 65536) for a 16-bit fraction t runs
// in signed 16-bit lanes: with t read as signed (t - 65536 from 32768 on), the
// signed high product gives floor((b - a) * t / 65536) - (b - a) there, so
// b - a is added back in those lanes (exact, as b - a is a whole number).
#pragma once

#include "image/raster/VectorKernels.h"
#include "image/raster/VectorStretch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nuvo::image {
namespace {

// The noise hash, repeated so that this unit links no inline function built
// for another instruction set.
inline uint32_t tailNoiseHash(uint32_t v)
{
    v = v ^ 61u ^ (v >> 16);
    v = v * 9u;
    v = v ^ (v >> 4);
    v = v * 0x27D4EB2Du;
    v = v ^ (v >> 15);
    return v;
}

template <class V>
typename V::Reg noiseHashLanes(typename V::Reg v)
{
    v = V::xor_(V::xor_(v, V::set32(61u)), V::srli32(v, 16));
    v = V::add32(v, V::slli32(v, 3));
    v = V::xor_(v, V::srli32(v, 4));
    v = V::mul32(v, V::set32(0x27D4EB2Du));
    return V::xor_(v, V::srli32(v, 15));
}

// The source words of hashes base + k for the lanes of one register.
template <class V>
typename V::Reg noiseWordLanes(typename V::Reg index, const NoiseLanes& lanes)
{
    const auto n = noiseHashLanes<V>(index);
    const auto byte = V::set32(0xFF);
    auto w = V::set32(lanes.constWord);
    for (int c = 0; c < 4; ++c) {
        if (lanes.shift[c] < 32)
            w = V::or_(w, V::slli32(V::and_(V::sra32(n, static_cast<int>(lanes.shift[c])), byte), 8 * c));
    }
    return w;
}

template <class V, class Store>
void noiseGroups(size_t count, uint32_t base, const NoiseLanes& lanes, Store store)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto step = V::set32(static_cast<uint32_t>(kPx));
    auto index = V::add32(V::set32(base), V::lanes32());
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        store(i, noiseWordLanes<V>(index, lanes), kPx);
        index = V::add32(index, step);
    }
    if (i < count)
        store(i, noiseWordLanes<V>(index, lanes), count - i);
}

template <class V>
void noiseWordsV(uint8_t* out, size_t count, uint32_t base, const NoiseLanes& lanes)
{
    noiseGroups<V>(count, base, lanes, [&](size_t i, typename V::Reg w, size_t n) {
        if (n == V::kBytes / 4) {
            V::store(out + 4 * i, w);
        } else {
            alignas(32) uint8_t tmp[V::kBytes];
            V::store(tmp, w);
            std::memcpy(out + 4 * i, tmp, 4 * n);
        }
    });
}

template <class V>
void noiseRgbV(uint8_t* out, size_t count, uint32_t base, const NoiseLanes& lanes)
{
    noiseGroups<V>(count, base, lanes, [&](size_t i, typename V::Reg w, size_t n) {
        if (n == V::kBytes / 4) {
            V::storeRgb(out + 3 * i, w);
        } else {
            alignas(32) uint8_t tmp[V::kBytes];
            V::storeRgb(tmp, w);
            std::memcpy(out + 3 * i, tmp, 3 * n);
        }
    });
}

template <class V>
void storeColourKeepAlphaV(uint8_t* d, const uint8_t* s, size_t count)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto alpha = V::set32(0xFF000000u);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx)
        V::store(d + 4 * i, V::or_(V::and_(V::load(d + 4 * i), alpha), V::andnot(alpha, V::load(s + 4 * i))));
    for (; i < count; ++i)
        std::memcpy(d + 4 * i, s + 4 * i, 3);
}

template <class V>
void packRgbV(uint8_t* out, const uint8_t* s, size_t count)
{
    constexpr size_t kPx = V::kBytes / 4;
    size_t i = 0;
    for (; i + kPx <= count; i += kPx)
        V::storeRgb(out + 3 * i, V::load(s + 4 * i));
    for (; i < count; ++i)
        std::memcpy(out + 3 * i, s + 4 * i, 3);
}

template <class V>
void unpackRgbKeepAlphaV(uint8_t* d, const uint8_t* s, size_t count)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto alpha = V::set32(0xFF000000u);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx)
        V::store(d + 4 * i, V::or_(V::and_(V::load(d + 4 * i), alpha), V::loadRgb(s + 3 * i)));
    for (; i < count; ++i)
        std::memcpy(d + 4 * i, s + 3 * i, 3);
}

template <class V>
void expandRgbV(uint8_t* d, const uint8_t* s, size_t count, int alpha)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto a = V::set32(static_cast<uint32_t>(alpha) << 24);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx)
        V::store(d + 4 * i, V::or_(V::loadRgb(s + 3 * i), a));
    for (; i < count; ++i) {
        std::memcpy(d + 4 * i, s + 3 * i, 3);
        d[4 * i + 3] = static_cast<uint8_t>(alpha);
    }
}

template <class V>
void copyArgbScaledAlphaV(uint8_t* d, const uint8_t* s, size_t count, int alpha)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto colour = V::set32(0x00FFFFFFu);
    const auto va = V::set32(static_cast<uint32_t>(alpha));
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        const auto sv = V::load(s + 4 * i);
        // s.alpha * alpha <= 65025 in the low 16 bits of each word.
        const auto a = Lanes<V>::div255(V::mullo16(V::srli32(sv, 24), va));
        V::store(d + 4 * i, V::or_(V::and_(sv, colour), V::slli32(a, 24)));
    }
    for (; i < count; ++i) {
        std::memcpy(d + 4 * i, s + 4 * i, 3);
        d[4 * i + 3] = static_cast<uint8_t>(s[4 * i + 3] * alpha / 255);
    }
}

template <class V>
void mixRgbBySourceAlphaV(uint8_t* d, const uint8_t* s, size_t count)
{
    using L = Lanes<V>;
    constexpr size_t kPx = V::kBytes / 4;
    const auto k256 = V::set16(256);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        const auto dv = V::loadRgb(d + 3 * i);
        const auto sv = V::load(s + 4 * i);
        typename V::Reg w0, w1;
        spreadPixels<V>(V::srli32(sv, 24), w0, w1);
        V::storeRgb(d + 3 * i, V::pack16(L::mix(V::lo16(dv), V::lo16(sv), w0, V::sub16(k256, w0)),
                                         L::mix(V::hi16(dv), V::hi16(sv), w1, V::sub16(k256, w1))));
    }
    for (; i < count; ++i) {
        const int a = s[4 * i + 3];
        for (int c = 0; c < 3; ++c)
            d[3 * i + c] = static_cast<uint8_t>(tailBlend256(d[3 * i + c], s[4 * i + c], a));
    }
}

template <class V>
typename V::Reg lerp16Lanes(typename V::Reg a, typename V::Reg b, typename V::Reg t)
{
    const auto diff = V::sub16(b, a);
    const auto high = V::cmpgt16(V::zero(), t);
    return V::add16(V::add16(a, V::mulhiS16(diff, t)), V::and_(high, diff));
}

inline uint32_t loadPixel3(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

inline uint32_t loadPixel4(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int tailLerp16(int a, int b, int t) { return a + (((b - a) * t) >> 16); }

// One group of kPx bilinear samples as 32-bit words (B, G, R[, A]).
// Both neighbours of a sample as one 64-bit word: the left pixel in the low
// Bpp bytes, the right one (the left again at fraction 0) above it. Columns
// below wide are read with one 8-byte load.
template <int Bpp>
inline uint64_t neighbourPair(const uint8_t* row, ptrdiff_t off0, bool right, bool inside)
{
    constexpr uint64_t kMask = Bpp == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
    uint64_t v;
    if (inside) {
        std::memcpy(&v, row + off0, 8);
        if (right)
            return v;
    } else {
        v = Bpp == 3 ? loadPixel3(row + off0) : loadPixel4(row + off0);
        if (right)
            return v | uint64_t(Bpp == 3 ? loadPixel3(row + off0 + Bpp) : loadPixel4(row + off0 + Bpp)) << (8 * Bpp);
    }
    v &= kMask;
    return v | v << (8 * Bpp);
}

// One group of kPx bilinear samples as 32-bit words (B, G, R[, A]). The pair
// words are set into lanes as the widened pixels expect them: each 128-bit
// half holds two pairs, whose 16-bit forms [left, right] are regrouped into
// the left pixels and the right pixels by 64-bit unpacks.
template <class V, int Bpp>
typename V::Reg smoothGroup(const uint8_t* top, const uint8_t* bottom, typename V::Reg fyLo, typename V::Reg fyHi,
                            const int64_t* xs, int64_t wide)
{
    constexpr size_t kPx = V::kBytes / 4;
    alignas(32) uint64_t tq[kPx], bq[kPx];
    alignas(32) uint32_t fx[kPx];
    // Unrolled, so the words stay in registers on their way into the lanes.
#pragma GCC unroll 8
    for (size_t k = 0; k < kPx; ++k) {
        const int64_t e = xs[k];
        const ptrdiff_t off0 = static_cast<ptrdiff_t>(e >> 16) * Bpp;
        const uint32_t f = static_cast<uint32_t>(e & 0xFFFF);
        const bool inside = (e >> 16) < wide;
        fx[k] = f;
        tq[k] = neighbourPair<Bpp>(top, off0, f != 0, inside);
        bq[k] = neighbourPair<Bpp>(bottom, off0, f != 0, inside);
    }
    typename V::Reg fxLo, fxHi;
    spreadPixels<V>(V::fromWords(fx), fxLo, fxHi);
    // RGB pairs: the right pixel from byte 3 up to byte 4 up.
    auto align = [](typename V::Reg q) {
        if constexpr (Bpp == 3)
            return V::or_(V::and_(q, V::set64(0xFFFFFFu)), V::and_(V::slli64(q, 8), V::set64(0x00FFFFFF00000000u)));
        else
            return q;
    };
    auto half = [&](typename V::Reg tPairs, typename V::Reg bPairs, typename V::Reg f, typename V::Reg fy) {
        const auto tl = V::lo16(tPairs), th = V::hi16(tPairs);
        const auto bl = V::lo16(bPairs), bh = V::hi16(bPairs);
        return lerp16Lanes<V>(lerp16Lanes<V>(V::unpacklo64(tl, th), V::unpackhi64(tl, th), f),
                              lerp16Lanes<V>(V::unpacklo64(bl, bh), V::unpackhi64(bl, bh), f), fy);
    };
    const auto lo = half(align(V::qwordsLo(tq)), align(V::qwordsLo(bq)), fxLo, fyLo);
    const auto hi = half(align(V::qwordsHi(tq)), align(V::qwordsHi(bq)), fxHi, fyHi);
    return V::pack16(lo, hi);
}

template <class V, int Bpp>
void smoothRowV(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int fy, const int64_t* xs, size_t count,
                int width)
{
    // 8 bytes from column x stay inside the row while x * Bpp + 8 <= width * Bpp.
    const int64_t wide = int64_t(width) * Bpp >= 8 ? (int64_t(width) * Bpp - 8) / Bpp + 1 : 0;
    constexpr size_t kPx = V::kBytes / 4;
    typename V::Reg fyLo, fyHi;
    spreadPixels<V>(V::set32(static_cast<uint32_t>(fy)), fyLo, fyHi);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        const auto v = smoothGroup<V, Bpp>(top, bottom, fyLo, fyHi, xs + i, wide);
        if constexpr (Bpp == 3)
            V::storeRgb(out + 3 * i, v);
        else
            V::store(out + 4 * i, v);
    }
    for (; i < count; ++i) {
        const int64_t e = xs[i];
        const ptrdiff_t off0 = static_cast<ptrdiff_t>(e >> 16) * Bpp;
        const int f = static_cast<int>(e & 0xFFFF);
        const ptrdiff_t off1 = off0 + (f != 0 ? Bpp : 0);
        for (int c = 0; c < Bpp; ++c) {
            const int t = tailLerp16(top[off0 + c], top[off1 + c], f);
            const int b = tailLerp16(bottom[off0 + c], bottom[off1 + c], f);
            out[Bpp * i + static_cast<size_t>(c)] = static_cast<uint8_t>(tailLerp16(t, b, fy));
        }
    }
}

// One group of kPx samples along x of a single row (the top row of
// smoothGroup alone).
template <class V, int Bpp>
typename V::Reg columnsGroup(const uint8_t* row, const int64_t* xs, int64_t wide)
{
    constexpr size_t kPx = V::kBytes / 4;
    alignas(32) uint64_t q[kPx];
    alignas(32) uint32_t fx[kPx];
#pragma GCC unroll 8
    for (size_t k = 0; k < kPx; ++k) {
        const int64_t e = xs[k];
        const uint32_t f = static_cast<uint32_t>(e & 0xFFFF);
        fx[k] = f;
        q[k] = neighbourPair<Bpp>(row, static_cast<ptrdiff_t>(e >> 16) * Bpp, f != 0, (e >> 16) < wide);
    }
    typename V::Reg fxLo, fxHi;
    spreadPixels<V>(V::fromWords(fx), fxLo, fxHi);
    auto align = [](typename V::Reg v) {
        if constexpr (Bpp == 3)
            return V::or_(V::and_(v, V::set64(0xFFFFFFu)), V::and_(V::slli64(v, 8), V::set64(0x00FFFFFF00000000u)));
        else
            return v;
    };
    auto half = [](typename V::Reg pairs, typename V::Reg f) {
        const auto l = V::lo16(pairs), h = V::hi16(pairs);
        return lerp16Lanes<V>(V::unpacklo64(l, h), V::unpackhi64(l, h), f);
    };
    return V::pack16(half(align(V::qwordsLo(q)), fxLo), half(align(V::qwordsHi(q)), fxHi));
}

// smoothRowV for the single row top = bottom at fy 0: each channel
// lerp(p0, p1, fx).
template <class V, int Bpp>
void smoothColumnsV(uint8_t* out, const uint8_t* row, const int64_t* xs, size_t count, int width)
{
    const int64_t wide = int64_t(width) * Bpp >= 8 ? (int64_t(width) * Bpp - 8) / Bpp + 1 : 0;
    constexpr size_t kPx = V::kBytes / 4;
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        const auto v = columnsGroup<V, Bpp>(row, xs + i, wide);
        if constexpr (Bpp == 3)
            V::storeRgb(out + 3 * i, v);
        else
            V::store(out + 4 * i, v);
    }
    for (; i < count; ++i) {
        const int64_t e = xs[i];
        const ptrdiff_t off0 = static_cast<ptrdiff_t>(e >> 16) * Bpp;
        const int f = static_cast<int>(e & 0xFFFF);
        const ptrdiff_t off1 = off0 + (f != 0 ? Bpp : 0);
        for (int c = 0; c < Bpp; ++c)
            out[Bpp * i + static_cast<size_t>(c)] = static_cast<uint8_t>(tailLerp16(row[off0 + c], row[off1 + c], f));
    }
}

// out[i] = lerp(top[i], bottom[i], fy) over bytes. With fy fixed, the
// high-fraction form of lerp16Lanes is a + d + mulhi(d, fy - 65536) =
// b + mulhi(d, fy - 65536): one base and one product per lane.
template <class V, bool High>
void lerpBytesLoop(uint8_t* out, const uint8_t* top, const uint8_t* bottom, typename V::Reg t, size_t bytes)
{
    auto block = [&](size_t i) {
        const auto a = V::load(top + i), b = V::load(bottom + i);
        const auto al = V::lo16(a), ah = V::hi16(a), bl = V::lo16(b), bh = V::hi16(b);
        const auto rl = V::add16(High ? bl : al, V::mulhiS16(V::sub16(bl, al), t));
        const auto rh = V::add16(High ? bh : ah, V::mulhiS16(V::sub16(bh, ah), t));
        V::store(out + i, V::pack16(rl, rh));
    };
    size_t i = 0;
    for (; i + V::kBytes <= bytes; i += V::kBytes)
        block(i);
    // The last block again, overlapping: out shares no byte with the inputs.
    if (i < bytes)
        block(bytes - V::kBytes);
}

template <class V>
void lerpBytesV(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int fy, size_t bytes)
{
    if (bytes < V::kBytes) {
        for (size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t>(tailLerp16(top[i], bottom[i], fy));
        return;
    }
    const auto t = V::set16(fy);
    if (fy >= 32768)
        lerpBytesLoop<V, true>(out, top, bottom, t, bytes);
    else
        lerpBytesLoop<V, false>(out, top, bottom, t, bytes);
}

template <class V>
void mixRgbBySourceAlphaScaledV(uint8_t* d, const uint8_t* s, size_t count, int op)
{
    using L = Lanes<V>;
    constexpr size_t kPx = V::kBytes / 4;
    const auto k256 = V::set16(256);
    const auto vop = V::set32(static_cast<uint32_t>(op));
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        const auto dv = V::loadRgb(d + 3 * i);
        const auto sv = V::load(s + 4 * i);
        typename V::Reg w0, w1;
        // s.alpha * op < 65536 fits the 16-bit lane of each 32-bit word.
        spreadPixels<V>(L::div255(V::mullo16(V::srli32(sv, 24), vop)), w0, w1);
        V::storeRgb(d + 3 * i, V::pack16(L::mix(V::lo16(dv), V::lo16(sv), w0, V::sub16(k256, w0)),
                                         L::mix(V::hi16(dv), V::hi16(sv), w1, V::sub16(k256, w1))));
    }
    for (; i < count; ++i) {
        const int a = s[4 * i + 3] * op / 255;
        for (int c = 0; c < 3; ++c)
            d[3 * i + c] = static_cast<uint8_t>(tailBlend256(d[3 * i + c], s[4 * i + c], a));
    }
}

template <class V>
void mixRgbBySourceAlphaTruncV(uint8_t* d, const uint8_t* s, size_t count)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto k255 = V::set16(255);
    size_t i = 0;
    // d + trunc((s - d) * a / 256) as d + (|s - d| * a >> 8) or d - (...).
    auto half = [&](typename V::Reg dd, typename V::Reg ss, typename V::Reg a) {
        const auto up = V::cmpgt16(ss, dd);
        const auto diff = V::sub16(V::max16(ss, dd), V::min16(ss, dd));
        const auto p = V::srli16(V::mullo16(diff, a), 8);
        const auto mixed = V::or_(V::and_(up, V::add16(dd, p)), V::andnot(up, V::sub16(dd, p)));
        const auto full = V::cmpeq16(a, k255);
        return V::or_(V::and_(full, ss), V::andnot(full, mixed));
    };
    for (; i + kPx <= count; i += kPx) {
        const auto dv = V::loadRgb(d + 3 * i);
        const auto sv = V::load(s + 4 * i);
        typename V::Reg w0, w1;
        spreadPixels<V>(V::srli32(sv, 24), w0, w1);
        V::storeRgb(d + 3 * i, V::pack16(half(V::lo16(dv), V::lo16(sv), w0), half(V::hi16(dv), V::hi16(sv), w1)));
    }
    for (; i < count; ++i) {
        const int a = s[4 * i + 3];
        if (a == 255) {
            std::memcpy(d + 3 * i, s + 4 * i, 3);
        } else if (a != 0) {
            for (int c = 0; c < 3; ++c)
                d[3 * i + c] = static_cast<uint8_t>(d[3 * i + c] + ((s[4 * i + c] - d[3 * i + c]) * a) / 256);
        }
    }
}

template <class V>
constexpr VectorStretchTable makeStretchTable(RowLevel level)
{
    VectorStretchTable t{};
    t.level = level;
    t.noiseWords = noiseWordsV<V>;
    t.noiseRgb = noiseRgbV<V>;
    t.storeColourKeepAlpha = storeColourKeepAlphaV<V>;
    t.packRgb = packRgbV<V>;
    t.unpackRgbKeepAlpha = unpackRgbKeepAlphaV<V>;
    t.expandRgb = expandRgbV<V>;
    t.copyArgbScaledAlpha = copyArgbScaledAlphaV<V>;
    t.mixRgbBySourceAlpha = mixRgbBySourceAlphaV<V>;
    t.smoothRgb = smoothRowV<V, 3>;
    t.smoothArgb = smoothRowV<V, 4>;
    t.mixRgbBySourceAlphaScaled = mixRgbBySourceAlphaScaledV<V>;
    t.mixRgbBySourceAlphaTrunc = mixRgbBySourceAlphaTruncV<V>;
    t.smoothColumnsRgb = smoothColumnsV<V, 3>;
    t.smoothColumnsArgb = smoothColumnsV<V, 4>;
    t.lerpBytes = lerpBytesV<V>;
    return t;
}

}  // namespace
}  // namespace nuvo::image
