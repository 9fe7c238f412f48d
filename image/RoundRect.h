// Anti-aliased rounded rectangles, the colour mix of two ARGB colours and the
// ramp table of level mapping.
#pragma once

#include "image/Image.h"

#include <cstdint>
#include <vector>

namespace nuvo::image {

// A partly covered pixel of a quarter circle: x outward along the row, y
// outward along the column, coverage 0..1.
struct CornerCell {
    int x;
    int y;
    float coverage;
};

// The partly covered cells of a quarter circle of radius r, rows in increasing
// y, within a row from the largest x to the smallest.
void buildCornerCoverage(int r, std::vector<CornerCell>& cells);

// The round rectangles cost what the image's clip shows of them, whatever
// their size and radius: only the visible corner rows and cells are worked out.
void fillRoundRect(Image& image, int x, int y, int w, int h, int radius, uint32_t argb);

// Colours: top-left corner, top edge, top-right corner, left edge, right edge,
// bottom-left corner, bottom edge, bottom-right corner.
void drawRoundRectFrame(Image& image, int x, int y, int w, int h, int radius, int lineWidth,
                        const uint32_t colours[8]);
void drawRoundRectFrame(Image& image, int x, int y, int w, int h, int radius, int lineWidth, uint32_t topLeft,
                        uint32_t top, uint32_t topRight, uint32_t left, uint32_t right, uint32_t bottomLeft,
                        uint32_t bottom, uint32_t bottomRight);

// The mix of two 0xAARRGGBB colours at t (0: first, 255: second), weighted by
// their alphas. When both alphas are 0 only out's alpha is set (to 0).
void mixColorsArgb(uint32_t& out, uint32_t first, uint32_t second, int t);

// lo up to start, then a linear ramp to hi at end, then hi.
void buildRampTable(uint8_t* table, int length, int lo, int hi, int start, int end);

} // namespace nuvo::image
