/*
 * Turns joystick input into key messages for a window. A worker thread, woken by a periodic
 * multimedia timer event, polls each captured stick and appends readings to a per-device ring
 * under a critical section. A timer task then drains the rings, sends WM_KEYDOWN and WM_KEYUP for
 * axis zone changes and button edges, and repeats held keys at the system keyboard delay and
 * speed. Capture runs only while enabled and active.
 */
#include "platform/input/WindowJoyToKey.h"

#include "platform/core/Clock.h"

#include <algorithm>

namespace nuvo::core {

namespace {

constexpr int kFirstJoyKey = 272;
constexpr int kFirstJoyButtonKey = 288;
constexpr int kKeysPerController = 32;
constexpr int kRepeatStepMs = 8;
constexpr DWORD kReturnFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS | JOY_RETURNCENTERED;
constexpr int64_t kClockJumpNs = 60'000'000'000LL;

int quarter(UINT min, UINT max) { return (static_cast<int>(max) - static_cast<int>(min)) >> 2; }

int zone(int v, int low, int high) { return v < low ? -1 : (v > high ? 1 : 0); }

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v < hi ? v : hi); }

} // namespace

// The thresholds sit a quarter of the range in from each end. With wXmin 0 and wXmax 65535 the
// quarter is 16383, so xLow is 16383 and xHigh is 49152, and only readings outside that middle
// half count as pressed.
JoyCapturingDeviceWin32::JoyCapturingDeviceWin32(int joyId, const JOYCAPSA& joyCaps)
    : id(joyId), caps(joyCaps),
      xLow(static_cast<int>(joyCaps.wXmin) + quarter(joyCaps.wXmin, joyCaps.wXmax)),
      xHigh(static_cast<int>(joyCaps.wXmax) - quarter(joyCaps.wXmin, joyCaps.wXmax)),
      yLow(static_cast<int>(joyCaps.wYmin) + quarter(joyCaps.wYmin, joyCaps.wYmax)),
      yHigh(static_cast<int>(joyCaps.wYmax) - quarter(joyCaps.wYmin, joyCaps.wYmax))
{
    // A centred stick at capture must not read as held left and up.
    last.dwSize = sizeof(JOYINFOEX);
    // Summed in 64 bits so two large bounds cannot overflow.
    last.dwXpos = static_cast<DWORD>((static_cast<int64_t>(joyCaps.wXmin) + joyCaps.wXmax) / 2);
    last.dwYpos = static_cast<DWORD>((static_cast<int64_t>(joyCaps.wYmin) + joyCaps.wYmax) / 2);
}

void JoyCapturingDeviceWin32::pushSample(uint64_t time, const JOYINFOEX& info)
{
    ring[static_cast<size_t>(writeIndex)] = Sample{time, info};
    writeIndex = writeIndex == kRingSize - 1 ? 0 : writeIndex + 1;
    // When the writer catches up with the reader, the oldest unread sample is dropped, so at most
    // kRingSize - 1 samples wait.
    if (writeIndex == readIndex)
        readIndex = readIndex == kRingSize - 1 ? 0 : readIndex + 1;
}

JoyCapture::JoyCapture()
{
    stopEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    tickEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    InitializeCriticalSection(&lock_);
}

JoyCapture::~JoyCapture()
{
    stopJoystickPolling();
    if (stopEvent_)
        CloseHandle(stopEvent_);
    if (tickEvent_)
        CloseHandle(tickEvent_);
    devices_.clear();
    DeleteCriticalSection(&lock_);
}

// Called for ids already captured on every startCapture. Duplicates and ids whose capabilities
// cannot be read are ignored.
void JoyCapture::addJoystick(int id)
{
    lock();
    for (auto& d : devices_) {
        if (d->id == id) {
            unlock();
            return;
        }
    }
    JOYCAPSA caps{};
    if (joyGetDevCapsA(static_cast<UINT_PTR>(id), &caps, sizeof caps) != JOYERR_NOERROR) {
        unlock();
        return;
    }
    devices_.push_back(std::make_shared<JoyCapturingDeviceWin32>(id, caps));
    startJoystickPolling();
    unlock();
}

void JoyCapture::clear()
{
    lock();
    devices_.clear();
    unlock();
}

bool JoyCapture::empty()
{
    lock();
    const bool result = devices_.empty();
    unlock();
    return result;
}

