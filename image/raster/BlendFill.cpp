/*
 * Holds the out-of-line parts of the colour and noise fills. Two fills pack the colour into a B,
 * G, R, A pixel for the generic row blender. The ARGB one first tries the vector row table when
 * one exists. The noise state setup maps each channel selector to a noise shift or a constant
 * byte, then seeds the row hash from the seed and the starting row.
 */
#include "image/raster/BlendFill.h"

namespace nuvo::image {

void addFillRowRgb(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t rgb)
{
    // The fourth byte is 0 because the RGB source pixel carries only B, G, R.
    const uint8_t px[4] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
    BlendFillRow<PixelRgb>(dst, pitch, width, height, px,
                           BlendPixelOp<PixelRgb, PixelRgb, BlendMode::AddScaled, OpacityVariant::Full>{});
}

void normalFillRowArgb(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t rgb, int32_t opacity)
{
    if (const VectorRowTable* rows = vectorRows()) {
        // Gapless rows collapse into one, so the loop makes a single call. For example, pitch 400,
        // width 100, height 3 becomes width 300, height 1.
        detail::mergeContiguousRows(pitch, width, height, 4);
        // Builds a 0xAARRGGBB word: rgb 0x123456 with opacity 128 gives 0x80123456.
        const uint32_t colour = (rgb & 0xFFFFFF) | uint32_t(opacity & 0xFF) << 24;
        for (int32_t j = 0; j < height && width > 0; ++j)
            rows->compositeFillArgb(dst + static_cast<ptrdiff_t>(j) * pitch, size_t(width), colour);
        return;
    }
    const uint8_t px[4] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), uint8_t(opacity)};
    BlendFillRow<PixelArgb>(dst, pitch, width, height, px,
                            BlendPixelOp<PixelArgb, PixelArgb, BlendMode::Normal, OpacityVariant::Full>{});
}

NoiseParams::NoiseParams(ArgbColour, uint32_t colour, uint32_t redSelector, uint32_t greenSelector,
                         uint32_t blueSelector, uint32_t alphaSelector, int32_t x, int32_t y, int32_t w, uint32_t seed)
{
    init(false, colour, redSelector, greenSelector, blueSelector, alphaSelector, x, y, w, seed);
}

NoiseParams::NoiseParams(RgbColour, uint32_t colour, uint32_t redSelector, uint32_t greenSelector,
                         uint32_t blueSelector, uint32_t alphaSelector, int32_t x, int32_t y, int32_t w, uint32_t seed)
{
    init(true, colour, redSelector, greenSelector, blueSelector, alphaSelector, x, y, w, seed);
}

void NoiseParams::init(bool rgbColour, uint32_t colour, uint32_t redSelector, uint32_t greenSelector,
                       uint32_t blueSelector, uint32_t alphaSelector, int32_t x, int32_t y, int32_t w, uint32_t seed)
{
    auto channel = [&](uint32_t selector) {
        NoiseChannel c;
        // Bit 0x20 selects a constant colour byte; otherwise the low five bits are the noise
        // shift, so selector 8 takes hash bits 8-15.
        if (selector & 0x20) {
            c.shift = 32;
            // For an RGB colour, alpha selector 56 yields 255 rather than the colour's top byte.
            c.value = (rgbColour && selector == 56) ? 255u : static_cast<uint32_t>(selectColorChannel(colour, selector));
        } else {
            c.shift = selector & 0x1F;
            c.value = 0;
        }
        return c;
    };
    red = channel(redSelector);
    green = channel(greenSelector);
    blue = channel(blueSelector);
    alpha = channel(alphaSelector);
    width = w;
    seedHash = noiseHash(seed);
    row = y;
    // Each pixel's noise is noiseHash(rowHash + column), so it depends only on seed, row and
    // column.
    rowHash = noiseHash(seedHash + static_cast<uint32_t>(y));
    column = x;
}

}  // namespace nuvo::image
