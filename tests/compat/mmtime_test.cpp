/*
 * Tests the compat multimedia timer functions. These include timeGetTime with its test offset and
 * manual clock, and timer capabilities and periods. They also include periodic, one-shot and
 * event-setting timers from timeSetEvent, killing timers from outside and from their own callback,
 * and waitForTimerCallback. CoInitialize counting is tested as well. Callbacks run on another
 * thread and reach test data through the DWORD_PTR user value. Each test therefore polls, with
 * bounds, until no callback can still touch that data before it goes out of scope. Fault switches
 * from compat::testing force timeSetEvent and CoInitialize to fail.
 */
#include "compat/windows.h"

#include "compat/testing/clock.h"
#include "compat/testing/faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(MmTimeTest, DevCapsAndPeriods)
{
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}

TEST(MmTimeTest, OffsetAndManualMode)
{
    // The offset is zeroed first so that plain reads the unshifted clock.
    compat::testing::setClockOffsetMs(0);
    DWORD plain = timeGetTime();
    compat::testing::setClockOffsetMs(1000000);
    DWORD shifted = timeGetTime();
    compat::testing::setClockOffsetMs(0);
    // The difference is at least the offset and less than a second more, allowing for time passing
    // between the reads.
    EXPECT_GE(shifted - plain, 1000000u);
    EXPECT_LT(shifted - plain, 1000000u + 1000u);

    // Manual time starts at the top of the 32-bit range. Advancing by 2 wraps to 1, as DWORD
    // arithmetic does.
    compat::testing::setManualTime(0xFFFFFFFFu);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    compat::testing::advanceManualTime(2);
    EXPECT_EQ(timeGetTime(), 1u);
    compat::testing::clearManualTime();
    EXPECT_FALSE(compat::testing::isManualTime());
}

TEST(MmTimeTest, TimeAdvancesInMillisecondSteps)
{
    DWORD a = timeGetTime();
    std::this_thread::sleep_for(20ms);
    DWORD b = timeGetTime();
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 2000u);
}

// Shared between a test and its timer callbacks. count is bumped on the timer thread, and lock
// lets a test hold a running callback up.
struct Counter {
    std::atomic<int> count{0};
    std::atomic<UINT> id{0};
    std::mutex lock;
};

// Counts its calls through the Counter passed as user data.
void CALLBACK_count(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    ++reinterpret_cast<Counter*>(user)->count;
}

