/*
 * Checks what each enemy view draws for an enemy in a given state, without running gameplay. Posed
 * writes the enemy's protected clock, sleep, damage and death fields directly, and posed() makes
 * one at a chosen age and position. EnemyRig loads the view for the object's type id and collects
 * the sprites and drawing units it builds, clearing earlier units first. Most tests compare sprite
 * ids, positions, scales and colours. The ghost-model tests instead run a GameRig briefly, so the
 * flight or chase direction comes from real updates, and then draw the resulting enemy.
 */
#include "game/objects/EnemyBullets.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/TypeIds.h"
#include "game/views/EnemyViews.h"
#include "render3d/model/Model.h"
#include "tests/game/small_enemy_fields.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>

namespace {

using namespace viewtest;
using nuvo::math::vecmath::transformPoint;

// An enemy whose clock, sleep, hurt and death the test sets.
template <class Base>
class Posed : public Base {
public:
    void setAge(float t) { this->age_ = t; }
    void setSleep(float seconds) { this->sleepTime_ = seconds; }
    // hurt stamps the last damage at the current age, so the red tint is measured from this
    // moment.
    void hurt() { this->lastDamageTime_ = this->age_; }
    void dieAt(float t)
    {
        // A plain field write with no kill path, so only the state the view reads changes.
        this->hitPoints_ = 0;
        this->deathTime_ = t;
    }
    // Enters the state at that age.
    void enter(int32_t state, float at)
    {
        // The age is set before setState so that the state's entry time is that age; the tests
        // then measure time in the state from it.
        setAge(at);
        this->setState(state);
    }
};

template <class Base>
boost::shared_ptr<Posed<Base>> posed(float age, const Vector3& position = {0, 1, 5})
{
    // Built bare with make_shared, outside any field model; the default position is (0, 1, 5).
    auto enemy = boost::make_shared<Posed<Base>>();
    enemy->setAge(age);
    enemy->setPosition(position);
    return enemy;
}

struct EnemyRig : ViewRig {
    // The units the view of the object's class adds for it alone.
    std::vector<DrawnSprite> draw(const lumo::FieldObjectPtr& object)
    {
        // Drop units left by a previous draw so the result holds only this object's.
        clear();
        auto view = this->view.loadObjectView(device, object->getTypeId());
        // If no view loads, the expectation fails, but an empty sprite list is still returned.
        EXPECT_TRUE(view);
        if (view)
            view->buildDrawingUnits(object, device, this->view);
        return sprites();
    }
    std::vector<int> ids(const lumo::FieldObjectPtr& object)
    {
        std::vector<int> out;
        for (const DrawnSprite& s : draw(object))
            out.push_back(s.id);
        return out;
    }
};

// Seen from the rig's camera, -x maps to view direction index 2 and +x to 0, as the first asserts
// in the sprite table check.
const Vector3 kLeft{-1, 0, 0};

TEST(EnemyViews, SpriteTable)
{
    EnemyRig rig;
    ASSERT_EQ(rig.view.getViewDirectionIndex(kLeft), 2);
    ASSERT_EQ(rig.view.getViewDirectionIndex({1, 0, 0}), 0);
    struct Case {
        const char* what;
        std::function<lumo::FieldObjectPtr()> make;
        std::vector<int> sprites;
    };
    const Case cases[] = {
        {"Enemy03 with 1 s of sleep left wakes without a mark",
         [] {
             // The mark, 43, is drawn with 2 s of sleep left but not with 1 s.
             auto e = posed<ro2::Enemy03>(3.0f);
             e->setSleep(1.0f);
             return e;
         },
         {282}},
        {"Enemy03 with 2 s left sleeps under the mark",
         [] {
             auto e = posed<ro2::Enemy03>(0.3f);
             e->setSleep(2.0f);
             return e;
         },
         {276, 43}},
        {"Enemy03 shooting, seen from block 2",
         [] {
             auto e = posed<ro2::Enemy03>(0.0f);
             e->setFacing(kLeft);
             // Entered the shooting state at 1.0 and drawn 0.1 s later. Facing -x puts it in
             // direction block 2, hence 298 + 24 at 12 ids per block.
             e->enter(ro2::PatrolShooter::kShoot, 1.0f);
             e->setAge(1.1f);
             return e;
         },
         {298 + 24}},
        {"Enemy02 awake facing block 2 at tick 15",
         [] {
             // Age 0.25 is tick 15 at 60 ticks per second. The same reckoning gives tick 6 at age
             // 0.1 and tick 60 at age 1 below.
             auto e = posed<ro2::Enemy02>(0.25f);
             e->setFacing(kLeft);
             return e;
         },
         {265}},
        {"Enemy02 asleep keeps its block",
         [] {
             auto e = posed<ro2::Enemy02>(0.25f);
             e->setFacing(kLeft);
             e->setSleep(5.0f);
             return e;
         },
         {254 + 12, 43}},
        {"Enemy13 waking 0.4 s in",
         [] {
             // Enemy13's wake-up counts from 1.5 s of sleep left. 1.1 left is 0.4 s in, and 0.7
             // left is 0.8 s in, where the animation reaches 551 and then holds.
             auto e = posed<ro2::Enemy13>(1.0f);
             e->setSleep(1.1f);
             return e;
         },
         {548}},
        {"Enemy13 waking 0.8 s in reaches 551",
         [] {
             auto e = posed<ro2::Enemy13>(1.0f);
             e->setSleep(0.7f);
             return e;
         },
         {551}},
        {"Enemy13 waking 1.4 s in holds 551",
         [] {
             auto e = posed<ro2::Enemy13>(1.0f);
             e->setSleep(0.1f);
             return e;
         },
         {551}},
        {"Enemy07 sounding the alarm",
         [] {
             auto e = posed<ro2::Enemy07>(0.0f);
             e->setFacing({1, 0, 0});
             e->enter(ro2::Enemy07::kAlarm, 0.1f); // tick 6 of 10
             return e;
         },
         {400}},
        {"Enemy08 waking",
         [] {
             auto e = posed<ro2::Enemy08>(0.0f);
             e->setSleep(0.75f);
             return e;
         },
         {433}},
        {"Enemy17 sleeping",
         [] {
             auto e = posed<ro2::Enemy17>(0.0f);
             e->setSleep(3.0f);
             return e;
         },
         {622, 43}},
        {"Enemy01 walks by the shared walker",
         [] {
             auto e = posed<ro2::Enemy01>(1.0f); // tick 60: the third walking frame
             e->setFacing({1, 0, 0});
             return e;
         },
         {236}},
        {"Enemy15 waking",
         [] {
             auto e = posed<ro2::Enemy15>(0.0f);
             e->setSleep(1.0f);
             return e;
         },
         {583}},
        {"Enemy05 without a plain runs along -x",
         [] { return posed<ro2::Enemy05>(0.0f); },
         {349 + 12}},
        {"Enemy09 asleep",
         [] {
             auto e = posed<ro2::Enemy09>(0.0f);
             e->setSleep(4.0f);
             return e;
         },
         {488, 43}},
        {"Enemy04 dead: only the cloud",
         [] {
             auto e = posed<ro2::Enemy04>(2.0f);
             e->dieAt(2.0f);
             return e;
         },
         {33}},
        {"Enemy10 that exploded: the blast, never the cloud",
         [] {
             auto e = posed<ro2::Enemy10>(1.0f);
             // One preUpdate in kExplode marks it exploded and dead. At age 1.5 the view draws the
             // four blast sprites and no cloud.
             e->setState(ro2::Enemy10::kExplode);
             e->preUpdate(1.0f / 60.0f);
             e->setAge(1.5f);
             return e;
         },
         {45, 46, 47, 48}},
        {"Enemy10 killed otherwise leaves the cloud",
         [] {
             auto e = posed<ro2::Enemy10>(1.0f);
             // A plain kill leaves only the cloud, 33, as the dead Enemy04 does.
             e->kill();
             return e;
         },
         {33}},
    };
    // One shared rig serves every case, since draw clears it between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rig.ids(c.make()), c.sprites);
    }
}

