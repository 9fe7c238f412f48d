/*
 * Checks the animation code from parameter builders up to the timer-driven manager.
 * AnimationTaskParams hold keys and times, the function classes turn a time into a value, and
 * AnimationTaskManager advances tasks with tick and writes changed values to targets in
 * applyValues. AnimationManager drives the same work from the global timer and posts finish events
 * through the message pump. The Target double holds writes in a pending map until commit, so each
 * test can see both what was written and what was committed. The fixture runs each manager test on
 * a manual clock.
 */
#include "ui/animation/AnimationManager.h"

#include "compat/testing/clock.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace nuvo::animation;

namespace {

// A target with numbered channels that keeps pending values until commit and
// logs every write and commit.
class Target : public AnimationTargetElement {
public:
    // A pending value wins over a committed one, so a read between setValue and commit sees the
    // new value; an unknown channel reads as 0.
    double getValue(uint32_t channel) override
    {
        auto p = pending.find(channel);
        if (p != pending.end())
            return p->second;
        auto c = current.find(channel);
        return c == current.end() ? 0.0 : c->second;
    }
    void setValue(uint32_t channel, double value) override
    {
        // Every write is logged even when it repeats a value, which lets tests prove that the
        // manager skips unchanged values.
        pending[channel] = value;
        writes.push_back(value);
    }
    void commit() override
    {
        for (const auto& [channel, value] : pending)
            current[channel] = value;
        pending.clear();
        ++commits;
    }

    std::map<uint32_t, double> current;
    std::map<uint32_t, double> pending;
    std::vector<double> writes;
    int commits = 0;
};

// Params for one target with evenly spread keys; kind keeps its default of 1, which spreads keys
// from 0 to the duration.
AnimationTaskParams linear(Target* target, int64_t duration, std::vector<double> values, int64_t delay = 0)
{
    AnimationTaskParams p;
    p.target = target;
    p.duration = duration;
    p.delay = delay;
    p.values = std::move(values);
    p.fillTimes();
    return p;
}

// Runs task 1 of a fresh manager from time 0 and returns the value written
// (the channel's committed value) at each of the given times.
std::vector<double> sample(AnimationTaskParams p, Target& target, const std::vector<int64_t>& at)
{
    AnimationTaskManager m;
    p.target = &target;
    p.fillTimes();
    m.addTask(1, p);
    m.startTask(1, 0);
    std::vector<double> out;
    for (int64_t t : at) {
        // Each sample ticks and then applies, so the value read is the one committed for exactly
        // that time.
        m.tick(t);
        m.applyValues();
        out.push_back(target.current[p.channel]);
    }
    return out;
}

} // namespace

// ---- descriptions and functions ----

TEST(AnimationParams, DefaultsAndBuilders)
{
    AnimationTaskParams p;
    EXPECT_EQ(p.delay, 0);
    EXPECT_EQ(p.duration, 0);
    EXPECT_EQ(p.endMode, 0);
    EXPECT_EQ(p.absolute, 1);
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.target, nullptr);
    p.times = {1, 2};
    // setFromBy(5, 3) gives values 5 and 5 + 3 and clears the times that fillTimes would otherwise
    // keep.
    p.setFromBy(5, 3);
    EXPECT_EQ(p.values, (std::vector<double>{5, 8}));
    EXPECT_TRUE(p.times.empty());
    // setBy makes the run relative, from 0 to the amount added to the channel's value, so absolute
    // drops to 0.
    p.setBy(4);
    EXPECT_EQ(p.values, (std::vector<double>{0, 4}));
    EXPECT_EQ(p.absolute, 0);
}

