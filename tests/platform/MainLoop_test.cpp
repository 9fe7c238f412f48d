/*
 * Drives MainLoop with fake time objects and with signal objects backed by manual-reset Win32
 * events. The tests cover the order of a pass, how a false return ends run() only after the pass
 * finishes, duplicate, null and mid-pass registration changes, and waking on a timeout or a posted
 * thread message. A child process checks that the timer resolution is raised once and lowered at
 * exit.
 */
#include "compat/testing/clock.h"
#include "platform/core/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

using namespace nuvo::core;

namespace {

// The wait and loop callbacks are swapped per test, and calls counts onLoop invocations. By
// default the object asks for a long wait and keeps the loop running.
struct TimeObject : MainLoopTimeWaitObject {
    std::function<uint32_t()> wait = [] { return 0xFFFFFFFFu; };
    std::function<bool()> loop = [] { return true; };
    int calls = 0;
    uint32_t getWaitMilliseconds(uint64_t) override { return wait(); }
    bool onLoop() override
    {
        ++calls;
        return loop();
    }
};

// The event is manual-reset and starts unsignalled. onSignaled resets it, because otherwise it
// would stay signalled and fire on every pass.
struct SignalObject : MainLoopSignalWaitObject {
    HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::function<bool()> signaled = [] { return true; };
    int calls = 0;
    ~SignalObject() override { CloseHandle(handle); }
    bool getWaitHandle(HANDLE& h) override
    {
        h = handle;
        return true;
    }
    bool onSignaled() override
    {
        ++calls;
        ResetEvent(handle);
        return signaled();
    }
};

// Leftover thread messages from earlier tests would wake the loop early and skew the timing
// checks.
void drainThreadQueue()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Both events are set, but a pass handles only a, the first registered, and b waits for the next
// pass. The time object runs each pass: the trace goes "a|" (size 2, continue), then "b|" (size 4,
// stop).
TEST(MainLoopTest, LowerSignalledHandleFirstOtherInNextPass)
{
    MainLoop loop;
    SignalObject a, b;
    loop.addSignalWaitObject(&a);
    loop.addSignalWaitObject(&b);
    SetEvent(a.handle);
    SetEvent(b.handle);
    std::string trace;
    a.signaled = [&] { trace += 'a'; return true; };
    b.signaled = [&] { trace += 'b'; return true; };
    TimeObject t;
    t.wait = [] { return 0u; };
    t.loop = [&] {
        trace += '|';
        return trace.size() < 4;
    };
    loop.addTimeWaitObject(&t);
    loop.run();
    EXPECT_EQ(trace, "a|b|");
}

// first returns false, yet second and third still run in that pass. The duplicate and null
// registrations are ignored, so each object is called exactly once.
TEST(MainLoopTest, FalseFromTimeObjectStillRunsLaterOnesThenEnds)
{
    MainLoop loop;
    TimeObject first, second, third;
    first.wait = [] { return 0u; };
    first.loop = [] { return false; };
    loop.addTimeWaitObject(&first);
    loop.addTimeWaitObject(&second);
    loop.addTimeWaitObject(&first); // ignored
    loop.addTimeWaitObject(&third);
    loop.addTimeWaitObject(nullptr);
    loop.run();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(third.calls, 1);
    EXPECT_TRUE(loop.isQuit());
}

// The double registration yields one call. t's long wait does not block because s is already
// signalled, and t still runs once in the pass where s ends the loop.
TEST(MainLoopTest, SignalObjectFalseEndsLoopAfterPass)
{
    MainLoop loop;
    SignalObject s;
    s.signaled = [] { return false; };
    SetEvent(s.handle);
    loop.addSignalWaitObject(&s);
    loop.addSignalWaitObject(&s);
    TimeObject t;
    loop.addTimeWaitObject(&t);
    loop.run();
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(t.calls, 1);
}

// Removing an unregistered object or null does nothing. After the real removal, s's set event is
// never dispatched, and t ends the loop after its first pass.
TEST(MainLoopTest, RemovedSignalObjectIsNotWaitedOn)
{
    MainLoop loop;
    SignalObject s, other;
    loop.addSignalWaitObject(&s);
    loop.removeSignalWaitObject(&other); // not registered: no effect
    loop.removeSignalWaitObject(nullptr);
    loop.removeSignalWaitObject(&s);
    SetEvent(s.handle);
    TimeObject t;
    t.wait = [] { return 0u; };
    t.loop = [] { return false; };
    loop.addTimeWaitObject(&t);
    loop.run();
    EXPECT_EQ(s.calls, 0);
}

// A time object taken out is not called again; one that takes out itself or
// an earlier one while the pass runs leaves the rest of the pass whole.
TEST(MainLoopTest, RemovedTimeObjectsAreNotCalledAndThePassGoesOn)
{
    // Object 3 normally counts the passes and stops on the second one; when 3 itself is removed,
    // object 2 counts instead.
    struct Case {
        const char* name;
        int removedBy; // the object (0..3) whose call removes...
        int removed;   // ...this one
    };
    for (const Case& c : {Case{"itself", 1, 1}, Case{"an earlier one", 2, 0}, Case{"a later one", 1, 3},
                          Case{"the first, by itself", 0, 0}}) {
        SCOPED_TRACE(c.name);
        MainLoop loop;
        TimeObject objects[4];
        for (int i = 0; i < 4; ++i) {
            objects[i].wait = [] { return 0u; };
            loop.addTimeWaitObject(&objects[i]);
        }
        int passes = 0;
        objects[c.removedBy].loop = [&] {
            if (objects[c.removedBy].calls == 1)
                loop.removeTimeWaitObject(&objects[c.removed]);
            return true;
        };
        objects[3].loop = [&] { return c.removed == 3 || ++passes < 2; };
        if (c.removed == 3)
            objects[2].loop = [&] { return ++passes < 2; };
        loop.run();
        for (int i = 0; i < 4; ++i) {
            // Every object but the removed one is called in both passes; the
            // removed one once at most (when it ran before its removal).
            const int expected = i != c.removed ? 2 : (c.removed <= c.removedBy ? 1 : 0);
            EXPECT_EQ(objects[i].calls, expected) << i;
        }
    }
    MainLoop loop;
    TimeObject t;
    loop.removeTimeWaitObject(&t); // not registered: no effect
    loop.removeTimeWaitObject(nullptr);
}

// With no signal objects, only the 30 ms timeout can wake the loop. The 29 ms floor allows for
// timer rounding, and the 5 s ceiling catches a wait that ignores the timeout.
TEST(MainLoopTest, WakesOnTimeoutWithoutSignalObjects)
{
    drainThreadQueue();
    MainLoop loop;
    TimeObject t;
    t.wait = [] { return 30u; };
    t.loop = [] { return false; };
    loop.addTimeWaitObject(&t);
    auto start = std::chrono::steady_clock::now();
    loop.run();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(29));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// t keeps the default long wait, so only the posted message can end the sleep. t.loop then keeps
// the loop running until it has taken a message.
TEST(MainLoopTest, WakesOnPostedThreadMessage)
{
    drainThreadQueue();
    MainLoop loop;
    TimeObject t;
    UINT seen = 0;
    t.loop = [&] {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            seen = m.message;
        return seen == 0;
    };
    loop.addTimeWaitObject(&t);
    const DWORD mainThread = GetCurrentThreadId();
    // PostThreadMessage fails for a thread with no message queue, and this PeekMessage creates one
    // before the poster thread starts.
    PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE); // the queue exists from here
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostThreadMessageA(mainThread, WM_USER + 5, 1, 2);
    });
    auto start = std::chrono::steady_clock::now();
    loop.run();
    auto elapsed = std::chrono::steady_clock::now() - start;
    poster.join();
    EXPECT_EQ(seen, WM_USER + 5);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// Exit codes of the child process below.
constexpr int kRaisedAndLowered = 42;
constexpr int kNotRaisedOnce = 2;
constexpr int kNotLowered = 3;

// EXPECT_EXIT runs the block in a child process, so the child's raise count starts from zero. The
// child checks for one begin with period 1 and no end, then exit(0) runs the atexit handlers.
TEST(MainLoopTest, TimerResolutionRaisedOnceAndLoweredAtExit)
{
    // A fresh process (the raise is once per process), which raises twice and
    // exits. A handler registered before the raise runs after the lowering one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                const compat::testing::TimerPeriodLog log = compat::testing::timerPeriodLog();
                // _Exit reports the result without running further handlers: 42 only when there is
                // exactly one end with the same period as the begin.
                std::_Exit(log.ends == 1 && log.lastEnd == log.lastBegin ? kRaisedAndLowered : kNotLowered);
            });
            raiseTimerResolution();
            raiseTimerResolution();
            const compat::testing::TimerPeriodLog log = compat::testing::timerPeriodLog();
            if (log.begins != 1 || log.lastBegin != 1 || log.ends != 0)
                std::_Exit(kNotRaisedOnce);
            std::exit(0);
        },
        ::testing::ExitedWithCode(kRaisedAndLowered), "");
}

} // namespace