TEST(EnemyViews, SpritesStandOnTheEnemyTintedWhileHurt)
{
    EnemyRig rig;
    auto e = posed<ro2::Enemy02>(1.0f, {2, 3, 7});
    auto drawn = rig.draw(e);
    // One sprite at the enemy's position, untinted and in mode 0, with scale 0.020833334, which is
    // 1/48.
    ASSERT_EQ(drawn.size(), 1u);
    expectNear(drawn[0].position, {2, 3, 7});
    EXPECT_NEAR(drawn[0].scale, 0.020833334f, 1e-7f);
    EXPECT_EQ(drawn[0].mode, 0);
    expectNear(drawn[0].color, {1, 1, 1, 1});
    // Hurt at age 1.0, it is tinted (1, 0.5, 0.5) at 1.49 and white again at 1.51, so the tint
    // lasts 0.5 s from the hit.
    e->hurt();
    e->setAge(1.49f);
    drawn = rig.draw(e);
    expectNear(drawn[0].color, {1, 0.5f, 0.5f, 1});
    e->setAge(1.51f);
    expectNear(rig.draw(e)[0].color, {1, 1, 1, 1});

    // The mark over a sleeping Enemy02 sits ahead of it.
    e->setFacing(kLeft);
    e->setSleep(3.0f);
    drawn = rig.draw(e);
    ASSERT_EQ(drawn.size(), 2u);
    // Facing -x, the mark sits 0.3 ahead along the facing and 0.3 up. Its sort key is computed
    // from that point with an offset of -0.1.
    expectNear(drawn[1].position, Vector3(2, 3, 7) + Vector3(-0.3f, 0.3f, 0));
    EXPECT_EQ(drawn[1].key, rig.view.getSortKeyForPoint(true, drawn[1].position, -0.1f));
}