void JoyCapture::startJoystickPolling()
{
    if (thread_ || timerId_ != 0)
        return;
    thread_ = CreateThread(nullptr, 0, &JoyCapture::joystickPollThread, this, 0, nullptr);
    if (!thread_)
        return;
    SetThreadPriority(thread_, THREAD_PRIORITY_ABOVE_NORMAL);
    // With TIME_CALLBACK_EVENT_SET the timer sets tickEvent_ each period instead of calling a
    // function, which is why the event handle is passed as the callback.
    timerId_ = timeSetEvent(kPollPeriodMs, kPollPeriodMs / 2, reinterpret_cast<LPTIMECALLBACK>(tickEvent_), 0,
                            TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
}

void JoyCapture::stopJoystickPolling()
{
    if (thread_) {
        // The thread waits only on its two events, so it always ends.
        SetEvent(stopEvent_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (timerId_ != 0) {
        timeKillEvent(timerId_);
        timerId_ = 0;
    }
}

void JoyCapture::pollOnce()
{
    lock();
    const uint64_t now = getTimeNs();
    for (auto& d : devices_) {
        JOYINFOEX info{};
        info.dwSize = sizeof info;
        info.dwFlags = kReturnFlags;
        if (joyGetPosEx(static_cast<UINT>(d->id), &info) == JOYERR_NOERROR)
            d->pushSample(now, info);
    }
    unlock();
}

DWORD JoyCapture::joystickPollThread(LPVOID self)
{
    auto* capture = static_cast<JoyCapture*>(self);
    const HANDLE events[2] = {capture->stopEvent_, capture->tickEvent_};
    for (;;) {
        // Returns on the stop event, or on any wait result other than the tick event.
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return 0;
        capture->pollOnce();
    }
}

void JoyKeyRepeat::readKeyRepeatSettings()
{
    int delay = 2;
    DWORD speed = 10;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0))
        delay = 2;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0))
        speed = 10;
    repeatDelayMs = delayFromSetting(delay);
    repeatIntervalMs = intervalFromSetting(static_cast<int>(speed));
}

// Settings 0 to 3 give 250, 500, 750 and 1000 ms.
int JoyKeyRepeat::delayFromSetting(int delay) { return clampInt(delay * 750 / 3 + 250, 250, 1000); }

// Speed 0 gives 10000 / 25 = 400 ms, the default 10 gives 10000 / 113 = 88 ms, and 31 gives 10000
// / 200 = 50 ms.
int JoyKeyRepeat::intervalFromSetting(int speed) { return 10000 / clampInt(speed * 275 / 31 + 25, 25, 200); }

void JoyKeyRepeat::pressHeldKey(int code)
{
    for (auto& h : held_) {
        if (h.first == code) {
            h.second = repeatDelayMs;
            return;
        }
    }
    held_.emplace_back(code, repeatDelayMs);
}

void JoyKeyRepeat::releaseHeldKey(int code)
{
    held_.erase(std::remove_if(held_.begin(), held_.end(), [code](const auto& h) { return h.first == code; }),
                held_.end());
}

std::vector<int> JoyKeyRepeat::tick()
{
    std::vector<int> due;
    for (auto& h : held_) {
        // Each call counts as 8 ms. With a 250 ms delay a key first repeats on the 32nd tick (250
        // - 256 < 1), then every repeatIntervalMs.
        h.second -= kRepeatStepMs;
        if (h.second < 1) {
            due.push_back(h.first);
            h.second = repeatIntervalMs;
        }
    }
    return due;
}

// window_ is null when the platform object is not a WindowWin32. In that case no listener is
// registered and sendKey sends nothing.
WindowJoyToKeyWin32::WindowJoyToKeyWin32(Window& window) : window_(dynamic_cast<WindowWin32*>(window.getPlatform()))
{
    if (window_) {
        handle_ = window_->getHandle();
        window_->getRaw().addListener(this);
    }
}

WindowJoyToKeyWin32::~WindowJoyToKeyWin32()
{
    if (window_)
        window_->getRaw().removeListener(this);
    repeat_.clear();
    capture_.stopJoystickPolling();
    cancelTimerTask(this);
}

void WindowJoyToKeyWin32::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled)
        startCapture();
    else
        stopCapture();
}

void WindowJoyToKeyWin32::onRawWindowDestroy()
{
    window_ = nullptr;
    handle_ = nullptr;
}

LRESULT WindowJoyToKeyWin32::onRawMessage(HWND, UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    handled = false;
    if (message == WM_ACTIVATE) {
        // wParam 0 means the window lost activation, which drops capture and held keys; any other
        // value starts capture again.
        if (wParam == 0)
            stopCapture();
        else
            startCapture();
    } else if (message == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED) {
        // Restarting re-adds ids 0 and 1 from their current capabilities.
        stopCapture();
        startCapture();
    }
    return 0;
}