TEST(AnimationParams, FillTimesSpreadsKeysByKind)
{
    struct Case {
        int32_t kind;
        size_t count;
        int64_t duration;
        std::vector<int64_t> times;
    };
    // Kinds 1 and 2 put key i at i * duration / (n - 1), ending at the duration. Kind 0 puts it at
    // i * duration / n, truncated, so 1000 with three keys gives 0, 333 and 666.
    const Case cases[] = {
        {1, 3, 900, {0, 450, 900}},
        {2, 3, 901, {0, 450, 901}},
        {0, 3, 900, {0, 300, 600}},
        {0, 3, 1000, {0, 333, 666}},
        {1, 1, 700, {700}},
        {0, 1, 700, {0}},
        // The product i * duration does not overflow.
        {1, 3, INT64_MAX, {0, INT64_MAX / 2, INT64_MAX}},
    };
    for (const Case& c : cases) {
        AnimationTaskParams p;
        p.kind = c.kind;
        p.duration = c.duration;
        p.values.assign(c.count, 1.0);
        p.fillTimes();
        EXPECT_EQ(p.times, c.times) << "kind " << c.kind << " n " << c.count;
    }
    // Times already given for each value are kept unchanged.
    AnimationTaskParams kept;
    kept.values = {1, 2};
    kept.times = {5, 7};
    kept.duration = 100;
    kept.fillTimes();
    EXPECT_EQ(kept.times, (std::vector<int64_t>{5, 7}));
}

TEST(AnimationFunc, SeekAndValuesOutsideTheKeys)
{
    AnimationFuncLinear f;
    EXPECT_EQ(f.valueAt(5), 0.0); // no values
    f.values = {10, 20, 40};
    f.times = {100, 200, 300};
    // Before the first key the first value holds and no interval is current, which shows as index
    // -1.
    EXPECT_EQ(f.valueAt(50), 10.0);
    EXPECT_EQ(f.getCurrentIndex(), -1);
    // Time 150 is halfway between keys 100 and 200, so the value is 10 + (20 - 10) * 0.5 = 15.
    EXPECT_EQ(f.valueAt(150), 15.0);
    EXPECT_EQ(f.getCurrentIndex(), 0);
    EXPECT_EQ(f.valueAt(250), 30.0);
    EXPECT_EQ(f.valueAt(300), 40.0);
    EXPECT_EQ(f.getCurrentIndex(), 2);
    // The search also walks backwards when the time goes down.
    EXPECT_EQ(f.valueAt(120), 12.0); // back down
    EXPECT_EQ(f.getCurrentIndex(), 0);
    // setFirstValue replaces the first value and resets the index; from 0 at 100 to 20 at 200,
    // time 150 gives 10.
    f.setFirstValue(0);
    EXPECT_EQ(f.getCurrentIndex(), -1);
    EXPECT_EQ(f.valueAt(150), 10.0);

    AnimationFuncDiscrete d;
    d.values = {1, 2, 3};
    d.times = {0, 10, 20};
    // Each discrete key holds from its own time until the next key, so 9 still reads 1 and 10
    // reads 2.
    EXPECT_EQ(d.valueAt(9), 1.0);
    EXPECT_EQ(d.valueAt(10), 2.0);
    EXPECT_EQ(d.valueAt(25), 3.0);
}

