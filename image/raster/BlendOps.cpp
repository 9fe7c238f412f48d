/*
 * Defines the out-of-line helpers: the power function behind SoftLight, the fill of the shared
 * SoftLight table, and int32 floor and ceiling divisions.
 */
#include "image/raster/BlendOps.h"

#include "image/raster/BlendRows.h"

#include <cmath>

namespace nuvo::image {

int powChannel(int a, int b)
{
    const float x = static_cast<float>(a) / 255.0f;
    const float y = static_cast<float>(b) / 255.0f;
    const float p = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
    // Truncation, not rounding: a = 64, b = 510 gives x ≈ 0.251, y = 2, p ≈ 0.063, so v = 16.
    const int v = static_cast<int>(p * 255.0f);
    return v & 0xFF;
}

SoftLightTable::SoftLightTable()
{
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s)
            value[d][s] = static_cast<uint8_t>(softLightChannel(d, s));
}

DivResult<int32_t> divFloor(int32_t a, int32_t b)
{
    return divFloorT<int32_t>(a, b);
}

DivResult<int32_t> divCeil(int32_t a, int32_t b)
{
    return divCeilT<int32_t>(a, b);
}

}  // namespace nuvo::image
