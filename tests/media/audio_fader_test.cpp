/*
 * Tests the fader, which moves a handle's volume toward a target level over a number of
 * milliseconds, reading and writing volumes through a target object. Its clock advances 10 ms per
 * tick. Ticks come either from a timer or from direct tick() calls, and most tests force the timer
 * to fail so that only the direct calls count. A fade is added to get an id, then started, stopped
 * or cancelled, and a second fade on the same handle takes the first one's record.
 */
#include "compat/testing/faults.h"
#include "media/sound/AudioFader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qel::AudioFader;

// Volumes by handle; every volume the fader sends is kept in order.
class RecordingTarget : public qel::AudioFaderTarget {
public:
    int32_t getFadeVolume(int32_t handle) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        // operator[] yields 0 for a handle that was never set, and adds that handle to the map.
        return volumes[handle];
    }
    void setFadeVolume(int32_t handle, int32_t volume) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        volumes[handle] = volume;
        sent.emplace_back(handle, volume);
    }
    std::vector<std::pair<int32_t, int32_t>> takeSent()
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Returns the sends so far and empties the list, so each check sees only the new ones.
        return std::exchange(sent, {});
    }

    // The lock is needed because the real timer calls in from another thread while the test thread
    // reads the results.
    std::mutex mutex;
    std::map<int32_t, int32_t> volumes;
    std::vector<std::pair<int32_t, int32_t>> sent;
};

class AudioFaderTest : public ::testing::Test {
protected:
    // Fault injection is global, so it is switched off after each test.
    void TearDown() override { compat::testing::setTimeSetEventFails(false); }

    RecordingTarget target;
};

TEST_F(AudioFaderTest, StepsLinearlyAndEndsOnTheExactTargetThenKillsTheTimer)
{
    AudioFader fader;
    fader.setTarget(&target);
    target.volumes[7] = 10000;
    // A failing timer leaves the direct ticks below as the only ones.
    compat::testing::setTimeSetEventFails(true);
    // Fades from the current 10000 down to 0 over 100 ms. The first id handed out is 0.
    int32_t id = fader.add(7, 0, 100);
    ASSERT_EQ(id, 0);
    fader.start(id);
    std::vector<int32_t> got;
    // Ten ticks of 10 ms each: every tick lowers the volume by 1000 out of 10000, and the last one
    // lands exactly on 0.
    for (int i = 0; i < 10; ++i)
        fader.tick();
    for (auto& [handle, volume] : target.takeSent()) {
        EXPECT_EQ(handle, 7);
        got.push_back(volume);
    }
    EXPECT_EQ(got, (std::vector<int32_t>{9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 0}));
    fader.tick();
    EXPECT_TRUE(target.takeSent().empty());
    EXPECT_TRUE(fader.isActive(id)) << "a finished fade keeps its record until cancelled";
}

TEST_F(AudioFaderTest, ShortFadeEndsOnFirstTickAndIdleAddKeepsTheClock)
{
    AudioFader fader;
    fader.setTarget(&target);
    compat::testing::setTimeSetEventFails(true);
    target.volumes[1] = 0;
    // Two idle ticks put the clock at 20 ms, and add does not reset it.
    fader.tick();
    fader.tick();
    EXPECT_EQ(fader.clock(), 20);
    // A 5 ms fade is already past its length after one 10 ms tick, so the first send is the target
    // itself.
    int32_t id = fader.add(1, 10000, 5);
    EXPECT_EQ(fader.clock(), 20);
    fader.start(id);
    fader.tick();
    EXPECT_EQ(target.takeSent(), (std::vector<std::pair<int32_t, int32_t>>{{1, 10000}}));

    // Time counts from the next tick after the add.
    target.volumes[2] = 0;
    // 0 to 1000 over 20 ms: the first tick covers 10 of the 20 ms and sends 500, and the second
    // reaches 1000.
    int32_t second = fader.add(2, 1000, 20);
    fader.start(second);
    fader.tick();
    fader.tick();
    EXPECT_EQ(target.takeSent(), (std::vector<std::pair<int32_t, int32_t>>{{2, 500}, {2, 1000}}));
}

