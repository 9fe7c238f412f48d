// The blend half of the vector spans: a buffer of samples (whole source
// pixels, in order) blended onto a destination span with the operator of one
// member (pair, mode, opacity variant), through the vector rows of the active
// level where they exist and the scalar operator elsewhere. Each path gives
// the bytes of BlendPixelOp for every pixel.
#pragma once

#include "image/raster/BlendBlit.h"
#include "image/raster/BlendOps.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorSpans.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nuvo::image {

// Samples buffered per pass of a span.
constexpr int32_t kSpanChunk = 256;

// Whether two images' pixel blocks share any byte (the spans then run scalar,
// reading the source in order as it is written).
inline bool spanBlocksOverlap(const uint8_t* a, ptrdiff_t aPitch, int32_t aWidth, int32_t aHeight, int aBpp,
                              const uint8_t* b, ptrdiff_t bPitch, int32_t bWidth, int32_t bHeight, int bBpp)
{
    auto range = [](const uint8_t* p, ptrdiff_t pitch, int32_t w, int32_t h, int bpp, uintptr_t& lo, uintptr_t& hi) {
        const ptrdiff_t rows = ptrdiff_t(h > 0 ? h - 1 : 0) * pitch;
        lo = reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(rows < 0 ? rows : 0);
        hi = reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(rows > 0 ? rows : 0) +
             static_cast<uintptr_t>(ptrdiff_t(w) * bpp);
    };
    uintptr_t aLo, aHi, bLo, bHi;
    range(a, aPitch, aWidth, aHeight, aBpp, aLo, aHi);
    range(b, bPitch, bWidth, bHeight, bBpp, bLo, bHi);
    return aLo < bHi && bLo < aHi;
}

// op: the opacity's low byte for the partial variant (1-254); unused at full.
template <class D, class S, BlendMode M, OpacityVariant Var>
void blendSampleSpan(const VectorRowTable* rows, const VectorSpanTable* spans, uint8_t* d, const uint8_t* s,
                     int32_t count, uint8_t op)
{
    constexpr bool kFull = Var == OpacityVariant::Full;
    const int rowOp = kFull ? 255 : op;
    if constexpr (M == BlendMode::Normal) {
        if constexpr (!S::kHasAlpha && kFull) {
            if constexpr (!D::kHasAlpha) {
                std::memcpy(d, s, size_t(count) * 3);
            } else {
                spans->opaqueArgbFromRgb(d, s, size_t(count));
            }
        } else if constexpr (!S::kHasAlpha) {
            if constexpr (!D::kHasAlpha)
                rows->mixBytes(d, s, size_t(count) * 3, op);
            else
                rows->compositeRgb(d, s, size_t(count), op, false);
        } else if constexpr (D::kHasAlpha) {
            rows->compositeArgb(d, s, size_t(count), rowOp, false);
        } else {
            spans->normalRgbFromArgb(d, s, size_t(count), rowOp);
        }
        return;
    } else {
        if constexpr (M == BlendMode::AddScaled && !D::kHasAlpha && !S::kHasAlpha && kFull) {
            // Between RGB pixels at full opacity AddScaled is the saturating add.
            if (rows->modeBytes[1] != nullptr) {
                rows->modeBytes[1](d, s, size_t(count) * 3);
                return;
            }
        } else if (detail::hasVectorBlendRow<D, S, M>(rows)) {
            detail::vectorBlendRow<D, S, M>(rows, d, s, count, rowOp);
            return;
        }
        const BlendPixelOp<D, S, M, Var> pixelOp{op};
        for (int32_t i = 0; i < count; ++i) {
            uint8_t out[4];
            uint8_t* q = d + ptrdiff_t(i) * D::kSize;
            pixelOp(out, q, s + ptrdiff_t(i) * S::kSize);
            std::memcpy(q, out, D::kSize);
        }
    }
}

}  // namespace nuvo::image
