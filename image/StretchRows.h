// Nearest-neighbour stretching with exact integer stepping: destination
// column i of the requested rectangle reads source column
// sx + floor(i * sw / dw), row j reads sy + floor(j * sh / dh).
#pragma once

#include "image/PixelFrame.h"

#include <cstdint>

namespace nuvo::image {

// A requested stretch after clipping: raw pixel positions of the destination
// and source rectangles (origins added), their sizes, and the number of
// destination pixels dropped at each side. Rows work in the frame of the
// whole requested rectangle: columns cutLeft .. dw - cutRight - 1 and rows
// cutTop .. dh - cutBottom - 1 are drawn.
struct StretchGeometry {
    int64_t dx = 0;
    int64_t dy = 0;
    int dw = 0;
    int dh = 0;
    int64_t sx = 0;
    int64_t sy = 0;
    int sw = 0;
    int sh = 0;
    int cutLeft = 0;
    int cutTop = 0;
    int cutRight = 0;
    int cutBottom = 0;
};

// Adds the origins and computes the cuts against the destination clip
// rectangle and the whole source pixel area: exactly the destination pixels
// whose source pixel exists are kept, or, with wholeBlocks, those whose whole
// block of source pixels (box averaging) exists. False when a size is not
// positive or nothing is left to draw.
bool clipStretchRects(const PixelFrame& dst, const PixelFrame& src, int dx, int dy, int dw, int dh, int sx, int sy,
                      int sw, int sh, StretchGeometry& out, bool wholeBlocks = false);

// The rows of stretchDraw for destination and source formats 8 (RGB) and 9
// (ARGB): the opaque row for opacity >= 255, else the opacity row; mmx picks
// the MMX arithmetic.
void stretchRows(const PixelFrame& dst, int dstFormat, const PixelFrame& src, int srcFormat,
                 const StretchGeometry& g, int opacity, bool mmx);

// The additive RGB-from-RGB row: min(255, d + floor(s * op / 256)), op 1..255.
void stretchAddRows(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g, int opacity);

} // namespace nuvo::image
