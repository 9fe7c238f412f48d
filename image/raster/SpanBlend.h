// The blend half of the vector spans: a buffer of samples (whole source
// pixels, in order) blended onto a destination span with the operator of one
// member (pair, mode, opacity variant), through the vector rows of the active
// level where they exist and the scalar operator elsewhere. Each path gives
// the bytes of BlendPixelOp for every pixel.
#pragma once

#include "image/AffineNearestSetup.h"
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

// The walk through the span kernels: each row's run is sampled into a buffer
// (positions inside the source rectangle fit 32 bits) and rowFn(destination,
// samples, count) blends it. False when the images share bytes or the source
// does not fit 32-bit offsets.
template <class RowFn>
bool affineWalkSampled(const AffineNearestSetup& s, const PixelFrame& dst, const PixelFrame& src,
                 const VectorSpanTable* spans, RowFn rowFn)
{
    SpanSource source;
    if (!spanSourceFits(source, src.pixels, src.pitch, src.width, src.height, src.bytesPerPixel) ||
        spanBlocksOverlap(dst.pixels, dst.pitch, dst.width, dst.height, dst.bytesPerPixel, src.pixels, src.pitch,
                          src.width, src.height, src.bytesPerPixel))
        return false;
    const auto sample = spans->nearestAffine[src.bytesPerPixel == 4 ? 1 : 0];
    uint8_t buf[kSpanChunk * 4];
    int64_t rowU = s.uStart;
    int64_t rowV = s.vStart;
    for (int r = 0; r < s.height; ++r, rowU += s.dudy, rowV += s.dvdy) {
        const AffineSpan span = affineRowSpan(s, rowU, rowV, s.width);
        if (span.count <= 0)
            continue;
        int64_t u = rowU + span.skip * s.dudx;
        int64_t v = rowV + span.skip * s.dvdx;
        uint8_t* d = dst.at(s.left + span.skip, s.top + r);
        for (int done = 0; done < span.count;) {
            const int n = span.count - done < kSpanChunk ? span.count - done : kSpanChunk;
            sample(buf, source, static_cast<int32_t>(u), static_cast<int32_t>(v), static_cast<int32_t>(s.dudx),
                   static_cast<int32_t>(s.dvdx), n);
            rowFn(d, buf, n);
            done += n;
            d += ptrdiff_t(n) * dst.bytesPerPixel;
            u += n * s.dudx;
            v += n * s.dvdx;
        }
    }
    return true;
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
