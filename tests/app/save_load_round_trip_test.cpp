// The whole program, twice, each run a process of its own: the first shows the
// scene, saves it to slot 0 through the save window and exits; the second
// loads slot 0 through the load window and stands where the first one left.
// Each run is this test program started again on one of the DISABLED_ tests
// below, which drive the program's windows with pointer input pushed to the
// main window.
#include "app/EngineAssembly.h"
#include "app/MainWindow.h"
#include "app/Ro2App.h"

#include "compat/testing/input.h"
#include "compat/testing/messagebox.h"
#include "compat/windows.h"
#include "platform/core/AppStartup.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "player/ClickCmdExecutor.h"
#include "player/SaveConfirmWindow.h"
#include "player/SaveWindow.h"
#include "player/UserCmdManager.h"
#include "scene/GraphArea.h"
#include "scene/ImageLayer.h"
#include "scene/ScreenArea.h"
#include "scene/LayerManager.h"
#include "script/Decoder.h"
#include "script/PauseState.h"
#include "script/VariableManager.h"
#include "tests/app/scene_kit.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/text_area_rig.h"
#include "text/TextAreaLayer.h"
#include "ui/compo/ScreenInputComponent.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using assemblykit::OptionValue;

namespace {

namespace fs = std::filesystem;

constexpr const char* kScenarioVariable = "RO2_ROUND_TRIP_SCENARIO";
// The settings and data folders of the round trip (a test program points its
// own at a folder of its own when it starts).
constexpr const char* kConfigVariable = "RO2_ROUND_TRIP_CONFIG";
constexpr const char* kDataVariable = "RO2_ROUND_TRIP_DATA";
// The value the first run puts into the game's first integer before it saves.
constexpr int32_t kMarker = 4242;
constexpr uint32_t kStepLimitMs = 60000;

fs::path posix(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return fs::path(path);
}

// ---- the runs ----

// One step of a run: done when it answers true; the next one starts then.
using Step = std::function<bool()>;

// The program with a driver on its main loop that works through the steps and
// closes the main window after the last one (or when time runs out).
class DrivenApp : public ro2::Ro2App, public nuvo::core::MainLoopTimeWaitObject {
public:
    bool onInit() override
    {
        if (!Ro2App::onInit())
            return false;
        getMainLoop().addTimeWaitObject(this);
        deadline_ = nuvo::core::getTimeNs() + uint64_t(kStepLimitMs) * 1000000u;
        return true;
    }
    uint32_t getWaitMilliseconds(uint64_t) override { return 20; }
    bool onLoop() override
    {
        while (next_ < steps.size() && steps[next_]())
            ++next_;
        if (next_ == steps.size() || nuvo::core::getTimeNs() > deadline_) {
            if (boost::shared_ptr<nuvo::core::Window> window = getMainWindow())
                window->destroy();
            return false;
        }
        return true;
    }
    size_t stepsDone() const { return next_; }

    // A left click at the centre of a component, pushed to the main window as
    // the pointer delivers it.
    void clickOn(const nuvo::imagecompo::Component* c)
    {
        nuvo::math::Point p(c->getRect().width / 2, c->getRect().height / 2);
        nuvo::imagecompo::Component::convertPoint(c, p, getAssembly().getScreenInputComponent().get());
        auto* raw = qel::rawWindowOf(getMainWindow().get());
        ASSERT_NE(raw, nullptr);
        compat::testing::pushMouseMove(raw->getHandle(), p.x, p.y);
        compat::testing::pushMouseButton(raw->getHandle(), 1, true, 1, p.x, p.y);
        compat::testing::pushMouseButton(raw->getHandle(), 1, false, 1, p.x, p.y);
    }

