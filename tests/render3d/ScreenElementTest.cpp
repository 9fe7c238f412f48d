/*
 * Tests Screen2DByRenderElement as one element of a RenderManager on the Direct3D test rig.
 * makeScreen registers three elements: a clear element, the screen, and a probe that captures the
 * render target, at priorities the tests rely on to run them in that order. frame() drops the
 * probe's last picture, requests a redraw and runs one loop. paint() fills the screen's image with
 * a known pattern, after which the tests call transfer (and present) before drawing. The tests
 * check the texture's size and format, blend states, scaling into a larger viewport, disabled and
 * textureless screens, refused creation, and input mapping.
 */
#include "render3d/Screen2DByRenderElement.h"

#include "D3DRig.h"

#include <cstdlib>

using namespace nuvo::d3d;
using d3drig::rgbAt;
using nuvo::math::Rect;
using nuvo::math::Size;

namespace {

// Clears colour and depth to opaque black, so every frame starts from the background that
// expectBlendedOverBlack assumes.
struct ClearElement : RenderElement {
    void render(RenderDevice& device) override { device.clear(true, true, nuvo::image::Color(0xFF000000u)); }
};

// Takes a picture of the render target after everything before it was drawn.
struct Probe : RenderElement {
    // Replaces the picture on each render, so after a frame it holds only that frame's target.
    void render(RenderDevice& device) override { picture = device.getRenderTargetImage(); }
    nuvo::image::ImagePtr picture;
};

// The rig supplies start(), device, profile, log, renderState and loseAndRestore; makeScreen must
// run before frame() or paint(), since both use manager and screen.
struct ScreenElementTest : d3drig::Rig {
    void makeScreen(bool alpha)
    {
        RenderDeviceD3D& d = start();
        manager = std::make_unique<RenderManager>(&d);
        screen = std::make_shared<Screen2DByRenderElement>(Rect{0, 0, 640, 480}, manager.get(), 0, alpha);
        // The priorities put the clear first, then the screen, then the probe, so the probe sees
        // the screen drawn over black.
        manager->addElement(std::make_shared<ClearElement>(), -9999999);
        manager->addElement(screen, 10000);
        manager->addElement(probe, 20000);
    }
    // One frame of the manager; the probe's picture of it.
    nuvo::image::ImagePtr frame()
    {
        // Without this reset, a picture from an earlier frame would still pass if the probe did
        // not run this time.
        probe->picture.reset();
        manager->requestRedraw();
        manager->onLoop();
        return probe->picture;
    }
    // Paints the screen image with a picture whose alpha varies from 255 down.
    void paint()
    {
        auto image = screen->getImage();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t* p = image->getPixelAddress(x, y);
                // At (10, 5) the bytes are 75, 15 and 10, with alpha 255 - 20 = 235 on a 4-byte
                // image.
                p[0] = static_cast<uint8_t>(x * 7 + y);
                p[1] = static_cast<uint8_t>(y * 3);
                p[2] = static_cast<uint8_t>(x);
                // Only a 4-byte image has an alpha byte; the opaque screen's image is written in
                // three channels only.
                if (image->getBytesPerPixel() == 4)
                    p[3] = static_cast<uint8_t>(255 - (x + 2 * y) % 256);
            }
    }
    // The screen and manager are released before the rig's own teardown runs.
    void TearDown() override
    {
        screen.reset();
        manager.reset();
        d3drig::Rig::TearDown();
    }

    std::unique_ptr<RenderManager> manager;
    std::shared_ptr<Screen2DByRenderElement> screen;
    // Created with the fixture and added to the manager only in makeScreen.
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
};

