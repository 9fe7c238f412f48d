/*
 * Checks how the player and its magic bullet are drawn, using a ViewRig that records sprites,
 * drawing units and effect images. selectFrame is fed a table of poses, each starting from a
 * steady standing pose, and the table shows which rule wins when several apply. Drawing a player
 * emits one sprite whose id adds 45 times the view's facing block to the pose frame, tinted red
 * for a short time after damage. Loading the player view also caches the bullet view. The bullet
 * view adds a glow on each effect update and a sparkle on each render, and both expire after their
 * duration.
 */
#include "game/objects/PlayerMagicalBullet.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "game/views/PlayerViews.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using namespace viewtest;
using ro2::PlayerPose;
using ro2::PlayerTokenView;

struct PoseCase {
    const char* name;
    PlayerPose pose;
    int frame;
};

// Standing for 5 s, long past every landing frame, so only the change made in each case decides
// the frame.
PlayerPose standing()
{
    PlayerPose p;
    p.onGround = true;
    p.timeOnGround = 5.0f;
    return p;
}

// Copies the standing pose and applies one change to it, so each case differs from standing only
// where it says.
template <class F>
PlayerPose with(F change)
{
    PlayerPose p = standing();
    change(p);
    return p;
}

TEST(PlayerTokenView, FrameRulesInTheirOrder)
{
    // Cases run from higher to lower priority. A shot shows 89 below 1/6 s but not at it. Carrying
    // beats a recent shot, and a kick-off beats carrying until somewhere below 0.17 s. Dying beats
    // grabbing and settles on 94. Rising needs a speed strictly above 3 for 57. Fluttering starts
    // at -5.3 or below.
    const PoseCase cases[] = {
        {"standing", standing(), 50},
        {"shot 0.1 s ago", with([](PlayerPose& p) { p.timeSinceShot = 0.1f; }), 89},
        {"shot 1/6 s ago", with([](PlayerPose& p) { p.timeSinceShot = 1.0f / 6.0f; }), 50},
        {"carrying wins over the shot", with([](PlayerPose& p) {
             p.timeSinceShot = 0.1f;
             p.holding = true;
         }),
         69},
        {"kick-off wins over carrying", with([](PlayerPose& p) {
             p.timeSinceKickOff = 0.1f;
             p.holding = true;
         }),
         89},
        {"kick-off just over", with([](PlayerPose& p) {
             p.timeSinceKickOff = 0.17f;
             p.holding = true;
         }),
         69},
        {"grabbing", with([](PlayerPose& p) {
             p.grabbing = true;
             p.holdStateTime = 0.1f;
             p.timeSinceKickOff = 0.0f;
         }),
         67},
        {"throwing", with([](PlayerPose& p) {
             p.throwing = true;
             p.holdStateTime = 0.125f;
         }),
         87},
        {"dying starts", with([](PlayerPose& p) {
             p.status = 3;
             p.grabbing = true;
         }),
         91},
        {"dying ends on 94", with([](PlayerPose& p) {
             p.status = 3;
             p.statusTime = 1.0f;
         }),
         94},
        {"dying stays on 94", with([](PlayerPose& p) {
             p.status = 3;
             p.statusTime = 7.0f;
         }),
         94},
        {"knocked back draws its motion", with([](PlayerPose& p) { p.status = 1; }), 50},
        {"landed 0.05 s ago", with([](PlayerPose& p) { p.timeOnGround = 0.05f; }), 63},
        {"landed running 0.05 s ago", with([](PlayerPose& p) {
             p.timeOnGround = 0.05f;
             p.running = true;
         }),
         63},
        {"landed running 0.15 s ago", with([](PlayerPose& p) {
             p.timeOnGround = 0.15f;
             p.running = true;
         }),
         51},
        {"landed standing 0.15 s ago", with([](PlayerPose& p) { p.timeOnGround = 0.15f; }), 64},
        {"landed standing 0.2 s ago", with([](PlayerPose& p) { p.timeOnGround = 0.2f; }), 50},
        {"running step 24", with([](PlayerPose& p) {
             p.running = true;
             p.runStepCount = 24;
         }),
         56},
        {"running step 30", with([](PlayerPose& p) {
             p.running = true;
             p.runStepCount = 30;
         }),
         52},
        {"carrying while running", with([](PlayerPose& p) {
             p.holding = true;
             p.running = true;
             p.runStepCount = 13;
         }),
         73},
        {"rising fast", with([](PlayerPose& p) {
             p.onGround = false;
             p.verticalSpeed = 3.01f;
         }),
         57},
        {"rising", with([](PlayerPose& p) {
             p.onGround = false;
             p.verticalSpeed = 3.0f;
         }),
         58},
        {"level", with([](PlayerPose& p) {
             p.onGround = false;
             p.verticalSpeed = 1.0f;
         }),
         59},
        {"falling", with([](PlayerPose& p) {
             p.onGround = false;
             p.verticalSpeed = -5.29f;
         }),
         60},
        {"flutter", with([](PlayerPose& p) {
             p.onGround = false;
             p.verticalSpeed = -5.3f;
         }),
         61},
        {"flutter 5 ticks on", with([](PlayerPose& p) {
             p.onGround = false;
             p.verticalSpeed = -9.0f;
             p.time = 5.0f / 60.0f + 0.001f;
         }),
         62},
        {"carrying in the air", with([](PlayerPose& p) {
             p.onGround = false;
             p.holding = true;
             p.verticalSpeed = -3.0f;
         }),
         79},
        {"walking into the exit", with([](PlayerPose& p) {
             // The exit walk picks its frame from the pose time.
             p.reachedExit = true;
             p.time = 25.0f / 60.0f * 0.5f;
         }),
         54},
    };
    // Each case name is printed on failure, so a broken rule points to its row.
    for (const PoseCase& c : cases)
        EXPECT_EQ(PlayerTokenView::selectFrame(c.pose), c.frame) << c.name;
}

