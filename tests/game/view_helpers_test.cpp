/*
 * Tests the helpers object views share: cycle frame selection, linear key curves, explosion
 * sprites, shine rays, random points in a ball, mesh material lookup, matrix building and the
 * walking enemy sprite. Most tests draw into a ViewRig's view and read back the sprites or drawing
 * units it collected, comparing ids, positions, scales, colours and corner geometry with values
 * worked out by hand from the rows. A small SmallEnemy subclass exposes the clock, sleep, damage
 * and death fields so each sprite branch can be reached directly.
 */
#include "game/objects/Enemy.h"
#include "game/views/ViewSupport.h"
#include "platform/math/Geometry.h"
#include "render3d/model/Model.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>

namespace {

using namespace viewtest;
using ro2::LinearKeyCurve;

TEST(ObjectViewHelpers, CycleFrameSharesThePeriodAmongTheFrames)
{
    struct Case {
        int count, period, first, last, frame;
    };
    // Frames first..last split the period evenly: with 4 frames and period 40, counts 0-9 give
    // frame 0, 10-19 frame 1 and 39 frame 3, and 40 starts over; with 6 frames and period 25,
    // count 24 gives 24*6/25 = 5, the last frame 56.
    const Case cases[] = {
        {59, 40, 234, 237, 235}, // 234 + 4 * 19 / 40
        {0, 40, 234, 237, 234},  {9, 40, 0, 3, 0},   {10, 40, 0, 3, 1},   {39, 40, 0, 3, 3},
        {40, 40, 0, 3, 0},       {24, 25, 51, 56, 56}, {5, 10, 61, 62, 62}, {4, 10, 61, 62, 61},
        {7, 0, 88, 90, 88}, // no period: the first frame
        {-1, 40, 0, 3, 3},  // a count below zero still lands inside the frames
    };
    for (const Case& c : cases)
        EXPECT_EQ(ro2::getCycleFrame(c.count, c.period, c.first, c.last), c.frame)
            << c.count << " " << c.period << " " << c.first << ".." << c.last;
}

TEST(ObjectViewHelpers, KeyCurvesInterpolateAndHoldTheirEnds)
{
    // Keys are (time, value) pairs: the flash rises to 1 by 0.02 and falls back to 0 by 0.15, so
    // 0.01 and 0.085 are both halfway at 0.5.
    const LinearKeyCurve flash{{0.0f, 0.0f}, {0.02f, 1.0f}, {0.15f, 0.0f}};
    // A second key at time 0 ends the table after the first key.
    const LinearKeyCurve cut{{0.5f, 7.0f}, {0.0f, 9.0f}, {1.0f, 3.0f}, {2.0f, 4.0f}};
    const LinearKeyCurve constant{{0.12f, 1.2f}};
    struct Case {
        const LinearKeyCurve* curve;
        float x, value;
    };
    const Case cases[] = {
        {&flash, 0.01f, 0.5f}, {&flash, 0.02f, 1.0f}, {&flash, 0.085f, 0.5f}, {&flash, 0.15f, 0.0f},
        {&flash, 0.5f, 0.0f},  {&flash, 7.0f, 0.0f},  {&flash, -0.5f, 0.0f},  {&flash, 0.0f, 0.0f},
        {&cut, 0.25f, 7.0f},   {&cut, 0.75f, 7.0f},   {&cut, 1.5f, 7.0f},     {&cut, 100.0f, 7.0f},
        {&constant, -1.0f, 1.2f}, {&constant, 0.5f, 1.2f}, {&constant, 9.0f, 1.2f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve->valueAt(c.x), c.value, 1e-6f) << c.x;
    // The time is divided by the second argument first: 0.02 / 2 = 0.01, halfway up the rise.
    EXPECT_NEAR(flash.valueAtFraction(0.02f, 2.0f), 0.5f, 1e-6f);
}

TEST(ObjectViewHelpers, ExplosionSpritesFollowTheirCurves)
{
    ViewRig rig;
    const Vector3 at{1, 2, 3};
    // The last two arguments give the phase u = 0.02 / 1.0 = 0.02.
    ro2::drawExplosionSprites(rig.view, at, 2.0f, 0.02f, 1.0f);
    const auto sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 4u);
    const float s = 2.0f * 0.0234375f;
    const int ids[] = {45, 46, 47, 48};
    const float greys[] = {1.0f, 1.0f, 0.0f, 0.0f};
    // The two middle sprites grow from 0.3 to full size over u 0 to 0.12: at u = 0.02, 0.3 + 0.7 *
    // 0.02 / 0.12 = 0.4167 times s; the last is always 1.2 times s.
    const float scales[] = {s, s * (0.3f + 0.7f * 0.02f / 0.12f), s * (0.3f + 0.7f * 0.02f / 0.12f), s * 1.2f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(sprites[i].id, ids[i]);
        EXPECT_EQ(sprites[i].mode, 1);
        expectNear(sprites[i].position, at);
        EXPECT_NEAR(sprites[i].scale, scales[i], 1e-6f);
        expectNear(sprites[i].color, {greys[i], greys[i], greys[i], 1.0f});
    }

    // Later the ring glows and the sizes grow to 1.5.
    rig.clear();
    ro2::drawExplosionSprites(rig.view, at, 2.0f, 0.6f, 2.0f); // u = 0.3
    const auto late = rig.sprites();
    ASSERT_EQ(late.size(), 4u);
    EXPECT_NEAR(late[0].color.x, 0.0f, 1e-6f);
    EXPECT_NEAR(late[3].color.x, 1.0f, 1e-6f);
    // Past u = 0.12 the middle sprites keep growing toward 1.5 at u = 1: at u = 0.3, 1 + 0.5 *
    // 0.18 / 0.88 = 1.102 times s.
    EXPECT_NEAR(late[1].scale, s * (1.0f + 0.5f * (0.3f - 0.12f) / 0.88f), 1e-6f);
}

TEST(ObjectViewHelpers, ShineRaysAppearOneByOneAndFade)
{
    struct Case {
        float time;
        size_t rays;
    };
    // Ray i starts at 0.05 * i seconds and there are five: at 0.04 only ray 0 has started, at 0.12
    // rays 0 to 2, and from 0.20 all five; at time zero or below none.
    for (const Case c : {Case{0.0f, 0}, Case{-1.0f, 0}, Case{0.04f, 1}, Case{0.12f, 3}, Case{0.25f, 5},
                         Case{3.0f, 5}}) {
        ViewRig rig;
        ro2::drawShineRays(rig.view, {0, 0, 10}, c.time);
        EXPECT_EQ(rig.unitsOf<lumo::DrawingUnitQuadrilateralColored>().size(), c.rays) << c.time;
    }

    ViewRig rig;
    const Vector3 centre{0, 1, 10};
    ro2::drawShineRays(rig.view, centre, 0.55f);
    const auto rays = rig.unitsOf<lumo::DrawingUnitQuadrilateralColored>();
    ASSERT_EQ(rays.size(), 5u);
    EXPECT_EQ(rays[0]->getColor().w, 0.0f); // age 0.55
    // Alpha falls linearly from 1 at age 0.15 to 0 at age 0.55: age 0.5 gives 1 - 0.35 / 0.4 =
    // 0.125.
    EXPECT_NEAR(rays[1]->getColor().w, 1.0f - 0.35f / 0.4f, 1e-5f); // age 0.5
    EXPECT_NEAR(rays[4]->getColor().w, 1.0f - 0.2f / 0.4f, 1e-5f);  // age 0.35
    const Vector3 d = rig.view.getCameraDirection();
    for (size_t i = 0; i < rays.size(); ++i) {
        auto* ray = rays[i];
        EXPECT_EQ(ray->getSortKey(), rig.view.getSortKeyForPoint(true, centre, 0));
        // The fan lies in the plane facing the camera, 0.5 to 30 from the centre.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(dot(ray->getCorner(c) - centre, d), 0.0f, 1e-4f);
        const Vector3 inner = (ray->getCorner(0) + ray->getCorner(1)) * 0.5f - centre;
        const Vector3 outer = (ray->getCorner(2) + ray->getCorner(3)) * 0.5f - centre;
        // The fan's radii scale with this length, the horizontal part of the camera direction, so
        // a tilted camera draws a shorter fan.
        const float side = length(cross(Vector3(0, 1, 0), d));
        EXPECT_NEAR(length(inner), 0.5f * side, 1e-4f);
        EXPECT_NEAR(length(outer), 30.0f * side, 1e-3f);
        // The half-angle widens by 10 degrees in 0.3 s.
        const float age = 0.55f - 0.05f * static_cast<float>(i);
        // Half the outer edge over the outer radius is the tangent of the half-angle, 10 degrees
        // per 0.3 s of age.
        EXPECT_NEAR(length(ray->getCorner(2) - ray->getCorner(3)) / 2.0f / length(outer),
                    std::tan(age / 0.3f * 0.17453292f), 1e-4f);
    }
    // The first ray points 299 degrees round the camera axis from the side.
    const Vector3 side = cross(Vector3(0, 1, 0), d);
    const Vector3 first = normalize((rays[0]->getCorner(2) + rays[0]->getCorner(3)) * 0.5f - centre);
    EXPECT_NEAR(dot(first, normalize(side)), std::cos(299.0f * 0.017453292f), 1e-4f);
}

TEST(ObjectViewHelpers, ShineRaysStopWideningAtAnEighthTurn)
{
    ViewRig rig;
    ro2::drawShineRays(rig.view, {0, 0, 10}, 2.0f);
    for (auto* ray : rig.unitsOf<lumo::DrawingUnitQuadrilateralColored>()) {
        const Vector3 outer = (ray->getCorner(2) + ray->getCorner(3)) * 0.5f - Vector3(0, 0, 10);
        // At age 2 the half-angle has stopped at pi/8, which widening at 10 degrees per 0.3 s
        // reaches at about 0.675 s.
        EXPECT_NEAR(length(ray->getCorner(2) - ray->getCorner(3)) / 2.0f / length(outer), std::tan(0.3926991f),
                    1e-4f);
    }
}

TEST(ObjectViewHelpers, ShineRaysNeedACameraThatIsNotVertical)
{
    ViewRig rig;
    // A pitch of a quarter turn makes the camera direction parallel to the up axis, so the cross
    // product with up is zero and there is no side direction to lay the fan along.
    rig.view.getCamera().init(1.5707964f, 12.0f, 1.0471976f, {});
    rig.view.getCamera().snap();
    ro2::drawShineRays(rig.view, {0, 0, 0}, 1.0f);
    EXPECT_TRUE(rig.units().empty());
}

TEST(ObjectViewHelpers, RandomPointsStayInTheBall)
{
    ViewRig rig;
    Vector3 sum;
    float farthest = 0.0f;
    // Two thousand samples: each within radius 1.5, some beyond 1.3 so the whole ball is reached,
    // and their mean near the centre.
    for (int i = 0; i < 2000; ++i) {
        const Vector3 p = ro2::randomPointInBall(rig.view, 1.5f);
        EXPECT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.5f * 1.5f);
        farthest = std::max(farthest, length(p));
        sum += p;
    }
    EXPECT_GT(farthest, 1.3f);
    EXPECT_LT(length(sum / 2000.0f), 0.1f);
    // A zero radius yields exactly the origin.
    EXPECT_EQ(ro2::randomPointInBall(rig.view, 0.0f), Vector3());
}

