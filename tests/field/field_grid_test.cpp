/*
 * Tests the grid types on small hand-built plains. It covers how BlockCell reads flags from its
 * value bits, and how FieldPlain stores cells and maps world points and boxes to cell indices. It
 * also covers how MultiPlainGrid combines several plains for point, box and stepping queries.
 * makePlain builds a plain of cubic cells at an origin, and the fixture adds two touching plains
 * with a few solid cells that later tests probe by exact coordinates.
 */
#include "field/BlockCell.h"
#include "field/FieldPlain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using lumo::BlockCell;
using lumo::FieldPlain;
using lumo::MultiPlainGrid;
using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

TEST(BlockCellTest, BitsGiveSolidIceConveyorAndInvisible)
{
    struct Case {
        uint32_t value;
        bool solid, slippery, conveyor, invisible;
        Vector3 direction;
    };
    // As these cases expect: 1 gives solid, and 2 gives invisible only together with 1 (3 versus
    // 2). 8 gives conveyor even without 1, and 4 gives slippery only when 8 and 64 are clear. With
    // 8 set, bits 16 and 32 pick the direction: 0 is +x, 16 is +z, 32 is -x and 48 is -z. Without
    // 8 the direction stays zero.
    const Case cases[] = {
        {13, true, false, true, false, {1, 0, 0}},
        {5, true, true, false, false, {}},
        {3, true, false, false, true, {}},
        {2, false, false, false, false, {}},
        {0, false, false, false, false, {}},
        {8, false, false, true, false, {1, 0, 0}},
        {9 | 16, true, false, true, false, {0, 0, 1}},
        {9 | 32, true, false, true, false, {-1, 0, 0}},
        {9 | 48, true, false, true, false, {0, 0, -1}},
        {1 | 48, true, false, false, false, {}},
        {5 | 64, true, false, false, false, {}},
    };
    for (const Case& c : cases) {
        const BlockCell cell(c.value);
        EXPECT_EQ(cell.isSolid(), c.solid) << c.value;
        EXPECT_EQ(cell.isSlippery(), c.slippery) << c.value;
        EXPECT_EQ(cell.isConveyor(), c.conveyor) << c.value;
        EXPECT_EQ(cell.isInvisible(), c.invisible) << c.value;
        EXPECT_EQ(cell.getConveyorDirection(), c.direction) << c.value;
    }
}

boost::shared_ptr<FieldPlain> makePlain(int nx, int ny, int nz, float size, const Vector3& origin)
{
    // Cells get the same size on all three axes, and the axis comes from defaultAxis for the
    // dimensions.
    return boost::shared_ptr<FieldPlain>(new FieldPlain(nx, ny, nz, size, size, size, origin.x, origin.y, origin.z, 0,
                                                        FieldPlain::defaultAxis(nx, ny, nz)));
}

TEST(FieldPlainTest, CellsOutsideTheGridReadTheOutsideValueAndIgnoreWrites)
{
    auto plain = makePlain(4, 3, 2, 1.0f, {});
    plain->setCell(1, 2, 1, 7);
    EXPECT_EQ(plain->getCell(1, 2, 1), 7u);
    // Cells are stored x fastest: index 1 + 2*4 + 1*(4*3) = 21.
    EXPECT_EQ(plain->getCellAt(1 + 2 * 4 + 1 * 12), 7u);
    for (auto [i, j, k] : {std::tuple{-1, 0, 0}, {4, 0, 0}, {0, -1, 0}, {0, 3, 0}, {0, 0, -1}, {0, 0, 2}}) {
        // Each index lies one step outside a single edge; the write is dropped and the read gives
        // 0.
        plain->setCell(i, j, k, 1);
        EXPECT_EQ(plain->getCell(i, j, k), 0u) << i << " " << j << " " << k;
    }
    // 24 is the cell count, one past the last stored index.
    EXPECT_EQ(plain->getCellAt(24), 0u);
    // No out-of-range write may have landed in the array, for instance by wrapping into another
    // row.
    for (uint32_t v : plain->getCells())
        EXPECT_TRUE(v == 0 || v == 7);
}

