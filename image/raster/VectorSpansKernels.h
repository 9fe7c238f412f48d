// Span sampling kernels written once over a lane type V (SSE2 or AVX2
// registers of 32-bit lanes, one pixel per lane) and instantiated by the
// per-level translation units. Only those units include this header;
// everything here has internal linkage, so code built for one instruction set
// can never be picked up by another unit.
//
// Bilinear steps in 16-bit lanes (channels widened with zeros, d = b - a in
// [-255, 255]):
//   15-bit fraction f: (d * f) >> 15 = mulhi(2d, f), exact since 2d and f fit
//   int16 and 2d * f / 65536 = d * f / 32768.
//   16-bit fraction f: the signed high product sees f - 65536 when f >= 32768,
//   so (d * f) >> 16 = mulhi(d, f) + (f >= 32768 ? d : 0).
#pragma once

#include "image/raster/VectorSpans.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nuvo::image {
namespace {

// ---------------------------------------------------------------------------
// Scalar forms for the tails (the scalar spans' formulas, repeated here).

// A pixel as a word (RGB with a zero top byte), from whole-register loads.
template <int N>
inline uint32_t spanPixel(const uint8_t* p)
{
    if constexpr (N == 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    } else {
        uint16_t lo;
        std::memcpy(&lo, p, 2);
        return uint32_t(lo) | uint32_t(p[2]) << 16;
    }
}

// An RGB pixel at offset off of the image: four bytes read and the top one
// dropped, except at the highest-addressed pixel, whose fourth byte may lie
// past the image.
inline uint32_t spanRgbAt(const uint8_t* base, int32_t off, int32_t lastOffset)
{
    if (off < lastOffset) {
        uint32_t w;
        std::memcpy(&w, base + off, 4);
        return w & 0xFFFFFF;
    }
    return spanPixel<3>(base + off);
}

template <int Shift>
inline int spanLerp(int a, int b, int f)
{
    return a + (((b - a) * f) >> Shift);
}

// The bilinear sample at p with fractions fx, fy (Shift bits).
template <int N, int Shift>
inline void spanBilinearPixel(uint8_t* out, const uint8_t* p, ptrdiff_t pitch, int fx, int fy)
{
    const uint8_t* right = fx != 0 ? p + N : p;
    const uint8_t* below = fy != 0 ? p + pitch : p;
    const uint8_t* belowRight = fy != 0 ? right + pitch : right;
    for (int k = 0; k < N; ++k) {
        const int top = spanLerp<Shift>(p[k], right[k], fx);
        const int bottom = spanLerp<Shift>(below[k], belowRight[k], fx);
        out[k] = static_cast<uint8_t>(spanLerp<Shift>(top, bottom, fy));
    }
}

// Four RGB pixels (12 bytes) as four words with a zero top byte, and back;
// no byte outside the 12 is read or written.
inline void spanRgbToWords(const uint8_t* p, uint32_t w[4])
{
    uint64_t a;
    uint32_t b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 4);
    w[0] = static_cast<uint32_t>(a & 0xFFFFFF);
    w[1] = static_cast<uint32_t>((a >> 24) & 0xFFFFFF);
    w[2] = static_cast<uint32_t>(a >> 48) | (b & 0xFF) << 16;
    w[3] = b >> 8;
}

inline void spanWordsToRgb(uint8_t* p, uint64_t lo, uint64_t hi)
{
    const uint64_t w0 = lo & 0xFFFFFF, w1 = (lo >> 32) & 0xFFFFFF;
    const uint64_t w2 = hi & 0xFFFFFF, w3 = (hi >> 32) & 0xFFFFFF;
    const uint64_t a = w0 | w1 << 24 | w2 << 48;
    const uint32_t b = static_cast<uint32_t>(w2 >> 16 | w3 << 8);
    std::memcpy(p, &a, 8);
    std::memcpy(p + 8, &b, 4);
}

// ---------------------------------------------------------------------------
// Lane helpers.