    qel::UserCmdSaveLoadWui* command(const char* name)
    {
        for (const qel::UserCmdPtr& c : getAssembly().getUserCmdManager()->getCommands())
            if (std::string(c->getName()) == name)
                return dynamic_cast<qel::UserCmdSaveLoadWui*>(c.get());
        return nullptr;
    }
    // The scene's text is shown in full and the script waits after it.
    bool sceneShown()
    {
        ro2::EngineAssembly& a = getAssembly();
        return a.getDefaultTextArea()->getShownCount() == std::string(assemblykit::kSceneText).size() &&
               a.getDecoder()->getCurrentCode() == assemblykit::kWaitCommand &&
               a.getDecoder()->getState() == qel::DecoderState::InCommand;
    }
    // Opens the window of "Save" or "Load", clicks slot 0, then the
    // confirmation's OK.
    void addSlotZeroSteps(const char* name)
    {
        steps.push_back([this, name] { return command(name)->execute(), true; });
        steps.push_back([this, name] {
            qel::SaveWindowWui* w = command(name)->getWindow();
            if (!w || !w->isOpen() || w->slotButtons[0]->getRect().width <= 0 || !w->slotButtons[0]->isEnabled())
                return false;
            clickOn(w->slotButtons[0]);
            return true;
        });
        steps.push_back([this, name] {
            qel::SaveWindowWui* w = command(name)->getWindow();
            if (!w || !w->getConfirmWindow() || w->getConfirmWindow()->okButton->getRect().width <= 0)
                return false;
            clickOn(w->getConfirmWindow()->okButton);
            return true;
        });
    }

    std::vector<Step> steps;

private:
    size_t next_ = 0;
    uint64_t deadline_ = 0;
};

struct RoundTripRun : ::testing::Test {
    assemblykit::ScopedMonitor monitor;
    std::string scenario;
    std::unique_ptr<testsupport::ScopedEnv> config;
    std::unique_ptr<testsupport::ScopedEnv> data;

    void SetUp() override
    {
        const char* path = std::getenv(kScenarioVariable);
        if (!path || !std::getenv(kConfigVariable) || !std::getenv(kDataVariable))
            GTEST_SKIP() << "runs only when started by the round trip";
        scenario = path;
        config = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", std::getenv(kConfigVariable));
        data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", std::getenv(kDataVariable));
        compat::testing::takeMessageBoxes();
        nuvo::core::setAppArgs({"-s", scenario});
    }
    ~RoundTripRun() override { nuvo::core::setAppArgs({}); }

