// Colour fill and noise fill: per-mode functions and rows over raw pixels,
// the noise state and operator, and the dispatchers.
#pragma once

#include "image/raster/BlendRows.h"
#include "image/raster/VectorRows.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nuvo::image {

class Image;

// ---------------------------------------------------------------------------
// Colour fill.

// Opaque colour (alpha 255): the full operator of (format <- RGB) with the
// colour pixel B, G, R, 0; translucent: the full operator of (format <- ARGB)
// with B, G, R, A.
template <class D, BlendMode M>
void BlendFillMode(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    if constexpr (std::is_same_v<D, PixelRgb> && static_cast<int>(M) <= 12) {
        const VectorRowTable* rows = vectorRows();
        if (alpha == 255 && rows != nullptr && rows->modeFillRgb[static_cast<int>(M)] != nullptr) {
            for (int32_t j = 0; j < height && width > 0; ++j)
                rows->modeFillRgb[static_cast<int>(M)](dst + static_cast<ptrdiff_t>(j) * pitch, size_t(width),
                                                       colour & 0xFFFFFF);
            return;
        }
    }
    if constexpr (std::is_same_v<D, PixelArgb>) {
        const VectorRowTable* rows = vectorRows();
        if (rows != nullptr && rows->argbFill[static_cast<int>(M)] != nullptr) {
            const uint8_t px[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                                   uint8_t(alpha == 255 ? 0 : alpha)};
            for (int32_t j = 0; j < height && width > 0; ++j) {
                uint8_t* d = dst + static_cast<ptrdiff_t>(j) * pitch;
                const auto done = static_cast<int32_t>(rows->argbFill[static_cast<int>(M)](d, size_t(width), colour));
                if (done == width)
                    continue;
                d += static_cast<ptrdiff_t>(done) * 4;
                if (alpha == 255)
                    BlendFillRow<D>(d, pitch, width - done, 1, px, FullRowOp<D, PixelRgb, M>{});
                else
                    BlendFillRow<D>(d, pitch, width - done, 1, px, BlendPixelOp<D, PixelArgb, M, OpacityVariant::Full>{});
            }
            return;
        }
    }
    if (alpha == 255) {
        const uint8_t px[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};
        BlendFillRow<D>(dst, pitch, width, height, px, FullRowOp<D, PixelRgb, M>{});
    } else {
        const uint8_t px[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(alpha)};
        BlendFillRow<D>(dst, pitch, width, height, px, BlendPixelOp<D, PixelArgb, M, OpacityVariant::Full>{});
    }
}

// Modes 1-12, and 20 for ARGB images; any other mode fills nothing.
template <class D>
void blendFillModeSwitch(int32_t mode, uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour)
{
    switch (mode) {
#define NUVO_FILL_MODE(n) \
    case n: BlendFillMode<D, static_cast<BlendMode>(n)>(dst, pitch, width, height, colour); break;
        NUVO_FILL_MODE(1)
        NUVO_FILL_MODE(2)
        NUVO_FILL_MODE(3)
        NUVO_FILL_MODE(4)
        NUVO_FILL_MODE(5)
        NUVO_FILL_MODE(6)
        NUVO_FILL_MODE(7)
        NUVO_FILL_MODE(8)
        NUVO_FILL_MODE(9)
        NUVO_FILL_MODE(10)
        NUVO_FILL_MODE(11)
        NUVO_FILL_MODE(12)
#undef NUVO_FILL_MODE
    case 20:
        if constexpr (D::kHasAlpha)
            BlendFillMode<D, BlendMode::AddScaled>(dst, pitch, width, height, colour);
        break;
    default:
        break;
    }
}

// The additive fill of RGB images: each of B, G, R becomes min(255, d + c)
// with the colour 0xRRGGBB.
void addFillRowRgb(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t rgb);

// The blended fill of ARGB images: Normal compositing of colour 0xRRGGBB with
// coverage opacity (1-254) over every pixel.
void normalFillRowArgb(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t rgb, int32_t opacity);

void blendFillRgb(Image& image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t mode);
void blendFillArgb(Image& image, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t mode);

// ---------------------------------------------------------------------------
// Noise fill.

// Thomas Wang's 32-bit integer hash.
constexpr uint32_t noiseHash(uint32_t v)
{
    v = v ^ 61u ^ (v >> 16);
    v = v * 9u;
    v = v ^ (v >> 4);
    v = v * 0x27D4EB2Du;
    v = v ^ (v >> 15);
    return v;
}

// 32: blue byte, 40: green, 48: red, 56: alpha; anything else 0.
inline int32_t selectColorChannel(const uint32_t& colour, uint32_t selector)
{
    switch (selector) {
    case 32: return int32_t(colour & 0xFF);
    case 40: return int32_t((colour >> 8) & 0xFF);
    case 48: return int32_t((colour >> 16) & 0xFF);
    case 56: return int32_t(colour >> 24);
    default: return 0;
    }
}

// Where one generated channel comes from: shift 0-31 takes the noise byte
// (n >> shift) & 0xFF (arithmetic shift of the signed word); 32 the value.
struct NoiseChannel {
    uint32_t shift = 32;
    uint32_t value = 0;
};

struct NoiseParams {
    // Constructor forms: selector 56 reads the colour's alpha (ARGB colour)
    // or gives 255 (RGB colour).
    struct ArgbColour {};
    struct RgbColour {};

    NoiseParams(ArgbColour, uint32_t colour, uint32_t redSelector, uint32_t greenSelector, uint32_t blueSelector,
                uint32_t alphaSelector, int32_t x, int32_t y, int32_t w, uint32_t seed);
    NoiseParams(RgbColour, uint32_t colour, uint32_t redSelector, uint32_t greenSelector, uint32_t blueSelector,
                uint32_t alphaSelector, int32_t x, int32_t y, int32_t w, uint32_t seed);