namespace {

// The Bezier curve's time and value at s, for a reference by bisection.
double bezier(double p1, double p2, double s)
{
    // Cubic Bezier coordinate with end points 0 and 1 and inner control points p1 and p2.
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

} // namespace

TEST(AnimationSpline, AgreesWithABisectionReference)
{
    AnimationFuncSpline f;
    f.values = {0, 1};
    f.times = {0, 1000000};
    // The test reads the tangent as x1, y1, x2, y2: 0.25 and 0.25 shape time, and 0.1 and 1.0
    // shape value.
    f.tangents = {{0.25, 0.1, 0.25, 1.0}};
    // Times are scaled into 0..1 over the key span. 100 halvings find the s where the time curve
    // reaches tau, and the value curve at that s is the reference.
    for (int64_t t = 0; t < 1000000; t += 37813) {
        const double tau = t / 1e6;
        double lo = 0, hi = 1;
        for (int k = 0; k < 100; ++k) {
            const double mid = (lo + hi) / 2;
            (bezier(0.25, 0.25, mid) < tau ? lo : hi) = mid;
        }
        const double s = (lo + hi) / 2;
        EXPECT_NEAR(f.valueAt(t), bezier(0.1, 1.0, s), 1e-6) << "t " << t;
    }
}

TEST(AnimationSpline, WithoutConvergenceTheLastSolutionIsUsed)
{
    // For these inner points Newton's method from 0.5 keeps cycling at 17% of
    // the interval, while it converges at 15%.
    AnimationFuncSpline f;
    f.values = {0, 100};
    f.times = {0, 1000000};
    f.tangents = {{0.56, 0.3, -0.64, 0.7}};
    // The solve at 15% converges and leaves about 0.1532 as the last solution.
    const double converged = f.valueAt(150000);
    const double s = f.getLastSolution();
    EXPECT_NEAR(s, 0.1532179247, 1e-6);
    // The solve at 17% does not converge, so the previous solution is reused, giving the same
    // value as at 15%.
    EXPECT_EQ(f.valueAt(170000), converged);
    EXPECT_EQ(f.getLastSolution(), s);
}

TEST(AnimationSpline, InnerPointsAtThirdsGiveTheLinearParameter)
{
    AnimationFuncSpline f;
    f.values = {10, 20};
    f.times = {1000, 4000};
    // Inner time controls at one and two thirds make the time curve x(s) = s, so s is the plain
    // fraction of the interval; for example t = 2500 gives 0.5.
    f.tangents = {{1.0 / 3, 0.2, 2.0 / 3, 0.9}};
    for (int64_t t : {1000, 1500, 2000, 2999, 3999}) {
        const double s = (t - 1000) / 3000.0;
        const double u = 1 - s;
        const double expected = 10 + 10 * (3 * u * u * s * 0.2 + 3 * u * s * s * 0.9 + s * s * s);
        const double value = f.valueAt(t);
        // The value must stay finite at the first key and just before the last one.
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_NEAR(value, expected, 1e-9) << "t " << t;
    }
}

// ---- tasks ----

TEST(AnimationTask, ValuesOverTime)
{
    struct Case {
        const char* name;
        std::function<void(AnimationTaskParams&)> setup;
        double channelValue;
        std::vector<int64_t> at;
        std::vector<double> expected;
    };
    // Each case starts from duration 100 on channel 0. With a single value 20 and a channel value
    // of 10, time 50 gives 10 + 10 * 50 / 100 = 15.
    const Case cases[] = {
        {"one value moves from the channel's value",
         [](AnimationTaskParams& p) { p.values = {20}; },
         10,
         {0, 50, 100, 150},
         {10, 15, 20, 20}},
        {"setBy adds 0 at the start and the amount at the end",
         [](AnimationTaskParams& p) { p.setBy(8); },
         10,
         {0, 50, 100},
         {10, 14, 18}},
        {"from-to ignores the channel's value",
         [](AnimationTaskParams& p) { p.setFromTo(2, 4); },
         10,
         {0, 50, 100},
         {2, 3, 4}},
        {"linear keys at 0, D/2, D",
         [](AnimationTaskParams& p) { p.values = {0, 10, 30}; },
         0,
         {0, 25, 50, 75, 100},
         {0, 5, 10, 20, 30}},
        {"discrete keys at 0, D/3, 2D/3",
         [](AnimationTaskParams& p) {
             // Kind 0 with duration 90 places the keys at 0, 30 and 60; the last value holds to
             // the end.
             p.kind = 0;
             p.duration = 90;
             p.values = {1, 2, 3};
         },
         0,
         {0, 29, 30, 59, 60, 89, 90},
         {1, 1, 2, 2, 3, 3, 3}},
        {"delay holds the start value",
         [](AnimationTaskParams& p) {
             // During the 40 delay nothing is written, so the channel keeps 7. At 90 the run is 50
             // into 100, which gives 5.
             p.delay = 40;
             p.setFromTo(0, 10);
         },
         7,
         {0, 39, 40, 90, 140},
         {7, 7, 0, 5, 10}},
        {"end mode 1 goes back to the start value",
         [](AnimationTaskParams& p) {
             // Once the duration is over, end mode 1 writes the channel's value from before the
             // task, 3.
             p.endMode = 1;
             p.setFromTo(0, 10);
         },
         3,
         {0, 50, 100},
         {0, 5, 3}},
        {"relative end mode 1 ends at the start value",
         [](AnimationTaskParams& p) {
             // Relative run: 3 + 10 * 0.5 = 8 at 50, and back to the base 3 at the end.
             p.endMode = 1;
             p.setBy(10);
         },
         3,
         {0, 50, 100},
         {3, 8, 3}},
    };
    for (const Case& c : cases) {
        Target target;
        // Each case gets a fresh target whose channel 0 holds the case's start value.
        target.current[0] = c.channelValue;
        AnimationTaskParams p;
        p.duration = 100;
        c.setup(p);
        EXPECT_EQ(sample(p, target, c.at), c.expected) << c.name;
    }
}

TEST(AnimationTask, AnUnchangedValueIsNeitherWrittenNorCommitted)
{
    Target target;
    AnimationTaskManager m;
    // Keys fall at 0, 50 and 100, so the value stays 5 until 50.
    AnimationTaskParams p = linear(&target, 100, {5, 5, 9});
    m.addTask(1, p);
    m.startTask(1, 0);
    for (int64_t t : {0, 10, 20}) {
        m.tick(t);
        m.applyValues();
    }
    // Only the first 5 is written; the ticks at 10 and 20 give the same value and cause neither a
    // write nor a commit.
    EXPECT_EQ(target.writes, (std::vector<double>{5}));
    EXPECT_EQ(target.commits, 1);
    m.tick(75);
    m.applyValues();
    // At 75 the value is 5 + (9 - 5) * 25 / 50 = 7.
    EXPECT_EQ(target.writes, (std::vector<double>{5, 7}));
    EXPECT_EQ(target.commits, 2);
}

TEST(AnimationTask, TargetsAreCommittedOncePerStepInOrderOfFirstTouch)
{
    // Target that appends its name to a shared log on each commit.
    struct Logged : Target {
        std::string* log;
        char name;
        void commit() override
        {
            Target::commit();
            *log += name;
        }
    };
    std::string log;
    Logged a, b;
    a.log = b.log = &log;
    a.name = 'a';
    b.name = 'b';
    AnimationTaskManager m;
    // Tasks 1 and 3 write to b and task 2 writes to a; the keys are started in the order 1, 2, 3.
    m.addTask(1, linear(&b, 100, {0, 10}));
    m.addTask(2, linear(&a, 100, {0, 10}));
    AnimationTaskParams second = linear(&b, 100, {0, 10});
    second.channel = 1;
    m.addTask(3, second);
    for (int key : {1, 2, 3})
        m.startTask(key, 0);
    m.tick(50);
    m.applyValues();
    // b is committed once for both of its channels, and before a because task 1 touched it first.
    EXPECT_EQ(log, "ba");
    EXPECT_EQ(b.current[0], 5);
    EXPECT_EQ(b.current[1], 5);
}

TEST(AnimationTask, ChainedTaskWaitsFromThePredecessorsExactEnd)
{
    Target target;
    AnimationTaskManager m;
    // Task 1 has delay 20 and duration 100, so when started at 1000 it ends at 1120.
    m.addTask(1, linear(&target, 100, {0, 10}, 20));
    AnimationTaskParams next = linear(&target, 100, {10, 20});
    next.channel = 1;
    m.addTask(2, next);
    m.chainTask(1, 2);
    m.chainTask(1, 9); // no such task: ignored
    m.startTask(1, 1000);
    m.tick(1000);
    m.tick(1135); // 15 after task 1's end at 1120
    const AnimationTaskState s = m.getTaskState(2);
    // Task 2 starts at that end time, not at the tick that noticed it, so at 1135 it is 15 into
    // 100: 10 + 10 * 0.15 = 11.5.
    EXPECT_EQ(s.startTime, 1120);
    EXPECT_TRUE(s.running);
    // Finishing raises task 1's generation from 0 to 1.
    EXPECT_EQ(m.getGeneration(1), 1u);
    EXPECT_EQ(m.getTaskState(1).chainedKeys, (std::vector<int32_t>{2}));
    m.applyValues();
    EXPECT_EQ(target.current[1], 11.5);
    EXPECT_EQ(target.current[0], 10);

    // A removed chained task is no longer named, nor started.
    m.removeTask(2);
    // Removing task 2 also removes its key from task 1's chain.
    EXPECT_TRUE(m.getTaskState(1).chainedKeys.empty());
    m.startTask(1, 2000);
    m.tick(2200);
    EXPECT_FALSE(m.hasTask(2));
}

TEST(AnimationTask, FinishingWaitingIdleAndRunningTasks)
{
    Target target;
    target.current[0] = 4;
    AnimationTaskManager m;
    AnimationTaskParams p;
    p.target = &target;
    p.duration = 100;
    p.delay = 50;
    p.values = {9}; // from the channel's value
    p.fillTimes();
    m.addTask(1, p);

    // Finishing a task that was never started changes nothing.
    m.finishTask(1, 0, true, true); // idle
    EXPECT_EQ(m.getGeneration(1), 0u);
    EXPECT_TRUE(target.writes.empty());

    m.startTask(1, 0);
    target.current[0] = 6; // read at begin, not at start
    // Finishing during the delay begins the task, which reads the channel's 6, then jumps to the
    // end value 9 and commits without waiting for applyValues.
    m.finishTask(1, 10, true, false);
    EXPECT_EQ(m.getTaskState(1).startValue, 6);
    EXPECT_EQ(target.writes, (std::vector<double>{9}));
    EXPECT_EQ(target.commits, 1); // at once
    EXPECT_EQ(m.getGeneration(1), 1u);
    EXPECT_FALSE(m.getTaskState(1).waiting);

    // Without jumping the value stays where it was.
    m.startTask(1, 0);
    m.tick(100);
    m.applyValues();
    const size_t writes = target.writes.size();
    // Finishing without the jump flag leaves the last applied value in place but still raises the
    // generation.
    m.finishTask(1, 120, false, false);
    EXPECT_EQ(target.writes.size(), writes);
    EXPECT_EQ(m.getGeneration(1), 2u);
    m.setGeneration(1, 40);
    EXPECT_EQ(m.getGeneration(1), 40u);
    // An unknown key reports generation 0.
    EXPECT_EQ(m.getGeneration(77), 0u);
}

TEST(AnimationTask, RestoreRunningWritesAgainAndTakesTheStartValue)
{
    Target target;
    AnimationTaskManager m;
    AnimationTaskParams p;
    p.target = &target;
    p.duration = 100;
    p.values = {50};
    p.fillTimes();
    m.addTask(1, p);
    m.restoreTask(1, false, 0, 0, false);
    EXPECT_FALSE(m.getTaskState(1).waiting);
    // Restoring as running sets the start time and start value directly instead of reading the
    // channel. With running true, the last flag chooses running (true) or waiting (false).
    m.restoreTask(1, true, 500, 10, true);
    const AnimationTaskState s = m.getTaskState(1);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.startTime, 500);
    EXPECT_EQ(s.startValue, 10);
    m.tick(500);
    m.applyValues();
    EXPECT_EQ(target.writes, (std::vector<double>{10})); // written although equal to the start
    m.tick(550);
    m.applyValues();
    // At 550 the task is halfway from 10 to 50, which gives 30.
    EXPECT_EQ(target.current[0], 30);

