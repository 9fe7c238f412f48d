// Row kernels written once over a lane type V (SSE2 or AVX2 registers) and
// instantiated by the per-level translation units. Only those units include
// this header; everything here has internal linkage, so code built for one
// instruction set can never be picked up by another unit.
//
// Division tricks used in the lanes (each has an exhaustive test):
//   floor(x / 255) = (x * 0x8081) >> 23 for 0 <= x <= 66298 (every 16-bit x),
//   d + floor((s - d) * a / 256) = (d * (256 - a) + s * a) >> 8, the sum at
//   most 65280 for a 0-256; it is also d plus bits 8-15 of the wrapping 16-bit
//   product (s - d) * a, taken modulo 256 (a 256 gives s);
//   floor(t * a / 255) = (t * (257 * a + 1)) >> 16 for t 0-255, a 0-254 (one
//   high multiply: the Add rows at partial weight, where the result is
//   d + floor(t * a / 255) with t = min(d + s, 255) - d);
//   floor(n / total) = floor(float(n) / float(total)) for n <= 255 * total.
// Bytes are worked on in 16-bit lanes as the even and the odd bytes of a
// register (Lanes::bytewise), so no byte crosses a lane; a per-pixel weight
// sits in both 16-bit lanes of its pixel. Groups of pixels whose alpha makes
// the result plain (transparent source: nothing changes; opaque source or
// destination: a copy or a simpler formula) take those shortcuts.
// Overlay and HardLight run branch-free: both halves are formed in every lane
// and a mask picks one; the half a lane keeps multiplies at most 2 * 127 * 255
// = 64770, inside the range above (the other half may wrap and is dropped).
// SoftLight, ColorDodge and ColorBurn read f(d, s) from their 64 KiB tables
// (ModeTables.h), one lookup per lane at index d * 256 + s (a gather where the
// level has one); the weighting around f is the same lane code as for the
// other modes.
#pragma once

#include "image/raster/ModeTables.h"
#include "image/raster/VectorRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace nuvo::image {
namespace {

// ---------------------------------------------------------------------------
// Scalar tails: the scalar rows' formulas, repeated here so that this unit
// links no inline function built for another instruction set.

inline int tailBlend256(int d, int s, int a) { return d + (((s - d) * a) >> 8); }
inline uint8_t tailAddSat(int d, int s) { return static_cast<uint8_t>(d + s > 255 ? 255 : d + s); }

template <int M>
constexpr bool isTableMode = M == 5 || M == 7 || M == 8;

// Hides constants' values from the compiler, so that a loop keeps them in
// registers: where one branch of a loop needs many registers, it otherwise
// builds them again from immediates at every use on the fast branch.
template <class R>
inline void keepInRegisters(R& r)
{
    asm("" : "+x"(r));
}

template <class R, class... More>
inline void keepInRegisters(R& r, More&... more)
{
    keepInRegisters(r);
    keepInRegisters(more...);
}

// Streaming rows ask for the memory a few cache lines ahead of the group they
// work on: where the last-level cache is far, the processor's own prefetcher
// leaves the arithmetic waiting on rows larger than the caches (measured on
// 4096x2160 images: a quarter faster; rows that stay in cache are the same).
// A prefetch never faults, so addresses past the image are harmless; they
// are formed as integers, not as pointers past the end of the pixels.
constexpr uintptr_t kAheadBytes = 2048;
inline const void* ahead(const uint8_t* p)
{
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + kAheadBytes);
}
inline void fetchAhead(const uint8_t* p)
{
    __builtin_prefetch(ahead(p));
}
inline void fetchAheadForWrite(uint8_t* p)
{
    __builtin_prefetch(ahead(p), 1);
}

// Fill rows stream through the destination alone and can ask for it further
// ahead (measured on 4096x2160 fills: 1-2 KiB ahead up to a fifth slower
// than 8 KiB; 16-32 KiB no faster).
constexpr uintptr_t kFillAheadBytes = 8192;
inline void fetchFillAhead(uint8_t* p)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + kFillAheadBytes), 1);
}

// Levels with a gather instruction look tables up in lanes.
template <class V>
constexpr bool hasGather = requires(const uint8_t* t, typename V::Reg i) { V::gatherBytes(t, i); };

// The table of mode M, fetched once per unit.
template <int M>
const uint8_t* modeTable()
{
    static const uint8_t* const table = blendModeTable(M);
    return table;
}

template <int M>
inline int tailChannel(int d, int s)
{
    if constexpr (M == 1) {
        return d + s > 255 ? 255 : d + s;
    } else if constexpr (M == 2) {
        return d * s / 255;
    } else if constexpr (M == 3) {
        return 255 - (255 - d) * (255 - s) / 255;
    } else if constexpr (M == 4 || M == 6) {
        const int a = M == 4 ? d : s;
        const int b = M == 4 ? s : d;
        if (a < 128)
            return 2 * a * b / 255;
        if (a == 128)
            return b;
        return 255 - 2 * (255 - a) * (255 - b) / 255;
    } else if constexpr (isTableMode<M>) {
        return modeTable<M>()[d * 256 + s];
    } else if constexpr (M == 9) {
        return d < s ? d : s;
    } else if constexpr (M == 10) {
        return d > s ? d : s;
    } else if constexpr (M == 11) {
        return d > s ? d - s : s - d;
    } else {
        static_assert(M == 12);
        return (255 - d) * s / 255 + (255 - s) * d / 255;
    }
}

inline bool bytesOverlap(const uint8_t* d, size_t dn, const uint8_t* s, size_t sn)
{
    const auto a = reinterpret_cast<uintptr_t>(d);
    const auto b = reinterpret_cast<uintptr_t>(s);
    return a < b + sn && b < a + dn;
}

// compositeFast and compositeExact, repeated for the same reason.
inline void tailCompositeFast(uint8_t* d, int b, int gr, int r, int g)
{
    const int da = d[3];
    if (da == 0) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(gr);
        d[2] = static_cast<uint8_t>(r);
        d[3] = static_cast<uint8_t>(g);
        return;
    }
    if (da == 255) {
        d[0] = static_cast<uint8_t>(tailBlend256(d[0], b, g));
        d[1] = static_cast<uint8_t>(tailBlend256(d[1], gr, g));
        d[2] = static_cast<uint8_t>(tailBlend256(d[2], r, g));
        return;
    }
    const int c = ((255 - g) * da + 255) >> 8;
    const int t = g + c;
    const uint32_t rc = 65536u / static_cast<uint32_t>(t);
    auto ch = [&](int s, int dv) {
        const uint32_t v = (static_cast<uint32_t>(s * g + dv * c) * rc) >> 16;
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    };
    d[0] = ch(b, d[0]);
    d[1] = ch(gr, d[1]);
    d[2] = ch(r, d[2]);
    d[3] = static_cast<uint8_t>(t);
}

inline void tailCompositeExact(uint8_t* d, int b, int g, int r, int sa)
{
    const int da = d[3];
    if (da == 0 || sa == 255) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        d[3] = static_cast<uint8_t>(sa);
        return;
    }
    if (sa == 0)
        return;
    if (da == 255) {
        d[0] = static_cast<uint8_t>(tailBlend256(d[0], b, sa));
        d[1] = static_cast<uint8_t>(tailBlend256(d[1], g, sa));
        d[2] = static_cast<uint8_t>(tailBlend256(d[2], r, sa));
        return;
    }
    const int c = (255 - sa) * da / 255;
    const int t = sa + c;
    d[0] = static_cast<uint8_t>((b * sa + d[0] * c) / t);
    d[1] = static_cast<uint8_t>((g * sa + d[1] * c) / t);
    d[2] = static_cast<uint8_t>((r * sa + d[2] * c) / t);
    d[3] = static_cast<uint8_t>(t);
}

// One pixel of the ARGB Normal rows, as the scalar rows do it.
inline void tailCompositePixel(uint8_t* d, const uint8_t* s, int opacity, bool fast)
{
    if (fast) {
        if (opacity == 255) {
            const int a = s[3];
            if (a == 0)
                return;
            if (a == 255) {
                std::memcpy(d, s, 4);
                return;
            }
            tailCompositeFast(d, s[0], s[1], s[2], a);
        } else if (s[3] != 0) {
            tailCompositeFast(d, s[0], s[1], s[2], (s[3] * opacity) >> 8);
        }
    } else {
        tailCompositeExact(d, s[0], s[1], s[2], opacity == 255 ? s[3] : s[3] * opacity / 255);
    }
}

