/*
 * Provides the WINMM millisecond clock and multimedia timers. timeGetTime reads CLOCK_MONOTONIC,
 * shifted by a test offset or replaced by a manual test value. timeSetEvent registers a Timer by
 * id in `timers` and by deadline in `schedule`, and starts one detached thread on first use. That
 * thread takes the earliest due entry, fires it with the service lock released, and reschedules
 * periodic timers. timeKillEvent drops the id and clears the timer's `alive` flag, so a leftover
 * schedule entry does nothing when reached. waitForTimerCallback waits on `idle` until the thread
 * is no longer firing that timer.
 */
#include "compat/winmm/mmtime.h"

#include "compat/testing/clock.h"
#include "compat/testing/faults.h"
#include "compat/win32/kernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// Added to the monotonic milliseconds with unsigned wrap-around: 4294967000 plus an offset of 500
// reads as 204. It is ignored while manual mode is on.
std::atomic<uint32_t> clockOffset{0};
std::atomic<bool> manualMode{false};
// While manualMode is set, timeGetTime returns this value as it is. advanceManualTime adds to it
// with the same 32-bit wrap.
std::atomic<uint32_t> manualValue{0};
// When set, every timeSetEvent returns 0 before creating anything.
std::atomic<bool> failTimeSetEvent{false};

// Seconds and nanoseconds are combined in 64 bits and only then cut to 32, so the value wraps
// every 2^32 ms. For example, 5000 s and 250000000 ns give 5000250.
uint32_t monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

using Clock = std::chrono::steady_clock;

// Shared by the service's `timers` map, its schedule entries and `current`. A killed timer lives
// on until its last schedule entry is popped. Only `alive` changes after timeSetEvent publishes
// the timer.
struct Timer {
    UINT id = 0;
    std::mutex lock;
    bool alive = true; // guarded by lock
    bool periodic = false;
    LPTIMECALLBACK callback = nullptr;
    // Non-null when the callback argument was an event handle; fire then sets the event instead of
    // calling.
    HANDLE event = nullptr;
    bool pulse = false;
    DWORD_PTR user = 0;
    // Holds the delay in milliseconds; it is read again only to reschedule periodic timers.
    Clock::duration period{};
};

// The timer thread and its schedule. Never destroyed: the thread may outlive static destruction.
struct TimerService {
    // Guards schedule, timers, nextId, threadStarted, threadId and current. The thread holds it
    // except while firing.
    std::mutex lock;
    std::condition_variable wake;
    // Maps deadlines to timers, with equal deadlines in insertion order. Entries of killed timers
    // stay until the thread pops and ignores them.
    std::multimap<Clock::time_point, std::shared_ptr<Timer>> schedule;
    std::unordered_map<UINT, std::shared_ptr<Timer>> timers;
    UINT nextId = 1;
    bool threadStarted = false;
    std::thread::id threadId;
    // The timer the thread has taken from the schedule and is firing, null
    // between firings; `idle` is notified whenever it goes back to null.
    std::shared_ptr<Timer> current;
    std::condition_variable idle;

    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        threadId = std::this_thread::get_id();
        for (;;) {
            if (schedule.empty()) {
                wake.wait(guard);
                continue;
            }
            auto first = schedule.begin();
            Clock::time_point due = first->first;
            if (Clock::now() < due) {
                wake.wait_until(guard, due);
                continue;
            }
            std::shared_ptr<Timer> timer = first->second;
            // Erased before unlocking so no later pass pops the same entry again. `current` lets
            // waitForTimerCallback see the firing.
            schedule.erase(first);
            current = timer;
            guard.unlock();
            // Fired without the service lock, so the callback may call timeSetEvent or
            // timeKillEvent without deadlock.
            fire(*timer);
            guard.lock();
            current = nullptr;
            idle.notify_all();
            bool alive;
            {
                std::lock_guard<std::mutex> timerGuard(timer->lock);
                alive = timer->alive;
            }
            // A killed timer is simply dropped, since its id is already gone from `timers`. A
            // one-shot that fired leaves `timers` here, after which timeKillEvent reports
            // TIMERR_NOCANDO for it.
            if (alive && timer->periodic) {
                // Absolute deadlines: no drift; periods missed entirely are skipped.
                Clock::time_point next = due + timer->period;
                Clock::time_point now = Clock::now();
                while (next <= now)
                    next += timer->period;
                schedule.emplace(next, timer);
            } else if (alive) {
                timers.erase(timer->id);
            }
        }
    }

    // The timer lock is held only to test `alive`, not across the callback. A callback can
    // therefore kill its own timer, because timeKillEvent takes that same lock.
    static void fire(Timer& timer)
    {
        {
            std::lock_guard<std::mutex> timerGuard(timer.lock);
            if (!timer.alive)
                return;
        }
        if (timer.event) {
            SetEvent(timer.event);
            // A pulse sets the event and at once resets it.
            if (timer.pulse)
                ResetEvent(timer.event);
        } else {
            timer.callback(timer.id, 0, timer.user, 0, 0);
        }
    }
};

