// The affine dispatchers: bilinear (modes 0-12 and 20) through the polygon
// rasterizer and the span setups, nearest (modes 1-12 and 20) through the
// rows of AffineNearestSetup.
#include "image/Image.h"
#include "image/raster/AffineDraw.h"
#include "image/raster/AffineNearest.h"
#include "image/raster/AffineSmooth.h"
#include "image/raster/TransformSetup.h"

#include <algorithm>
#include <cmath>

namespace nuvo::image {

using nuvo::math::vecmath::Matrix3;

namespace {

// Source rectangles reaching these many pixels do not fit the fixed point of
// the bilinear (1/32768) and nearest (1/8192) positions.
constexpr int64_t kSmoothSourceLimit = 65536;
constexpr int64_t kNearestSourceLimit = 262144;

bool isBlendMode(int32_t mode)
{
    // Modes 13 to 19 and anything outside 0 to 20 are rejected; for example, mode 15 gives false.
    return (mode >= 0 && mode <= 12) || mode == 20;
}

// Every element times `unit` is finite and fits int32 once truncated.
bool fitsFixedPoint(const Matrix3& m, float unit)
{
    for (const auto& row : m.m)
        for (float e : row) {
            // The product is formed in float, then truncated and range-tested in double so the
            // test itself cannot overflow. A NaN or infinity fails the comparison. Example: 70000
            // times 32768 is about 2.29e9, which is over the limit.
            const double v = std::trunc(static_cast<double>(static_cast<float>(e * unit)));
            if (!(v >= -2147483648.0 && v <= 2147483647.0))
                return false;
        }
    return true;
}

template <class D, class S>
void smoothPair(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                int32_t opacity, int32_t mode)
{
    // Only the low byte of opacity counts, so 0x100 draws nothing.
    if ((opacity & 0xFF) == 0 || !isBlendMode(mode))
        return;
    TransformSetup s;
    // The limit lets prepareTransform refuse sources too large for the bilinear fixed point; a
    // false return draws nothing.
    if (!prepareTransform(s, dst, src, m, sx, sy, sw, sh, kSmoothSourceLimit))
        return;
    // An inverse step beyond the fixed point belongs to a draw thinner than
    // one destination pixel.
    if (!fitsFixedPoint(s.inverse, 32768.0f))
        return;
    // The kernels take the inverse as a pointer to its first element, with the rows one after
    // another.
    const float* inverse = &s.inverse.m[0][0];
    // Each mode is a template argument, so the switch turns the runtime mode into a compile-time
    // instantiation.
    switch (mode) {
#define NUVO_SMOOTH_MODE(n)                                                                                     \
    case n:                                                                                                     \
        BlendAffineSmoothMode<D, S, static_cast<BlendMode>(n)>(s.corners, &s.clip, s.dstPixels, s.srcPixels,    \
                                                               s.dstPitch, s.srcPitch, inverse, s.rect, opacity); \
        break;
        NUVO_SMOOTH_MODE(0)
        NUVO_SMOOTH_MODE(1)
        NUVO_SMOOTH_MODE(2)
        NUVO_SMOOTH_MODE(3)
        NUVO_SMOOTH_MODE(4)
        NUVO_SMOOTH_MODE(5)
        NUVO_SMOOTH_MODE(6)
        NUVO_SMOOTH_MODE(7)
        NUVO_SMOOTH_MODE(8)
        NUVO_SMOOTH_MODE(9)
        NUVO_SMOOTH_MODE(10)
        NUVO_SMOOTH_MODE(11)
        NUVO_SMOOTH_MODE(12)
        NUVO_SMOOTH_MODE(20)
#undef NUVO_SMOOTH_MODE
    default:
        // Not reached, because isBlendMode has already rejected every other mode.
        break;
    }
}

// Collects the pixel base at (0,0), pitch, size, origin and writable clip, so the setup and rows
// work on plain fields rather than on the Image.
PixelFrame frameOf(const Image& image)
{
    PixelFrame f;
    f.pixels = image.getPixelAddress(0, 0);
    f.pitch = image.getPitch();
    f.bytesPerPixel = image.getBytesPerPixel();
    f.width = image.width;
    f.height = image.height;
    f.originX = image.originX;
    f.originY = image.originY;
    const nuvo::math::Rect clip = image.writableRect();
    f.clipX = clip.x;
    f.clipY = clip.y;
    f.clipW = clip.width;
    f.clipH = clip.height;
    return f;
}

template <class D, class S>
void nearestPair(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                 int32_t opacity, int32_t mode)
{
    // Mode 0 is rejected here as well, so it is drawn only by the bilinear dispatchers.
    if ((opacity & 0xFF) == 0 || mode == 0 || !isBlendMode(mode))
        return;
    // This is the far edge of the requested source rectangle in image pixels, capped at the image
    // size. Example: sx 10, origin 0, sw 300000, width 1000 give x1 1000, which passes.
    const int64_t x1 = std::min<int64_t>(int64_t(sx) + src.originX + sw, src.width);
    const int64_t y1 = std::min<int64_t>(int64_t(sy) + src.originY + sh, src.height);
    if (x1 >= kNearestSourceLimit || y1 >= kNearestSourceLimit)
        return;
    const PixelFrame d = frameOf(dst);
    const PixelFrame s = frameOf(src);
    // Not valid for an empty area, a singular or non-finite matrix, or an
    // inverse beyond the fixed point.
    const AffineNearestSetup setup(d, s, m, sx, sy, sw, sh);
    if (!setup.valid)
        return;
    switch (mode) {
#define NUVO_NEAREST_MODE(n) \
    case n: BlendAffineMode<D, S, static_cast<BlendMode>(n)>(setup, d, s, opacity); break;
        NUVO_NEAREST_MODE(1)
        NUVO_NEAREST_MODE(2)
        NUVO_NEAREST_MODE(3)
        NUVO_NEAREST_MODE(4)
        NUVO_NEAREST_MODE(5)
        NUVO_NEAREST_MODE(6)
        NUVO_NEAREST_MODE(7)
        NUVO_NEAREST_MODE(8)
        NUVO_NEAREST_MODE(9)
        NUVO_NEAREST_MODE(10)
        NUVO_NEAREST_MODE(11)
        NUVO_NEAREST_MODE(12)
        NUVO_NEAREST_MODE(20)
#undef NUVO_NEAREST_MODE
    default:
        break;
    }
}

}  // namespace

// The four nearest dispatchers differ only in pixel types, destination first; for example,
// RgbFromArgb draws an ARGB source into an RGB destination.
void blendAffineRgbFromRgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
                           int32_t sh, int32_t opacity, int32_t mode)
{
    nearestPair<PixelRgb, PixelRgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

void blendAffineRgbFromArgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, int32_t opacity, int32_t mode)
{
    nearestPair<PixelRgb, PixelArgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

void blendAffineArgbFromRgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, int32_t opacity, int32_t mode)
{
    nearestPair<PixelArgb, PixelRgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

void blendAffineArgbFromArgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
                             int32_t sh, int32_t opacity, int32_t mode)
{
    nearestPair<PixelArgb, PixelArgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

// The Smooth dispatchers take the bilinear path, the only one that also accepts mode 0.
void blendAffineSmoothRgbFromRgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy,
                                 int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    smoothPair<PixelRgb, PixelRgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

void blendAffineSmoothRgbFromArgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy,
                                  int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    smoothPair<PixelRgb, PixelArgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

void blendAffineSmoothArgbFromRgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy,
                                  int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    smoothPair<PixelArgb, PixelRgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

void blendAffineSmoothArgbFromArgb(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy,
                                   int32_t sw, int32_t sh, int32_t opacity, int32_t mode)
{
    smoothPair<PixelArgb, PixelArgb>(dst, src, m, sx, sy, sw, sh, opacity, mode);
}

}  // namespace nuvo::image
