/*
 * Drives the global timer task manager by hand. Each test sets a manual millisecond clock, ticks
 * the manager to chosen nanosecond times, and checks which tasks ran, in what order and with which
 * due times. FnTask is the probe: it counts runs, records the time each run was given, and can
 * call the scheduling functions from inside run. That is how cancelling, deleting and rescheduling
 * during a tick are tested. Because the manager is one shared instance whose tick time ignores
 * earlier clock values, the fixture moves the manual clock forward for every test.
 */
#include "platform/core/Clock.h"
#include "platform/core/TimerTask.h"

#include "compat/testing/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nuvo::core;

namespace {

// Nanoseconds per millisecond. Advancing the manual clock by 3 moves getTimeNs by 3 * kMs, and
// every *Ns scheduling call takes its delay in these units.
constexpr uint64_t kMs = 1000000;

class FnTask : public TimerTask {
public:
    explicit FnTask(std::function<void(FnTask&)> fn = {}) : fn_(std::move(fn)) {}
    void run() override
    {
        ++runs;
        // Stores getTimerTaskTime. The fixed-rate test shows this is the due time of this run
        // (due, due + 10 ms, ...), not the tick's clock value.
        seenTimes.push_back(getTimerTaskTime());
        if (fn_)
            fn_(*this);
    }
    int runs = 0;
    std::vector<uint64_t> seenTimes;

private:
    std::function<void(FnTask&)> fn_;
};

// One manager serves every test, so its tick time and any task left scheduled carry over from one
// test to the next.
GlobalTimerTaskManager& manager() { return GlobalTimerTaskManager::getInstance(); }

// Every test starts on a manual clock with the manager's tick time at now0.
class TimerTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts each test 1000000 ms later than the last. A tick with an earlier value is ignored
        // (EarlierClockValueDoesNothing), so reusing a start time would leave the shared manager
        // ahead of now0.
        static uint32_t base = 2000000000u;
        base += 1000000u;
        compat::testing::setManualTime(base);
        now0 = getTimeNs();
        // The tick time becomes now0, which is the base the AtTick functions count from outside a
        // run.
        manager().tick(now0);
        ASSERT_EQ(manager().getTickTime(), now0);
    }
    void TearDown() override { compat::testing::clearManualTime(); }

    uint64_t now0 = 0;
};

TEST_F(TimerTaskTest, DueTogetherRunByPriorityThenSchedulingOrder)
{
    std::string order;
    auto mark = [&](char c) { return [&order, c](FnTask&) { order += c; }; };
    FnTask high(mark('h')), low(mark('l')), first(mark('1')), second(mark('2'));
    scheduleTimerTaskNs(&high, 10 * kMs, 5);
    scheduleTimerTaskNs(&first, 10 * kMs);
    scheduleTimerTaskNs(&second, 10 * kMs);
    scheduleTimerTaskNs(&low, 10 * kMs, -1);
    manager().tick(now0 + 10 * kMs);
    // The smallest priority value runs first: -1, then the two default-priority tasks in
    // scheduling order, then 5.
    EXPECT_EQ(order, "l12h");
}

TEST_F(TimerTaskTest, FixedRateCatchesUpSeeingEachDue)
{
    FnTask task;
    scheduleTimerTaskFixedRateNs(&task, 10 * kMs, 10 * kMs);
    const uint64_t due = now0 + 10 * kMs;
    // First due at now0 + 10 ms. Ticking 35 ms past that runs the dues at +0, +10, +20 and +30,
    // which is four runs, and leaves the next due at +40.
    manager().tick(due + 35 * kMs);
    ASSERT_EQ(task.runs, 4);
    EXPECT_EQ(task.seenTimes, (std::vector<uint64_t>{due, due + 10 * kMs, due + 20 * kMs, due + 30 * kMs}));
    EXPECT_EQ(task.getDue(), due + 40 * kMs);
    EXPECT_EQ(manager().getTickTime(), due + 35 * kMs);
}

