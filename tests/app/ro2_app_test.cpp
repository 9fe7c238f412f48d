// The application object: the command line, the registry's full-screen
// values, the log levels, and whole runs with their exit codes and what they
// leave behind.
#include "app/Ro2App.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/messagebox.h"
#include "compat/testing/registry.h"
#include "compat/testing/resources.h"
#include "compat/windows.h"
#include "platform/core/AppStartup.h"
#include "platform/core/SystemOption.h"
#include "platform/util/AppSettings.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "script/VariableManager.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using assemblykit::countOf;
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


struct Ro2AppTest : ::testing::Test {
    assemblykit::ScopedMonitor monitor;
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;
    // A run selects the program's catalogue; later tests read the texts as they were.
    const nuvo::util::MessageCatalog* savedCatalogue = nuvo::util::getCurrentMessageCatalog();

    Ro2AppTest()
    {
        compat::testing::takeMessageBoxes();
        for (int option = 1; option <= 7; ++option)
            nuvo::core::setSystemOption(option, 0);
    }
    ~Ro2AppTest() override
    {
        nuvo::util::setCurrentMessageCatalog(savedCatalogue);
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
        return assemblykit::plainSheetArgs(game.path(), scenario);
    }
    // Where the game's save folder is (kind 3: beside the scenario).
    fs::path saveFolder(const std::string& scenario)
    {
        return assemblykit::scenarioSaveFolder(scenario);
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
    // The catalogue's Japanese, then the English and the path.
    const std::string& text = reports.texts()[0];
    const std::string english = "Cannot open the scenario file.\n[]";
    ASSERT_GT(text.size(), english.size());
    EXPECT_EQ(text.substr(text.size() - english.size()), english);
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

// The texts of the boxes shown since the last look, joined.
std::string boxTexts()
{
    std::string all;
    for (const compat::testing::MessageBoxRecord& box : compat::testing::takeMessageBoxes())
        all += box.text + "\n---\n";
    return all;
}


// A script that stops on an error ends the program with a failure, after its
// report; one that returns from its top level stops without one.
TEST_F(Ro2AppTest, AScriptErrorEndsTheProgramWithAFailure)
{
    struct Case {
        const char* name;
        std::function<void(testsupport::ScriptAssembler&)> build;
        int exitCode;
        const char* report;
    };
    const Case cases[] = {
        {"a jump past the end", [](testsupport::ScriptAssembler& a) { a.cmd(2, {{1, testsupport::Expr::i(100000)}}).end(); },
         1, "Script position out of range."},
        {"code without its end mark", [](testsupport::ScriptAssembler& a) { a.cmd(7, {{0, testsupport::Expr::i(0)}}); },
         1, "Script position out of range."},
        {"a return at the top", [](testsupport::ScriptAssembler& a) { a.cmd(4).end(); }, 0, nullptr},
        {"the end mark", [](testsupport::ScriptAssembler& a) { a.end(); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptAssembler code;
        c.build(code);
        testsupport::ZetBuilder builder;
        builder.options(gameOptions({{"SingleAppMutexName", OptionValue::string("ro2 app test " + game.path().string())}}))
            .code(code);
        const std::string scenario = builder.write(game, "game.zet").string();
        nuvo::core::setAppArgs(runArgs(scenario));
        EXPECT_EQ(ro2::runRo2App(), c.exitCode);
        const std::string boxes = boxTexts();
        if (c.report)
            EXPECT_EQ(countOf(boxes, c.report), 1u) << boxes;
        else
            EXPECT_EQ(boxes, "");
    }
}

// A damaged script whose command meets the same error in each of its
// parameters (each reads a variable of a frame that does not exist): one
// box, one line in the log, and the program ends with a failure.
TEST_F(Ro2AppTest, AScriptErrorMetByEveryParameterOfACommandIsLoggedOnce)
{
    using testsupport::Expr;
    const uint32_t autoSlot = qel::kAutoSlotBit;
    testsupport::ScriptAssembler code;
    code.cmd(60, {{0, Expr::binary(Expr::intRef(autoSlot), testsupport::Op::Add, Expr::intRef(autoSlot + 1))},
                  {1, Expr::intRef(autoSlot + 2)}})
        .end();
    testsupport::ZetBuilder builder;
    builder.options(gameOptions({{"SingleAppMutexName", OptionValue::string("ro2 app test " + game.path().string())}}))
        .code(code);
    const std::string scenario = builder.write(game, "game.zet").string();
    const fs::path folder = saveFolder(scenario);
    fs::remove(folder / "user.log");
    nuvo::core::setAppArgs(runArgs(scenario));
    EXPECT_EQ(ro2::runRo2App(), 1);
    const std::string error = "Auto variable stack is empty. Failed to access to the auto variable.";
    const std::string boxes = boxTexts();
    EXPECT_EQ(countOf(boxes, error), 1u) << boxes;
    const std::string log = testsupport::readFile(folder / "user.log");
    EXPECT_EQ(countOf(log, error), 1u) << log;
}

// What was wrong with the settings files reaches the log and, once, the player.
TEST_F(Ro2AppTest, SettingsProblemsAreToldOnceAndLogged)
{
    const std::string scenario = writeGame();
    const fs::path folder = saveFolder(scenario);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> told;
    };
    const std::string problem = "There is a problem with the settings file:";
    const Case cases[] = {
        {"lines that cannot be read",
         [&] {
             testsupport::writeFile(sandbox.userFile(), "[SOFTWARE\\\\M\\\\A]\n\"bad\"=dword:123456789\ngarbage\n");
         },
         {problem, "line 2:", "line 3:"}},
        {"a file cut short",
         [&] {
             testsupport::writeFile(sandbox.userFile(),
                                    "; Settings of ro2, format 2, one section per key. Written whole by the program.\n"
                                    "[SOFTWARE\\\\M\\\\A]\n\"MainWindowPosX\"=dword:0000");
         },
         {problem, "is damaged", "is kept as"}},
        {"a settings folder that takes no files",
         [&] {
             fs::create_directories(sandbox.userFile().parent_path().parent_path());
             testsupport::writeFile(sandbox.userFile().parent_path(), "a file where the folder belongs");
         },
         {problem, "The settings cannot be saved: changes made now are lost when the game ends.",
          "A folder of the path is missing, or a file stands in its place."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox.userFile().parent_path());
        fs::remove(folder / "user.log");
        compat::testing::forgetSettings();
        c.prepare();
        boxTexts();
        nuvo::util::takeSettingsReports();
        nuvo::core::setAppArgs(runArgs(scenario));
        EXPECT_EQ(ro2::runRo2App(), 0);
        const std::string boxes = boxTexts();
        EXPECT_EQ(countOf(boxes, "---"), 1u) << boxes;
        // The texts as the run's catalogue gives them.
        for (const std::string& part : c.told)
            EXPECT_NE(boxes.find(nuvo::util::translate(part.c_str())), std::string::npos) << part << " in " << boxes;
        const std::string log = testsupport::readFile(folder / "user.log");
        EXPECT_NE(log.find(nuvo::util::translate(c.told[1].c_str())), std::string::npos) << log;
    }
    fs::remove_all(sandbox.userFile().parent_path());
    compat::testing::forgetSettings();
}

// Each damaged settings file is kept beside it under a dated name of its own,
// as damaged records of play are: a second one never replaces the copy of
// the first, and the player hears where it went.
TEST_F(Ro2AppTest, EachDamagedSettingsFileIsKeptUnderItsOwnDatedName)
{
    const std::string scenario = writeGame();
    const std::string cut = "; Settings of ro2, format 2, one section per key. Written whole by the program.\n"
                            "[SOFTWARE\\\\M\\\\A]\n\"MainWindowPosX\"=dword:0000";
    // "registry.ini." + the date as YYYYMMDD-hhmmss + "-<n>" when that name was taken + ".bak".
    auto isDatedCopy = [](const std::string& name) {
        const std::string head = "registry.ini.";
        const std::string tail = ".bak";
        if (name.size() < head.size() + 15 + tail.size() || name.rfind(head, 0) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        const std::string stamp = name.substr(head.size(), name.size() - head.size() - tail.size());
        auto digits = [&stamp](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                if (stamp[i] < '0' || stamp[i] > '9')
                    return false;
            return from < to;
        };
        if (!digits(0, 8) || stamp[8] != '-' || !digits(9, 15))
            return false;
        return stamp.size() == 15 || (stamp[15] == '-' && digits(16, stamp.size()));
    };
    auto keptCopies = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(sandbox.userFile().parent_path()))
            if (isDatedCopy(entry.path().filename().string()))
                found.push_back(entry.path());
        return found;
    };
    std::vector<std::string> damaged;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        damaged.push_back(cut + std::to_string(run));
        testsupport::writeFile(sandbox.userFile(), damaged.back());
        compat::testing::forgetSettings();
        boxTexts();
        nuvo::util::takeSettingsReports();
        nuvo::core::setAppArgs(runArgs(scenario));
        EXPECT_EQ(ro2::runRo2App(), 0);
        const std::vector<fs::path> kept = keptCopies();
        ASSERT_EQ(kept.size(), static_cast<size_t>(run));
        std::vector<std::string> contents;
        for (const fs::path& copy : kept)
            contents.push_back(testsupport::readFile(copy));
        std::sort(contents.begin(), contents.end());
        EXPECT_EQ(contents, damaged);
        const std::string boxes = boxTexts();
        EXPECT_EQ(countOf(boxes, "is damaged"), 1u) << boxes;
        bool named = false;
        for (const fs::path& copy : kept)
            named = named || boxes.find("kept as " + copy.string()) != std::string::npos;
        EXPECT_TRUE(named) << boxes;
        // The settings start anew in a whole file.
        EXPECT_TRUE(fs::exists(sandbox.userFile()));
    }
    EXPECT_FALSE(fs::exists(sandbox.userFile().string() + ".bak"));
    fs::remove_all(sandbox.userFile().parent_path());
    compat::testing::forgetSettings();
}

// A single-byte backslash in code page 932 text (a trail byte is none).
bool hasBackslash(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] == '\\')
            return true;
    }
    return false;
}

