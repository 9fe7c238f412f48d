/*
 * Tests FieldView::render against a device that records its calls and a theme that logs its own,
 * so a test can check the order of theme calls, the fans drawn for display sprites and how the
 * off-screen target is bound. RenderRig builds a model of three plains at x -2, 500 and 3 and
 * attaches a LogTheme that writes into the rig's themeLog. It also snaps the camera and fills all
 * 20 sprite slots with one 15 by 20 sprite. Each test renders a frame onto a ScreenDevice and then
 * reads the theme log or the device's call and draw lists.
 */
#include "field/FieldView.h"

#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using namespace lumo;
using recording::FakeTexture;

// Records each lighting, background, fog and plain call as a string in a vector owned by the
// caller, so one frame's whole call order can be compared. loadResources always succeeds and the
// light always points straight down.
struct LogTheme : FieldVisualTheme {
    explicit LogTheme(std::vector<std::string>* log) : log(log) {}
    bool loadResources(nuvo::d3d::RenderDevice&, FieldView&) override { return true; }
    Vector3 getLightDirection() const override { return {0, -1, 0}; }
    void setUpLights(nuvo::d3d::RenderDevice&, const Vector3&) override { log->push_back("lights"); }
    void drawBackground(nuvo::d3d::RenderDevice&, FieldView&) override { log->push_back("background"); }
    void drawPlain(nuvo::d3d::RenderDevice&, FieldView&, const boost::shared_ptr<FieldPlain>& plain) override
    {
        // Plains are told apart by the integer part of their bounds' min x, so the rig's plains
        // log as "plain -2", "plain 500" and "plain 3".
        log->push_back("plain " + std::to_string(static_cast<int>(plain->getBounds().min.x)));
    }
    void beginFog(nuvo::d3d::RenderDevice&, FieldView&) override { log->push_back("fog on"); }
    void endFog(nuvo::d3d::RenderDevice&, FieldView&) override { log->push_back("fog off"); }
    std::vector<std::string>* log;
};

// An 800 by 600 viewport whose render-target calls are logged as "target", "restore" and "copy".
struct ScreenDevice : fieldtest::StateDevice {
    nuvo::math::Rect getViewport() override { return {0, 0, 800, 600}; }
    bool setRenderTargetTexture(const std::shared_ptr<nuvo::d3d::Texture>&) override
    {
        log("target");
        // With bindWorks false this reports a failed bind of the off-screen texture, the case the
        // last render test checks.
        return bindWorks;
    }
    void restoreDefaultRenderTarget() override { log("restore"); }
    void drawTextureRect(const nuvo::math::Rect&, const std::shared_ptr<nuvo::d3d::Texture>&,
                         const nuvo::math::Rect&) override
    {
        log("copy");
    }
    bool bindWorks = true;
};

// Every argument except x is fixed, so plains differ only in where they stand along x; the min x
// of their bounds comes out as x, as the logged names show.
boost::shared_ptr<FieldPlain> plainAt(float x)
{
    return boost::make_shared<FieldPlain>(4, 4, 1, 1.0f, 1.0f, 1.0f, x, 0.0f, 0.0f, 0u, Vector3{0, 0, 1});
}

struct RenderRig {
    RenderRig()
    {
        auto grid = boost::make_shared<MultiPlainGrid>();
        grid->add(plainAt(-2));   // in front of the camera
        grid->add(plainAt(500));  // far off to the side
        grid->add(plainAt(3));
        // The model is kept so a test can change its preview and attach it again.
        model = boost::shared_ptr<FieldModel>(new FieldModel(grid));
        view.setFieldModel(model, 7, "");
        view.setTheme(std::make_shared<LogTheme>(&themeLog));
        view.getCamera().snap();
        view.setSpriteCount(20);
        SpriteEntry e;
        e.width = 15;
        e.height = 20;
        e.texture = std::make_shared<FakeTexture>("hud");
        // Every slot gets the same 15 by 20 "hud" sprite, so each display sprite drawn has that
        // size.
        for (int id = 0; id < 20; ++id)
            view.setSprite(id, e);
    }
    std::vector<std::string> themeLog;
    boost::shared_ptr<FieldModel> model;
    FieldView view;
};