    NoiseChannel red, green, blue, alpha;
    int32_t width;
    uint32_t seedHash;
    uint32_t rowHash;
    int32_t column;
    int32_t row;

private:
    void init(bool rgbColour, uint32_t colour, uint32_t redSelector, uint32_t greenSelector, uint32_t blueSelector,
              uint32_t alphaSelector, int32_t x, int32_t y, int32_t w, uint32_t seed);
};

namespace detail {

inline uint8_t noiseChannelValue(const NoiseChannel& c, uint32_t n)
{
    if (c.shift < 32)
        return static_cast<uint8_t>((static_cast<int32_t>(n) >> c.shift) & 0xFF);
    return static_cast<uint8_t>(c.value);
}

}  // namespace detail

// The noise operator of one (image pixel size, arithmetic format, mode, path):
// generates the source pixel of one destination pixel, blends it in with the
// full operator (RGB source on the opaque path, ARGB source on the coverage
// path) and advances the counters. With an RGB arithmetic format on a 4-byte
// image (blendNoise2) only B, G, R are written.
template <class D, BlendMode M, bool Opaque>
struct NoisePixelOp {
    using Source = std::conditional_t<Opaque, PixelRgb, PixelArgb>;
    using Op = std::conditional_t<Opaque, FullRowOp<D, PixelRgb, M>, BlendPixelOp<D, PixelArgb, M, OpacityVariant::Full>>;

    NoiseParams params;
    Op op{};

    void operator()(uint8_t* dst)
    {
        const uint32_t n = noiseHash(params.rowHash + static_cast<uint32_t>(params.column));
        const uint8_t src[4] = {detail::noiseChannelValue(params.blue, n), detail::noiseChannelValue(params.green, n),
                                detail::noiseChannelValue(params.red, n), detail::noiseChannelValue(params.alpha, n)};
        detail::applyPixelOp<D>(op, dst, src);
        params.column = static_cast<int32_t>(static_cast<uint32_t>(params.column) + 1u);
        if (params.column >= params.width) {
            params.row = static_cast<int32_t>(static_cast<uint32_t>(params.row) + 1u);
            params.rowHash = noiseHash(params.seedHash + static_cast<uint32_t>(params.row));
            params.column = 0;
        }
    }
};

// Raster order over the rectangle with one operator copy; Step is the image's
// bytes per pixel.
template <int Step, class NoiseOp>
void BlendNoiseRow(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, NoiseOp op)
{
    if (height <= 0 || width <= 0)
        return;
    ptrdiff_t dRow = 0;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = dst + dRow;
        for (int32_t i = 0; i < width; ++i)
            op(d + static_cast<ptrdiff_t>(i) * Step);
        dRow += pitch;
    }
}

// One per (image pixel size, arithmetic format, mode): picks the path and
// builds the noise state. x, y are the clipped raw corner.
template <int Step, class D, BlendMode M>
void BlendNoiseMode(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour, uint32_t redSelector,
                    uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, int32_t x, int32_t y,
                    uint32_t seed)
{
    if ((alphaSelector & 0x20) && selectColorChannel(colour, alphaSelector) == 0)
        return;
    const int32_t a = selectColorChannel(colour, alphaSelector);
    if (a == 255) {
        NoisePixelOp<D, M, true> op{NoiseParams(NoiseParams::RgbColour{}, colour, redSelector, greenSelector,
                                                blueSelector, alphaSelector, x, y, width, seed)};
        BlendNoiseRow<Step>(dst, pitch, width, height, op);
    } else {
        NoisePixelOp<D, M, false> op{NoiseParams(NoiseParams::ArgbColour{}, colour, redSelector, greenSelector,
                                                 blueSelector, alphaSelector, x, y, width, seed)};
        BlendNoiseRow<Step>(dst, pitch, width, height, op);
    }
}

// Modes 0-12 and 20; any other mode draws nothing.
template <int Step, class D>
void blendNoiseModeSwitch(int32_t mode, uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour,
                          uint32_t redSelector, uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector,
                          int32_t x, int32_t y, uint32_t seed)
{
    switch (mode) {
#define NUVO_NOISE_MODE(n)                                                                                          \
    case n:                                                                                                         \
        BlendNoiseMode<Step, D, static_cast<BlendMode>(n)>(dst, pitch, width, height, colour, redSelector,          \
                                                           greenSelector, blueSelector, alphaSelector, x, y, seed); \
        break;
        NUVO_NOISE_MODE(0)
        NUVO_NOISE_MODE(1)
        NUVO_NOISE_MODE(2)
        NUVO_NOISE_MODE(3)
        NUVO_NOISE_MODE(4)
        NUVO_NOISE_MODE(5)
        NUVO_NOISE_MODE(6)
        NUVO_NOISE_MODE(7)
        NUVO_NOISE_MODE(8)
        NUVO_NOISE_MODE(9)
        NUVO_NOISE_MODE(10)
        NUVO_NOISE_MODE(11)
        NUVO_NOISE_MODE(12)
        NUVO_NOISE_MODE(20)
#undef NUVO_NOISE_MODE
    default:
        break;
    }
}

void blendNoiseRgb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                   uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode);
void blendNoiseArgb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                    uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode);
void blendNoise2Rgb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                    uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int32_t mode);
void blendNoise2Argb(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t redSelector,
                     uint32_t greenSelector, uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed,
                     int32_t mode);

}  // namespace nuvo::image