// Saves that cannot go to the data folder go beside the scenario, and the
// player hears where and why, once: the cause in words, the folders as this
// system writes them, no time stamp.
TEST_F(Ro2AppTest, SavesMovedFromTheDataFolderAreToldOnce)
{
    const std::string scenario = writeGame();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> undo;
        const char* cause;
    };
    const fs::path home = sandbox.dataHome();
    const Case cases[] = {
        {"the data home is a file", [&] { testsupport::writeFile(home, "a file where the data folder belongs"); },
         [&] { fs::remove(home); }, "A folder of the path is missing, or a file stands in its place."},
        {"the game's own folder is a file",
         [&] {
             fs::create_directories(home / "M");
             testsupport::writeFile(home / "M" / "A", "a file where the game's folder belongs");
         },
         [&] { fs::remove_all(home / "M"); }, "A file stands where a folder of the path belongs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const fs::path folder = saveFolder(scenario);
        ASSERT_EQ(folder.string().rfind(game.path().string(), 0), 0u) << folder;
        nuvo::util::takeSettingsReports();
        boxTexts();
        nuvo::core::setAppArgs(runArgs(scenario));
        EXPECT_EQ(ro2::runRo2App(), 0);
        const std::string boxes = boxTexts();
        // The texts as the run's catalogue gives them.
        const std::string headline = nuvo::util::translate("Saves cannot go to the data folder:");
        EXPECT_EQ(countOf(boxes, headline), 1u) << boxes;
        EXPECT_EQ(boxes.rfind(headline, 0), 0u) << "the box begins with its message: " << boxes;
        EXPECT_EQ(countOf(boxes, "---"), 1u) << boxes;
        EXPECT_NE(boxes.find(home.string()), std::string::npos) << boxes;
        EXPECT_NE(boxes.find(nuvo::util::translate(c.cause)),
                  std::string::npos) << boxes;
        EXPECT_EQ(boxes.find("(error"), std::string::npos) << "a cause in words, not a number: " << boxes;
        EXPECT_FALSE(hasBackslash(boxes)) << "paths as this system writes them: " << boxes;
        EXPECT_NE(boxes.find(nuvo::util::translate("They go to this folder instead:")), std::string::npos) << boxes;
        EXPECT_NE(boxes.find(folder.string()), std::string::npos) << boxes;
        EXPECT_NE(testsupport::readFile(folder / "user.log").find(headline), std::string::npos);
        c.undo();
        fs::remove(folder / "user.log");
    }
}

