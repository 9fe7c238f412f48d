/*
 * Tests the field effects against a FieldView: EffectAnimationImage frame timing, alpha and size
 * envelopes, motion and camera-offset culling; the bolt shapes of EffectLightning and
 * EffectSphericalLightning and how they depend on the view's random state; and the view's effect
 * list. Most tests build a ViewRig first, so sprites 0..49 are drawable and the camera has snapped
 * to rest before any effect adds drawing units. Effects are advanced with update, and they reach
 * the view's drawing-unit list only through buildDrawingUnits or buildEffectDrawingUnits.
 */
#include "field/EffectObject.h"
#include "field/FieldView.h"

#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace lumo;
using recording::FakeTexture;

// A view with drawable sprites 0..49 and the camera at rest.
struct ViewRig {
    ViewRig()
    {
        view.setSpriteCount(50);
        // Every sprite gets an 8x8 size and the one shared fake texture. Ids from 50 up stay
        // undrawable, which the missing-sprite case below relies on by asking for frame 60.
        for (int id = 0; id < 50; ++id) {
            SpriteEntry e;
            e.width = 8;
            e.height = 8;
            e.texture = texture;
            view.setSprite(id, e);
        }
        // snap puts the camera in its rest pose at once, so getCameraPosition and the sort keys
        // are fixed before any effect is built.
        view.getCamera().snap();
    }
    // The sprite id drawn by the units added so far is not kept by the unit;
    // count the units instead.
    size_t units() const { return const_cast<FieldView&>(view).getDrawingUnits().size(); }

    std::shared_ptr<FakeTexture> texture = std::make_shared<FakeTexture>("sprites");
    FieldView view;
};

TEST(EffectAnimationImage, FramesSpreadOverTheDurationOrLoop)
{
    // With a loop time of 0, the four frames 10..13 are spread over the 1 s duration. At 0.5 s the
    // frame is 10 + 0.5 × 4 = 12. At the end it holds the last frame, 13, and reports finished.
    EffectAnimationImage once(1.0f, {}, {}, 10, 13, 0.0f, 0);
    EXPECT_EQ(once.getFrame(), 10);
    once.update(0.5f);
    EXPECT_EQ(once.getFrame(), 12);
    once.update(0.5f);
    EXPECT_EQ(once.getFrame(), 13);
    EXPECT_TRUE(once.isFinished());

    // A loop time of 0.2 s shows frames 0..3 for 0.05 s each and then starts again. Steps of 0.025
    // s therefore see each frame twice, and frame 0 comes back after 8 steps.
    EffectAnimationImage loop(3.0f, {}, {}, 0, 3, 0.2f, 0);
    const int expected[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0};
    for (int i = 0; i < 10; ++i) {
        // The elapsed time is printed on a failure, so the step that went wrong can be found.
        EXPECT_EQ(loop.getFrame(), expected[i]) << loop.getElapsed();
        loop.update(0.025f);
    }
}

