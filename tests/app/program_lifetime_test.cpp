// The program as a process of its own, from its start to its end: paths given
// with -s that are no scenario file, a script error that would repeat, the
// signals that end it, and a second copy on the same save folder.
#include "app/EngineAssembly.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using assemblykit::countOf;
using assemblykit::gameOptions;
using testsupport::Expr;
using testsupport::OptionValue;

// Environment changes of a run: a value, or none to remove the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One run of the program, headless, with its standard output and error in a
// file. The signals that end it have their default dispositions whatever the
// test runner gave this process. A run still going at the end is killed.
class Program {
public:
    Program(const std::vector<std::string>& args, const fs::path& output, const EnvChanges& changes = {})
        : output_(output)
    {
        EnvChanges all = {{"RO2_HEADLESS", "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        all.insert(all.end(), changes.begin(), changes.end());
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool changed = false;
            for (const auto& change : all)
                changed = changed || change.first == name;
            if (!changed)
                environment.push_back(entry);
        }
        for (const auto& [name, value] : all)
            if (value)
                environment.push_back(name + "=" + *value);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = {RO2_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t ending;
        sigemptyset(&ending);
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&ending, s);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &ending);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&pid_, RO2_PROGRAM, &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }

    // The wait status once the program has ended; nothing while it still
    // runs after the limit.
    std::optional<int> waitFor(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_)
                status_ = status;
            else if (r < 0 || std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for(20ms);
        }
        return status_;
    }
    bool running() { return !waitFor(0ms); }

    void signal(int s) { ::kill(pid_, s); }

    std::string output() const { return testsupport::readFile(output_); }

private:
    fs::path output_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Whether the program ended by itself with the status.
::testing::AssertionResult exitedWith(const std::optional<int>& status, int code, const std::string& output)
{
    if (!status)
        return ::testing::AssertionFailure() << "still running; output:\n" << output;
    if (!WIFEXITED(*status))
        return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(*status) << "; output:\n" << output;
    if (WEXITSTATUS(*status) != code)
        return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(*status) << "; output:\n" << output;
    return ::testing::AssertionSuccess();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}



constexpr auto kLimit = 60s;

struct ProgramLifetimeTest : ::testing::Test {
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;
    fs::path runtime = game.path() / "runtime";

    ProgramLifetimeTest()
    {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }

    std::string writeScenario(const testsupport::ScriptAssembler& code, const std::string& file = "game.zet")
    {
        testsupport::ZetBuilder builder;
        builder.options(gameOptions()).code(code);
        return builder.write(game, file).string();
    }
    // A scenario that waits for ten minutes, then ends.
    std::string waitingScenario()
    {
        testsupport::ScriptAssembler code;
        code.cmd(60, {{0, Expr::i(600000)}, {1, Expr::i(1)}}).end();
        return writeScenario(code, "waiting.zet");
    }
    // The scenario and a style sheet of its own (the built-in one names
    // pictures that these scenarios do not carry).
    std::vector<std::string> runArgs(const std::string& scenario)
    {
        return assemblykit::plainSheetArgs(game.path(), scenario);
    }
    fs::path saveFolder(const std::string& scenario)
    {
        return assemblykit::scenarioSaveFolder(scenario);
    }
    EnvChanges ownRuntime() { return {{"XDG_RUNTIME_DIR", runtime.string()}}; }
};

// A path given with -s that names no plain file, or one longer than any
// scenario, is refused at once with the message of a missing scenario; the
// program neither waits on it nor reads it whole.
TEST_F(ProgramLifetimeTest, PathsThatAreNoScenarioFileAreRefusedAtOnce)
{
    const fs::path fifo = game.path() / "pipe.zet";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path sparse = game.path() / "huge.zet";
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
        ::close(fd);
    }
    const fs::path folder = game.path() / "folder.zet";
    fs::create_directories(folder);
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), sparse, folder}) {
        SCOPED_TRACE(path.string());
        Program program(runArgs(path.string()), game.path() / "out.txt", ownRuntime());
        ASSERT_TRUE(program.started());
        const std::optional<int> status = program.waitFor(kLimit);
        const std::string out = program.output();
        EXPECT_TRUE(exitedWith(status, 1, out));
        EXPECT_EQ(countOf(out, "MessageBox ["), 1u) << out;
        EXPECT_NE(out.find("Cannot open the scenario file."), std::string::npos) << out;
        EXPECT_NE(out.find(path.string()), std::string::npos) << out;
    }
}

