/*
 * Checks the regular 3D grid container: cell storage and bounds checks, and conversions between
 * cell indices and world positions. It covers box walks that visit or collect cells and stop at
 * the first accepted one, and how those walks stay bounded for NaN, infinite, huge or
 * zero-cell-size inputs. The walks go z outermost and x innermost, and cells outside the grid
 * report the grid's default value. The file also checks the contact normal built from axis and
 * direction bit masks.
 */
#include "platform/math/FieldContact.h"
#include "platform/math/Grid3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace nuvo::math;
using vecmath::Vector3;

// Cell (x, y, z) holds 1 + its index; outside cells hold the default 0.
Grid3<int> numberedGrid(int nx, int ny, int nz, float size, Vector3 origin)
{
    // The arguments are the three cell counts, the three cell sizes, the origin, and the default
    // value returned outside the grid.
    Grid3<int> g(nx, ny, nz, size, size, size, origin.x, origin.y, origin.z, 0);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                g.setCell(x, y, z, 1 + x + y * nx + z * nx * ny);
    return g;
}

std::vector<int> visited(const Grid3<int>& g, const AxisAlignedBoxMinMax& box)
{
    std::vector<int> seen;
    // The predicate records each value and always rejects, so the walk visits every cell and
    // anyCellInBox returns false.
    EXPECT_FALSE(anyCellInBox(g, box, [&seen](int v) {
        seen.push_back(v);
        return false;
    }));
    return seen;
}

TEST(MathGrid, BoxOnCellBoundariesVisitsOnlyTheCoveredCells)
{
    const Grid3<int> g = numberedGrid(4, 4, 4, 1, {0, 0, 0});
    // A box whose max lies on a cell boundary leaves that cell out. Here x from 0 to 2 covers
    // cells 0 and 1, while y and z cover only cell 0, giving the values 1 and 2.
    EXPECT_EQ(visited(g, {0, 0, 0, 2, 1, 1}), (std::vector<int>{1, 2}));
    // z outermost, x innermost.
    EXPECT_EQ(visited(g, {0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f}),
              (std::vector<int>{1, 2, 5, 6, 17, 18, 21, 22}));
    // The walk stops at the first accepted cell.
    int calls = 0;
    EXPECT_TRUE(anyCellInBox(g, AxisAlignedBoxMinMax(0, 0, 0, 4, 4, 4), [&calls](int v) {
        ++calls;
        return v == 3;
    }));
    // Values 1, 2 and 3 come from cells x = 0, 1 and 2 of the first row, so the third call accepts
    // and ends the walk.
    EXPECT_EQ(calls, 3);
}

TEST(MathGrid, CollectReportsEntryAndCellBox)
{
    Grid3<int> g(5, 6, 7, 2, 2, 2, 10, 0, 0, 0);
    g.setCell(3, 4, 5, 42);
    std::vector<CellHit<int>> hits;
    collectCellsInBox(&hits, g, AxisAlignedBoxMinMax(10, 0, 0, 20, 12, 14), [](int v) { return v != 0; });
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].value, 42);
    // Cell (3, 4, 5), with cell size 2 and origin (10, 0, 0), spans from min (10 + 6, 8, 10) to
    // max (18, 10, 12).
    EXPECT_EQ(hits[0].box, AxisAlignedBoxMinMax(16, 8, 10, 18, 10, 12));
    // No output vector: nothing happens.
    collectCellsInBox<int>(nullptr, g, AxisAlignedBoxMinMax(10, 0, 0, 20, 12, 14), [](int) { return true; });
}

TEST(MathGrid, CellLookupsAndConversions)
{
    const Grid3<int> g = numberedGrid(3, 2, 2, 1, {0.5f, 0, 0});
    EXPECT_TRUE(g.containsCell(2, 1, 1));
    EXPECT_FALSE(g.containsCell(3, 0, 0));
    EXPECT_FALSE(g.containsCell(-1, 0, 0));
    // The index is x + y*nx + z*nx*ny, so cell (2, 1, 1) holds 1 + 2 + 3 + 6 = 12. Out-of-range
    // coordinates give the default 0.
    EXPECT_EQ(g.cellAt(2, 1, 1), 12);
    EXPECT_EQ(g.cellAt(-1, 0, 0), 0);
    EXPECT_EQ(g.cellAt(0, 2, 0), 0);
    EXPECT_EQ(g.getLayerSize(), 6);
    // A position is origin + cell * size, so x = 0.5 + 2 = 2.5. Fractional cells work the same
    // way: 0.5 + 0.5 = 1.
    EXPECT_EQ(g.cellToPosition(2, 1, 1), Vector3(2.5f, 1, 1));
    EXPECT_EQ(g.cellToPosition(0.5f, 0.0f, 0.0f), Vector3(1, 0, 0));
    // The position relative to the origin is (2.7, -0.1, 1), which floors to (2, -1, 1) and ceils
    // to (3, 0, 1).
    EXPECT_EQ(g.positionToCell({3.2f, -0.1f, 1}), (CellCoord{2, -1, 1}));
    EXPECT_EQ(g.positionToCellCeil({3.2f, -0.1f, 1}), (CellCoord{3, 0, 1}));

    const Grid3<int> big(2, 2, 2, 4, 4, 4, -8, 0, 0, 0);
    // With cell size 4 from origin -8, y = 3.9 is 0.975 cells, so floor gives 0 and ceil gives 1.
    EXPECT_EQ(big.positionToCell({-8, 3.9f, 4}), (CellCoord{0, 0, 1}));
    EXPECT_EQ(big.positionToCellCeil({-8, 3.9f, 4}), (CellCoord{0, 1, 1}));
    // Out-of-range values saturate instead of overflowing.
    EXPECT_EQ(big.positionToCell({1e30f, -1e30f, 0}).x, 2147483647);
    EXPECT_EQ(big.positionToCell({1e30f, -1e30f, 0}).y, -2147483647 - 1);
    CellCoord c;
    c.set(1, 2, 3);
    EXPECT_EQ(c, (CellCoord{1, 2, 3}));
}

