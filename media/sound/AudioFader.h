// Linear volume fades of player sounds, advanced by one 10 ms periodic
// multimedia timer that runs only while a fade does.
#pragma once

#include "compat/win32/kernel.h"

#include <cstdint>
#include <vector>

namespace qel {

// What the fader moves: the volume of a player sound, by handle.
class AudioFaderTarget {
public:
    virtual ~AudioFaderTarget() = default;
    virtual int32_t getFadeVolume(int32_t handle) = 0;
    virtual void setFadeVolume(int32_t handle, int32_t volume) = 0;
};

class AudioFader {
public:
    static constexpr UINT kTickMs = 10;

    AudioFader();
    virtual ~AudioFader();
    AudioFader(const AudioFader&) = delete;
    AudioFader& operator=(const AudioFader&) = delete;

    // The target is not owned; null until the player has a working device.
    void setTarget(AudioFaderTarget* target);

    // A fade of `handle` from its current volume to `volume` over `ms`,
    // not yet running; replaces any live fade of the handle. -1 without a
    // target or for handle -1.
    int32_t add(int32_t handle, int32_t volume, int32_t ms);
    void start(int32_t id);
    void stop(int32_t id);
    void cancel(int32_t id);
    bool isActive(int32_t id);

    // One timer period: the clock moves 10 ms and every running fade steps.
    void tick();

    // Fader time in milliseconds and whether its timer exists (for tests).
    int32_t clock();
    bool hasTimer();

private:
    struct Fade {
        bool inUse = false;
        bool running = false;
        int32_t handle = -1;
        int32_t startVolume = 0;
        int32_t targetVolume = 0;
        int32_t startTime = 0;
        int32_t endTime = 0;
    };

    static void CALLBACK timerProc(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

    bool validLocked(int32_t id) const;
    void startLocked(int32_t id);
    void stopLocked(int32_t id);
    void cancelLocked(int32_t id);

    std::vector<Fade> fades_;
    AudioFaderTarget* target_ = nullptr;
    int32_t clock_ = 0;
    UINT timerId_ = 0;
    int32_t runningCount_ = 0;
    CRITICAL_SECTION lock_;
    // Every timer this fader made: the destructor waits out a last tick of each.
    std::vector<UINT> madeTimers_;
};

} // namespace qel
