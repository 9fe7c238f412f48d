/*
 * Checks the game's math helpers and its random draws with gtest. Angles wrap into [-π, π],
 * including huge and non-finite input. Box helpers give offsets, distances and push-outs, and
 * quaternions are built, multiplied, rotated and normalised. Aim angles turn by bounded steps, a
 * Guid clears to the empty id, and RandomEngine draws are compared by the engine's streamed state,
 * which shows how many raw outputs each call consumes.
 */
#include "game/objects/AimAngles.h"
#include "game/objects/GameRandom.h"
#include "platform/math/Geometry.h"
#include "platform/util/Guid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

constexpr float kPi = 3.14159265358979323846f;

TEST(WrapAngle, WholeTurnsAndAnEndOnHugeOrNonFiniteAngles)
{
    // Whole turns come off, 7π − 3·2π = π, and the sign keeps each end reachable: −7π lands on −π.
    EXPECT_FLOAT_EQ(nuvo::math::wrapAngle(7.0f * kPi), kPi);
    EXPECT_FLOAT_EQ(nuvo::math::wrapAngle(-7.0f * kPi), -kPi);
    EXPECT_FLOAT_EQ(nuvo::math::wrapAngle(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(nuvo::math::wrapAngle(kPi), kPi);
    EXPECT_FLOAT_EQ(nuvo::math::wrapAngle(-kPi), -kPi);
    // 3π/2 lies past π, so one turn back gives 3π/2 − 2π = −π/2.
    EXPECT_NEAR(nuvo::math::wrapAngle(3.0f * kPi / 2.0f), -kPi / 2.0f, 1e-6f);
    // At these magnitudes a turn can't be subtracted exactly in float, so only the range is
    // checked.
    for (float huge : {1e30f, -1e30f, 1e10f, 3.3e4f, std::numeric_limits<float>::max()}) {
        const float w = nuvo::math::wrapAngle(huge);
        EXPECT_GE(w, -kPi) << huge;
        EXPECT_LE(w, kPi) << huge;
    }
    // Infinities and NaN have no finite remainder and come back as NaN rather than clamped.
    EXPECT_TRUE(std::isnan(nuvo::math::wrapAngle(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(nuvo::math::wrapAngle(-std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(nuvo::math::wrapAngle(std::nanf(""))));
}

TEST(BoxHelpers, CubeOffsetsDistanceAndPush)
{
    const AxisAlignedBoxMinMax cube = nuvo::math::makeCube(Vector3(1, 2, 3), 0.5f);
    EXPECT_EQ(cube, AxisAlignedBoxMinMax(0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f));

    const AxisAlignedBoxMinMax box(0, 0, 0, 2, 2, 2);
    EXPECT_EQ(nuvo::math::offsetToBox(box, Vector3(1, 1, 1)), Vector3());
    // Each axis gives zero inside, else the signed gap to the nearer face: x −1 is 1 below 0,
    // giving +1; y 3 is 1 above 2, giving −1.
    EXPECT_EQ(nuvo::math::offsetToBox(box, Vector3(-1, 3, 1)), Vector3(1, -1, 0));
    // Gaps are 3 on x and 4 on y, with z inside, so the distance is sqrt(9+16) = 5.
    EXPECT_FLOAT_EQ(nuvo::math::distanceToBox(box, Vector3(5, 6, 1)), 5.0f);

    // b above a on x, below on y, overlapping on z.
    const AxisAlignedBoxMinMax b(3, -4, 1, 4, -3, 3);
    // The result is the shift that makes b touch box: x [3,4] moves by −1 to meet 2, y [−4,−3] by
    // +3 to meet 0, and z overlaps, so 0.
    EXPECT_EQ(nuvo::math::pushInto(box, b), Vector3(-1, 3, 0));
}

TEST(VectorSigns, OneComponentEach)
{
    const Vector3 v(-2, 0, 5);
    EXPECT_EQ(nuvo::math::vecmath::signX(v), -1.0f);
    EXPECT_EQ(nuvo::math::vecmath::signY(v), 0.0f);
    EXPECT_EQ(nuvo::math::vecmath::signZ(v), 1.0f);
}

TEST(Quaternions, AxisAngleNormalisesTheAxisAndRotates)
{
    // The axis has length 2, but y is 1, so the axis was normalised; w is cos(π/2).
    const Vector4 q = nuvo::math::quaternionFromAxisAngle(Vector3(0, 2, 0), kPi);
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 1.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    // Compared exactly with the same float expression, since cos of the float π/2 is a tiny
    // nonzero value.
    EXPECT_EQ(q.w, std::cos(kPi / 2.0f));

    // A quarter turn about y takes (0, 0, -1) to (-1, 0, 0).
    const Vector4 r = nuvo::math::quaternionFromAxisAngle(0, 1, 0, kPi / 2.0f);
    const Vector3 d = nuvo::math::quaternionRotate(r, Vector3(0, 0, -1));
    EXPECT_NEAR(d.x, -1.0f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);

    // Two quarter turns make a half turn.
    const Vector4 half = nuvo::math::quaternionMultiply(r, r);
    EXPECT_NEAR(half.y, 1.0f, 1e-6f);
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);

    EXPECT_EQ(nuvo::math::quaternionConjugate(Vector4(1, 2, 3, 4)), Vector4(-1, -2, -3, 4));
    Vector4 n(0, 3, 0, 4);
    // Length is 5, so y and w become 3/5 and 4/5.
    nuvo::math::quaternionNormalize(n);
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.w, 0.8f);
}

TEST(AimAngles, DirectionAndTurns)
{
    ro2::AimAngles aim;
    EXPECT_EQ(aim.getDirection(), Vector3(0, 0, -1) * 1.0f);
    const Vector3 up = ro2::AimAngles(kPi / 2.0f, 0).getDirection();
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);

    // Facing −z, turning toward +x lowers yaw, and a step moves it at most 0.1.
    aim.turnYawToward(Vector3(1, 0, 0), 0.1f);
    EXPECT_FLOAT_EQ(aim.yaw, -0.1f);
    // Enough steps end facing the target.
    for (int i = 0; i < 30; ++i)
        aim.turnYawToward(Vector3(1, 0, 0), 0.1f);
    const Vector3 d = aim.getDirection();
    EXPECT_NEAR(d.x, 1.0f, 1e-5f);

    ro2::AimAngles pitch;
    // Each call moves at most the step toward 1.0 and clamps to [−0.5, 0.5]: 0.25, then 0.75
    // clamped to 0.5.
    pitch.turnPitchToward(1.0f, 0.25f, -0.5f, 0.5f);
    EXPECT_FLOAT_EQ(pitch.pitch, 0.25f);
    pitch.turnPitchToward(1.0f, 0.5f, -0.5f, 0.5f);
    EXPECT_FLOAT_EQ(pitch.pitch, 0.5f);
    // (1, −1, 0) points 45° down, and the step of 10 is large enough to reach −π/4 at once.
    pitch.turnPitchTowardVector(Vector3(1, -1, 0), 10.0f, -1.0f, 1.0f);
    EXPECT_FLOAT_EQ(pitch.pitch, -kPi / 4.0f);
}

TEST(GuidClear, BackToTheEmptyId)
{
    nuvo::util::Guid g("{293BC36B-0162-4F47-AE60-8F1AC5E692EC}");
    EXPECT_FALSE(g.isNull());
    g.clear();
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(g, nuvo::util::Guid());
}

std::string engineState(const ro2::RandomEngine& e)
{
    // Equal streamed text means equal engine state.
    std::ostringstream s;
    s << e;
    return s.str();
}

TEST(GameRandom, DrawsInRangeAndLeavesTheEngineOnEmptyIntervals)
{
    ro2::RandomEngine engine(7);
    for (int i = 0; i < 200; ++i) {
        const float f = ro2::randomFloat(engine, -1.5f, 2.0f);
        EXPECT_GE(f, -1.5f);
        EXPECT_LT(f, 2.0f);
        const int32_t n = ro2::randomInt(engine, 3, 5);
        EXPECT_GE(n, 3);
        EXPECT_LE(n, 5);
    }
    const std::string before = engineState(engine);
    const float nan = std::nanf("");
    struct FloatCase {
        float a, b;
    };
    // Equal, reversed or NaN bounds return a, which is NaN when a is NaN, without drawing.
    for (const FloatCase& c : {FloatCase{1, 1}, FloatCase{2, 1}, FloatCase{nan, 1}, FloatCase{0, nan}}) {
        const float r = ro2::randomFloat(engine, c.a, c.b);
        if (std::isnan(c.a))
            EXPECT_TRUE(std::isnan(r));
        else
            EXPECT_EQ(r, c.a);
    }
    EXPECT_EQ(ro2::randomInt(engine, 4, 4), 4);
    EXPECT_EQ(ro2::randomInt(engine, 9, -9), 9);
    EXPECT_EQ(engineState(engine), before);

    // One draw per call, the same sequence as the distributions themselves.
    ro2::RandomEngine a(11);
    ro2::RandomEngine b(11);
    ro2::randomFloat(a, 0, 1);
    ro2::randomInt(a, 0, 10);
    // discard(2) skips two raw outputs, so matching states show one draw per call.
    b.discard(2);
    EXPECT_EQ(engineState(a), engineState(b));
}

} // namespace