    m.restoreTask(1, true, 900, 0, false);
    EXPECT_TRUE(m.getTaskState(1).waiting);
}

TEST(AnimationTask, KeysWithoutTasksAreIgnored)
{
    AnimationTaskManager m;
    // Calls with a key that has no task do nothing.
    m.startTask(3, 0);
    m.finishTask(3, 0, true, true);
    m.setGeneration(3, 2);
    m.restoreTask(3, true, 0, 0, true);
    m.removeTask(3);
    EXPECT_FALSE(m.hasTask(3));
    // The returned state's task is empty for a missing key.
    EXPECT_FALSE(m.getTaskState(3).task);
    // A task without values writes 0; one without a target writes nothing.
    Target target;
    target.current[0] = 5;
    AnimationTaskParams p;
    p.target = &target;
    p.duration = 10;
    m.addTask(1, p);
    p.target = nullptr;
    m.addTask(2, p);
    m.startTask(1, 0);
    m.startTask(2, 0);
    m.tick(5);
    m.applyValues();
    // Task 1 has no values, so the channel's 5 becomes 0.
    EXPECT_EQ(target.current[0], 0);
}

// ---- the manager's timer and events ----

namespace {

class Listener : public AnimationListener {
public:
    // Keeps every event delivered, for counting and field checks.
    void onAnimationEvent(const AnimationEvent& e) override { events.push_back(e); }
    std::vector<AnimationEvent> events;
};

void dispatchAll()
{
    // Runs posted messages until the pump reports none left, so events posted during a tick reach
    // the listeners.
    while (nuvo::core::MessagePump::getInstance()->dispatchOne()) {
    }
}

class AnimationManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base only grows, so each test starts at a later manual time than the one before. The
        // global timers are ticked to that time and the pump is drained before the test body runs.
        static uint32_t base = 1500000000u;
        base += 1000000u;
        compat::testing::setManualTime(base);
        now0 = static_cast<int64_t>(nuvo::core::getTimeNs());
        timers().tick(static_cast<uint64_t>(now0));
        dispatchAll();
    }
    void TearDown() override
    {
        // Draining before the manual time is cleared lets messages posted by the test run while
        // the clock is still fixed.
        dispatchAll();
        compat::testing::clearManualTime();
    }
    static nuvo::core::GlobalTimerTaskManager& timers()
    {
        return nuvo::core::GlobalTimerTaskManager::getInstance();
    }
    static void tickAt(int64_t t) { timers().tick(static_cast<uint64_t>(t)); }

    int64_t now0 = 0;
};

} // namespace