TEST(FieldPlainTest, WorldPointsMapToCellsHalfOpen)
{
    auto plain = makePlain(10, 10, 1, 1.0f, {0.5f, 0.5f, 0.5f});
    // (3.2 - 0.5) / 1 = 2.7, so the start cell floors to 2 and the end index rounds up to 3.
    EXPECT_EQ(plain->worldToCell({3.2f, 0.5f, 0.5f}).x, 2);
    EXPECT_EQ(plain->worldToCellEnd({3.2f, 0.5f, 0.5f}).x, 3);
    EXPECT_EQ(plain->worldToCell({2.5f, 0.5f, 0.5f}).x, 2);
    // At 2.5 the offset is exactly 2.0, so start and end agree; the end index is exclusive.
    EXPECT_EQ(plain->worldToCellEnd({2.5f, 0.5f, 0.5f}).x, 2);
    EXPECT_EQ(plain->worldToCell({0.4f, 0.5f, 0.5f}).x, -1);
    // Large coordinates keep their fraction with unit cells.
    auto far = makePlain(4, 4, 1, 1.0f, {16777216.0f, 0.0f, 0.0f});
    EXPECT_EQ(far->worldToCell({16777218.0f, 0.0f, 0.0f}).x, 2);
    // Other sizes divide.
    auto half = makePlain(4, 4, 4, 0.5f, {});
    // Offsets are divided by 0.5: 1.2 gives 2.4 and cell 2, 0.7 gives 1.4 and cell 1, and -0.1
    // gives -0.2 and cell -1.
    EXPECT_EQ(half->worldToCell({1.2f, 0.7f, -0.1f}).x, 2);
    EXPECT_EQ(half->worldToCell({1.2f, 0.7f, -0.1f}).y, 1);
    EXPECT_EQ(half->worldToCell({1.2f, 0.7f, -0.1f}).z, -1);

    const AxisAlignedBoxMinMax bounds = plain->getBounds();
    // Bounds run from the origin to origin plus count times size: 0.5 + 10 = 10.5 and 0.5 + 1 =
    // 1.5.
    EXPECT_EQ(bounds, AxisAlignedBoxMinMax(0.5f, 0.5f, 0.5f, 10.5f, 10.5f, 1.5f));
    EXPECT_EQ(plain->getCellBox(2, 3, 0), AxisAlignedBoxMinMax(2.5f, 3.5f, 0.5f, 3.5f, 4.5f, 1.5f));
    EXPECT_TRUE(plain->isFacingZ());
    EXPECT_FALSE(plain->isFacingX());
    EXPECT_EQ(plain->getAxis(), Vector3(0, 0, 1));
    // In both cases the axis is the one whose count is 1.
    EXPECT_EQ(FieldPlain::defaultAxis(1, 24, 120), Vector3(1, 0, 0));
}

TEST(FieldPlainTest, SolidCellInBoxUsesTheCoveredIndexRange)
{
    auto plain = makePlain(8, 8, 1, 1.0f, {});
    plain->setCell(4, 2, 0, 2); // not solid
    // The box covers cells 3..5 on x and 1..3 on y, and so far only the non-solid cell (4,2) is
    // set there.
    EXPECT_FALSE(plain->hasSolidCellInBox({3.5f, 1.5f, 0.2f, 5.5f, 3.5f, 0.8f}));
    plain->setCell(5, 3, 0, 13);
    EXPECT_TRUE(plain->hasSolidCellInBox({3.5f, 1.5f, 0.2f, 5.5f, 3.5f, 0.8f}));
    // A box ending exactly on the cell's min face does not reach it.
    EXPECT_FALSE(plain->hasSolidCellInBox({3.5f, 1.5f, 0.2f, 5.0f, 3.5f, 0.8f}));
    // Starting on cell 5's max face at 6.0, the box covers only cells 6 and 7.
    EXPECT_FALSE(plain->hasSolidCellInBox({6.0f, 1.5f, 0.2f, 7.5f, 3.5f, 0.8f}));
}

class MultiPlainGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A: x 0..10, y 0..5, z 0..1; B: x 10..11, y 0..5, z 0..10.
        a = makePlain(10, 5, 1, 1.0f, {0, 0, 0});
        b = makePlain(1, 5, 10, 1.0f, {10, 0, 0});
        // Column x 3 of A is solid at y 0 and 1, and B's cell (0,2,6) holds 5, which is solid and
        // slippery.
        a->setCell(3, 0, 0, 1);
        a->setCell(3, 1, 0, 1);
        b->setCell(0, 2, 6, 5);
        grid.add(a);
        // A null plain is added between them; a count of 2 and getPlain(1) being B show it is not
        // kept.
        grid.add(boost::shared_ptr<FieldPlain>());
        grid.add(b);
    }
    boost::shared_ptr<FieldPlain> a;
    boost::shared_ptr<FieldPlain> b;
    MultiPlainGrid grid;
};

TEST_F(MultiPlainGridTest, UnionBoxAndPlainFinders)
{
    EXPECT_EQ(grid.getPlainCount(), 2);
    // The bounds are the union of both plains; an empty grid gives a box with min.x 0.
    EXPECT_EQ(grid.getBounds(), AxisAlignedBoxMinMax(0, 0, 0, 11, 5, 10));
    EXPECT_EQ(grid.getPlain(1), b);
    EXPECT_FALSE(grid.getPlain(2));
    EXPECT_FALSE(MultiPlainGrid().getBounds().min.x != 0.0f);

    // Point finder: min face inside, max face outside.
    EXPECT_EQ(grid.findPlainContainingPoint({0.0f, 0.0f, 0.0f}), a);
    // x 10 is A's max face, which is excluded, and B's min face, which is included.
    EXPECT_EQ(grid.findPlainContainingPoint({10.0f, 1.0f, 0.5f}), b);
    // The point lies on A's max y face and outside B on x.
    EXPECT_FALSE(grid.findPlainContainingPoint({5.0f, 5.0f, 0.5f}));
    // Touching boxes do not intersect; containment includes the faces.
    EXPECT_EQ(grid.findPlainIntersecting({9.5f, 1, 0.2f, 10.5f, 2, 0.8f}), a);
    EXPECT_EQ(grid.findPlainIntersecting({10.0f, 1, 2, 10.5f, 2, 3}), b);
    EXPECT_FALSE(grid.findPlainIntersecting({11.0f, 1, 2, 12.0f, 2, 3}));
    EXPECT_EQ(grid.findPlainContaining({10.0f, 0.0f, 2, 11.0f, 5.0f, 3}), b);
    EXPECT_FALSE(grid.findPlainContaining({9.5f, 1, 0.2f, 10.5f, 2, 0.8f}));
    // The plain given is skipped, so with A skipped the box finds B. The last argument moves the
    // box first. With B skipped, -5 on x leaves z at 2.2..2.8, outside A's 0..1, while -2 on z
    // brings it to 0.2..0.8, inside A.
    EXPECT_EQ(grid.findOtherPlainIntersecting(a.get(), {9.5f, 1, 0.2f, 10.5f, 2, 0.8f}, {}), b);
    EXPECT_FALSE(grid.findOtherPlainIntersecting(b.get(), {9.5f, 1, 2.2f, 10.5f, 2, 2.8f}, {-5, 0, 0}));
    EXPECT_EQ(grid.findOtherPlainIntersecting(b.get(), {9.5f, 1, 2.2f, 10.5f, 2, 2.8f}, {0, 0, -2}), a);
}

