// Colour fill and noise fill: per-mode functions and rows over raw pixels,
// the noise state and operator, and the dispatchers.
#pragma once

#include "image/raster/BlendRows.h"
#include "image/raster/VectorRows.h"
#include "image/raster/VectorStretch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace nuvo::image {

class Image;

// ---------------------------------------------------------------------------
// Colour fill.

namespace detail {

// Rows that follow each other without a gap are one long row for a fill:
// every pixel is filled on its own, in the same order.
inline void mergeContiguousRows(int32_t pitch, int32_t& width, int32_t& height, int32_t pixelSize)
{
    if (height > 1 && width > 0 && int64_t(pitch) == int64_t(width) * pixelSize &&
        int64_t(width) * height <= INT32_MAX) {
        width *= height;
        height = 1;
    }
}

}  // namespace detail

// Opaque colour (alpha 255): the full operator of (format <- RGB) with the
// colour pixel B, G, R, 0; translucent: the full operator of (format <- ARGB)
// with B, G, R, A.
template <class D, BlendMode M>
void BlendFillMode(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    detail::mergeContiguousRows(pitch, width, height, D::kSize);
    if constexpr (std::is_same_v<D, PixelRgb> && static_cast<int>(M) <= 12) {
        const VectorRowTable* rows = vectorRows();
        if (alpha == 255 && rows != nullptr && rows->modeFillRgb[static_cast<int>(M)] != nullptr) {
            for (int32_t j = 0; j < height && width > 0; ++j)
                rows->modeFillRgb[static_cast<int>(M)](dst + static_cast<ptrdiff_t>(j) * pitch, size_t(width),
                                                       colour & 0xFFFFFF);
            return;
        }
        if (M == BlendMode::Add && alpha != 255 && rows != nullptr && rows->addFillRgbAlpha != nullptr) {
            for (int32_t j = 0; j < height && width > 0; ++j)
                rows->addFillRgbAlpha(dst + static_cast<ptrdiff_t>(j) * pitch, size_t(width), colour & 0xFFFFFF,
                                      int(alpha));
            return;
        }
        // Translucent colour: the (RGB <- ARGB) full row over a run of copies
        // of the colour pixel, chunk by chunk.
        if (alpha != 255 && rows != nullptr && rows->rgbFromArgb[static_cast<int>(M)] != nullptr) {
            constexpr int32_t kChunk = 256;
            uint8_t run[kChunk * 4];
            for (int32_t k = 0; k < kChunk; ++k)
                std::memcpy(run + 4 * k, &colour, 4);
            const uint8_t px[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(alpha)};
            const auto row = rows->rgbFromArgb[static_cast<int>(M)];
            for (int32_t j = 0; j < height && width > 0; ++j) {
                uint8_t* d = dst + static_cast<ptrdiff_t>(j) * pitch;
                for (int32_t x = 0; x < width;) {
                    const int32_t n = width - x < kChunk ? width - x : kChunk;
                    const auto done = static_cast<int32_t>(row(d + static_cast<ptrdiff_t>(x) * 3, run, size_t(n), 255));
                    if (done < n)
                        BlendFillRow<D>(d + static_cast<ptrdiff_t>(x + done) * 3, pitch, n - done, 1, px,
                                        BlendPixelOp<D, PixelArgb, M, OpacityVariant::Full>{});
                    x += n;
                }
            }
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

namespace detail {

// The next count pixels of the noise stream as runs of consecutive columns:
// run(offset, base, length), base the hash input of the run's first pixel.
// The state advances as the per-pixel operator advances it.
template <class Run>
void noiseRuns(NoiseParams& p, size_t count, Run run)
{
    size_t done = 0;
    while (done < count) {
        const int64_t left = int64_t(p.width) - p.column;
        const size_t len = left > 0 ? std::min(count - done, static_cast<size_t>(left)) : 1;
        run(done, p.rowHash + static_cast<uint32_t>(p.column), len);
        done += len;
        p.column = static_cast<int32_t>(static_cast<uint32_t>(p.column) + static_cast<uint32_t>(len));
        if (p.column >= p.width) {
            p.row = static_cast<int32_t>(static_cast<uint32_t>(p.row) + 1u);
            p.rowHash = noiseHash(p.seedHash + static_cast<uint32_t>(p.row));
            p.column = 0;
        }
    }
}

inline NoiseLanes noiseLanes(const NoiseParams& p)
{
    NoiseLanes lanes{};
    const NoiseChannel* channels[4] = {&p.blue, &p.green, &p.red, &p.alpha};
    for (int c = 0; c < 4; ++c) {
        if (channels[c]->shift < 32) {
            lanes.shift[c] = channels[c]->shift;
        } else {
            lanes.shift[c] = 32;
            lanes.constWord |= (channels[c]->value & 0xFFu) << (8 * c);
        }
    }
    return lanes;
}

}  // namespace detail

// The noise rows through the vector tables: the source pixels of a chunk are
// generated in lanes, then blended by the vector row of the mode where one
// exists (its remainder and the other modes by the per-pixel operator).
template <int Step, class D, BlendMode M, bool Opaque>
void BlendNoiseVector(const VectorStretchTable* vs, const VectorRowTable* rows, uint8_t* dst, int32_t pitch,
                      int32_t width, int32_t height, NoiseParams params)
{
    if (height <= 0 || width <= 0)
        return;
    constexpr int m = static_cast<int>(M);
    const typename NoisePixelOp<D, M, Opaque>::Op op{};
    const NoiseLanes lanes = detail::noiseLanes(params);
    constexpr size_t kChunk = 256;
    alignas(32) uint8_t words[kChunk * 4];
    alignas(32) uint8_t rgb[kChunk * 3];
    alignas(32) uint8_t packed[kChunk * 3];

    auto genWords = [&](size_t n, const NoiseLanes& l, uint8_t* out) {
        detail::noiseRuns(params, n, [&](size_t at, uint32_t base, size_t len) { vs->noiseWords(out + 4 * at, len, base, l); });
    };
    auto genRgb = [&](size_t n, uint8_t* out) {
        detail::noiseRuns(params, n, [&](size_t at, uint32_t base, size_t len) { vs->noiseRgb(out + 3 * at, len, base, lanes); });
    };
    auto scalarWords = [&](uint8_t* d, size_t stride, size_t from, size_t n) {
        for (size_t i = from; i < n; ++i)
            detail::applyPixelOp<D>(op, d + i * stride, words + 4 * i);
    };
    // blendNoise2 on 4-byte pixels through the byte rows: a constant source
    // alpha byte that leaves the destination alpha as it is.
    constexpr int kNeutralAlpha = (m == 2 || m == 9) ? 255 : m == 6 ? 128 : 0;
    constexpr bool kNeutralMode = m == 1 || m == 2 || m == 3 || m == 6 || m == 9 || m == 10 || m == 11 ||
                                  m == 12 || m == 20;
    NoiseLanes neutral = lanes;
    neutral.shift[3] = 32;
    neutral.constWord = (lanes.constWord & 0xFFFFFFu) | uint32_t(kNeutralAlpha) << 24;

    // Rows of 3-byte pixels (the RGB arithmetic format).
    auto rgbRows = [&](uint8_t* d, size_t n) {
        if constexpr (Opaque) {
            if constexpr (M == BlendMode::Normal) {
                genRgb(n, d);
                return;
            } else if constexpr (M == BlendMode::AddScaled) {
                genRgb(n, rgb);
                rows->addBytes(d, rgb, 3 * n);
                return;
            } else if constexpr (m <= 12) {
                if (rows->modeBytes[m] != nullptr) {
                    genRgb(n, rgb);
                    rows->modeBytes[m](d, rgb, 3 * n);
                    return;
                }
            }
            genWords(n, lanes, words);
            scalarWords(d, 3, 0, n);
        } else if constexpr (M == BlendMode::Normal) {
            if (lanes.shift[3] >= 32) {
                genRgb(n, rgb);
                rows->mixBytes(d, rgb, 3 * n, static_cast<int>(lanes.constWord >> 24));
            } else {
                genWords(n, lanes, words);
                vs->mixRgbBySourceAlpha(d, words, n);
            }
        } else {
            genWords(n, lanes, words);
            const size_t done = rows->rgbFromArgb[m] != nullptr ? rows->rgbFromArgb[m](d, words, n, 255) : 0;
            scalarWords(d, 3, done, n);
        }
    };

    for (int32_t j = 0; j < height; ++j) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(j) * pitch;
        for (size_t c0 = 0; c0 < size_t(width); c0 += kChunk) {
            const size_t n = std::min(kChunk, size_t(width) - c0);
            uint8_t* d = row + static_cast<ptrdiff_t>(c0) * Step;
            if constexpr (Step == 3) {
                rgbRows(d, n);
            } else if constexpr (Opaque && D::kHasAlpha) {
                if constexpr (M == BlendMode::Normal) {
                    genWords(n, lanes, d);  // alpha is the constant 255
                } else if (rows->argbFromRgb[m] != nullptr) {
                    genRgb(n, rgb);
                    const size_t done = rows->argbFromRgb[m](d, rgb, n, 255);
                    for (size_t i = done; i < n; ++i) {
                        const uint8_t px[4] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
                        detail::applyPixelOp<D>(op, d + 4 * i, px);
                    }
                } else {
                    genWords(n, lanes, words);
                    scalarWords(d, 4, 0, n);
                }
            } else if constexpr (!Opaque && D::kHasAlpha) {
                genWords(n, lanes, words);
                if constexpr (M == BlendMode::Normal) {
                    rows->compositeArgb(d, words, n, 255, false);
                } else {
                    const size_t done = rows->argbFromArgb[m] != nullptr ? rows->argbFromArgb[m](d, words, n, 255) : 0;
                    scalarWords(d, 4, done, n);
                }
            } else if constexpr (Opaque && M == BlendMode::Normal) {
                genWords(n, lanes, words);
                vs->storeColourKeepAlpha(d, words, n);
            } else if constexpr (Opaque && M == BlendMode::AddScaled) {
                genWords(n, neutral, words);
                rows->addBytes(d, words, 4 * n);
            } else if constexpr (Opaque && kNeutralMode) {
                genWords(n, neutral, words);
                if (rows->modeBytes[m] != nullptr)
                    rows->modeBytes[m](d, words, 4 * n);
                else
                    scalarWords(d, 4, 0, n);
            } else {
                // blendNoise2 on 4-byte pixels: B, G, R through 3-byte rows.
                vs->packRgb(packed, d, n);
                rgbRows(packed, n);
                vs->unpackRgbKeepAlpha(d, packed, n);
            }
        }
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
    const VectorStretchTable* vs = vectorStretch();
    const VectorRowTable* rows = vectorRows();
    if (a == 255) {
        NoisePixelOp<D, M, true> op{NoiseParams(NoiseParams::RgbColour{}, colour, redSelector, greenSelector,
                                                blueSelector, alphaSelector, x, y, width, seed)};
        if (vs != nullptr && rows != nullptr)
            BlendNoiseVector<Step, D, M, true>(vs, rows, dst, pitch, width, height, op.params);
        else
            BlendNoiseRow<Step>(dst, pitch, width, height, op);
    } else {
        NoisePixelOp<D, M, false> op{NoiseParams(NoiseParams::ArgbColour{}, colour, redSelector, greenSelector,
                                                 blueSelector, alphaSelector, x, y, width, seed)};
        if (vs != nullptr && rows != nullptr)
            BlendNoiseVector<Step, D, M, false>(vs, rows, dst, pitch, width, height, op.params);
        else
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
