/*
 * Drives App through start with scripted init hooks and checks whether run is entered, whether the
 * main window is destroyed, and which exit code results. TestApp sends onInit to a replaceable
 * lambda and counts run and onMainWindowDestroy calls. Each window test first empties the thread's
 * message queue. Other tests check argument parsing through setAppArgs, and spawn this same binary
 * as a child that holds a named mutex, to show that a second process is refused until the first
 * dies.
 */
#include "platform/core/App.h"
#include "platform/core/AppStartup.h"
#include "platform/core/MainWindowHandle.h"
#include "platform/core/TimerTask.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace nuvo::core;

namespace {

// Adapts a lambda to TimerTask so a test can schedule inline code; fn must be set before the task
// fires.
struct FnTask : TimerTask {
    std::function<void()> fn;
    void run() override { fn(); }
};

struct TestApp : App {
    TestApp() : App("test") {}
    // Defaults to success, so tests that leave it alone reach the main loop.
    std::function<bool(TestApp&)> init = [](TestApp&) { return true; };
    int destroyCalls = 0;
    int runs = 0;
    bool onInit() override { return init(*this); }
    void run() override
    {
        ++runs;
        App::run();
    }
    void onMainWindowDestroy() override { ++destroyCalls; }
};

// A time object that ends the loop after n passes.
struct PassLimit : MainLoopTimeWaitObject {
    int left;
    explicit PassLimit(int n) : left(n) {}
    uint32_t getWaitMilliseconds(uint64_t) override { return 0; }
    // With n = 3 the calls give true, true, false, ending the loop on the third pass with left at
    // 0; the zero wait keeps passes back to back.
    bool onLoop() override { return --left > 0; }
};

void drainQueue()
{
    int code = 0;
    // Repeats until pumpWindowMessages returns true, so the test that follows starts from an
    // emptied queue.
    while (!pumpWindowMessages(code)) {
    }
}

TEST(AppTest, WindowClosedByTaskEndsTheRunWithCodeZero)
{
    drainQueue();
    TestApp app;
    FnTask closer;
    boost::shared_ptr<Window> window;
    app.init = [&](TestApp& a) {
        window.reset(new Window);
        window->setClientSize(320, 240);
        if (!window->create())
            return false;
        a.setMainWindow(window);
        // Runs after init returns; WM_CLOSE ends in the window's destruction, seen below as one
        // onMainWindowDestroy call, exit code 0 and a null handle.
        closer.fn = [&] {
            EXPECT_NE(getMainWindowHandle(), nullptr);
            SendMessageA(getMainWindowHandle(), WM_CLOSE, 0, 0);
        };
        scheduleTimerTask(&closer, 5);
        return true;
    };
    EXPECT_EQ(getCurrentApp(), &app);
    app.start();
    EXPECT_EQ(app.runs, 1);
    EXPECT_EQ(app.destroyCalls, 1);
    EXPECT_EQ(app.getExitCode(), 0);
    EXPECT_EQ(dynamic_cast<WindowWin32*>(window->getPlatform())->getHandle(), nullptr);
}

TEST(AppTest, FailedInitSkipsTheLoopButDestroysTheWindow)
{
    drainQueue();
    TestApp app;
    boost::shared_ptr<Window> window(new Window);
    app.init = [&](TestApp& a) {
        EXPECT_TRUE(window->create());
        a.setMainWindow(window);
        a.setMainWindow(boost::shared_ptr<Window>(new Window)); // ignored: one is set
        return false;
    };
    HWND handle = nullptr;
    // init fails, so start skips run yet still destroys the window that was set, while
    // getMainWindow keeps the first pointer.
    app.start();
    handle = dynamic_cast<WindowWin32*>(window->getPlatform())->getHandle();
    EXPECT_EQ(app.runs, 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(app.getMainWindow(), window);
    EXPECT_EQ(app.getExitCode(), 0);
}

TEST(AppTest, QuitCodeFromInitWithoutWindow)
{
    drainQueue();
    TestApp app;
    app.init = [](TestApp&) {
        // The quit message posted during a failed init still decides the exit code, 7, with no
        // window involved.
        PostQuitMessage(7);
        return false;
    };
    app.start();
    EXPECT_EQ(app.runs, 0);
    EXPECT_EQ(app.getExitCode(), 7);
    EXPECT_EQ(getMainWindowHandle(), nullptr);
}

TEST(AppTest, WithoutWindowTheLoopRunsUntilATimeObjectEndsIt)
{
    drainQueue();
    TestApp app;
    PassLimit limit(3);
    app.getMainLoop().addTimeWaitObject(&limit);
    app.start();
    EXPECT_EQ(app.runs, 1);
    EXPECT_EQ(limit.left, 0);
}

TEST(AppTest, CurrentAppFollowsLifetime)
{
    {
        TestApp app;
        // Construction registers the app both globally and with the Win32 side; leaving the scope
        // clears both.
        EXPECT_EQ(getCurrentApp(), &app);
        EXPECT_EQ(getAppWin32().getApp(), &app);
    }
    EXPECT_EQ(getCurrentApp(), nullptr);
    EXPECT_EQ(getAppWin32().getApp(), nullptr);
}

TEST(AppArgsTest, ArgumentsAndNumbers)
{
    // Expected values: digits are read up to the first non-digit ("12ab" gives 12), leading spaces
    // and a plus sign are accepted, text without digits and the empty string give 0, values beyond
    // int range clamp to INT_MAX or INT_MIN, and indexes outside the list give "" and 0.
    setAppArgs({"12ab", "ab", "99999999999", "-99999999999", "  -42", "+7", "", "2147483647", "-2147483648"});
    TestApp app;
    EXPECT_EQ(app.getArgCount(), 9);
    EXPECT_EQ(app.getArg(-1), "");
    EXPECT_EQ(app.getArg(9), "");
    EXPECT_EQ(app.getArg(1), "ab");
    const int expected[] = {12, 0, INT_MAX, INT_MIN, -42, 7, 0, INT_MAX, INT_MIN};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(app.getArgInt(i), expected[i]) << i;
    EXPECT_EQ(app.getArgInt(-1), 0);
    setAppArgs({});
}

// ---- single instance across processes ----

const char* kHoldVariable = "RO2_TEST_HOLD_MUTEX";

// Run in a child process: holds the mutex, says so, then waits to be killed.
TEST(SingleInstanceHelper, Hold)
{
    const char* name = std::getenv(kHoldVariable);
    if (name == nullptr)
        GTEST_SKIP() << "helper for SingleInstanceTest";
    HANDLE mutex = nullptr;
    bool ok = createSingleInstanceMutex(mutex, name);
    std::printf("%s\n", ok ? "HELD" : "BUSY");
    std::fflush(stdout);
    // Blocks until the parent sends SIGKILL, so the mutex stays held for as long as the parent
    // needs it.
    pause();
}

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child startHolder(const std::string& name)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end and its copy of the read end is closed, so
    // HELD or BUSY reaches the parent.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=SingleInstanceHelper.Hold";
    std::string env = std::string(kHoldVariable) + "=" + name;
    std::vector<char*> envp;
    // Without the sharding variables: the helper must run, whatever shard this is.
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("GTEST_", 0) != 0)
            envp.push_back(*e);
    }
    envp.push_back(env.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), filter.data(), nullptr};
    Child c;
    EXPECT_EQ(posix_spawn(&c.pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so fgets in waitForLine sees end of file once the child
    // exits.
    close(fds[1]);
    c.out = fdopen(fds[0], "r");
    return c;
}

std::string waitForLine(Child& c, const char* a, const char* b)
{
    char line[256];
    // Returns whichever marker appears first, or an empty string if the child closes its output
    // without printing either.
    while (std::fgets(line, sizeof(line), c.out)) {
        std::string s(line);
        if (s.find(a) != std::string::npos)
            return a;
        if (s.find(b) != std::string::npos)
            return b;
    }
    return "";
}

TEST(SingleInstanceTest, SecondProcessRefusedUntilTheFirstIsKilled)
{
    std::string name = "ro2 single instance test " + std::to_string(getpid());
    Child holder = startHolder(name);
    ASSERT_EQ(waitForLine(holder, "HELD", "BUSY"), "HELD");
    HANDLE mutex = nullptr;
    EXPECT_FALSE(createSingleInstanceMutex(mutex, name.c_str()));
    EXPECT_EQ(mutex, nullptr);
    // Killing the holder lets the mutex be taken here although it was never released.
    kill(holder.pid, SIGKILL);
    int status = 0;
    waitpid(holder.pid, &status, 0);
    fclose(holder.out);
    EXPECT_TRUE(createSingleInstanceMutex(mutex, name.c_str()));
    ASSERT_NE(mutex, nullptr);
    HANDLE same = mutex;
    EXPECT_TRUE(createSingleInstanceMutex(mutex, name.c_str())); // already held: no new mutex
    EXPECT_EQ(mutex, same);
    // Another process now finds it taken.
    Child second = startHolder(name);
    EXPECT_EQ(waitForLine(second, "HELD", "BUSY"), "BUSY");
    kill(second.pid, SIGKILL);
    waitpid(second.pid, &status, 0);
    fclose(second.out);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST(SingleInstanceTest, AppChecksOnceThroughThePlatform)
{
    std::string name = "ro2 app instance test " + std::to_string(getpid());
    TestApp app;
    // A repeated check in the same app still succeeds, and the named mutex exists afterwards, as
    // the fresh CreateMutexA reports.
    EXPECT_TRUE(app.checkSingleInstance(name.c_str()));
    EXPECT_TRUE(app.checkSingleInstance(name.c_str()));
    HANDLE other = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(other);
}

} // namespace
