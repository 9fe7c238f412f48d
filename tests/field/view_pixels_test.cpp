// Whole frames of the field view through the OpenGL-backed device: the
// resources found by name, the heads-up display pixel by pixel, the exit
// door posed by its opening, the screenshot and a frame whose offscreen
// target could not be bound.
#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"

#include "image/IarReader.h"
#include "image/ImageBRGB.h"
#include "render3d/RenderManager.h"
#include "tests/field/view_fixtures.h"
#include "tests/support/picture_rig.h"

#include <boost/make_shared.hpp>

namespace {

using namespace lumo;
using d3drig::rgbAt;

// Clears to black, lights with white ambient light only.
struct ClearTheme : FieldVisualTheme {
    bool loadResources(nuvo::d3d::RenderDevice&, FieldView&) override
    {
        ++loads;
        return loadWorks;
    }
    Vector3 getLightDirection() const override { return {0, -1, 0}; }
    void setUpLights(nuvo::d3d::RenderDevice& device, const Vector3&) override
    {
        device.setAmbientLight({1, 1, 1, 1});
    }
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView&) override
    {
        device.clear(true, false, nuvo::image::Color(background));
    }
    void drawPlain(nuvo::d3d::RenderDevice&, FieldView&, const boost::shared_ptr<FieldPlain>&) override {}
    void beginFog(nuvo::d3d::RenderDevice&, FieldView&) override {}
    void endFog(nuvo::d3d::RenderDevice&, FieldView&) override {}
    int loads = 0;
    bool loadWorks = true;
    uint32_t background = 0xFF000000u;
};

// A device whose next binds of a render-target texture fail when asked.
class FlakyDevice : public nuvo::d3d::RenderDeviceD3D {
public:
    using RenderDeviceD3D::RenderDeviceD3D;
    bool setRenderTargetTexture(const std::shared_ptr<nuvo::d3d::Texture>& texture) override
    {
        if (failBinds > 0) {
            --failBinds;
            return false;
        }
        return RenderDeviceD3D::setRenderTargetTexture(texture);
    }
    int failBinds = 0;
};

struct ViewPixels : testsupport::PictureRig {
    std::unique_ptr<nuvo::d3d::RenderDeviceD3D> makeDevice() override
    {
        auto made = std::make_unique<FlakyDevice>(window);
        flaky = made.get();
        return made;
    }
    void SetUp() override
    {
        // The window is 800 x 600: the view's frame lands 1:1 on the back
        // buffer.
        PictureRig::SetUp();
        if (HasFatalFailure())
            return;
        fieldfixtures::writeViewResources(dir.path());
        openContext({dir.path()});
        model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
        view = std::make_unique<FieldView>(nullptr, context);
        theme = std::make_shared<ClearTheme>();
        attach(7);
        ASSERT_TRUE(view->loadResources(*device));
    }
    void TearDown() override
    {
        // Everything that holds device resources goes before the device.
        view.reset();
        PictureRig::TearDown();
    }
    void attach(int fieldNumber)
    {
        view->setFieldModel(model, fieldNumber, "");
        view->setTheme(theme);
    }
    // One frame as the render manager draws it; the screenshot after it.
    nuvo::image::ImagePtr frame() { return PictureRig::frame(*view); }
    nuvo::image::ImagePtr sprite(int id) const
    {
        return nuvo::image::readIarImageFile((dir / "img/actgame.iar").string().c_str(), id);
    }
    // The sprite's colour times the mask on exactly its rectangle, with its
    // hot spot at (x, y); black on the ring around it.
    void expectSprite(const nuvo::image::Image& shot, int id, int x, int y, uint32_t mask = 0xFFFFFF) const
    {
        SCOPED_TRACE("sprite " + std::to_string(id) + " at " + std::to_string(x) + ", " + std::to_string(y));
        const auto image = sprite(id);
        ASSERT_TRUE(image);
        const uint32_t colour = rgbAt(*image, 0, 0) & mask;
        const int left = x - image->originX, top = y - image->originY;
        for (int py = top - 1; py <= top + image->height; ++py)
            for (int px = left - 1; px <= left + image->width; ++px) {
                const bool inside = px >= left && px < left + image->width && py >= top && py < top + image->height;
                ASSERT_EQ(rgbAt(shot, px, py), inside ? colour : 0u) << px << ", " << py;
            }
    }
    // Screen pixel of a world point in the last frame.
    std::pair<int, int> project(const Vector3& p) const { return PictureRig::project(*view, p); }

