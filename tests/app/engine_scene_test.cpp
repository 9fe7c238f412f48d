// The assembled engine on the main loop, headless: a scenario that creates an
// image layer with a picture, and the picture read back from the window.
#include "app/EngineAssembly.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/messagebox.h"
#include "image/IarReader.h"
#include "game/stage/SaveThumbnail.h"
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
#include "script/Decoder.h"
#include "text/TextAreaLayer.h"
#include "text/TextHistoryBuffer.h"
#include "tests/app/assembly_kit.h"
#include "tests/app/scene_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/text_area_rig.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using assemblykit::gameOptions;
using testsupport::OptionValue;
using E = testsupport::Expr;

namespace {

using assemblykit::kPictureHeight;
using assemblykit::kPictureWidth;

// Ends the main loop once the condition holds or the time is up (a limit
// far above a normal run: a loaded machine with sanitizers is slow).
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

    std::string writePicture()
    {
        const std::string path = (game.path() / "pictures.iar").string();
        testsupport::writeFileBytes(path, assemblykit::splitPictureArchive());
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

    // The application outlives the assembly, as the program's does: the
    // assembly takes its objects out of the application's main loop.
    std::unique_ptr<assemblykit::WindowApp> owner;
    ro2::EngineAssembly assembly;
    ASSERT_TRUE(assembly.openScenario(scenario, "ro2sys", 5, 0));
    owner = std::make_unique<assemblykit::WindowApp>(*assembly.getScenarioReader());
    assemblykit::WindowApp& app = *owner;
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
    LoopUntil loop(showsPicture, 60000);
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

// Message text of the script reaches the screen: the default text area shows
// the characters one by one over the screen area while the picture stays, and
// the script stands at the wait that follows.
TEST_F(EngineSceneTest, MessageTextIsShownOnTheScreenBesideThePicture)
{
    const std::string picture = writePicture();
    const std::string scenario = assemblykit::sceneBuilder().write(game, "game.zet").string();

    // The application outlives the assembly, as the program's does: the
    // assembly takes its objects out of the application's main loop.
    std::unique_ptr<assemblykit::WindowApp> owner;
    ro2::EngineAssembly assembly;
    ASSERT_TRUE(assembly.openScenario(scenario, "ro2sys", 5, 0));
    owner = std::make_unique<assemblykit::WindowApp>(*assembly.getScenarioReader());
    assemblykit::WindowApp& app = *owner;
    ASSERT_TRUE(app.window);
    app.window->show();
    assembly.setOwner(&app);
    ASSERT_TRUE(assembly.createAndStart());
    ASSERT_TRUE(assembly.startScenarioCode());

    const std::string text = assemblykit::kSceneText;
    qel::textarealayer::TextAreaLayer& area = *assembly.getDefaultTextArea();
    const Rgb left = decoded(picture, 4, 4);
    // Bright pixels of the window in a rectangle.
    auto brightIn = [](const compat::testing::Pixels& pixels, UINT x0, UINT y0, UINT x1, UINT y1) {
        int count = 0;
        for (UINT y = y0; y < y1; ++y)
            for (UINT x = x0; x < x1; ++x) {
                const Rgb p = windowPixel(pixels, x, y);
                count += p.r > 0x80 && p.g > 0x80 && p.b > 0x80;
            }
        return count;
    };
    compat::testing::Pixels shown;
    auto showsText = [&] {
        if (area.getShownCount() < text.size() || assembly.getDecoder()->getCurrentCode() != assemblykit::kWaitCommand)
            return false;
        shown = compat::testing::readWindow(assembly.getRenderDevice()->getDevice());
        return shown.width == 320 && brightIn(shown, 0, 0, 160, 40) > 20 &&
               windowPixel(shown, assemblykit::kPictureX + 4, assemblykit::kPictureY + 4) == left;
    };
    LoopUntil loop(showsText, 60000);
    app.getMainLoop().addTimeWaitObject(&loop);
    app.getMainLoop().run();

    EXPECT_EQ(testsupport::TextScriptRig::text(area), text);
    EXPECT_EQ(area.getShownCount(), text.size());
    EXPECT_EQ(assembly.getDecoder()->getCurrentCode(), assemblykit::kWaitCommand);
    ASSERT_EQ(shown.width, 320u);
    // White glyphs at the top left of the text area, nothing beyond the end
    // of the line or below it, the picture where its layer puts it.
    EXPECT_GT(brightIn(shown, 0, 0, 160, 40), 20);
    EXPECT_EQ(brightIn(shown, 200, 0, 320, 40), 0);
    EXPECT_EQ(brightIn(shown, 0, 60, 190, 240), 0);
    EXPECT_EQ(windowPixel(shown, assemblykit::kPictureX + 4, assemblykit::kPictureY + 4), left);
    // The line went to the message history as well.
    EXPECT_TRUE(assembly.getTextHistory()->hasContent());
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

} // namespace
