// Blend blit and blend stretch: per-mode functions, the mode switch of the
// dispatchers, and the dispatchers themselves.
#pragma once

#include "image/raster/BlendRows.h"
#include "image/raster/VectorRows.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include <cstdint>

namespace nuvo::image {

// Named only: every use in this header is a reference parameter of a dispatcher declaration, so
// the full type is not needed here.
class Image;

// ---------------------------------------------------------------------------
// Blit.

namespace detail {

// Whether the byte ranges [a, a + an) and [b, b + bn) share a byte: each must start before the
// other ends. With a at 100 and an 6, b at 105 overlaps, but b at 106 does not, whatever bn is.
inline bool rowBytesOverlap(const uint8_t* a, size_t an, const uint8_t* b, size_t bn)
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y + bn && y < x + an;
}

// The vector row of (D <- S, M), if the active level has one.
template <class D, class S, BlendMode M>
bool hasVectorBlendRow(const VectorRowTable* rows)
{
    constexpr int m = static_cast<int>(M);
    // A null table means no vector level is active, and every caller then takes the scalar rows.
    if (rows == nullptr)
        return false;
    // RGB on RGB uses the byte-wise table, which is consulted only for modes up to 12; a higher
    // mode reports no row without indexing it.
    if constexpr (!D::kHasAlpha && !S::kHasAlpha) {
        if constexpr (m <= 12)
            return rows->modeBytes[m] != nullptr;
        else
            return false;
    } else if constexpr (S::kHasAlpha) {
        // With an alpha source the destination format picks the table. The remaining case, RGB
        // onto ARGB, has its own table, since RGB on RGB was taken by the first branch.
        return (D::kHasAlpha ? rows->argbFromArgb[m] : rows->rgbFromArgb[m]) != nullptr;
    } else {
        return rows->argbFromRgb[m] != nullptr;
    }
}

// One row of width pixels through the vector row (hasVectorBlendRow holds);
// the scalar operator does what the vector row leaves. op: the opacity's low
// byte (255 the full row).
template <class D, class S, BlendMode M>
void vectorBlendRow(const VectorRowTable* rows, uint8_t* d, const uint8_t* s, int32_t width, int op)
{
    constexpr int m = static_cast<int>(M);
    // RGB on RGB rows work on bytes, so the length passed is width * 3, the whole row goes in one
    // call, and no scalar tail follows.
    if constexpr (!D::kHasAlpha && !S::kHasAlpha) {
        if constexpr (m <= 12) {
            // An op of 255 takes the full-opacity row, which gets no opacity argument; any other
            // value goes to the partial row along with op.
            if (op == 255)
                rows->modeBytes[m](d, s, size_t(width) * 3);
            else
                rows->modeBytesPartial[m](d, s, size_t(width) * 3, op);
        }
    } else {
        const auto row = !S::kHasAlpha ? rows->argbFromRgb[m] : D::kHasAlpha ? rows->argbFromArgb[m] : rows->rgbFromArgb[m];
        // The row returns the number of pixels it finished, which can be fewer than width.
        const auto done = static_cast<int32_t>(row(d, s, size_t(width), op));
        if (done == width)
            return;
        d += static_cast<ptrdiff_t>(done) * D::kSize;
        s += static_cast<ptrdiff_t>(done) * S::kSize;
        // The rest goes through the scalar operator as one row of height 1 with pitch 0. With
        // width 10 and done 8, d and s move 8 pixels on and the last 2 pixels are blended here.
        if (op == 255)
            BlendBlitRow<D, S>(d, 0, width - done, 1, s, 0, FullRowOp<D, S, M>{});
        else
            BlendBlitRow<D, S>(d, 0, width - done, 1, s, 0, PartialRowOp<D, S, M>{static_cast<uint8_t>(op)});
    }
}

}  // namespace detail

