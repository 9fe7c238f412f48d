// The demo that the build writes beside the program, played end to end.
//
// Each run is a process of its own (this test program started again on the
// hidden test DemoRun.DISABLED_PlayInThisProcess), so that a later run starts
// from the files alone. Inside it, a driver on the main loop plays a script of
// steps: it waits for a state of the engine, then captures a frame or lets
// the play go on. Frames are the 2D screen's composed image, box-averaged to
// 200 x 150 and compared with the PPM references beside this file: equal when
// 99 % of the pixels differ by at most 16 in every channel. Time runs on
// compat's manual clock, advanced by the driver on every pass of the main
// loop, so that what a frame shows does not hang on the machine's speed. With
// RO2_DEMO_REWRITE_REFERENCES=1 the references are written anew instead (look
// at them before committing them).
#include "app/Ro2App.h"

#include "compat/testing/clock.h"
#include "compat/testing/messagebox.h"
#include "image/Image.h"
#include "platform/core/AppStartup.h"
#include "platform/core/MainLoop.h"
#include "scene/ImageLayer.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/Decoder.h"
#include "script/ZetReader.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/settings_sandbox.h"
#include "ui/screen2d/Screen2D.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBoxWidth = 200;
constexpr int kBoxHeight = 150;
constexpr int kTolerance = 16;
constexpr double kRequiredShare = 0.99;
// A run that has not ended by then (real time) has hung: the driver ends it and fails.
constexpr uint32_t kRunLimitMs = 90 * 1000;
// Manual time added on each pass of the main loop.
constexpr uint32_t kPassMs = 10;

const char* const kResultVariable = "RO2_DEMO_RESULT";
const char* const kHomeVariable = "RO2_DEMO_HOME";

// A small RGB picture: the frame the tests compare.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Frame boxAverage(const nuvo::image::Image& image)
{
    Frame out;
    out.width = kBoxWidth;
    out.height = kBoxHeight;
    out.rgb.assign(size_t(kBoxWidth) * kBoxHeight * 3, 0);
    const int bw = image.width / kBoxWidth, bh = image.height / kBoxHeight;
    if (bw < 1 || bh < 1)
        return out;
    for (int by = 0; by < kBoxHeight; ++by)
        for (int bx = 0; bx < kBoxWidth; ++bx) {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    const uint32_t argb = image.getPixel(bx * bw + x, by * bh + y);
                    sum[0] += (argb >> 16) & 0xFF;
                    sum[1] += (argb >> 8) & 0xFF;
                    sum[2] += argb & 0xFF;
                }
            uint8_t* p = out.rgb.data() + (size_t(by) * kBoxWidth + size_t(bx)) * 3;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((sum[c] + uint32_t(bw * bh) / 2) / uint32_t(bw * bh));
        }
    return out;
}

bool writePpm(const fs::path& path, const Frame& frame)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(frame.rgb.data()), std::streamsize(frame.rgb.size()));
    return bool(out);
}

bool readPpm(const fs::path& path, Frame& frame)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> frame.width >> frame.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        frame.width != kBoxWidth || frame.height != kBoxHeight)
        return false;
    in.get();
    frame.rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
    in.read(reinterpret_cast<char*>(frame.rgb.data()), std::streamsize(frame.rgb.size()));
    return bool(in);
}

// The share of pixels whose channels all differ by at most the tolerance.
double shareAlike(const Frame& a, const Frame& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0.0;
    size_t alike = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        bool close = true;
        for (size_t c = 0; c < 3; ++c)
            close = close && std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) <= kTolerance;
        alike += close ? 1 : 0;
    }
    return double(alike) / double(a.rgb.size() / 3);
}

fs::path referencePath(const std::string& name)
{
    return fs::path(RO2_SOURCE_ROOT) / "tests" / "app" / ("demo_" + name + ".ppm");
}

// Compares a captured frame with its reference (or rewrites the reference).
void checkFrame(const std::string& name, const Frame& captured)
{
    const fs::path reference = referencePath(name);
    const char* rewrite = std::getenv("RO2_DEMO_REWRITE_REFERENCES");
    if (rewrite != nullptr && std::string(rewrite) == "1") {
        EXPECT_TRUE(writePpm(reference, captured)) << reference;
        return;
    }
    Frame expected;
    ASSERT_TRUE(readPpm(reference, expected)) << "no reference " << reference;
    const double share = shareAlike(captured, expected);
    if (share < kRequiredShare) {
        const fs::path seen = fs::temp_directory_path() / ("demo_" + name + ".seen.ppm");
        writePpm(seen, captured);
        ADD_FAILURE() << "frame " << name << ": only " << share * 100.0 << " % of the pixels match " << reference
                      << "; the frame seen is " << seen
                      << " (after a deliberate change of the demo or of what the engine shows of it, run the test "
                         "with RO2_DEMO_REWRITE_REFERENCES=1 and review the new reference)";
    }
}