TEST_F(AnimationManagerTest, TimerRunsWhileTasksExist)
{
    Target target;
    AnimationManager m;
    EXPECT_FALSE(m.isScheduled());
    m.addTask(1, linear(&target, 10 * kAnimationPeriodNs, {0, 10}));
    ASSERT_TRUE(m.isScheduled());
    // Adding the first task schedules the timer one period after the current time.
    EXPECT_EQ(static_cast<int64_t>(m.getDue()), now0 + kAnimationPeriodNs);
    m.startTask(1, now0);
    // One nanosecond before the due time nothing runs. At the due time, a tenth of the duration
    // gives 10 * 1 / 10 = 1.
    tickAt(now0 + kAnimationPeriodNs - 1);
    EXPECT_TRUE(target.writes.empty());
    tickAt(now0 + kAnimationPeriodNs);
    EXPECT_EQ(target.writes, (std::vector<double>{1}));
    m.addTask(2, linear(&target, 10, {0, 1}));
    m.removeTask(1);
    // The timer stays while any task remains; removing the last task or clearing all of them
    // unschedules it.
    EXPECT_TRUE(m.isScheduled());
    m.removeTask(2);
    EXPECT_FALSE(m.isScheduled());
    m.addTask(3, linear(&target, 10, {0, 1}));
    m.clearTasks();
    EXPECT_FALSE(m.isScheduled());
}