TEST(EnemyViews, Enemy06IsLargeWithItsMarkOnTheBillboard)
{
    EnemyRig rig;
    auto e = posed<ro2::Enemy06>(0.0f, {4, 1, 6});
    e->setSleep(5.0f);
    const auto drawn = rig.draw(e);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].id, 373);
    // Enemy06 draws at scale 0.03125, which is 1/32, against the 1/48 of Enemy02.
    EXPECT_NEAR(drawn[0].scale, 0.03125f, 1e-7f);
    EXPECT_EQ(drawn[1].id, 43);
    // The mark is placed in the billboard's frame at (0.17, 1.27, -0.1) around the enemy's
    // position.
    const Vector3 mark = transformPoint(rig.view.makeBillboardMatrix({4, 1, 6}, 1.0f), {0.17f, 1.27f, -0.1f});
    expectNear(drawn[1].position, mark);
    // Right, up and towards the camera.
    const Vector3 c = rig.view.getCameraDirection();
    // The -0.1 lies along the camera direction, so the mark sits 0.1 towards the viewer. Its rise
    // is 1.27 scaled by the camera direction's horizontal length, sqrt(1 - c.y²), within 0.05.
    EXPECT_NEAR(dot(mark - Vector3(4, 1, 6), c), -0.1f, 1e-5f);
    EXPECT_NEAR(mark.y - 1.0f, 1.27f * std::sqrt(1.0f - c.y * c.y), 0.05f);
}

