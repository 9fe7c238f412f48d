// The scalar operators as the vector rows' references call them: one pixel
// of a blend row, and one pixel of an ARGB fill of colour.
#pragma once

#include "image/PixelOps.h"
#include "image/raster/BlendOps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

// d = op(d, s) at opacity (255 the full operator, else the partial one).
template <class D, class S, nuvo::image::BlendMode M>
void scalarPixel(uint8_t* d, const uint8_t* s, int opacity)
{
    using namespace nuvo::image;
    uint8_t out[4];
    if (opacity == 255)
        BlendPixelOp<D, S, M, OpacityVariant::Full>{}(out, d, s);
    else
        BlendPixelOp<D, S, M, OpacityVariant::Partial>{static_cast<uint8_t>(opacity)}(out, d, s);
    std::memcpy(d, out, D::kSize);
}

// The scalar rows' Normal compositing of count ARGB pixels (the ARGB image's
// draw and drawWithOpacity): compositeFast or compositeExact of each pixel.
inline void scalarCompositeArgb(uint8_t* dst, const uint8_t* src, size_t count, int opacity, bool fast)
{
    using namespace nuvo::image;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* d = dst + 4 * i;
        const uint8_t* s = src + 4 * i;
        if (!fast) {
            compositeExact(d, s[0], s[1], s[2], opacity == 255 ? s[3] : s[3] * opacity / 255);
        } else if (opacity == 255) {
            if (s[3] == 255)
                std::memcpy(d, s, 4);
            else if (s[3] != 0)
                compositeFast(d, s[0], s[1], s[2], s[3]);
        } else if (s[3] != 0) {
            compositeFast(d, s[0], s[1], s[2], (s[3] * opacity) >> 8);
        }
    }
}

// An ARGB pixel filled with colour: the opaque form at alpha 255, else the
// colour's alpha as coverage.
template <nuvo::image::BlendMode M>
void scalarArgbFill(uint8_t* d, uint32_t colour)
{
    using namespace nuvo::image;
    uint8_t out[4];
    const uint8_t px[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                           uint8_t((colour >> 24) == 255 ? 0 : colour >> 24)};
    if ((colour >> 24) == 255)
        BlendPixelOp<PixelArgb, PixelRgb, M, OpacityVariant::Full>{}(out, d, px);
    else
        BlendPixelOp<PixelArgb, PixelArgb, M, OpacityVariant::Full>{}(out, d, px);
    std::memcpy(d, out, 4);
}

}  // namespace testsupport
