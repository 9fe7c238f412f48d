// The raw view of a bitmap that the stretch, smooth and affine rows work on:
// the pixel block, its signed pitch, size, origin and clip rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

struct PixelFrame {
    uint8_t* pixels = nullptr; // raw pixel (0, 0)
    ptrdiff_t pitch = 0;       // bytes from one row to the next (may be negative)
    int bytesPerPixel = 0;
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
    int clipX = 0;
    int clipY = 0;
    int clipW = 0;
    int clipH = 0;

    uint8_t* at(int x, int y) const
    {
        return pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    }
};

} // namespace nuvo::image
