// Integer geometry: points, sizes and half-open rectangles, plus small integer helpers.
// All arithmetic is on 32-bit signed values and wraps like the machine does
// (it never traps on overflow).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nuvo::math {

namespace detail {
inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
} // namespace detail

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}

    void set(int32_t px, int32_t py)
    {
        x = px;
        y = py;
    }

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;

    constexpr Size() = default;
    constexpr Size(int32_t w, int32_t h) : width(w), height(h) {}

    friend bool operator==(const Size&, const Size&) = default;
};

// Covers x <= px < x + width, y <= py < y + height; empty when width or height is below 1.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t rx, int32_t ry, int32_t w, int32_t h) : x(rx), y(ry), width(w), height(h) {}

    int32_t getRight() const { return detail::wrapAdd(x, width); }
    int32_t getBottom() const { return detail::wrapAdd(y, height); }
    int32_t getCenterX() const { return detail::wrapAdd(x, width / 2); }
    int32_t getCenterY() const { return detail::wrapAdd(y, height / 2); }
    bool isEmpty() const { return width < 1 || height < 1; }

    bool contains(int32_t px, int32_t py) const
    {
        return px >= x && py >= y && px < getRight() && py < getBottom();
    }

    // The overlap of a and b, not normalised: without overlap the width or height is 0 or negative.
    static Rect intersect(const Rect& a, const Rect& b)
    {
        Rect r;
        return intersect(r, a, b);
    }
    static Rect& intersect(Rect& out, const Rect& a, const Rect& b)
    {
        int32_t left = std::max(a.x, b.x);
        int32_t top = std::max(a.y, b.y);
        int32_t right = std::min(a.getRight(), b.getRight());
        int32_t bottom = std::min(a.getBottom(), b.getBottom());
        out = Rect(left, top, detail::wrapSub(right, left), detail::wrapSub(bottom, top));
        return out;
    }

    // True when the two overlap in at least one pixel column and row (strict).
    static bool intersects(const Rect& a, const Rect& b)
    {
        return a.x < b.getRight() && b.x < a.getRight() && a.y < b.getBottom() && b.y < a.getBottom();
    }

    static Rect translated(const Rect& r, int32_t dx, int32_t dy)
    {
        return Rect(detail::wrapAdd(r.x, dx), detail::wrapAdd(r.y, dy), r.width, r.height);
    }

    // this := intersect(a, b).
    void setIntersection(const Rect& a, const Rect& b) { intersect(*this, a, b); }

    // this := the bounding box of a and b; an empty operand is ignored, both empty give b.
    void setUnion(const Rect& a, const Rect& b)
    {
        if (a.isEmpty()) {
            *this = b;
            return;
        }
        if (b.isEmpty()) {
            *this = a;
            return;
        }
        int32_t left = std::min(a.x, b.x);
        int32_t top = std::min(a.y, b.y);
        int32_t right = std::max(a.getRight(), b.getRight());
        int32_t bottom = std::max(a.getBottom(), b.getBottom());
        *this = Rect(left, top, detail::wrapSub(right, left), detail::wrapSub(bottom, top));
    }

    // Grows this rectangle to its union with r; an empty r adds nothing, an empty target takes r.
    void unite(const Rect& r)
    {
        if (r.isEmpty())
            return;
        setUnion(*this, r);
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The bounding box of a and b with empty operands ignored (both empty give b).
inline Rect unionRect(const Rect& a, const Rect& b)
{
    Rect r;
    r.setUnion(a, b);
    return r;
}

// sqrt(dx * dx + dy * dy) truncated toward zero. Differences and squares are taken
// in 64 bits (the sum in 128, as two squares may pass 2^64), the root in double;
// a result beyond the int range saturates.
inline int32_t distance(const Point& p, const Point& q)
{
    int64_t dx = static_cast<int64_t>(p.x) - q.x;
    int64_t dy = static_cast<int64_t>(p.y) - q.y;
    uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx);
    uint64_t ay = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    unsigned __int128 sum = static_cast<unsigned __int128>(ax * ax) + ay * ay;
    double root = std::sqrt(static_cast<double>(sum));
    if (root >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(root);
}

inline int popCount32(uint32_t v)
{
    int n = 0;
    while (v != 0) {
        v &= v - 1;
        ++n;
    }
    return n;
}

} // namespace nuvo::math

namespace nuvo {
using math::Point;
using math::Rect;
using math::Size;
using math::unionRect;
} // namespace nuvo
