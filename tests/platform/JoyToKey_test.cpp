/*
 * Checks how WindowJoyToKeyWin32 turns joystick samples into WM_KEYDOWN and WM_KEYUP messages on
 * its window. Samples go into per-controller rings in the object's JoyCapture, under its lock
 * since a poll thread may write too; drainJoystickSamples replays those at or before a given time,
 * sending one message per change from the previous state, and repeatHeldKeys resends held keys. A
 * raw listener records the messages, and the fixture advances its own time value by 8 ms per feed.
 */
#include "platform/core/App.h"
#include "platform/core/Clock.h"
#include "platform/input/WindowJoyToKey.h"
#include "platform/input/WindowKeyboard.h"

#include "compat/testing/input.h"
#include "compat/testing/joystick.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using namespace nuvo::core;

namespace {

void pump()
{
    int code = 0;
    pumpWindowMessages(code);
}

struct KeyMessage {
    UINT message;
    WPARAM code;
    LPARAM lParam;
    // Defaulted comparison lets whole message lists be compared with EXPECT_EQ; PrintTo gives
    // readable failures.
    bool operator==(const KeyMessage&) const = default;
};

void PrintTo(const KeyMessage& m, std::ostream* os)
{
    *os << (m.message == WM_KEYDOWN ? "down " : "up ") << m.code << " 0x" << std::hex << m.lParam;
}

// lParam values follow the Win32 key-message layout: a repeat count of 1, plus bit 30 for a key
// that was already down, plus bit 31 for a release.
KeyMessage down(int code) { return {WM_KEYDOWN, static_cast<WPARAM>(code), 1}; }
KeyMessage again(int code) { return {WM_KEYDOWN, static_cast<WPARAM>(code), 0x40000001}; }
KeyMessage up(int code) { return {WM_KEYUP, static_cast<WPARAM>(code), static_cast<LPARAM>(0xC0000001u)}; }

struct KeyRecorder : WindowWin32RawListener {
    std::vector<KeyMessage> keys;
    void onRawWindowDestroy() override {}
    LRESULT onRawMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        handled = false;
        if (message == WM_KEYDOWN || message == WM_KEYUP)
            keys.push_back({message, wParam, lParam});
        return 0;
    }
};

constexpr DWORD kCentre = 32767;
constexpr uint64_t kT0 = 1'000'000'000ull;
constexpr uint64_t kStepNs = 8'000'000ull;

JOYINFOEX sample(DWORD x, DWORD y, DWORD buttons = 0)
{
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwXpos = x;
    info.dwYpos = y;
    info.dwButtons = buttons;
    return info;
}

// One window with a joystick-to-key object over fake controllers whose reads
// fail, so only the samples a test pushes reach the rings.
struct JoyFixture : ::testing::Test {
    void SetUp() override
    {
        compat::testing::clearFakeJoysticks();
        ASSERT_TRUE(window.create());
        pump();
        raw().addListener(&recorder);
    }
    void TearDown() override
    {
        // The joystick object goes first, stopping any poll thread, before the recorder is
        // detached.
        joy.reset();
        raw().removeListener(&recorder);
        compat::testing::clearFakeJoysticks();
    }
    WindowWin32Raw& raw() { return dynamic_cast<WindowWin32*>(window.getPlatform())->getRaw(); }
    HWND handle() { return raw().getHandle(); }
    void attach(int controllers)
    {
        for (int i = 0; i < controllers; ++i) {
            int id = compat::testing::addFakeJoystick();
            // Failing reads keep the poll thread from adding samples of its own.
            compat::testing::setFakeJoystickFailing(id, true);
        }
        pump();
    }
    WindowJoyToKeyWin32& enable()
    {
        // Created lazily so tests can attach controllers first; later calls just enable the same
        // object.
        if (!joy)
            joy = std::make_unique<WindowJoyToKeyWin32>(window);
        joy->setEnabled(true);
        return *joy;
    }
    void push(int controller, uint64_t time, const JOYINFOEX& info)
    {
        JoyCapture& c = joy->getCapture();
        c.lock();
        for (auto& d : c.devices())
            if (d->id == controller)
                d->pushSample(time, info);
        c.unlock();
    }
    // Pushes one sample per controller (in order) and drains at its time.
    std::vector<KeyMessage> feed(const JOYINFOEX& info, int controller = 0)
    {
        recorder.keys.clear();
        // Each feed moves time 8 ms on and drains at exactly that time, so the pushed sample is
        // replayed at once.
        now += kStepNs;
        push(controller, now, info);
        joy->drainJoystickSamples(now);
        return recorder.keys;
    }

