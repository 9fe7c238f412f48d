// The assembled engine on the main loop, headless: a scenario that creates an
// image layer with a picture, and the picture read back from the window.
#include "app/EngineAssembly.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/messagebox.h"
#include "image/IarReader.h"
#include "player/ContextSummarizerThumbnail.h"
#include "script/ContextSummarizers.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Clock.h"
#include "render3d/RenderDevice.h"
#include "render3d/RenderManager.h"
#include "render3d/Screen2DByRenderElement.h"
#include "scene/GraphArea.h"
#include "scene/ImageLayer.h"
#include "scene/LayerManager.h"
#include "scene/ScreenArea.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using assemblykit::gameOptions;
using testsupport::OptionValue;
using E = testsupport::Expr;

namespace {

constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;

// Ends the main loop once the condition holds or the time is up.
class LoopUntil : public nuvo::core::MainLoopTimeWaitObject {
public:
    LoopUntil(std::function<bool()> done, uint32_t limitMs)
        : done_(std::move(done)), deadline_(nuvo::core::getTimeNs() + uint64_t(limitMs) * 1000000u)
    {
    }
    uint32_t getWaitMilliseconds(uint64_t) override { return 10; }
    bool onLoop() override { return !done_() && nuvo::core::getTimeNs() < deadline_; }

private:
    std::function<bool()> done_;
    uint64_t deadline_;
};

// One pixel of the window in A8R8G8B8 memory order (blue, green, red).
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb windowPixel(const compat::testing::Pixels& shown, UINT x, UINT y)
{
    const uint8_t* p = shown.bytes.data() + shown.offset(x, y);
    return Rgb{p[2], p[1], p[0]};
}

struct EngineSceneTest : ::testing::Test {
    assemblykit::ScopedMonitor monitor;
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;

    EngineSceneTest() { compat::testing::takeMessageBoxes(); }
    ~EngineSceneTest() override { compat::testing::clearMessageBoxAnswers(); }

    // A 24-bit picture: the left half one colour, the right half another.
    std::string writePicture()
    {
        const int pitch = kPictureWidth * 3;
        std::vector<uint8_t> rows(static_cast<size_t>(pitch * kPictureHeight));
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                uint8_t* p = rows.data() + y * pitch + x * 3;
                const bool left = x < kPictureWidth / 2;
                p[0] = left ? 0x20 : 0xF0;
                p[1] = left ? 0x90 : 0x10;
                p[2] = left ? 0xE0 : 0x40;
            }
        testsupport::IarArchive archive;
        archive.entries.push_back(testsupport::iarBitmap(0x01C, kPictureWidth, kPictureHeight, pitch, rows));
        const std::string path = (game.path() / "pictures.iar").string();
        testsupport::writeFileBytes(path, testsupport::writeIar(archive));
        return path;
    }

    // The picture's colour at (x, y) as the engine's own reader decodes it.
    static Rgb decoded(const std::string& path, int x, int y)
    {
        nuvo::image::ImagePtr image = nuvo::image::readIarImageFile(path.c_str(), 0);
        EXPECT_TRUE(image);
        if (!image)
            return {};
        const uint32_t argb = image->getPixel(x, y);
        return Rgb{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
    }
};

TEST_F(EngineSceneTest, AnImageLayerWithAPictureIsShownInTheWindow)
{
    const std::string picture = writePicture();
    testsupport::ScriptAssembler code;
    // The graph area covers the screen; image layer 5 under it shows
    // resource 0 at (40, 30).
    code.cmd(160, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(320)}, {3, E::i(240)}});
    code.cmd(384, {{0, E::i(5)}, {16, E::i(0)}, {17, E::i(40)}, {18, E::i(30)}});
    code.end();
    testsupport::ZetBuilder builder;
    builder.options(gameOptions());
    builder.imageFile("picture", "file-iar", "pictures.iar", 0);
    builder.code(code);
    const std::string scenario = builder.write(game, "game.zet").string();

    ro2::EngineAssembly assembly;
    ASSERT_TRUE(assembly.openScenario(scenario, "ro2sys", 5, 0));
    assemblykit::WindowApp app(*assembly.getScenarioReader());
    ASSERT_TRUE(app.window);
    app.window->show();
    assembly.setOwner(&app);
    ASSERT_TRUE(assembly.createAndStart());
    ASSERT_TRUE(assembly.startScenarioCode());

    // The layer hangs under the graph area, inside the screen area.
    const Rgb left = decoded(picture, 4, 4);
    const Rgb right = decoded(picture, kPictureWidth - 4, 4);
    ASSERT_FALSE(left == right);
    compat::testing::Pixels shown;
    auto showsPicture = [&] {
        auto* layer = dynamic_cast<qel::ImageLayer*>(assembly.getLayerManager()->getLayer(5).get());
        if (layer == nullptr || assembly.getRenderDevice()->getSceneCount() < 2)
            return false;
        shown = compat::testing::readWindow(assembly.getRenderDevice()->getDevice());
        return shown.width == 320 && windowPixel(shown, 40 + 4, 30 + 4) == left;
    };
    LoopUntil loop(showsPicture, 10000);
    app.getMainLoop().addTimeWaitObject(&loop);
    app.getMainLoop().run();

    auto* layer = dynamic_cast<qel::ImageLayer*>(assembly.getLayerManager()->getLayer(5).get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), assembly.getGraphArea().get());
    ASSERT_EQ(shown.width, 320u);
    ASSERT_EQ(shown.height, 240u);
    // Both halves of the picture where the layer puts them, the background
    // around it.
    EXPECT_EQ(windowPixel(shown, 40 + 4, 30 + 4), left);
    EXPECT_EQ(windowPixel(shown, 40 + kPictureWidth - 4, 30 + kPictureHeight - 4), right);
    EXPECT_FALSE(windowPixel(shown, 20, 20) == left);
    EXPECT_FALSE(windowPixel(shown, 40 + kPictureWidth + 20, 30 + 4) == right);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());

    // A save slot's thumbnail is the screen scaled to 104 x 78: the picture
    // covers (40, 30) to (136, 94) of 320 x 240.
    nuvo::image::ImagePtr thumbnail = assembly.getThumbnailSummarizer()->captureImage();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->getFormat(), nuvo::image::kFormatRgb);
    ASSERT_EQ(thumbnail->width, 104);
    ASSERT_EQ(thumbnail->height, 78);
    auto thumbnailPixel = [&](int x, int y) {
        const uint32_t rgb = thumbnail->getPixel(x, y);
        return Rgb{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    };
    EXPECT_EQ(thumbnailPixel(20, 20), left);
    EXPECT_EQ(thumbnailPixel(38, 20), right);
    EXPECT_EQ(thumbnailPixel(3, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(thumbnailPixel(80, 60), (Rgb{0, 0, 0}));
}

} // namespace