TEST_F(MultiPlainGridTest, SolidQueries)
{
    EXPECT_TRUE(grid.isSolidAt({3.5f, 1.5f, 0.5f}));
    EXPECT_FALSE(grid.isSolidAt({3.5f, 2.5f, 0.5f}));
    EXPECT_TRUE(grid.isSolidAt({10.5f, 2.5f, 6.5f}));
    EXPECT_FALSE(grid.isSolidAt({-0.5f, 0.5f, 0.5f}));
    // x 2.9..3.1 covers cells 2 and 3, and (3,0) is solid.
    EXPECT_TRUE(grid.hitsSolidCell({2.9f, 0.5f, 0.2f, 3.1f, 0.6f, 0.8f}));
    // Being half-open, 4.0..5.0 covers cell 4 only.
    EXPECT_FALSE(grid.hitsSolidCell({4.0f, 0.5f, 0.2f, 5.0f, 0.6f, 0.8f}));
    EXPECT_TRUE(grid.hitsSolidCell({10.2f, 2.2f, 6.2f, 10.8f, 2.8f, 6.8f}));

    // Walking +x along row 1 of A from x 0.5: cells 0, 1, 2 free, 3 solid.
    EXPECT_EQ(grid.countFreeSteps({0.5f, 1.5f, 0.5f}, {1, 0, 0}, 8), 3);
    // The max argument caps the count even before a solid cell is reached.
    EXPECT_EQ(grid.countFreeSteps({0.5f, 1.5f, 0.5f}, {1, 0, 0}, 2), 2);
    EXPECT_EQ(grid.countFreeSteps({3.5f, 1.5f, 0.5f}, {1, 0, 0}, 8), 0);
    // Row 3 has no solid cell, and past x 10 no plain is found, which counts as free, so the full
    // 30 come back.
    EXPECT_EQ(grid.countFreeSteps({0.5f, 3.5f, 0.5f}, {1, 0, 0}, 30), 30);
    // Downward from above the column: y 4.5, 3.5, 2.5 free, 1.5 solid.
    EXPECT_EQ(grid.countFreeSteps({3.5f, 4.5f, 0.5f}, {0, -1, 0}, 10), 3);
    // Cells (3,0) and (3,1) are solid and (3,2) is not.
    EXPECT_EQ(grid.countSolidSteps({3.5f, 0.5f, 0.5f}, {0, 1, 0}, 10), 2);
    EXPECT_EQ(grid.countSolidSteps({3.5f, 0.5f, 0.5f}, {0, 1, 0}, 1), 1);
    EXPECT_EQ(grid.countSolidSteps({2.5f, 0.5f, 0.5f}, {0, 1, 0}, 10), 0);
}

TEST_F(MultiPlainGridTest, NonFiniteBoxesHitNothingAndHugeBoxesCoverTheGridOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN or infinite boxes report no hit, while the finite ±1e30 box below does.
    EXPECT_FALSE(grid.hitsSolidCell({nan, nan, nan, nan, nan, nan}));
    EXPECT_FALSE(grid.hitsSolidCell({-inf, -inf, -inf, inf, inf, inf}));
    EXPECT_FALSE(a->hasSolidCellInBox({-1e30f, -1e30f, -1e30f, nan, 1e30f, 1e30f}));
    EXPECT_FALSE(grid.isSolidAt({nan, nan, nan}));
    // A NaN start finds no solid cell, so all 5 steps count as free.
    EXPECT_EQ(grid.countFreeSteps({nan, 1, 0.5f}, {1, 0, 0}, 5), 5);
    // A box 1e30 wide covers the whole grid once, not 1e30 cells.
    EXPECT_TRUE(grid.hitsSolidCell({-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f}));
    // The band y 3..4 covers row 3 of A, which is free, and misses B's solid cell at y 2.
    EXPECT_FALSE(grid.hitsSolidCell({-1e30f, 3.0f, -1e30f, 1e30f, 4.0f, 1e30f}));
}

} // namespace