// Stands in for the choice command while the engine has none: it holds the
// script where the player would choose until the driver aborts it, as the
// driver aborts a real selection.
class ChoiceStandIn : public qel::CodeCmdExecutor {
public:
    int32_t getCmdCode(int32_t index) override { return index == 0 ? 112 : 0; }
    void execute(int32_t, qel::CodeReader& reader, qel::Decoder& decoder) override
    {
        reader.skipParams();
        decoder_ = &decoder;
    }
    void pauseCommand() override {}
    void resumeCommand() override {}
    void feedCommand() override {}
    void abortCommand() override
    {
        if (qel::Decoder* decoder = decoder_) {
            decoder_ = nullptr;
            decoder->finishCommand(true);
        }
    }
    void saveRunningCommand(nuvo::io::OutputStream&) override {}
    void restoreRunningCommand(nuvo::io::InputStream&, int32_t, qel::CodeReader&, qel::Decoder& decoder,
                               bool) override
    {
        decoder_ = &decoder;
    }


private:
    qel::Decoder* decoder_ = nullptr;
};

// The script of one run, played from the main loop.
class Driver : public nuvo::core::MainLoopTimeWaitObject {
public:
    // The driver outlives the application whose loop calls it.
    void attach(ro2::Ro2App& app)
    {
        app_ = &app;
        deadline_ = compat::testing::realTimeMs() + kRunLimitMs;
    }

    uint32_t getWaitMilliseconds(uint64_t) override { return 1; }

    bool onLoop() override
    {
        compat::testing::advanceManualTime(kPassMs);
        if (compat::testing::realTimeMs() > deadline_) {
            qel::Decoder* d = app_->getAssembly().getDecoder().get();
            ADD_FAILURE() << "the run did not end in time; last step: " << step_ << "; decoder state "
                          << (d ? int(d->getState()) : -1) << ", command " << (d ? d->getCurrentCode() : -9)
                          << ", at " << (d ? d->getReader().getPosition() : -1);
            deadline_ = UINT32_MAX;
            if (auto window = app_->getMainWindow())
                window->destroy();
            return true;
        }
        ro2::EngineAssembly& assembly = app_->getAssembly();
        qel::Decoder* decoder = assembly.getDecoder().get();
        if (decoder == nullptr)
            return true;
        if (!standInChecked_) {
            standInChecked_ = true;
            if (decoder->findExecutor(112) == nullptr) {
                standIn_ = std::make_unique<ChoiceStandIn>();
                decoder->addExecutor(standIn_.get());
            }
        }
        if (step_ == "title")
            title(assembly, *decoder);
        return true;
    }

    std::string step_ = "title";
    bool titleSeen_ = false;

private:
    // The title menu waits for the player: capture it once the screen's
    // painter has had two passes of the main loop over the finished title,
    // then let the script go on.
    void title(ro2::EngineAssembly& assembly, qel::Decoder& decoder)
    {
        const bool waiting = decoder.getState() == qel::DecoderState::InCommand && decoder.getCurrentCode() == 112;
        if (!waiting)
            return;
        titleSeen_ = true;
        if (++passesAtTitle_ < 3)
            return;
        checkTitleLayers(assembly);
        nuvo::image::ImagePtr image = assembly.getScreen()->getImage();
        EXPECT_TRUE(image);
        if (image) {
            EXPECT_EQ(image->width, 800);
            EXPECT_EQ(image->height, 600);
            checkFrame("title", boxAverage(*image));
        }
        // No choice is made: the selection ends without one, and the script
        // ends the program as it does when nobody chooses.
        step_ = "after title";
        if (qel::CodeCmdExecutor* choice = decoder.getCurrentExecutor())
            choice->abortCommand();
    }

    static void checkTitleLayers(ro2::EngineAssembly& assembly)
    {
        const qel::ZetReader& reader = *assembly.getScenarioReader();
        struct Expected {
            int32_t layer;
            const char* resource;
        };
        for (const Expected& e : {Expected{0, "title_background"}, Expected{1, "title_emblem"}}) {
            auto* layer = dynamic_cast<qel::ImageLayer*>(assembly.getLayerManager()->getLayer(e.layer).get());
            ASSERT_NE(layer, nullptr) << "graph layer " << e.layer;
            EXPECT_EQ(int32_t(layer->getValue(0)), reader.findResource(e.resource)) << e.resource;
        }
    }

