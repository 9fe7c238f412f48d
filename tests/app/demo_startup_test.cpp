// The demo's first frames: the title comes out of black. Every frame the
// screen shows from the start until the title menu waits is at least as
// bright as the one before it, so the first picture with anything in it is
// the first step of the fade, never the finished title shown ahead of it.
#include "tests/app/engine_loop_kit.h"

#include "image/Image.h"
#include "player/SelectCmdExecutor.h"
#include "ui/screen2d/Screen2D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kChoiceWait = 112;

// The mean of the red, green and blue channels over a grid of the screen's pixels, 0..255.
double meanBrightness(const nuvo::image::Image& image)
{
    double sum = 0;
    int count = 0;
    for (int32_t y = 0; y < image.height; y += 5)
        for (int32_t x = 0; x < image.width; x += 5) {
            const uint32_t argb = image.getPixel(x, y);
            sum += double((argb >> 16) & 0xFF) + double((argb >> 8) & 0xFF) + double(argb & 0xFF);
            count += 3;
        }
    return count ? sum / count : 0.0;
}

struct DemoStartupTest : assemblykit::EngineLoopTest {};

TEST_F(DemoStartupTest, TheTitleFadesInFromBlackWithNoFrameShownAheadOfTheFade)
{
    ASSERT_TRUE(std::filesystem::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    startFile(RO2_DEMO_SCENARIO);
    nuvo::image::ImagePtr image = assembly->getScreen()->getImage();
    ASSERT_TRUE(image);

    // The brightness of each pass's picture, until the menu waits with the fade over.
    std::vector<double> seen;
    // The menu's choice follows the fade, which blocks the script while it runs.
    auto menuWaits = [&] {
        return waitingAt(kChoiceWait) && assembly->getSelectCmdExecutor()->getChoices().size() == 5;
    };
    ASSERT_TRUE(runUntil([&] {
        seen.push_back(meanBrightness(*image));
        return menuWaits();
    }));
    // A few more passes, so that the picture shows the finished fade.
    for (int i = 0; i < 5; ++i) {
        app->getMainLoop().run();
        seen.push_back(meanBrightness(*image));
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.front(), 1.0) << "the first picture is black";
    EXPECT_GT(seen.back(), 20.0) << "the title is shown in the end";
    // Each picture at least as bright as the last (a little noise allowed).
    double brightest = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_GE(seen[i], brightest - 1.0) << "pass " << i << " is darker than an earlier one (" << seen[i]
                                            << " after " << brightest << "): a picture was shown ahead of the fade";
        brightest = std::max(brightest, seen[i]);
    }
}

} // namespace