TEST_F(AnimationManagerTest, LateRunAdvancesWithoutWritingAndTheNextRunWrites)
{
    Target target;
    AnimationManager m;
    // Six periods from 0 to 60, so each period adds 10.
    m.addTask(1, linear(&target, 6 * kAnimationPeriodNs, {0, 60}));
    m.startTask(1, now0);
    const int64_t due = now0 + kAnimationPeriodNs;
    // One clock reading a whole period late: the run at due only ticks, the
    // catching-up run at due + period writes.
    std::vector<size_t> seen;
    struct Probe : nuvo::core::TimerTask {
        Target* t;
        std::vector<size_t>* seen;
        void run() override { seen->push_back(t->writes.size()); }
    } probe;
    probe.t = &target;
    probe.seen = &seen;
    // The probe is scheduled after the manager's timer, so at each due time it records how many
    // writes the target has seen.
    nuvo::core::scheduleTimerTaskFixedRateNs(&probe, kAnimationPeriodNs, kAnimationPeriodNs, 1);
    tickAt(due + kAnimationPeriodNs);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1}));
    // The run at due only ticks; the catch-up run two periods after the start writes 60 * 2 / 6 =
    // 20.
    EXPECT_EQ(target.writes, (std::vector<double>{20}));

    // Late by less than a period: written.
    tickAt(due + 2 * kAnimationPeriodNs + kAnimationPeriodNs - 1);
    // The run due three periods after the start reads the clock almost a period late, yet it
    // writes 30, the value for its due time.
    EXPECT_EQ(target.writes, (std::vector<double>{20, 30}));
}

