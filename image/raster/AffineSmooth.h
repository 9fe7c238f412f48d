// Bilinear affine drawing: per-mode setups, span setups and span workers.
//
// A per-mode setup builds the AffineSpanParams of one draw and runs the
// polygon rasterizer over the destination quadrilateral; each covered row
// reaches, through its SpanThunk, the span setup of the member (format pair,
// mode, opacity variant). The span setup splits the row into a leading and a
// trailing stretch whose positions are clamped to the source rectangle (edge
// worker) and a middle stretch that needs no clamping (inner worker). All
// members are instances of one worker template over the pixel formats and the
// pixel step; at a vector level the inner worker samples through the span
// kernels and blends through the vector rows.
//
// Positions are in units of 1/32768 source pixel, with the centre of source
// pixel i at i * 32768; the span setup and the edge worker carry them in 64
// bits, the inner worker (whose positions lie inside the source rectangle) in
// 32 bits.
#pragma once

#include "image/raster/BlendOps.h"
#include "image/raster/Rasterizer.h"
#include "image/raster/SpanBlend.h"
#include "image/raster/SpanParams.h"
#include "platform/math/Rect.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace nuvo::image {

// One bilinear channel step with a 15-bit fraction, rounding toward minus infinity.
inline int lerp15(int a, int b, int f)
{
    return a + (((b - a) * f) >> 15);
}

// The bilinear sample of the N-byte source pixel at p and its neighbours
// (right N bytes on, below `pitch` bytes on), fractions fx, fy in [0, 32767].
// A zero fraction reads no neighbour on its axis; both zero return p itself.
template <int N>
inline const uint8_t* sampleBilinear(const uint8_t* p, int32_t pitch, int fx, int fy, uint8_t* out)
{
    if (fy == 0) {
        if (fx == 0)
            return p;
        for (int k = 0; k < N; ++k)
            out[k] = static_cast<uint8_t>(lerp15(p[k], p[N + k], fx));
        return out;
    }
    const uint8_t* below = p + pitch;
    if (fx == 0) {
        for (int k = 0; k < N; ++k)
            out[k] = static_cast<uint8_t>(lerp15(p[k], below[k], fy));
        return out;
    }
    for (int k = 0; k < N; ++k) {
        const int top = static_cast<uint8_t>(lerp15(p[k], p[N + k], fx));
        const int bottom = static_cast<uint8_t>(lerp15(below[k], below[N + k], fx));
        out[k] = static_cast<uint8_t>(lerp15(top, bottom, fy));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Pixel steps: (destination pixel, sample).

// The member's operator; the result is stored whole.
template <class D, class S, BlendMode M, OpacityVariant V>
struct SmoothOperatorStep {
    BlendPixelOp<D, S, M, V> op;
    void operator()(uint8_t* d, const uint8_t* s) const
    {
        uint8_t out[4];
        op(out, d, s);
        std::memcpy(d, out, D::kSize);
    }
};

// Normal at full opacity from an RGB source: the sample replaces the
// destination, alpha 255 on an ARGB destination.
template <class D>
struct SmoothCopyStep {
    void operator()(uint8_t* d, const uint8_t* s) const
    {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if constexpr (D::kHasAlpha)
            d[3] = 255;
    }
};

template <class D, class S, BlendMode M, OpacityVariant V>
constexpr bool kSmoothCopies = M == BlendMode::Normal && V == OpacityVariant::Full && !S::kHasAlpha;

template <class D, class S, BlendMode M, OpacityVariant V>
struct SmoothStepOf {
    using type = SmoothOperatorStep<D, S, M, V>;
    static type make(const AffineSpanParams& p) { return type{BlendPixelOp<D, S, M, V>{p.op[2]}}; }
};

template <class D, class S>
struct SmoothStepOf<D, S, BlendMode::Normal, OpacityVariant::Full> {
    using type = std::conditional_t<S::kHasAlpha, SmoothOperatorStep<D, S, BlendMode::Normal, OpacityVariant::Full>,
                                    SmoothCopyStep<D>>;
    static type make(const AffineSpanParams&) { return type{}; }
};

// ---------------------------------------------------------------------------
// Workers.

// The sample at position (u, v), both inside the source rectangle.
template <class S>
inline const uint8_t* smoothSampleAt(const AffineSpanParams& p, int32_t u, int32_t v, uint8_t* out)
{
    const uint8_t* px = p.srcPixels + static_cast<ptrdiff_t>(v >> 15) * p.srcPitch +
                        static_cast<ptrdiff_t>(u >> 15) * S::kSize;
    return sampleBilinear<S::kSize>(px, p.srcPitch, u & 32767, v & 32767, out);
}

// Edge kind: clamps each position to the source rectangle before sampling;
// stepping goes on from the unclamped position. Any position is accepted.
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendAffineSmoothEdgeSpan(const AffineSpanParams& p, int32_t count, uint8_t* dst, int64_t u, int64_t v)
{
    const auto step = SmoothStepOf<D, S, M, V>::make(p);
    const FixedMatrix& m = p.matrix;
    const int64_t loU = m.srcX, hiU = int64_t(m.srcX) + m.srcW;
    const int64_t loV = m.srcY, hiV = int64_t(m.srcY) + m.srcH;
    uint8_t sample[4];
    for (int32_t i = 0; i < count; ++i) {
        const int64_t cu = u < loU ? loU : (u < hiU ? u : hiU);
        const int64_t cv = v < loV ? loV : (v < hiV ? v : hiV);
        step(dst, smoothSampleAt<S>(p, static_cast<int32_t>(cu), static_cast<int32_t>(cv), sample));
        dst += D::kSize;
        u += m.m00;
        v += m.m01;
    }
}

// Inner kind: every position of the stretch lies inside the source rectangle.
// With vector spans the samples go through the kernel in chunks, positions
// stepping in 32-bit wrapping arithmetic as below.
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendAffineSmoothInnerSpan(const AffineSpanParams& p, int32_t count, uint8_t* dst, int32_t u, int32_t v)
{
    if (const SpanVectors& vec = p.vectors; vec.spans != nullptr) {
        uint8_t buf[kSpanChunk * 4];
        const int32_t du = p.matrix.m00, dv = p.matrix.m01;
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < kSpanChunk ? count - done : kSpanChunk;
            vec.spans->bilinearAffine[S::kHasAlpha](buf, vec.source, u, v, du, dv, n);
            blendSampleSpan<D, S, M, V>(vec.rows, vec.spans, dst, buf, n, p.op[2]);
            done += n;
            dst += ptrdiff_t(n) * D::kSize;
            u = static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(n) * static_cast<uint32_t>(du));
            v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(n) * static_cast<uint32_t>(dv));
        }
        return;
    }
    const auto step = SmoothStepOf<D, S, M, V>::make(p);
    const uint32_t du = static_cast<uint32_t>(p.matrix.m00), dv = static_cast<uint32_t>(p.matrix.m01);
    uint8_t sample[4];
    for (int32_t i = 0; i < count; ++i) {
        step(dst, smoothSampleAt<S>(p, u, v, sample));
        dst += D::kSize;
        // The step after the last pixel may leave the int32 range; it is never used.
        u = static_cast<int32_t>(static_cast<uint32_t>(u) + du);
        v = static_cast<int32_t>(static_cast<uint32_t>(v) + dv);
    }
}