// Pixel offsets from 32-bit row and column indices.
template <class V, int N>
typename V::Reg spanOffsets(typename V::Reg row, typename V::Reg col, typename V::Reg pitch)
{
    const auto rowOff = V::mullo32(row, pitch);
    if constexpr (N == 4)
        return V::add32(rowOff, V::slli32(col, 2));
    else
        return V::add32(rowOff, V::add32(col, V::slli32(col, 1)));
}

// The pixels at the offsets as words (an RGB pixel with a zero top byte).
template <class V, int N>
typename V::Reg spanGather(const SpanSource& s, typename V::Reg off)
{
    if constexpr (N == 4)
        return V::gather32(s.pixels, off);
    else
        return V::gatherRgb(s.pixels, off, s.lastOffset);
}

// Words to samples: 4 bytes each, or the low 3 bytes packed.
template <class V, int N>
void spanStore(uint8_t* out, typename V::Reg px)
{
    if constexpr (N == 4) {
        V::store(out, px);
    } else {
        V::storeRgb(out, px);
    }
}

// A per-pixel value (one per 32-bit lane, below 65536) copied to the four
// 16-bit channel lanes of its pixel, for the low and the high pixel pairs.
template <class V>
void spanSpread(typename V::Reg x, typename V::Reg& lo, typename V::Reg& hi)
{
    const auto x2 = V::or_(x, V::slli32(x, 16));
    lo = V::unpacklo32(x2, x2);
    hi = V::unpackhi32(x2, x2);
}

template <class V, int Shift>
typename V::Reg spanLerpLanes(typename V::Reg a, typename V::Reg b, typename V::Reg f)
{
    const auto d = V::sub16(b, a);
    if constexpr (Shift == 15)
        return V::add16(a, V::mulhi16s(V::add16(d, d), f));
    else
        return V::add16(a, V::add16(V::mulhi16s(d, f), V::and_(d, V::srai16(f, 15))));
}

// The four taps blended: fx and fy are per-pixel fractions in 32-bit lanes.
template <class V, int Shift>
typename V::Reg spanBilinearLanes(typename V::Reg p00, typename V::Reg p01, typename V::Reg p10,
                                  typename V::Reg p11, typename V::Reg fx, typename V::Reg fy)
{
    typename V::Reg fxLo, fxHi, fyLo, fyHi;
    spanSpread<V>(fx, fxLo, fxHi);
    spanSpread<V>(fy, fyLo, fyHi);
    const auto topLo = spanLerpLanes<V, Shift>(V::lo16(p00), V::lo16(p01), fxLo);
    const auto topHi = spanLerpLanes<V, Shift>(V::hi16(p00), V::hi16(p01), fxHi);
    const auto botLo = spanLerpLanes<V, Shift>(V::lo16(p10), V::lo16(p11), fxLo);
    const auto botHi = spanLerpLanes<V, Shift>(V::hi16(p10), V::hi16(p11), fxHi);
    return V::pack16(spanLerpLanes<V, Shift>(topLo, botLo, fyLo), spanLerpLanes<V, Shift>(topHi, botHi, fyHi));
}

// The four taps of the pixels at off with fractions fx, fy: a zero fraction
// steps to no neighbour on its axis.
template <class V, int N, int Shift>
typename V::Reg spanBilinearAt(const SpanSource& s, typename V::Reg off, typename V::Reg fx, typename V::Reg fy,
                               typename V::Reg pitch)
{
    const auto zero = V::zero();
    const auto right = V::andnot(V::cmpeq32(fx, zero), V::set32(N));
    const auto down = V::andnot(V::cmpeq32(fy, zero), pitch);
    const auto offB = V::add32(off, down);
    return spanBilinearLanes<V, Shift>(spanGather<V, N>(s, off), spanGather<V, N>(s, V::add32(off, right)),
                                       spanGather<V, N>(s, offB), spanGather<V, N>(s, V::add32(offB, right)), fx, fy);
}

// ---------------------------------------------------------------------------
// Kernels.

