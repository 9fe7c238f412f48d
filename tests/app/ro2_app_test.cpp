// The application object: the command line, the registry's full-screen
// values, the log levels, and whole runs with their exit codes and what they
// leave behind.
#include "app/Ro2App.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/messagebox.h"
#include "compat/testing/resources.h"
#include "compat/windows.h"
#include "platform/core/AppStartup.h"
#include "platform/core/SystemOption.h"
#include "platform/util/Report.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using assemblykit::gameOptions;
using testsupport::OptionValue;

namespace {

namespace fs = std::filesystem;

int reportLevel(const std::string& name)
{
    auto& outputs = nuvo::util::getReportOutputs();
    size_t i = nuvo::util::findReportOutput(name);
    return i < outputs.size() ? outputs[i].level : -1;
}

void writeRegistryInt(const char* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              LSTATUS(ERROR_SUCCESS));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    RegCloseKey(key);
}

bool registryHas(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

fs::path posix(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return fs::path(path);
}

struct Ro2AppTest : ::testing::Test {
    assemblykit::ScopedMonitor monitor;
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;

    Ro2AppTest()
    {
        compat::testing::takeMessageBoxes();
        for (int option = 1; option <= 7; ++option)
            nuvo::core::setSystemOption(option, 0);
    }
    ~Ro2AppTest() override
    {
        nuvo::core::setAppArgs({});
        compat::testing::clearForcedD3DResults();
    }

    // Test programs run side by side: each scenario has its own single-instance name.
    std::string writeGame(std::vector<std::pair<std::string, OptionValue>> extra = {})
    {
        extra.emplace_back("SingleAppMutexName", OptionValue::string("ro2 app test " + game.path().string()));
        return assemblykit::endingScenario(gameOptions(std::move(extra))).write(game, "game.zet").string();
    }
    // The command line of a run: the scenario and a style sheet of its own
    // (the built-in one names pictures that these scenarios do not carry).
    std::vector<std::string> runArgs(const std::string& scenario)
    {
        const fs::path sheet = game.path() / "plain.wssl";
        testsupport::writeFile(sheet, "");
        return {"-s", scenario, "-k", sheet.string()};
    }
    // Where the game's save folder is (kind 3: beside the scenario).
    fs::path saveFolder(const std::string& scenario)
    {
        ro2::EngineAssembly probe;
        EXPECT_TRUE(probe.openScenario(scenario, "ro2sys", 5, 0));
        return posix(probe.resolveContextDirectory());
    }
};

TEST_F(Ro2AppTest, CommandLineWordsAreReadOnceInOrder)
{
    struct Case {
        std::vector<std::string> args;
        std::string scenario;
        std::string styleSheet;
    };
    const std::vector<Case> cases = {
        {{"-s", "a", "-s", "b"}, "b", ""},
        {{"-s", "a", "-s"}, "", ""},
        {{"-k", "style.wssl", "-S", "x"}, "", "style.wssl"},
        // A value word is taken whatever it looks like.
        {{"-k", "-s", "c"}, "", "-s"},
    };
    for (const Case& c : cases) {
        nuvo::core::setAppArgs(c.args);
        ro2::Ro2App app;
        app.parseCommandLine();
        EXPECT_EQ(app.getScenarioPath(), c.scenario);
        EXPECT_EQ(app.getStyleSheetPath(), c.styleSheet);
    }

    nuvo::core::setAppArgs({"--directdraw", "--fullscr-nochange", "2", "--fullscr-w", "800", "--fullscr-h", "600",
                            "--fullscr-bpp", "16", "--fullscr-freq", "75", "--fullscr-stretch"});
    ro2::Ro2App app;
    app.parseCommandLine();
    const std::vector<int32_t> expected = {1, 1, 800, 600, 16, 75, 1};
    for (int option = 1; option <= 7; ++option)
        EXPECT_EQ(nuvo::core::getSystemOption(option), expected[size_t(option - 1)]) << option;

    // A missing value counts as an empty word: 0.
    nuvo::core::setAppArgs({"--fullscr-w"});
    app.parseCommandLine();
    EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenWidth), 0);
}

TEST_F(Ro2AppTest, RegistryFullScreenValuesOverrideTheCommandLineOnlyWhenComplete)
{
    const std::string scenario = writeGame();
    {
        nuvo::core::setAppArgs({"--fullscr-w", "800", "--fullscr-h", "600", "--fullscr-nochange", "1"});
        writeRegistryInt("FullscreenWidth", 1024);
        ro2::Ro2App app;
        app.parseCommandLine();
        ASSERT_TRUE(app.getAssembly().openScenario(scenario, "ro2sys", 5, 0));
        app.applyFullscreenSettings();
        // A width without a height leaves both.
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenWidth), 800);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenHeight), 600);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenNoChange), 1);
    }
    {
        writeRegistryInt("FullscreenHeight", 768);
        writeRegistryInt("FullscreenNoChange", 0);
        writeRegistryInt("FullscreenBits", 16);
        writeRegistryInt("FullscreenStretch", 5);
        ro2::Ro2App app;
        app.parseCommandLine();
        ASSERT_TRUE(app.getAssembly().openScenario(scenario, "ro2sys", 5, 0));
        app.applyFullscreenSettings();
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenWidth), 1024);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenHeight), 768);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenNoChange), 0);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenBits), 16);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenFrequency), 0);
        EXPECT_EQ(nuvo::core::getSystemOption(nuvo::core::kOptionFullscreenStretch), 1);
    }
}

