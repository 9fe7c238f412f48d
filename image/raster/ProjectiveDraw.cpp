/*
 * Maps a mode number onto one compile-time instantiation of the projective blend setup, behind
 * eight dispatchers, one per sampling and format pair. Each one drops zero opacity and lets
 * prepareTransform clip and fill a TransformSetup. It then passes that setup's corners, clip,
 * pixels, pitches, inverse and rect to BlendProjectiveMode for the chosen mode.
 */
#include "image/raster/ProjectiveDraw.h"

#include "image/Image.h"
#include "image/raster/TransformSetup.h"

namespace nuvo::image {

using nuvo::math::vecmath::Matrix3;

namespace {

template <Sampling K, class D, class S>
void projectiveDispatch(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
                        int32_t sh, int32_t opacity, int32_t mode)
{
    // Only the low byte is the opacity, so 256 draws nothing, just as 0 does.
    if ((opacity & 0xFF) == 0)
        return;
    TransformSetup t;
    if (!prepareTransform(t, dst, src, m, sx, sy, sw, sh, 32768))
        return;
    // The inverse goes on as a flat float array, row by row.
    const float* inverse = &t.inverse.m[0][0];
    switch (mode) {
// Each case instantiates the setup for one mode, so a supported mode number becomes a compile-time
// BlendMode.
#define NUVO_PROJECTIVE_MODE(n)                                                                                   \
    case n:                                                                                                       \
        BlendProjectiveMode<K, D, S, static_cast<BlendMode>(n)>(t.corners, &t.clip, t.dstPixels, t.srcPixels,    \
                                                                t.dstPitch, t.srcPitch, inverse, t.rect, opacity); \
        break;
        NUVO_PROJECTIVE_MODE(0)
        NUVO_PROJECTIVE_MODE(1)
        NUVO_PROJECTIVE_MODE(2)
        NUVO_PROJECTIVE_MODE(3)
        NUVO_PROJECTIVE_MODE(4)
        NUVO_PROJECTIVE_MODE(5)
        NUVO_PROJECTIVE_MODE(6)
        NUVO_PROJECTIVE_MODE(7)
        NUVO_PROJECTIVE_MODE(8)
        NUVO_PROJECTIVE_MODE(9)
        NUVO_PROJECTIVE_MODE(10)
        NUVO_PROJECTIVE_MODE(11)
        NUVO_PROJECTIVE_MODE(12)
        NUVO_PROJECTIVE_MODE(20)
#undef NUVO_PROJECTIVE_MODE
    default:
        // Negative modes, modes 13 to 19 and modes above 20 draw nothing.
        break;
    }
}

}  // namespace

// Each dispatcher is a plain function with the shared signature, so it can be stored as a
// ProjectiveDispatcher pointer.
#define NUVO_PROJECTIVE_DISPATCHER(name, K, D, S)                                                                 \
    void name(Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw, int32_t sh,   \
              int32_t opacity, int32_t mode)                                                                    \
    {                                                                                                           \
        projectiveDispatch<K, D, S>(dst, src, m, sx, sy, sw, sh, opacity, mode);                                \
    }

// Names with Smooth use bilinear sampling and the rest use nearest; in each name the destination
// format comes before the source.
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveSmoothRgbFromRgb, Sampling::Bilinear, PixelRgb, PixelRgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveSmoothRgbFromArgb, Sampling::Bilinear, PixelRgb, PixelArgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveSmoothArgbFromRgb, Sampling::Bilinear, PixelArgb, PixelRgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveSmoothArgbFromArgb, Sampling::Bilinear, PixelArgb, PixelArgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveRgbFromRgb, Sampling::Nearest, PixelRgb, PixelRgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveRgbFromArgb, Sampling::Nearest, PixelRgb, PixelArgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveArgbFromRgb, Sampling::Nearest, PixelArgb, PixelRgb)
NUVO_PROJECTIVE_DISPATCHER(blendProjectiveArgbFromArgb, Sampling::Nearest, PixelArgb, PixelArgb)

#undef NUVO_PROJECTIVE_DISPATCHER

}  // namespace nuvo::image