    FlakyDevice* flaky = nullptr;
    testsupport::TempDir dir;
    boost::shared_ptr<FieldModel> model;
    std::unique_ptr<FieldView> view;
    std::shared_ptr<ClearTheme> theme;
};

TEST_F(ViewPixels, ResourcesAreFoundByNameAndSpritesPackedOnTheFirstFrame)
{
    EXPECT_EQ(theme->loads, 1);
    EXPECT_TRUE(view->getCubeModel());
    EXPECT_TRUE(view->getSphereModel());
    const std::string archive = view->getSpriteArchivePath();
    ASSERT_GE(archive.size(), 16u);
    EXPECT_EQ(archive.substr(archive.size() - 15), "img/actgame.iar");
    ASSERT_TRUE(view->getOffscreenTarget());
    EXPECT_EQ(view->getOffscreenTarget()->getContentSize(), (nuvo::math::Size{800, 600}));
    // Waiting in the packer until the first frame.
    EXPECT_FALSE(view->getSprite(3));
    frame();
    for (int id = 0; id < 16; ++id) {
        const SpriteEntry* s = view->getSprite(id);
        ASSERT_TRUE(s) << id;
        EXPECT_EQ(s->width, fieldfixtures::spriteWidth(id));
        EXPECT_EQ(s->height, fieldfixtures::kSpriteHeight);
    }
    EXPECT_EQ(view->getSprite(14)->originX, 1);
    EXPECT_EQ(view->getSprite(14)->originY, 2);
    // Past the archive's images there is nothing to draw.
    EXPECT_FALSE(view->getSprite(16));
    EXPECT_FALSE(view->getSprite(60));
}

TEST_F(ViewPixels, DisplayLandsOnExactPixels)
{
    model->setInvincible(true);
    const auto shot = frame();
    ASSERT_TRUE(shot);
    ASSERT_TRUE(dynamic_cast<nuvo::image::ImageBRGB*>(shot.get()));
    ASSERT_EQ(shot->width, 800);
    ASSERT_EQ(shot->height, 600);
    // Field 7: the label by its hot spot, then 0, 0, 7.
    expectSprite(*shot, 14, 504, 4);
    expectSprite(*shot, 3, 572, 2);
    expectSprite(*shot, 3, 587, 2);
    expectSprite(*shot, 10, 602, 2);
    // 10:00.00 left, white.
    expectSprite(*shot, 13, 634, 4);
    const int clock[] = {4, 3, 1, 3, 3, 2, 3, 3};
    const int xs[] = {686, 701, 716, 723, 738, 753, 760, 775};
    for (int i = 0; i < 8; ++i)
        expectSprite(*shot, clock[i], xs[i], 2);
    expectSprite(*shot, 15, 720, 560);
    // Nothing else was drawn.
    EXPECT_EQ(rgbAt(*shot, 400, 300), 0u);
    EXPECT_EQ(rgbAt(*shot, 10, 10), 0u);
}

TEST_F(ViewPixels, WithoutFieldNumberNoLabelAndTheClockTurnsRedAtThirtySeconds)
{
    attach(-1);
    // Play runs out 600 s after it started: step to 30.02 s left.
    while (std::floor(model->getRemainingTime() * 100.0 + 0.5) > 3002.0)
        model->step();
    auto shot = frame();
    for (int x = 490; x < 620; ++x)
        for (int y = 0; y < 12; ++y)
            ASSERT_EQ(rgbAt(*shot, x, y), 0u) << x << ", " << y;
    expectSprite(*shot, 13, 634, 4);
    expectSprite(*shot, 6, 723, 2);
    expectSprite(*shot, 5, 775, 2);

    model->step();
    ASSERT_EQ(std::floor(model->getRemainingTime() * 100.0 + 0.5), 3000.0);
    shot = frame();
    expectSprite(*shot, 13, 634, 4, 0xFF0000);
    expectSprite(*shot, 6, 723, 2, 0xFF0000);
    expectSprite(*shot, 3, 775, 2, 0xFF0000);

    // After the time is up: 00:00.00 in red, no mark.
    while (!model->isEnded())
        model->step();
    ASSERT_LE(model->getRemainingTime(), 0.0);
    shot = frame();
    for (int x : {686, 701, 723, 738, 760, 775})
        expectSprite(*shot, 3, x, 2, 0xFF0000);
    EXPECT_EQ(rgbAt(*shot, 722, 562), 0u);
}

