// Noise and stretch row kernels over a lane type V, instantiated by the
// per-level translation units (VectorStretchSse2.cpp, VectorStretch_avx2.cpp).
// Everything has internal linkage, as in VectorKernels.h, whose lane helpers
// these kernels share. V adds to the row kernels' lane type:
//   lanes32(): 0, 1, 2, ... in the 32-bit lanes;
//   mul32(a, b): low 32 bits of each lane product;
//   xor_(a, b); sra32(a, n): arithmetic shift of every lane by n.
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
constexpr VectorStretchTable makeStretchTable(RowLevel level)
{
    VectorStretchTable t{};
    t.level = level;
    t.noiseWords = noiseWordsV<V>;
    t.noiseRgb = noiseRgbV<V>;
    t.storeColourKeepAlpha = storeColourKeepAlphaV<V>;
    t.packRgb = packRgbV<V>;
    t.unpackRgbKeepAlpha = unpackRgbKeepAlphaV<V>;
    t.mixRgbBySourceAlpha = mixRgbBySourceAlphaV<V>;
    return t;
}

}  // namespace
}  // namespace nuvo::image
