// Pixel-format numbers shared by texture surfaces and images, and the
// rectangle conversions between them: unscaled (copyImageToSurface) and
// bilinear-scaled (copyImageToSurfaceScaled). Buffers are given by the
// address of their pixel (0, 0), a signed pitch in bytes and a format number;
// multi-byte pixels are little-endian words. Nothing is clipped: callers pass
// rectangles inside both buffers. An unsupported pair writes nothing.
#pragma once

#include "compat/d3d9/d3d9.h"

#include <cstdint>

namespace nuvo::d3d {

enum PixelFormatNumber : int32_t {
    kPixelFormatNone = 0,
    kPixelFormatR8G8B8 = 1,      // B, G, R bytes
    kPixelFormatX8R8G8B8 = 2,    // B, G, R, X
    kPixelFormatA8R8G8B8 = 3,    // B, G, R, A
    kPixelFormatX1R5G5B5 = 4,    // blue 0-4, green 5-9, red 10-14, X 15
    kPixelFormatA1R5G5B5 = 5,    // as 4, alpha bit 15
    kPixelFormatR5G6B5 = 6,      // blue 0-4, green 5-10, red 11-15
    kPixelFormatA2R10G10B10 = 7, // blue 0-9, green 10-19, red 20-29, alpha 30-31
    kPixelFormatX4R4G4B4 = 9,    // blue 0-3, green 4-7, red 8-11, X 12-15
    kPixelFormatA4R4G4B4 = 10,   // as 9, alpha 12-15
};

// The number of a surface format; 0 for formats that are never converted.
int32_t toPixelFormatNumber(D3DFORMAT format);

// Converts the width x height rectangle at (srcX, srcY) of the source into
// the one at (dstX, dstY) of the destination, rows top to bottom.
void copyImageToSurface(uint8_t* dstBits, int32_t dstPitch, int32_t dstFormat, int32_t dstX, int32_t dstY,
                        int32_t width, int32_t height, const uint8_t* srcBits, int32_t srcPitch, int32_t srcFormat,
                        int32_t srcX, int32_t srcY);

// Maps the source rectangle (srcX, srcY, srcW, srcH) onto the destination
// rectangle (dstX, dstY, dstW, dstH) with bilinear sampling at pixel centres,
// writing destination pixels [dstLeft, dstRight) x [dstTop, dstBottom) and
// reading only source pixels [srcLeft, srcRight) x [srcTop, srcBottom)
// (positions beyond them take the nearest edge pixel).
void copyImageToSurfaceScaled(uint8_t* dstBits, int32_t dstPitch, int32_t dstFormat, double dstX, double dstY,
                              double dstW, double dstH, int32_t dstLeft, int32_t dstTop, int32_t dstRight,
                              int32_t dstBottom, const uint8_t* srcBits, int32_t srcPitch, int32_t srcFormat,
                              double srcX, double srcY, double srcW, double srcH, int32_t srcLeft, int32_t srcTop,
                              int32_t srcRight, int32_t srcBottom);

// The scaler of 24-bit onto 24-bit with the arguments above less the formats;
// the image library's smooth stretch of RGB images runs the same rows.
void stretchCopyRgb24Bilinear(uint8_t* dstBits, int32_t dstPitch, double dstX, double dstY, double dstW,
                              double dstH, int32_t dstLeft, int32_t dstTop, int32_t dstRight, int32_t dstBottom,
                              const uint8_t* srcBits, int32_t srcPitch, double srcX, double srcY, double srcW,
                              double srcH, int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom);

// Interpolation of two 16-bit pixels in their own format at a 16-bit
// fraction: each channel is widened to 8 bits, interpolated as
// a + ((b - a) * f >> 16) and narrowed back; the X bits are written 0.
uint16_t lerpPixel555(uint16_t a, uint16_t b, uint32_t fraction);
uint16_t lerpPixel565(uint16_t a, uint16_t b, uint32_t fraction);
uint16_t lerpPixel444(uint16_t a, uint16_t b, uint32_t fraction);

} // namespace nuvo::d3d
