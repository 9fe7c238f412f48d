/*
 * Checks the field view's frame logic without drawing anything: the heads-up display layout as a
 * list of screen sprites, the camera through the preview and the start of play, and the damage
 * gauges. Gauges come from a global creator that FrameRig installs before createGauges. The
 * creator records each FakeGauge so the tests can read back what the view set on it. The tests
 * drive the model with step and postEvent and then inspect the view.
 */
#include "field/BasicToken.h"
#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"
#include "field/PlainHolder.h"

#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using namespace lumo;

// A field object with unit bounds standing on y 0. Its plain is assigned directly by the test and
// is null until then. Every token reports the same default-constructed type id.
class Token : public BasicToken, public PlainHolder {
public:
    Token() : BasicToken(1.0f) { setBounds({-0.5f, 0, -0.5f, 0.5f, 1, 0.5f}); }
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id;
        return id;
    }
    boost::shared_ptr<FieldPlain> getCurrentPlain() const override { return plain; }
    boost::shared_ptr<FieldPlain> plain;
};

// Records what the view passes to a gauge. Its hold starts huge, so the target only lapses by time
// after setHoldTime has been called.
struct FakeGauge : FieldGauge {
    bool loadResources(nuvo::d3d::RenderDevice&) override { return true; }
    void setPosition(float x, float y) override
    {
        px = x;
        py = y;
    }
    void setDepth(float z) override { depth = z; }
    void setHoldTime(float s) override
    {
        hold = s;
        ++holdSets;
    }
    // Re-targeting the same object returns early, so the damage from the first event is kept and
    // later events only renew the hold.
    void setTarget(const FieldObjectPtr& o, uint32_t d) override
    {
        if (o == target.lock())
            return;
        target = o;
        damage = d;
    }
    FieldObjectPtr getTarget() const override { return target.lock(); }
    bool hasTarget() const override { return !target.expired(); }
    bool isTarget(const FieldObject* o) const override { return o && target.lock().get() == o; }
    // Counts the hold down by the step time and drops the target once it reaches zero or below.
    void update(float dt) override
    {
        hold -= dt;
        if (hold <= 0)
            target.reset();
    }
    void draw(nuvo::d3d::RenderDevice&) override {}
    void drawSmall(nuvo::d3d::RenderDevice&) override { ++smallDraws; }

    // A weak reference, so the gauge never keeps its target alive. Once the last owner lets go,
    // hasTarget turns false.
    boost::weak_ptr<FieldObject> target;
    uint32_t damage = 0;
    float px = 0, py = 0, depth = 0, hold = 1e30f;
    int holdSets = 0;
    int smallDraws = 0;
};