    ro2::Ro2App* app_ = nullptr;
    uint32_t deadline_ = 0;
    bool standInChecked_ = false;
    std::unique_ptr<ChoiceStandIn> standIn_;
    int passesAtTitle_ = 0;
};

// One run in a process of its own: the result file gets the exit code, the
// steps reached and every report at levels 1 and 2.
struct RunResult {
    int status = -1;
    int exitCode = -1;
    std::string lastStep;
    std::vector<std::string> reports;
    std::string output;
};

RunResult runChild(const fs::path& home, const fs::path& folder)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path result = folder / "result.txt";
    const fs::path output = folder / "output.txt";
    fs::remove(result);
    const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kResultVariable) +
                                "='" + result.string() + "' " + kHomeVariable + "='" + home.string() + "' '" +
                                self.string() +
                                "' --gtest_also_run_disabled_tests --gtest_filter=DemoRun.DISABLED_PlayInThisProcess > '" +
                                output.string() + "' 2>&1";
    RunResult r;
    r.status = std::system(command.c_str());
    std::ifstream in(result);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("exit ", 0) == 0)
            r.exitCode = std::atoi(line.c_str() + 5);
        else if (line.rfind("step ", 0) == 0)
            r.lastStep = line.substr(5);
        else if (line.rfind("report ", 0) == 0)
            r.reports.push_back(line.substr(7));
    }
    std::ifstream log(output);
    std::stringstream text;
    text << log.rdbuf();
    r.output = text.str();
    return r;
}

TEST(DemoRun, DISABLED_PlayInThisProcess)
{
    const char* resultPath = std::getenv(kResultVariable);
    ASSERT_NE(resultPath, nullptr) << "run by DemoPlay only";
    std::unique_ptr<testsupport::ScopedEnv> config, data;
    if (const char* home = std::getenv(kHomeVariable)) {
        config = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (fs::path(home) / "config").string());
        data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", (fs::path(home) / "data").string());
    }
    assemblykit::ScopedMonitor monitor;
    compat::testing::takeMessageBoxes();
    testsupport::ReportCapture reports;

    nuvo::core::setAppArgs({"-s", RO2_DEMO_SCENARIO});
    int exitCode = -1;
    std::string lastStep;
    Driver driver;
    compat::testing::setManualTime(compat::testing::realTimeMs());
    {
        ro2::Ro2App app;
        driver.attach(app);
        app.getMainLoop().addTimeWaitObject(&driver);
        app.start();
        exitCode = app.getExitCode();
        if (app.hasInitFailed() && exitCode == 0)
            exitCode = 1;
    }
    compat::testing::clearManualTime();
    lastStep = driver.step_;
    EXPECT_TRUE(driver.titleSeen_) << "the title menu never waited for the player";
    nuvo::core::setAppArgs({});
    std::ofstream out(resultPath, std::ios::trunc);
    out << "exit " << exitCode << "\nstep " << lastStep << "\n";
    for (const std::string& text : reports.texts())
        out << "report " << text << "\n";
    for (const compat::testing::MessageBoxRecord& box : compat::testing::takeMessageBoxes())
        out << "report box " << box.caption << ": " << box.text << "\n";
}

TEST(DemoPlay, TheProgramOpensTheDemoAndReachesTheTitleMenu)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    const RunResult run = runChild(home.path(), folder.path());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.lastStep, "after title") << run.output;
    std::string reports;
    for (const std::string& text : run.reports)
        reports += text + "\n";
    EXPECT_EQ(reports, "") << "reports at levels 1 and 2";
    // The run kept its settings and its system context in the home it was given.
    EXPECT_TRUE(fs::exists(home.path() / "config" / "ro2" / "registry.ini"));
}

TEST(DemoPlay, StringResourceOneNamesTheDemoBesideTheProgram)
{
    nuvo::core::setAppArgs({});
    ro2::Ro2App app;
    app.loadDefaultScenarioPath();
    const fs::path path = app.getScenarioPath();
    EXPECT_EQ(path.filename(), "demo.zet");
    EXPECT_EQ(path.parent_path().filename(), "demo");
    // The build places the demo beside the program, where the same text finds it.
    EXPECT_TRUE(fs::exists(fs::path(RO2_DEMO_SCENARIO).parent_path().parent_path() / "demo" / "demo.zet"));
}

} // namespace
