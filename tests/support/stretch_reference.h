// Reference models of the stretch, smooth and affine rows, written straight
// from their formulas, and a small test bitmap with padding, origin and clip.
#pragma once

#include "image/PixelFrame.h"

#include <cstdint>
#include <random>
#include <vector>

namespace testsupport {

// A bitmap with padded rows (optionally stored bottom-up with a negative
// pitch), an origin and a clip rectangle, viewed as a PixelFrame.
struct TestBitmap {
    int width = 0;
    int height = 0;
    int bpp = 3;
    int padding = 0;
    bool bottomUp = false;
    int originX = 0;
    int originY = 0;
    int clipX = 0;
    int clipY = 0;
    int clipW = 0;
    int clipH = 0;
    std::vector<uint8_t> block;

    TestBitmap(int w, int h, int bytesPerPixel, int pad = 0, bool upsideDown = false);

    int rowBytes() const { return width * bpp + padding; }
    uint8_t* pixel(int x, int y);
    const uint8_t* pixel(int x, int y) const;
    nuvo::image::PixelFrame frame();
    void fillRandom(std::mt19937& rng);
};

enum class RowKind { Nearest, Smooth, Affine };

// One pixel operation of the given row kind and format pair (8 RGB, 9 ARGB),
// opacity >= 255 meaning the opaque row; mmx selects the MMX arithmetic.
void referencePixelOp(RowKind kind, int dstFormat, int srcFormat, int opacity, bool mmx, uint8_t* d,
                      const uint8_t* s);

// The normal ARGB composite, exact and reciprocal forms.
void referenceCompositeExact(uint8_t* d, const uint8_t* s, int sa);
void referenceCompositeFast(uint8_t* d, const uint8_t* s, int sa);

// Nearest stretch by the closed form: destination (dx + i, dy + j) inside the
// clip reads source (sx + floor(i sw / dw), sy + floor(j sh / dh)) when that
// lies inside the source image (coordinates relative to the origins).
void referenceStretch(TestBitmap& dst, const TestBitmap& src, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                      int sh, int opacity, bool mmx, bool additive = false);

// 16.16 table entry of destination position i (the formula, clamped).
int64_t referenceCoordEntry(double dstStart, double dstLen, double srcStart, double srcLen, int i, int lo, int hi);

// Bilinear sample of a pixel (bytes per pixel channels) with the four-case
// formula per channel.
void referenceBilinear(const TestBitmap& src, int64_t ex, int64_t ey, uint8_t* out);

} // namespace testsupport