// Full row when the opacity's low byte is 255, else the partial row.
template <class D, class S, BlendMode M>
void BlendBlitMode(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                   int32_t srcPitch, int32_t opacity)
{
    // Every row takes the vector path once the table has this mode. The width > 0 test skips all
    // rows for a nonpositive width, which size_t(width) in vectorBlendRow would turn into a huge
    // count.
    if (const VectorRowTable* rows = vectorRows(); detail::hasVectorBlendRow<D, S, M>(rows)) {
        for (int32_t j = 0; j < height && width > 0; ++j)
            detail::vectorBlendRow<D, S, M>(rows, dst + static_cast<ptrdiff_t>(j) * dstPitch,
                                            src + static_cast<ptrdiff_t>(j) * srcPitch, width, opacity & 0xFF);
        return;
    }
    // Without a vector row the scalar rows take the whole rectangle in one call, with the operator
    // picked on the low byte.
    if ((opacity & 0xFF) == 255)
        BlendBlitRow<D, S>(dst, dstPitch, width, height, src, srcPitch, FullRowOp<D, S, M>{});
    else
        BlendBlitRow<D, S>(dst, dstPitch, width, height, src, srcPitch,
                           PartialRowOp<D, S, M>{static_cast<uint8_t>(opacity & 0xFF)});
}

// The dispatchers' switch: modes 1-12, and 20 unless both formats are RGB.
// Any other mode draws nothing.
template <class D, class S>
void blendBlitModeSwitch(int32_t mode, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height,
                         const uint8_t* src, int32_t srcPitch, int32_t opacity)
{
    switch (mode) {
#define NUVO_BLIT_MODE(n) \
    case n: BlendBlitMode<D, S, static_cast<BlendMode>(n)>(dst, dstPitch, width, height, src, srcPitch, opacity); break;
        NUVO_BLIT_MODE(1)
        NUVO_BLIT_MODE(2)
        NUVO_BLIT_MODE(3)
        NUVO_BLIT_MODE(4)
        NUVO_BLIT_MODE(5)
        NUVO_BLIT_MODE(6)
        NUVO_BLIT_MODE(7)
        NUVO_BLIT_MODE(8)
        NUVO_BLIT_MODE(9)
        NUVO_BLIT_MODE(10)
        NUVO_BLIT_MODE(11)
        NUVO_BLIT_MODE(12)
#undef NUVO_BLIT_MODE
    case 20:
        // For RGB on RGB this case compiles to an empty break; ImageBitmap::blendBlit sends that
        // pair's mode 20 to drawAddWithOpacity before any dispatcher is reached.
        if constexpr (D::kHasAlpha || S::kHasAlpha)
            BlendBlitMode<D, S, BlendMode::AddScaled>(dst, dstPitch, width, height, src, srcPitch, opacity);
        break;
    default:
        break;
    }
}

// Plain rectangle copies with the row interface (the texture copy):
// B, G, R copied; the ARGB form sets alpha 255.
void copyRectRgbFromRgb(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                        int32_t srcPitch);
void copyRectArgbFromRgb(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                         int32_t srcPitch);

// ---------------------------------------------------------------------------
// Stretch.

