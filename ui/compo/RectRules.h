// The rectangle rules of the component tree, where the edges matter:
// containment (an edge may lie on the other's edge) and strict overlap.
#pragma once

#include "platform/math/Rect.h"

#include <cstdint>

namespace nuvo::imagecompo {

// a inside b: a's corner passes b's point test and a's right and bottom edges
// lie within b's.
inline bool isInside(const nuvo::math::Rect& a, const nuvo::math::Rect& b)
{
    if (!b.contains(a.x, a.y))
        return false;
    const int64_t ar = int64_t(a.x) + a.width, ab = int64_t(a.y) + a.height;
    const int64_t br = int64_t(b.x) + b.width, bb = int64_t(b.y) + b.height;
    return b.x <= ar && ar <= br && b.y <= ab && ab <= bb;
}

// Strict overlap: rectangles that only touch do not overlap.
inline bool overlaps(const nuvo::math::Rect& a, const nuvo::math::Rect& b)
{
    return nuvo::math::Rect::intersects(a, b);
}

inline int64_t areaOf(const nuvo::math::Rect& r)
{
    return int64_t(r.width) * r.height;
}

} // namespace nuvo::imagecompo