TEST_F(TimerTaskTest, FixedDelayRunsOnceWhenLateAndCountsFromNow)
{
    FnTask task;
    scheduleTimerTaskFixedDelay(&task, 10, 10);
    const uint64_t now = now0 + 45 * kMs;
    manager().tick(now);
    EXPECT_EQ(task.runs, 1);
    // The missed dues at now0 + 10, 20, 30 and 40 ms collapse into one run. The next due is
    // counted from the tick value (45 + 10 ms), not from a missed due.
    EXPECT_EQ(task.getDue(), now + 10 * kMs);
}

TEST_F(TimerTaskTest, ElapsedTicksIsHowLateTheRunStarted)
{
    uint64_t elapsed = 1;
    FnTask task([&](FnTask& t) { elapsed = t.getElapsedTicks(); });
    scheduleTimerTaskAtTickNs(&task, 5 * kMs);
    // Due at now0 + 5 ms and run at a tick of now0 + 12 ms, so it starts 7 ms late.
    manager().tick(now0 + 12 * kMs);
    EXPECT_EQ(elapsed, 7 * kMs);
    // Counted from the tick time now0 + 12 ms, so the due is now0 + 17 ms and a tick at exactly
    // that time reports 0.
    scheduleTimerTaskAtTickNs(&task, 5 * kMs);
    manager().tick(now0 + 17 * kMs);
    EXPECT_EQ(elapsed, 0u);
}

TEST_F(TimerTaskTest, WaitMillisecondsRoundsUpAndSaturates)
{
    struct Case {
        uint64_t delay;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 1},
        {kMs, 1},
        {kMs + 1, 2},
        {0, 0},
        {0xFFFFFFFEull * kMs, 0xFFFFFFFEu},
        {0xFFFFFFFFull * kMs, 0xFFFFFFFEu},
        {(1ull << 33) * kMs, 0xFFFFFFFEu},
    };
    // Each task dies at the end of its iteration. The next case, and the empty case after the
    // loop, expect it to be no longer scheduled.
    for (const Case& c : cases) {
        FnTask task;
        scheduleTimerTaskAtTickNs(&task, c.delay);
        // Nanoseconds round up to whole milliseconds (kMs + 1 gives 2). The result is capped at
        // 0xFFFFFFFE, which keeps 0xFFFFFFFF for an empty queue.
        EXPECT_EQ(manager().getWaitMilliseconds(now0), c.expected) << "delay " << c.delay;
    }
    EXPECT_EQ(manager().getWaitMilliseconds(now0), 0xFFFFFFFFu); // empty
    FnTask past;
    scheduleTimerTaskAtTickNs(&past, 3 * kMs);
    // A due that has already passed at the given time reports no wait.
    EXPECT_EQ(manager().getWaitMilliseconds(now0 + 5 * kMs), 0u);
}

TEST_F(TimerTaskTest, ZeroPeriodRunsOncePerTick)
{
    FnTask rate, delay;
    scheduleTimerTaskFixedRateAtTickNs(&rate, 0, 0);
    scheduleTimerTaskFixedDelayAtTickNs(&delay, 0, 0);
    manager().tick(now0 + 5 * kMs);
    EXPECT_EQ(rate.runs, 1);
    EXPECT_EQ(delay.runs, 1);
    // A zero-period task is due again at once, so the wait stays 0.
    EXPECT_EQ(manager().getWaitMilliseconds(now0 + 5 * kMs), 0u);
    // A second tick at the same time is not earlier, so both tasks run again.
    manager().tick(now0 + 5 * kMs);
    EXPECT_EQ(rate.runs, 2);
    EXPECT_EQ(delay.runs, 2);
    // A 45 ms jump still gives one run each, not an endless catch-up.
    manager().tick(now0 + 50 * kMs);
    EXPECT_EQ(rate.runs, 3);
    EXPECT_EQ(delay.runs, 3);
}