// ---------------------------------------------------------------------------
// Lane kernels over 16-bit lanes (bytes widened with zeros).

template <class V>
struct Lanes {
    using R = typename V::Reg;

    // floor(x / 255) for every 16-bit x.
    static R div255(R x) { return V::srli16(V::mulhi16(x, V::set16(0x8081)), 7); }

    // (d * (256 - a) + s * a) >> 8
    static R mix(R d, R s, R a, R inv) { return V::srli16(V::add16(V::mullo16(d, inv), V::mullo16(s, a)), 8); }

    // f over the even bytes and over the odd bytes of a and b, each byte in a
    // 16-bit lane; f's results stay within 0-255. Cheaper than widening the
    // halves and packing them again: no byte moves across lanes. A per-pixel
    // weight w goes to both 16-bit lanes of its pixel (perPixel16).
    template <class F>
    static R bytewise(R a, R b, F f)
    {
        const R low = V::set16(0x00FF);
        const R even = f(V::and_(a, low), V::and_(b, low));
        const R odd = f(V::srli16(a, 8), V::srli16(b, 8));
        return V::or_(even, V::slli16(odd, 8));
    }

    // mix over the bytes of d and s (bytewise without moving the odd results).
    static R mixBytes(R d, R s, R a, R inv)
    {
        const R low = V::set16(0x00FF);
        const R even = V::srli16(V::add16(V::mullo16(V::and_(d, low), inv), V::mullo16(V::and_(s, low), a)), 8);
        const R odd = V::andnot(low, V::add16(V::mullo16(V::srli16(d, 8), inv), V::mullo16(V::srli16(s, 8), a)));
        return V::or_(even, odd);
    }

    // d + floor((s - d) * w / 256) per byte, w 0-256 per 16-bit lane. The
    // product wraps in 16 bits, but its bits 8-15 are still floor(. / 256)
    // modulo 256, and the result is a byte.
    static R towards(R d, R s, R w)
    {
        const R low = V::set16(0x00FF);
        const R even = V::srli16(V::mullo16(V::sub16(V::and_(s, low), V::and_(d, low)), w), 8);
        const R odd = V::andnot(low, V::mullo16(V::sub16(V::srli16(s, 8), V::srli16(d, 8)), w));
        return V::add8(d, V::or_(even, odd));
    }

    // towards with the alpha bytes of d kept.
    static R towardsColour(R d, R s, R w)
    {
        const R low = V::set16(0x00FF);
        const R even = V::srli16(V::mullo16(V::sub16(V::and_(s, low), V::and_(d, low)), w), 8);
        const R odd = V::and_(V::set32(0x0000FF00u), V::mullo16(V::sub16(V::srli16(s, 8), V::srli16(d, 8)), w));
        return V::add8(d, V::or_(even, odd));
    }

    // A per-pixel value below 65536 (one per 32-bit lane) in both 16-bit lanes.
    static R perPixel16(R x) { return V::or_(x, V::slli32(x, 16)); }

    // Whether every alpha byte is 255, and whether every one is 0.
    static void alphaClass(R x, bool& full, bool& zero)
    {
        if constexpr (requires { V::alphaClass(x, full, zero); }) {
            V::alphaClass(x, full, zero);
        } else {
            full = V::alphaAllFull(x);
            zero = V::alphaAllZero(x);
        }
    }

    // The alpha of each pixel in both of its 16-bit lanes.
    static R alpha16(R x)
    {
        if constexpr (requires { V::alphaPerLane16(x); })
            return V::alphaPerLane16(x);
        else
            return perPixel16(V::srli32(x, 24));
    }

    // Overlay chosen by a: 2ab / 255 below 128, b at 128, else
    // 255 - 2(255 - a)(255 - b) / 255.
    static R overlay(R a, R b)
    {
        const R k255 = V::set16(255);
        const R k128 = V::set16(128);
        const R low = div255(V::mullo16(V::add16(a, a), b));
        const R na = V::sub16(k255, a);
        const R high = V::sub16(k255, div255(V::mullo16(V::add16(na, na), V::sub16(k255, b))));
        const R below = V::cmpgt16(k128, a);
        const R at = V::cmpeq16(a, k128);
        const R above = V::andnot(V::or_(below, at), V::set16(-1));
        return V::or_(V::or_(V::and_(below, low), V::and_(at, b)), V::and_(above, high));
    }

    // Table entries at d * 256 + s of 16-bit lanes holding bytes.
    static R lookup(const uint8_t* table, R d, R s)
    {
        if constexpr (hasGather<V>) {
            const R index = V::or_(s, V::mullo16(d, V::set16(256)));
            return V::packs32(V::gatherBytes(table, V::widenLo32(index)), V::gatherBytes(table, V::widenHi32(index)));
        }
        constexpr size_t kLanes = V::kBytes / 2;
        alignas(64) uint16_t index[kLanes];
        alignas(64) uint16_t out[kLanes];
        V::store(reinterpret_cast<uint8_t*>(index), V::or_(s, V::mullo16(d, V::set16(256))));
        for (size_t i = 0; i < kLanes; ++i)
            out[i] = table[index[i]];
        return V::load(reinterpret_cast<const uint8_t*>(out));
    }

    // The same for byte lanes.
    static R lookupBytes(const uint8_t* table, R d, R s)
    {
        if constexpr (hasGather<V>)
            return V::pack16(lookup(table, V::lo16(d), V::lo16(s)), lookup(table, V::hi16(d), V::hi16(s)));
        constexpr size_t kLanes = V::kBytes / 2;
        const R k256 = V::set16(256);
        alignas(64) uint16_t index[2 * kLanes];
        alignas(64) uint8_t out[V::kBytes];
        V::store(reinterpret_cast<uint8_t*>(index), V::or_(V::lo16(s), V::mullo16(V::lo16(d), k256)));
        V::store(reinterpret_cast<uint8_t*>(index + kLanes), V::or_(V::hi16(s), V::mullo16(V::hi16(d), k256)));
        // lo16 / hi16 widen each 128-bit half on its own; byte i of the
        // register is lane 8 * (i / 16) + i % 8 of the low or the high form.
        for (size_t i = 0; i < V::kBytes; ++i) {
            const size_t k = i % 16;
            const size_t at = (k < 8 ? 0 : kLanes) + 8 * (i / 16) + k % 8;
            out[i] = table[index[at]];
        }
        return V::load(out);
    }

    template <int M>
    static R channel(R d, R s)
    {
        const R k255 = V::set16(255);
        if constexpr (isTableMode<M>) {
            return lookup(modeTable<M>(), d, s);
        } else if constexpr (M == 1) {
            return V::min16(V::add16(d, s), k255);
        } else if constexpr (M == 2) {
            return div255(V::mullo16(d, s));
        } else if constexpr (M == 3) {
            return V::sub16(k255, div255(V::mullo16(V::sub16(k255, d), V::sub16(k255, s))));
        } else if constexpr (M == 4) {
            return overlay(d, s);
        } else if constexpr (M == 6) {
            return overlay(s, d);
        } else if constexpr (M == 9) {
            return V::min16(d, s);
        } else if constexpr (M == 10) {
            return V::max16(d, s);
        } else if constexpr (M == 11) {
            return V::or_(V::subs16(d, s), V::subs16(s, d));
        } else {
            static_assert(M == 12);
            return V::add16(div255(V::mullo16(V::sub16(k255, d), s)), div255(V::mullo16(V::sub16(k255, s), d)));
        }
    }
};

// ---------------------------------------------------------------------------
// Byte-stream rows.

template <class V>
void mixBytesV(uint8_t* d, const uint8_t* s, size_t n, int a)
{
    size_t k = 0;
    if (!bytesOverlap(d, n, s, n) || d == s) {
        using L = Lanes<V>;
        const auto va = V::set16(a);
        for (; k + V::kBytes <= n; k += V::kBytes) {
            fetchAheadForWrite(d + k);
            fetchAhead(s + k);
            const auto dv = V::load(d + k);
            const auto sv = V::load(s + k);
            V::store(d + k, L::towards(dv, sv, va));
        }
    }
    for (; k < n; ++k)
        d[k] = static_cast<uint8_t>(tailBlend256(d[k], s[k], a));
}