TEST(EnemyViews, Enemy16SquashesAndFadesWhileAppearingAndLeaving)
{
    EnemyRig rig;
    auto e = posed<ro2::Enemy16>(0.0f);
    e->setFacing({1, 0, 0});
    // kStart entered at age 2.0 draws nothing at the entry instant.
    e->enter(ro2::Enemy16::kStart, 2.0f);
    // Invisible as it enters: nothing is drawn.
    EXPECT_TRUE(rig.draw(e).empty());

    // Alpha, width and height factors of the one sprite at that age.
    const auto shape = [&](float age) {
        e->setAge(age);
        rig.clear();
        rig.view.loadObjectView(rig.device, e->getTypeId())->buildDrawingUnits(e, rig.device, rig.view);
        const auto units = rig.unitsOf<lumo::DrawingUnitBillboard>();
        EXPECT_EQ(units.size(), 1u);
        if (units.size() != 1)
            return std::array<float, 3>{};
        const auto& m = units[0]->getWorld().m;
        const float unit = 0.015625f;
        return std::array<float, 3>{units[0]->getColor().w,
                                    std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]) / unit,
                                    std::sqrt(m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2]) / unit};
    };
    struct Case {
        float t, alpha, width, height;
    };
    const auto check = [&](float entered, const Case& c) {
        SCOPED_TRACE(c.t);
        const auto s = shape(entered + c.t);
        EXPECT_NEAR(s[0], c.alpha, 1e-5f);
        EXPECT_NEAR(s[1], c.width, 1e-4f);
        EXPECT_NEAR(s[2], c.height, 1e-4f);
    };
    // Over the first 0.25 s, progress p = t / 0.25 sets alpha and width to p and height to 1 + 2(1
    // - p)². At t 0.0625, p 0.25 gives 0.25, 0.25 and 2.125; at 0.125, p 0.5 gives 0.5, 0.5 and
    // 1.5; from 0.25 on it is whole.
    for (const Case& c : {Case{0.125f, 0.5f, 0.5f, 1.5f}, Case{0.0625f, 0.25f, 0.25f, 1.0f + 2.0f * 0.5625f},
                          Case{0.25f, 1, 1, 1}, Case{3.0f, 1, 1, 1}})
        check(2.0f, c);
    // Leaving runs the same curve backwards: whole at entry, half at 0.125 s, and nothing drawn at
    // 0.25 s.
    e->enter(ro2::Enemy16::kLeaving, 10.0f);
    for (const Case& c : {Case{0.0f, 1, 1, 1}, Case{0.125f, 0.5f, 0.5f, 1.5f}})
        check(10.0f, c);
    e->setAge(10.25f);
    EXPECT_TRUE(rig.draw(e).empty()); // gone once it has left

    // Chasing: whole, with its frames and block.
    e->enter(ro2::Enemy16::kChase, 20.0f);
    e->setAge(20.1f);
    const auto drawn = rig.draw(e);
    ASSERT_EQ(drawn.size(), 1u);
    // The frame must equal what getLoopFrame gives for the absolute age 20.1, with 0.25 and the
    // range 602 to 606.
    EXPECT_EQ(drawn[0].id, lumo::getLoopFrame(20.1f, 0.25f, 602, 606));
    EXPECT_NEAR(drawn[0].color.w, 1.0f, 1e-6f);
}

TEST(EnemyViews, BulletFadesInAndOutOverAnEighthOfASecond)
{
    // With a fade in over 0.125 s and out over the last 0.125 s of a 10 s life, alpha is 0 at both
    // ends and 0.5 at 0.0625 s from either end. It is 1 everywhere between the fades.
    for (const auto& [t, alpha] : {std::pair{0.0625f, 0.5f}, std::pair{9.9375f, 0.5f}, std::pair{0.0f, 0.0f},
                                   std::pair{5.0f, 1.0f}, std::pair{0.125f, 1.0f}, std::pair{10.0f, 0.0f}})
        EXPECT_NEAR(ro2::getBulletAlpha(t, 10.0f, 0.125f, 0.125f), alpha, 1e-5f) << t;

    EnemyRig rig;
    auto bullet = boost::make_shared<Posed<ro2::Enemy03Bullet>>();
    // With a fixed 10 s life and radius 0.5, the bullet draws sprite 24 in mode 1 at scale 0.5 ×
    // 0.0625, with the fade alpha in its colour.
    bullet->setLifeTime(10.0f);
    bullet->setRadiusRange(0.5f, 0.5f);
    bullet->setPosition({1, 2, 3});
    for (const float t : {0.0625f, 9.9375f}) {
        bullet->setAge(t);
        const auto drawn = rig.draw(bullet);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].id, 24);
        EXPECT_EQ(drawn[0].mode, 1);
        EXPECT_NEAR(drawn[0].scale, 0.5f * 0.0625f, 1e-7f);
        expectNear(drawn[0].color, {1, 1, 1, 0.5f});
    }
}