TEST_F(ViewPixels, ExitDoorIsPosedByItsOpening)
{
    // A closed exit facing +z; the camera looks along +z at the origin, and
    // the door's x axis runs along -x, so opening slides it to the left.
    model->addExit(FieldExit(0, {0, 0, 0}, 2, 0, true, {0, 0, 1}));
    auto lit = [&](const nuvo::image::Image& shot, float x) {
        const auto [px, py] = project({x, 1.0f, -0.5f});
        return rgbAt(shot, px, py) != 0u;
    };
    // The camera snaps on the step that starts play.
    while (model->isWaitingForStart())
        model->step();
    ASSERT_EQ(model->getClockSeconds(), 0.0);
    auto shot = frame();
    EXPECT_TRUE(lit(*shot, 0.5f));
    EXPECT_TRUE(lit(*shot, -0.5f));
    EXPECT_FALSE(lit(*shot, -1.5f));

    FieldExit* exit = model->getExit(0);
    exit->open();
    exit->updateOpening(0.5f);
    shot = frame();
    EXPECT_FALSE(lit(*shot, 0.5f));
    EXPECT_TRUE(lit(*shot, -0.5f));
    EXPECT_TRUE(lit(*shot, -1.5f));
    EXPECT_FALSE(lit(*shot, -2.5f));

    exit->updateOpening(1.0f);
    shot = frame();
    EXPECT_FALSE(lit(*shot, -0.5f));
    EXPECT_TRUE(lit(*shot, -2.5f));
}

TEST_F(ViewPixels, ScreenShotIsTheLastFrameAndANewImageEachTime)
{
    theme->background = 0xFF204060u;
    const auto first = frame();
    EXPECT_EQ(rgbAt(*first, 400, 300), 0x204060u);
    theme->background = 0xFF608020u;
    const auto second = frame();
    EXPECT_EQ(rgbAt(*second, 400, 300), 0x608020u);
    EXPECT_EQ(rgbAt(*first, 400, 300), 0x204060u);
    const auto again = view->getScreenShot();
    EXPECT_NE(again, second);
    EXPECT_EQ(rgbAt(*again, 400, 300), 0x608020u);
    // The window shows the copied frame (the scene was presented).
    const auto shown = compat::testing::readWindow(d3d());
    ASSERT_EQ(shown.width, 800u);
    EXPECT_EQ(d3drig::texel32(shown, 400, 300) & 0xFFFFFFu, 0x608020u);
}

TEST_F(ViewPixels, FrameWhoseTargetCouldNotBeBoundIsNotHiddenByTheStaleOne)
{
    theme->background = 0xFF204060u;
    frame();
    // The next bind fails: the frame goes straight to the back buffer, and
    // the stale offscreen frame must not be copied over it.
    theme->background = 0xFF608020u;
    flaky->failBinds = 1;
    ASSERT_TRUE(device->beginScene());
    device->clear(true, true, nuvo::image::Color(0xFF0000FFu));
    view->render(*device);
    const auto backBuffer = device->getRenderTargetImage();
    ASSERT_TRUE(device->endScene());
    ASSERT_TRUE(backBuffer);
    EXPECT_EQ(rgbAt(*backBuffer, 400, 300), 0x608020u);
    // The screenshot still holds the last frame drawn into the target.
    EXPECT_EQ(rgbAt(*view->getScreenShot(), 400, 300), 0x204060u);
}

TEST_F(ViewPixels, FailingThemeStopsTheLoading)
{
    FieldView other(nullptr, context);
    auto failing = std::make_shared<ClearTheme>();
    failing->loadWorks = false;
    other.setTheme(failing);
    EXPECT_FALSE(other.loadResources(*device));
    EXPECT_FALSE(other.getCubeModel());
    EXPECT_FALSE(other.getOffscreenTarget());
    EXPECT_TRUE(other.getSpriteArchivePath().empty());
}