// A player whose clock the test sets.
class ClockedPlayer : public ro2::PlayerToken {
public:
    explicit ClockedPlayer(const Vector3& facing) : PlayerToken(facing) {}
    void setAge(float t) { age_ = t; }
};

TEST(PlayerTokenView, DrawsTheFrameOfTheFacingBlockWithTheDamageTint)
{
    ViewRig rig;
    // Faces -x, which the view maps to direction block 2.
    auto player = boost::make_shared<ClockedPlayer>(Vector3(-1, 0, 0));
    player->setPosition({2, 1, 6});
    ro2::PlayerTokenView view;
    ASSERT_TRUE(view.loadResources(rig.device, rig.view));
    view.buildDrawingUnits(player, rig.device, rig.view);
    const auto sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    const int block = rig.view.getViewDirectionIndex({-1, 0, 0});
    EXPECT_EQ(block, 2);
    // The sprite id is the pose frame plus 45 per direction block. The scale is 1/45, and the
    // color starts untinted while no damage has been taken.
    EXPECT_EQ(sprites[0].id, PlayerTokenView::selectFrame(PlayerPose::of(*player)) + 45 * block);
    expectNear(sprites[0].position, {2, 1, 6});
    EXPECT_NEAR(sprites[0].scale, 1.0f / 45.0f, 1e-7f);
    EXPECT_EQ(sprites[0].mode, 0);
    expectNear(sprites[0].color, {1, 1, 1, 1});

    struct TintCase {
        float since;
        Vector4 color;
    };
    player->hurt(10, false, {}, false);
    // The tint holds from 0 s through 0.1 s after the hit and is gone by 0.15 s.
    for (const TintCase& c : {TintCase{0.0f, {1, 0.6f, 0.6f, 1}}, TintCase{0.1f, {1, 0.6f, 0.6f, 1}},
                              TintCase{0.15f, {1, 1, 1, 1}}, TintCase{3.0f, {1, 1, 1, 1}}}) {
        player->setAge(c.since);
        rig.clear();
        view.buildDrawingUnits(player, rig.device, rig.view);
        ASSERT_EQ(rig.sprites().size(), 1u);
        expectNear(rig.sprites()[0].color, c.color);
    }
    // Knocked back: tinted however long ago the hit was.
    player->hurt(10, true, {}, false);
    player->setAge(0.5f);
    EXPECT_TRUE(player->isShowingDamage());

    // Another class draws nothing.
    rig.clear();
    // Given an object of another class, the player view adds no drawing units.
    view.buildDrawingUnits(boost::make_shared<lumo::Apple>(), rig.device, rig.view);
    EXPECT_TRUE(rig.units().empty());
}

