// The span-parameter blocks of the bilinear affine and the projective drawing:
// built by a per-mode setup on its stack, read by the span operations during
// one rasterizer call.
#pragma once

#include <cstdint>

namespace nuvo::image {

// Destination-to-source matrix and source rectangle in units of 1/32768 pixel.
struct FixedMatrix {
    int32_t m00, m01, m02, m10, m11, m12, m20, m21, m22;
    int32_t srcX, srcY, srcW, srcH;

    FixedMatrix() = default;
    // m: nine floats row by row; rect: x, y, width, height.
    FixedMatrix(const float* m, const float* rect);
};

struct AffineSpanParams {
    FixedMatrix matrix;
    uint8_t* dstPixels;
    const uint8_t* srcPixels;
    int32_t dstPitch;
    int32_t srcPitch;
    uint8_t op[3];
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

    // Bilinear: srcW and srcH lowered by one pixel.
    ProjectiveSpanParams* initSmooth(uint8_t* dst, const uint8_t* src, int32_t dstPitch, int32_t srcPitch,
                                     const float* m, const float* rect, const uint8_t* op);
    // Nearest: srcW and srcH lowered by one 16.16 unit.
    ProjectiveSpanParams* initNearest(uint8_t* dst, const uint8_t* src, int32_t dstPitch, int32_t srcPitch,
                                      const float* m, const float* rect, const uint8_t* op);
};

}  // namespace nuvo::image