template <class V>
void addBytesV(uint8_t* d, const uint8_t* s, size_t n)
{
    size_t k = 0;
    if (!bytesOverlap(d, n, s, n) || d == s) {
        for (; k + V::kBytes <= n; k += V::kBytes) {
            fetchAheadForWrite(d + k);
            fetchAhead(s + k);
            V::store(d + k, V::addsU8(V::load(d + k), V::load(s + k)));
        }
    }
    for (; k < n; ++k)
        d[k] = tailAddSat(d[k], s[k]);
}

template <class V>
void addScaledBytesV(uint8_t* d, const uint8_t* s, size_t n, int a)
{
    size_t k = 0;
    if (!bytesOverlap(d, n, s, n) || d == s) {
        const auto va = V::set16(a);
        for (; k + V::kBytes <= n; k += V::kBytes) {
            fetchAheadForWrite(d + k);
            fetchAhead(s + k);
            const auto sv = V::load(s + k);
            const auto scaled =
                Lanes<V>::bytewise(sv, sv, [&](auto x, auto) { return V::srli16(V::mullo16(x, va), 8); });
            V::store(d + k, V::addsU8(V::load(d + k), scaled));
        }
    }
    for (; k < n; ++k)
        d[k] = tailAddSat(d[k], (s[k] * a) >> 8);
}

template <class V, int M>
typename V::Reg modeFull(typename V::Reg dv, typename V::Reg sv)
{
    using L = Lanes<V>;
    if constexpr (M == 1)
        return V::addsU8(dv, sv);
    else if constexpr (M == 9)
        return V::minU8(dv, sv);
    else if constexpr (M == 10)
        return V::maxU8(dv, sv);
    else if constexpr (M == 11)
        return V::or_(V::subsU8(dv, sv), V::subsU8(sv, dv));
    else if constexpr (isTableMode<M>)
        return L::lookupBytes(modeTable<M>(), dv, sv);
    else
        return L::bytewise(dv, sv, [](auto x, auto y) { return L::template channel<M>(x, y); });
}

// (f * w + d * (255 - w)) / 255
template <class V, int M>
typename V::Reg modePartial(typename V::Reg dv, typename V::Reg sv, typename V::Reg w, typename V::Reg wi)
{
    using L = Lanes<V>;
    return L::bytewise(dv, sv, [&](typename V::Reg d16, typename V::Reg s16) {
        const auto f = L::template channel<M>(d16, s16);
        return L::div255(V::add16(V::mullo16(f, w), V::mullo16(d16, wi)));
    });
}

template <class V, int M>
void modeBytesV(uint8_t* d, const uint8_t* s, size_t n)
{
    if constexpr (isTableMode<M> && !hasGather<V>) {
        // One lookup per byte in order: without a gather, nothing for lanes to add.
        const uint8_t* t = modeTable<M>();
        for (size_t k = 0; k < n; ++k)
            d[k] = t[d[k] * 256 + s[k]];
        return;
    }
    size_t k = 0;
    if (!bytesOverlap(d, n, s, n) || d == s) {
        for (; k + V::kBytes <= n; k += V::kBytes) {
            fetchAheadForWrite(d + k);
            fetchAhead(s + k);
            V::store(d + k, modeFull<V, M>(V::load(d + k), V::load(s + k)));
        }
    }
    for (; k < n; ++k)
        d[k] = static_cast<uint8_t>(tailChannel<M>(d[k], s[k]));
}

template <class V, int M>
void modeBytesPartialV(uint8_t* d, const uint8_t* s, size_t n, int w)
{
    size_t k = 0;
    if (!bytesOverlap(d, n, s, n) || d == s) {
        if constexpr (M == 1) {
            // Add: f >= d, so the row is d + floor(t * w / 255) with
            // t = min(d + s, 255) - d, the division as one high multiply
            // (see addFillRgbAlphaV).
            const auto m = V::set16(257 * w + 1);
            const auto low = V::set16(0x00FF);
            for (; k + V::kBytes <= n; k += V::kBytes) {
                fetchAheadForWrite(d + k);
                fetchAhead(s + k);
                const auto dv = V::load(d + k);
                const auto t = V::subsU8(V::addsU8(dv, V::load(s + k)), dv);
                const auto q = V::or_(V::mulhi16(V::and_(t, low), m), V::slli16(V::mulhi16(V::srli16(t, 8), m), 8));
                V::store(d + k, V::addsU8(dv, q));
            }
        } else {
            const auto vw = V::set16(w);
            const auto vi = V::set16(255 - w);
            for (; k + V::kBytes <= n; k += V::kBytes) {
                fetchAheadForWrite(d + k);
                fetchAhead(s + k);
                V::store(d + k, modePartial<V, M>(V::load(d + k), V::load(s + k), vw, vi));
            }
        }
    }
    for (; k < n; ++k)
        d[k] = static_cast<uint8_t>((tailChannel<M>(d[k], s[k]) * w + d[k] * (255 - w)) / 255);
}

// Three registers holding the repeating B, G, R pattern of a colour: the
// pattern of 3 * kBytes bytes starts over at every third register.
template <class V>
struct RgbPattern {
    typename V::Reg reg[3];
    uint8_t bytes[3 * V::kBytes];

    explicit RgbPattern(uint32_t rgb)
    {
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<uint8_t>(rgb >> (8 * (i % 3)));
        for (int i = 0; i < 3; ++i)
            reg[i] = V::load(bytes + i * V::kBytes);
    }
};

template <class V, class Fn>
void patternRows(uint8_t* d, size_t count, uint32_t rgb, Fn fn)
{
    const RgbPattern<V> p(rgb);
    const size_t n = count * 3;
    size_t k = 0;
    for (; k + 3 * V::kBytes <= n; k += 3 * V::kBytes) {
        for (int i = 0; i < 3; ++i)
            fetchFillAhead(d + k + i * V::kBytes);
        for (int i = 0; i < 3; ++i)
            V::store(d + k + i * V::kBytes, fn(V::load(d + k + i * V::kBytes), p.reg[i]));
    }
    // Tail: same byte functions on the remaining bytes, pattern from its start.
    alignas(64) uint8_t tmp[3 * V::kBytes] = {};
    const size_t rest = n - k;
    if (rest != 0) {
        std::memcpy(tmp, d + k, rest);
        for (int i = 0; i < 3; ++i)
            V::store(tmp + i * V::kBytes, fn(V::load(tmp + i * V::kBytes), p.reg[i]));
        std::memcpy(d + k, tmp, rest);
    }
}

template <class V, int M>
void modeFillRgbV(uint8_t* d, size_t count, uint32_t rgb)
{
    patternRows<V>(d, count, rgb, [](typename V::Reg dv, typename V::Reg sv) { return modeFull<V, M>(dv, sv); });
}

template <class V>
void fillRgbV(uint8_t* d, size_t count, uint32_t rgb)
{
    patternRows<V>(d, count, rgb, [](typename V::Reg, typename V::Reg sv) { return sv; });
}

template <class V>
void mixFillRgbV(uint8_t* d, size_t count, uint32_t rgb, int a)
{
    using L = Lanes<V>;
    const auto va = V::set16(a);
    const auto vi = V::set16(256 - a);
    patternRows<V>(d, count, rgb, [&](typename V::Reg dv, typename V::Reg sv) {
        return L::mixBytes(dv, sv, va, vi);
    });
}

// The Add fill with a translucent colour: d + floor(t * a / 255) with
// t = min(d + c, 255) - d, the division as (t * (257 * a + 1)) >> 16 (exact
// for t 0-255, a 0-254).
template <class V>
void addFillRgbAlphaV(uint8_t* d, size_t count, uint32_t rgb, int a)
{
    const auto k = V::set16(257 * a + 1);
    const auto low = V::set16(0x00FF);
    patternRows<V>(d, count, rgb, [&](typename V::Reg dv, typename V::Reg sv) {
        const auto t = V::subsU8(V::addsU8(dv, sv), dv);
        return V::addsU8(dv, V::or_(V::mulhi16(V::and_(t, low), k), V::slli16(V::mulhi16(V::srli16(t, 8), k), 8)));
    });
}

