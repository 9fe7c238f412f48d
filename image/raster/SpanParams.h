// The span-parameter blocks of the bilinear affine and the projective drawing:
// built by a per-mode setup on its stack, read by the span operations during
// one rasterizer call.
#pragma once

#include "image/raster/VectorSpans.h"

#include <cstdint>

namespace nuvo::image {

// Destination-to-source matrix and source rectangle in units of 1/32768 pixel.
struct FixedMatrix {
    int32_t m00, m01, m02, m10, m11, m12, m20, m21, m22;
    int32_t srcX, srcY, srcW, srcH;

    FixedMatrix() = default;
    // m: nine floats row by row; rect: x, y, width, height.
    FixedMatrix(const float* m, const float* rect);

    // Source position of the centre of destination pixel (x, y), in 64 bits.
    int64_t mapX(int32_t x, int32_t y) const;
    int64_t mapY(int32_t x, int32_t y) const;

    // Splitting of a span of n pixels whose first position is (u, v) and that
    // steps by (m00, m01), against [srcX, srcX + srcW] x [srcY, srcY + srcH]:
    // the leading pixels before the position comes inside, the pixels before
    // it reaches the far bound in its direction of travel, and the trailing
    // pixels after both. Each count lies in [0, n].
    int32_t countLeadingOutside(int32_t n, int64_t u, int64_t v) const;
    int32_t countInside(int32_t n, int64_t u, int64_t v) const;
    int32_t countTrailingOutside(int32_t n, int64_t u, int64_t v, int32_t lead) const;
};

// The vector tables a draw's spans use and its source as the kernels address
// it; spans stays null (the scalar spans run) unless the draw's source block
// fits 32-bit offsets and shares no byte with its destination block.
struct SpanVectors {
    const VectorSpanTable* spans = nullptr;
    const VectorRowTable* rows = nullptr;
    SpanSource source{};

    // rect: the source pixels the spans may read (x, y, width, height, whole
    // pixels); clip: the destination pixels they may write.
    void prepare(uint8_t* dst, int32_t dstPitch, int32_t dstBpp, int32_t clipX, int32_t clipY, int32_t clipW,
                 int32_t clipH, const uint8_t* src, int32_t srcPitch, int32_t srcBpp, const float* rect);
};

struct AffineSpanParams {
    FixedMatrix matrix;
    uint8_t* dstPixels;
    const uint8_t* srcPixels;
    int32_t dstPitch;
    int32_t srcPitch;
    uint8_t op[3];
    // Vector spans (spans null: the scalar spans).
    SpanVectors vectors;
};

// A projective row held by the vector walk until its pair comes.
struct ProjectivePendingRow {
    bool held = false;
    int32_t y = 0, x0 = 0, x1 = 0;
};

struct ProjectiveSpanParams {
    uint8_t* dstPixels;
    const uint8_t* srcPixels;
    int32_t dstPitch;
    int32_t srcPitch;
    float matrix[9];
    // Source rectangle in 16.16; width and height lowered so that a position
    // clamped to [srcX, srcX + srcW] samples inside the rectangle.
    int32_t srcX, srcY, srcW, srcH;
    uint8_t op[3];
    // Vector spans (spans null: the scalar spans).
    SpanVectors vectors;
    mutable ProjectivePendingRow pending;

    // Bilinear: srcW and srcH lowered by one pixel.
    ProjectiveSpanParams* initSmooth(uint8_t* dst, const uint8_t* src, int32_t dstPitch, int32_t srcPitch,
                                     const float* m, const float* rect, const uint8_t* op);
    // Nearest: srcW and srcH lowered by one 16.16 unit.
    ProjectiveSpanParams* initNearest(uint8_t* dst, const uint8_t* src, int32_t dstPitch, int32_t srcPitch,
                                      const float* m, const float* rect, const uint8_t* op);
};

}  // namespace nuvo::image