// Positions u + k du for the lanes of the first group, and the group step.
template <class V>
void spanPositions(int32_t u, int32_t du, typename V::Reg& lanes, typename V::Reg& step)
{
    lanes = V::add32(V::set32(static_cast<uint32_t>(u)), V::mullo32(V::iota(), V::set32(static_cast<uint32_t>(du))));
    step = V::set32(static_cast<uint32_t>(du) * V::kLanes);
}

// Without a gather instruction, lanes would only carry offsets to plain loads:
// the nearest kernels then step the positions in scalar registers and copy
// each pixel straight into the buffer.
template <class V, int N>
void nearestAffineV(uint8_t* out, const SpanSource& s, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t count)
{
    if constexpr (!V::kGather) {
        uint32_t cu = static_cast<uint32_t>(u), cv = static_cast<uint32_t>(v);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = s.pixels + ptrdiff_t(static_cast<int32_t>(cv) >> 13) * s.pitch +
                               ptrdiff_t(static_cast<int32_t>(cu) >> 13) * N;
            std::memcpy(out + ptrdiff_t(i) * N, p, N);
            cu += static_cast<uint32_t>(du);
            cv += static_cast<uint32_t>(dv);
        }
        return;
    }
    typename V::Reg vu, vv, su, sv;
    spanPositions<V>(u, du, vu, su);
    spanPositions<V>(v, dv, vv, sv);
    const auto pitch = V::set32(static_cast<uint32_t>(s.pitch));
    int32_t i = 0;
    for (; i + V::kLanes <= count; i += V::kLanes) {
        const auto off = spanOffsets<V, N>(V::srai32(vv, 13), V::srai32(vu, 13), pitch);
        spanStore<V, N>(out + ptrdiff_t(i) * N, spanGather<V, N>(s, off));
        vu = V::add32(vu, su);
        vv = V::add32(vv, sv);
    }
    uint32_t cu = static_cast<uint32_t>(u) + static_cast<uint32_t>(i) * static_cast<uint32_t>(du);
    uint32_t cv = static_cast<uint32_t>(v) + static_cast<uint32_t>(i) * static_cast<uint32_t>(dv);
    for (; i < count; ++i) {
        const uint8_t* p = s.pixels + ptrdiff_t(static_cast<int32_t>(cv) >> 13) * s.pitch +
                           ptrdiff_t(static_cast<int32_t>(cu) >> 13) * N;
        std::memcpy(out + ptrdiff_t(i) * N, p, N);
        cu += static_cast<uint32_t>(du);
        cv += static_cast<uint32_t>(dv);
    }
}

template <class V, int N>
void bilinearAffineV(uint8_t* out, const SpanSource& s, int32_t u, int32_t v, int32_t du, int32_t dv,
                     int32_t count)
{
    typename V::Reg vu, vv, su, sv;
    spanPositions<V>(u, du, vu, su);
    spanPositions<V>(v, dv, vv, sv);
    const auto pitch = V::set32(static_cast<uint32_t>(s.pitch));
    const auto mask = V::set32(32767);
    int32_t i = 0;
    for (; i + V::kLanes <= count; i += V::kLanes) {
        const auto off = spanOffsets<V, N>(V::srai32(vv, 15), V::srai32(vu, 15), pitch);
        spanStore<V, N>(out + ptrdiff_t(i) * N,
                        spanBilinearAt<V, N, 15>(s, off, V::and_(vu, mask), V::and_(vv, mask), pitch));
        vu = V::add32(vu, su);
        vv = V::add32(vv, sv);
    }
    uint32_t cu = static_cast<uint32_t>(u) + static_cast<uint32_t>(i) * static_cast<uint32_t>(du);
    uint32_t cv = static_cast<uint32_t>(v) + static_cast<uint32_t>(i) * static_cast<uint32_t>(dv);
    for (; i < count; ++i) {
        const auto iu = static_cast<int32_t>(cu), iv = static_cast<int32_t>(cv);
        const uint8_t* p = s.pixels + ptrdiff_t(iv >> 15) * s.pitch + ptrdiff_t(iu >> 15) * N;
        spanBilinearPixel<N, 15>(out + ptrdiff_t(i) * N, p, s.pitch, iu & 32767, iv & 32767);
        cu += static_cast<uint32_t>(du);
        cv += static_cast<uint32_t>(dv);
    }
}

