// WINMM time: the millisecond system timer and multimedia timers.
#pragma once

#include "compat/win32/types.h"

using MMRESULT = UINT;

#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u

#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u
#define TIME_KILL_SYNCHRONOUS 0x0100u

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits (plus the test clock offset).
DWORD timeGetTime();
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// Starts a one-shot or periodic timer whose callback runs on the timer thread,
// or whose event (given in place of the callback) is set. 0 on failure.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Ends a timer without waiting: no callback starts after the call returns; one
// already running may finish. Safe from the timer's own callback.
MMRESULT timeKillEvent(UINT timerId);

namespace compat {

// Waits until no callback of the timer is running, then returns
// TIMERR_NOERROR. After timeKillEvent(id), or after the callback killed its
// own timer, no callback of it starts again, so once this returns the
// callback's data may be freed. Takes the id timeSetEvent gave, also when the
// timer is already gone (then it returns at once unless a last callback is
// still running). Called from a timer callback it would wait for itself:
// it refuses with TIMERR_NOCANDO. The caller must not hold a lock that the
// callback takes.
MMRESULT waitForTimerCallback(UINT timerId);

} // namespace compat