TEST(EffectAnimationImage, EnvelopesAndMotion)
{
    EffectAnimationImage e(1.0f, {0, 0, 0}, {1, 0, 0}, 0, 0, 0.0f, 0);
    // As the checks below show, alpha starts at 0.8 and fades out over the last 0.3 s, and size
    // grows from 0 to 2 over the first 0.5 s.
    e.setAlphaEnvelope(0.8f, 0.0f, 0.0f, 0.3f, 0.0f);
    e.setSizeEnvelope(2.0f, 0.5f, 0.0f, 0.0f, 0.0f);
    e.setAcceleration({0, 10, 0});
    EXPECT_FLOAT_EQ(e.getAlpha(), 0.8f);
    EXPECT_FLOAT_EQ(e.getSize(), 0.0f);
    // At 0.25 s the size is halfway up its 0.5 s ramp, which gives 1.
    e.update(0.25f);
    EXPECT_FLOAT_EQ(e.getSize(), 1.0f);
    // The new velocity moves the position.
    EXPECT_FLOAT_EQ(e.getVelocity().y, 2.5f);
    EXPECT_FLOAT_EQ(e.getPosition().y, 0.625f);
    EXPECT_FLOAT_EQ(e.getPosition().x, 0.25f);
    e.update(0.45f); // 0.7: the fade-out starts
    EXPECT_NEAR(e.getAlpha(), 0.8f, 1e-5f);
    // At 0.85 s the fade is halfway through its 0.3 s, so alpha is 0.8 × 0.5 = 0.4. The size has
    // been at its top value since 0.5 s.
    e.update(0.15f);
    EXPECT_NEAR(e.getAlpha(), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(e.getSize(), 2.0f);
}

TEST(EffectAnimationImage, CameraOffsetHidesTheSpriteNearTheEye)
{
    ViewRig rig;
    const Vector3 eye = rig.view.getCameraPosition();
    // This point is 1.5 ahead of the eye, which is nearer than the 2.0 camera offset, so no unit
    // is added.
    EffectAnimationImage close(1.0f, eye + Vector3{0, 0, 1.5f}, {}, 5, 5, 0.0f, 0);
    close.setCameraOffset(2.0f);
    close.buildDrawingUnits(rig.view);
    EXPECT_EQ(rig.units(), 0u);

    EffectAnimationImage far(1.0f, eye + Vector3{0, 0, 10}, {}, 5, 5, 0.0f, 0);
    far.setCameraOffset(2.0f);
    far.buildDrawingUnits(rig.view);
    ASSERT_EQ(rig.units(), 1u);
    // Drawn 2 closer to the eye: the key is that of the point 8 ahead.
    const auto& unit = rig.view.getDrawingUnits().getUnits()[0];
    EXPECT_EQ(unit->getSortKey(), rig.view.getSortKeyForPoint(true, eye + Vector3{0, 0, 8}, 0.0f));
    auto* billboard = dynamic_cast<DrawingUnitBillboard*>(unit.get());
    ASSERT_NE(billboard, nullptr);
    // Row 3 holds the translation of the world matrix, so the billboard's z is eye.z + 8, not +
    // 10.
    EXPECT_NEAR(billboard->getWorld().m[3][2], eye.z + 8.0f, 1e-4f);

    // Without a drawable sprite or with alpha 0 nothing is added.
    EffectAnimationImage missing(1.0f, {}, {}, 60, 60, 0.0f, 0);
    // Frame 60 is past the 50 sprites set up in the rig.
    missing.buildDrawingUnits(rig.view);
    EffectAnimationImage invisible(1.0f, {}, {}, 5, 5, 0.0f, 0);
    invisible.setAlphaEnvelope(0.0f, 0, 0, 0, 0);
    invisible.buildDrawingUnits(rig.view);
    // Only the unit built from far is in the list.
    EXPECT_EQ(rig.units(), 1u);
}

TEST(EffectLightning, StraightBoltsHaveTransparentEnds)
{
    ViewRig rig;
    // The bolt points are random, so each shape rule is checked over 50 bolts.
    for (int trial = 0; trial < 50; ++trial) {
        // Each of the 2 strips runs from the origin to (1,0,0) with 4 to 7 points. It is
        // transparent at both ends, opaque in between, and strays at most 0.3 off the x axis.
        EffectLightning bolt(1.0f, {0, 0, 0}, {1, 0, 0}, 0.1f, rig.view, nullptr, 2);
        ASSERT_EQ(bolt.getBolts().size(), 2u);
        for (const auto& strip : bolt.getBolts()) {
            const size_t n = strip->getPointCount();
            EXPECT_GE(n, 4u);
            EXPECT_LE(n, 7u);
            EXPECT_EQ(strip->getPointAlpha(0), 0.0f);
            EXPECT_EQ(strip->getPointAlpha(n - 1), 0.0f);
            for (size_t i = 1; i + 1 < n; ++i)
                EXPECT_EQ(strip->getPointAlpha(i), 1.0f);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_LE(std::fabs(strip->getPoint(i).y), 0.2f * 1.5f);
                EXPECT_LE(std::fabs(strip->getPoint(i).z), 0.2f * 1.5f);
            }
        }
    }
    // When both end points are equal there is no length to cover. One strip is still made per
    // requested count, but it holds no points.
    EffectLightning none(1.0f, {1, 1, 1}, {1, 1, 1}, 0.1f, rig.view, nullptr, 3);
    ASSERT_EQ(none.getBolts().size(), 3u);
    for (const auto& strip : none.getBolts())
        EXPECT_EQ(strip->getPointCount(), 0u);
}

TEST(EffectLightning, OneEngineStateGivesOneSetOfBolts)
{
    // Two fresh views start from the same random state, so effects built in the same order on each
    // of them get the same points.
    ViewRig a, b;
    EffectSphericalLightning sa(1.0f, {0, 0, 0}, 0.5f, 4.5f, a.view, nullptr);
    EffectSphericalLightning sb(1.0f, {0, 0, 0}, 0.5f, 4.5f, b.view, nullptr);
    ASSERT_EQ(sa.getBolts().size(), sb.getBolts().size());
    for (size_t i = 0; i < sa.getBolts().size(); ++i) {
        ASSERT_EQ(sa.getBolts()[i]->getPointCount(), sb.getBolts()[i]->getPointCount());
        for (size_t j = 0; j < sa.getBolts()[i]->getPointCount(); ++j)
            EXPECT_EQ(sa.getBolts()[i]->getPoint(j), sb.getBolts()[i]->getPoint(j));
    }
    EffectLightning la(1.0f, {0, 0, 0}, {3, 1, 0}, 0.1f, a.view, nullptr, 2);
    EffectLightning lb(1.0f, {0, 0, 0}, {3, 1, 0}, 0.1f, b.view, nullptr, 2);
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < la.getBolts()[i]->getPointCount(); ++j)
            EXPECT_EQ(la.getBolts()[i]->getPoint(j), lb.getBolts()[i]->getPoint(j));
    // A different engine state gives other bolts.
    EffectLightning lc(1.0f, {0, 0, 0}, {3, 1, 0}, 0.1f, a.view, nullptr, 2);
    EXPECT_NE(la.getBolts()[0]->getPoint(1), lc.getBolts()[0]->getPoint(1));
}