// Span setup: (y, x0, x1) from the rasterizer, x0 < x1.
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendAffineSmoothSpanSetup(const AffineSpanParams& p, int32_t y, int32_t x0, int32_t x1)
{
    const FixedMatrix& m = p.matrix;
    const int32_t n = x1 - x0;
    const int64_t u = m.mapX(x0, y) - 16384;
    const int64_t v = m.mapY(x0, y) - 16384;
    const int32_t lead = m.countLeadingOutside(n, u, v);
    const int32_t trail = m.countTrailingOutside(n, u, v, lead);
    const int32_t mid = n - lead - trail;
    uint8_t* row = p.dstPixels + static_cast<ptrdiff_t>(y) * p.dstPitch + static_cast<ptrdiff_t>(x0) * D::kSize;
    if (lead != 0)
        BlendAffineSmoothEdgeSpan<D, S, M, V>(p, lead, row, u, v);
    if (mid != 0)
        BlendAffineSmoothInnerSpan<D, S, M, V>(p, mid, row + static_cast<ptrdiff_t>(lead) * D::kSize,
                                               static_cast<int32_t>(u + int64_t(lead) * m.m00),
                                               static_cast<int32_t>(v + int64_t(lead) * m.m01));
    if (trail != 0) {
        const int32_t k = lead + mid;
        BlendAffineSmoothEdgeSpan<D, S, M, V>(p, trail, row + static_cast<ptrdiff_t>(k) * D::kSize,
                                              u + int64_t(k) * m.m00, v + int64_t(k) * m.m01);
    }
}

// ---------------------------------------------------------------------------
// Per-mode setup: corners in raw destination pixels, the destination clip
// rectangle, both images' raw pixel (0, 0) and pitch, the nine-float
// destination-to-source matrix and the four-float source rectangle.
template <class D, class S, BlendMode M>
void BlendAffineSmoothMode(const nuvo::math::vecmath::Vector2* corners, const nuvo::math::Rect* clip,
                           uint8_t* dstPixels, const uint8_t* srcPixels, int32_t dstPitch, int32_t srcPitch,
                           const float* inverse, const float* rect, int32_t opacity)
{
    AffineSpanParams p;
    p.matrix = FixedMatrix(inverse, rect);
    p.matrix.srcW -= 32768;
    p.matrix.srcH -= 32768;
    p.dstPixels = dstPixels;
    p.srcPixels = srcPixels;
    p.dstPitch = dstPitch;
    p.srcPitch = srcPitch;
    const bool full = (opacity & 0xFF) == 255;
    p.op[0] = static_cast<uint8_t>(opacity);
    p.op[1] = static_cast<uint8_t>(opacity >> 8);
    p.op[2] = full ? static_cast<uint8_t>(opacity >> 16) : static_cast<uint8_t>(opacity);
    p.vectors.prepare(dstPixels, dstPitch, D::kSize, clip->x, clip->y, clip->width, clip->height, srcPixels, srcPitch,
                      S::kSize, rect);
    const SpanCallback thunk =
        full ? &SpanThunk<AffineSpanParams, &BlendAffineSmoothSpanSetup<D, S, M, OpacityVariant::Full>>
             : &SpanThunk<AffineSpanParams, &BlendAffineSmoothSpanSetup<D, S, M, OpacityVariant::Partial>>;
    rasterizePolygon(corners, 4, clip, thunk, &p);
}

}  // namespace nuvo::image