template <class V>
void fillWordsV(uint8_t* d, size_t count, uint32_t value)
{
    const auto v = V::set32(value);
    constexpr size_t kPx = V::kBytes / 4;
    const auto at = reinterpret_cast<uintptr_t>(d);
    if (count >= 1024 && count <= (size_t(2) << 20) && (at & 3) == 0 && sizeof(wchar_t) == 4) {
        // Long fills up to 8 MiB: the C library's wide fill beats plain
        // stores (above that it streams past the caches, which measured
        // no better than the stores below).
        wchar_t w;
        std::memcpy(&w, &value, 4);
        std::wmemset(reinterpret_cast<wchar_t*>(d), w, count);
        return;
    }
    if (count >= 2 * kPx && (at & 3) == 0) {
        // Stores that overlap write the same words: one group at the start,
        // register-aligned groups, one group ending at the last word.
        V::store(d, v);
        for (size_t i = (V::kBytes - (at & (V::kBytes - 1))) / 4; i + kPx <= count; i += kPx)
            V::store(d + 4 * i, v);
        V::store(d + 4 * (count - kPx), v);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        std::memcpy(d + 4 * i, &value, 4);
}

// ---------------------------------------------------------------------------
// Normal compositing of ARGB over ARGB. Per pixel the scalar rows either keep
// the pixel, replace it by (source colour, g), or blend256 the colour with g
// over an opaque pixel; the lanes do those three at once as one mix with
// weight 0, 256 or g. A group holding any other case runs scalar.

// A per-pixel value (below 65536, one per 32-bit lane) copied to the four
// 16-bit channel lanes of its pixel, for the low and the high pixel pairs.
template <class V>
void spreadPixels(typename V::Reg x, typename V::Reg& lo, typename V::Reg& hi)
{
    const auto x2 = V::or_(x, V::slli32(x, 16));
    lo = V::unpacklo32(x2, x2);
    hi = V::unpackhi32(x2, x2);
}

// Sources of the compositing and mode rows: load gives the group of pixels
// starting at pixel i as 32-bit words, pixel one pixel as 4 bytes.
struct StreamSource {
    const uint8_t* s;
    template <class V>
    typename V::Reg load(size_t i) const
    {
        return V::load(s + 4 * i);
    }
    void pixel(size_t i, uint8_t out[4]) const { std::memcpy(out, s + 4 * i, 4); }
    void fetchAhead(size_t i) const { image::fetchAhead(s + 4 * i); }
    // Pixels i to i + n - 1, the lanes after them set to fill.
    template <class V>
    typename V::Reg loadFirst(size_t i, size_t n, uint32_t fill) const
    {
        return V::loadFirst(s + 4 * i, n, fill);
    }
};

// RGB pixels with a fixed alpha byte.
struct RgbSource {
    const uint8_t* s;
    uint32_t alpha;
    template <class V>
    typename V::Reg load(size_t i) const
    {
        return V::or_(V::loadRgb(s + 3 * i), V::set32(alpha << 24));
    }
    void pixel(size_t i, uint8_t out[4]) const
    {
        std::memcpy(out, s + 3 * i, 3);
        out[3] = static_cast<uint8_t>(alpha);
    }
    void fetchAhead(size_t i) const { image::fetchAhead(s + 3 * i); }
};

// One pixel (the word colour) repeated.
struct ColourSource {
    uint32_t colour;
    template <class V>
    typename V::Reg load(size_t) const
    {
        return V::set32(colour);
    }
    void pixel(size_t, uint8_t out[4]) const { std::memcpy(out, &colour, 4); }
    void fetchAhead(size_t) const {}
};

template <class V>
struct ConstSource {
    typename V::Reg v;
    template <class>
    typename V::Reg load(size_t) const
    {
        return v;
    }
    void fetchAhead(size_t) const {}
};

// Levels with masked loads and stores (AVX-512) can work a row's first and
// last pixels as one partial group each, the lanes past the row left alone;
// the compositing rows beyond the caches (RowsBeyondCache) use them to start
// their whole groups at a register-aligned destination address (stores that
// straddle two cache lines left the 4096 x 2160 copy about 5% behind).
template <class V>
constexpr bool hasPartialGroups = requires(const uint8_t* p, uint8_t* q, typename V::Reg r) {
    V::loadFirst(p, size_t(1), uint32_t(0));
    V::storeFirst(q, size_t(1), r);
};

// One group of the compositing rows: pixels i to i + kPx - 1, or with Part the
// first lanes of them (the lanes after them read as opaque black on both
// sides, take no shortcut the real lanes would not, and are never stored).
// Beyond: the row streams from memory (RowsBeyondCache). k255x16 comes from
// the caller, who keeps it in a register over the loop (the other constants
// are hoisted out of it).
template <class V, bool Full, bool Fast, bool Part, bool Beyond, class Src>
[[gnu::always_inline]] inline void compositeGroup(uint8_t* d, Src src, size_t i, size_t lanes, int opacity,
                                                  typename V::Reg k255x16)
{
    using L = Lanes<V>;
    using R = typename V::Reg;
    constexpr size_t kPx = V::kBytes / 4;
    uint8_t* const p = d + 4 * i;
    const auto zero = V::zero();
    const auto k255 = V::set32(255);
    const auto k256 = V::set32(256);
    const auto op = V::set16(opacity);
    const auto colourMask = V::set32(0x00FFFFFFu);
    // Opaque sources replace (both rows); transparent ones keep the pixel,
    // except that compositeExact replaces a transparent one. Beyond the
    // caches a run of opaque groups is a copy that the processor's own
    // prefetcher streams best; elsewhere, and for the arithmetic below, the
    // row asks for memory ahead.
    if constexpr (!Part && !Beyond) {
        fetchAheadForWrite(p);
        src.fetchAhead(i);
    }
    R sv;
    if constexpr (Part)
        sv = src.template loadFirst<V>(i, lanes, 0xFF000000u);
    else
        sv = src.template load<V>(i);
    auto store = [&](R v) {
        if constexpr (Part)
            V::storeFirst(p, lanes, v);
        else
            V::store(p, v);
    };
    bool full, clear;
    if constexpr (Full && !requires { V::alphaClass(sv, full, clear); }) {
        // Without a joint test the copy path tests for opaque alone.
        if (V::alphaAllFull(sv)) {
            store(sv);
            return;
        }
        clear = V::alphaAllZero(sv);
    } else {
        L::alphaClass(sv, full, clear);
        if (Full && full) {
            store(sv);
            return;
        }
    }
    if constexpr (!Part && Beyond) {
        fetchAheadForWrite(p);
        src.fetchAhead(i);
    }
    R dv;
    if constexpr (Part)
        dv = V::loadFirst(p, lanes, 0xFF000000u);
    else
        dv = V::load(p);
    if (clear && (Fast || !V::alphaAnyZero(dv)))
        return;
    // The effective alpha g: the source alpha, or scaled by the opacity
    // (sa * opacity < 65536).
    auto effective = [&](R sa) {
        if (Full)
            return sa;
        if (Fast)
            return V::srli16(V::mullo16(sa, op), 8);
        return V::srli16(V::mulhi16(V::mullo16(sa, op), V::set16(0x8081)), 7);
    };
    if (V::alphaAllFull(dv)) {
        // Opaque destination: every pixel is kept (g 0), replaced by the
        // source (g 255, alpha stays 255) or blended with g. Below full
        // opacity g stays under 255.
        auto w = effective(L::alpha16(sv));
        if (Full)
            w = V::sub16(w, V::cmpeq16(w, k255x16));
        store(L::towardsColour(dv, sv, w));
        return;
    }
    const auto sa = V::srli32(sv, 24);
    const auto g = effective(sa);
    const auto da = V::srli32(dv, 24);
    const auto daZero = V::cmpeq32(da, zero);
    const auto daFull = V::cmpeq32(da, k255);
    const auto gFull = V::cmpeq32(g, k255);
    R keep, replace;
    if (Fast) {
        keep = V::cmpeq32(sa, zero);
        replace = V::andnot(keep, Full ? V::or_(daZero, gFull) : daZero);
    } else {
        replace = V::or_(daZero, gFull);
        keep = V::andnot(replace, V::cmpeq32(g, zero));
    }
    const auto blend = V::andnot(V::or_(keep, replace), daFull);
    if (!V::allOnes(V::or_(V::or_(keep, replace), blend))) {
        for (size_t j = i; j < i + (Part ? lanes : kPx); ++j) {
            uint8_t px[4];
            src.pixel(j, px);
            tailCompositePixel(d + 4 * j, px, opacity, Fast);
        }
        return;
    }
    // Whole groups kept or replaced (transparent or opaque runs).
    if (V::allOnes(keep))
        return;
    if (V::allOnes(replace)) {
        store(Full ? sv : V::or_(V::and_(sv, colourMask), V::slli32(g, 24)));
        return;
    }
    // Weight: 0 keep, 256 replace, g blend.
    const auto w = L::perPixel16(V::or_(V::and_(replace, k256), V::and_(blend, g)));
    const auto colour = V::and_(L::towards(dv, sv, w), colourMask);
    const auto alpha = V::or_(V::and_(replace, g), V::andnot(replace, da));
    store(V::or_(colour, V::slli32(alpha, 24)));
}

// The first lanes pixels from pixel i as one partial group.
template <class V, bool Full, bool Fast, class Src>
[[gnu::noinline]] void compositePartialGroup(uint8_t* d, Src src, size_t i, size_t lanes, int opacity)
{
    compositeGroup<V, Full, Fast, true, true>(d, src, i, lanes, opacity, V::set16(255));
}

// A compositing row: whole groups, and the pixels after them one by one or,
// beyond the caches where the level has partial groups, as a partial group
// (with another one before the first aligned group).
template <class V, bool Full, bool Fast, bool Beyond, class Src>
[[gnu::always_inline]] inline void compositeLoop(uint8_t* d, Src src, size_t count, int opacity)
{
    if constexpr (Full)
        opacity = 255;
    constexpr size_t kPx = V::kBytes / 4;
    constexpr bool kPartial =
        Beyond && hasPartialGroups<V> && requires { src.template loadFirst<V>(size_t(0), size_t(1), 0u); };
    size_t i = 0;
    if constexpr (kPartial) {
        // Up to the first register-aligned destination pixel (pixels are
        // whole words apart, so only a word-aligned row can get there).
        const size_t misalign = reinterpret_cast<uintptr_t>(d) & (V::kBytes - 1);
        if (misalign != 0 && misalign % 4 == 0) {
            i = std::min(count, (V::kBytes - misalign) / 4);
            compositePartialGroup<V, Full, Fast>(d, src, 0, i, opacity);
        }
    }
    auto k255x16 = V::set16(255);
    keepInRegisters(k255x16);
    for (; i + kPx <= count; i += kPx)
        compositeGroup<V, Full, Fast, false, Beyond>(d, src, i, kPx, opacity, k255x16);
    if constexpr (kPartial) {
        if (i < count)
            compositePartialGroup<V, Full, Fast>(d, src, i, count - i, opacity);
    } else {
        for (; i < count; ++i) {
            uint8_t px[4];
            src.pixel(i, px);
            tailCompositePixel(d + 4 * i, px, opacity, Fast);
        }
    }
}

// One loop per opacity class and arithmetic, so that neither is tested per
// group.
template <class V, bool Beyond = false, class Src>
[[gnu::always_inline]] inline void compositeCore(uint8_t* d, Src src, size_t count, int opacity, bool fast)
{
    if (opacity == 255) {
        if (fast)
            compositeLoop<V, true, true, Beyond>(d, src, count, 255);
        else
            compositeLoop<V, true, false, Beyond>(d, src, count, 255);
    } else if (fast) {
        compositeLoop<V, false, true, Beyond>(d, src, count, opacity);
    } else {
        compositeLoop<V, false, false, Beyond>(d, src, count, opacity);
    }
}

template <class V>
void compositeArgbV(uint8_t* d, const uint8_t* s, size_t count, int opacity, bool fast)
{
    if (bytesOverlap(d, count * 4, s, count * 4) && d != s) {
        for (size_t i = 0; i < count; ++i)
            tailCompositePixel(d + 4 * i, s + 4 * i, opacity, fast);
        return;
    }
    if (rowsBeyondCache())
        compositeCore<V, true>(d, StreamSource{s}, count, opacity, fast);
    else
        compositeCore<V>(d, StreamSource{s}, count, opacity, fast);
}

// RGB pixels onto ARGB pixels with coverage opacity (1-254): compositeFast or
// compositeExact of each pixel, as the ARGB image's drawWithOpacity does.
template <class V>
void compositeRgbV(uint8_t* d, const uint8_t* s, size_t count, int opacity, bool fast)
{
    if (bytesOverlap(d, count * 4, s, count * 3)) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t px[4] = {s[3 * i], s[3 * i + 1], s[3 * i + 2], static_cast<uint8_t>(opacity)};
            tailCompositePixel(d + 4 * i, px, 255, fast);
        }
        return;
    }
    compositeCore<V>(d, RgbSource{s, static_cast<uint32_t>(opacity)}, count, 255, fast);
}

