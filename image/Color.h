// A colour as one 32-bit word 0xAARRGGBB: blue in bits 0-7, green 8-15, red
// 16-23, alpha 24-31. The word is also the device's colour value unchanged.
#pragma once

#include <cstdint>

namespace nuvo::image {

class Color {
public:
    constexpr Color() = default;
    constexpr explicit Color(uint32_t argb) : argb_(argb) {}
    constexpr Color(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue)
        : argb_(static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                static_cast<uint32_t>(green) << 8 | blue)
    {
    }

    constexpr uint32_t getARGB() const { return argb_; }
    constexpr uint8_t getAlpha() const { return static_cast<uint8_t>(argb_ >> 24); }
    constexpr uint8_t getRed() const { return static_cast<uint8_t>(argb_ >> 16); }
    constexpr uint8_t getGreen() const { return static_cast<uint8_t>(argb_ >> 8); }
    constexpr uint8_t getBlue() const { return static_cast<uint8_t>(argb_); }

    constexpr bool operator==(const Color&) const = default;

private:
    uint32_t argb_ = 0;
};

} // namespace nuvo::image
