// A font request of the text rasterizer.
#pragma once

#include <string>

namespace nuvo::image {

enum FontStyleBits : int {
    kFontItalic = 1,
    kFontMonospace = 2,
    kFontVertical = 4,
};

struct FontSpec {
    std::string face;  // code page 932 bytes; "", "serif" and "sans-serif" are generic
    int width = 0;     // 0: the font's own width
    int height = 16;   // pixels; the absolute value is used
    int weight = 400;  // 400 normal, 700 bold
    int style = 0;     // FontStyleBits

    bool isVertical() const { return (style & kFontVertical) != 0; }

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

} // namespace nuvo::image
