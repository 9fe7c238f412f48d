// Timer tasks: work scheduled once, at a fixed rate or with a fixed delay, run
// by the global timer-task manager on every main-loop pass. Main thread only.
#pragma once

#include "platform/core/MainLoop.h"

#include <cstdint>

namespace nuvo::core {

class GlobalTimerTaskManager;
class TimerTask;
void cancelTimerTask(TimerTask* task);

class TimerTask {
public:
    enum Kind { Idle = 0, Once = 1, FixedRate = 2, FixedDelay = 3 };

    TimerTask() = default;
    TimerTask(const TimerTask&) = delete;
    TimerTask& operator=(const TimerTask&) = delete;
    // Cancels the task, so a deleted task never runs.
    virtual ~TimerTask();
    virtual void run() = 0;

    // Unlinks the task if scheduled, then stores the values (not yet in any list).
    void setSchedule(int kind, int priority, uint64_t due, uint64_t period);

    // How late the run in progress started: fired tick minus fired due.
    uint64_t getElapsedTicks() const { return firedTick_ - firedDue_; }

    int getKind() const { return kind_; }
    bool isScheduled() const { return kind_ != Idle; }
    int getPriority() const { return priority_; }
    uint64_t getDue() const { return due_; }
    uint64_t getPeriod() const { return period_; }

private:
    friend class GlobalTimerTaskManager;
    friend void cancelTimerTask(TimerTask* task);
    void unlink();

    int kind_ = Idle;
    int priority_ = 0;
    uint64_t due_ = 0;
    uint64_t period_ = 1000;
    TimerTask* next_ = nullptr;
    TimerTask* previous_ = nullptr;
    uint64_t firedDue_ = 0;
    uint64_t firedTick_ = 0;
};

class NullTimerTask : public TimerTask {
public:
    void run() override {}
};

class GlobalTimerTaskManager : public MainLoopTimeWaitObject {
public:
    // The process-wide manager, created on first use.
    static GlobalTimerTaskManager& getInstance();

    uint32_t getWaitMilliseconds(uint64_t now) override;
    bool onLoop() override;

    // Runs every task due at now (clock nanoseconds).
    void tick(uint64_t now);

    // The manager's time for tasks: inside a run, that task's due time.
    uint64_t getTickTime() const { return tickTime_; }
    uint64_t getLastNow() const { return lastNow_; }
    // True while tick runs its tasks; between ticks the tick time is that of
    // the last tick, which lies as far back as the main loop slept.
    bool isTicking() const { return ticking_; }

    // Puts a task whose schedule is set into the due list, in order.
    void insert(TimerTask* task);

private:
    GlobalTimerTaskManager();
    static void linkBefore(TimerTask* task, TimerTask* position);

    uint64_t lastNow_ = 0;
    uint64_t tickTime_ = 0;
    bool ticking_ = false;
    NullTimerTask dueHead_, dueTail_;
    NullTimerTask zeroHead_, zeroTail_;
};

// Each replaces any previous schedule of the task; a null task is ignored.
void scheduleTimerTask(TimerTask* task, uint32_t delayMs, int priority = 0);
void scheduleTimerTaskFixedDelay(TimerTask* task, uint32_t delayMs, uint32_t periodMs, int priority = 0);
void scheduleTimerTaskFixedRate(TimerTask* task, uint32_t delayMs, uint32_t periodMs, int priority = 0);
void scheduleTimerTaskNs(TimerTask* task, uint64_t delayNs, int priority = 0);
void scheduleTimerTaskAtTickNs(TimerTask* task, uint64_t delayNs, int priority = 0);
void scheduleTimerTaskFixedDelayAtTickNs(TimerTask* task, uint64_t delayNs, uint64_t periodNs, int priority = 0);
void scheduleTimerTaskFixedRateAtTickNs(TimerTask* task, uint64_t delayNs, uint64_t periodNs, int priority = 0);
void scheduleTimerTaskFixedRateNs(TimerTask* task, uint64_t delayNs, uint64_t periodNs, int priority = 0);

void cancelTimerTask(TimerTask* task);
uint64_t getTimerTaskTime();

} // namespace nuvo::core