// ---------------------------------------------------------------------------
// ARGB destinations, modes 1-12 and 20.
// The rows work on whole groups of pixels and return how many leading pixels
// they did; the caller's scalar row does the rest.
//
// Translucent source (coverage a): c = (255 - a) * dA / 255, total = a + c,
// ws = (255 - dA) * a / 255, wf = a * dA / 255; each channel is
// (f * wf + s * ws + d * c) / total (0 when total is 0), alpha total. The
// numerator is at most 255 * total, where floor(float(n) / float(total)) is
// exact (tested exhaustively), so the division runs in single precision.
// AddScaled: min(255, d * dA / 255 + s * a / 255), alpha 255.
// Opaque source (fills with alpha 255): (f * dA + s * (255 - dA)) / 255, or for
// AddScaled min(255, d * dA / 255 + s); alpha 255.

// floor(x / 255) of 32-bit lanes holding values below 65536.
template <class V>
typename V::Reg div255x32(typename V::Reg x)
{
    return V::srli32(V::mulhi16(x, V::set32(0x8081)), 7);
}

// The colour of mode M over an opaque destination with an opaque source:
// f(d, s) per byte (AddScaled: min(255, d + s)); the alpha byte is dropped.
template <class V, int M>
typename V::Reg opaqueModeResult(typename V::Reg dv, typename V::Reg sv)
{
    if constexpr (M == 20)
        return V::addsU8(dv, sv);
    else
        return modeFull<V, M>(dv, sv);
}

