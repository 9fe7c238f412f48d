// Run data of ImageCRGB and ImageCARGB: a u32 row offset per row, then each
// row's run list (u16 run count, then the runs).
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

// Every row offset and run list lies inside the block, and no row holds more
// than width pixels. Decoders refuse blocks this rejects.
bool validateRunData(int format, const uint8_t* data, size_t size, int width, int height);

// Draws the run-coded source (format 12 or 13) onto an RGB raster; the six
// values are pixel positions already clipped. opacity 255 is the plain draw,
// 1..254 the opacity draw (format 13 only).
void drawRunsOntoRgb(Image& dst, const Image& src, int dx, int dy, int sx, int sy, int w, int h, int opacity);

} // namespace nuvo::image