// The stretch through the vector blit rows: the sampled source pixels of a
// row are gathered into a buffer first. A row whose destination bytes overlap
// the source bytes it samples runs pixel by pixel in order, as the scalar row.
template <class D, class S, BlendMode M>
void BlendStretchGathered(const VectorRowTable* rows, const StretchRowParams& p, int op)
{
    // A nonpositive size on either side draws nothing, and so does a false return from stretchAxis
    // for either axis.
    if (p.dw <= 0 || p.dh <= 0 || p.sw <= 0 || p.sh <= 0)
        return;
    detail::StretchAxis ax, ay;
    if (!detail::stretchAxis(p.dw, p.clipLeft, p.clipRight, p.sw, p.srcMinX, p.srcMaxX, ax))
        return;
    if (!detail::stretchAxis(p.dh, p.clipTop, p.clipBottom, p.sh, p.srcMinY, p.srcMaxY, ay))
        return;
    // Every row samples the same columns, so their byte offsets from a source row start are worked
    // out once, for the count columns from ax.i0 to ax.i1.
    const auto count = static_cast<int32_t>(ax.i1 - ax.i0);
    std::vector<ptrdiff_t> cols(static_cast<size_t>(count));
    {
        const int64_t dStep2 = int64_t(2) * p.dw;
        // The source offset moves whole pixels per column, plus one more each time the accumulated
        // rest reaches 2 * dw. With whole 1, rest 2, dw 2 and error 0, the offsets are 0, 1 and 3
        // pixels past the first column.
        ptrdiff_t sOff = static_cast<ptrdiff_t>(p.srcX + ax.first) * S::kSize;
        int64_t e = ax.error;
        for (int32_t i = 0; i < count; ++i) {
            cols[static_cast<size_t>(i)] = sOff;
            e += ax.rest;
            sOff += static_cast<ptrdiff_t>(ax.whole) * S::kSize;
            if (e >= dStep2) {
                e -= dStep2;
                sOff += S::kSize;
            }
        }
    }
    // The gather buffer holds one source pixel per destination column, packed so the vector row
    // can read it as an ordinary source row.
    std::vector<uint8_t> buf(static_cast<size_t>(count) * S::kSize);
    const int64_t dStep2y = int64_t(2) * p.dh;
    // dRow starts at the first drawn pixel, on raw row dstY + ay.i0 at column dstX + ax.i0.
    uint8_t* dRow = p.dstPixels + static_cast<ptrdiff_t>(p.dstY + ay.i0) * p.dstPitch +
                    static_cast<ptrdiff_t>(p.dstX + ax.i0) * D::kSize;
    int64_t srcRowIndex = p.srcY + ay.first;
    int64_t ey = ay.error;
    const size_t dBytes = static_cast<size_t>(count) * D::kSize;
    for (int64_t j = ay.i0; j < ay.i1; ++j) {
        const uint8_t* sRow = p.srcPixels + static_cast<ptrdiff_t>(srcRowIndex) * p.srcPitch;
        const uint8_t* sFirst = sRow + cols.front();
        // The sampled bytes of this source row run from the first column's pixel to the end of the
        // last column's pixel.
        const size_t sBytes = static_cast<size_t>(cols.back() - cols.front()) + S::kSize;
        // Gathering reads every sample before any pixel is written, so a sample that an earlier
        // pixel of the row overwrites would be read with its old value. The in-order loop reads it
        // after that write.
        if (detail::rowBytesOverlap(dRow, dBytes, sFirst, sBytes)) {
            for (int32_t i = 0; i < count; ++i) {
                uint8_t* d = dRow + static_cast<ptrdiff_t>(i) * D::kSize;
                const uint8_t* s = sRow + cols[static_cast<size_t>(i)];
                if (op == 255)
                    detail::applyPixelOp<D>(FullRowOp<D, S, M>{}, d, s);
                else
                    detail::applyPixelOp<D>(PartialRowOp<D, S, M>{static_cast<uint8_t>(op)}, d, s);
            }
        } else {
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(buf.data() + static_cast<size_t>(i) * S::kSize, sRow + cols[static_cast<size_t>(i)],
                            S::kSize);
            detail::vectorBlendRow<D, S, M>(rows, dRow, buf.data(), count, op);
        }
        // Leaving before the step keeps dRow and srcRowIndex from moving one row past the last
        // drawn row.
        if (j + 1 == ay.i1)
            break;
        dRow += p.dstPitch;
        // Rows step like the columns, with 2 * dh as the threshold for the extra source row.
        ey += ay.rest;
        srcRowIndex += ay.whole;
        if (ey >= dStep2y) {
            ey -= dStep2y;
            srcRowIndex += 1;
        }
    }
}

// With a vector row for the mode, the stretch gathers its samples. Otherwise the scalar stretch
// row runs, with the operator picked on the low byte.
template <class D, class S, BlendMode M>
void BlendStretchMode(const StretchRowParams& p, int32_t opacity)
{
    if (const VectorRowTable* rows = vectorRows(); detail::hasVectorBlendRow<D, S, M>(rows)) {
        BlendStretchGathered<D, S, M>(rows, p, opacity & 0xFF);
        return;
    }
    if ((opacity & 0xFF) == 255)
        BlendStretchRow<D, S>(p, FullRowOp<D, S, M>{});
    else
        BlendStretchRow<D, S>(p, PartialRowOp<D, S, M>{static_cast<uint8_t>(opacity & 0xFF)});
}