template <class V, int M, bool Translucent, bool Scaled, class Src>
size_t argbModeV(uint8_t* d, Src src, size_t count, int opacity)
{
    using L = Lanes<V>;
    using R = typename V::Reg;
    constexpr size_t kPx = V::kBytes / 4;
    const auto k255 = V::set32(255);
    const auto k255x16 = V::set16(255);
    const auto op = V::set32(static_cast<uint32_t>(opacity));
    const auto opaqueAlpha = V::set32(0xFF000000u);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        fetchAheadForWrite(d + 4 * i);
        src.fetchAhead(i);
        const auto dv = V::load(d + 4 * i);
        const auto sv = src.template load<V>(i);
        const bool dOpaque = V::alphaAllFull(dv);
        R out;
        // The alpha lanes of the byte-wise results are dropped: the opaque
        // alpha or the total replaces them.
        if constexpr (!Translucent) {
            if (dOpaque) {
                // Opaque destination: f, or min(255, d + s) for AddScaled.
                V::store(d + 4 * i, V::or_(opaqueModeResult<V, M>(dv, sv), opaqueAlpha));
                continue;
            }
            const auto w = L::perPixel16(V::srli32(dv, 24));
            if constexpr (M == 20) {
                out = L::bytewise(dv, sv, [&](R dd, R ss) {
                    return V::min16(V::add16(L::div255(V::mullo16(dd, w)), ss), k255x16);
                });
            } else {
                const auto wi = V::sub16(k255x16, w);
                out = L::bytewise(dv, sv, [&](R dd, R ss) {
                    return L::div255(V::add16(V::mullo16(L::template channel<M>(dd, ss), w), V::mullo16(ss, wi)));
                });
            }
            out = V::or_(out, opaqueAlpha);
        } else {
            const auto sa = V::srli32(sv, 24);
            const auto a = Scaled ? div255x32<V>(V::mullo16(sa, op)) : sa;
            if (dOpaque) {
                // Opaque destination: c = 255 - a, total 255, ws 0, wf a, so
                // (f * a + d * (255 - a)) / 255, for AddScaled
                // min(255, d + s * a / 255); nothing changes where a is 0.
                if (V::allOnes(V::cmpeq32(a, V::zero())))
                    continue;
                if (V::allOnes(V::cmpeq32(a, k255))) {
                    out = opaqueModeResult<V, M>(dv, sv);
                } else {
                    const auto w = L::perPixel16(a);
                    if constexpr (M == 20) {
                        out = L::bytewise(dv, sv, [&](R dd, R ss) {
                            return V::min16(V::add16(dd, L::div255(V::mullo16(ss, w))), k255x16);
                        });
                    } else {
                        const auto wi = V::sub16(k255x16, w);
                        out = L::bytewise(dv, sv, [&](R dd, R ss) {
                            return L::div255(
                                V::add16(V::mullo16(L::template channel<M>(dd, ss), w), V::mullo16(dd, wi)));
                        });
                    }
                }
                V::store(d + 4 * i, V::or_(out, opaqueAlpha));
                continue;
            }
            const auto dA = V::srli32(dv, 24);
            if constexpr (M == 20) {
                const auto dw = L::perPixel16(dA);
                const auto sw = L::perPixel16(a);
                out = L::bytewise(dv, sv, [&](R dd, R ss) {
                    return V::min16(V::add16(L::div255(V::mullo16(dd, dw)), L::div255(V::mullo16(ss, sw))), k255x16);
                });
                out = V::or_(out, opaqueAlpha);
            } else {
                const auto c = div255x32<V>(V::mullo16(V::sub32(k255, a), dA));
                const auto total = V::add32(a, c);
                const auto cw = L::perPixel16(c);
                const auto ws = L::perPixel16(div255x32<V>(V::mullo16(V::sub32(k255, dA), a)));
                const auto wf = L::perPixel16(div255x32<V>(V::mullo16(a, dA)));
                // Table lookups are the costly part: a group where f has no
                // weight (transparent source or destination) skips them.
                const bool noF = isTableMode<M> && V::allOnes(V::cmpeq32(wf, V::zero()));
                auto numerator = [&](R dd, R ss) {
                    const auto f = noF ? V::zero() : L::template channel<M>(dd, ss);
                    return V::add16(V::add16(V::mullo16(f, wf), V::mullo16(ss, ws)), V::mullo16(dd, cw));
                };
                // Even bytes: B in the low, R in the high 16 bits of each
                // pixel; odd bytes: G low (the alpha lane is not needed).
                const auto low = V::set16(0x00FF);
                const auto even = numerator(V::and_(dv, low), V::and_(sv, low));
                const auto odd = numerator(V::srli16(dv, 8), V::srli16(sv, 8));
                const auto word = V::set32(0xFFFF);
                const auto tf = V::toFloat(total);
                auto quotient = [&](R n) { return V::truncInt(V::fdiv(V::toFloat(n), tf)); };
                const auto b = quotient(V::and_(even, word));
                const auto r = quotient(V::srli32(even, 16));
                const auto g = quotient(V::and_(odd, word));
                out = V::or_(V::or_(b, V::slli32(g, 8)), V::or_(V::slli32(r, 16), V::slli32(total, 24)));
                out = V::andnot(V::cmpeq32(total, V::zero()), out);
            }
        }
        V::store(d + 4 * i, out);
    }
    return i;
}

template <class V, int M>
size_t argbFromArgbV(uint8_t* d, const uint8_t* s, size_t count, int opacity)
{
    if (bytesOverlap(d, count * 4, s, count * 4) && d != s)
        return 0;
    if (opacity == 255)
        return argbModeV<V, M, true, false>(d, StreamSource{s}, count, 255);
    return argbModeV<V, M, true, true>(d, StreamSource{s}, count, opacity);
}

template <class V, int M>
size_t argbFromRgbV(uint8_t* d, const uint8_t* s, size_t count, int opacity)
{
    if (bytesOverlap(d, count * 4, s, count * 3))
        return 0;
    if (opacity == 255)
        return argbModeV<V, M, false, false>(d, RgbSource{s, 0}, count, 255);
    return argbModeV<V, M, true, false>(d, RgbSource{s, static_cast<uint32_t>(opacity)}, count, 255);
}

// Fills of a translucent colour (alpha a, 1-254) over opaque destination
// groups, where the colour's terms are constants:
//   Add: d + floor(t * a / 255) with t = min(d + s, 255) - d, the division
//        as (t * (257 * a + 1)) >> 16 (exact for t 0-255, a 0-254; see
//        addFillArgbV);
//   AddScaled: min(255, d + floor(s * a / 255)).
// Groups holding other destination alphas take the general row.

// The opaque-group rows test and fetch blocks of this many groups.
constexpr size_t kBlock = 8;

// One group worked on a copy of the group of pixels at p; returns the
// result (each pixel is worked on alone).
template <class V, class Fast, class Other>
[[gnu::always_inline]] inline typename V::Reg groupCopy(const uint8_t* p, Fast fast, Other other)
{
    alignas(64) uint8_t tmp[V::kBytes];
    std::memcpy(tmp, p, V::kBytes);
    const auto dv = V::load(tmp);
    if (V::alphaAllFull(dv))
        return fast(dv);
    other(tmp);
    return V::load(tmp);
}

// The ends of an in-place row: a head up to the next register boundary (so
// that the blocks' loads and stores never split a cache line) and the last
// pixels, fewer than a group. Each is worked on as a whole group on a copy
// before the groups in between run, and stored after them: the part of it
// that the groups also did gets the same values again, and no store is split
// in pieces or waits on an earlier one.
template <class V>
struct RowEnds {
    size_t begin = 0, end = 0;  // the whole groups in between
    bool hasHead = false, hasTail = false;
    typename V::Reg head{}, tail{};
};

template <class V, class Fast, class Other>
[[gnu::always_inline]] inline RowEnds<V> rowEnds(uint8_t* d, size_t count, Fast fast, Other other)
{
    constexpr size_t kPx = V::kBytes / 4;
    RowEnds<V> e;
    const auto at = reinterpret_cast<uintptr_t>(d);
    if ((at & 3) == 0 && (at & (V::kBytes - 1)) != 0 && count >= (kBlock + 1) * kPx) {
        e.begin = (V::kBytes - (at & (V::kBytes - 1))) / 4;
        e.head = groupCopy<V>(d, fast, other);
        e.hasHead = true;
    }
    e.end = count - (count - e.begin) % kPx;
    if (e.end < count && count >= kPx) {
        e.tail = groupCopy<V>(d + 4 * (count - kPx), fast, other);
        e.hasTail = true;
    }
    return e;
}

// Stores the ends once the groups have run; returns the pixels done: count,
// or fewer where the row is shorter than a group.
template <class V>
[[gnu::always_inline]] inline size_t storeRowEnds(uint8_t* d, size_t count, const RowEnds<V>& e)
{
    if (e.hasHead)
        V::store(d, e.head);
    if (!e.hasTail)
        return e.end;
    V::store(d + 4 * (count - V::kBytes / 4), e.tail);
    return count;
}

// In-place rows over ARGB pixels from pixel i to count, a whole number of
// groups: fast(group) for groups of opaque pixels, tested eight groups at a
// time, other(pointer) for any other group.
template <class V, class Fast, class Other>
void opaqueGroupsFrom(uint8_t* d, size_t i, size_t count, Fast fast, Other other)
{
    constexpr size_t kPx = V::kBytes / 4;
    auto group = [&](uint8_t* q) {
        const auto v = V::load(q);
        if (V::alphaAllFull(v))
            V::store(q, fast(v));
        else
            other(q);
    };
    for (; i + kBlock * kPx <= count; i += kBlock * kPx) {
        uint8_t* p = d + 4 * i;
        for (size_t g = 0; g < kBlock * V::kBytes; g += 64)
            fetchFillAhead(p + g);
        // One test per block.
        auto all = V::load(p);
        for (size_t g = 1; g < kBlock; ++g)
            all = V::and_(all, V::load(p + g * V::kBytes));
        for (size_t g = 0; g < kBlock; ++g) {
            if (V::alphaAllFull(all))
                V::store(p + g * V::kBytes, fast(V::load(p + g * V::kBytes)));
            else
                group(p + g * V::kBytes);
        }
    }
    for (; i + kPx <= count; i += kPx)
        group(d + 4 * i);
}