TEST_F(AnimationManagerTest, FinishEventsArriveThroughThePump)
{
    Target target;
    Listener first, second;
    AnimationManager m;
    m.addListener(&first);
    // The second add of the same listener is ignored, so each listener gets one event.
    m.addListener(&first);
    m.addListener(&second);
    m.addTask(4, linear(&target, kAnimationPeriodNs, {0, 10}));
    // Finishing adds one to the set generation, so the event carries 7.
    m.setGeneration(4, 6);
    m.startTask(4, now0);
    tickAt(now0 + kAnimationPeriodNs);
    EXPECT_TRUE(first.events.empty()); // not inside the tick
    dispatchAll();
    ASSERT_EQ(first.events.size(), 1u);
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(first.events[0].manager, &m);
    EXPECT_EQ(first.events[0].reserved, 0);
    EXPECT_EQ(first.events[0].key, 4);
    EXPECT_EQ(first.events[0].generation, 7u);
    EXPECT_EQ(target.current[0], 10);

    // finishAnimation uses the current tick time and posts nothing.
    m.removeListener(&second);
    m.startTask(4, now0 + kAnimationPeriodNs);
    // finishAnimation finishes at the current tick time; the generation moves to 8 without any
    // event.
    m.finishAnimation(4, true, false);
    dispatchAll();
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_EQ(m.getGeneration(4), 8u);
}

TEST(AnimationTask, ExtremeTimesSaturate)
{
    Target target;
    AnimationTaskManager m;
    AnimationTaskParams p;
    p.target = &target;
    // Start plus delay would pass INT64_MAX; the test expects the sum to saturate, so at INT64_MAX
    // the task is still waiting.
    p.delay = INT64_MAX;
    p.duration = INT64_MAX;
    p.setFromTo(0, 10);
    p.fillTimes();
    m.addTask(1, p);
    m.startTask(1, INT64_MAX - 5);
    m.tick(INT64_MAX);
    m.applyValues();
    EXPECT_TRUE(m.getTaskState(1).waiting);
    m.finishTask(1, INT64_MAX, true, false);
    EXPECT_EQ(target.current[0], 10);

    AnimationFuncLinear f;
    f.values = {0, 10};
    f.times = {INT64_MIN, INT64_MAX};
    // The keys span the whole int64 range and 0 lies about halfway, so the value is near 5 and
    // computing the span must not overflow.
    EXPECT_NEAR(f.valueAt(0), 5.0, 1e-9);
    EXPECT_EQ(f.valueAt(INT64_MIN), 0.0);
}
