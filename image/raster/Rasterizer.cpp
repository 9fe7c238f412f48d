/*
 * Scan-converts a triangle or quadrilateral by walking its non-horizontal edges. Each PolygonEdge
 * is turned to run top to bottom and shifted by half a pixel, so the ceiling of a shifted
 * coordinate picks pixel centres, and xAt gives its x on any row. rasterizePolygon builds the
 * edges and sorts them by top y. It takes the first two as the left and right boundaries and hands
 * a boundary over to the next pending edge of the same direction once that edge's first row is
 * reached. Each row's clipped run goes to the callback.
 */
#include "image/raster/Rasterizer.h"

#include "image/raster/FloatConvert.h"

#include <algorithm>
#include <cmath>

namespace nuvo::image {

PolygonEdge::PolygonEdge(const Vector2& first, const Vector2& second)
{
    // For equal y, downward is false and top becomes second; such an edge is horizontal and gets
    // dropped.
    downward = first.y < second.y;
    top = downward ? first : second;
    bottom = downward ? second : first;
    const float dy = bottom.y - top.y;
    if (dy == 0.0f) {
        slope = 0.0f;
    } else {
        const float dx = bottom.x - top.x;
        slope = dx / dy;
    }
    originX = static_cast<float>(static_cast<double>(top.x) - 0.5);
    originY = static_cast<float>(static_cast<double>(top.y) - 0.5);
    // Example: top.y 2.5 gives originY 2.0 and firstRow 2, so row 2, whose centre is 2.5, is
    // included; top.y 2.6 gives firstRow 3.
    firstRow = saturatingCeil(originY);
}

int32_t PolygonEdge::endRow() const
{
    return saturatingCeil(static_cast<float>(static_cast<double>(bottom.y) - 0.5));
}

bool PolygonEdge::isLeftOf(const PolygonEdge& other) const
{
    if (top.x < other.top.x)
        return true;
    if (top.x == other.top.x)
        return slope < other.slope;
    return false;
}

float PolygonEdge::xAt(int32_t y) const
{
    // Row y's centre is y + 0.5, so y - originY is its distance below top.y.
    const double fy = static_cast<float>(y);
    return static_cast<float>((fy - originY) * slope + originX);
}

void rasterizePolygon(const nuvo::math::vecmath::Vector2* vertices, uint32_t count, const nuvo::math::Rect* clip,
                      SpanCallback callback, void* user)
{
    if (count != 3 && count != 4)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y))
            return;

    PolygonEdge edges[4];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        PolygonEdge e(vertices[i], vertices[(i + 1) % count]);
        if (!e.isHorizontal())
            edges[n++] = e;
    }
    // Stable insertion sort by top y.
    for (uint32_t i = 1; i < n; ++i) {
        PolygonEdge e = edges[i];
        uint32_t j = i;
        while (j > 0 && e.top.y < edges[j - 1].top.y) {
            edges[j] = edges[j - 1];
            --j;
        }
        edges[j] = e;
    }
    if (n < 2)
        return;
    // The two topmost edges must start at the same height and run in opposite directions, or
    // nothing is drawn.
    if (edges[0].top.y != edges[1].top.y || edges[0].downward == edges[1].downward)
        return;

    int64_t start = edges[0].firstRow;
    int64_t end = edges[n - 1].endRow();
    int64_t clipLeft = INT32_MIN;
    int64_t clipRight = INT32_MAX;
    if (clip != nullptr) {
        start = std::max<int64_t>(start, clip->y);
        end = std::min<int64_t>(end, int64_t(clip->y) + clip->height);
        clipLeft = clip->x;
        clipRight = int64_t(clip->x) + clip->width;
    }
    if (start >= end)
        return;

    const PolygonEdge* left = &edges[0];
    const PolygonEdge* right = &edges[1];
    if (edges[1].isLeftOf(edges[0]))
        std::swap(left, right);
    uint32_t pending = 2;

    for (int64_t row = start; row < end; ++row) {
        const int32_t y = static_cast<int32_t>(row);
        // A newly started edge replaces whichever boundary shares its direction.
        while (pending < n && edges[pending].firstRow <= y) {
            if (edges[pending].downward == left->downward)
                left = &edges[pending];
            else
                right = &edges[pending];
            ++pending;
        }
        // Ceiling of centre-shifted x: a centre exactly on the left edge is covered, one on the
        // right edge is not, which gives the half-open x0 <= x < x1.
        int64_t x0 = saturatingCeil(left->xAt(y));
        int64_t x1 = saturatingCeil(right->xAt(y));
        x0 = std::max(x0, clipLeft);
        x1 = std::min(x1, clipRight);
        if (x0 < x1)
            callback(user, y, static_cast<int32_t>(x0), static_cast<int32_t>(x1));
    }
}

}  // namespace nuvo::image