void WindowJoyToKeyWin32::run()
{
    drainJoystickSamples(getTimerTaskTime());
    repeatHeldKeys();
}

void WindowJoyToKeyWin32::startCapture()
{
    if (!enabled_)
        return;
    // Only ids 0 and 1 are captured; with neither present, no timer task is scheduled.
    capture_.addJoystick(0);
    capture_.addJoystick(1);
    if (!capture_.empty())
        scheduleTimerTaskFixedDelay(this, JoyCapture::kPollPeriodMs, JoyCapture::kPollPeriodMs);
}

void WindowJoyToKeyWin32::stopCapture()
{
    repeat_.clear();
    cancelTimerTask(this);
    capture_.clear();
}

void WindowJoyToKeyWin32::drainJoystickSamples(uint64_t now)
{
    // By index, re-read under the lock each time: a listener may stop capture.
    for (size_t i = 0;; ++i) {
        for (;;) {
            capture_.lock();
            auto& devices = capture_.devices();
            if (i >= devices.size()) {
                capture_.unlock();
                return;
            }
            JoyCapturingDeviceWin32& d = *devices[i];
            if (!d.hasSample()) {
                capture_.unlock();
                break;
            }
            const auto& sample = d.ring[static_cast<size_t>(d.readIndex)];
            // The difference is read as signed. A sample stamped slightly after now waits for the
            // next run, while one more than 60 s ahead counts as a clock jump and is processed, so
            // it cannot block its device indefinitely.
            const int64_t age = static_cast<int64_t>(now - sample.time);
            if (age < 0 && age > -kClockJumpNs) {
                capture_.unlock();
                break;
            }
            // Everything needed is copied before unlocking, since sending a key can run code that
            // clears devices_ and destroys d.
            const JOYINFOEX prev = d.last;
            const JOYINFOEX cur = sample.info;
            d.last = cur;
            d.readIndex = d.readIndex == JoyCapturingDeviceWin32::kRingSize - 1 ? 0 : d.readIndex + 1;
            // Each controller has 32 codes. For id 1 the base is 32, so X low and high are 304 and
            // 306, Y low and high are 305 and 307, and buttons are 320 to 335.
            const int base = d.id * kKeysPerController;
            const int xLow = d.xLow, xHigh = d.xHigh, yLow = d.yLow, yHigh = d.yHigh;
            capture_.unlock();

            sendAxisKeys(static_cast<int>(prev.dwXpos), static_cast<int>(cur.dwXpos), xLow, xHigh,
                         base + kFirstJoyKey, base + kFirstJoyKey + 2);
            sendAxisKeys(static_cast<int>(prev.dwYpos), static_cast<int>(cur.dwYpos), yLow, yHigh,
                         base + kFirstJoyKey + 1, base + kFirstJoyKey + 3);
            for (int bit = 0; bit < 16; ++bit) {
                const DWORD mask = 1u << bit;
                const int code = base + kFirstJoyButtonKey + bit;
                // Only edges send here; a button held across samples is left to the repeat timer.
                if (!(prev.dwButtons & mask) && (cur.dwButtons & mask)) {
                    sendKey(code, true, false);
                    repeat_.pressHeldKey(code);
                } else if ((prev.dwButtons & mask) && !(cur.dwButtons & mask)) {
                    sendKey(code, false, false);
                    repeat_.releaseHeldKey(code);
                }
            }
        }
    }
}

void WindowJoyToKeyWin32::sendAxisKeys(int prev, int cur, int low, int high, int lowCode, int highCode)
{
    const int from = zone(prev, low, high);
    const int to = zone(cur, low, high);
    if (from == to)
        return;
    // Swinging straight from one end to the other releases the old key before pressing the new
    // one.
    if (from != 0) {
        const int code = from < 0 ? lowCode : highCode;
        sendKey(code, false, false);
        repeat_.releaseHeldKey(code);
    }
    if (to != 0) {
        const int code = to < 0 ? lowCode : highCode;
        sendKey(code, true, false);
        repeat_.pressHeldKey(code);
    }
}

void WindowJoyToKeyWin32::repeatHeldKeys()
{
    for (int code : repeat_.tick())
        sendKey(code, true, true);
}

void WindowJoyToKeyWin32::sendKey(int code, bool down, bool repeat)
{
    if (!handle_)
        return;
    // Key-up sets bits 31 and 30 (transition and previous state) with a repeat count of 1. A
    // repeat sets only bit 30, marking the key as already down.
    const LPARAM lParam = !down ? static_cast<LPARAM>(0xC0000001u) : (repeat ? 0x40000001 : 1);
    SendMessageA(handle_, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(code), lParam);
}

} // namespace nuvo::core