TEST(EnemyViews, ExplodedMineShowsTheBlastAtTwoAndAHalf)
{
    EnemyRig rig;
    auto e = posed<ro2::Enemy10>(1.0f, {3, 2, 5});
    e->setState(ro2::Enemy10::kExplode);
    e->preUpdate(1.0f / 60.0f);
    ASSERT_TRUE(e->isDead());
    ASSERT_TRUE(e->hasExploded());
    // At every later age the blast is four sprites, led by 45 at the mine's position with scale
    // 2.5 × 0.0234375. No sprite from 33 to 36 appears.
    for (const float after : {0.02f, 0.5f, 5.0f}) {
        e->setAge(1.0f + after);
        const auto drawn = rig.draw(e);
        ASSERT_EQ(drawn.size(), 4u) << after;
        EXPECT_EQ(drawn[0].id, 45);
        EXPECT_NEAR(drawn[0].scale, 2.5f * 0.0234375f, 1e-6f);
        expectNear(drawn[0].position, {3, 2, 5});
        for (const DrawnSprite& s : drawn)
            EXPECT_FALSE(s.id >= 33 && s.id <= 36);
    }
}

TEST(EnemyViews, ShieldGrowsToFourWithItsMaterial)
{
    EnemyRig rig;
    // A bare sphere model is supplied for the shield unit to use.
    rig.view.setSphereModel(std::make_shared<nuvo::d3d::Model>());
    auto e = posed<ro2::Enemy03>(0.0f, {1, 1, 8});
    e->enter(ro2::PatrolShooter::kShield, 1.0f);
    // 0.0625 s into kShield, the body frame interpolates from 300 to 302 over 0.3 s, offset by 12
    // per view direction index.
    e->setAge(1.0f + 0.0625f);
    rig.draw(e);
    EXPECT_EQ(rig.spriteIds(), std::vector<int>{lumo::interpolateFrameIndex(0.0625f, 0, 0.3f, 300, 302) +
                                                12 * rig.view.getViewDirectionIndex(e->getFacing())});
    auto spheres = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(spheres.size(), 1u);
    // The shield sphere is centred on the enemy at scale 2 here and scale 4 by 1 s in. It is
    // translucent, in blend mode 1, with diffuse (0.5, 0.5, 0.7, 0.75).
    expectNear(spheres[0]->getWorld(), Matrix4::makeScaleTranslation(2.0f, {1, 1, 8}));
    EXPECT_EQ(spheres[0]->getBlendMode(), 1);
    EXPECT_TRUE(spheres[0]->isTranslucent());
    expectNear(spheres[0]->getDiffuse(), {0.5f, 0.5f, 0.7f, 0.75f});
    e->setAge(2.0f);
    rig.draw(e);
    spheres = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(spheres.size(), 1u);
    expectNear(spheres[0]->getWorld(), Matrix4::makeScaleTranslation(4.0f, {1, 1, 8}));
    // Asleep in state 4 it draws the size its model gives: none.
    e->setSleep(5.0f);
    ASSERT_EQ(e->getShieldRadius(), 0.0f);
    rig.draw(e);
    spheres = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(spheres.size(), 1u);
    expectNear(spheres[0]->getWorld(), Matrix4::makeScaleTranslation(0.0f, {1, 1, 8}));
    // Sleep is cleared so that the state change below is judged awake.
    e->setSleep(0.0f);
    // No shield outside state 4.
    e->enter(ro2::PatrolShooter::kPatrol, 3.0f);
    rig.draw(e);
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>().empty());
}

