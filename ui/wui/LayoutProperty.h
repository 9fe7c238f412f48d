// Box values of the widget toolkit: a length or keyword of a style property,
// and the four sides of an inset.
#pragma once

#include <cstdint>

namespace nuvo::wui {

struct LayoutProperty {
    enum Kind : int32_t {
        None = 0,     // "@none"
        Px = 1,       // "12px"
        Percent = 2,  // "50%"
        Auto = 3,     // "@auto"
        Position = 4, // "@position-relative" (0), "@position-absolute" (1)
        Integer = 5,  // "12", "#ff0000ff"
    };

    int32_t kind = None;
    int32_t value = 0;

    constexpr LayoutProperty() = default;
    constexpr LayoutProperty(int32_t k, int32_t v) : kind(k), value(v) {}

    bool isLength() const { return kind == Px || kind == Percent; }
    bool isAbsolutePosition() const { return kind == Position && value == 1; }

    // Px gives the value, Percent base × value / 100 truncated toward zero,
    // any other kind 0. The product is taken in 64 bits and the quotient
    // kept in 32, so no base or percentage overflows.
    int32_t toPixels(int32_t base) const
    {
        if (kind == Px)
            return value;
        if (kind == Percent)
            return static_cast<int32_t>(static_cast<int64_t>(base) * value / 100);
        return 0;
    }

    friend bool operator==(const LayoutProperty&, const LayoutProperty&) = default;
};

struct Insets {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr Insets() = default;
    constexpr Insets(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    friend bool operator==(const Insets&, const Insets&) = default;
};

} // namespace nuvo::wui
