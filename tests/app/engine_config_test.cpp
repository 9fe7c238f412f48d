// The configuration window in the assembled engine: the "Config" command
// opens it over the whole screen tree with the engine paused, its widgets
// change the setting items at once, and what the player chose is there again
// after a restart.
#include "player/ConfigWindow.h"

#include "compat/testing/registry.h"
#include "media/sound/AudioManager.h"
#include "platform/keys/KeyMap.h"
#include "player/UserSettingManager.h"
#include "scene/GraphArea.h"
#include "script/ExecSpeed.h"
#include "script/PauseState.h"
#include "text/UserMessageSpeed.h"
#include "tests/app/engine_loop_kit.h"
#include "tests/field/report_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using assemblykit::gameOptions;
using testsupport::OptionValue;
using E = testsupport::Expr;

namespace {

constexpr int32_t kWaitCommand = 60;
constexpr int32_t kLongWaitMs = 3600000;

template <class T = nuvo::wui::UIComponent>
T* findWidget(nuvo::imagecompo::Component* from, const std::string& id)
{
    for (nuvo::imagecompo::Component* c : from->getChildren()) {
        auto* w = dynamic_cast<nuvo::wui::UIComponent*>(c);
        if (w && w->getId() == id)
            if (T* t = dynamic_cast<T*>(w))
                return t;
        if (T* t = findWidget<T>(c, id))
            return t;
    }
    return nullptr;
}

struct EngineConfigTest : assemblykit::EngineLoopTest {
    static testsupport::ScriptAssembler waitAnHour()
    {
        testsupport::ScriptAssembler code;
        code.text("Settings");
        code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
        code.end();
        return code;
    }
    static OptionValue s(const char* text) { return OptionValue::string(text); }

    // A user-defined check box on a general page of the window, on a screen
    // the window of the built-in style sheet fits in.
    static std::vector<std::pair<std::string, OptionValue>> flagOnAPage()
    {
        return {
            assemblykit::saveWindowSizedMainWindow(),
            {"SettingItemAny",
             OptionValue::map({{"Items", OptionValue::tuple({OptionValue::map({{"Id", s("flag")},
                                                                               {"Title", s("A flag")},
                                                                               {"Type", s("IntBool")}})})}})},
            {"ConfigWindow",
             OptionValue::map({{"Tabs", OptionValue::tuple({OptionValue::map(
                                            {{"Name", s("Settings")},
                                             {"Type", s("General")},
                                             {"Items", OptionValue::tuple({s("flag"), s("VisualEffect")})}})})}})},
        };
    }

    // As the player drags the window a little; then the time for the
    // settings' next look, which writes its place.
    void moveWindowAndLetItBeWritten()
    {
        const nuvo::math::Point p = app->window->getPosition();
        SetWindowPos(handle(), nullptr, p.x + 11, p.y + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        runUntil([] { return false; }, 700);
    }
    // The boxes since the last look, and how many of them say that the
    // settings could not be saved (all with the cause and the file).
    static size_t settingsBoxes(const char* cause)
    {
        const std::string headline = nuvo::util::translate(
            "The settings could not be saved: the settings changed in this session are not kept.");
        size_t count = 0;
        for (const compat::testing::MessageBoxRecord& box : compat::testing::takeMessageBoxes()) {
            if (box.text.find(headline) == std::string::npos)
                continue;
            ++count;
            EXPECT_NE(box.text.find(nuvo::util::translate(cause)), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("/ro2/registry.ini]"), std::string::npos) << box.text;
        }
        return count;
    }

    // The window's widget once it has its size.
    template <class T>
    T* shownWidget(qel::UserCmdConfigWui& config, const std::string& id)
    {
        T* widget = nullptr;
        runUntil([&] {
            qel::ConfigWindowWui* w = config.getWindow();
            widget = w ? findWidget<T>(w, id) : nullptr;
            return widget && widget->getRect().width > 0;
        });
        return widget;
    }
};

TEST_F(EngineConfigTest, ConfigOpensTheWindowPausedAndAChangePersistsAcrossARestart)
{
    const std::string scenario = write(waitAnHour(), flagOnAPage());
    startFile(scenario);
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    auto* config = command<qel::UserCmdConfigWui>("Config");
    ASSERT_NE(config, nullptr);
    qel::SettingItemPtr flag = assembly->getUserSettingManager()->findItem("flag");
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->getValue(), 0);

    ASSERT_TRUE(assembly->getUserCmdManager()->execute("Config"));
    ASSERT_NE(config->getWindow(), nullptr);
    // Over the whole screen tree, the engine paused while it is open.
    EXPECT_EQ(config->getWindow()->getParent(), assembly->getScreenInputComponent().get());
    EXPECT_EQ(assembly->getPauseState()->getPauseCount(), 1);
    EXPECT_TRUE(config->isRunning());

