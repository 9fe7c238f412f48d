// Slow reference of the surface pixel conversions, written pixel by pixel
// from the channel rules: every pixel is read into 8-bit channels (with a
// flag for whether the source carries alpha) and written in the destination
// layout; the scaled form builds its positions per pixel in double precision.
#pragma once

#include <cstdint>

namespace testsupport::pixelref {

// Bytes per pixel of a format number, 0 for numbers without a layout.
int bytesPerPixel(int format);
bool isSourceFormat(int format);
bool isDestinationFormat(int format);

void convertRect(uint8_t* dstBits, int32_t dstPitch, int dstFormat, int dstX, int dstY, int width, int height,
                 const uint8_t* srcBits, int32_t srcPitch, int srcFormat, int srcX, int srcY);

void scaleRect(uint8_t* dstBits, int32_t dstPitch, int dstFormat, double dstX, double dstY, double dstW, double dstH,
               int dstLeft, int dstTop, int dstRight, int dstBottom, const uint8_t* srcBits, int32_t srcPitch,
               int srcFormat, double srcX, double srcY, double srcW, double srcH, int srcLeft, int srcTop,
               int srcRight, int srcBottom);

} // namespace testsupport::pixelref
