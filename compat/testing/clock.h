// Test control over timeGetTime: an offset added to the real millisecond
// count (to cross the 32-bit wrap) and a manual mode where the test sets the value.
#pragma once

#include <cstdint>

namespace compat::testing {

void setClockOffsetMs(uint32_t offset);
uint32_t clockOffsetMs();

// While manual, timeGetTime returns the given value (the offset is not added).
void setManualTime(uint32_t ms);
void advanceManualTime(uint32_t ms);
void clearManualTime();
bool isManualTime();

// The real millisecond count without offset, for tests that pick an offset.
uint32_t realTimeMs();

// Successful timeBeginPeriod and timeEndPeriod calls so far in this process,
// and the period of the last of each.
struct TimerPeriodLog {
    uint32_t begins;
    uint32_t ends;
    uint32_t lastBegin;
    uint32_t lastEnd;
};
TimerPeriodLog timerPeriodLog();

} // namespace compat::testing