TEST_F(AudioFaderTest, SecondFadeOfAHandleReplacesTheFirstFromTheCurrentVolume)
{
    AudioFader fader;
    fader.setTarget(&target);
    compat::testing::setTimeSetEventFails(true);
    target.volumes[3] = 10000;
    int32_t first = fader.add(3, 0, 100);
    fader.start(first);
    for (int i = 0; i < 5; ++i)
        fader.tick();
    target.takeSent();
    // Five ticks of the 100 ms fade brought the volume to 5000. The new fade starts from there,
    // and one 10 ms tick out of 50 ms closes a fifth of the 5000 gap, giving 6000.
    int32_t second = fader.add(3, 10000, 50);
    EXPECT_EQ(second, first) << "the first record is freed and taken again";
    fader.start(second);
    fader.tick();
    EXPECT_EQ(target.takeSent(), (std::vector<std::pair<int32_t, int32_t>>{{3, 6000}}))
        << "one fade only, from the 5000 reached";
}

TEST_F(AudioFaderTest, LongFullRangeFadeDoesNotOverflow)
{
    AudioFader fader;
    fader.setTarget(&target);
    compat::testing::setTimeSetEventFails(true);
    target.volumes[4] = 0;
    // After 25000 ticks, 250000 of the 300000 ms have passed. 10000 × 250000 is larger than the
    // int32 range, and the expected 8333 is that product divided by 300000 and rounded down.
    int32_t id = fader.add(4, 10000, 300000);
    fader.start(id);
    for (int i = 0; i < 25000; ++i)
        fader.tick();
    auto sent = target.takeSent();
    ASSERT_EQ(sent.size(), 25000u);
    EXPECT_EQ(sent.back().second, 8333);
}

TEST_F(AudioFaderTest, InvalidIdsAndMissingTargetAreRefusedOrIgnored)
{
    AudioFader fader;
    // Without a target, add refuses with -1, and it does the same for a negative handle.
    EXPECT_EQ(fader.add(1, 0, 100), -1) << "no target";
    fader.setTarget(&target);
    EXPECT_EQ(fader.add(-1, 0, 100), -1);
    int32_t id = fader.add(1, 0, 100);
    ASSERT_EQ(id, 0);
    EXPECT_FALSE(fader.isActive(-1));
    EXPECT_FALSE(fader.isActive(1));
    EXPECT_TRUE(fader.isActive(0));
    fader.cancel(id);
    EXPECT_FALSE(fader.isActive(id));
    // Calls on cancelled, never-added or negative ids must do nothing, and no timer is left
    // behind.
    fader.start(id);
    fader.start(5);
    fader.stop(-1);
    fader.cancel(9);
    EXPECT_FALSE(fader.hasTimer());
}

TEST_F(AudioFaderTest, FailedTimerIsNotRetriedWhileFadesRun)
{
    AudioFader fader;
    fader.setTarget(&target);
    target.volumes[1] = 10000;
    target.volumes[2] = 10000;
    compat::testing::setTimeSetEventFails(true);
    int32_t a = fader.add(1, 0, 50);
    fader.start(a);
    EXPECT_FALSE(fader.hasTimer());
    compat::testing::setTimeSetEventFails(false);
    // Even with the fault cleared, the second start does not try the timer again while the first
    // fade still runs.
    int32_t b = fader.add(2, 0, 50);
    fader.start(b);
    EXPECT_FALSE(fader.hasTimer()) << "a fade still runs";
    // 60 ms of real time pass with no timer, so the clock stays at 0 and nothing is sent.
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(target.takeSent().empty()) << "nothing advances without the timer";
    EXPECT_EQ(fader.clock(), 0);
    fader.stop(a);
    fader.stop(b);
    fader.start(b);
    EXPECT_TRUE(fader.hasTimer()) << "tried again once the count dropped to 0";
}

TEST_F(AudioFaderTest, RealTimerRunsTheFadeToItsEndAndStops)
{
    AudioFader fader;
    fader.setTarget(&target);
    target.volumes[5] = 10000;
    int32_t id = fader.add(5, 0, 50);
    fader.start(id);
    auto until = std::chrono::steady_clock::now() + 5s;
    // Waits up to 5 s for the timer to go away, which happens once the fade has ended.
    while (fader.hasTimer() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(fader.hasTimer());
    auto sent = target.takeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), std::make_pair(5, 0));
    EXPECT_GE(fader.clock(), 50);
}

TEST_F(AudioFaderTest, DestroyingWhileTheTimerTicksIsSafe)
{
    for (int round = 0; round < 20; ++round) {
        auto fader = std::make_unique<AudioFader>();
        fader->setTarget(&target);
        target.volumes[1] = 10000;
        fader->start(fader->add(1, 0, 1000000));
        // Sleeps 0, 5, 10 or 15 ms, so the destruction lands at different points of the timer's
        // ticking. The 1000000 ms fade is still running each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
        fader.reset();
    }
    SUCCEED();
}

} // namespace