    // The engine's own items sit on the page beside the scenario's.
    EXPECT_NE(findWidget(config->getWindow(), "panel_VisualEffect"), nullptr);
    auto* box = shownWidget<nuvo::wui::ToggleButton>(*config, "checkbox_flag");
    ASSERT_NE(box, nullptr);
    clickOn(box);
    ASSERT_TRUE(runUntil([&] { return flag->getValue() == 1; }));

    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !config->isRunning(); }));
    EXPECT_EQ(config->getWindow(), nullptr);
    EXPECT_EQ(assembly->getPauseState()->getPauseCount(), 0);
    EXPECT_TRUE(waitingAt(kWaitCommand));

    // The exit writes the settings; the next start reads them back.
    stop();
    startFile(scenario);
    EXPECT_EQ(assembly->getUserSettingManager()->findItem("flag")->getValue(), 1);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

// What the player changes is in the settings file within a second while the
// game goes on, with the configuration window still open: a first run has
// its file at once, then a check box, a key binding and the window's place
// follow as they change.
TEST_F(EngineConfigTest, AChangeIsInTheSettingsFileWithinASecondWhileTheGameRuns)
{
    const std::string scenario = write(waitAnHour(), flagOnAPage());
    startFile(scenario);
    const std::filesystem::path file = sandbox.userFile();
    auto holds = [&file](const std::string& text) {
        return std::filesystem::exists(file) && testsupport::readFile(file).find(text) != std::string::npos;
    };
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    EXPECT_TRUE(runUntil([&] { return holds("\"flag\"=dword:00000000"); }, 1000));

    ASSERT_TRUE(assembly->getUserCmdManager()->execute("Config"));
    auto* config = command<qel::UserCmdConfigWui>("Config");
    ASSERT_NE(config, nullptr);
    auto* box = shownWidget<nuvo::wui::ToggleButton>(*config, "checkbox_flag");
    ASSERT_NE(box, nullptr);
    clickOn(box);
    ASSERT_TRUE(runUntil([&] { return assembly->getUserSettingManager()->findItem("flag")->getValue() == 1; }));
    EXPECT_TRUE(runUntil([&] { return holds("\"flag\"=dword:00000001"); }, 1000));
    EXPECT_TRUE(config->isRunning());

    nuvo::wui::getKeyMap().addStroke("Scenario.Config", nuvo::wui::KeyStroke(0x76, 0, true));
    EXPECT_TRUE(runUntil([&] { return holds("=\"Scenario.Config:F7\""); }, 1000));

    const nuvo::math::Point before = app->window->getPosition();
    // As the player drags it.
    SetWindowPos(handle(), nullptr, before.x + 37, before.y + 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(runUntil([&] { return app->window->getPosition().x != before.x; }, 1000));
    const nuvo::math::Point moved = app->window->getPosition();
    char x[48];
    char y[48];
    std::snprintf(x, sizeof x, "\"MainWindowPosX\"=dword:%08x", static_cast<unsigned>(moved.x));
    std::snprintf(y, sizeof y, "\"MainWindowPosY\"=dword:%08x", static_cast<unsigned>(moved.y));
    EXPECT_TRUE(runUntil([&] { return holds(x) && holds(y); }, 1000)) << x << " " << y;

    EXPECT_TRUE(config->isRunning());
    tapKey("Escape");
    EXPECT_TRUE(runUntil([&] { return !config->isRunning() && waitingAt(kWaitCommand); }));
}

// A slider dragged through many values in a moment is written with its last
// value; while nothing changes, nothing is written.
TEST_F(EngineConfigTest, ABurstOfChangesIsWrittenWithItsLastValueAndNoChangeWritesNothing)
{
    const std::string scenario = write(waitAnHour(), {});
    startFile(scenario);
    const std::filesystem::path file = sandbox.userFile();
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(file); }, 1000));
    // Each write replaces the file with a new one.
    auto identity = [&file] {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return std::string();
        return std::to_string(st.st_ino) + "/" + std::to_string(st.st_ctim.tv_sec) + "." +
               std::to_string(st.st_ctim.tv_nsec);
    };
    runUntil([] { return false; }, 1200);
    const std::string settled = identity();
    runUntil([] { return false; }, 1200);
    EXPECT_EQ(identity(), settled);

    qel::SettingItemPtr speed = assembly->getUserSettingManager()->findItem("UserMessageSpeed");
    ASSERT_TRUE(speed);
    for (int32_t v = 0; v <= 20; ++v)
        speed->setValue(v);
    speed->setValue(3);
    ASSERT_TRUE(runUntil([&] { return identity() != settled; }, 1000));
    const std::string written = identity();
    EXPECT_NE(testsupport::readFile(file).find("\"UserMessageSpeed\"=dword:00000003"), std::string::npos);
    runUntil([] { return false; }, 1200);
    EXPECT_EQ(identity(), written);
}

