// Image::blendAffine and Image::blendProjective of the bitmap classes: each
// picks the drawing path of a call and hands it on.
#include "image/ImageBitmap.h"
#include "image/raster/AffineDraw.h"
#include "image/raster/FloatConvert.h"
#include "image/raster/ProjectiveDraw.h"
#include "platform/math/Matrix3.h"

#include <cmath>

namespace nuvo::image {

using nuvo::math::vecmath::Matrix3;

namespace {

// Rounding to a destination coordinate: halves go down.
int32_t roundCoordinate(double v)
{
    // Example: 3.5 gives ceil(3.0) = 3, 3.6 gives 4, so an exact half rounds down.
    return saturatingCeil(static_cast<float>(v - 0.5));
}

// A value an int32 holds exactly.
bool isWhole(float v)
{
    // The range test runs before the cast so the conversion is defined; a NaN fails it and counts
    // as not whole.
    return v >= -2147483648.0f && v < 2147483648.0f && v == static_cast<float>(static_cast<int32_t>(v));
}

enum class Pair { None, RgbFromRgb, RgbFromArgb, ArgbFromRgb, ArgbFromArgb };

// Any other format on either side gives None, for which pick returns null and the call draws
// nothing.
Pair pairOf(const Image& dst, const Image& src)
{
    const int d = dst.getFormat();
    if (d != kFormatRgb && d != kFormatArgb)
        return Pair::None;
    const int s = src.getFormat();
    if (s != kFormatRgb && s != kFormatArgb)
        return Pair::None;
    if (d == kFormatRgb)
        return s == kFormatRgb ? Pair::RgbFromRgb : Pair::RgbFromArgb;
    return s == kFormatRgb ? Pair::ArgbFromRgb : Pair::ArgbFromArgb;
}

using Dispatcher = void (*)(Image&, const Image&, const Matrix3&, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t);

Dispatcher pick(Pair pair, Dispatcher rgbRgb, Dispatcher rgbArgb, Dispatcher argbRgb, Dispatcher argbArgb)
{
    switch (pair) {
    case Pair::RgbFromRgb: return rgbRgb;
    case Pair::RgbFromArgb: return rgbArgb;
    case Pair::ArgbFromRgb: return argbRgb;
    case Pair::ArgbFromArgb: return argbArgb;
    default: return nullptr;
    }
}

}  // namespace

void ImageBitmap::blendProjective(const Image* src, const Matrix3& matrix, int sx, int sy, int sw, int sh,
                                  int opacity, int mode, bool smooth)
{
    if (src == nullptr)
        return;
    // Only the low byte is kept, so 0x1FF becomes 255.
    opacity &= 0xFF;
    // A projective column of (0, 0, 1) makes the matrix affine, and the affine path takes it.
    if (matrix.m[0][2] == 0.0f && matrix.m[1][2] == 0.0f && matrix.m[2][2] == 1.0f) {
        blendAffine(src, matrix, sx, sy, sw, sh, opacity, mode, smooth);
        return;
    }
    const Pair pair = pairOf(*this, *src);
    const Dispatcher d = smooth ? pick(pair, blendProjectiveSmoothRgbFromRgb, blendProjectiveSmoothRgbFromArgb,
                                       blendProjectiveSmoothArgbFromRgb, blendProjectiveSmoothArgbFromArgb)
                                : pick(pair, blendProjectiveRgbFromRgb, blendProjectiveRgbFromArgb,
                                       blendProjectiveArgbFromRgb, blendProjectiveArgbFromArgb);
    if (d != nullptr)
        d(*this, *src, matrix, sx, sy, sw, sh, opacity, mode);
}

void ImageBitmap::blendAffine(const Image* src, const Matrix3& matrix, int sx, int sy, int sw, int sh, int opacity,
                              int mode, bool smooth)
{
    if (src == nullptr)
        return;
    opacity &= 0xFF;
    const float m00 = matrix.m[0][0], m01 = matrix.m[0][1];
    const float m10 = matrix.m[1][0], m11 = matrix.m[1][1];
    const float m20 = matrix.m[2][0], m21 = matrix.m[2][1];
    const int format = getFormat();
    // Only the destination format is checked here; mode 0 onto RGB or ARGB may take the
    // Normal-only routines below.
    const bool normalShortcut = mode == 0 && (format == kFormatRgb || format == kFormatArgb);

    // With no shear terms the mapping is an axis-aligned scale plus the translation in m20 and
    // m21.
    if (m01 == 0.0f && m10 == 0.0f) {
        // A zero scale maps the source onto a line, so nothing is drawn.
        if (m00 == 0.0f || m11 == 0.0f)
            return;
        if (m00 == 1.0f && m11 == 1.0f) {
            const double x = double(sx) + m20;
            const double y = double(sy) + m21;
            // Nearest sampling, or whole translations under smoothing, reduce the draw to a blit
            // at the rounded position; for example m20 2.5 with sx 0 lands at column 2.
            if (!smooth || (isWhole(m20) && isWhole(m21))) {
                blendBlit(src, roundCoordinate(x), roundCoordinate(y), sx, sy, sw, sh, opacity, mode);
                return;
            }
            if (normalShortcut) {
                stretchDrawSmooth(src, x, y, sw, sh, sx, sy, sw, sh, opacity);
                return;
            }
        } else if (m00 > 0.0f && m11 > 0.0f) {
            const float x0 = static_cast<float>(double(m00) * sx + m20);
            const float y0 = static_cast<float>(double(m11) * sy + m21);
            // The far edges use int64 sums so that sx + sw cannot overflow before scaling.
            const float x1 = static_cast<float>(double(m00) * (int64_t(sx) + sw) + m20);
            const float y1 = static_cast<float>(double(m11) * (int64_t(sy) + sh) + m21);
            if (!smooth) {
                const int32_t left = roundCoordinate(x0);
                const int32_t top = roundCoordinate(y0);
                // Each edge is rounded on its own: x0 1.4 and x1 5.6 give left 1 and right 6, so
                // the width is 5.
                const int64_t width = int64_t(roundCoordinate(x1)) - left;
                const int64_t height = int64_t(roundCoordinate(y1)) - top;
                // A width or height that an int32 cannot hold draws nothing.
                if (!fitsInt32(width) || !fitsInt32(height))
                    return;
                blendStretch(src, left, top, static_cast<int32_t>(width), static_cast<int32_t>(height), sx, sy, sw,
                             sh, opacity, mode);
                return;
            }
            if (normalShortcut) {
                stretchDrawSmooth(src, x0, y0, double(x1) - double(x0), double(y1) - double(y0), sx, sy, sw, sh,
                                  opacity);
                return;
            }
        }
    }

    const Pair pair = pairOf(*this, *src);
    // Smooth draws not caught above go only to the per-pair dispatchers, even in Normal mode.
    if (smooth) {
        if (const Dispatcher d = pick(pair, blendAffineSmoothRgbFromRgb, blendAffineSmoothRgbFromArgb,
                                      blendAffineSmoothArgbFromRgb, blendAffineSmoothArgbFromArgb))
            d(*this, *src, matrix, sx, sy, sw, sh, opacity, mode);
        return;
    }
    // Nearest sampling in mode 0 uses drawAffine, which takes no mode argument.
    if (normalShortcut) {
        drawAffine(src, matrix, sx, sy, sw, sh, opacity);
        return;
    }
    if (const Dispatcher d = pick(pair, blendAffineRgbFromRgb, blendAffineRgbFromArgb, blendAffineArgbFromRgb,
                                  blendAffineArgbFromArgb))
        d(*this, *src, matrix, sx, sy, sw, sh, opacity, mode);
}

}  // namespace nuvo::image
