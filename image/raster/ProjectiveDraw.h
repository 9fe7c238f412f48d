// Projective drawing: a source rectangle through a 3x3 matrix with a divide
// per destination pixel, nearest or bilinear, in every blend mode, for the
// four pairs of RGB and ARGB images.
//
// All 224 span workers are instances of one span walk over (sampling, pixel
// formats, pixel step); a pixel step is an operator, an in-place kernel or a
// plain copy. At a vector level the workers take the vector walk, which gives
// the same bytes.
#pragma once

#include "image/raster/BlendOps.h"
#include "image/raster/FloatConvert.h"
#include "image/raster/Rasterizer.h"
#include "image/raster/SpanBlend.h"
#include "image/raster/SpanParams.h"
#include "platform/math/Rect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nuvo::math::vecmath {
struct Matrix3;
}

namespace nuvo::image {

class Image;

enum class Sampling { Nearest, Bilinear };

// One bilinear channel step with a 16-bit fraction, rounding toward minus infinity.
inline int lerp16(int a, int b, int f)
{
    return a + (((b - a) * f) >> 16);
}

// ---------------------------------------------------------------------------
// Pixel steps: (destination pixel, sample).

template <class D, class Op>
struct OperatorStep {
    Op op;
    void operator()(uint8_t* d, const uint8_t* s) const
    {
        uint8_t out[4];
        op(out, d, s);
        std::memcpy(d, out, D::kSize);
    }
};

template <class Kernel>
struct InPlaceStep {
    Kernel kernel;
    void operator()(uint8_t* d, const uint8_t* s) const { kernel(d, s); }
};

// Normal at full opacity from an RGB source: B, G, R stored, alpha 255.
template <class D>
struct CopyStep {
    void operator()(uint8_t* d, const uint8_t* s) const
    {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if constexpr (D::kHasAlpha)
            d[3] = 255;
    }
};

namespace detail {

template <BlendMode M>
constexpr bool hasProjectiveInPlace()
{
    return M == BlendMode::Multiply || M == BlendMode::Overlay || M == BlendMode::HardLight ||
           M == BlendMode::Darken || M == BlendMode::Lighten || M == BlendMode::Difference;
}

// The pixel step of one (pair, mode, variant), built from the block's operator bytes.
template <class D, class S, BlendMode M, OpacityVariant V>
auto projectiveStep(const ProjectiveSpanParams& p)
{
    constexpr bool kFull = V == OpacityVariant::Full;
    if constexpr (M == BlendMode::Normal && kFull && !S::kHasAlpha) {
        return CopyStep<D>{};
    } else if constexpr (kFull && !D::kHasAlpha && !S::kHasAlpha && hasProjectiveInPlace<M>()) {
        return InPlaceStep<BlendPixelOpInPlace<M>>{};
    } else {
        return OperatorStep<D, BlendPixelOp<D, S, M, V>>{BlendPixelOp<D, S, M, V>{p.op[2]}};
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The span walk: columns x0 to x1 - 1 of row y. A row whose w is 0 at the
// centre of x0 or of x1, or changes sign between them, is skipped whole.

// The start of a row's walk: U, V and Ws at the centre of x0, the step of Ws,
// the first destination pixel and the pixel count. False for a skipped row.
struct ProjectiveRow {
    float U, V, Ws, dW;
    uint8_t* d;
    int64_t n;
};

template <class D>
bool projectiveRowStart(const ProjectiveSpanParams& p, int32_t y, int32_t x0, int32_t x1, ProjectiveRow& r)
{
    const float* m = p.matrix;
    const float xc = static_cast<float>(static_cast<double>(x0) + 0.5);
    const float yc = static_cast<float>(static_cast<double>(y) + 0.5);
    r.U = static_cast<float>((double(m[3]) * yc + double(m[0]) * xc) + m[6]);
    r.V = static_cast<float>((double(m[4]) * yc + double(m[1]) * xc) + m[7]);
    const float W = static_cast<float>((double(m[5]) * yc + double(m[2]) * xc) + m[8]);
    const float Wend = static_cast<float>(double(W) + double(int64_t(x1) - x0) * m[2]);
    if (W == 0.0f || Wend == 0.0f || (W > 0.0f) != (Wend > 0.0f))
        return false;
    if (x0 >= x1)
        return false;
    r.Ws = static_cast<float>(double(W) * 0x1p-16);
    r.dW = static_cast<float>(double(m[2]) * 0x1p-16);
    r.d = p.dstPixels + ptrdiff_t(y) * p.dstPitch + ptrdiff_t(x0) * D::kSize;
    r.n = int64_t(x1) - x0;
    return true;
}

template <Sampling K, class D, class S, class Step>
void projectiveWalk(const ProjectiveSpanParams& p, int32_t y, int32_t x0, int32_t x1, const Step& step)
{
    ProjectiveRow row;
    if (!projectiveRowStart<D>(p, y, x0, x1, row))
        return;
    const float* m = p.matrix;
    float U = row.U, V = row.V, Ws = row.Ws;
    const float dW = row.dW;
    float R = 1.0f / Ws;

    const int64_t loX = p.srcX;
    const int64_t hiX = int64_t(p.srcX) + p.srcW;
    const int64_t loY = p.srcY;
    const int64_t hiY = int64_t(p.srcY) + p.srcH;
    constexpr int64_t kShift = K == Sampling::Bilinear ? 32768 : 0;
    const ptrdiff_t pitch = p.srcPitch;

    uint8_t* d = row.d;
    for (int64_t n = row.n; n > 0; --n) {
        int64_t X = int64_t(saturateToInt32(double(U) * R)) - kShift;
        int64_t Y = int64_t(saturateToInt32(double(V) * R)) - kShift;
        U = U + m[0];
        V = V + m[1];
        Ws = Ws + dW;
        R = 1.0f / Ws;
        X = std::min(std::max(X, loX), hiX);
        Y = std::min(std::max(Y, loY), hiY);
        const int32_t xi = static_cast<int32_t>(X);
        const int32_t yi = static_cast<int32_t>(Y);
        const uint8_t* P = p.srcPixels + ptrdiff_t(yi >> 16) * pitch + ptrdiff_t(xi >> 16) * S::kSize;
        if constexpr (K == Sampling::Nearest) {
            step(d, P);
        } else {
            const int fx = xi & 0xFFFF;
            const int fy = yi & 0xFFFF;
            if (fx == 0 && fy == 0) {
                step(d, P);
            } else {
                uint8_t sample[4];
                if (fy == 0) {
                    for (int k = 0; k < S::kSize; ++k)
                        sample[k] = static_cast<uint8_t>(lerp16(P[k], P[k + S::kSize], fx));
                } else if (fx == 0) {
                    for (int k = 0; k < S::kSize; ++k)
                        sample[k] = static_cast<uint8_t>(lerp16(P[k], P[k + pitch], fy));
                } else {
                    const uint8_t* Q = P + pitch;
                    for (int k = 0; k < S::kSize; ++k) {
                        const int top = lerp16(P[k], P[k + S::kSize], fx);
                        const int bottom = lerp16(Q[k], Q[k + S::kSize], fx);
                        sample[k] = static_cast<uint8_t>(lerp16(top, bottom, fy));
                    }
                }
                step(d, sample);
            }
        }
        d += D::kSize;
    }
}

// The walk through the vector spans: per chunk, a scalar pass accumulates U,
// V and Ws in order exactly as the walk above, then the kernels turn them
// into clamped positions (an IEEE division per pixel, in lanes), sample, and
// the buffer is blended with the member's operator. Rows go in pairs: the
// in-order sums of two rows are independent, so accumulating them side by
// side halves the wait on each addition. The first row of a pair is held in
// the block until the next row comes or the rasterizer ends.
template <Sampling K, class D, class S, BlendMode M, OpacityVariant Var>
struct ProjectiveVectorWalk {
    static constexpr int32_t kShift = K == Sampling::Bilinear ? 32768 : 0;

    // One row in progress: its running sums, next pixel and pixels left, and
    // the sums of its current chunk.
    struct Lane {
        float U, V, Ws, dW;
        uint8_t* d;
        int64_t left;
        alignas(32) float us[kSpanChunk];
        alignas(32) float vs[kSpanChunk];
        alignas(32) float ws[kSpanChunk];

        explicit Lane(const ProjectiveRow& r) : U(r.U), V(r.V), Ws(r.Ws), dW(r.dW), d(r.d), left(r.n) {}
        int32_t chunk() const { return left < kSpanChunk ? static_cast<int32_t>(left) : kSpanChunk; }
        void sum(int32_t k, const float* m)
        {
            us[k] = U;
            vs[k] = V;
            ws[k] = Ws;
            U = U + m[0];
            V = V + m[1];
            Ws = Ws + dW;
        }
    };

    // Positions, samples and blend of the first n pixels of a lane's chunk.
    static void finish(const ProjectiveSpanParams& p, Lane& lane, int32_t n)
    {
        const SpanVectors& vec = p.vectors;
        const double bounds[4] = {double(p.srcX) + kShift, double(int64_t(p.srcX) + p.srcW) + kShift,
                                  double(p.srcY) + kShift, double(int64_t(p.srcY) + p.srcH) + kShift};
        alignas(32) int32_t xs[kSpanChunk], ys[kSpanChunk];
        uint8_t buf[kSpanChunk * 4];
        vec.spans->projectivePositions(xs, ys, lane.us, lane.vs, lane.ws, n, bounds, kShift);
        (K == Sampling::Bilinear ? vec.spans->bilinearAt : vec.spans->nearestAt)[S::kHasAlpha](buf, vec.source, xs,
                                                                                               ys, n);
        blendSampleSpan<D, S, M, Var>(vec.rows, vec.spans, lane.d, buf, n, p.op[2]);
        lane.d += ptrdiff_t(n) * D::kSize;
        lane.left -= n;
    }

    static void row(const ProjectiveSpanParams& p, int32_t y, int32_t x0, int32_t x1)
    {
        ProjectiveRow r;
        if (!projectiveRowStart<D>(p, y, x0, x1, r))
            return;
        Lane a(r);
        while (a.left > 0) {
            const int32_t n = a.chunk();
            for (int32_t k = 0; k < n; ++k)
                a.sum(k, p.matrix);
            finish(p, a, n);
        }
    }

    // Two rows at different y: their destination bytes are apart, so their
    // chunks may be blended in turn.
    static void pair(const ProjectiveSpanParams& p, const ProjectivePendingRow& first, int32_t y, int32_t x0,
                     int32_t x1)
    {
        ProjectiveRow ra, rb;
        const bool hasA = projectiveRowStart<D>(p, first.y, first.x0, first.x1, ra);
        const bool hasB = projectiveRowStart<D>(p, y, x0, x1, rb);
        if (!hasA || !hasB) {
            if (hasA)
                row(p, first.y, first.x0, first.x1);
            if (hasB)
                row(p, y, x0, x1);
            return;
        }
        Lane a(ra), b(rb);
        const float* m = p.matrix;
        while (a.left > 0 || b.left > 0) {
            const int32_t na = a.chunk(), nb = b.chunk();
            const int32_t both = na < nb ? na : nb;
            int32_t k = 0;
            for (; k < both; ++k) {
                a.sum(k, m);
                b.sum(k, m);
            }
            for (int32_t j = k; j < na; ++j)
                a.sum(j, m);
            for (int32_t j = k; j < nb; ++j)
                b.sum(j, m);
            if (na != 0)
                finish(p, a, na);
            if (nb != 0)
                finish(p, b, nb);
        }
    }

    // The span operation: holds a row, or draws the held one with this one.
    static void span(const ProjectiveSpanParams& p, int32_t y, int32_t x0, int32_t x1)
    {
        ProjectivePendingRow& held = p.pending;
        if (!held.held) {
            held = {true, y, x0, x1};
            return;
        }
        held.held = false;
        if (held.y == y) {
            row(p, held.y, held.x0, held.x1);
            row(p, y, x0, x1);
            return;
        }
        pair(p, held, y, x0, x1);
    }

    // After the rasterizer: the row still held.
    static void flush(const ProjectiveSpanParams& p)
    {
        if (p.pending.held) {
            p.pending.held = false;
            row(p, p.pending.y, p.pending.x0, p.pending.x1);
        }
    }
};

// The bilinear workers of (pair, mode, variant).
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendProjectiveSmoothSpan(const ProjectiveSpanParams& p, int32_t y, int32_t x0, int32_t x1)
{
    if (p.vectors.spans != nullptr)
        return ProjectiveVectorWalk<Sampling::Bilinear, D, S, M, V>::span(p, y, x0, x1);
    projectiveWalk<Sampling::Bilinear, D, S>(p, y, x0, x1, detail::projectiveStep<D, S, M, V>(p));
}

// The nearest workers of (pair, mode, variant).
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendProjectiveSpan(const ProjectiveSpanParams& p, int32_t y, int32_t x0, int32_t x1)
{
    if (p.vectors.spans != nullptr)
        return ProjectiveVectorWalk<Sampling::Nearest, D, S, M, V>::span(p, y, x0, x1);
    projectiveWalk<Sampling::Nearest, D, S>(p, y, x0, x1, detail::projectiveStep<D, S, M, V>(p));
}

// ---------------------------------------------------------------------------
// Per-mode setups: the operator bytes, the block and one rasterizer call with
// the full-opacity thunk at opacity 255, else the partial one.

template <Sampling K, class D, class S, BlendMode M>
void BlendProjectiveMode(const nuvo::math::vecmath::Vector2* corners, const nuvo::math::Rect* clip,
                         uint8_t* dstPixels, const uint8_t* srcPixels, int32_t dstPitch, int32_t srcPitch,
                         const float* inverse, const float* rect, int32_t opacity)
{
    const bool full = (opacity & 0xFF) == 255;
    const uint32_t value = static_cast<uint32_t>(opacity);
    const uint8_t op[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(full ? value >> 16 : value)};
    ProjectiveSpanParams params;
    ProjectiveSpanParams* block;
    if constexpr (K == Sampling::Bilinear)
        block = params.initSmooth(dstPixels, srcPixels, dstPitch, srcPitch, inverse, rect, op);
    else
        block = params.initNearest(dstPixels, srcPixels, dstPitch, srcPitch, inverse, rect, op);

    block->vectors.prepare(dstPixels, dstPitch, D::kSize, clip->x, clip->y, clip->width, clip->height, srcPixels,
                           srcPitch, S::kSize, rect);

    SpanCallback thunk;
    if constexpr (K == Sampling::Bilinear) {
        thunk = full ? &SpanThunk<ProjectiveSpanParams, &BlendProjectiveSmoothSpan<D, S, M, OpacityVariant::Full>>
                     : &SpanThunk<ProjectiveSpanParams,
                                  &BlendProjectiveSmoothSpan<D, S, M, OpacityVariant::Partial>>;
    } else {
        thunk = full ? &SpanThunk<ProjectiveSpanParams, &BlendProjectiveSpan<D, S, M, OpacityVariant::Full>>
                     : &SpanThunk<ProjectiveSpanParams, &BlendProjectiveSpan<D, S, M, OpacityVariant::Partial>>;
    }
    rasterizePolygon(corners, 4, clip, thunk, block);
    if (block->vectors.spans != nullptr) {
        if (full)
            ProjectiveVectorWalk<K, D, S, M, OpacityVariant::Full>::flush(*block);
        else
            ProjectiveVectorWalk<K, D, S, M, OpacityVariant::Partial>::flush(*block);
    }
}

// ---------------------------------------------------------------------------
// Dispatchers (destination format first): (destination, source, matrix
// mapping origin-relative source to destination coordinates, source rectangle,
// opacity, mode). Opacity 0, an empty or too large source rectangle, a
// singular or non-finite matrix, or a mode outside 0-12 and 20 draw nothing.

using ProjectiveDispatcher = void (*)(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m,
                                      int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);

void blendProjectiveSmoothRgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                     int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveSmoothRgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m,
                                      int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveSmoothArgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m,
                                      int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveSmoothArgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m,
                                       int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveRgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                               int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveRgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveArgbFromRgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendProjectiveArgbFromArgb(Image& dst, const Image& src, const nuvo::math::vecmath::Matrix3& m, int32_t sx,
                                 int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);

}  // namespace nuvo::image