// The same over a whole row with its ends. Returns the pixels done: count,
// or fewer where the row is shorter than a group.
template <class V, class Fast, class Other>
size_t opaqueGroups(uint8_t* d, size_t count, Fast fast, Other other)
{
    const auto ends = rowEnds<V>(d, count, fast, other);
    opaqueGroupsFrom<V>(d, ends.begin, ends.end, fast, other);
    return storeRowEnds<V>(d, count, ends);
}

// In-place fill rows over ARGB pixels where a byte is left as it is exactly
// when it is at or above its byte of bound (the alpha byte of bound 255: only
// opaque pixels can be left): blocks of such pixels are only read, which
// pays on rows that saturate; one test per block keeps the branch
// predictable on mixed rows. The other blocks go as in opaqueGroups.
template <class V, class Fast, class Other>
size_t unchangedBlocks(uint8_t* d, size_t count, typename V::Reg bv, Fast fast, Other other)
{
    constexpr size_t kPx = V::kBytes / 4;
    const auto ends = rowEnds<V>(d, count, fast, other);
    size_t i = ends.begin;
    for (; i + kBlock * kPx <= ends.end; i += kBlock * kPx) {
        uint8_t* p = d + 4 * i;
        for (size_t g = 0; g < kBlock * V::kBytes; g += 64)
            fetchFillAhead(p + g);
        typename V::Reg v[kBlock];
        for (size_t g = 0; g < kBlock; ++g)
            v[g] = V::load(p + g * V::kBytes);
        // The block's smallest bytes: it stays as it is when they reach
        // bound, and is opaque when their alpha is 255.
        auto least = v[0];
        for (size_t g = 1; g < kBlock; ++g)
            least = V::minU8(least, v[g]);
        if (V::allZero(V::subsU8(bv, least)))
            continue;
        if (V::alphaAllFull(least)) {
            for (size_t g = 0; g < kBlock; ++g)
                V::store(p + g * V::kBytes, fast(v[g]));
        } else {
            for (size_t g = 0; g < kBlock; ++g) {
                if (V::alphaAllFull(v[g]))
                    V::store(p + g * V::kBytes, fast(v[g]));
                else
                    other(p + g * V::kBytes);
            }
        }
    }
    opaqueGroupsFrom<V>(d, i, ends.end, fast, other);
    return storeRowEnds<V>(d, count, ends);
}

// The translucent Add fill (alpha a, 0-254) over opaque groups. Per byte the
// result is d + floor(min(s, 255 - d) * a / 255) = d + min(ks, h(255 - d))
// with ks = floor(s * a / 255) a constant and h(u) = floor(u * a / 255)
// (monotonic), h as one high multiply (see above). The row is compute-bound:
// unlike the opaque fills it does not look for blocks left as they are, whose
// test costs about as much as the arithmetic it would save.
template <class V, class Other>
size_t addFillArgbV(uint8_t* d, size_t count, uint32_t colour, Other other)
{
    const uint32_t a = colour >> 24;
    uint32_t ks = 0;
    for (int c = 0; c < 24; c += 8)
        ks |= (((colour >> c) & 0xFF) * a / 255) << c;
    const auto ksv = V::set32(ks);
    auto low = V::set16(0x00FF);
    auto high = V::set16(static_cast<int>(0xFF00));
    const auto k = V::set16(static_cast<int>(257 * a + 1));
    keepInRegisters(low, high);
    auto fast = [&](typename V::Reg dv) {
        const auto he = V::mulhi16(V::andnot(dv, low), k);
        const auto ho = V::mulhi16(V::andnot(dv, high), k);
        // he's high bytes are 0; ho's low bytes are dropped: a byte blend
        // where the level has one (one operation instead of a mask and an or).
        if constexpr (requires(typename V::Reg r) { V::blendBytes(r, r, r); })
            return V::add8(dv, V::minU8(V::blendBytes(he, ho, high), ksv));
        else
            return V::add8(dv, V::minU8(V::or_(he, V::and_(ho, high)), ksv));
    };
    return opaqueGroups<V>(d, count, fast, other);
}

template <class V, int M>
size_t argbFillV(uint8_t* d, size_t count, uint32_t colour)
{
    using R = typename V::Reg;
    constexpr size_t kPx = V::kBytes / 4;
    const ConstSource<V> src{V::set32(colour)};
    const auto sv = V::set32(colour);
    const auto opaqueAlpha = V::set32(0xFF000000u);
    const uint32_t a = colour >> 24;
    if constexpr (M == 1 || M == 20) {
        // Saturating adds of a constant: a byte stays where it is 255 or its
        // colour term is 0.
        uint32_t term = colour & 0xFFFFFF, bound = 0xFF000000u;
        if (a != 255) {
            term = 0;
            for (int c = 0; c < 24; c += 8)
                term |= (((colour >> c) & 0xFF) * a / 255) << c;
        }
        for (int c = 0; c < 24; c += 8)
            if ((term >> c) & 0xFF)
                bound |= 0xFFu << c;
        if (a == 255 || M == 20) {
            const auto tv = V::set32(term);
            auto fast = [&](R dv) { return V::or_(V::addsU8(dv, tv), opaqueAlpha); };
            if (a == 255)
                return unchangedBlocks<V>(d, count, V::set32(bound), fast,
                                          [&](uint8_t* p) { argbModeV<V, M, false, false>(p, src, kPx, 255); });
            return unchangedBlocks<V>(d, count, V::set32(bound), fast,
                                      [&](uint8_t* p) { argbModeV<V, M, true, false>(p, src, kPx, 255); });
        }
    }
    if (a == 255) {
        return opaqueGroups<V>(
            d, count, [&](R dv) { return V::or_(opaqueModeResult<V, M>(dv, sv), opaqueAlpha); },
            [&](uint8_t* p) { argbModeV<V, M, false, false>(p, src, kPx, 255); });
    }
    if constexpr (M == 1)
        return addFillArgbV<V>(d, count, colour, [&](uint8_t* p) { argbModeV<V, M, true, false>(p, src, kPx, 255); });
    return argbModeV<V, M, true, false>(d, src, count, 255);
}

// The Normal fill of ARGB images: compositeExact of a constant colour. Over
// opaque destination groups with alpha a (1-254) that is
// (d * (256 - a) + s * a) >> 8 with s * a constant, alpha 255.
template <class V>
void compositeFillArgbV(uint8_t* d, size_t count, uint32_t colour)
{
    const uint32_t a = colour >> 24;
    size_t i = 0;
    if (a != 0 && a != 255) {
        constexpr size_t kPx = V::kBytes / 4;
        const auto low = V::set16(0x00FF);
        const auto high = V::set16(0xFF00);
        const auto inv = V::set16(static_cast<int>(256 - a));
        const auto va = V::set16(static_cast<int>(a));
        const auto sv = V::set32(colour);
        const auto se = V::mullo16(V::and_(sv, low), va);
        const auto so = V::mullo16(V::srli16(sv, 8), va);
        const auto opaqueAlpha = V::set32(0xFF000000u);
        i = opaqueGroups<V>(
            d, count,
            [&](typename V::Reg dv) {
                const auto e = V::srli16(V::add16(V::mullo16(V::and_(dv, low), inv), se), 8);
                const auto o = V::and_(V::add16(V::mullo16(V::srli16(dv, 8), inv), so), high);
                return V::or_(V::or_(e, o), opaqueAlpha);
            },
            [&](uint8_t* p) { compositeCore<V>(p, ColourSource{colour}, kPx, 255, false); });
    }
    compositeCore<V>(d + 4 * i, ColourSource{colour}, count - i, 255, false);
}

// ---------------------------------------------------------------------------
// RGB destinations with an ARGB source. Mode 0: the RGB image's own Normal
// rows, d + floor((s - d) * a / 256) with a = source alpha (alpha 255 copies)
// or floor(opacity * alpha / 256). Modes 1-12 with weight w = alpha or
// alpha * opacity / 255: (f * w + d * (255 - w)) / 255; mode 20:
// min(255, d + s * w / 255). Whole groups only; returns the pixels done.