TEST(ObjectViewHelpers, MeshMaterialIsTheFirstOfItsName)
{
    auto model = std::make_shared<nuvo::d3d::Model>();
    auto named = [](const char* name) {
        auto m = std::make_shared<nuvo::d3d::MeshMaterial>();
        m->name = name;
        return m;
    };
    const auto first = named("GreenMaterial");
    // A null slot, another name, then two materials with the same name: the lookup skips the null
    // and returns the earlier match.
    model->addMaterial(nullptr);
    model->addMaterial(named("Red"));
    model->addMaterial(first);
    model->addMaterial(named("GreenMaterial"));
    EXPECT_EQ(ro2::findMeshMaterial(model, "GreenMaterial"), first);
    // Names compare case-sensitively.
    EXPECT_FALSE(ro2::findMeshMaterial(model, "greenmaterial"));
    EXPECT_FALSE(ro2::findMeshMaterial(model, "Blue"));
    // A null model gives no material instead of failing.
    EXPECT_FALSE(ro2::findMeshMaterial(nullptr, "Red"));
}

TEST(ObjectViewHelpers, ScaleWithWAndQuaternionRotation)
{
    // The fourth argument lands in the w diagonal entry.
    EXPECT_EQ(Matrix4::makeScale(2, 3, 4, 5), Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5));

    const Vector4 q = nuvo::math::quaternionFromAxisAngle(0.0f, 1.0f, 0.0f, 0.7f);
    expectNear(Matrix4::makeRotationQuaternion(q), Matrix4::makeRotationY(0.7f));
    // Not normalised: the same rotation.
    expectNear(Matrix4::makeRotationQuaternion(Vector4(q.x * 3, q.y * 3, q.z * 3, q.w * 3)), Matrix4::makeRotationY(0.7f));
    // Row vectors: a point turns as the quaternion turns a direction.
    const Vector4 r = nuvo::math::quaternionFromAxisAngle(normalize(Vector3(1, 2, 3)), 1.1f);
    // Transforming a point by the matrix agrees with rotating it by the quaternion, which pins the
    // row-vector convention.
    expectNear(nuvo::math::vecmath::transformPoint(Matrix4::makeRotationQuaternion(r), {0, 0, -1}),
               nuvo::math::quaternionRotate(r, {0, 0, -1}));

    // A quaternion that was never set, or is not finite, turns nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Zero, NaN and infinite quaternions all yield the identity matrix.
    for (const Vector4& bad : {Vector4(0, 0, 0, 0), Vector4(nan, 0, 0, 1), Vector4(0, inf, 0, 1)})
        EXPECT_EQ(Matrix4::makeRotationQuaternion(bad), Matrix4::identity());
}