TEST(MathGrid, NonFiniteAndHugeBoxesStayBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Grid3<int> g = numberedGrid(3, 4, 5, 1, {0, 0, 0});
    EXPECT_TRUE(visited(g, {nan, 0, 0, 1, 1, 1}).empty());
    EXPECT_TRUE(visited(g, {0, 0, 0, 1, inf, 1}).empty());
    EXPECT_TRUE(visited(g, {-inf, 0, 0, 1, 1, 1}).empty());
    // 10^30 wide: at most count + 2 cells per axis, all grid cells among them.
    const std::vector<int> seen = visited(g, {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f});
    // The walk covers count + 2 cells per axis: (3+2)*(4+2)*(5+2) = 210 cells. Only the 60 real
    // cells hold non-zero values.
    EXPECT_EQ(seen.size(), 5u * 6u * 7u);
    int inside = 0;
    for (int v : seen)
        inside += v != 0;
    EXPECT_EQ(inside, 3 * 4 * 5);
    // Entirely beside the grid: no cell of the grid, at most the border row.
    EXPECT_LE(visited(g, {-1e30f, 0, 0, -1e29f, 1, 1}).size(), 1u);
    // A zero cell size gives non-finite indices: nothing is visited.
    const Grid3<int> flat(2, 2, 2, 0, 1, 1, 0, 0, 0, 0);
    EXPECT_TRUE(visited(flat, {0, 0, 0, 1, 1, 1}).empty());
    std::vector<CellHit<int>> hits;
    collectCellsInBox(&hits, g, AxisAlignedBoxMinMax(nan, nan, nan, nan, nan, nan), [](int) { return true; });
    EXPECT_TRUE(hits.empty());
}

TEST(MathContact, NormalFromAxesAndDirections)
{
    // Each contact uses an empty pair and time 0.5, and only the axis and direction masks vary.
    auto contact = [](int axes, int dirs) { return FieldContact(FieldContactPair{}, 0.5f, axes, dirs); };
    const float h = static_cast<float>(1 / std::sqrt(2.0));
    const float t = static_cast<float>(1 / std::sqrt(3.0));
    struct Case {
        int axes, dirs, mask;
        Vector3 want;
    };
    // Bits 0, 1 and 2 stand for x, y and z. A set direction bit gives a plus sign and a clear one
    // a minus sign, and the selected axes share unit length: axes 3 with dirs 1 gives (h, -h, 0),
    // where h = 1/sqrt(2).
    const Case cases[] = {
        {3, 1, -1, {h, -h, 0}}, {0, 7, -1, {0, 0, 0}}, {2, 2, -1, {0, 1, 0}},  {4, 0, -1, {0, 0, -1}},
        {7, 5, -1, {t, -t, t}}, {3, 1, 2, {0, -1, 0}}, {3, 3, 4, {0, 0, 0}},
    };
    // Only the axes also set in the mask count. Mask 2 keeps only y, mask 4 keeps none of axes 3,
    // and -1 keeps them all.
    for (const Case& c : cases)
        EXPECT_EQ(contact(c.axes, c.dirs).contactNormal(c.mask), c.want) << c.axes << " " << c.dirs << " " << c.mask;
    FieldContactPair pair;
    pair.first.kind = 1;
    pair.second.value = 9;
    // The pair and time passed in come back unchanged through getPair and time.
    const FieldContact copy = FieldContact(pair, 0.25f, 1, 0);
    EXPECT_EQ(copy.getPair().first.kind, 1);
    EXPECT_EQ(copy.getPair().second.value, 9);
    EXPECT_EQ(copy.time, 0.25f);
}

} // namespace
