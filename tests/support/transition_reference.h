// A slow model of the screen transition frames, written straight from the
// frame table: plain pixel loops over 24-bit pictures held as 0xRRGGBB words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct RgbFrame {
    RgbFrame(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void set(int x, int y, uint32_t v) { pixels[size_t(y) * size_t(width) + size_t(x)] = v; }

    int width;
    int height;
    std::vector<uint32_t> pixels;
};

// Draws step s (previous step p, N steps) of a kind onto display for an owner
// of size (w, h): kinds 1-3, 5, 6, 8, 9, 14-28, 33-36, 101-103, 105, 106, 108,
// 109, 110-122, 200-203. Shaking rows take their numbers from std::rand in the
// order the rows are drawn.
void referenceTransitionStep(int kind, const RgbFrame& before, const RgbFrame& after, RgbFrame& display, int w, int h,
                             int s, int p, int n);
// The frame a paint-time kind (4, 104, 29-32) paints at step s onto target.
void referenceTransitionPaint(int kind, const RgbFrame& before, const RgbFrame& after, RgbFrame& target, int w, int h,
                              int s, int n);

} // namespace testsupport
