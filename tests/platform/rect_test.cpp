/*
 * Pins down the integer geometry of nuvo::math::Rect, built as (x, y, width, height), together
 * with the distance and popCount32 helpers. Edges are half-open. Intersection is not clamped, so a
 * disjoint pair gives a negative width. Union skips empty operands. The static, member and free
 * forms of intersection and union are checked against each other, each expected rectangle traced
 * from its edge arithmetic.
 */
#include "platform/math/Rect.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using nuvo::math::Point;
using nuvo::math::Rect;

// Both names must denote one class, so code using either shares it.
static_assert(std::is_same_v<nuvo::Rect, nuvo::math::Rect>);

TEST(Rect, ContainsIsHalfOpen)
{
    Rect r(0, 0, 10, 10);
    // Right and bottom edges are excluded: in a 10-wide rect, x runs from 0 to 9.
    EXPECT_TRUE(r.contains(0, 0));
    EXPECT_TRUE(r.contains(9, 9));
    EXPECT_FALSE(r.contains(10, 0));
    EXPECT_FALSE(r.contains(0, 10));
    EXPECT_FALSE(r.contains(-1, 5));
    // Zero width contains no point at all.
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(0, 0));
}

TEST(Rect, IntersectIsNotNormalised)
{
    // Left is max(0, 20) = 20 and right is min(10, 25) = 10, so the width is 10 - 20 = -10. The
    // height is min(10, 5) - 0 = 5, and isEmpty still reports the result empty.
    Rect r = Rect::intersect(Rect(0, 0, 10, 10), Rect(20, 0, 5, 5));
    EXPECT_EQ(r, Rect(20, 0, -10, 5));
    EXPECT_TRUE(r.isEmpty());

    Rect out;
    // The three-argument form writes into out and returns it. Left is 5, top max(0, -5) = 0, right
    // min(10, 15) = 10 and bottom min(10, 5) = 5.
    Rect& same = Rect::intersect(out, Rect(0, 0, 10, 10), Rect(5, -5, 10, 10));
    EXPECT_EQ(&same, &out);
    EXPECT_EQ(out, Rect(5, 0, 5, 5));

    Rect s;
    s.setIntersection(Rect(0, 0, 10, 10), Rect(10, 10, 5, 5));
    // Rects touching only at a corner give zero width and height at that corner.
    EXPECT_EQ(s, Rect(10, 10, 0, 0));
}

TEST(Rect, IntersectsIsStrict)
{
    EXPECT_TRUE(Rect::intersects(Rect(0, 0, 10, 10), Rect(9, 9, 5, 5)));
    // Sharing only an edge does not count as intersecting.
    EXPECT_FALSE(Rect::intersects(Rect(0, 0, 10, 10), Rect(10, 0, 5, 5)));
    EXPECT_FALSE(Rect::intersects(Rect(0, 0, 10, 10), Rect(0, 10, 5, 5)));
}

TEST(Rect, CentreAndEdges)
{
    // The centre is the origin plus half the size, truncated toward zero: 0 + (-3 / 2) = -1 and 4
    // + 7 / 2 = 7.
    EXPECT_EQ(Rect(0, 0, -3, 1).getCenterX(), -1);
    EXPECT_EQ(Rect(2, 4, 5, 7).getCenterY(), 7);
    EXPECT_EQ(Rect(2, 4, 5, 7).getRight(), 7);
    EXPECT_EQ(Rect(2, 4, 5, 7).getBottom(), 11);
    EXPECT_EQ(Rect::translated(Rect(1, 2, 3, 4), -5, 6), Rect(-4, 8, 3, 4));
}

TEST(Rect, UnionIgnoresEmptyOperands)
{
    struct Case {
        Rect a, b, expected;
    };
    // An operand with width or height of zero or below is skipped. The first row spans right
    // max(2, 6) = 6 and bottom max(2, 7) = 7. When both operands are empty, b is returned as
    // given.
    const Case cases[] = {
        {Rect(0, 0, 2, 2), Rect(5, 6, 1, 1), Rect(0, 0, 6, 7)},
        {Rect(0, 0, 0, 2), Rect(5, 6, 1, 1), Rect(5, 6, 1, 1)},   // empty a ignored
        {Rect(3, 3, 2, 2), Rect(-9, -9, 5, 0), Rect(3, 3, 2, 2)}, // empty b ignored
        {Rect(1, 1, 0, 0), Rect(7, 7, -1, 3), Rect(7, 7, -1, 3)}, // both empty give b
    };
    for (const Case& c : cases) {
        Rect r;
        r.setUnion(c.a, c.b);
        EXPECT_EQ(r, c.expected);
        // The free function unionRect must agree with setUnion on every row.
        EXPECT_EQ(nuvo::unionRect(c.a, c.b), c.expected);
    }

    Rect target(0, 0, 0, 0);
    target.unite(Rect(4, 4, 2, 2)); // empty target takes the other
    EXPECT_EQ(target, Rect(4, 4, 2, 2));
    target.unite(Rect(100, 100, 0, 5)); // empty adds nothing
    EXPECT_EQ(target, Rect(4, 4, 2, 2));
    target.unite(Rect(0, 5, 1, 10));
    // Left min(4, 0) = 0, top 4, right max(6, 1) = 6 and bottom max(6, 15) = 15, so the height is
    // 11.
    EXPECT_EQ(target, Rect(0, 4, 6, 11));
}

TEST(IntegerHelpers, DistanceTruncatesAndDoesNotOverflow)
{
    EXPECT_EQ(nuvo::math::distance(Point(0, 0), Point(3, 4)), 5);
    // The result is truncated: sqrt(2) is about 1.41, giving 1.
    EXPECT_EQ(nuvo::math::distance(Point(0, 0), Point(1, 1)), 1);
    // The squared sum, 7.2e9, exceeds 32 bits, yet the root near 84852.8 still comes back as
    // 84852.
    EXPECT_EQ(nuvo::math::distance(Point(0, 0), Point(60000, 60000)), 84852);
    EXPECT_EQ(nuvo::math::distance(Point(-60000, 0), Point(0, 60000)), 84852);
    // A span beyond the int range gives INT32_MAX.
    EXPECT_EQ(nuvo::math::distance(Point(INT32_MIN, INT32_MIN), Point(INT32_MAX, INT32_MAX)), INT32_MAX);
}

TEST(IntegerHelpers, PopCount)
{
    // Set bits are counted across the whole word, top and bottom bits included.
    EXPECT_EQ(nuvo::math::popCount32(0xFFFFFFFFu), 32);
    EXPECT_EQ(nuvo::math::popCount32(0), 0);
    EXPECT_EQ(nuvo::math::popCount32(0x80000001u), 2);
    EXPECT_EQ(nuvo::math::popCount32(0x00F0u), 4);
}

} // namespace