// Every pixel of the picture is the screen's pixel blended over black:
// exact where opaque, within 1 where blended.
void expectBlendedOverBlack(const nuvo::image::Image& picture, const nuvo::image::Image& screen)
{
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    int mismatches = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* s = screen.getPixelAddress(x, y);
            // A 3-byte image counts as fully opaque.
            const int alpha = screen.getBytesPerPixel() == 4 ? s[3] : 255;
            const uint32_t got = rgbAt(picture, x, y);
            for (int c = 0; c < 3; ++c) {
                // Rounded premultiplication: byte 200 at alpha 128 gives (25600 + 127) / 255 =
                // 100.
                const int expected = (s[c] * alpha + 127) / 255;
                // Byte c of the screen pixel is compared with byte c of rgbAt, counting from the
                // low byte.
                const int channel = static_cast<int>(got >> (8 * c) & 0xFF);
                const int tolerance = alpha == 255 ? 0 : 1;
                // Only the first four mismatches are reported, but every one is counted for the
                // final check.
                if (std::abs(channel - expected) > tolerance && ++mismatches < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << channel << " vs "
                                  << expected << " alpha " << alpha;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ScreenElementTest, AnAlphaScreenShowsOverTheClearedTarget)
{
    // This profile rounds texture sizes up to powers of two, which gives the 1024 x 512 checked
    // below.
    profile = d3drig::pow2Profile();
    makeScreen(true);
    EXPECT_TRUE(screen->needsFullRepaint());
    // Colour type 3 is the alpha screen's type; toD3DFormat maps it to A8R8G8B8, matching the
    // texture format checked below.
    EXPECT_EQ(screen->getImage()->getColorType(), 3);
    ASSERT_TRUE(screen->createTexture(*device));
    // Creating the texture clears the full-repaint need and also requests a redraw from the
    // manager.
    EXPECT_FALSE(screen->needsFullRepaint());
    EXPECT_TRUE(manager->isRedrawRequested());
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(screen->getWidth(), 640);
    EXPECT_EQ(screen->getHeight(), 480);

    auto& texture = dynamic_cast<TextureD3D&>(*screen->getTexture());
    EXPECT_EQ(texture.getActualSize(0), Size(1024, 512));
    EXPECT_EQ(texture.getContentSize(), Size(640, 480));
    EXPECT_EQ(texture.getActualD3DFORMAT(), D3DFMT_A8R8G8B8);

    // A fresh alpha screen is transparent: the frame stays black.
    auto blank = frame();
    ASSERT_TRUE(blank);
    // A sample from the middle stands for the whole blank frame.
    EXPECT_EQ(rgbAt(*blank, 320, 240), 0u);

    paint();
    // The painted image reaches the texture through transfer followed by present.
    screen->transfer();
    screen->present();
    auto picture = frame();
    ASSERT_TRUE(picture);
    expectBlendedOverBlack(*picture, *screen->getImage());
    // These are the states the frame leaves behind after the screen has drawn.
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(renderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(renderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(renderState(D3DRS_ZENABLE), 0u);

    // After a loss the texture comes back with the same picture, without a
    // repaint of the image.
    loseAndRestore();
    // The image was kept across the loss, so the rebuilt texture needs no repaint request.
    EXPECT_FALSE(screen->needsFullRepaint());
    auto again = frame();
    ASSERT_TRUE(again);
    expectBlendedOverBlack(*again, *screen->getImage());
}

TEST_F(ScreenElementTest, AnOpaqueScreenDrawsWithoutBlending)
{
    makeScreen(false);
    // Colour type 1 is the opaque screen's type, so expectBlendedOverBlack treats every pixel as
    // alpha 255 and allows no tolerance.
    EXPECT_EQ(screen->getImage()->getColorType(), 1);
    ASSERT_TRUE(screen->createTexture(*device));
    EXPECT_FALSE(screen->getTexture()->hasAlpha());
    paint();
    screen->transfer();
    auto picture = frame();
    ASSERT_TRUE(picture);
    expectBlendedOverBlack(*picture, *screen->getImage());
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), 0u);
}

// In a 1280 x 960 viewport each screen pixel must fill a 2 x 2 block, for example picture pixel
// (5, 3) matches image pixel (2, 1).
TEST_F(ScreenElementTest, ATwiceAsLargeViewportShowsEachPixelAsABlock)
{
    makeScreen(false);
    ASSERT_TRUE(screen->createTexture(*device));
    paint();
    screen->transfer();
    // The render target is twice the screen's size in each direction.
    auto target = device->createRenderableTexture({1280, 960}, 0, 1, nullptr);
    ASSERT_TRUE(target);
    ASSERT_TRUE(device->beginScene());
    ASSERT_TRUE(device->setRenderTargetTexture(target));
    EXPECT_EQ(device->getViewport(), Rect(0, 0, 1280, 960));
    device->clear(true, true, nuvo::image::Color(0xFF000000u));
    // The screen renders directly, outside the manager, into the texture target that is set.
    screen->render(*device);
    auto picture = device->getRenderTargetImage();
    device->restoreDefaultRenderTarget();
    ASSERT_TRUE(device->endScene());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 1280);
    const auto& image = *screen->getImage();
    int mismatches = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            if (rgbAt(*picture, x, y) != rgbAt(image, x / 2, y / 2) && ++mismatches < 5)
                ADD_FAILURE() << x << ", " << y;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ScreenElementTest, DisabledOrWithoutTextureNothingHappens)
{
    makeScreen(true);
    EXPECT_FALSE(screen->getTexture());
    screen->transfer(); // no texture: nothing
    // The texture is created while the screen is disabled, so the check below sees the repaint
    // still pending.
    screen->setEnabled(false);
    ASSERT_TRUE(screen->createTexture(*device));
    EXPECT_TRUE(screen->needsFullRepaint()); // present did nothing while disabled
    screen->setEnabled(true);
    // Once the screen is enabled again, present takes effect and clears the pending repaint.
    screen->present();
    EXPECT_FALSE(screen->needsFullRepaint());

    // A refused texture fails the creation with its report.
    for (int i = 0; i < 4; ++i)
        compat::testing::forceD3DResult("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    // The next four CheckDeviceFormat calls are forced to fail, so this second screen gets no
    // texture format at all.
    Screen2DByRenderElement other(Rect{0, 0, 640, 480}, manager.get(), 0, true);
    EXPECT_FALSE(other.createTexture(*device));
    EXPECT_TRUE(log->has("Failed to create texture for Screen2DByRenderElement."));
}

TEST_F(ScreenElementTest, TheInputMapsThroughTheFixedRectangle)
{
    makeScreen(true);
    auto* input = dynamic_cast<nuvo::screen2d::Screen2DInputByWindowFixedRect*>(screen->getInput());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getScreenRect(), Rect(0, 0, 640, 480));
    EXPECT_EQ(input->getScreenSize(), Size(640, 480));
    // The window rectangle equals the screen size here, so coordinates pass through unchanged.
    EXPECT_EQ(input->windowToScreen(100, 50), nuvo::math::Point(100, 50));

    nuvo::screen2d::Screen2DInputByWindowFixedRect half(Size{320, 240}, Rect{0, 0, 640, 480});
    // A 320 x 240 screen over a 640 x 480 window halves each coordinate: (100, 50) becomes (50,
    // 25).
    EXPECT_EQ(half.windowToScreen(100, 50), nuvo::math::Point(50, 25));
}

} // namespace
