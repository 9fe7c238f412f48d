// Integer rectangle given by its four edges.
#pragma once

namespace nuvo::math {

struct RectCorners {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr RectCorners() = default;
    constexpr RectCorners(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    // From a position and a size: (x, y, x + w, y + h).
    static constexpr RectCorners fromPositionSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

    friend bool operator==(const RectCorners&, const RectCorners&) = default;
};

} // namespace nuvo::math