TEST(MmTimeTest, PeriodicAndOneShotCallbacks)
{
    Counter periodic, once;
    // A 5 ms delay with 1 ms resolution. Both timers share the callback but count into different
    // Counters.
    UINT p = timeSetEvent(5, 1, CALLBACK_count, reinterpret_cast<DWORD_PTR>(&periodic), TIME_PERIODIC);
    UINT o = timeSetEvent(5, 1, CALLBACK_count, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
    ASSERT_NE(p, 0u);
    ASSERT_NE(o, 0u);
    EXPECT_NE(p, o);
    // Bounded wait: a loaded machine may run the timer thread late.
    for (int i = 0; i < 500 && (periodic.count.load() < 3 || once.count.load() < 1); ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(20ms); // a one-shot timer must not fire twice
    // Killing p succeeds once. A second kill of it, or a kill of id 0, returns TIMERR_NOCANDO.
    EXPECT_EQ(timeKillEvent(p), TIMERR_NOERROR);
    EXPECT_GE(periodic.count.load(), 3);
    EXPECT_EQ(once.count.load(), 1);
    EXPECT_EQ(timeKillEvent(p), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
}

TEST(MmTimeTest, EventSetTimer)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // With TIME_CALLBACK_EVENT_SET, the callback argument carries an event handle that is set on
    // each period. The two waits show it fires more than once.
    UINT id = timeSetEvent(8, 4, reinterpret_cast<LPTIMECALLBACK>(event), 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    timeKillEvent(id);
    CloseHandle(event);
}

void killSelf(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* c = reinterpret_cast<Counter*>(user);
    // On the third call the timer kills itself, and the test expects no fourth call.
    if (++c->count == 3)
        timeKillEvent(id);
}

TEST(MmTimeTest, KillFromOwnCallback)
{
    Counter c;
    UINT id = timeSetEvent(2, 1, killSelf, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 500 && c.count < 3; ++i)
        std::this_thread::sleep_for(5ms);
    // Waits past many 2 ms periods to show that nothing came after the kill.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(c.count.load(), 3);
}

void lockingCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* c = reinterpret_cast<Counter*>(user);
    std::lock_guard<std::mutex> guard(c->lock);
    ++c->count;
}

TEST(MmTimeTest, KillWhileHoldingTheCallbacksLock)
{
    Counter c;
    UINT id = timeSetEvent(1, 1, lockingCallback, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Wait (bounded) for the timer to run at all: a loaded machine may be slow to start it.
    for (int i = 0; i < 500 && c.count.load() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    {
        // Holds the lock so a running callback blocks on it. timeKillEvent must still return here
        // instead of waiting for that callback, or the test would deadlock.
        std::lock_guard<std::mutex> guard(c.lock);
        std::this_thread::sleep_for(10ms); // let the callback block on the lock
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    }
    std::this_thread::sleep_for(500ms); // a callback already started may finish
    int after = c.count.load();
    std::this_thread::sleep_for(60ms);
    // The count no longer grows, so no callback started after the kill.
    EXPECT_EQ(c.count.load(), after);
    EXPECT_GT(after, 0);
    std::lock_guard<std::mutex> last(c.lock); // orders the last callback before the counter goes
}

TEST(MmTimeTest, ForcedFailure)
{
    Counter c;
    compat::testing::setTimeSetEventFails(true);
    EXPECT_EQ(timeSetEvent(5, 1, CALLBACK_count, reinterpret_cast<DWORD_PTR>(&c), TIME_ONESHOT), 0u);
    compat::testing::setTimeSetEventFails(false);
    // A null callback also yields 0 without the fault switch.
    EXPECT_EQ(timeSetEvent(5, 1, nullptr, 0, TIME_ONESHOT), 0u);
}

TEST(ComInitTest, OkOncePerThreadThenFalse)
{
    std::thread([] {
        // The first call on a thread gives S_OK and a repeat gives S_FALSE. The two CoUninitialize
        // calls below match these two successful calls.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        compat::testing::setCoInitializeFails(true);
        EXPECT_TRUE(FAILED(CoInitialize(nullptr)));
        compat::testing::setCoInitializeFails(false);
        CoUninitialize();
        CoUninitialize();
    }).join();
    // A fresh thread starts uninitialized, so it gets S_OK again.
    std::thread([] { EXPECT_EQ(CoInitialize(nullptr), S_OK); }).join();
}

} // namespace

namespace {

// Shared with sleepingCallback. started and finished count its entries and exits. killSelf makes
// it kill its own timer and wait for itself, and innerWait keeps that wait's result.
struct SlowCallback {
    std::atomic<UINT> id{0};
    std::atomic<bool> killSelf{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<MMRESULT> innerWait{0};
};

void sleepingCallback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* c = reinterpret_cast<SlowCallback*>(user);
    ++c->started;
    if (c->killSelf.load()) {
        timeKillEvent(id);
        // Waiting from inside the callback for its own timer could never end, so the test expects
        // TIMERR_NOCANDO.
        c->innerWait = compat::waitForTimerCallback(id);
    }
    // The sleep keeps the callback running long enough for the test's wait to overlap it.
    std::this_thread::sleep_for(50ms);
    ++c->finished;
}

TEST(MmTimeTest, WaitForTimerCallbackWaitsForTheRunningCallback)
{
    for (bool killSelf : {false, true}) {
        SCOPED_TRACE(killSelf ? "the callback killed its own timer" : "killed while it runs");
        // Held on the heap so reset below can free it once the wait says no callback will touch
        // it.
        auto c = std::make_unique<SlowCallback>();
        c->killSelf = killSelf;
        UINT id = timeSetEvent(1, 1, sleepingCallback, reinterpret_cast<DWORD_PTR>(c.get()), TIME_PERIODIC);
        ASSERT_NE(id, 0u);
        for (int i = 0; i < 500 && c->started.load() == 0; ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_GT(c->started.load(), 0);
        if (!killSelf)
            timeKillEvent(id);
        // Expected to return only after the running callback has returned, so finished catches up
        // with started.
        EXPECT_EQ(compat::waitForTimerCallback(id), TIMERR_NOERROR);
        // The callback has returned and none starts again: its data may go.
        int started = c->started.load();
        EXPECT_EQ(c->finished.load(), started);
        if (killSelf) {
            // Killed on its first call, the timer ran the callback only once.
            EXPECT_EQ(started, 1);
            EXPECT_EQ(c->innerWait.load(), TIMERR_NOCANDO); // it would wait for itself
        }
        // Frees the data the callback used. The sleep leaves room for a late callback that must
        // not come.
        c.reset();
        std::this_thread::sleep_for(20ms);
        // Waiting again, or for an id that never ran, returns at once.
        EXPECT_EQ(compat::waitForTimerCallback(id), TIMERR_NOERROR);
    }
}

} // namespace
