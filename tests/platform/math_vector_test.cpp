/*
 * Pins exact results of the scalar helpers and the small vector types, above all where comparison
 * order decides the answer: ties, NaN and signed zero in min, max and clamp, and rounding in dot
 * products and in differences of large floats. Most checks use exact equality, so an added
 * rounding step or a reordered comparison fails here.
 */
#include "platform/math/RectCorners.h"
#include "platform/math/Scalar.h"
#include "platform/math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace nuvo::math;
using namespace nuvo::math::vecmath;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kPi = std::numbers::pi_v<float>;

TEST(MathScalar, ClampMinMaxFollowTheirComparisonOrder)
{
    struct Case {
        float v, lo, hi, want;
    };
    // A value equal to hi stays hi, and NaN comes out as hi.
    const Case cases[] = {{5, 0, 5, 5}, {-1, 0, 5, 0}, {kNaN, 0, 5, 5}, {2.5f, 0, 5, 2.5f}, {9, 0, 5, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(clamp(c.v, c.lo, c.hi), c.want) << c.v;

    // min answers b on ties and NaN; max answers a on ties.
    EXPECT_EQ(min(1, 2), 1);
    // Ties and NaN both give the second argument, so min(1, NaN) is NaN while min(NaN, 1) is 1.
    EXPECT_EQ(min(2, 1), 1);
    EXPECT_TRUE(std::isnan(min(1, kNaN)));
    EXPECT_EQ(min(kNaN, 1), 1);
    // 0 and -0 compare equal, so min picks the second argument (-0) and max the first (+0).
    EXPECT_TRUE(std::signbit(min(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(max(0.0f, -0.0f)));
    EXPECT_EQ(max(1, 2), 2);
    // The minimum is found both at the last position and in the middle.
    EXPECT_EQ(min8(5, 4, 7, 3, 9, 8, 6, 2), 2);
    EXPECT_EQ(min8(5, 4, 7, 1, 9, 8, 6, 2), 1);
}

TEST(MathScalar, SignRatioLerp)
{
    EXPECT_EQ(sign(-3), -1);
    EXPECT_EQ(sign(0), 0);
    EXPECT_EQ(sign(0.5f), 1);
    // ratio01 is a / b clamped to [0, 1]: -1/4 -> 0, 5/4 -> 1, 1/4 -> 0.25.
    EXPECT_EQ(ratio01(-1, 4), 0);
    EXPECT_EQ(ratio01(5, 4), 1);
    EXPECT_EQ(ratio01(1, 4), 0.25f);
    // 2 + (6 - 2) * 0.25 = 3, and t = 1 gives b exactly.
    EXPECT_EQ(lerp(2, 6, 0.25f), 3);
    EXPECT_EQ(lerp(2, 6, 1), 6);
}

TEST(MathScalar, SplitDifferencesKeepFractionsOfLargeValues)
{
    // 3.2 - 0.5 = 2.7, giving floor 2 and ceil 3; -0.25 floors to -1.
    EXPECT_EQ(floorDifference(3.2f, 0.5f), 2.0f);
    EXPECT_EQ(ceilDifference(3.2f, 0.5f), 3.0f);
    EXPECT_EQ(floorDifference(-0.25f, 0.0f), -1.0f);
    EXPECT_EQ(ceilDifference(2.0f, 0.0f), 2.0f);
    // 2^24 + 2 minus 0.5: the plain float difference rounds to 2^24 + 2.
    EXPECT_EQ(floorDifference(16777218.0f, 0.5f), 16777217.0f);
    // The exact difference 16777217.5 must keep its half: floor 16777217, ceil 16777218.
    EXPECT_EQ(ceilDifference(16777218.0f, 0.5f), 16777218.0f);
}

TEST(MathVector3, DotIsRoundedOnce)
{
    // Summed in float, 1e8 + 1 - 1e8 loses the 1; a single rounding of the exact sum gives 1.
    EXPECT_EQ(dot({1e8f, 1, -1e8f}, {1, 1, 1}), 1.0f);
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_EQ(length(Vector3(3, 4, 12)), 13.0f);
    EXPECT_EQ(lengthSquared(Vector3(3, 4, 12)), 169.0f);
    EXPECT_EQ(normalize(Vector3(0, 3, 4)), Vector3(0, 0.6f, 0.8f));
}

TEST(MathVector3, AnglesAndTurns)
{
    EXPECT_FLOAT_EQ(angle({1, 0, 0}, {0, 1, 0}), kPi / 2);
    EXPECT_FLOAT_EQ(angle({1, 0, 0}, {-1, 0, 0}), kPi);
    // The angle ignores the lengths 2 and 5.
    EXPECT_FLOAT_EQ(angle({0, 2, 0}, {0, 0, -5}), kPi / 2);
    // Fixed quarter turns: about X (x, y, z) -> (x, -z, y), about Y -> (z, y, -x), about Z -> (-y,
    // x, z).
    EXPECT_EQ(rotate90AroundX({1, 2, 3}), Vector3(1, -3, 2));
    EXPECT_EQ(rotate90AroundY({1, 2, 3}), Vector3(3, 2, -1));
    EXPECT_EQ(rotate90AroundZ({1, 2, 3}), Vector3(-2, 1, 3));
    // A quarter turn about Y sends +x to -z, matching the layout of Matrix4::makeRotationY.
    const Vector3 r = rotateAroundY({1, 0, 0}, kPi / 2);
    EXPECT_NEAR(r.x, 0, 1e-7);
    EXPECT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.z, -1);
}

TEST(MathVector3, OperatorsSettersAndZeroTest)
{
    Vector3 v(1, 2, 3);
    v += Vector3(1, 1, 1);
    EXPECT_EQ(v, Vector3(2, 3, 4));
    v -= Vector3(2, 0, 0);
    EXPECT_EQ(v, Vector3(0, 3, 4));
    EXPECT_EQ(v * 2, Vector3(0, 6, 8));
    EXPECT_EQ(0.5f * v, Vector3(0, 1.5f, 2));
    EXPECT_EQ(v / 2.0f, Vector3(0, 1.5f, 2));
    EXPECT_EQ(-v, Vector3(0, -3, -4));
    EXPECT_FALSE(v.isZero());
    v.setX(7);
    v.setY(8);
    v.setZ(9);
    EXPECT_EQ(v.getX() + v.getY() + v.getZ(), 24);
    v.setZero();
    EXPECT_TRUE(v.isZero());
    // Negative zero counts as zero.
    EXPECT_TRUE(Vector3(-0.0f, 0, 0).isZero());
    v.set(1, 0, 0);
    EXPECT_FALSE(v.isZero());

    Vector2 p(1, 2);
    p += Vector2(1, 1);
    EXPECT_EQ(p, Vector2(2, 3));
    // Left turns (x, y) into (-y, x) and right into (y, -x).
    EXPECT_EQ(perpendicularLeft(p), Vector2(-3, 2));
    EXPECT_EQ(perpendicularRight(p), Vector2(3, -2));
    EXPECT_EQ(2.0f * p + p, Vector2(6, 9));
}

TEST(MathVector4, PlanesAndQuaternions)
{
    // All four components are divided by the normal's length 2: (0, 0, 1, -2).
    const Vector4 plane = normalizePlane({0, 0, 2, -4});
    EXPECT_EQ(plane, Vector4(0, 0, 1, -2));
    // Distance is dot(normal, point) + d = 3 - 2 = 1.
    EXPECT_EQ(planeDistance(plane, {5, 5, 3}), 1.0f);
    EXPECT_EQ(length(Vector4(1, 1, 1, 1)), 2.0f);
    // Vector4 normalize uses all four components, so (0, 0, 0, 3) becomes (0, 0, 0, 1).
    EXPECT_EQ(normalize(Vector4(0, 0, 0, 3)), Vector4(0, 0, 0, 1));
    EXPECT_EQ(xyz(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
    Vector4 q;
    q.set(1, 2, 3, 4);
    EXPECT_EQ(lengthSquared(q), 30.0f);
}

TEST(MathRectCorners, FromPositionAndSize)
{
    // Corners are (x, y) and (x + width, y + height).
    EXPECT_EQ(RectCorners::fromPositionSize(3, 4, 10, 20), RectCorners(3, 4, 13, 24));
}

} // namespace