TEST_F(Ro2AppTest, LogLevelsWaitForTheirOutputAndBadOnesAreIgnored)
{
    const int messageBoxLevel = reportLevel("MessageBox");
    nuvo::core::setAppArgs({"--log-level", "UserLog:6", "--log-level", "MessageBox:7", "--log-level", "MessageBox",
                            "--log-level", "Nowhere:3", "--log-level", "MessageBox:0", "--log-level"});
    ro2::Ro2App app;
    app.parseCommandLine();
    EXPECT_EQ(reportLevel("MessageBox"), messageBoxLevel);
    EXPECT_EQ(app.getPendingLogLevels(),
              (std::vector<std::pair<std::string, int32_t>>{{"UserLog", 6}, {"Nowhere", 3}}));

    ASSERT_TRUE(app.getAssembly().openScenario(writeGame(), "ro2sys", 5, 0));
    app.openUserLog();
    EXPECT_EQ(reportLevel("UserLog"), 6);
    EXPECT_EQ(app.getPendingLogLevels(), (std::vector<std::pair<std::string, int32_t>>{{"Nowhere", 3}}));
}

TEST_F(Ro2AppTest, WithoutAScenarioTheStartFailsWithExitCode1)
{
    // String resource 1 reads "NULL": no default scenario.
    compat::testing::ScopedStringResource noScenario(1, "NULL");
    nuvo::core::setAppArgs({});
    testsupport::ReportCapture reports;
    EXPECT_EQ(ro2::runRo2App(), 1);
    ASSERT_EQ(reports.texts().size(), 1u);
    EXPECT_EQ(reports.texts()[0], "Cannot open the scenario file.\n[]");
}

TEST_F(Ro2AppTest, AScenarioThatEndsRunsToANormalExit)
{
    const std::string scenario = writeGame();
    const fs::path folder = saveFolder(scenario);
    nuvo::core::setAppArgs(runArgs(scenario));
    EXPECT_EQ(ro2::runRo2App(), 0);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
    // The window's place and the system context were kept; the log is there.
    EXPECT_TRUE(registryHas("MainWindowPosX"));
    EXPECT_TRUE(registryHas("MainWindowPosY"));
    EXPECT_TRUE(fs::exists(folder / "persists.cfg"));
    EXPECT_TRUE(fs::exists(folder / "user.log"));
    EXPECT_EQ(reportLevel("UserLog"), -1);

    // A second run reads what the first one wrote.
    EXPECT_EQ(ro2::runRo2App(), 0);
    EXPECT_FALSE(fs::exists(folder / "persists.cfg.bak"));
}

TEST_F(Ro2AppTest, ARenderDeviceThatCannotBeMadeEndsWithOneBoxExitCode1AndNoFiles)
{
    const std::string scenario = writeGame();
    const fs::path folder = saveFolder(scenario);
    nuvo::core::setAppArgs(runArgs(scenario));
    compat::testing::forceD3DResult("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(ro2::runRo2App(), 1);
    std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error Report");
    EXPECT_FALSE(fs::exists(sandbox.userFile()));
    EXPECT_FALSE(fs::exists(folder / "persists.cfg"));
}

TEST_F(Ro2AppTest, TheStyleSheetOfTheCommandLineIsReadAtStartAndItsFaultsAreShownButDoNotStopTheRun)
{
    const std::string scenario = writeGame();
    const fs::path sheet = game.path() / "broken.wssl";
    testsupport::writeFile(sheet, "frame { shape: NoSuchShape(); }\n{");
    nuvo::core::setAppArgs({"-s", scenario, "-k", sheet.string()});
    EXPECT_EQ(ro2::runRo2App(), 0);
    std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    for (const compat::testing::MessageBoxRecord& box : boxes)
        EXPECT_EQ(box.caption, "Failed to read the WyndelUI Style Sheet.");
}

// The program itself, headless, as a process of its own: the display it finds
// is enough for a device, and a scenario that ends exits with code 0 after
// writing what a normal exit writes.
TEST_F(Ro2AppTest, TheProgramRunsHeadlessAsAProcessOfItsOwn)
{
    const std::string scenario = writeGame();
    const fs::path folder = saveFolder(scenario);
    const fs::path sheet = game.path() / "plain.wssl";
    testsupport::writeFile(sheet, "");
    // Without injected monitors: the child sees the headless display as it is.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 RO2_HEADLESS=1 '" + std::string(RO2_PROGRAM) +
                                "' -s '" + scenario + "' -k '" + sheet.string() + "' > '" +
                                (game.path() / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(folder / "persists.cfg"));
    EXPECT_TRUE(registryHas("MainWindowPosX"));
}

} // namespace
