/*
 * Tests FieldCamera: its rest pose, how a target and its plain's axis set the wanted direction,
 * turning under a turn-rate limit, sub-target distance, the view direction index, billboard
 * matrices and preview poses. Token is a minimal BasicToken with a fixed type id. PlainToken also
 * implements PlainHolder, so the camera can read the plain the token reports. The camera's current
 * values change only through setTarget, snap, follow, init and setPreviewPose, so each test drives
 * one of these before checking getDirection, getEye or the distances.
 */
#include "field/BasicToken.h"
#include "field/FieldCamera.h"
#include "field/FieldPlain.h"
#include "field/PlainHolder.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>

namespace {

using lumo::FieldCamera;
using nuvo::math::vecmath::Vector3;

// Every Token reports the same default-constructed Guid as its type id.
class Token : public lumo::BasicToken {
public:
    Token() : BasicToken(1.0f) {}
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id;
        return id;
    }
};

class PlainToken : public Token, public lumo::PlainHolder {
public:
    // Returns whatever plain the test has stored; a null plain stands for an unknown one.
    boost::shared_ptr<lumo::FieldPlain> getCurrentPlain() const override { return plain; }
    boost::shared_ptr<lumo::FieldPlain> plain;
};

// Compares each component within a tolerance, because the camera values come from trigonometry.
void expectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(FieldCamera, WithoutTargetLooksAtTheOriginAlongMinusZAxis)
{
    FieldCamera camera;
    expectNear(camera.getFocusPoint(), 0, 0, 0);
    // Before snap the current direction is still zero; only the focus has its value.
    expectNear(camera.getDirection(), 0, 0, 0);
    camera.snap();
    // After snap the camera looks along +z, tilted down: y = −0.24298 and z = 0.97003. The eye is
    // the focus minus 12 × the direction, so y is 12 × 0.24298 ≈ 2.9158 and z is −11.64.
    expectNear(camera.getDirection(), 0.0f, -0.24298f, 0.97003f);
    expectNear(camera.getEye(), 0.0f, 2.91576f, -11.64037f, 1e-4f);
    EXPECT_FLOAT_EQ(camera.getCurrentDistance(), 12.0f);
    // The view matrix maps the eye to the origin and the focus straight ahead.
    const auto eyeInView = transformPoint(camera.getViewMatrix(), camera.getEye());
    expectNear(eyeInView, 0, 0, 0, 1e-4f);
    const auto focusInView = transformPoint(camera.getViewMatrix(), {0, 0, 0});
    expectNear(focusInView, 0, 0, 12, 1e-4f);
}

TEST(FieldCamera, PlainHolderTargetLooksAcrossItsPlain)
{
    FieldCamera camera;
    auto token = boost::make_shared<PlainToken>();
    token->setPosition({5, 1, 2});
    // The plain's last argument, the axis (1,0,0), turns the wanted direction to look along −x.
    token->plain = boost::make_shared<lumo::FieldPlain>(1, 4, 4, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0u,
                                                        Vector3{1, 0, 0});
    camera.setTarget(token);
    expectNear(camera.getFocusPoint(), 5, 1, 2);
    // Looks along -axis, tilted down.
    expectNear(camera.getDirection(), -0.97003f, -0.24298f, 0.0f);
    // Without a known plain the default axis.
    token->plain.reset();
    // The direction is read through getWantedDirection, because the current direction does not
    // change until the next follow or snap.
    expectNear(camera.getWantedDirection(0), 0.0f, -0.24298f, 0.97003f);
    // A plain object without the interface uses the default axis too.
    auto plainObject = boost::make_shared<Token>();
    // setTarget with a different object snaps, so the default direction shows at once.
    camera.setTarget(plainObject);
    expectNear(camera.getDirection(), 0.0f, -0.24298f, 0.97003f);
}

TEST(FieldCamera, SetTargetSnapsOnlyOnChange)
{
    FieldCamera camera;
    auto token = boost::make_shared<Token>();
    // The first setTarget snaps to the token at the origin. The second call passes the same
    // pointer, so it does not snap even though the token has moved.
    camera.setTarget(token);
    token->setPosition({1, 0, 0});
    camera.setTarget(token);
    // Same target: no snap, so the focus stays where it was.
    expectNear(camera.getCurrentFocus(), 0, 0, 0);
    // A single follow step already puts the focus on the token's new position.
    camera.follow(1.0f / 60);
    expectNear(camera.getCurrentFocus(), 1, 0, 0);
}

