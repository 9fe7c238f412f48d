// Rounded rectangles written straight from their formulas: the whole corner
// table is built first, then every cell and span is drawn, wherever it lies.
// For pictures small enough to build the table of.
#pragma once

#include "image/Image.h"
#include "image/RoundRect.h"

#include <cstdint>
#include <vector>

namespace testsupport::ref {

void buildCornerCoverage(int r, std::vector<nuvo::image::CornerCell>& cells);
void fillRoundRect(nuvo::image::Image& image, int x, int y, int w, int h, int radius, uint32_t argb);
void drawRoundRectFrame(nuvo::image::Image& image, int x, int y, int w, int h, int radius, int lineWidth,
                        const uint32_t colours[8]);

} // namespace testsupport::ref
