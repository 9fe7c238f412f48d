/*
 * Extends timeGetTime's wrapping 32-bit millisecond count to 64-bit nanoseconds. One 2^32 ms step
 * is added whenever a reading is below the last one, under a mutex.
 */
#include "platform/core/Clock.h"

#include "compat/windows.h"
#include "platform/core/MainLoop.h"

#include <mutex>

namespace nuvo::core {
namespace {

constexpr uint64_t kWrapNs = 4294967296ull * 1000000ull;

// Constant-initialised, so usable before any start-up code runs.
std::mutex clockLock;
bool started = false;
uint32_t lastReading = 0;
uint64_t offsetNs = 0;

} // namespace

void startClock()
{
    raiseTimerResolution();
    std::lock_guard<std::mutex> guard(clockLock);
    if (!started) {
        lastReading = timeGetTime();
        started = true;
    }
}

uint64_t getTimeNs()
{
    std::lock_guard<std::mutex> guard(clockLock);
    uint32_t t = timeGetTime();
    // A wrap is seen only if calls come less than 2^32 ms apart. For example, last 4294967290 then
    // 5 adds exactly one wrap.
    if (t < lastReading)
        offsetNs += kWrapNs;
    lastReading = t;
    return static_cast<uint64_t>(t) * 1000000ull + offsetNs;
}

} // namespace nuvo::core
