// Theme frames through the OpenGL-backed device: a Black field's blocks on
// black, and star quads landing on their screen pixels.
#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"
#include "platform/util/ContentContext.h"
#include "tests/field/view_fixtures.h"
#include "tests/render3d/D3DRig.h"

#include <boost/make_shared.hpp>

namespace {

using namespace lumo;
using d3drig::rgbAt;

// Writes a solid-colour w x h image to name.iar, with three bytes per pixel in b, g, r order and
// rows of w * 3 bytes.
void writeTexture(const std::filesystem::path& folder, const std::string& name, int w, int h, uint8_t b, uint8_t g,
                  uint8_t r)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) {
        pixels.push_back(b);
        pixels.push_back(g);
        pixels.push_back(r);
    }
    testsupport::IarArchive archive;
    archive.entries.push_back(testsupport::iarBitmap(0x01C, w, h, w * 3, pixels));
    const std::vector<uint8_t> bytes = testsupport::writeIar(archive);
    testsupport::writeFile(folder / (name + ".iar"), std::string(bytes.begin(), bytes.end()));
}

struct ThemePixels : d3drig::Rig {
    void SetUp() override
    {
        // Forced device results are cleared and a single 1024 x 768 monitor is set before the 800
        // x 600 window and the device are created.
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({d3drig::monitor(1024, 768)});
        log = boost::shared_ptr<d3drig::ReportLog>(new d3drig::ReportLog);
        nuvo::util::addReportOutput("d3d rig", log, 4);
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(800, 600);
        ASSERT_TRUE(window->create());
        start();
        // The sea stone texture is red over weak green and blue, and the stars texture is white;
        // the pixel checks below depend on these colours.
        writeTexture(dir.path(), "texture/vt_sea_block_stone1", 2, 2, 0x20, 0x20, 0xE0);
        writeTexture(dir.path(), "texture/vt_galaxy_stars", 4, 4, 0xFF, 0xFF, 0xFF);
        context = std::make_shared<nuvo::util::ContentContext>();
        // The rig owns the device, so the deleter does nothing.
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {}));
        nuvo::util::addLoadPath(context.get(), dir.path().string());
    }
    void TearDown() override
    {
        // The view and the context, which borrows the device, are released before the rig's own
        // teardown.
        view.reset();
        context.reset();
        d3drig::Rig::TearDown();
    }

    testsupport::TempDir dir;
    nuvo::util::ContentContextPtr context;
    std::unique_ptr<FieldView> view;
};

TEST_F(ThemePixels, BlackShowsItsBlocksOnBlack)
{
    // One block in front of the camera's resting focus.
    auto grid = boost::make_shared<MultiPlainGrid>();
    // A 3 x 3 plain of unit cells from (-1.5, -1.5, 0). Cell 4 is the middle one, spanning -0.5 to
    // 0.5 in x and y and 0 to 1 in z, so its centre is the (0, 0, 0.5) projected below.
    auto plain = boost::make_shared<FieldPlain>(3, 3, 1, 1.0f, 1.0f, 1.0f, -1.5f, -1.5f, 0.0f, 0u,
                                                Vector3{0, 0, 1});
    plain->getCells()[4] = 1;
    grid->add(plain);
    auto model = boost::shared_ptr<FieldModel>(new FieldModel(grid));
    model->setVisualThemeName("Black");
    view = std::make_unique<FieldView>(nullptr, context);
    // The model's "Black" overrides the "Galaxy" fallback.
    view->setFieldModel(model, 1, "Galaxy");
    ASSERT_TRUE(dynamic_cast<FieldVisualThemeBlack*>(view->getTheme().get()));
    ASSERT_TRUE(view->loadResources(*device));
    view->getCamera().snap();

    ASSERT_TRUE(device->beginScene());
    // A blue clear; the corner checks show the theme's background painted over it with black.
    device->clear(true, true, nuvo::image::Color(0xFF0000FFu));
    view->render(*device);
    ASSERT_TRUE(device->endScene());
    const nuvo::image::ImagePtr shot = view->getScreenShot();
    ASSERT_TRUE(shot);

    // The block's centre on screen.
    const auto& m = view->getViewProjectionMatrix().m;
    const Vector3 p{0.0f, 0.0f, 0.5f};
    // Row-vector multiply by the view projection. The result is then divided by w, and -1..1 is
    // mapped onto 800 x 600 with y flipped.
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    const int sx = static_cast<int>((x / w + 1.0f) * 400.0f);
    const int sy = static_cast<int>((1.0f - y / w) * 300.0f);
    ASSERT_TRUE(sx > 0 && sx < 800 && sy > 0 && sy < 600) << sx << ", " << sy;
    const uint32_t block = rgbAt(*shot, sx, sy);
    // A red channel above 0x60 and blue below red can only come from the red stone texture.
    EXPECT_GT(block >> 16 & 0xFF, 0x60u) << std::hex << block;
    EXPECT_LT(block & 0xFF, block >> 16 & 0xFF) << std::hex << block;
    // Black round it, the clear colour nowhere.
    EXPECT_EQ(rgbAt(*shot, 2, 2), 0u);
    EXPECT_EQ(rgbAt(*shot, 797, 597), 0u);
}

TEST_F(ThemePixels, StarsAre8By8PixelsAtTheirProjectedPoint)
{
    view = std::make_unique<FieldView>(nullptr, context);
    view->getCamera().snap();
    // The same projection themetest::aim builds, written out here for the real device.
    const Matrix4 projection =
        Matrix4::makePerspectiveFovLH(view->getCamera().getFieldOfView(), 600.0f / 800.0f, kSortNear, kSortFar);
    view->setViewProjection(nuvo::math::vecmath::mul(view->getCamera().getViewMatrix(), projection));
    FieldVisualThemeGalaxy galaxy;
    ASSERT_TRUE(galaxy.loadResources(*device, *view));
    ASSERT_TRUE(galaxy.getStarTexture());

    // A star straight ahead: top-left corner at the screen centre.
    const std::vector<Star> stars{{view->getCameraDirection(), 0}};
    ASSERT_TRUE(device->setViewport({0, 0, 800, 600}));
    ASSERT_TRUE(device->beginScene());
    device->clear(true, true, nuvo::image::Color(0xFF000000u));
    // The star quad is drawn alone, without the theme's background or blocks.
    drawStars(*device, *view, stars, galaxy.getStarTexture(), 189.0f);
    const nuvo::image::ImagePtr shot = device->getRenderTargetImage();
    ASSERT_TRUE(device->endScene());
    ASSERT_TRUE(shot);
    // The quad covers x 400 to 407 and y 300 to 307: its far corner is white, and the pixels just
    // past its right, bottom and left edges are black.
    EXPECT_EQ(rgbAt(*shot, 400, 300), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*shot, 407, 307), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*shot, 408, 303), 0u);
    EXPECT_EQ(rgbAt(*shot, 403, 308), 0u);
    EXPECT_EQ(rgbAt(*shot, 399, 303), 0u);
}

} // namespace