TEST(EnemyViews, ShootersLoadTheBulletView)
{
    // A new rig per id shows that each shooter's view, loaded alone, caches the bullet view under
    // the bullet type id.
    for (const auto& id : {ro2::enemy03TypeId(), ro2::enemy08TypeId(), ro2::enemy17TypeId()}) {
        EnemyRig rig;
        ASSERT_TRUE(rig.view.loadObjectView(rig.device, id));
        EXPECT_TRUE(std::dynamic_pointer_cast<ro2::Enemy03BulletView>(
            rig.view.getViewCache().at(ro2::enemy03BulletTypeId())));
    }
}

// ---- the ghost model ----

struct GhostRig : EnemyRig {
    // Writes a quad model with one material, cloth, at mesh/ghost before any view loads it.
    GhostRig() { writeModel("mesh/ghost", quadModel({}, {"cloth"}, "")); }
    // The single 3D model unit drawn, or null when there are none or several.
    lumo::DrawingUnit3DModel* model()
    {
        const auto units = unitsOf<lumo::DrawingUnit3DModel>();
        return units.size() == 1 ? units[0] : nullptr;
    }
};

TEST(EnemyViews, Enemy00FacesTheSideItFliesTo)
{
    using namespace enemytest;
    // Player to the right (x 30) or left (x 2) of the ghost at x 10; the ghost's flight direction
    // follows that side.
    for (const float playerX : {30.0f, 2.0f}) {
        SCOPED_TRACE(playerX);
        testsupport::GameRig game;
        game.addPlain(openRows(40, 8), Vector3(0, 0, 0));
        game.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(-1, 0, 0));
        game.addPlaced(ro2::enemy00TypeId(), Vector3(10, 4, 0.5f));
        game.build();
        game.step();
        const auto e = firstOf<ro2::Enemy00>(game.model());
        ASSERT_TRUE(e);
        ASSERT_EQ(e->getFlightDirection().x >= 0.0f, playerX > 10.0f);
        GhostRig rig;
        rig.draw(e);
        auto* unit = rig.model();
        ASSERT_TRUE(unit);
        EXPECT_FALSE(unit->isTranslucent());
        EXPECT_FALSE(unit->isSpecular());
        expectNear(unit->getColor(), {1, 1, 1, 1});
        // The model's front (-z) points where it flies, scaled by 0.75.
        const Matrix4 w = unit->getWorld();
        expectNear(transformPoint(w, {0, 0, 0}), e->getPosition());
        expectNear(transformPoint(w, {0, 0, -1}) - e->getPosition(),
                   Vector3(playerX > 10.0f ? 0.75f : -0.75f, 0, 0));
        // Asleep or dead it is still the model.
        e->putToSleep(5.0f);
        rig.draw(e);
        EXPECT_TRUE(rig.model());
        // Sleeping adds no mark sprite for this type.
        EXPECT_TRUE(rig.sprites().empty());
        // Unlike Enemy11 below, a dead Enemy00 still draws its model.
        e->kill();
        rig.draw(e);
        EXPECT_TRUE(rig.model());
    }
}