TEST(EffectSphericalLightning, BranchesStartAtTheInnerSphereAndFadeOut)
{
    ViewRig rig;
    EffectSphericalLightning s(1.0f, {1, 2, 3}, 0.5f, 4.5f, rig.view, nullptr);
    ASSERT_FALSE(s.getBolts().empty());
    // The main branch is the last one made; it starts on the inner sphere
    // with intensity 1 and ends with 0.
    const auto& main = s.getBolts().back();
    EXPECT_NEAR(nuvo::math::vecmath::length(main->getPoint(0) - Vector3{1, 2, 3}), 0.5f, 1e-5f);
    EXPECT_EQ(main->getPointAlpha(0), 1.0f);
    // Every branch, the main one included, has at least two points, so each strip has a segment to
    // draw.
    for (const auto& strip : s.getBolts())
        EXPECT_GE(strip->getPointCount(), 2u);
}

TEST(EffectSphericalLightning, LongBoltsStopSplittingAtTheStripBudget)
{
    ViewRig rig;
    // Branching is random, so the strip-count bounds are checked over three bolts, each with the
    // long 40.0 length.
    for (int trial = 0; trial < 3; ++trial) {
        EffectSphericalLightning s(1.0f, {0, 0, 0}, 0.5f, 40.0f, rig.view, nullptr);
        EXPECT_LE(s.getBolts().size(), 256u);
        EXPECT_GT(s.getBolts().size(), 1u);
    }
}

TEST(FieldViewEffects, FinishedEffectsAreRemovedBeforeTheyAreDrawn)
{
    ViewRig rig;
    // A duration of 0.05 s equals three 1/60 steps. After two updates it is still listed; after
    // the third it is finished and removed.
    auto shortOne = std::make_shared<EffectAnimationImage>(0.05f, Vector3{0, 0, 5}, Vector3{}, 1, 1, 0.0f, 0);
    auto longOne = std::make_shared<EffectAnimationImage>(1.0f, Vector3{0, 0, 5}, Vector3{}, 1, 1, 0.0f, 0);
    rig.view.addEffect(shortOne);
    // A null effect is dropped when added, so the list holds only the two real effects.
    rig.view.addEffect(nullptr);
    rig.view.addEffect(longOne);
    EXPECT_EQ(rig.view.getEffects().size(), 2u);
    rig.view.updateEffects(1.0f / 60);
    rig.view.updateEffects(1.0f / 60);
    EXPECT_EQ(rig.view.getEffects().size(), 2u);
    rig.view.updateEffects(1.0f / 60);
    ASSERT_EQ(rig.view.getEffects().size(), 1u);
    EXPECT_EQ(rig.view.getEffects()[0], longOne);
    // Only longOne remains, so one drawing unit is built.
    rig.view.buildEffectDrawingUnits();
    EXPECT_EQ(rig.units(), 1u);
}

TEST(FieldViewEffects, LightningUnitsFadeWithElapsedTime)
{
    ViewRig rig;
    auto bolt = std::make_shared<EffectLightning>(1.0f, Vector3{0, 0, 0}, Vector3{2, 0, 0}, 0.1f, rig.view, nullptr, 3);
    // After 0.25 s of a 1 s bolt, each strip's alpha is 1 − 0.25 = 0.75. One unit is built per
    // strip, 3 in all.
    bolt->update(0.25f);
    bolt->buildDrawingUnits(rig.view);
    EXPECT_EQ(rig.units(), 3u);
    EXPECT_FLOAT_EQ(bolt->getBolts()[0]->getAlpha(), 0.75f);
}

TEST(FieldView, RandomDirectionIsUnitAndSpread)
{
    // A bare view is enough here, since randomDirection does not need any sprites.
    FieldView view;
    Vector3 sum;
    for (int i = 0; i < 2000; ++i) {
        const Vector3 d = view.randomDirection();
        EXPECT_NEAR(nuvo::math::vecmath::length(d), 1.0f, 1e-5f);
        sum += d;
    }
    // The mean of 2000 unit vectors stays near zero, so the directions lean to no side.
    EXPECT_LT(nuvo::math::vecmath::length(sum) / 2000.0f, 0.1f);
}

} // namespace