    Window window;
    KeyRecorder recorder;
    std::unique_ptr<WindowJoyToKeyWin32> joy;
    uint64_t now = kT0;
};

using Keys = std::vector<KeyMessage>;

TEST_F(JoyFixture, StickHeldRightRepeatsInEightMsStepsThenReleases)
{
    attach(1);
    WindowJoyToKeyWin32& j = enable();
    // Fixed repeat timings replace the defaults, which JoyKeyRepeatTest shows come from the
    // keyboard repeat settings.
    j.getKeyRepeat().repeatDelayMs = 500;
    j.getKeyRepeat().repeatIntervalMs = 50;
    EXPECT_EQ(feed(sample(65535, kCentre)), Keys{down(274)});
    recorder.keys.clear();
    std::vector<int> repeatsAt;
    for (int tick = 1; tick <= 90; ++tick) {
        j.repeatHeldKeys();
        if (!recorder.keys.empty()) {
            EXPECT_EQ(recorder.keys, Keys{again(274)}) << tick;
            repeatsAt.push_back(tick);
            recorder.keys.clear();
        }
    }
    // 500 ms reached after 63 steps of 8 ms, then 50 ms after every 7 steps.
    EXPECT_EQ(repeatsAt, (std::vector<int>{63, 70, 77, 84}));
    // 40000 is inside the neutral zone, so the held key is released and, as the loop below shows,
    // no longer repeats.
    EXPECT_EQ(feed(sample(40000, kCentre)), Keys{up(274)});
    recorder.keys.clear();
    for (int tick = 0; tick < 100; ++tick)
        j.repeatHeldKeys();
    EXPECT_TRUE(recorder.keys.empty());
}

TEST_F(JoyFixture, AxisZonesAndThresholds)
{
    attach(1);
    enable();
    JoyCapturingDeviceWin32& d = *joy->getCapture().devices()[0];
    // The thresholds sit near a quarter and three quarters of the axis; values equal to them count
    // as neutral, as the first two cases show.
    ASSERT_EQ(d.xLow, 16383);
    ASSERT_EQ(d.xHigh, 49152);
    ASSERT_EQ(d.yLow, 16383);
    ASSERT_EQ(d.yHigh, 49152);
    struct Case {
        DWORD x, y;
        Keys expected;
    };
    const Case cases[] = {
        {16383, kCentre, {}},               // xLow is neutral
        {49152, kCentre, {}},               // xHigh is neutral
        {16382, kCentre, {down(272)}},      // left
        {16382, 16382, {down(273)}},        // and up
        {65535, 16382, {up(272), down(274)}}, // swing left to right in one sample
        {65535, 49153, {up(273), down(275)}},
        {kCentre, kCentre, {up(274), up(275)}},
        {0, 65535, {down(272), down(275)}},
    };
    // Cases run in order against the state the previous one left, so each list is only the change;
    // within one sample releases come before presses.
    for (const Case& c : cases)
        EXPECT_EQ(feed(sample(c.x, c.y)), c.expected) << c.x << "," << c.y;
}

TEST_F(JoyFixture, FirstSampleIsComparedWithACentredStick)
{
    attach(1);
    enable();
    EXPECT_EQ(feed(sample(kCentre, kCentre)), Keys{}); // a centred stick at capture sends nothing
    joy->setEnabled(false);
    joy->setEnabled(true);
    // After re-enabling, the previous state is a centred stick again, so a stick already held left
    // and up sends both presses.
    EXPECT_EQ(feed(sample(0, 0)), (Keys{down(272), down(273)})); // already held left and up
}