TEST_F(ViewPixels, MissingResourcesLeaveTheirPiecesEmpty)
{
    auto bare = std::make_shared<nuvo::util::ContentContext>();
    bare->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {}));
    testsupport::TempDir empty;
    nuvo::util::addLoadPath(bare.get(), empty.path().string());
    FieldView other(nullptr, bare);
    other.setTheme(std::make_shared<ClearTheme>());
    EXPECT_TRUE(other.loadResources(*device));
    EXPECT_FALSE(other.getCubeModel());
    EXPECT_FALSE(other.getSphereModel());
    EXPECT_TRUE(other.getSpriteArchivePath().empty());
    EXPECT_FALSE(other.getSprite(3));
    EXPECT_TRUE(other.getOffscreenTarget());

    // A damaged archive is no archive.
    testsupport::writeFile(empty / "img/actgame.iar", "iar \x02");
    FieldView damaged(nullptr, bare);
    damaged.setTheme(std::make_shared<ClearTheme>());
    EXPECT_TRUE(damaged.loadResources(*device));
    EXPECT_TRUE(damaged.getSpriteArchivePath().empty());

    // Without a theme the default one is made; its missing resources do not
    // fail the loading.
    FieldView themeless(nullptr, bare);
    EXPECT_TRUE(themeless.loadResources(*device));
    EXPECT_TRUE(std::dynamic_pointer_cast<FieldVisualThemeMoonNight>(themeless.getTheme()));
}

TEST_F(ViewPixels, SpritesPastTheFirst230AreLoadedOnRequestAndDrawableNextFrame)
{
    testsupport::TempDir big;
    fieldfixtures::writeSpriteArchive(big.path(), 232);
    auto bigContext = std::make_shared<nuvo::util::ContentContext>();
    nuvo::util::addLoadPath(bigContext.get(), big.path().string());
    FieldView other(nullptr, bigContext);
    other.setFieldModel(model, 7, "");
    other.setTheme(theme);
    ASSERT_TRUE(other.loadResources(*device));
    other.getCamera().snap();

    auto render = [&] {
        ASSERT_TRUE(device->beginScene());
        other.render(*device);
        ASSERT_TRUE(device->endScene());
    };
    render();
    EXPECT_TRUE(other.getSprite(229));
    EXPECT_FALSE(other.getSprite(230));
    // A request during play (as an object view makes it), and nothing for
    // an empty range or ids past the archive.
    other.loadSpriteImages(231, 230);
    other.loadSpriteImages(230, 1 << 30);
    EXPECT_FALSE(other.getSprite(230));
    render();
    ASSERT_TRUE(other.getSprite(230));
    ASSERT_TRUE(other.getSprite(231));
    EXPECT_EQ(other.getSprite(231)->width, 5);
    EXPECT_FALSE(other.getSprite(232));
    // Ids that have their entry are not read again.
    const SpriteEntry before = *other.getSprite(3);
    other.loadSpriteImages(0, 10);
    render();
    EXPECT_EQ(other.getSprite(3)->texture, before.texture);
    EXPECT_EQ(other.getSprite(3)->u, before.u);
}

TEST_F(ViewPixels, ArchiveClaimingMoreImagesThanItHoldsGivesThoseItHolds)
{
    testsupport::TempDir liar;
    testsupport::IarArchive archive;
    for (int id = 0; id < 4; ++id)
        archive.entries.push_back(fieldfixtures::spriteEntry(id));
    archive.count = 0x7FFFFFFFu;
    archive.capacity = 0x7FFFFFFFu;
    const std::vector<uint8_t> bytes = testsupport::writeIar(archive);
    testsupport::writeFile(liar / "img/actgame.iar", std::string(bytes.begin(), bytes.end()));
    auto liarContext = std::make_shared<nuvo::util::ContentContext>();
    nuvo::util::addLoadPath(liarContext.get(), liar.path().string());
    FieldView other(nullptr, liarContext);
    other.setTheme(theme);
    ASSERT_TRUE(other.loadResources(*device));
    other.loadObjectViews(*device, true); // no model: nothing
    ASSERT_TRUE(device->beginScene());
    other.render(*device);
    ASSERT_TRUE(device->endScene());
    other.setFieldModel(model, 7, "");
    other.setTheme(theme);
    other.getCamera().snap();
    ASSERT_TRUE(device->beginScene());
    other.render(*device);
    ASSERT_TRUE(device->endScene());
    EXPECT_TRUE(other.getSprite(3));
    EXPECT_FALSE(other.getSprite(4));
    EXPECT_FALSE(other.getSprite(229));
}

