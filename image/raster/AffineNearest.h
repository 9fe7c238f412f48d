// Nearest-neighbour affine drawing in blend modes 1-12 and 20: per-mode
// functions and rows. A row is the shared affine walk of AffineNearestSetup
// with the member's operator as its pixel step.
#pragma once

#include "image/AffineNearestSetup.h"
#include "image/raster/BlendOps.h"

#include <cstdint>
#include <cstring>

namespace nuvo::image {

// The member (D, S, M, V): every destination pixel whose centre maps inside
// the source rectangle becomes op(destination pixel, source pixel).
template <class D, class S, BlendMode M, OpacityVariant V>
void BlendAffineRow(AffineNearestSetup setup, const PixelFrame& dst, const PixelFrame& src,
                    BlendPixelOp<D, S, M, V> op)
{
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