// Each engine item changes the object it stands for at once; what the
// player set is there again after a restart.
TEST_F(EngineConfigTest, TheEngineItemsChangeTheirObjectsAndComeBackAfterARestart)
{
    struct Case {
        const char* key;
        int32_t value;
        std::function<bool(ro2::EngineAssembly&)> applied;
    };
    const std::vector<Case> cases = {
        {"FastForwardAlways", 1, [](ro2::EngineAssembly& a) { return a.getExecSpeed()->isAlways(); }},
        {"FastForwardAuto", 1, [](ro2::EngineAssembly& a) { return a.getExecSpeed()->isAutoStart(); }},
        // Position 15 of 20: a quarter of the slowest speed value.
        {"UserMessageSpeed", 15, [](ro2::EngineAssembly& a) { return a.getMessageSpeed()->getValue() == 50; }},
        {"VisualEffect", 0, [](ro2::EngineAssembly& a) { return a.getGraphCmdExecutor()->getVisualEffect() == 0; }},
        {"AudioClass2Volume", 4000,
         [](ro2::EngineAssembly& a) { return a.getAudioManager()->getAudioClass(2)->volume == 4000; }},
        {"AudioClass2Enabled", 0,
         [](ro2::EngineAssembly& a) { return !a.getAudioManager()->getAudioClass(2)->enabled; }},
    };
    const std::string scenario =
        write(waitAnHour(), {{"AudioClasses", OptionValue::tuple({OptionValue::map(
                                                  {{"Id", OptionValue::integer(2)}, {"Name", s("Music")}})})}});
    startFile(scenario);
    qel::UserSettingManager& settings = *assembly->getUserSettingManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        qel::SettingItemPtr item = settings.findItem(c.key);
        ASSERT_TRUE(item);
        EXPECT_FALSE(c.applied(*assembly));
        item->setValue(c.value);
        EXPECT_EQ(item->getValue(), c.value);
        EXPECT_TRUE(c.applied(*assembly));
    }

    stop();
    startFile(scenario);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(assembly->getUserSettingManager()->findItem(c.key)->getValue(), c.value);
        EXPECT_TRUE(c.applied(*assembly));
    }
}

