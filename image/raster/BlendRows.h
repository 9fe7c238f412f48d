// Row loops of the blend blit, stretch and fill families over raw pixels.
//
// One template per family over the pixel formats and the operator type; each
// member is one instantiation, so no mode, format or variant is tested inside
// the loops. An operator is either a three-pointer operator (result into a
// temporary, then the whole pixel stored) or an in-place operator that reads
// both pixels whole before it writes.
#pragma once

#include "image/raster/BlendOps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nuvo::image {

namespace detail {

template <class D, class Op>
inline void applyPixelOp(const Op& op, uint8_t* d, const uint8_t* s)
{
    if constexpr (requires { op(d, s); }) {
        op(d, s);
    } else {
        uint8_t tmp[4];
        op(tmp, d, s);
        std::memcpy(d, tmp, D::kSize);
    }
}

template <BlendMode M>
constexpr bool hasInPlaceOp()
{
    return M == BlendMode::Multiply || M == BlendMode::Overlay || M == BlendMode::HardLight ||
           M == BlendMode::Darken || M == BlendMode::Lighten;
}

template <BlendMode M>
constexpr bool isInlineBetweenRgb()
{
    return M == BlendMode::Add || M == BlendMode::Screen || M == BlendMode::Difference;
}

template <class D, class S, BlendMode M>
struct FullOpSelect {
    using type = BlendPixelOp<D, S, M, OpacityVariant::Full>;
};
template <BlendMode M>
    requires(hasInPlaceOp<M>())
struct FullOpSelect<PixelRgb, PixelRgb, M> {
    using type = BlendPixelOpInPlace<M>;
};
template <BlendMode M>
    requires(isInlineBetweenRgb<M>())
struct FullOpSelect<PixelRgb, PixelRgb, M> {
    using type = BlendChannelInPlace<M>;
};

}  // namespace detail

// The full-opacity operator a row of (D <- S, M) applies.
template <class D, class S, BlendMode M>
using FullRowOp = typename detail::FullOpSelect<D, S, M>::type;

// The partial-opacity operator, built with the opacity's low byte.
template <class D, class S, BlendMode M>
using PartialRowOp = BlendPixelOp<D, S, M, OpacityVariant::Partial>;

// ---------------------------------------------------------------------------
// Blit rows: both corners address pixels inside their images (the dispatcher
// has clipped); rows top to bottom, pixels left to right.

template <class D, class S, class Op>
void BlendBlitRow(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                  int32_t srcPitch, Op op)
{
    if (height <= 0 || width <= 0)
        return;
    ptrdiff_t dRow = 0;
    ptrdiff_t sRow = 0;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = dst + dRow;
        const uint8_t* s = src + sRow;
        for (int32_t i = 0; i < width; ++i) {
            detail::applyPixelOp<D>(op, d + static_cast<ptrdiff_t>(i) * D::kSize,
                                    s + static_cast<ptrdiff_t>(i) * S::kSize);
        }
        dRow += dstPitch;
        sRow += srcPitch;
    }
}

// ---------------------------------------------------------------------------
// Stretch rows. Corners are given as base pointer (raw pixel (0, 0)) plus raw
// coordinates, so no address is formed for a pixel the row does not touch.
// Clip edges and source bounds are relative to the rectangles' corners.

struct StretchRowParams {
    uint8_t* dstPixels;
    int32_t dstPitch;
    int64_t dstX, dstY;  // raw corner of the destination rectangle
    int32_t dw, dh;
    int64_t clipLeft, clipTop, clipRight, clipBottom;
    const uint8_t* srcPixels;
    int32_t srcPitch;
    int64_t srcX, srcY;  // raw corner of the source rectangle
    int32_t sw, sh;
    int64_t srcMinX, srcMinY, srcMaxX, srcMaxY;
};

template <class T>
struct DivResult {
    T quotient;
    T remainder;
};

// Quotient rounded toward minus infinity; remainder has the sign of b.
template <class T>
constexpr DivResult<T> divFloorT(T a, T b)
{
    T q = a / b;
    T r = a - q * b;
    if (r != 0 && ((a < 0) != (b < 0))) {
        q -= 1;
        r += b;
    }
    return {q, r};
}

// Quotient rounded toward plus infinity.
template <class T>
constexpr DivResult<T> divCeilT(T a, T b)
{
    T q = a / b;
    T r = a - q * b;
    if (r != 0 && ((a < 0) == (b < 0))) {
        q += 1;
        r -= b;
    }
    return {q, r};
}

DivResult<int32_t> divFloor(int32_t a, int32_t b);
DivResult<int32_t> divCeil(int32_t a, int32_t b);