// Per the assertions, the layout is the label (id 14), three field-number digits, the clock mark
// (id 13), then eight clock sprites for MM:SS.hh. Digit d uses id d + 3, the colon id 1 and the
// decimal point id 2. For example, 30.01 gives 00:30.01, which is ids 3,3,1,6,3,2,3,4. Digits are
// 15 pixels apart, and each narrow separator advances the next sprite by 7.
TEST(HeadsUpDisplay, FieldNumberAndPlayTime)
{
    const Vector4 white{1, 1, 1, 1}, red{1, 0, 0, 1};
    auto hud = layoutHeadsUpDisplay(7, 30.01, false);
    ASSERT_EQ(hud.size(), 13u);
    EXPECT_EQ(hud[0], (ScreenSprite{14, 504, 4, white}));
    EXPECT_EQ(hud[1], (ScreenSprite{3, 572, 2, white}));
    EXPECT_EQ(hud[2], (ScreenSprite{3, 587, 2, white}));
    EXPECT_EQ(hud[3], (ScreenSprite{10, 602, 2, white}));
    EXPECT_EQ(hud[4], (ScreenSprite{13, 634, 4, white}));
    // 00:30.01
    const int digits[] = {3, 3, 1, 6, 3, 2, 3, 4};
    const float xs[] = {686, 701, 716, 723, 738, 753, 760, 775};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(hud[5 + i], (ScreenSprite{digits[i], xs[i], 2, white})) << i;

    // With field number -1 the label and its digits are left out, and the third argument true
    // appends sprite 15. That gives the mark, eight clock sprites and one more, 10 in all. At 30.0
    // the mark is red, while at 30.01 it was white.
    hud = layoutHeadsUpDisplay(-1, 30.0, true);
    ASSERT_EQ(hud.size(), 10u);
    EXPECT_EQ(hud[0].id, 13);
    EXPECT_EQ(hud[0].color, red);
    EXPECT_EQ(hud[9], (ScreenSprite{15, 720, 560, white}));

    // A negative time shows 00:00.00; 12:34.56 is laid out digit by digit.
    hud = layoutHeadsUpDisplay(-1, -5.0, false);
    for (int i : {1, 2, 4, 5, 7, 8})
        EXPECT_EQ(hud[i].id, 3) << i;
    // 754.56 seconds is 12:34.56, and field 123 puts digit 1 first and digit 3 third. In the clock
    // array, negative entries are literal separator ids and the others are digits offset by 3.
    hud = layoutHeadsUpDisplay(123, 754.56, false);
    EXPECT_EQ(hud[1].id, 1 + 3);
    EXPECT_EQ(hud[3].id, 3 + 3);
    const int clock[] = {1, 2, -1, 3, 4, -2, 5, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(hud[5 + i].id, clock[i] < 0 ? -clock[i] : clock[i] + 3) << i;
}

// The creator must be installed before createGauges, or no gauges are made. An empty theme name
// with field 3 leaves the view on its default theme. made keeps creation order: the player gauge
// first, then the top gauge.
struct FrameRig {
    FrameRig()
    {
        setFieldGaugeCreator([this] {
            auto g = std::make_shared<FakeGauge>();
            made.push_back(g);
            return g;
        });
        model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
        model->setPreview(2.0f / 60.0f, 40.0f, 0.8f, 1.0f);
        player = boost::make_shared<Token>();
        model->addObject(player);
        model->setPlayer(player);
        view.setFieldModel(model, 3, "");
        view.createGauges();
    }
    // The creator is global and captures this rig, so it is cleared before the rig goes. Later
    // tests then start with no creator.
    ~FrameRig() { setFieldGaugeCreator(nullptr); }

    std::vector<std::shared_ptr<FakeGauge>> made;
    boost::shared_ptr<FieldModel> model;
    boost::shared_ptr<Token> player;
    FieldView view;
};

TEST(FieldViewFrame, CameraPreviewsThenSnapsOnTheFirstPlayStepAndFollowsAfter)
{
    FrameRig rig;
    EXPECT_EQ(rig.view.getFieldNumber(), 3);
    // The field names no theme and neither does the caller: the default one.
    EXPECT_TRUE(std::dynamic_pointer_cast<FieldVisualThemeMoonNight>(rig.view.getTheme()));
    rig.model->step();
    EXPECT_TRUE(rig.model->isWaitingForStart());
    EXPECT_EQ(rig.view.getCamera().getTarget(), rig.player);
    // Mid-preview the eye is farther than the resting distance.
    EXPECT_GT(nuvo::math::vecmath::length(rig.view.getCameraPosition() - rig.player->getPosition()), 12.5f);

    // Turn the wanted direction; the step that starts play snaps to it.
    rig.player->plain = boost::make_shared<FieldPlain>(1, 4, 4, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0u,
                                                       Vector3{1, 0, 0});
    // A wanted direction along +x is in place, so this step starts play at clock 0 and the camera
    // takes that direction at once.
    rig.model->step();
    ASSERT_TRUE(rig.model->isPlaying());
    ASSERT_EQ(rig.model->getClockSeconds(), 0.0);
    EXPECT_EQ(rig.view.getCameraDirection(), rig.view.getCamera().getWantedDirection(0));

    // Afterwards it follows: a new wanted direction is approached, not taken.
    rig.player->plain = boost::make_shared<FieldPlain>(4, 4, 1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0u,
                                                       Vector3{0, 0, 1});
    // At 60 steps a second, one following step shrinks the remaining angle by exactly kTurnRate /
    // 60.
    const float before =
        nuvo::math::vecmath::angle(rig.view.getCameraDirection(), rig.view.getCamera().getWantedDirection(0));
    rig.model->step();
    EXPECT_NE(rig.view.getCameraDirection(), rig.view.getCamera().getWantedDirection(0));
    EXPECT_NEAR(nuvo::math::vecmath::angle(rig.view.getCameraDirection(), rig.view.getCamera().getWantedDirection(0)),
                before - FieldCamera::kTurnRate / 60.0f, 1e-4f);
}

TEST(FieldViewFrame, DamageEventsShowSmallGauges)
{
    FrameRig rig;
    // The top gauge sits at y 0.93333334.
    ASSERT_EQ(rig.made.size(), 2u);
    EXPECT_EQ(rig.made[0]->getTarget(), rig.player);
    EXPECT_FLOAT_EQ(rig.made[1]->py, 0.93333334f);
    auto boss = boost::make_shared<Token>();
    auto enemy = boost::make_shared<Token>();
    // Damage to the top gauge's target never opens an enemy gauge.
    rig.view.setTopGaugeTarget(boss);

    // Kind 17 is the damage kind here, and the last argument becomes the gauge's damage.
    rig.model->postEvent(FieldEvent(17, boss, nullptr, 9));
    rig.view.showDamageGauges(*rig.model);
    EXPECT_TRUE(rig.view.getEnemyGauges().empty());

    rig.model->postEvent(FieldEvent(17, enemy, nullptr, 5));
    rig.view.showDamageGauges(*rig.model);
    ASSERT_EQ(rig.view.getEnemyGauges().size(), 1u);
    // Every gauge comes from the rig's creator, so each one is a FakeGauge.
    auto* gauge = static_cast<FakeGauge*>(rig.view.getEnemyGauges()[0].get());
    EXPECT_EQ(gauge->damage, 5u);
    EXPECT_EQ(gauge->holdSets, 1);
    // Both events are still there: the boss one is ignored again and the
    // enemy's renews the hold instead of adding a gauge; a third kind is not
    // a damage event.
    rig.model->postEvent(FieldEvent(18, enemy, nullptr, 1));
    rig.view.showDamageGauges(*rig.model);
    EXPECT_EQ(rig.view.getEnemyGauges().size(), 1u);
    EXPECT_EQ(gauge->holdSets, 2);

    // Drawing: in front of the camera it is drawn, behind it not.
    rig.view.getCamera().snap();
    const auto projection = Matrix4::makePerspectiveFovLH(1.0471976f, 0.75f, 1.0f, 200.0f);
    rig.view.setViewProjection(nuvo::math::vecmath::mul(rig.view.getCamera().getViewMatrix(), projection));
    fieldtest::StateDevice device;
    enemy->setPosition({0, 0, 5});
    rig.view.drawEnemyGauges(device);
    EXPECT_EQ(gauge->smallDraws, 1);
    EXPECT_GT(gauge->depth, 0.0f);
    enemy->setPosition({0, 0, -30});
    rig.view.drawEnemyGauges(device);
    EXPECT_EQ(gauge->smallDraws, 1);

    // A gauge whose target is dropped is removed after the step.
    enemy.reset();
    rig.model->step();
    EXPECT_TRUE(rig.view.getEnemyGauges().empty());
}

// No creator is installed here, because each rig clears its own on destruction. So neither the
// player gauge nor any enemy gauge is made, even for a damage event.
TEST(FieldViewFrame, WithoutGaugeCreatorNoGauges)
{
    FieldView view;
    view.createGauges();
    EXPECT_FALSE(view.getPlayerGauge());
    auto model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
    view.setModel(model);
    model->postEvent(FieldEvent(17, boost::make_shared<Token>(), nullptr, 1));
    view.showDamageGauges(*model);
    EXPECT_TRUE(view.getEnemyGauges().empty());
}

} // namespace