TEST(EnemyViews, Enemy11TurnsAlongItsChaseWithTheMarkOnTheSideItHeads)
{
    using namespace enemytest;
    testsupport::GameRig game;
    game.addPlain(openRows(40, 8), Vector3(0, 0, 0));
    game.addEntrance(0, Vector3(14, 1, 0.5f), Vector3(-1, 0, 0));
    game.addPlaced(ro2::enemy11TypeId(), Vector3(10, 3, 0.5f));
    game.build();
    // Three steps are enough for it to enter kChase towards the player at x 14.
    game.steps(3);
    const auto e = firstOf<ro2::Enemy11>(game.model());
    ASSERT_TRUE(e);
    ASSERT_EQ(e->getState(), ro2::Enemy11::kChase);
    const Vector3 chase = e->getChaseDirection();
    const float l = std::sqrt(chase.x * chase.x + chase.z * chase.z);
    ASSERT_GT(l, 1e-3f);
    // d is the chase direction flattened onto the ground plane and normalised. The model's -z must
    // point along it and +y straight up, both scaled by 0.75.
    const Vector3 d{chase.x / l, 0, chase.z / l};

    GhostRig rig;
    rig.draw(e);
    ASSERT_TRUE(rig.model());
    const Matrix4 w = rig.model()->getWorld();
    expectNear(transformPoint(w, {0, 0, -1}) - e->getPosition(), d * 0.75f);
    expectNear(transformPoint(w, {0, 1, 0}) - e->getPosition(), {0, 0.75f, 0});
    EXPECT_TRUE(rig.sprites().empty());

    e->putToSleep(5.0f);
    std::vector<int> marks;
    for (const float yaw : {0.0f, 3.1415927f}) {
        // Seen from the other side the mark takes the other picture.
        rig.view.getCamera().setPreviewPose(0.0f, 1.0f, 12.0f, rig.view.getCamera().getPitch(), yaw);
        const Vector3 c = rig.view.getCameraDirection();
        // c.z·d.x - c.x·d.z is the y component of the cross product of c and d. isMarkTurned must
        // agree with its sign, and the mark is 44 when turned and 43 otherwise.
        const bool turned = c.z * d.x - c.x * d.z > 0.0f;
        EXPECT_EQ(ro2::isMarkTurned(rig.view, d), turned);
        const auto drawn = rig.draw(e);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].id, turned ? 44 : 43);
        // The mark sits 0.55 above the enemy and 0.4 along its heading.
        expectNear(drawn[0].position, e->getPosition() + Vector3(0, 0.55f, 0) + d * 0.4f);
        marks.push_back(drawn[0].id);
    }
    // Yaws 0 and π view it from opposite sides, so the two marks must differ.
    EXPECT_NE(marks[0], marks[1]);
    // Dead it is only the cloud.
    e->kill();
    rig.draw(e);
    EXPECT_FALSE(rig.model());
    ASSERT_EQ(rig.spriteIds().size(), 1u);
    EXPECT_EQ(rig.spriteIds()[0], 33);
}

TEST(EnemyViews, WithoutTheGhostModelTheModelUnitIsEmpty)
{
    EnemyRig rig;
    auto e = posed<ro2::Enemy00>(0.0f);
    // No ghost mesh was written, so the model unit exists but holds no model.
    rig.draw(e);
    const auto units = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_FALSE(units[0]->getModel());
}

TEST(EnemyViews, ViewsIgnoreObjectsOfOtherClasses)
{
    EnemyRig rig;
    rig.view.setSphereModel(std::make_shared<nuvo::d3d::Model>());
    // An Enemy13 is fed to every other view, and each must add nothing for it. Enemy13's own id,
    // left out of the list, still loads an Enemy13View.
    const auto stranger = boost::make_shared<Posed<ro2::Enemy13>>();
    for (const auto& id : {ro2::enemy00TypeId(), ro2::enemy01TypeId(), ro2::enemy02TypeId(), ro2::enemy03TypeId(),
                           ro2::enemy03BulletTypeId(), ro2::enemy04TypeId(), ro2::enemy05TypeId(),
                           ro2::enemy06TypeId(), ro2::enemy07TypeId(), ro2::enemy08TypeId(), ro2::enemy09TypeId(),
                           ro2::enemy10TypeId(), ro2::enemy11TypeId(), ro2::enemy14TypeId(), ro2::enemy15TypeId(),
                           ro2::enemy16TypeId(), ro2::enemy17TypeId()}) {
        auto view = rig.view.loadObjectView(rig.device, id);
        ASSERT_TRUE(view);
        view->buildDrawingUnits(stranger, rig.device, rig.view);
    }
    EXPECT_TRUE(rig.units().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<ro2::Enemy13View>(rig.view.loadObjectView(rig.device, ro2::enemy13TypeId())));
}

} // namespace