TEST_F(JoyFixture, ButtonsOfBothControllers)
{
    attach(2);
    enable();
    ASSERT_EQ(joy->getCapture().devices().size(), 2u);
    // Only bits 0 to 15 map to keys: bit 16 alone sends nothing, bit 0 gives 288, bit 15 gives
    // 303. The second controller's keys sit 32 higher: 320 and 304.
    EXPECT_EQ(feed(sample(kCentre, kCentre, 1u << 16)), Keys{}); // button 17
    EXPECT_EQ(feed(sample(kCentre, kCentre, 1u << 16 | 1u | 1u << 15)), (Keys{down(288), down(303)}));
    EXPECT_EQ(feed(sample(kCentre, kCentre, 1u), 1), Keys{down(320)});
    EXPECT_EQ(feed(sample(0, kCentre, 0), 1), (Keys{down(304), up(320)}));
    // Bit 15 going up releases 303, while bit 0, still held, and bit 16 send nothing.
    EXPECT_EQ(feed(sample(kCentre, kCentre, 1u)), Keys{up(303)});
}

TEST_F(JoyFixture, ButtonReachesKeyboardListeners)
{
    attach(1);
    enable();
    WindowKeyboard keyboard(window);
    struct : WindowKeyboardListener {
        std::vector<WindowKeyEvent> events;
        void onKey(WindowKeyEvent& e) override { events.push_back(e); }
    } listener;
    keyboard.addListener(&listener);
    feed(sample(kCentre, kCentre, 1u));
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].code, 288);
    EXPECT_TRUE(listener.events[0].down);
    EXPECT_FALSE(listener.events[0].repeat);
}

TEST_F(JoyFixture, DeactivationDropsHeldKeysAndReactivationPressesAgain)
{
    attach(1);
    WindowJoyToKeyWin32& j = enable();
    EXPECT_EQ(feed(sample(kCentre, kCentre, 2u)), Keys{down(289)});
    recorder.keys.clear();
    // WM_ACTIVATE with wParam 0 unschedules the object and empties its capture.
    SendMessageA(handle(), WM_ACTIVATE, 0, 0);
    EXPECT_FALSE(j.isScheduled());
    EXPECT_TRUE(j.getCapture().empty());
    for (int i = 0; i < 200; ++i)
        j.repeatHeldKeys();
    EXPECT_EQ(recorder.keys, Keys{}); // no key-up, no repeats
    SendMessageA(handle(), WM_ACTIVATE, 1, 0);
    EXPECT_TRUE(j.isScheduled());
    // Reactivating recaptures from a clean state, so the still-held button is pressed again.
    EXPECT_EQ(feed(sample(kCentre, kCentre, 2u)), Keys{down(289)});
}

TEST_F(JoyFixture, OverfullRingLosesTheOldestAndReplaysTheRestInOrder)
{
    attach(1);
    enable();
    // Sample i holds button 1 when i is odd.
    for (int i = 0; i < 1300; ++i)
        push(0, kT0 + static_cast<uint64_t>(i) * kStepNs, sample(kCentre, kCentre, static_cast<DWORD>(i & 1)));
    JoyCapturingDeviceWin32& d = *joy->getCapture().devices()[0];
    // After 1300 pushes the oldest kept sample is number 51, so 51 were dropped and 1249 remain.
    EXPECT_EQ(d.ring[static_cast<size_t>(d.readIndex)].time, kT0 + 51 * kStepNs);
    // Samples newer than the run wait for a later one.
    joy->drainJoystickSamples(kT0 + 1000 * kStepNs);
    // Draining at sample 1000's time replays 51 to 1000 inclusive, 950 samples; each toggles the
    // button, so each sends one message.
    const size_t firstPart = 1000 - 51 + 1;
    ASSERT_EQ(recorder.keys.size(), firstPart);
    // The remaining 299 samples, 1001 to 1299, bring the total to 1249 and leave the ring empty.
    joy->drainJoystickSamples(kT0 + 1299 * kStepNs);
    ASSERT_EQ(recorder.keys.size(), 1249u);
    for (size_t k = 0; k < recorder.keys.size(); ++k) // 51 (pressed) first, then alternating
        ASSERT_EQ(recorder.keys[k], k % 2 == 0 ? down(288) : up(288)) << k;
    EXPECT_FALSE(d.hasSample());
}