TEST(FieldCamera, FollowTurnsAtMostTheTurnRatePerStep)
{
    FieldCamera camera;
    auto token = boost::make_shared<PlainToken>();
    // The target is set while the token has no plain, so the camera faces +z. The plain added
    // afterwards asks for −x, which is 90° away.
    camera.setTarget(token); // default axis
    token->plain = boost::make_shared<lumo::FieldPlain>(1, 4, 4, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0u,
                                                        Vector3{1, 0, 0});
    const Vector3 wanted = camera.getWantedDirection(0);
    const float dt = 1.0f / 60;
    float before = nuvo::math::vecmath::angle(camera.getDirection(), wanted);
    int steps = 0;
    while (before > 0.0f && steps < 100) {
        camera.follow(dt);
        const float after = nuvo::math::vecmath::angle(camera.getDirection(), wanted);
        // Each step closes at most dt × kTurnRate of the angle, and the direction keeps unit
        // length.
        EXPECT_LE(before - after, dt * FieldCamera::kTurnRate + 1e-5f);
        EXPECT_NEAR(nuvo::math::vecmath::length(camera.getDirection()), 1.0f, 1e-5f);
        before = after;
        ++steps;
    }
    // The angle ends at exactly 0, so the last step lands on the wanted direction rather than near
    // it.
    EXPECT_EQ(before, 0.0f);
    // 90 degrees at 240 per second: about 22.5 steps.
    EXPECT_GE(steps, 22);
    EXPECT_LE(steps, 24);
}

TEST(FieldCamera, OppositeDirectionStaysFinite)
{
    FieldCamera camera;
    auto token = boost::make_shared<PlainToken>();
    camera.setTarget(token);
    token->plain = boost::make_shared<lumo::FieldPlain>(4, 4, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0u,
                                                        Vector3{0, 0, 1});
    // The wanted direction is now the mirror image through the vertical; make
    // it exactly opposite by using no pitch.
    camera.init(0.0f, 12.0f, FieldCamera::kDefaultFieldOfView, {});
    // Snapping with no plain fixes the direction at +z. The plain with axis (0,0,1) is attached
    // afterwards, so the wanted direction is exactly −z.
    token->plain.reset();
    camera.snap();
    token->plain = boost::make_shared<lumo::FieldPlain>(4, 4, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0u,
                                                        Vector3{0, 0, 1});
    expectNear(camera.getWantedDirection(0), 0, 0, -1);
    expectNear(camera.getDirection(), 0, 0, 1);
    // The current and wanted directions are opposite, so their cross product is zero. Each turning
    // step is checked for finite values in both the direction and the view matrix.
    for (int i = 0; i < 60; ++i) {
        camera.follow(1.0f / 60);
        const Vector3 d = camera.getDirection();
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_TRUE(std::isfinite(camera.getViewMatrix().m[r][c]));
    }
    // One second at a turn rate of 240 per second is more than the 180° needed, so the turn
    // completes.
    expectNear(camera.getDirection(), 0, 0, -1);
}

TEST(FieldCamera, FarSubTargetStopsAtMaximumAndShrinksWhenGone)
{
    FieldCamera camera;
    auto token = boost::make_shared<Token>();
    auto far = boost::make_shared<Token>();
    camera.setTarget(token);
    far->setPosition({100, 0, 0});
    // A sub-target 100 away would need a larger distance than the maximum, so the wanted distance
    // is capped at 30.
    camera.setSubTarget(far, {}, std::nullopt);
    EXPECT_FLOAT_EQ(camera.getWantedDistance(), 30.0f);
    for (int i = 0; i < 60; ++i)
        camera.follow(1.0f / 60);
    EXPECT_FLOAT_EQ(camera.getCurrentDistance(), 30.0f);
    // The third argument overrides the wanted distance, here with 20.
    camera.setSubTarget(far, {}, 20.0f);
    EXPECT_FLOAT_EQ(camera.getWantedDistance(), 20.0f);
    // The override is cleared again before the sub-target goes away.
    camera.setSubTarget(far, {}, std::nullopt);

    // Dropping the test's last pointer removes the sub-target, because the camera does not keep it
    // alive. The wanted distance falls back to the default 12.
    far.reset(); // gone
    EXPECT_FLOAT_EQ(camera.getWantedDistance(), 12.0f);
    // The distance closes gradually: one 1 s step takes it from 30 to 27, and the further 6 s of
    // steps bring it down to 12.
    camera.follow(1.0f);
    EXPECT_NEAR(camera.getCurrentDistance(), 27.0f, 1e-5f);
    for (int i = 0; i < 60; ++i)
        camera.follow(0.1f);
    EXPECT_NEAR(camera.getCurrentDistance(), 12.0f + 0.0f, 1e-4f);
}