// This switch covers the same mode set as blendBlitModeSwitch: modes 1 to 12, and mode 20 only
// when either format has alpha.
template <class D, class S>
void blendStretchModeSwitch(int32_t mode, const StretchRowParams& p, int32_t opacity)
{
    switch (mode) {
#define NUVO_STRETCH_MODE(n) \
    case n: BlendStretchMode<D, S, static_cast<BlendMode>(n)>(p, opacity); break;
        NUVO_STRETCH_MODE(1)
        NUVO_STRETCH_MODE(2)
        NUVO_STRETCH_MODE(3)
        NUVO_STRETCH_MODE(4)
        NUVO_STRETCH_MODE(5)
        NUVO_STRETCH_MODE(6)
        NUVO_STRETCH_MODE(7)
        NUVO_STRETCH_MODE(8)
        NUVO_STRETCH_MODE(9)
        NUVO_STRETCH_MODE(10)
        NUVO_STRETCH_MODE(11)
        NUVO_STRETCH_MODE(12)
#undef NUVO_STRETCH_MODE
    case 20:
        if constexpr (D::kHasAlpha || S::kHasAlpha)
            BlendStretchMode<D, S, BlendMode::AddScaled>(p, opacity);
        break;
    default:
        break;
    }
}

// What a stretch dispatcher needs of one image: raw pixel (0, 0), pitch,
// size, origin and (for the destination) the writable clip rectangle.
struct StretchSurface {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width, height;
    int32_t originX, originY;
    // Read only for the destination, where the clip is compared with raw destination coordinates.
    int32_t clipX, clipY, clipW, clipH;
};

// Dispatcher body over raw surfaces: raw corners, clip edges and source bounds
// relative to the rectangles' corners in 64 bits, then the mode switch.
template <class D, class S>
void blendStretchSurfaces(const StretchSurface& dst, const StretchSurface& src, int32_t dx, int32_t dy, int32_t dw,
                          int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity,
                          int32_t mode)
{
    // A zero low opacity byte draws nothing, so nothing is set up.
    if ((opacity & 0xFF) == 0)
        return;
    StretchRowParams p;
    p.dstPixels = dst.pixels;
    p.dstPitch = dst.pitch;
    // The sums are taken in 64 bits so a large offset plus origin cannot wrap.
    p.dstX = int64_t(dx) + dst.originX;
    p.dstY = int64_t(dy) + dst.originY;
    p.dw = dw;
    p.dh = dh;
    // The clip edges become offsets from the destination rectangle's corner. With clipX 0, clipW
    // 100 and raw dstX 30, clipLeft is -30 and clipRight is 70.
    p.clipLeft = int64_t(dst.clipX) - p.dstX;
    p.clipTop = int64_t(dst.clipY) - p.dstY;
    p.clipRight = int64_t(dst.clipX) + dst.clipW - p.dstX;
    p.clipBottom = int64_t(dst.clipY) + dst.clipH - p.dstY;
    p.srcPixels = src.pixels;
    p.srcPitch = src.pitch;
    p.srcX = int64_t(sx) + src.originX;
    p.srcY = int64_t(sy) + src.originY;
    p.sw = sw;
    p.sh = sh;
    // The source image's bounds are made relative to the source corner: srcX 5 and width 20 give
    // srcMinX -5 and srcMaxX 15.
    p.srcMinX = -p.srcX;
    p.srcMinY = -p.srcY;
    p.srcMaxX = int64_t(src.width) - p.srcX;
    p.srcMaxY = int64_t(src.height) - p.srcY;
    blendStretchModeSwitch<D, S>(mode, p, opacity);
}

// ---------------------------------------------------------------------------
// Dispatchers per format pair (destination first); coordinates origin-relative.

void blendBlitRgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                         int32_t width, int32_t height, int32_t opacity, int32_t mode);
void blendBlitRgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                          int32_t width, int32_t height, int32_t opacity, int32_t mode);
void blendBlitArgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                          int32_t width, int32_t height, int32_t opacity, int32_t mode);
void blendBlitArgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                           int32_t width, int32_t height, int32_t opacity, int32_t mode);

void blendStretchRgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendStretchRgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendStretchArgbFromRgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
void blendStretchArgbFromArgb(Image& dst, const Image& src, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);

}  // namespace nuvo::image
