// Slow reference model of the blend raster operations, written straight from
// the formulas in 64-bit integers. It shares nothing with the production code
// but the mode numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace testsupport::blendref {

// Destination format first.
enum class Pair { RgbFromRgb, RgbFromArgb, ArgbFromRgb, ArgbFromArgb };

inline int dstBytes(Pair p)
{
    return (p == Pair::RgbFromRgb || p == Pair::RgbFromArgb) ? 3 : 4;
}
inline int srcBytes(Pair p)
{
    return (p == Pair::RgbFromRgb || p == Pair::ArgbFromRgb) ? 3 : 4;
}
const char* pairName(Pair p);

// The channel function f(d, s) of modes 1-12; mode 0 gives s.
int64_t refChannel(int mode, int64_t d, int64_t s);
int64_t refPowChannel(int64_t a, int64_t b);

// The new destination pixel (3 or 4 bytes used) for one operator.
std::array<uint8_t, 4> refOp(Pair pair, int mode, bool partial, int opacity, const uint8_t* dst,
                             const uint8_t* src);

// A pixel buffer as the drawing operations see it; pitch may be negative.
struct RefSurface {
    uint8_t* pixels = nullptr;  // raw pixel (0, 0)
    int32_t width = 0, height = 0;
    int32_t pitch = 0;
    int32_t bpp = 0;
    int32_t originX = 0, originY = 0;
    int32_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    uint8_t* at(int64_t x, int64_t y) const { return pixels + y * pitch + x * bpp; }
};

// Blit driver at the dispatcher level: modes 1-12 and 20, opacity's low byte
// 0 draws nothing, 255 full, else partial. Source pixel at x - dx + sx.
void refBlit(Pair pair, const RefSurface& dst, const RefSurface& src, int32_t dx, int32_t dy, int32_t sx,
             int32_t sy, int32_t w, int32_t h, int32_t opacity, int mode);

// Stretch driver at the dispatcher level, closed-form sampling
// u(i) = floor((2i + 1) * sw / (2 * dw)).
void refStretch(Pair pair, const RefSurface& dst, const RefSurface& src, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode);

// Fill driver: a constant source pixel through refOp at full opacity (RGB
// source for alpha 255, ARGB source otherwise), modes 1-12 and 20.
void refFill(const RefSurface& dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, int mode);

// Thomas Wang's 32-bit hash.
uint32_t refNoiseHash(uint32_t v);

// Noise driver with the counter in closed form. argb: blendNoise on an ARGB
// image (alpha composited); noise2: blendNoise2 (alpha kept).
void refNoise(const RefSurface& dst, bool noise2, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
              uint32_t selR, uint32_t selG, uint32_t selB, uint32_t selA, uint32_t seed, int mode);

}  // namespace testsupport::blendref