// A damaged scenario whose script meets the same error again and again: the
// error is shown once, and the program ends with status 1 after writing what
// a normal end writes.
TEST_F(ProgramLifetimeTest, AScriptErrorThatWouldRepeatIsShownOnceAndEndsTheProgram)
{
    testsupport::ScriptAssembler code;
    code.label("again").cmd(19, {{0, Expr::i(0)}}).cmd(2, {{1, Expr::label("again")}}).end();
    const std::string scenario = writeScenario(code);
    const fs::path folder = saveFolder(scenario);
    Program program(runArgs(scenario), game.path() / "out.txt", ownRuntime());
    ASSERT_TRUE(program.started());
    const std::optional<int> status = program.waitFor(kLimit);
    const std::string out = program.output();
    EXPECT_TRUE(exitedWith(status, 1, out));
    EXPECT_EQ(countOf(out, "MessageBox ["), 1u) << out;
    EXPECT_NE(out.find("Auto variable stack is empty. Failed to leave frame."), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(folder / "persists.cfg"));
    EXPECT_TRUE(fs::exists(sandbox.userFile()));
}

// SIGTERM, SIGINT and SIGHUP (a closed terminal) end the program as closing
// its window does: status 0, settings and records written.
TEST_F(ProgramLifetimeTest, TheEndingSignalsEndTheProgramCleanly)
{
    const std::string scenario = waitingScenario();
    const fs::path folder = saveFolder(scenario);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(s));
        fs::remove_all(folder);
        fs::remove(sandbox.userFile());
        Program program(runArgs(scenario), game.path() / "out.txt", ownRuntime());
        ASSERT_TRUE(program.started());
        // Up: the log is open.
        ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "user.log") || !program.running(); }, kLimit));
        ASSERT_TRUE(program.running()) << program.output();
        program.signal(s);
        const std::optional<int> status = program.waitFor(kLimit);
        EXPECT_TRUE(exitedWith(status, 0, program.output()));
        EXPECT_TRUE(fs::exists(folder / "persists.cfg"));
        EXPECT_TRUE(fs::exists(sandbox.userFile()));
    }
}

// A second copy started in another session (another runtime folder, or none)
// shares the save folder with the first: it says the game runs and ends with
// status 1, and the first runs on and ends normally.
TEST_F(ProgramLifetimeTest, ASecondCopyOnTheSameSaveFolderDoesNotRun)
{
    const std::string scenario = waitingScenario();
    const fs::path folder = saveFolder(scenario);
    Program first(runArgs(scenario), game.path() / "first.txt", ownRuntime());
    ASSERT_TRUE(first.started());
    // Up: its lock file in the save folder names it.
    auto locked = [&] {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".lock" && entry.file_size(error) > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return locked() || !first.running(); }, kLimit));
    ASSERT_TRUE(first.running()) << first.output();

    const fs::path otherRuntime = game.path() / "other-runtime";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path otherTemp = game.path() / "other-tmp";
    fs::create_directories(otherTemp);
    const std::vector<EnvChanges> sessions = {
        {{"XDG_RUNTIME_DIR", otherRuntime.string()}},
        {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", otherTemp.string()}},
    };
    for (const EnvChanges& session : sessions) {
        Program second(runArgs(scenario), game.path() / "second.txt", session);
        ASSERT_TRUE(second.started());
        const std::optional<int> status = second.waitFor(kLimit);
        const std::string out = second.output();
        EXPECT_TRUE(exitedWith(status, 1, out));
        EXPECT_NE(out.find("The game is already running."), std::string::npos) << out;
        EXPECT_NE(out.find("Its window is brought to the front."), std::string::npos) << out;
    }
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_TRUE(exitedWith(first.waitFor(kLimit), 0, first.output()));
    EXPECT_TRUE(fs::exists(folder / "persists.cfg"));
}

} // namespace