struct GaugeLog : FieldGauge {
    bool loadResources(nuvo::d3d::RenderDevice&) override
    {
        ++loads;
        return loadWorks;
    }
    void setPosition(float x, float y) override { position = {x, y, 0}; }
    void setDepth(float) override {}
    void setHoldTime(float) override {}
    void setTarget(const FieldObjectPtr& o, uint32_t) override { target = o; }
    FieldObjectPtr getTarget() const override { return target; }
    bool hasTarget() const override { return static_cast<bool>(target); }
    bool isTarget(const FieldObject* o) const override { return o && target.get() == o; }
    void update(float) override {}
    void draw(nuvo::d3d::RenderDevice&) override { ++draws; }
    void drawSmall(nuvo::d3d::RenderDevice&) override {}
    int loads = 0;
    bool loadWorks = true;
    int draws = 0;
    Vector3 position;
    FieldObjectPtr target;
};

TEST_F(ViewPixels, GaugesAreLoadedPlacedAndDrawnEveryFrame)
{
    std::vector<std::shared_ptr<GaugeLog>> made;
    bool failSecond = false;
    setFieldGaugeCreator([&] {
        auto g = std::make_shared<GaugeLog>();
        g->loadWorks = !(failSecond && made.size() == 1);
        made.push_back(g);
        return g;
    });
    FieldView other(nullptr, context);
    other.setFieldModel(model, 7, "");
    other.setTheme(theme);
    ASSERT_TRUE(other.loadResources(*device));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->loads, 1);
    EXPECT_EQ(made[1]->loads, 1);
    EXPECT_EQ(other.getPlayerGauge(), made[0]);
    EXPECT_FLOAT_EQ(made[0]->position.x, -0.92f);
    EXPECT_FLOAT_EQ(made[0]->position.y, -0.8933333f);
    EXPECT_FLOAT_EQ(made[1]->position.y, 0.93333334f);
    other.getCamera().snap();
    ASSERT_TRUE(device->beginScene());
    other.render(*device);
    ASSERT_TRUE(device->endScene());
    EXPECT_EQ(made[0]->draws, 1);
    EXPECT_EQ(made[1]->draws, 1);

    // A gauge whose resources fail is not shown; the view still loads.
    made.clear();
    failSecond = true;
    FieldView partial(nullptr, context);
    partial.setTheme(theme);
    EXPECT_TRUE(partial.loadResources(*device));
    EXPECT_TRUE(partial.getPlayerGauge());
    EXPECT_FALSE(partial.getTopGauge());
    EXPECT_TRUE(partial.getOffscreenTarget());
    setFieldGaugeCreator(nullptr);
}

// Whitens a rectangle after everything else, as the 2D screen would draw.
struct Overlay : nuvo::d3d::RenderElement {
    void render(nuvo::d3d::RenderDevice& device) override
    {
        const nuvo::math::Rect whole = device.getViewport();
        device.setViewport({10, 10, 20, 20});
        device.clear(true, false, nuvo::image::Color(0xFFFFFFFFu));
        device.setViewport(whole);
    }
};

struct ClearElement : nuvo::d3d::RenderElement {
    void render(nuvo::d3d::RenderDevice& device) override { device.clear(true, true, nuvo::image::Color(0xFF0000FFu)); }
};

TEST_F(ViewPixels, JoinedToTheRenderManagerItDrawsBetweenTheClearAndTheScreenAfterEveryStep)
{
    nuvo::d3d::RenderManager manager(device.get());
    auto shared = std::make_shared<FieldView>(&manager, context);
    shared->setFieldModel(model, 7, "");
    shared->setTheme(theme);
    ASSERT_TRUE(shared->loadResources(*device));
    manager.addElement(std::make_shared<Overlay>(), 10000);
    manager.addElement(shared, FieldView::kRenderOrder);
    manager.addElement(std::make_shared<ClearElement>(), -9999999);
    theme->background = 0xFF406080u;

    EXPECT_FALSE(manager.isRedrawRequested());
    model->step();
    EXPECT_TRUE(manager.isRedrawRequested());
    manager.onLoop();
    EXPECT_FALSE(manager.isRedrawRequested());
    const auto shown = compat::testing::readWindow(d3d());
    ASSERT_EQ(shown.width, 800u);
    EXPECT_EQ(d3drig::texel32(shown, 400, 300) & 0xFFFFFFu, 0x406080u);
    EXPECT_EQ(d3drig::texel32(shown, 15, 15) & 0xFFFFFFu, 0xFFFFFFu);

    manager.removeElement(shared);
    shared.reset();
    model->step(); // the view stopped listening when it went
}

} // namespace
