// Whole frames of the field view through the OpenGL-backed device: the
// resources found by name, the heads-up display pixel by pixel, the exit
// door posed by its opening, the screenshot and a frame whose offscreen
// target could not be bound.
#include "field/FieldView.h"

#include "image/IarReader.h"
#include "image/ImageBRGB.h"
#include "platform/util/ContentContext.h"
#include "tests/field/view_fixtures.h"
#include "tests/render3d/D3DRig.h"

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

struct ViewPixels : d3drig::Rig {
    void SetUp() override
    {
        d3drig::Rig::SetUp();
        // The view's 800 x 600 frame lands 1:1 on the window.
        window->setContentSize(800, 600);
        flaky = new FlakyDevice(window);
        device.reset(flaky);
        ASSERT_TRUE(device->create()) << device->getErrorText();
        fieldfixtures::writeViewResources(dir.path());
        context = std::make_shared<nuvo::util::ContentContext>();
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {}));
        nuvo::util::addLoadPath(context.get(), dir.path().string());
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
        context.reset();
        d3drig::Rig::TearDown();
    }
    void attach(int fieldNumber)
    {
        view->setFieldModel(model, fieldNumber, "");
        view->setTheme(theme);
    }
    // One frame as the render manager draws it; the screenshot after it.
    nuvo::image::ImagePtr frame()
    {
        EXPECT_TRUE(device->beginScene());
        device->clear(true, true, nuvo::image::Color(0xFF0000FFu));
        view->render(*device);
        EXPECT_TRUE(device->endScene());
        return view->getScreenShot();
    }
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
    std::pair<int, int> project(const Vector3& p) const
    {
        const auto& m = view->getViewProjectionMatrix().m;
        const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        return {static_cast<int>(std::lround((x / w + 1.0f) * 400.0f)),
                static_cast<int>(std::lround((1.0f - y / w) * 300.0f))};
    }

    FlakyDevice* flaky = nullptr;
    testsupport::TempDir dir;
    nuvo::util::ContentContextPtr context;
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

    // Without a theme and without themes built in, nothing is loaded of one
    // and nothing is drawn.
    FieldView themeless(nullptr, bare);
    EXPECT_TRUE(themeless.loadResources(*device));
    EXPECT_FALSE(themeless.getTheme());
}

} // namespace