// One loop per opacity class, so that it is not tested per group.
template <class V, int M, bool Full>
size_t rgbFromArgbLoop(uint8_t* d, const uint8_t* s, size_t count, int opacity)
{
    using L = Lanes<V>;
    using R = typename V::Reg;
    constexpr size_t kPx = V::kBytes / 4;
    const auto op = V::set32(static_cast<uint32_t>(opacity));
    const auto k255x16 = V::set16(255);
    size_t i = 0;
    for (; i + kPx <= count; i += kPx) {
        // Transparent groups leave the destination untouched, which stops
        // the processor fetching it ahead; fetching it here matters all the
        // more for sprites.
        fetchAheadForWrite(d + 3 * i);
        fetchAhead(s + 4 * i);
        const auto sv = V::load(s + 4 * i);
        // The weight of each pixel in both of its 16-bit lanes. Weight 0
        // everywhere leaves the group as it is; at full opacity, weight 255
        // everywhere stores the source (mode 0) or f(d, s).
        R w2;
        if constexpr (Full) {
            bool full, zero;
            L::alphaClass(sv, full, zero);
            if (zero)
                continue;
            if (full) {
                if constexpr (M == 0)
                    V::storeRgb(d + 3 * i, sv);
                else
                    V::storeRgb(d + 3 * i, opaqueModeResult<V, M>(V::loadRgb(d + 3 * i), sv));
                continue;
            }
            w2 = L::alpha16(sv);
            // Mode 0 blends with 256 where the alpha is 255.
            if constexpr (M == 0)
                w2 = V::sub16(w2, V::cmpeq16(w2, k255x16));
        } else {
            const auto sa = V::srli32(sv, 24);
            const auto w = M == 0 ? V::srli32(V::mullo16(sa, op), 8) : div255x32<V>(V::mullo16(sa, op));
            if (V::allZero(w))
                continue;
            w2 = L::perPixel16(w);
        }
        const auto dv = V::loadRgb(d + 3 * i);
        R out;
        if constexpr (M == 0) {
            out = L::towards(dv, sv, w2);
        } else if constexpr (M == 20) {
            out = L::bytewise(dv, sv, [&](R dd, R ss) {
                return V::min16(V::add16(dd, L::div255(V::mullo16(ss, w2))), k255x16);
            });
        } else {
            const auto wi = V::sub16(k255x16, w2);
            out = L::bytewise(dv, sv, [&](R dd, R ss) {
                return L::div255(V::add16(V::mullo16(L::template channel<M>(dd, ss), w2), V::mullo16(dd, wi)));
            });
        }
        V::storeRgb(d + 3 * i, out);
    }
    return i;
}

template <class V, int M>
size_t rgbFromArgbV(uint8_t* d, const uint8_t* s, size_t count, int opacity)
{
    if (bytesOverlap(d, count * 3, s, count * 4))
        return 0;
    if (opacity == 255)
        return rgbFromArgbLoop<V, M, true>(d, s, count, 255);
    return rgbFromArgbLoop<V, M, false>(d, s, count, opacity);
}

template <class V>
void div255WordsV(uint16_t* words, size_t n)
{
    constexpr size_t kWords = V::kBytes / 2;
    size_t k = 0;
    for (; k + kWords <= n; k += kWords) {
        auto* p = reinterpret_cast<uint8_t*>(words + k);
        V::store(p, Lanes<V>::div255(V::load(p)));
    }
    for (; k < n; ++k)
        words[k] = static_cast<uint16_t>((uint32_t(words[k]) * 0x8081u) >> 23);
}

// Short rows copied without a call per row: whole registers, the last one
// ending on the row's last byte (it may cover bytes already copied, which
// the source still holds as no destination byte is a source byte). Rows
// shorter than a register go through memcpy.
template <class V>
void copyRowsV(uint8_t* d, ptrdiff_t dPitch, const uint8_t* s, ptrdiff_t sPitch, size_t n, size_t rows)
{
    constexpr size_t K = V::kBytes;
    if (n < K) {
        for (; rows > 0; --rows, d += dPitch, s += sPitch)
            std::memcpy(d, s, n);
        return;
    }
    for (; rows > 0; --rows, d += dPitch, s += sPitch) {
        for (size_t i = 0; i + K < n; i += K)
            V::store(d + i, V::load(s + i));
        V::store(d + n - K, V::load(s + n - K));
    }
}

// Built at compile time: no code of this unit runs before its level is chosen.
template <class V>
constexpr VectorRowTable makeRowTable(RowLevel level)
{
    VectorRowTable t{};
    t.level = level;
    t.mixBytes = mixBytesV<V>;
    t.addBytes = addBytesV<V>;
    t.addScaledBytes = addScaledBytesV<V>;
#define NUVO_VECTOR_MODE(m)                       \
    t.modeBytes[m] = modeBytesV<V, m>;            \
    t.modeBytesPartial[m] = modeBytesPartialV<V, m>; \
    t.modeFillRgb[m] = modeFillRgbV<V, m>;
    NUVO_VECTOR_MODE(1)
    NUVO_VECTOR_MODE(2)
    NUVO_VECTOR_MODE(3)
    NUVO_VECTOR_MODE(4)
    NUVO_VECTOR_MODE(5)
    NUVO_VECTOR_MODE(6)
    NUVO_VECTOR_MODE(7)
    NUVO_VECTOR_MODE(8)
    NUVO_VECTOR_MODE(9)
    NUVO_VECTOR_MODE(10)
    NUVO_VECTOR_MODE(11)
    NUVO_VECTOR_MODE(12)
#undef NUVO_VECTOR_MODE
    t.fillRgb = fillRgbV<V>;
    t.fillWords = fillWordsV<V>;
    t.mixFillRgb = mixFillRgbV<V>;
    t.addFillRgbAlpha = addFillRgbAlphaV<V>;
    t.compositeArgb = compositeArgbV<V>;
    t.compositeFillArgb = compositeFillArgbV<V>;
    t.compositeRgb = compositeRgbV<V>;
#define NUVO_VECTOR_ARGB_MODE(m)              \
    t.argbFromArgb[m] = argbFromArgbV<V, m>;  \
    t.argbFill[m] = argbFillV<V, m>;          \
    t.argbFromRgb[m] = argbFromRgbV<V, m>;
    NUVO_VECTOR_ARGB_MODE(1)
    NUVO_VECTOR_ARGB_MODE(2)
    NUVO_VECTOR_ARGB_MODE(3)
    NUVO_VECTOR_ARGB_MODE(4)
    NUVO_VECTOR_ARGB_MODE(5)
    NUVO_VECTOR_ARGB_MODE(6)
    NUVO_VECTOR_ARGB_MODE(7)
    NUVO_VECTOR_ARGB_MODE(8)
    NUVO_VECTOR_ARGB_MODE(9)
    NUVO_VECTOR_ARGB_MODE(10)
    NUVO_VECTOR_ARGB_MODE(11)
    NUVO_VECTOR_ARGB_MODE(12)
    NUVO_VECTOR_ARGB_MODE(20)
#undef NUVO_VECTOR_ARGB_MODE
    t.rgbFromArgb[0] = rgbFromArgbV<V, 0>;
    t.rgbFromArgb[1] = rgbFromArgbV<V, 1>;
    t.rgbFromArgb[2] = rgbFromArgbV<V, 2>;
    t.rgbFromArgb[3] = rgbFromArgbV<V, 3>;
    t.rgbFromArgb[4] = rgbFromArgbV<V, 4>;
    t.rgbFromArgb[5] = rgbFromArgbV<V, 5>;
    t.rgbFromArgb[6] = rgbFromArgbV<V, 6>;
    t.rgbFromArgb[7] = rgbFromArgbV<V, 7>;
    t.rgbFromArgb[8] = rgbFromArgbV<V, 8>;
    t.rgbFromArgb[9] = rgbFromArgbV<V, 9>;
    t.rgbFromArgb[10] = rgbFromArgbV<V, 10>;
    t.rgbFromArgb[11] = rgbFromArgbV<V, 11>;
    t.rgbFromArgb[12] = rgbFromArgbV<V, 12>;
    t.rgbFromArgb[20] = rgbFromArgbV<V, 20>;
    t.div255Words = div255WordsV<V>;
    t.copyRows = copyRowsV<V>;
    return t;
}

}  // namespace
}  // namespace nuvo::image