    static int exitCodeOf(DrivenApp& app)
    {
        app.start();
        int code = app.getExitCode();
        if (app.hasInitFailed() && code == 0)
            code = 1;
        return code;
    }
};

TEST_F(RoundTripRun, DISABLED_SavesTheSceneToSlotZero)
{
    DrivenApp app;
    app.steps.push_back([&] { return app.sceneShown(); });
    app.steps.push_back([&] {
        app.getAssembly().getVariableManager()->setInt(0, kMarker);
        return true;
    });
    app.addSlotZeroSteps("Save");
    // Saved: the window is back to its idle state with slot 0 filled and the
    // latest slot set; the close button ends the command.
    app.steps.push_back([&] {
        qel::SaveWindowWui* w = app.command("Save")->getWindow();
        if (!w || w->getConfirmWindow() || w->getState() != qel::SaveWindowWui::Idle || qel::getLatestSlotId() != 0)
            return false;
        app.clickOn(w->closeButton);
        return true;
    });
    app.steps.push_back([&] { return app.command("Save")->getWindow() == nullptr && app.sceneShown(); });
    const size_t stepCount = app.steps.size();
    EXPECT_EQ(exitCodeOf(app), 0);
    EXPECT_EQ(app.stepsDone(), stepCount);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

TEST_F(RoundTripRun, DISABLED_LoadsSlotZeroAndStandsAtTheSameWait)
{
    // Outlives the program's decoder.
    struct EndListener : qel::DecoderListener {
        bool reachedEnd = false;
        void onDecoderStopped(qel::Decoder&, bool atEnd) override { reachedEnd = reachedEnd || atEnd; }
    } end;
    DrivenApp app;
    bool checked = false;
    app.steps.push_back([&] { return app.sceneShown(); });
    app.steps.push_back([&] {
        EXPECT_EQ(app.getAssembly().getVariableManager()->getInt(0), 0);
        EXPECT_EQ(qel::getLatestSlotId(), 0) << "read back from the registry at start";
        return true;
    });
    app.addSlotZeroSteps("Load");
    // A load closes the window and ends the command.
    app.steps.push_back([&] {
        if (app.command("Load")->getWindow() != nullptr || app.command("Load")->isRunning())
            return false;
        ro2::EngineAssembly& a = app.getAssembly();
        EXPECT_EQ(a.getVariableManager()->getInt(0), kMarker);
        EXPECT_EQ(a.getDecoder()->getCurrentCode(), assemblykit::kWaitCommand);
        EXPECT_EQ(a.getDecoder()->getState(), qel::DecoderState::InCommand);
        EXPECT_EQ(testsupport::TextScriptRig::text(*a.getDefaultTextArea()), assemblykit::kSceneText);
        EXPECT_EQ(a.getDefaultTextArea()->getShownCount(), std::string(assemblykit::kSceneText).size());
        auto* layer = dynamic_cast<qel::ImageLayer*>(a.getLayerManager()->getLayer(5).get());
        EXPECT_NE(layer, nullptr);
        if (layer) {
            EXPECT_EQ(layer->getParent(), a.getGraphArea().get());
        }
        checked = true;
        return true;
    });
    // The same wait for a click: a click on the screen ends it, the scene's
    // script runs to its end and the program ends with it.
    app.steps.push_back([&] {
        ro2::EngineAssembly& a = app.getAssembly();
        // Paused while the load window was open; waiting again once it has gone.
        if (a.getClickCmdExecutor()->getState() != qel::ClickCmdExecutor::kWaiting || a.getPauseState()->isPaused())
            return false;
        a.getDecoder()->addListener(&end);
        app.clickOn(a.getScreenArea().get());
        return true;
    });
    const size_t stepCount = app.steps.size();
    // The end of the script closes the program (this step may not be seen done).
    app.steps.push_back([&] { return end.reachedEnd; });
    EXPECT_EQ(exitCodeOf(app), 0);
    EXPECT_GE(app.stepsDone(), stepCount);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(end.reachedEnd);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

// ---- the round trip ----

bool registryInt(const char* name, DWORD& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof value;
    const bool found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                           ERROR_SUCCESS &&
                       type == REG_DWORD;
    RegCloseKey(key);
    return found;
}

struct SaveLoadRoundTrip : ::testing::Test {
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;

    // Runs this program on one test as a process of its own; answers its exit
    // status and keeps its output.
    int run(const std::string& test, const std::string& scenario, std::string& output)
    {
        const fs::path log = game.path() / (test + ".txt");
        // Not a shard of this run's tests: the one test, whatever shard runs this.
        std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT";
        command += " ASAN_OPTIONS=detect_leaks=0 RO2_HEADLESS=1";
        command += std::string(" ") + kConfigVariable + "=\"$XDG_CONFIG_HOME\"";
        command += std::string(" ") + kDataVariable + "=\"$XDG_DATA_HOME\"";
        command += std::string(" ") + kScenarioVariable + "='" + scenario + "'";
        command += " '" + fs::read_symlink("/proc/self/exe").string() + "' --gtest_also_run_disabled_tests";
        command += " --gtest_filter='RoundTripRun.DISABLED_" + test + "' > '" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        output = testsupport::readFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SaveLoadRoundTrip, ASceneSavedThroughTheSaveWindowIsLoadedByTheNextRun)
{
    testsupport::writeFileBytes((game.path() / "pictures.iar").string(), assemblykit::splitPictureArchive());
    testsupport::ZetBuilder builder = assemblykit::sceneBuilder(
        {{"SingleAppMutexName", OptionValue::string("ro2 round trip " + game.path().string())},
         assemblykit::saveWindowSizedMainWindow()});
    assemblykit::addStyleSheetImages(builder, game.path());
    const std::string scenario = builder.write(game, "game.zet").string();
    fs::path folder;
    {
        ro2::EngineAssembly probe;
        ASSERT_TRUE(probe.openScenario(scenario, "ro2sys", 5, 0));
        folder = posix(probe.resolveContextDirectory());
    }

    std::string output;
    ASSERT_EQ(run("SavesTheSceneToSlotZero", scenario, output), 0) << output;
    ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // A normal exit: the window's place and the slot last saved to are kept.
    DWORD value = 99;
    EXPECT_TRUE(registryInt("MainWindowPosX", value));
    ASSERT_TRUE(registryInt("LatestSlotId", value));
    EXPECT_EQ(value, 0u);
    std::vector<fs::path> saves;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".kzd")
            saves.push_back(e.path());
    ASSERT_EQ(saves.size(), 1u) << "slot 0 only";

    ASSERT_EQ(run("LoadsSlotZeroAndStandsAtTheSameWait", scenario, output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

    // With RO2_WRITE_ENGINE_SAVE_CORPUS set to a folder, the save is kept
    // there as a seed of the save fuzzer.
    if (const char* corpus = std::getenv("RO2_WRITE_ENGINE_SAVE_CORPUS"))
        fs::copy_file(saves[0], fs::path(corpus) / "round-trip-slot0.kzd", fs::copy_options::overwrite_existing);
}

} // namespace