namespace detail {

// One axis of the sampling rule u(i) = floor((2i + 1) * sw / (2 * dw)):
// the drawn range [i0, i1) and the first source index with its error term.
struct StretchAxis {
    int64_t i0, i1;
    int64_t first;  // u(i0)
    int64_t error;  // (2 * i0 + 1) * sw - 2 * dw * u(i0)
    int64_t whole;  // floor(sw / dw): source step per destination step ...
    int64_t rest;   // ... plus one more when the error reaches 2 * dw
};

inline bool stretchAxis(int64_t size, int64_t clipLo, int64_t clipHi, int64_t srcSize, int64_t srcMin,
                        int64_t srcMax, StretchAxis& a)
{
    using W = __int128;
    const W d2 = W(2) * size;
    const W s2 = W(2) * srcSize;
    W lo = divCeilT<W>(d2 * srcMin - srcSize, s2).quotient;
    W hi = divCeilT<W>(d2 * srcMax - srcSize, s2).quotient;
    if (lo < 0)
        lo = 0;
    if (lo < clipLo)
        lo = clipLo;
    if (hi > size)
        hi = size;
    if (hi > clipHi)
        hi = clipHi;
    if (lo >= hi)
        return false;
    a.i0 = static_cast<int64_t>(lo);
    a.i1 = static_cast<int64_t>(hi);
    const DivResult<W> start = divFloorT<W>((W(2) * lo + 1) * srcSize, d2);
    a.first = static_cast<int64_t>(start.quotient);
    a.error = static_cast<int64_t>(start.remainder);
    a.whole = static_cast<int64_t>(s2 / d2);
    a.rest = static_cast<int64_t>(s2 % d2);
    return true;
}

}  // namespace detail

template <class D, class S, class Op>
void BlendStretchRow(const StretchRowParams& p, Op op)
{
    if (p.dw <= 0 || p.dh <= 0 || p.sw <= 0 || p.sh <= 0)
        return;
    detail::StretchAxis ax, ay;
    if (!detail::stretchAxis(p.dw, p.clipLeft, p.clipRight, p.sw, p.srcMinX, p.srcMaxX, ax))
        return;
    if (!detail::stretchAxis(p.dh, p.clipTop, p.clipBottom, p.sh, p.srcMinY, p.srcMaxY, ay))
        return;
    const int64_t dStep2 = int64_t(2) * p.dw;
    const int64_t dStep2y = int64_t(2) * p.dh;
    const ptrdiff_t srcWhole = static_cast<ptrdiff_t>(ax.whole) * S::kSize;
    const int64_t count = ax.i1 - ax.i0;
    // Offsets of the first drawn pixel of the first drawn row.
    uint8_t* dRow = p.dstPixels + static_cast<ptrdiff_t>(p.dstY + ay.i0) * p.dstPitch +
                    static_cast<ptrdiff_t>(p.dstX + ax.i0) * D::kSize;
    int64_t srcRowIndex = p.srcY + ay.first;
    const ptrdiff_t srcColumn = static_cast<ptrdiff_t>(p.srcX + ax.first) * S::kSize;
    int64_t ey = ay.error;
    for (int64_t j = ay.i0; j < ay.i1; ++j) {
        const uint8_t* sRow = p.srcPixels + static_cast<ptrdiff_t>(srcRowIndex) * p.srcPitch;
        uint8_t* d = dRow;
        ptrdiff_t sOff = srcColumn;
        int64_t e = ax.error;
        for (int64_t i = 0;;) {
            detail::applyPixelOp<D>(op, d, sRow + sOff);
            if (++i == count)
                break;
            d += D::kSize;
            e += ax.rest;
            sOff += srcWhole;
            if (e >= dStep2) {
                e -= dStep2;
                sOff += S::kSize;
            }
        }
        if (j + 1 == ay.i1)
            break;
        dRow += p.dstPitch;
        ey += ay.rest;
        srcRowIndex += ay.whole;
        if (ey >= dStep2y) {
            ey -= dStep2y;
            srcRowIndex += 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Fill rows: the blit loop with one constant source pixel.

template <class D, class Op>
void BlendFillRow(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, const uint8_t* colour, Op op)
{
    if (height <= 0 || width <= 0)
        return;
    ptrdiff_t dRow = 0;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = dst + dRow;
        for (int32_t i = 0; i < width; ++i)
            detail::applyPixelOp<D>(op, d + static_cast<ptrdiff_t>(i) * D::kSize, colour);
        dRow += pitch;
    }
}

}  // namespace nuvo::image