TEST_F(TimerTaskTest, CancelledOrDeletedInsideRunNeverRunsAgain)
{
    // Cancels itself.
    FnTask self([](FnTask& t) { cancelTimerTask(&t); });
    scheduleTimerTaskFixedRateNs(&self, kMs, kMs);
    // Deletes itself.
    int deletedRuns = 0;
    struct SelfDeleting : TimerTask {
        int* runs;
        void run() override
        {
            ++*runs;
            delete this;
        }
    };
    auto* selfDeleting = new SelfDeleting;
    selfDeleting->runs = &deletedRuns;
    scheduleTimerTaskFixedRateNs(selfDeleting, kMs, kMs);
    // One task cancels another and one deletes another, both due later in the same tick.
    FnTask victim1, victim2;
    auto victim3 = std::make_unique<FnTask>();
    FnTask killer([&](FnTask&) {
        cancelTimerTask(&victim1);
        victim3.reset();
    });
    // Priority -1 puts the killer ahead of the three victims that share its due of now0 + 1 ms.
    // Its 100 ms period limits it to that one run in these ticks.
    scheduleTimerTaskFixedRateNs(&killer, kMs, 100 * kMs, -1);
    scheduleTimerTaskFixedRateNs(&victim1, kMs, kMs);
    scheduleTimerTaskFixedRateNs(victim3.get(), kMs, kMs);
    scheduleTimerTaskFixedRateNs(&victim2, kMs, kMs);

    manager().tick(now0 + 10 * kMs);
    manager().tick(now0 + 20 * kMs);
    EXPECT_EQ(self.runs, 1);
    EXPECT_EQ(deletedRuns, 1);
    EXPECT_EQ(victim1.runs, 0);
    EXPECT_FALSE(victim3);
    // victim2 runs at every millisecond due: 1 to 10 in the first tick and 11 to 20 in the second,
    // 20 runs in all.
    EXPECT_EQ(victim2.runs, 20);
    EXPECT_FALSE(self.isScheduled());
    EXPECT_FALSE(victim1.isScheduled());
}

TEST_F(TimerTaskTest, RescheduleInsideRun)
{
    // A once task that reschedules itself runs again at the new due.
    FnTask again([](FnTask& t) {
        if (t.runs < 3)
            scheduleTimerTaskAtTickNs(&t, 10 * kMs);
    });
    scheduleTimerTaskAtTickNs(&again, 10 * kMs);
    manager().tick(now0 + 15 * kMs);
    EXPECT_EQ(again.runs, 1);
    // Inside the run, the AtTick base is the running task's due (now0 + 10 ms), not the tick's 15
    // ms, so the new due is now0 + 20 ms.
    EXPECT_EQ(again.getDue(), now0 + 20 * kMs);
    manager().tick(now0 + 40 * kMs);
    // The tick at now0 + 40 ms runs the dues at 20 and 30. The third run does not reschedule.
    EXPECT_EQ(again.runs, 3);
    EXPECT_EQ(again.seenTimes, (std::vector<uint64_t>{now0 + 10 * kMs, now0 + 20 * kMs, now0 + 30 * kMs}));

    // A task scheduled inside a run with a due at or before now runs in the same tick.
    FnTask late;
    FnTask starter([&](FnTask&) { scheduleTimerTaskAtTickNs(&late, 2 * kMs); });
    scheduleTimerTaskAtTickNs(&starter, kMs);
    // starter is due at now0 + 41 ms and schedules late for now0 + 43 ms, which is not after this
    // tick's 50 ms.
    manager().tick(now0 + 50 * kMs);
    EXPECT_EQ(late.runs, 1);
}

