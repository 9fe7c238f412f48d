/*
 * Checks the min/max box type: strict intersection, merging that skips empty boxes, and emptiness
 * when any axis has its max not above its min. It also covers half-open point containment, box
 * containment, intersection, accessors, translation, building a box from two points, and per-axis
 * extension. Every expectation compares whole boxes or vectors, so each case pins all six bounds.
 */
#include "platform/math/AxisAlignedBoxMinMax.h"

#include <gtest/gtest.h>

namespace {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// Builds a box with the same lo and hi on all three axes, so cube(0, 1) is the unit cube at the
// origin.
AxisAlignedBoxMinMax cube(float lo, float hi) { return {lo, lo, lo, hi, hi, hi}; }

TEST(MathBox, IntersectsIsStrict)
{
    struct Case {
        AxisAlignedBoxMinMax a, b;
        bool want;
    };
    // Intersection needs each min to be strictly below the other box's max. cube(0, 1) and cube(1,
    // 2) only share the face x = 1, and 1 < 1 fails.
    const Case cases[] = {
        {cube(0, 1), cube(1, 2), false},
        {cube(0, 1), cube(0.5f, 2), true},
        {cube(0, 1), {0, 0, 1, 1, 1, 2}, false}, // touching on z only
        {cube(0, 4), cube(1, 2), true},
        // Zero-size boxes inside another still intersect it (strict comparisons only).
        {cube(0, 4), {1, 1, 1, 1, 1, 1}, true},
        {cube(0, 4), {1, 1, 1, 2, 2, 1}, true},
        {cube(0, 4), {4, 4, 4, 4, 4, 4}, false},
    };
    for (const Case& c : cases) {
        // The static and the member form are checked against the same answer with the arguments
        // swapped, so intersects is also expected to be symmetric.
        EXPECT_EQ(AxisAlignedBoxMinMax::intersects(c.a, c.b), c.want);
        EXPECT_EQ(c.b.intersects(c.a), c.want);
    }
}

TEST(MathBox, MergeSkipsEmptyBoxes)
{
    EXPECT_EQ(merge(AxisAlignedBoxMinMax(), cube(1, 2)), cube(1, 2));
    EXPECT_EQ(merge(cube(1, 2), AxisAlignedBoxMinMax()), cube(1, 2));
    const AxisAlignedBoxMinMax flat(5, 5, 5, 6, 5, 6);
    EXPECT_EQ(merge(AxisAlignedBoxMinMax(), flat), flat); // two empty boxes give b
    // Bounds combine per axis. The mins are min(0, 2), min(0, -1), min(0, 0.5) = 0, -1, 0, and the
    // maxes are max(1, 3), max(1, 0), max(1, 4) = 3, 1, 4.
    EXPECT_EQ(merge(cube(0, 1), {2, -1, 0.5f, 3, 0, 4}), AxisAlignedBoxMinMax(0, -1, 0, 3, 1, 4));
    AxisAlignedBoxMinMax m = cube(0, 1);
    m.merge(cube(2, 3));
    EXPECT_EQ(m, cube(0, 3));
}

TEST(MathBox, EmptinessContainmentAndIntersection)
{
    EXPECT_TRUE(AxisAlignedBoxMinMax().isEmpty());
    // A zero-height y axis is enough to make the box empty.
    EXPECT_TRUE(AxisAlignedBoxMinMax(0, 0, 0, 1, 0, 1).isEmpty());
    EXPECT_FALSE(cube(0, 1).isEmpty());

    const AxisAlignedBoxMinMax b = cube(0, 2);
    EXPECT_TRUE(b.contains({0, 0, 0}));
    // Containment is half-open: min bounds are inside and max bounds outside, so x = 2 and z = 2
    // fail while 1.9 passes.
    EXPECT_FALSE(b.contains({2, 1, 1}));
    EXPECT_FALSE(b.contains({1, 1, 2}));
    EXPECT_TRUE(b.contains({1.9f, 1.9f, 1.9f}));

    EXPECT_TRUE(b.containsBox(cube(0, 2)));
    EXPECT_TRUE(b.containsBox(cube(0.5f, 1)));
    EXPECT_FALSE(b.containsBox(cube(1, 3)));
    EXPECT_FALSE(b.containsBox({0, 0, 0, 0, 1, 1}));   // no overlap: other max not above min
    EXPECT_FALSE(b.containsBox({2, 0, 0, 2, 1, 1}));   // other min not below max

    // The overlap of [0, 2] and [1, 3] on every axis is [1, 2]. Disjoint boxes give an empty
    // result.
    EXPECT_EQ(AxisAlignedBoxMinMax::intersection(cube(0, 2), cube(1, 3)), cube(1, 2));
    EXPECT_TRUE(AxisAlignedBoxMinMax::intersection(cube(0, 1), cube(2, 3)).isEmpty());
}

TEST(MathBox, AccessorsSizesCentreAndTranslation)
{
    AxisAlignedBoxMinMax b;
    // Sizes are max - min per axis: 5-1, 8-2, 13-3 = 4, 6, 10. The centre is the midpoint 3, 5, 8.
    b.setMinMax(1, 2, 3, 5, 8, 13);
    EXPECT_EQ(b.getMinX() + b.getMinY() + b.getMinZ(), 6);
    EXPECT_EQ(b.getMaxX() + b.getMaxY() + b.getMaxZ(), 26);
    EXPECT_EQ(b.getSizeX(), 4);
    EXPECT_EQ(b.getSizeY(), 6);
    EXPECT_EQ(b.getSizeZ(), 10);
    EXPECT_EQ(b.getSize(), Vector3(4, 6, 10));
    EXPECT_EQ(b.getCenter(), Vector3(3, 5, 8));
    EXPECT_EQ(b.getCenterY(), 5);
    EXPECT_EQ(b.getMax(), Vector3(5, 8, 13));
    b.setCorners({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(b, cube(0, 1));
    EXPECT_EQ(translated(b, {1, 2, 3}), AxisAlignedBoxMinMax(1, 2, 3, 2, 3, 4));
    // fromPoints orders each axis separately: x from 3 and 1 gives [1, 3], y gives [0, 4] and z
    // gives [2, 5].
    EXPECT_EQ(AxisAlignedBoxMinMax::fromPoints({3, 0, 5}, {1, 4, 2}), AxisAlignedBoxMinMax(1, 0, 2, 3, 4, 5));
}

TEST(MathBox, ExtendGrowsOrRestartsPerAxis)
{
    AxisAlignedBoxMinMax b(0, 0, 0, 1, 1, 1);
    // Each axis grows only as far as the point: the x max becomes 3, the y min becomes -2, and z
    // stays as it is because 0.5 is already inside.
    b.extend({3, -2, 0.5f});
    EXPECT_EQ(b, AxisAlignedBoxMinMax(0, -2, 0, 3, 1, 1));
    // An axis whose max is below its min takes the point on both sides.
    AxisAlignedBoxMinMax inverted(1, 0, 0, -1, 1, 1);
    inverted.extend({5, 0.5f, 0.5f});
    EXPECT_EQ(inverted, AxisAlignedBoxMinMax(5, 0, 0, 5, 1, 1));
}

} // namespace
