// The polygon rasterizer: the stated shapes, the tie-break of two edges that
// leave one top vertex, and random convex quadrilaterals against an exact
// pixel-centre oracle.
#include "image/raster/Rasterizer.h"
#include "tests/support/blend_harness.h"
#include "tests/support/projective_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

using nuvo::image::PolygonEdge;
using nuvo::image::rasterizePolygon;
using nuvo::math::Rect;
using nuvo::math::vecmath::Vector2;

using Span = std::tuple<int32_t, int32_t, int32_t>;  // y, x0, x1

// Callback for rasterizePolygon. It appends each reported span to the std::vector<Span> that user
// points at, so spans keep the order in which the rasterizer emits them. x1 is one past the last
// covered pixel, as the loop over x0 <= x < x1 in the random test relies on.
void record(void* user, int32_t y, int32_t x0, int32_t x1)
{
    static_cast<std::vector<Span>*>(user)->emplace_back(y, x0, x1);
}

// A count of 0 passes every vertex of v. A nonzero count sets how many vertices the rasterizer
// reads, e.g. 2 of the 5. An absent clip is passed as a null pointer.
std::vector<Span> spansOf(const std::vector<Vector2>& v, std::optional<Rect> clip = std::nullopt,
                          uint32_t count = 0)
{
    std::vector<Span> out;
    rasterizePolygon(v.data(), count ? count : static_cast<uint32_t>(v.size()), clip ? &*clip : nullptr, record,
                     &out);
    return out;
}

// One table row: the vertices, an optional clip, and the exact span list that must come back in
// emission order. An empty list means nothing may be drawn.
struct ShapeCase {
    const char* name;
    std::vector<Vector2> vertices;
    std::optional<Rect> clip;
    std::vector<Span> expected;
};

// Spans of the right triangle (0,0), (10,0), (0,10). On row y the hypotenuse crosses the centre
// line y + 0.5 at x = 9.5 - y, so x1 = 9 - y. For example, row 8 holds one pixel. Row 9 would be
// empty and is not listed.
std::vector<Span> triangleRows()
{
    std::vector<Span> rows;
    for (int y = 0; y <= 8; ++y)
        rows.emplace_back(y, 0, 9 - y);
    return rows;
}

// Spans of a sliver one unit wide. Rows 0, 2, 3 and 8 report no span and so are absent. The same
// list must come back for both windings.
const std::vector<Span> kParallelogram = {{1, 0, 1}, {4, 1, 2}, {5, 1, 2}, {6, 1, 2},
                                          {7, 1, 2}, {9, 2, 3}, {10, 2, 3}};

TEST(Rasterizer, StatedShapes)
{
    // The table expects no spans for a NaN or infinite vertex, just as for self-intersecting and
    // all-collinear input.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In the shifted rectangle, the centres lying on the left and top edges count as inside and
    // those on the right and bottom edges do not. The clip Rect(2, 1, 3, 1) covers x 2..5 on row
    // 1, which cuts the 0..4 rectangle down to the single span {1, 2, 4}.
    const std::vector<ShapeCase> cases = {
        {"rectangle", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, {}, {{0, 0, 4}, {1, 0, 4}}},
        {"rectangle shifted by half", {{0.5f, 0.5f}, {4.5f, 0.5f}, {4.5f, 2.5f}, {0.5f, 2.5f}}, {},
         {{0, 0, 4}, {1, 0, 4}}},
        {"rectangle other winding", {{0, 0}, {0, 2}, {4, 2}, {4, 0}}, {}, {{0, 0, 4}, {1, 0, 4}}},
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, {}, triangleRows()},
        {"clipped rectangle", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, Rect(2, 1, 3, 1), {{1, 2, 4}}},
        {"clip of height 0", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, Rect(0, 0, 10, 0), {}},
        {"span left of the clip", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, Rect(6, 0, 3, 3), {}},
        {"self-intersecting", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {}, {}},
        {"parallelogram", {{0, 0}, {1, 1}, {3, 11}, {2, 10}}, {}, kParallelogram},
        {"parallelogram other winding", {{0, 0}, {2, 10}, {3, 11}, {1, 1}}, {}, kParallelogram},
        {"steep and shallow edges from one vertex", {{0, 0}, {1, 1}, {2, 10}}, {}, {{1, 0, 1}, {6, 1, 2}, {7, 1, 2}}},
        {"all on one line", {{0, 1}, {4, 1}, {9, 1}, {2, 1}}, {}, {}},
        {"NaN vertex", {{0, 0}, {4, 0}, {4, nan}, {0, 2}}, {}, {}},
        {"infinite vertex", {{0, 0}, {inf, 0}, {4, 2}, {0, 2}}, {}, {}},
    };
    // Whole lists are compared, so row numbers, order and exclusive ends must all match exactly.
    for (const ShapeCase& c : cases)
        EXPECT_EQ(spansOf(c.vertices, c.clip), c.expected) << c.name;
}