template <class V, int N>
void nearestAtV(uint8_t* out, const SpanSource& s, const int32_t* xs, const int32_t* ys, int32_t count)
{
    const auto pitch = V::set32(static_cast<uint32_t>(s.pitch));
    int32_t i = 0;
    for (; V::kGather && i + V::kLanes <= count; i += V::kLanes) {
        const auto x = V::load(reinterpret_cast<const uint8_t*>(xs + i));
        const auto y = V::load(reinterpret_cast<const uint8_t*>(ys + i));
        spanStore<V, N>(out + ptrdiff_t(i) * N, spanGather<V, N>(s, spanOffsets<V, N>(V::srai32(y, 16), V::srai32(x, 16), pitch)));
    }
    for (; i < count; ++i)
        std::memcpy(out + ptrdiff_t(i) * N, s.pixels + ptrdiff_t(ys[i] >> 16) * s.pitch + ptrdiff_t(xs[i] >> 16) * N, N);
}

template <class V, int N>
void bilinearAtV(uint8_t* out, const SpanSource& s, const int32_t* xs, const int32_t* ys, int32_t count)
{
    const auto pitch = V::set32(static_cast<uint32_t>(s.pitch));
    const auto mask = V::set32(0xFFFF);
    int32_t i = 0;
    for (; i + V::kLanes <= count; i += V::kLanes) {
        const auto x = V::load(reinterpret_cast<const uint8_t*>(xs + i));
        const auto y = V::load(reinterpret_cast<const uint8_t*>(ys + i));
        const auto off = spanOffsets<V, N>(V::srai32(y, 16), V::srai32(x, 16), pitch);
        spanStore<V, N>(out + ptrdiff_t(i) * N, spanBilinearAt<V, N, 16>(s, off, V::and_(x, mask), V::and_(y, mask), pitch));
    }
    for (; i < count; ++i) {
        const uint8_t* p = s.pixels + ptrdiff_t(ys[i] >> 16) * s.pitch + ptrdiff_t(xs[i] >> 16) * N;
        spanBilinearPixel<N, 16>(out + ptrdiff_t(i) * N, p, s.pitch, xs[i] & 0xFFFF, ys[i] & 0xFFFF);
    }
}

// The product of two floats is exact in double, so the lanes' double
// multiply gives the scalar spans' double(U) * R; clamping before the
// truncation equals clamping the saturated integer, the bounds being whole.
inline int32_t spanProject(float u, float r, double lo, double hi)
{
    double v = double(u) * double(r);
    v = v > lo ? v : lo;  // NaN takes lo
    v = v < hi ? v : hi;
    return static_cast<int32_t>(v);
}

template <class V>
void projectivePositionsV(int32_t* xs, int32_t* ys, const float* us, const float* vs, const float* ws,
                          int32_t count, const double* bounds, int32_t shift)
{
    const auto s = V::set32(static_cast<uint32_t>(shift));
    int32_t i = 0;
    for (; i + V::kLanes <= count; i += V::kLanes) {
        const auto r = V::reciprocal(V::loadf(ws + i));
        V::store(reinterpret_cast<uint8_t*>(xs + i), V::sub32(V::project(V::loadf(us + i), r, bounds[0], bounds[1]), s));
        V::store(reinterpret_cast<uint8_t*>(ys + i), V::sub32(V::project(V::loadf(vs + i), r, bounds[2], bounds[3]), s));
    }
    for (; i < count; ++i) {
        const float r = 1.0f / ws[i];
        xs[i] = spanProject(us[i], r, bounds[0], bounds[1]) - shift;
        ys[i] = spanProject(vs[i], r, bounds[2], bounds[3]) - shift;
    }
}

