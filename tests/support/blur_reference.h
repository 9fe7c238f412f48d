// Naive box blurs straight from the defining window sums (slow; tests only).
#pragma once

#include "tests/support/image_kit.h"

namespace testsupport::ref {

enum class BlurKind { Box, Blend, Horizontal, Vertical };

struct BlurArgs {
    int dx = 0, dy = 0, w = 0, h = 0;
    int sx = 0, sy = 0, sw = 0, sh = 0; // valid rectangle (sw unused by Vertical, sh by Horizontal)
    int bx = 0, by = 0;                 // anchor (by unused by Horizontal, bx by Vertical)
    int rx = 0, ry = 0;                 // Horizontal uses rx, Vertical ry
    int divisor = 1;
};

// Applies the blur to dst (RGB, ARGB or 8-bit raster) from src.
void boxBlur(Raster& dst, const Raster& src, const BlurArgs& a, BlurKind kind);

} // namespace testsupport::ref