TEST(Rasterizer, OnlyTrianglesAndQuadrilaterals)
{
    const std::vector<Vector2> v = {{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}};
    // Only 3 or 4 vertices are drawn. Counts 2 and 5 give nothing, while 3 draws the triangle of
    // the first three vertices.
    EXPECT_TRUE(spansOf(v, std::nullopt, 2).empty());
    EXPECT_TRUE(spansOf(v, std::nullopt, 5).empty());
    EXPECT_FALSE(spansOf(v, std::nullopt, 3).empty());
}

TEST(Rasterizer, HugeVerticesStayInsideTheClip)
{
    // Vertices at ±3e30 cover all of Rect(2, 3, 5, 4), so exactly rows 3..6 come back, each
    // clamped to x 2..7.
    const std::vector<Vector2> v = {{-3e30f, -3e30f}, {3e30f, -3e30f}, {3e30f, 3e30f}, {-3e30f, 3e30f}};
    const auto spans = spansOf(v, Rect(2, 3, 5, 4));
    ASSERT_EQ(spans.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(spans[i], Span(3 + i, 2, 7));
}

TEST(PolygonEdgeTest, Construction)
{
    // For (1,2) to (3,6) the slope is dx/dy = 2/4 = 0.5, y grows along the edge, and its rows
    // start at 2 and end at 6.
    const PolygonEdge down({1, 2}, {3, 6});
    EXPECT_TRUE(down.downward);
    EXPECT_EQ(down.top.y, 2.0f);
    EXPECT_EQ(down.slope, 0.5f);
    EXPECT_EQ(down.originX, 0.5f);
    EXPECT_EQ(down.originY, 1.5f);
    EXPECT_EQ(down.firstRow, 2);
    EXPECT_EQ(down.endRow(), 6);

    const PolygonEdge flat({5, 1}, {2, 1});
    EXPECT_FALSE(flat.downward);
    EXPECT_TRUE(flat.isHorizontal());
    EXPECT_EQ(flat.slope, 0.0f);
    EXPECT_EQ(flat.top.x, 2.0f);  // the second vertex on equal y

    // Given bottom-to-top, the edge is flagged not downward and its ends are swapped, so top is
    // the vertex with the smaller y.
    const PolygonEdge up({0, 5}, {4, 1});
    EXPECT_FALSE(up.downward);
    EXPECT_EQ(up.top.x, 4.0f);
    EXPECT_EQ(up.bottom.x, 0.0f);
}

TEST(PolygonEdgeTest, LeftOfBreaksTiesBySlope)
{
    // steep and diagonal share the top (0,0), so position ties. The smaller dx/dy, which drifts
    // right more slowly going down, counts as left. The test is strict, so an edge is never left
    // of itself. apart starts at x = -1 and is left by position alone.
    const PolygonEdge steep({0, 0}, {10, 100});  // slope 0.1
    const PolygonEdge diagonal({0, 0}, {1, 1});  // slope 1
    EXPECT_TRUE(steep.isLeftOf(diagonal));
    EXPECT_FALSE(diagonal.isLeftOf(steep));
    EXPECT_FALSE(steep.isLeftOf(steep));
    const PolygonEdge apart({-1, 0}, {5, 1});
    EXPECT_TRUE(apart.isLeftOf(steep));
    EXPECT_FALSE(steep.isLeftOf(apart));
}

// Convex hull of integer points (counter-clockwise in y-down terms as found).
std::vector<std::pair<int64_t, int64_t>> hull(std::vector<std::pair<int64_t, int64_t>> p)
{
    // Sorting and removing duplicates keeps repeated random points from forming zero-length hull
    // edges.
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    // Fewer than three distinct points give an empty hull, which the caller skips.
    if (p.size() < 3)
        return {};
    // z component of (a - o) × (b - o). With coordinates of a few thousand, the int64 products are
    // exact.
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    // Monotone chain: a lower pass then an upper pass. 2n slots bound everything pushed.
    std::vector<std::pair<int64_t, int64_t>> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Popping on cross <= 0 also drops collinear points, so every kept vertex is a strict
        // corner.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // t = k + 1 stops the upper pass from popping points that belong to the lower hull.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The last point pushed repeats the first, so it is removed.
    h.resize(k - 1);
    return h;
}

TEST(Rasterizer, RandomConvexQuadsMatchPixelCentres)
{
    // The seed is derived from the test name and printed with every failure so a run can be
    // replayed; soakFactor scales the iteration count.
    const uint64_t seed = testsupport::blendref::testSeed("Rasterizer.RandomConvexQuadsMatchPixelCentres");
    std::mt19937_64 rng(seed);
    const int iterations = 3000 * testsupport::blendref::soakFactor();
    int drawn = 0;
    for (int it = 0; it < iterations; ++it) {
        // Units are 1/64 pixel: -256..1536 is -4..24 pixels. Quads therefore cross the clip (x
        // -2..22, y -1..22) on every side. Dividing by 64 is exact in float, so the rasterizer and
        // the integer oracle see the same vertices.
        std::uniform_int_distribution<int64_t> coord(-4 * 64, 24 * 64);
        std::vector<std::pair<int64_t, int64_t>> pts;
        for (int i = 0; i < 4; ++i)
            pts.emplace_back(coord(rng), coord(rng));
        auto h = hull(pts);
        if (h.size() < 3)
            continue;
        // Random reversal and rotation exercise both windings and every starting vertex.
        if (rng() & 1)
            std::reverse(h.begin(), h.end());
        std::rotate(h.begin(), h.begin() + rng() % h.size(), h.end());
        std::vector<Vector2> v;
        std::vector<int64_t> xy;
        for (auto [x, y] : h) {
            v.emplace_back(static_cast<float>(x / 64.0), static_cast<float>(y / 64.0));
            xy.push_back(x);
            xy.push_back(y);
        }
        const Rect clip(-2, -1, 24, 23);
        const auto spans = spansOf(v, clip);
        std::set<std::pair<int, int>> covered;
        int lastRow = std::numeric_limits<int>::min();
        for (auto [y, x0, x1] : spans) {
            // Each span must be non-empty, on a strictly later row than the last, and inside the
            // clip.
            ASSERT_LT(x0, x1);
            ASSERT_GT(y, lastRow);
            lastRow = y;
            ASSERT_GE(x0, clip.x);
            ASSERT_LE(x1, clip.x + clip.width);
            ASSERT_GE(y, clip.y);
            ASSERT_LT(y, clip.y + clip.height);
            for (int x = x0; x < x1; ++x)
                covered.insert({x, y});
        }
        // drawn counts quads that covered any pixel. The final check needs more than half of them,
        // so empty output cannot pass unnoticed.
        drawn += !covered.empty();
        for (int y = clip.y; y < clip.y + clip.height; ++y) {
            for (int x = clip.x; x < clip.x + clip.width; ++x) {
                // A negative oracle answer leaves the pixel unchecked. Otherwise 1 means the
                // centre must be covered and any other value means it must not be.
                const int expect = testsupport::blendref::polygonCentre(xy.data(), int(h.size()), x, y);
                if (expect < 0)
                    continue;
                ASSERT_EQ(covered.count({x, y}) != 0, expect == 1)
                    << "seed " << seed << " iteration " << it << " pixel (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(drawn, iterations / 2);
}

}  // namespace
