// Vector sampling for the transformed drawing (nearest and bilinear affine
// spans, projective spans), chosen at the same level as vectorRows(). The
// kernels only sample: they write the samples of a span into a buffer, in
// order, exactly as the scalar spans read them, and the blend rows of
// vectorRows() (or a scalar operator) blend that buffer onto the span.
#pragma once

#include "image/raster/VectorRows.h"

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

// The sampled image: raw pixel (0, 0), signed pitch, and the offset from
// pixel (0, 0) of its highest-addressed pixel. A kernel forms only offsets
// of pixels inside the image, each of which fits int32 (spanSourceFits).
struct SpanSource {
    const uint8_t* pixels;
    int32_t pitch;
    int32_t lastOffset;
};

// Whether an image of this size and pitch can be sampled with 32-bit offsets;
// fills s when it can.
bool spanSourceFits(SpanSource& s, const uint8_t* pixels, ptrdiff_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel);
// The same for the pixels [x, x + width) x [y, y + height) of the image whose
// pixel (0, 0) is at pixels (the kernels then sample only there).
bool spanSourceFits(SpanSource& s, const uint8_t* pixels, ptrdiff_t pitch, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t bytesPerPixel);

// Kernels of one level; [0] takes RGB (3-byte) sources, [1] ARGB (4-byte).
// Samples are written as whole source pixels: 3 bytes each for an RGB source,
// 4 for an ARGB one.
struct VectorSpanTable {
    RowLevel level;
    // Whether the nearest kernels fetch through a gather instruction; without
    // one they copy pixel by pixel, and a plain nearest copy gains nothing
    // from going through them.
    bool gathers;

    // Nearest affine span in 19.13: sample k is the pixel at
    // ((u + k du) >> 13, (v + k dv) >> 13), positions in 32-bit wrapping
    // arithmetic, every one of them inside the image.
    void (*nearestAffine[2])(uint8_t* out, const SpanSource& src, int32_t u, int32_t v, int32_t du, int32_t dv,
                             int32_t count);

    // Bilinear affine span in 17.15 (the inner stretch of the bilinear
    // spans): positions as above; a zero fraction reads no neighbour on its
    // axis. Each channel: top = a + ((b - a) * fx >> 15), the same below,
    // then top + ((bottom - top) * fy >> 15).
    void (*bilinearAffine[2])(uint8_t* out, const SpanSource& src, int32_t u, int32_t v, int32_t du, int32_t dv,
                              int32_t count);

    // Projective samples at 16.16 positions (xs[k], ys[k]), already clamped
    // inside the image: nearest, and bilinear with 16-bit fractions
    // (a + ((b - a) * f >> 16)).
    void (*nearestAt[2])(uint8_t* out, const SpanSource& src, const int32_t* xs, const int32_t* ys, int32_t count);
    void (*bilinearAt[2])(uint8_t* out, const SpanSource& src, const int32_t* xs, const int32_t* ys, int32_t count);

    // Projective positions of count pixels: with R = 1 / ws[k] in single
    // precision (an IEEE division), xs[k] = trunc(clamp(double(us[k]) * R,
    // bounds[0], bounds[1])) - shift and ys[k] the same of vs[k] with
    // bounds[2], bounds[3]; the clamp takes NaN to the lower bound. Bounds are
    // whole numbers inside the int32 range.
    void (*projectivePositions)(int32_t* xs, int32_t* ys, const float* us, const float* vs, const float* ws,
                                int32_t count, const double* bounds, int32_t shift);

    // d = min(255, d + floor(s * opacity / 255)) over n bytes, opacity 1-255
    // (the additive rotated draw).
    void (*addScaled255Bytes)(uint8_t* d, const uint8_t* s, size_t n, int opacity);

    // RGB pixels stored as ARGB pixels with alpha 255 (Normal at full opacity
    // from an RGB source onto an ARGB destination).
    void (*opaqueArgbFromRgb)(uint8_t* d, const uint8_t* s, size_t count);

    // The Normal operator of an RGB destination and an ARGB source:
    // d + ((s - d) * w >> 8) per channel, w = s.alpha at opacity 255, else
    // s.alpha * opacity / 255 (opacity 1-254).
    void (*normalRgbFromArgb)(uint8_t* d, const uint8_t* s, size_t count, int opacity);
};

// The table of the active level (rowLevel()); null at the scalar level.
const VectorSpanTable* vectorSpans();

// Tables of each level this build has (null when not built).
const VectorSpanTable* sse2SpanTable();
const VectorSpanTable* avx2SpanTable();

}  // namespace nuvo::image
