// Blend blit and blend stretch: per-mode functions, the mode switch of the
// dispatchers, and the dispatchers themselves.
#pragma once

#include "image/raster/BlendRows.h"
#include "image/raster/VectorRows.h"

#include <type_traits>

#include <cstdint>

namespace nuvo::image {

class Image;

// ---------------------------------------------------------------------------
// Blit.

// Full row when the opacity's low byte is 255, else the partial row.
template <class D, class S, BlendMode M>
void BlendBlitMode(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                   int32_t srcPitch, int32_t opacity)
{
    if constexpr (std::is_same_v<D, PixelRgb> && std::is_same_v<S, PixelRgb> && static_cast<int>(M) <= 12) {
        const VectorRowTable* rows = vectorRows();
        if (rows != nullptr && rows->modeBytes[static_cast<int>(M)] != nullptr) {
            if (height <= 0 || width <= 0)
                return;
            const int w = opacity & 0xFF;
            const size_t n = static_cast<size_t>(width) * 3;
            for (int32_t j = 0; j < height; ++j) {
                uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
                const uint8_t* s = src + static_cast<ptrdiff_t>(j) * srcPitch;
                if (w == 255)
                    rows->modeBytes[static_cast<int>(M)](d, s, n);
                else
                    rows->modeBytesPartial[static_cast<int>(M)](d, s, n, w);
            }
            return;
        }
    }
    if constexpr (std::is_same_v<D, PixelArgb> && std::is_same_v<S, PixelArgb>) {
        const VectorRowTable* rows = vectorRows();
        if (rows != nullptr && rows->argbFromArgb[static_cast<int>(M)] != nullptr) {
            const int op = opacity & 0xFF;
            for (int32_t j = 0; j < height && width > 0; ++j) {
                uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
                const uint8_t* s = src + static_cast<ptrdiff_t>(j) * srcPitch;
                const auto done = static_cast<int32_t>(rows->argbFromArgb[static_cast<int>(M)](d, s, size_t(width), op));
                if (done == width)
                    continue;
                d += static_cast<ptrdiff_t>(done) * 4;
                s += static_cast<ptrdiff_t>(done) * 4;
                if (op == 255)
                    BlendBlitRow<D, S>(d, dstPitch, width - done, 1, s, srcPitch, FullRowOp<D, S, M>{});
                else
                    BlendBlitRow<D, S>(d, dstPitch, width - done, 1, s, srcPitch,
                                       PartialRowOp<D, S, M>{static_cast<uint8_t>(op)});
            }
            return;
        }
    }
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

template <class D, class S, BlendMode M>
void BlendStretchMode(const StretchRowParams& p, int32_t opacity)
{
    if ((opacity & 0xFF) == 255)
        BlendStretchRow<D, S>(p, FullRowOp<D, S, M>{});
    else
        BlendStretchRow<D, S>(p, PartialRowOp<D, S, M>{static_cast<uint8_t>(opacity & 0xFF)});
}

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
    int32_t clipX, clipY, clipW, clipH;
};

// Dispatcher body over raw surfaces: raw corners, clip edges and source bounds
// relative to the rectangles' corners in 64 bits, then the mode switch.
template <class D, class S>
void blendStretchSurfaces(const StretchSurface& dst, const StretchSurface& src, int32_t dx, int32_t dy, int32_t dw,
                          int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity,
                          int32_t mode)
{
    if ((opacity & 0xFF) == 0)
        return;
    StretchRowParams p;
    p.dstPixels = dst.pixels;
    p.dstPitch = dst.pitch;
    p.dstX = int64_t(dx) + dst.originX;
    p.dstY = int64_t(dy) + dst.originY;
    p.dw = dw;
    p.dh = dh;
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