TEST(FieldCamera, NearSubTargetKeepsTheDefaultDistance)
{
    FieldCamera camera;
    auto token = boost::make_shared<Token>();
    auto near = boost::make_shared<Token>();
    near->setPosition({1, 0, 0});
    camera.setTarget(token);
    camera.setSubTarget(near, {}, std::nullopt);
    // A sub-target 1 away fits in the default view, so the wanted distance stays 12.
    EXPECT_FLOAT_EQ(camera.getWantedDistance(), 12.0f);
    // Passing nullptr clears the sub-target.
    camera.setSubTarget(nullptr, {}, std::nullopt);
    EXPECT_FALSE(camera.getSubTarget());
}

TEST(FieldCamera, ViewDirectionIndex)
{
    FieldCamera camera;
    camera.snap(); // looks along +z
    struct Case {
        Vector3 v;
        int index;
    } cases[] = {
        {{1, 0, 0}, 0}, {{-1, 0, 0}, 2}, {{0, 0, 1}, 1}, {{0, 0, -1}, 3},
        {{0, 1, 0}, 3}, {{1, 0, 2}, 1},  {{1, 0, -2}, 3}, {{2, 5, 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.getViewDirectionIndex(c.v), c.index) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(FieldCamera, BillboardFacesTheCamera)
{
    FieldCamera camera;
    camera.snap();
    // The second argument, 0.5, is the scale that shows up in the axis lengths below.
    const auto billboard = camera.makeBillboardMatrix({1, 2, 3}, 0.5f);
    const auto combined = nuvo::math::vecmath::mul(billboard, camera.getViewMatrix());
    // The local x and y axes land on the camera's x and y axes, scaled.
    const auto o = transformPoint(combined, {0, 0, 0});
    const auto x = transformPoint(combined, {1, 0, 0});
    const auto y = transformPoint(combined, {0, 1, 0});
    expectNear(x - o, 0.5f, 0, 0, 1e-5f);
    expectNear(y - o, 0, 0.5f, 0, 1e-5f);
    // The billboard's origin is the position it was given.
    expectNear(transformPoint(billboard, {0, 0, 0}), 1, 2, 3);
}

TEST(FieldCamera, PreviewRunsFromTheBeginPoseToRest)
{
    FieldCamera camera;
    camera.snap();
    const Vector3 rest = camera.getEye();
    const float beginDistance = 40.0f, beginPitch = 0.8f, beginYaw = 1.0f;
    camera.setPreviewPose(0.0f, 2.0f, beginDistance, beginPitch, beginYaw);
    // At time 0 the pose is the begin pose, with the eye 40 from the focus at the origin.
    EXPECT_NEAR(nuvo::math::vecmath::length(camera.getEye()), beginDistance, 1e-4f);
    // 0.24543694 is the rest pitch seen after snap (sin ≈ 0.24298). Asking for beginPitch minus it
    // and turning by beginYaw about y gives the begin direction.
    const Vector3 wanted = nuvo::math::vecmath::rotateAroundY(camera.getWantedDirection(beginPitch - 0.24543694f),
                                                              beginYaw);
    expectNear(camera.getDirection(), wanted.x, wanted.y, wanted.z);
    camera.setPreviewPose(2.0f, 2.0f, beginDistance, beginPitch, beginYaw);
    // At time equal to the 2.0 duration the camera is back at its rest eye and distance.
    expectNear(camera.getEye(), rest.x, rest.y, rest.z, 1e-4f);
    EXPECT_FLOAT_EQ(camera.getCurrentDistance(), 12.0f);
    // Halfway the distance has eased out most of the way: w = 0.75.
    camera.setPreviewPose(1.0f, 2.0f, beginDistance, beginPitch, beginYaw);
    // Working the numbers: 0.25 × 40 + 0.75 × 12 = 10 + 9 = 19.
    EXPECT_NEAR(nuvo::math::vecmath::length(camera.getEye()), 0.25f * 40 + 0.75f * 12, 1e-4f);
}

} // namespace