// Allocated once on first call, under thread-safe static initialization, and never deleted.
TimerService& service()
{
    static TimerService* instance = new TimerService;
    return *instance;
}

} // namespace

namespace compat::testing {

void setClockOffsetMs(uint32_t offset) { clockOffset.store(offset); }
uint32_t clockOffsetMs() { return clockOffset.load(); }
// The value is stored before the flag, so a reader that sees manual mode also sees the value.
void setManualTime(uint32_t ms)
{
    manualValue.store(ms);
    manualMode.store(true);
}
void advanceManualTime(uint32_t ms) { manualValue.fetch_add(ms); }
void clearManualTime() { manualMode.store(false); }
bool isManualTime() { return manualMode.load(); }
// Bypasses both the offset and manual mode.
uint32_t realTimeMs() { return monotonicMs(); }
void setTimeSetEventFails(bool fail) { failTimeSetEvent.store(fail); }

} // namespace compat::testing

DWORD timeGetTime()
{
    if (manualMode.load())
        return manualValue.load();
    return monotonicMs() + clockOffset.load();
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    // Reports periods of 1 to 1000000 ms; a null or too small buffer fails.
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

// Accepts any non-zero period and changes nothing.
MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

// The resolution is ignored. Returns 0 when the test hook is set, when callback is null, for a
// periodic timer with delay 0, and when the thread cannot start. A one-shot with delay 0 fires as
// soon as the thread runs.
MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (failTimeSetEvent.load() || callback == nullptr)
        return 0;
    auto timer = std::make_shared<Timer>();
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    if (timer->periodic && delay == 0)
        return 0;
    if (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) {
        // With an event flag, the callback argument carries the event handle.
        timer->event = reinterpret_cast<HANDLE>(callback);
        timer->pulse = (flags & TIME_CALLBACK_EVENT_PULSE) != 0;
    } else {
        timer->callback = callback;
    }
    timer->user = user;
    timer->period = std::chrono::milliseconds(delay);

    TimerService& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    // Skips 0, the failure value, and ids still in `timers`. After nextId wraps it restarts from
    // 0, which is skipped.
    do {
        timer->id = s.nextId++;
    } while (timer->id == 0 || s.timers.count(timer->id));
    // Started at most once, under the lock. If thread creation throws, threadStarted stays false
    // and the next call tries again.
    if (!s.threadStarted) {
        try {
            std::thread([] { service().run(); }).detach();
        } catch (const std::system_error&) {
            return 0;
        }
        s.threadStarted = true;
    }
    s.timers.emplace(timer->id, timer);
    // The deadline counts from this call, not from when the thread wakes.
    s.schedule.emplace(Clock::now() + std::chrono::milliseconds(delay), timer);
    // Wakes the thread so it recomputes its wait in case this deadline is now the earliest.
    s.wake.notify_one();
    return timer->id;
}

namespace compat {

// Returns TIMERR_NOCANDO only on the timer thread. Elsewhere it blocks while `current` is a timer
// with this id.
MMRESULT waitForTimerCallback(UINT timerId)
{
    TimerService& s = service();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.threadStarted && std::this_thread::get_id() == s.threadId)
        return TIMERR_NOCANDO;
    s.idle.wait(guard, [&] { return s.current == nullptr || s.current->id != timerId; });
    return TIMERR_NOERROR;
}

} // namespace compat

// An id never issued, already killed, or belonging to a one-shot that has fired gives
// TIMERR_NOCANDO. The timer lock is taken after the service lock is released, never while holding
// it.
MMRESULT timeKillEvent(UINT timerId)
{
    TimerService& s = service();
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.timers.find(timerId);
        if (it == s.timers.end())
            return TIMERR_NOCANDO;
        timer = it->second;
        s.timers.erase(it);
        // Its schedule entry, if any, is dropped when the thread reaches it.
    }
    std::lock_guard<std::mutex> timerGuard(timer->lock);
    timer->alive = false;
    return TIMERR_NOERROR;
}