TEST_F(JoyFixture, SamplesFarInTheFutureAreTakenAsAClockJump)
{
    attach(1);
    enable();
    push(0, kT0 + 59'000'000'000ull, sample(0, kCentre));
    // A sample 59 s ahead of the drain time is held back and sends nothing.
    joy->drainJoystickSamples(kT0);
    EXPECT_EQ(recorder.keys, Keys{});
    JoyCapture& c = joy->getCapture();
    c.lock();
    // Discards the held sample by moving the read position up to the write position.
    c.devices()[0]->readIndex = c.devices()[0]->writeIndex;
    c.unlock();
    push(0, kT0 + 61'000'000'000ull, sample(0, kCentre));
    joy->drainJoystickSamples(kT0);
    // One 61 s ahead is replayed at once: between those offsets a sample stops counting as future
    // and is taken as a clock jump.
    EXPECT_EQ(recorder.keys, Keys{down(272)});
}

TEST_F(JoyFixture, NoControllerSchedulesNoTask)
{
    // With no controller attached, enabling succeeds but neither a task nor a poll thread starts.
    WindowJoyToKeyWin32& j = enable();
    EXPECT_TRUE(j.isEnabled());
    EXPECT_FALSE(j.isScheduled());
    EXPECT_FALSE(j.getCapture().isPolling());
}

TEST_F(JoyFixture, DisabledObjectCapturesNothing)
{
    attach(1);
    WindowJoyToKeyWin32 j(window);
    EXPECT_FALSE(j.isEnabled());
    SendMessageA(handle(), WM_ACTIVATE, 1, 0);
    EXPECT_TRUE(j.getCapture().empty());
    EXPECT_FALSE(j.isScheduled());
}

TEST_F(JoyFixture, DeviceChangeCapturesANewlyAttachedController)
{
    WindowJoyToKeyWin32& j = enable();
    ASSERT_FALSE(j.isScheduled());
    compat::testing::addFakeJoystick();
    pump(); // WM_DEVICECHANGE (DBT_DEVNODES_CHANGED)
    // A controller added after enable is captured through the device-change message; removing it
    // empties the capture and unschedules the task again.
    EXPECT_TRUE(j.isScheduled());
    ASSERT_EQ(j.getCapture().devices().size(), 1u);
    compat::testing::removeFakeJoystick();
    pump();
    EXPECT_FALSE(j.isScheduled());
    EXPECT_TRUE(j.getCapture().empty());
}

TEST_F(JoyFixture, PollThreadSamplesTheController)
{
    int id = compat::testing::addFakeJoystick();
    pump();
    compat::testing::setFakeJoystick(id, 65535, kCentre, 0);
    WindowJoyToKeyWin32& j = enable();
    ASSERT_TRUE(j.getCapture().isPolling());
    bool sampled = false;
    for (int i = 0; i < 500 && !sampled; ++i) {
        Sleep(4);
        j.getCapture().lock();
        sampled = j.getCapture().devices()[0]->hasSample();
        j.getCapture().unlock();
    }
    ASSERT_TRUE(sampled);
    // Draining 60 s past now covers every sample the thread has stored.
    j.drainJoystickSamples(getTimeNs() + 60'000'000'000ull);
    ASSERT_FALSE(recorder.keys.empty());
    EXPECT_EQ(recorder.keys[0], down(274));
    joy.reset(); // stops the thread while it is sampling
}

TEST_F(JoyFixture, DrainRunsWhileThePollThreadSamples)
{
    int id = compat::testing::addFakeJoystick();
    pump();
    WindowJoyToKeyWin32& j = enable();
    int presses = 0;
    for (int i = 0; i < 40; ++i) {
        compat::testing::setFakeJoystick(id, kCentre, kCentre, static_cast<DWORD>(i & 1));
        Sleep(3);
        recorder.keys.clear();
        j.drainJoystickSamples(getTimeNs());
        j.repeatHeldKeys();
        for (const KeyMessage& k : recorder.keys)
            if (k == down(288))
                ++presses;
    }
    // On a busy machine the poll thread may have missed every short press above:
    // hold the button until one sample of it arrives.
    compat::testing::setFakeJoystick(id, kCentre, kCentre, 1);
    for (int i = 0; i < 1000 && presses == 0; ++i) {
        Sleep(4);
        recorder.keys.clear();
        j.drainJoystickSamples(getTimeNs());
        for (const KeyMessage& k : recorder.keys)
            if (k == down(288))
                ++presses;
    }
    EXPECT_GT(presses, 0);
    j.setEnabled(false);
    j.setEnabled(true);
    joy.reset();
}

TEST(JoyKeyRepeatTest, SettingsGiveDelayAndInterval)
{
    const int delays[] = {250, 500, 750, 1000};
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(JoyKeyRepeat::delayFromSetting(d), delays[d]) << d;
    EXPECT_EQ(JoyKeyRepeat::delayFromSetting(-1), 250);
    EXPECT_EQ(JoyKeyRepeat::delayFromSetting(9), 1000);
    // Interval settings run from 400 ms at 0 down to 50 ms at 31, clamped above.
    EXPECT_EQ(JoyKeyRepeat::intervalFromSetting(0), 400);
    EXPECT_EQ(JoyKeyRepeat::intervalFromSetting(31), 50);
    EXPECT_EQ(JoyKeyRepeat::intervalFromSetting(200), 50);
    JoyKeyRepeat fromSystem; // Windows defaults: delay 1, speed 31
    EXPECT_EQ(fromSystem.repeatDelayMs, 500);
    EXPECT_EQ(fromSystem.repeatIntervalMs, 50);
    compat::testing::setKeyboardRepeatSettings(3, 0);
    JoyKeyRepeat slow;
    EXPECT_EQ(slow.repeatDelayMs, 1000);
    EXPECT_EQ(slow.repeatIntervalMs, 400);
    // Restores the settings so later tests construct JoyKeyRepeat with 500 and 50.
    compat::testing::setKeyboardRepeatSettings(1, 31);
}

TEST(JoystickCompatTest, FakeDevicesAnswerCapsAndPositions)
{
    compat::testing::clearFakeJoysticks();
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED); // headless: no devices
    int id = compat::testing::addFakeJoystick(12);
    // The fake reports a 0 to 65535 range and the button count it was given; other ids still
    // report unplugged.
    ASSERT_EQ(joyGetDevCapsA(static_cast<UINT_PTR>(id), &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.wXmin, 0u);
    EXPECT_EQ(caps.wXmax, 65535u);
    EXPECT_EQ(caps.wYmax, 65535u);
    EXPECT_EQ(caps.wNumButtons, 12u);
    EXPECT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_UNPLUGGED);
    compat::testing::setFakeJoystick(id, 100, 65000, 5);
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    EXPECT_EQ(info.dwSize, 52u);
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS | JOY_RETURNCENTERED;
    ASSERT_EQ(joyGetPosEx(static_cast<UINT>(id), &info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 100u);
    EXPECT_EQ(info.dwYpos, 65000u);
    EXPECT_EQ(info.dwButtons, 5u);
    EXPECT_EQ(info.dwButtonNumber, 2u);
    compat::testing::setFakeJoystickFailing(id, true);
    EXPECT_NE(joyGetPosEx(static_cast<UINT>(id), &info), JOYERR_NOERROR);
    compat::testing::clearFakeJoysticks();
    // Pumps the device-change message from removing the fakes so it does not reach the next test.
    pump();
}

} // namespace