// d + ((s - d) * w >> 8) = (d * (256 - w) + s * w) >> 8, the sum at most
// 65280; w = alpha, or floor(alpha * opacity / 255) = (x * 0x8081) >> 23 for
// x = alpha * opacity <= 64770.
template <class V>
void normalRgbFromArgbV(uint8_t* d, const uint8_t* s, size_t count, int opacity)
{
    const auto op = V::set32(static_cast<uint32_t>(opacity));
    const auto k256 = V::set16(256);
    size_t i = 0;
    for (; i + V::kLanes <= count; i += V::kLanes) {
        const auto dv = V::loadRgb(d + 3 * i);
        const auto sv = V::load(s + 4 * i);
        auto w = V::srli32(sv, 24);
        if (opacity != 255)
            w = V::srli32(V::mulhi16u(V::mullo16(w, op), V::set32(0x8081)), 7);
        typename V::Reg w0, w1;
        spanSpread<V>(w, w0, w1);
        const auto lo = V::srli16(V::add16(V::mullo16(V::lo16(dv), V::sub16(k256, w0)), V::mullo16(V::lo16(sv), w0)), 8);
        const auto hi = V::srli16(V::add16(V::mullo16(V::hi16(dv), V::sub16(k256, w1)), V::mullo16(V::hi16(sv), w1)), 8);
        V::storeRgb(d + 3 * i, V::pack16(lo, hi));
    }
    for (; i < count; ++i) {
        const uint8_t* p = s + 4 * i;
        const int w = opacity == 255 ? p[3] : p[3] * opacity / 255;
        uint8_t* q = d + 3 * i;
        for (int c = 0; c < 3; ++c)
            q[c] = static_cast<uint8_t>(q[c] + (((p[c] - q[c]) * w) >> 8));
    }
}

// floor(x / 255) = (x * 0x8081) >> 23 for x = s * opacity <= 65025.
template <class V>
void addScaled255BytesV(uint8_t* d, const uint8_t* s, size_t n, int opacity)
{
    constexpr size_t kBytes = V::kLanes * 4;
    const auto op = V::set16(opacity);
    const auto k = V::set16(0x8081);
    size_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        const auto sv = V::load(s + i);
        const auto lo = V::srli16(V::mulhi16u(V::mullo16(V::lo16(sv), op), k), 7);
        const auto hi = V::srli16(V::mulhi16u(V::mullo16(V::hi16(sv), op), k), 7);
        V::store(d + i, V::addsU8(V::load(d + i), V::pack16(lo, hi)));
    }
    for (; i < n; ++i) {
        const int v = d[i] + s[i] * opacity / 255;
        d[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

template <class V>
void opaqueArgbFromRgbV(uint8_t* d, const uint8_t* s, size_t count)
{
    const auto alpha = V::set32(0xFF000000u);
    size_t i = 0;
    for (; i + V::kLanes <= count; i += V::kLanes)
        V::store(d + 4 * i, V::or_(V::loadRgb(s + 3 * i), alpha));
    for (; i < count; ++i) {
        std::memcpy(d + 4 * i, s + 3 * i, 3);
        d[4 * i + 3] = 255;
    }
}

template <class V>
constexpr VectorSpanTable makeSpanTable(RowLevel level)
{
    VectorSpanTable t{};
    t.level = level;
    t.gathers = V::kGather;
    t.nearestAffine[0] = nearestAffineV<V, 3>;
    t.nearestAffine[1] = nearestAffineV<V, 4>;
    t.bilinearAffine[0] = bilinearAffineV<V, 3>;
    t.bilinearAffine[1] = bilinearAffineV<V, 4>;
    t.nearestAt[0] = nearestAtV<V, 3>;
    t.nearestAt[1] = nearestAtV<V, 4>;
    t.bilinearAt[0] = bilinearAtV<V, 3>;
    t.bilinearAt[1] = bilinearAtV<V, 4>;
    t.projectivePositions = projectivePositionsV<V>;
    t.normalRgbFromArgb = normalRgbFromArgbV<V>;
    t.opaqueArgbFromRgb = opaqueArgbFromRgbV<V>;
    t.addScaled255Bytes = addScaled255BytesV<V>;
    return t;
}

}  // namespace
}  // namespace nuvo::image