// The window's items follow the main window: full screen at once, and again
// at the next start.
TEST_F(EngineConfigTest, ScreenModeSwitchesTheMainWindowAndIsRestoredAtTheNextStart)
{
    const std::string scenario = write(waitAnHour(), {});
    startFile(scenario);
    qel::SettingItemPtr mode = assembly->getUserSettingManager()->findItem("ScreenMode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->getValue(), 0);
    mode->setValue(1);
    EXPECT_TRUE(app->window->isFullscreen());
    EXPECT_EQ(mode->getValue(), 1);
    stop();
    startFile(scenario);
    EXPECT_TRUE(app->window->isFullscreen());
    EXPECT_EQ(assembly->getUserSettingManager()->findItem("ScreenMode")->getValue(), 1);
}

// The screen mode switched by the main window itself (Alt+Enter) while the
// window is open: its screen row shows the new mode.
TEST_F(EngineConfigTest, TheScreenRowFollowsAltEnterWhileTheWindowIsOpen)
{
    std::vector<std::pair<std::string, OptionValue>> options = {
        assemblykit::saveWindowSizedMainWindow(),
        {"ConfigWindow",
         OptionValue::map({{"Tabs", OptionValue::tuple({OptionValue::map(
                                        {{"Name", s("Settings")},
                                         {"Type", s("General")},
                                         {"Items", OptionValue::tuple({s("ScreenMode")})}})})}})},
    };
    startFile(write(waitAnHour(), options));
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    ASSERT_TRUE(assembly->getUserCmdManager()->execute("Config"));
    auto* config = command<qel::UserCmdConfigWui>("Config");
    ASSERT_NE(config, nullptr);
    auto* window = shownWidget<nuvo::wui::RadioButton>(*config, "choice0");
    auto* full = shownWidget<nuvo::wui::RadioButton>(*config, "choice1");
    ASSERT_TRUE(window && full);
    ASSERT_TRUE(window->model.selected);

    // The window has taken in what it was opened with.
    for (int i = 0; i < 5; ++i)
        app->getMainLoop().run();
    // As Alt+Enter does: the main window itself switches.
    app->window->setFullscreen(true);
    ASSERT_TRUE(app->window->isFullscreen());
    EXPECT_TRUE(runUntil([&] { return full->model.selected && !window->model.selected; }, 5000))
        << "the screen row still shows a window";

    // And back.
    app->window->setFullscreen(false);
    EXPECT_TRUE(runUntil([&] { return window->model.selected && !full->model.selected; }, 5000));
    tapKey("Escape");
    ASSERT_TRUE(runUntil([&] { return !config->isRunning(); }));
}

// Quitting while the window is open: the engine goes, the window with it.
TEST_F(EngineConfigTest, AnOpenWindowGoesWithTheEngine)
{
    const std::string scenario = write(waitAnHour(), flagOnAPage());
    startFile(scenario);
    ASSERT_TRUE(assembly->getUserCmdManager()->execute("Config"));
    auto* config = command<qel::UserCmdConfigWui>("Config");
    ASSERT_NE(config, nullptr);
    ASSERT_NE(shownWidget<nuvo::wui::ToggleButton>(*config, "checkbox_flag"), nullptr);
    stop();
    startFile(scenario);
    EXPECT_EQ(assembly->getPauseState()->getPauseCount(), 0);
}

// Settings that cannot be written while the game runs (the folder turned
// read-only, a full disk, a file-size limit) are told once, in a box and in
// the log, with their cause: not at each of the writes that the changes of
// the game bring, nor again at its end. The old file stays whole.
TEST_F(EngineConfigTest, SettingsThatCannotBeWrittenWhileTheGameRunsAreToldOnceWithTheirCause)
{
    struct Case {
        const char* name;
        DWORD error;
        const char* cause;
    };
    const Case cases[] = {
        {"the folder turned read-only", ERROR_WRITE_PROTECT, "The folder is read-only."},
        {"a full disk", ERROR_DISK_FULL, "The disk is full."},
        {"a file-size limit", ERROR_FILE_TOO_LARGE, "The file is larger than the system allows."},
    };
    const std::string scenario = write(waitAnHour(), {});
    const std::filesystem::path file = sandbox.userFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFile(scenario);
        ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand) && std::filesystem::exists(file); }));
        // The first look has written every part of the settings.
        runUntil([] { return false; }, 700);
        const std::string before = testsupport::readFile(file);
        compat::testing::takeMessageBoxes();
        fieldtest::ReportLog log(4);

        compat::testing::setSettingsWriteError(c.error);
        for (int move = 0; move < 3; ++move)
            moveWindowAndLetItBeWritten();
        EXPECT_EQ(settingsBoxes(c.cause), 1u) << "told while the game runs";
        stop(); // the end writes every part once more
        compat::testing::setSettingsWriteError(ERROR_SUCCESS);

        EXPECT_EQ(settingsBoxes(c.cause), 0u) << "not again at the end";
        size_t logged = 0;
        for (const std::string& line : log.texts())
            logged += line.find("The settings could not be saved") != std::string::npos;
        EXPECT_EQ(logged, 1u);
        EXPECT_EQ(testsupport::readFile(file), before);
    }
}

// A write that works between failed ones takes only the part of the
// settings that changed, and what the failed one lost stays lost: the
// failures of one cause are told once in a run, and a new cause is told.
TEST_F(EngineConfigTest, EachCauseOfASettingsFailureIsToldOnceInARun)
{
    startFile(write(waitAnHour(), {}));
    const std::filesystem::path file = sandbox.userFile();
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand) && std::filesystem::exists(file); }));
    runUntil([] { return false; }, 700);
    compat::testing::takeMessageBoxes();

    compat::testing::setSettingsWriteError(ERROR_WRITE_PROTECT);
    moveWindowAndLetItBeWritten();
    moveWindowAndLetItBeWritten();
    EXPECT_EQ(settingsBoxes("The folder is read-only."), 1u);

    compat::testing::setSettingsWriteError(ERROR_SUCCESS);
    moveWindowAndLetItBeWritten();
    char x[48];
    std::snprintf(x, sizeof x, "\"MainWindowPosX\"=dword:%08x", static_cast<unsigned>(app->window->getPosition().x));
    EXPECT_NE(testsupport::readFile(file).find(x), std::string::npos) << "written again";
    compat::testing::setSettingsWriteError(ERROR_WRITE_PROTECT);
    moveWindowAndLetItBeWritten();
    EXPECT_EQ(settingsBoxes("The folder is read-only."), 0u);

    compat::testing::setSettingsWriteError(ERROR_DISK_FULL);
    moveWindowAndLetItBeWritten();
    moveWindowAndLetItBeWritten();
    EXPECT_EQ(settingsBoxes("The disk is full."), 1u);
    stop();
    compat::testing::setSettingsWriteError(ERROR_SUCCESS);
    EXPECT_EQ(settingsBoxes("The disk is full."), 0u);
}

} // namespace
