// Nearest-neighbour affine drawing in blend modes 1-12 and 20: per-mode
// functions and rows. A row is the shared affine walk of AffineNearestSetup
// with the member's operator as its pixel step; at a vector level its runs
// are sampled by the span kernels and blended by the vector rows instead.
#pragma once

#include "image/AffineNearestSetup.h"
#include "image/raster/BlendOps.h"
#include "image/raster/SpanBlend.h"
#include "image/raster/VectorSpans.h"

#include <cstdint>
#include <cstring>

namespace nuvo::image {

// The vector form of the walk: each row's run is sampled by the span kernel
// (positions inside the source rectangle, so they fit 32 bits) and blended
// from the buffer. False when the images share bytes or the source does not
// fit 32-bit offsets.
template <class D, class S, BlendMode M, OpacityVariant V>
bool BlendAffineRowVector(const AffineNearestSetup& s, const PixelFrame& dst, const PixelFrame& src, uint8_t op)
{
    const VectorSpanTable* spans = vectorSpans();
    const VectorRowTable* rows = vectorRows();
    if (spans == nullptr || rows == nullptr)
        return false;
    return affineWalkSampled(s, dst, src, spans, [rows, spans, op](uint8_t* d, const uint8_t* buf, int n) {
        blendSampleSpan<D, S, M, V>(rows, spans, d, buf, n, op);
    });
}

// The member (D, S, M, V): every destination pixel whose centre maps inside
// the source rectangle becomes op(destination pixel, source pixel).
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendAffineRow(AffineNearestSetup setup, const PixelFrame& dst, const PixelFrame& src,
                    BlendPixelOp<D, S, M, V> op)
{
    if (BlendAffineRowVector<D, S, M, V>(setup, dst, src, op.opacity))
        return;
    affineWalk(setup, dst, src, [op](uint8_t* d, const uint8_t* s) {
        uint8_t out[4];
        op(out, d, s);
        std::memcpy(d, out, D::kSize);
    });
}

// Full-opacity row when the opacity's low byte is 255, else the partial row
// holding that byte.
template <class D, class S, BlendMode M>
void BlendAffineMode(const AffineNearestSetup& setup, const PixelFrame& dst, const PixelFrame& src,
                     int32_t opacity)
{
    if ((opacity & 0xFF) == 255)
        BlendAffineRow<D, S, M, OpacityVariant::Full>(setup, dst, src, {});
    else
        BlendAffineRow<D, S, M, OpacityVariant::Partial>(setup, dst, src, {static_cast<uint8_t>(opacity)});
}

}  // namespace nuvo::image
