// Game controllers as extra keys: a poll thread samples up to two joysticks
// every 8 ms into per-controller rings; a main-thread task drains them into
// WM_KEYDOWN/WM_KEYUP messages with the joystick key codes and repeats held keys.
#pragma once

#include "compat/windows.h"
#include "platform/core/TimerTask.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace nuvo::core {

class JoyCapturingDeviceWin32 {
public:
    static constexpr int kRingSize = 1250;
    struct Sample {
        uint64_t time = 0;
        JOYINFOEX info{};
    };

    JoyCapturingDeviceWin32(int id, const JOYCAPSA& caps);

    // Caller holds the capture lock. A full ring drops its oldest sample.
    void pushSample(uint64_t time, const JOYINFOEX& info);
    bool hasSample() const { return readIndex != writeIndex; }

    int id;
    JOYCAPSA caps;
    int xLow, xHigh, yLow, yHigh;
    std::array<Sample, kRingSize> ring{};
    int readIndex = 0;
    int writeIndex = 0;
    // The last processed record; starts at the axis centres with no buttons.
    JOYINFOEX last{};
};

class JoyCapture {
public:
    static constexpr uint32_t kPollPeriodMs = 8;

    JoyCapture();
    JoyCapture(const JoyCapture&) = delete;
    JoyCapture& operator=(const JoyCapture&) = delete;
    ~JoyCapture();

    // Captures the controller unless it is already captured or absent; starts polling.
    void addJoystick(int id);
    void clear();
    bool empty();

    void startJoystickPolling();
    // Stops the poll thread (waiting for it to end) and the multimedia timer.
    void stopJoystickPolling();
    bool isPolling() const { return thread_ != nullptr; }

    // One sampling pass over every captured controller, as the poll thread does on a tick.
    void pollOnce();

    void lock() { EnterCriticalSection(&lock_); }
    void unlock() { LeaveCriticalSection(&lock_); }
    // Under lock().
    std::vector<std::shared_ptr<JoyCapturingDeviceWin32>>& devices() { return devices_; }

private:
    static DWORD joystickPollThread(LPVOID self);

    HANDLE thread_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    HANDLE tickEvent_ = nullptr;
    UINT timerId_ = 0;
    std::vector<std::shared_ptr<JoyCapturingDeviceWin32>> devices_;
    CRITICAL_SECTION lock_;
};

class JoyKeyRepeat {
public:
    JoyKeyRepeat() { readKeyRepeatSettings(); }

    void readKeyRepeatSettings();
    static int delayFromSetting(int delay);
    static int intervalFromSetting(int speed);

    void pressHeldKey(int code);
    void releaseHeldKey(int code);
    void clear() { held_.clear(); }
    // Counts every held key down by one 8 ms period; returns the codes due to repeat.
    std::vector<int> tick();

    int repeatDelayMs = 500;
    int repeatIntervalMs = 33;

private:
    std::vector<std::pair<int, int>> held_;
};

class WindowJoyToKeyImpl {
public:
    virtual ~WindowJoyToKeyImpl() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
};

class WindowJoyToKeyWin32 : public WindowJoyToKeyImpl, public WindowWin32RawListener, public TimerTask {
public:
    explicit WindowJoyToKeyWin32(Window& window);
    ~WindowJoyToKeyWin32() override;

    void setEnabled(bool enabled) override;
    bool isEnabled() override { return enabled_; }

    void onRawWindowDestroy() override;
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void run() override;

    void startCapture();
    void stopCapture();
    // Replays every sample not newer than now (clock ns) as key messages.
    void drainJoystickSamples(uint64_t now);
    void repeatHeldKeys();

    JoyCapture& getCapture() { return capture_; }
    JoyKeyRepeat& getKeyRepeat() { return repeat_; }

private:
    void sendKey(int code, bool down, bool repeat);
    void sendAxisKeys(int prev, int cur, int low, int high, int lowCode, int highCode);

    WindowWin32* window_ = nullptr;
    HWND handle_ = nullptr;
    bool enabled_ = false;
    JoyCapture capture_;
    JoyKeyRepeat repeat_;
};

class WindowJoyToKey {
public:
    explicit WindowJoyToKey(Window& window) : impl_(std::make_unique<WindowJoyToKeyWin32>(window)) {}
    void setEnabled(bool enabled) { impl_->setEnabled(enabled); }
    bool isEnabled() { return impl_->isEnabled(); }

private:
    std::unique_ptr<WindowJoyToKeyImpl> impl_;
};

} // namespace nuvo::core
