// The clipped line walk shared by the line operations.
#pragma once

#include "image/Image.h"

#include <cstdint>
#include <functional>

namespace nuvo::image {

// Walks the pixels of the line (x0, y0)-(x1, y1) (origin-relative, both ends
// included) that lie inside the image's writable clip rectangle and calls
// plot with each pixel's address. The minor offset at major step k is
// k m / M rounded to the nearest integer, halves toward the end with the
// smaller major coordinate; clipping drops pixels without moving the others.
void drawLineClipped(Image& image, int x0, int y0, int x1, int y1, const std::function<void(uint8_t*)>& plot);

} // namespace nuvo::image