TEST_F(TimerTaskTest, SchedulingMovesAndCancellingIdleIsHarmless)
{
    FnTask task;
    // Cancelling a task that was never scheduled, cancelling null and scheduling null all leave
    // the manager untouched.
    cancelTimerTask(&task);
    cancelTimerTask(nullptr);
    scheduleTimerTask(nullptr, 5);
    scheduleTimerTaskNs(&task, 5 * kMs);
    // Scheduling a task that is already scheduled moves its due from 5 ms to 20 ms rather than
    // adding a second entry.
    scheduleTimerTaskNs(&task, 20 * kMs);
    EXPECT_EQ(manager().getWaitMilliseconds(now0), 20u);
    manager().tick(now0 + 10 * kMs);
    EXPECT_EQ(task.runs, 0);
    manager().tick(now0 + 20 * kMs);
    EXPECT_EQ(task.runs, 1);
    EXPECT_FALSE(task.isScheduled());
}

TEST_F(TimerTaskTest, EarlierClockValueDoesNothing)
{
    FnTask task;
    scheduleTimerTaskAtTickNs(&task, 0);
    manager().tick(now0 - kMs);
    EXPECT_EQ(task.runs, 0);
    EXPECT_EQ(manager().getTickTime(), now0);
    manager().tick(now0);
    EXPECT_EQ(task.runs, 1);
}

TEST_F(TimerTaskTest, MillisecondFunctionsCountFromTheClock)
{
    // Only the clock moves; the manager's tick time stays at now0.
    compat::testing::advanceManualTime(3);
    const uint64_t now = getTimeNs();
    ASSERT_EQ(now, now0 + 3 * kMs);
    FnTask once, rate;
    scheduleTimerTask(&once, 7);
    scheduleTimerTaskFixedRate(&rate, 2, 0);
    // The millisecond functions count from getTimeNs (now0 + 3 ms), not from the tick time.
    EXPECT_EQ(once.getDue(), now + 7 * kMs);
    EXPECT_EQ(rate.getDue(), now + 2 * kMs);
    EXPECT_EQ(rate.getPeriod(), 0u);
    EXPECT_EQ(once.getKind(), TimerTask::Once);
    EXPECT_EQ(rate.getKind(), TimerTask::FixedRate);
}

TEST(ClockTest, CountsTheMillisecondWrap)
{
    compat::testing::setManualTime(0xFFFFFFF0u);
    const uint64_t before = getTimeNs();
    compat::testing::setManualTime(0x10u);
    const uint64_t after = getTimeNs();
    compat::testing::clearManualTime();
    // From 0xFFFFFFF0 to 0x10, the 32-bit millisecond value wraps. The 64-bit clock counts this as
    // a forward step of 0x10 + (0x100000000 - 0xFFFFFFF0) = 0x20 ms.
    EXPECT_EQ(after - before, 0x20u * kMs);
}

TEST(ClockTest, OffsetJustBeforeTheWrapKeepsTrueElapsedTime)
{
    const uint32_t real = compat::testing::realTimeMs();
    // Places the offset clock 30 ms before the 32-bit wrap, so the 80 ms sleep crosses it.
    compat::testing::setClockOffsetMs(0xFFFFFFFFu - real - 30u);
    const uint64_t before = getTimeNs();
    const uint32_t realBefore = compat::testing::realTimeMs();
    Sleep(80);
    const uint64_t after = getTimeNs();
    const uint32_t realAfter = compat::testing::realTimeMs();
    compat::testing::setClockOffsetMs(0);
    const uint64_t elapsed = after - before;
    const uint64_t trueElapsed = static_cast<uint64_t>(realAfter - realBefore) * kMs;
    // The elapsed time must be within 2 ms of the real elapsed time and under one second, so the
    // wrap was not read as a jump.
    EXPECT_GE(elapsed + 2 * kMs, trueElapsed);
    EXPECT_LE(elapsed, trueElapsed + 2 * kMs);
    EXPECT_LT(elapsed, 1000 * kMs);
}

} // namespace
