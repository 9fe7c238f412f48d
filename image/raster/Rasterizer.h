// Polygon scan conversion for the transformed drawing: every destination row a
// triangle or quadrilateral covers goes to a plain callback as one half-open
// run of columns. A pixel is covered when its centre lies inside, top and left
// boundaries inclusive.
#pragma once

#include "platform/math/Rect.h"
#include "platform/math/Vector.h"

#include <cstdint>

namespace nuvo::image {

// (user, y, x0, x1): columns x0 <= x < x1 of row y; never called with x0 >= x1.
using SpanCallback = void (*)(void* user, int32_t y, int32_t x0, int32_t x1);

// The forwarder from a SpanCallback to one span operation of a parameter
// block: user is the block, the arguments pass unchanged.
template <class Params, void (*Span)(const Params&, int32_t, int32_t, int32_t)>
void SpanThunk(void* user, int32_t y, int32_t x0, int32_t x1)
{
    Span(*static_cast<const Params*>(user), y, x0, x1);
}

struct PolygonEdge {
    using Vector2 = nuvo::math::vecmath::Vector2;

    bool downward;
    Vector2 top;
    Vector2 bottom;
    float slope;
    float originX;  // top.x - 0.5
    float originY;  // top.y - 0.5
    int32_t firstRow;

    PolygonEdge() : top(0, 0), bottom(0, 0) {}
    PolygonEdge(const Vector2& first, const Vector2& second);

    bool isHorizontal() const { return top.y == bottom.y; }
    // The first row below the edge.
    int32_t endRow() const;
    // Order of two edges leaving the polygon's top: by top x, then by slope.
    bool isLeftOf(const PolygonEdge& other) const;
    // x at the centre line of row y, less 0.5.
    float xAt(int32_t y) const;
};

// vertices: count (x, y) pairs in destination pixels, either winding; only 3
// and 4 are drawn. clip: optional half-open rectangle. A non-finite vertex
// draws nothing.
void rasterizePolygon(const nuvo::math::vecmath::Vector2* vertices, uint32_t count, const nuvo::math::Rect* clip,
                      SpanCallback callback, void* user);

}  // namespace nuvo::image