// The program as a process: without a display it says so at once and exits
// with a failure, leaving the next start free to run.
TEST_F(Ro2AppTest, WithoutADisplayTheProgramSaysSoAndTheNextStartRuns)
{
    const std::string scenario = writeGame();
    const std::vector<std::string> args = runArgs(scenario);
    const fs::path runtime = game.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    auto run = [&](const std::string& environment) {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u RO2_HEADLESS "
                              "ASAN_OPTIONS=detect_leaks=0 XDG_RUNTIME_DIR='" + runtime.string() + "' " + environment +
                              " '" + std::string(RO2_PROGRAM) + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " > '" + (game.path() / "out.txt").string() + "' 2>&1";
        return std::system(command.c_str());
    };
    int status = run("");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string out = testsupport::readFile(game.path() / "out.txt");
    // The program speaks the language of its catalogue (Japanese here).
    EXPECT_NE(out.find("ディスプレイを開けませんでした。 No display could be opened. (DISPLAY is not set"), std::string::npos) << out;
    EXPECT_NE(out.find("RO2_HEADLESS=1"), std::string::npos) << out;

    status = run("RO2_HEADLESS=1");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << testsupport::readFile(game.path() / "out.txt");
}

// Past the file-size limit writes fail as files too large, not as a full
// disk: the program is not killed and ends normally. The settings written at
// its end do not fit: the player is told once that they are not kept, with
// that cause.
TEST_F(Ro2AppTest, AFileSizeLimitFailsWritesInsteadOfKillingTheProgram)
{
    const std::string scenario = writeGame();
    const std::vector<std::string> args = runArgs(scenario);
    const fs::path runtime = game.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // 1 KiB: the settings file written at the end is larger. What the program
    // says goes through a pipe, which the limit does not cut short.
    std::string command = "(ulimit -f 1; ASAN_OPTIONS=detect_leaks=0 RO2_HEADLESS=1 XDG_RUNTIME_DIR='" +
                          runtime.string() + "' '" + std::string(RO2_PROGRAM) + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1; echo $? > '" + (game.path() / "status.txt").string() + "') | cat > '" +
               (game.path() / "out.txt").string() + "'";
    const int status = std::system(command.c_str());
    const std::string out = testsupport::readFile(game.path() / "out.txt");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(testsupport::readFile(game.path() / "status.txt"), "0\n") << out;
    EXPECT_EQ(countOf(out, "The settings could not be saved"), 1u) << out;
    EXPECT_NE(out.find("The file is larger than the system allows."), std::string::npos) << out;
    EXPECT_EQ(out.find("The disk is full"), std::string::npos) << out;
}

// A second start while one runs says so on standard error and asks the
// running one to bring its window to the front.
TEST_F(Ro2AppTest, ASecondStartSaysTheGameRunsAndAsksTheFirstToComeForward)
{
    const std::string scenario = writeGame();
    const std::vector<std::string> args = runArgs(scenario);
    const fs::path runtime = game.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.string());
    // This process plays the running copy.
    const std::string name = "ro2 app test " + game.path().string();
    HANDLE running = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

    std::string command = "ASAN_OPTIONS=detect_leaks=0 RO2_HEADLESS=1 '" + std::string(RO2_PROGRAM) + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " > '" + (game.path() / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string out = testsupport::readFile(game.path() / "out.txt");
    // "The game is already running. Its window is brought to the front.", in
    // the language of the catalogue (Japanese here).
    EXPECT_NE(out.find("ゲームはすでに起動しています。 The game is already running. そのウィンドウを前面に表示します。 Its window is brought to the front."), std::string::npos) << out;
    ReleaseMutex(running);
    CloseHandle(running);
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