TEST(FieldViewRender, WithoutThemeNothingIsDrawn)
{
    FieldView view;
    ScreenDevice device;
    view.render(device);
    // With no theme and no model, a frame makes no device call at all.
    EXPECT_TRUE(device.calls.empty());
}

TEST(FieldViewRender, ThemeCallsAndFrustumCulledPlains)
{
    RenderRig rig;
    ScreenDevice device;
    rig.view.render(device);
    // The plain at x 500 is culled and never drawn; the other two are drawn in the order they were
    // added, between fog on and fog off.
    EXPECT_EQ(rig.themeLog,
              (std::vector<std::string>{"lights", "background", "fog on", "plain -2", "plain 3", "fog off"}));
}

TEST(FieldViewRender, DisplaySpritesLandOnTheVirtualScreen)
{
    RenderRig rig;
    ScreenDevice device;
    rig.view.render(device);
    // Lays out each fan's raw vertex bytes as four floats of screen position and rhw, a 32-bit
    // colour and two texture coordinates.
    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v;
    };
    std::vector<std::vector<V>> fans;
    for (const auto& d : device.draws)
        if (d.kind == "fan")
            fans.push_back(d.as<V>());
    // Field label, three digits, time label, eight clock sprites.
    ASSERT_EQ(fans.size(), 13u);
    // The first label's corners are (503.5, 3.5) and (518.5, 23.5), which is 15 wide and 20 tall,
    // the sprite size set in the rig.
    EXPECT_FLOAT_EQ(fans[0][0].x, 503.5f);
    EXPECT_FLOAT_EQ(fans[0][0].y, 3.5f);
    EXPECT_FLOAT_EQ(fans[0][2].x, 518.5f);
    EXPECT_FLOAT_EQ(fans[0][2].y, 23.5f);
    // The three digits stand 15 apart (571.5, 586.5, 601.5), one sprite width each, with no gap
    // between them.
    EXPECT_FLOAT_EQ(fans[1][0].x, 571.5f);
    EXPECT_FLOAT_EQ(fans[2][0].x, 586.5f);
    EXPECT_FLOAT_EQ(fans[3][0].x, 601.5f);
    // Sprites are drawn in opaque white, so the texture shows unchanged.
    EXPECT_EQ(fans[0][0].c, 0xffffffffu);
}

TEST(FieldViewRender, OffscreenFrameIsCopiedOnlyWhenItWasBound)
{
    RenderRig rig;
    // Rendering into this texture makes each frame bind it, restore the default target and then
    // copy it to the screen.
    rig.view.setOffscreenTarget(std::make_shared<FakeTexture>("target"));
    ScreenDevice device;
    rig.view.render(device);
    // One frame gives exactly one bind, one restore and one copy.
    EXPECT_EQ(device.only("target").size(), 1u);
    EXPECT_EQ(device.only("restore").size(), 1u);
    EXPECT_EQ(device.only("copy").size(), 1u);

    // The same view renders again through a device whose bind fails. The default target is still
    // restored once, but nothing is copied.
    ScreenDevice failing;
    failing.bindWorks = false;
    rig.view.render(failing);
    EXPECT_EQ(failing.only("restore").size(), 1u);
    EXPECT_TRUE(failing.only("copy").empty());
}

TEST(FieldViewRender, DrawTimeStepFollowsTheModel)
{
    RenderRig rig;
    // Only the first preview argument, 1.0, is checked below, as the first frame's draw time step.
    rig.model->setPreview(1.0f, 30.0f, 0.5f, 0.0f);
    rig.view.setFieldModel(rig.model, 7, "");
    rig.view.setTheme(std::make_shared<LogTheme>(&rig.themeLog));
    ScreenDevice device;
    rig.view.render(device);
    // The first frame covers the preview time.
    EXPECT_FLOAT_EQ(rig.view.getDrawTimeStep(), 1.0f);
    // No step is counted as drawn on this first frame.
    EXPECT_EQ(rig.view.getDrawnStepCount(), 0);
}

TEST(FieldViewRender, ScreenShotWithoutTargetIsEmpty)
{
    FieldView view;
    // A view with no off-screen target gives an empty screenshot.
    EXPECT_FALSE(view.getScreenShot());
}

} // namespace