// An enemy whose clock, sleep, damage and death the test sets.
class Walker : public ro2::SmallEnemy {
public:
    // A fixed id of its own, outside the game's type table.
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id("{7E57A1C0-0000-4000-8000-000000000232}");
        return id;
    }
    // The setters write SmallEnemy's fields directly, so each case sets the clock state without
    // stepping a model.
    void setAge(float t) { age_ = t; }
    void setSleep(float t) { sleepTime_ = t; }
    void setDamagedAt(float t) { lastDamageTime_ = t; }
    void setDeadSince(float t)
    {
        // Zero hit points marks the walker dead from deathTime_ onward.
        hitPoints_ = 0;
        deathTime_ = t;
    }
};

struct WalkerCase {
    const char* name;
    float age;
    float sleep;
    float damagedAt;
    std::vector<int> sprites;
    Vector4 color;
};

TEST(ObjectViewHelpers, WalkingEnemyShowsSleepWakingWalkingAndTint)
{
    ViewRig rig;
    // Tries the four horizontal facings and keeps the one the view maps to direction index 2.
    int left = -1;
    Vector3 facingLeft;
    for (const Vector3& f : {Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(-1, 0, 0), Vector3(0, 0, -1)})
        if (rig.view.getViewDirectionIndex(f) == 2) {
            left = 2;
            facingLeft = f;
        }
    ASSERT_EQ(left, 2);

    const Vector4 white{1, 1, 1, 1};
    // Sleep 2 shows sprite 232 plus 43 above it and sleep 1 only 233; age just under 10/60 is 9
    // ticks, frame 0 of the walk cycle, so 242; damage 0.45 s ago tints red, 0.5 s ago no longer
    // does.
    const WalkerCase cases[] = {
        {"asleep", 0.25f, 2.0f, -100.0f, {232, 43}, white},
        {"waking", 0.25f, 1.0f, -100.0f, {233}, white},
        {"walking", 0.25f, 0.0f, -100.0f, {243}, white}, // 234 + 4 x 2 + 15 ticks of 40 -> 1
        {"walking on", 10.0f / 60.0f - 0.001f, 0.0f, -100.0f, {242}, white},
        {"damaged", 0.25f, 0.0f, -0.2f, {243}, {1, 0.5f, 0.5f, 1}},
        {"damage over", 0.25f, 0.0f, -0.25f, {243}, white},
    };
    for (const WalkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto walker = boost::make_shared<Walker>();
        walker->setPosition({1, 0, 5});
        walker->setFacing(facingLeft);
        walker->setAge(c.age);
        walker->setSleep(c.sleep);
        walker->setDamagedAt(c.damagedAt);
        rig.clear();
        ro2::drawWalkingEnemySprite(walker, rig.view, 232);
        EXPECT_EQ(rig.spriteIds(), c.sprites);
        const auto sprites = rig.sprites();
        ASSERT_FALSE(sprites.empty());
        expectNear(sprites[0].position, {1, 0, 5});
        // Every walker sprite is drawn at 1/48 scale in mode 0.
        EXPECT_NEAR(sprites[0].scale, 1.0f / 48.0f, 1e-7f);
        EXPECT_EQ(sprites[0].mode, 0);
        expectNear(sprites[0].color, c.color);
        if (sprites.size() > 1)
            expectNear(sprites[1].position, {1, 0.76f, 5});
    }
}

TEST(ObjectViewHelpers, DeadWalkingEnemyIsOnlyTheDeathCloud)
{
    ViewRig rig;
    auto walker = boost::make_shared<Walker>();
    walker->setPosition({0, 0, 5});
    walker->setAge(3.0f);
    walker->setDeadSince(2.8f);
    walker->setDamagedAt(2.9f);
    ro2::drawWalkingEnemySprite(walker, rig.view, 232);
    EXPECT_EQ(rig.spriteIds(), std::vector<int>{34}); // 33 + 3 x 0.2 / 0.5, rounded
    // The death cloud is centred on the enemy's world centre, not on its position.
    expectNear(rig.sprites()[0].position, ro2::getWorldCentre(*walker));

    // Another class: nothing.
    rig.clear();
    // Anything that is not a walking enemy, and a null pointer, draws nothing.
    ro2::drawWalkingEnemySprite(boost::make_shared<lumo::Apple>(), rig.view, 232);
    ro2::drawWalkingEnemySprite(nullptr, rig.view, 232);
    EXPECT_TRUE(rig.units().empty());
}

} // namespace