TEST(PlayerTokenView, LoadingPreparesTheBulletView)
{
    ViewRig rig;
    // Loading the player's view through the rig also puts a bullet view into the view cache under
    // the bullet's type id.
    auto view = rig.view.loadObjectView(rig.device, ro2::playerTokenTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<PlayerTokenView>(view));
    ASSERT_EQ(rig.view.getViewCache().count(ro2::playerMagicalBulletTypeId()), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ro2::PlayerMagicalBulletView>(
        rig.view.getViewCache().at(ro2::playerMagicalBulletTypeId())));
}

TEST(PlayerMagicalBulletView, OneGlowPerStepAndOneSparklePerRender)
{
    ViewRig rig;
    auto bullet = boost::make_shared<ro2::PlayerMagicalBullet>();
    bullet->setPosition({1, 2, 3});
    ro2::PlayerMagicalBulletView view;
    ASSERT_TRUE(view.loadResources(rig.device, rig.view));
    // One effect update adds the glow and one render adds the sparkle. The bullet itself adds no
    // drawing units.
    view.updateEffects(1.0f / 60.0f, bullet, rig.view);
    view.buildDrawingUnits(bullet, rig.device, rig.view);
    EXPECT_TRUE(rig.units().empty()); // only effects
    auto images = rig.images();
    ASSERT_EQ(images.size(), 2u);

    lumo::EffectAnimationImage* glow = images[0];
    lumo::EffectAnimationImage* sparkle = images[1];
    EXPECT_EQ(glow->getDuration(), 0.2f);
    EXPECT_EQ(glow->getFrame(), 230);
    expectNear(glow->getPosition(), {1, 2, 3});
    EXPECT_EQ(glow->getVelocity(), Vector3());
    EXPECT_EQ(glow->getAlpha(), 0.0f);
    // The glow sits on the bullet, does not move, starts fully transparent, and has a fixed size.
    EXPECT_NEAR(glow->getSize(), 0.023f, 1e-7f);

    EXPECT_EQ(sparkle->getDuration(), 0.2f);
    EXPECT_EQ(sparkle->getFrame(), 230);
    // The sparkle gets a random speed in [3.5, 10) and a random size in [1/256, 1/128).
    const float speed = length(sparkle->getVelocity());
    EXPECT_GE(speed, 3.5f);
    EXPECT_LT(speed, 10.0f);
    EXPECT_GE(sparkle->getSize(), 0.00390625f);
    EXPECT_LT(sparkle->getSize(), 0.0078125f);

    rig.view.updateEffects(0.01f);
    // After 0.01 s, the glow is half faded in because it takes 0.02 s to reach full alpha, while
    // the sparkle is already fully visible.
    EXPECT_NEAR(glow->getAlpha(), 0.5f, 1e-5f);   // up to 1 within 0.02 s
    EXPECT_NEAR(sparkle->getAlpha(), 1.0f, 1e-5f); // within 0.01 s
    // At 0.19 s both are still alive. One more 0.011 s passes their 0.2 s duration and removes
    // them both.
    rig.view.updateEffects(0.18f);
    EXPECT_EQ(rig.view.getEffects().size(), 2u);
    rig.view.updateEffects(0.011f);
    EXPECT_TRUE(rig.view.getEffects().empty());

    // Given an object that is not a bullet, the bullet view adds no effects on update or render.
    view.updateEffects(1.0f / 60.0f, boost::make_shared<lumo::Apple>(), rig.view);
    view.buildDrawingUnits(boost::make_shared<lumo::Apple>(), rig.device, rig.view);
    EXPECT_TRUE(rig.view.getEffects().empty());
}

} // namespace
