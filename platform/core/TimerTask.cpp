/*
 * Keeps scheduled tasks in a doubly linked due list between two sentinel tasks, ordered by due
 * time relative to the tick time and then by priority. On each main-loop pass the manager runs
 * every due task, rescheduling or unlinking it before calling run, so the task may cancel,
 * reschedule or delete itself. Zero-period periodic tasks wait in a second list for the rest of
 * the tick and go back at its end, so each runs once per tick. Times are clock nanoseconds,
 * compared through signed differences.
 */
#include "platform/core/TimerTask.h"

#include "platform/core/Clock.h"

namespace nuvo::core {

namespace {

// A signed difference, so a due just after the tick time compares as positive even when the
// unsigned counter wrapped between them.
inline int64_t diff(uint64_t a, uint64_t b) { return static_cast<int64_t>(a - b); }

inline uint64_t msToNs(uint32_t ms) { return static_cast<uint64_t>(ms) * 1000000ull; }

} // namespace

TimerTask::~TimerTask() { cancelTimerTask(this); }

void TimerTask::unlink()
{
    if (previous_)
        previous_->next_ = next_;
    if (next_)
        next_->previous_ = previous_;
    next_ = nullptr;
    previous_ = nullptr;
}

void TimerTask::setSchedule(int kind, int priority, uint64_t due, uint64_t period)
{
    if (kind_ != Idle)
        unlink();
    kind_ = kind;
    priority_ = priority;
    due_ = due;
    period_ = period;
}

GlobalTimerTaskManager& GlobalTimerTaskManager::getInstance()
{
    // Never destroyed: tasks that are statics may cancel themselves at exit.
    static GlobalTimerTaskManager* instance = new GlobalTimerTaskManager;
    return *instance;
}

GlobalTimerTaskManager::GlobalTimerTaskManager()
{
    lastNow_ = tickTime_ = getTimeNs();
    // The sentinels point at each other: an empty list is head followed directly by tail.
    dueHead_.next_ = &dueTail_;
    dueTail_.previous_ = &dueHead_;
    zeroHead_.next_ = &zeroTail_;
    zeroTail_.previous_ = &zeroHead_;
}

void GlobalTimerTaskManager::linkBefore(TimerTask* task, TimerTask* position)
{
    task->previous_ = position->previous_;
    task->next_ = position;
    position->previous_->next_ = task;
    position->previous_ = task;
}

void GlobalTimerTaskManager::insert(TimerTask* task)
{
    // Lower priority values go first among equal keys, and a task equal in both to a queued one
    // goes after it. E.g. A (key 5, priority 0) and B (key 5, priority 2) with new C (key 5,
    // priority 1) give A, C, B.
    const int64_t key = diff(task->due_, tickTime_);
    TimerTask* q = dueHead_.next_;
    while (q != &dueTail_) {
        int64_t qKey = diff(q->due_, tickTime_);
        if (qKey > key || (qKey == key && q->priority_ > task->priority_))
            break;
        q = q->next_;
    }
    linkBefore(task, q);
}

uint32_t GlobalTimerTaskManager::getWaitMilliseconds(uint64_t now)
{
    TimerTask* first = dueHead_.next_;
    if (first == &dueTail_)
        return 0xFFFFFFFFu;
    int64_t d = diff(first->due_, now);
    if (d <= 0)
        return 0;
    // Rounded up so the loop never wakes before the due: 1,500,000 ns left gives 2 ms.
    uint64_t ms = (static_cast<uint64_t>(d) + 999999ull) / 1000000ull;
    // 0xFFFFFFFF would mean no limit; a far due still limits the sleep.
    return ms >= 0xFFFFFFFFull ? 0xFFFFFFFEu : static_cast<uint32_t>(ms);
}

bool GlobalTimerTaskManager::onLoop()
{
    tick(getTimeNs());
    return true;
}

void GlobalTimerTaskManager::tick(uint64_t now)
{
    // A now earlier than the tick time runs nothing.
    if (diff(now, tickTime_) < 0)
        return;
    lastNow_ = now;
    // A task may run a tick of its own (a modal loop): the outer one goes on ticking after it.
    struct Ticking {
        bool& flag;
        const bool was;
        explicit Ticking(bool& f) : flag(f), was(f) { flag = true; }
        ~Ticking() { flag = was; }
    } ticking(ticking_);
    for (;;) {
        TimerTask* p = dueHead_.next_;
        if (p == &dueTail_ || diff(p->due_, tickTime_) > diff(now, tickTime_))
            break;
        p->firedTick_ = now;
        p->firedDue_ = p->due_;
        // While a task runs, the tick time is its due, so an AtTick schedule made inside run
        // counts from that due rather than from now.
        if (diff(p->due_, tickTime_) > 0)
            tickTime_ = p->due_;
        switch (p->kind_) {
        case TimerTask::Once:
            p->unlink();
            p->kind_ = TimerTask::Idle;
            break;
        case TimerTask::FixedRate:
            p->unlink();
            if (p->period_ == 0) {
                // Once per tick, like a zero-period fixed-delay task.
                p->due_ = now;
                linkBefore(p, &zeroTail_);
            } else {
                // Adding the period keeps dues on a fixed grid, so a task several periods behind
                // runs again in this tick: period 10 ms, due 0, now 35 ms runs at dues 0, 10, 20
                // and 30 and leaves 40.
                p->due_ += p->period_;
                insert(p);
            }
            break;
        case TimerTask::FixedDelay:
            p->unlink();
            // Counts from this tick's now, so a late run pushes every later run back.
            p->due_ = now + p->period_;
            // With due equal to now the task would be due again inside this loop without end, so
            // it waits in the zero list until the tick finishes.
            if (p->period_ == 0)
                linkBefore(p, &zeroTail_);
            else
                insert(p);
            break;
        default:
            break;
        }
        // p may be deleted by its own run: not touched afterwards.
        p->run();
    }
    // The tick time becomes now before waiting tasks are re-inserted, so their keys against it are
    // zero.
    tickTime_ = now;
    while (zeroHead_.next_ != &zeroTail_) {
        TimerTask* p = zeroHead_.next_;
        p->unlink();
        insert(p);
    }
}

namespace {

void schedule(TimerTask* task, int kind, int priority, uint64_t due, uint64_t period)
{
    if (!task)
        return;
    GlobalTimerTaskManager& manager = GlobalTimerTaskManager::getInstance();
    task->setSchedule(kind, priority, due, period);
    manager.insert(task);
}

uint64_t nowNs()
{
    // Creates the manager, whose constructor reads the clock, before the due is computed from the
    // clock.
    GlobalTimerTaskManager::getInstance();
    return getTimeNs();
}

uint64_t tickNs() { return GlobalTimerTaskManager::getInstance().getTickTime(); }

} // namespace

void scheduleTimerTask(TimerTask* task, uint32_t delayMs, int priority)
{
    schedule(task, TimerTask::Once, priority, nowNs() + msToNs(delayMs), 0);
}

void scheduleTimerTaskFixedDelay(TimerTask* task, uint32_t delayMs, uint32_t periodMs, int priority)
{
    schedule(task, TimerTask::FixedDelay, priority, nowNs() + msToNs(delayMs), msToNs(periodMs));
}

void scheduleTimerTaskFixedRate(TimerTask* task, uint32_t delayMs, uint32_t periodMs, int priority)
{
    schedule(task, TimerTask::FixedRate, priority, nowNs() + msToNs(delayMs), msToNs(periodMs));
}

void scheduleTimerTaskNs(TimerTask* task, uint64_t delayNs, int priority)
{
    schedule(task, TimerTask::Once, priority, nowNs() + delayNs, 0);
}

void scheduleTimerTaskAtTickNs(TimerTask* task, uint64_t delayNs, int priority)
{
    // Counts from the tick time rather than the clock; inside a run that is the task's due, so
    // chained schedules do not drift by lateness.
    schedule(task, TimerTask::Once, priority, tickNs() + delayNs, 0);
}

void scheduleTimerTaskFixedDelayAtTickNs(TimerTask* task, uint64_t delayNs, uint64_t periodNs, int priority)
{
    schedule(task, TimerTask::FixedDelay, priority, tickNs() + delayNs, periodNs);
}

void scheduleTimerTaskFixedRateAtTickNs(TimerTask* task, uint64_t delayNs, uint64_t periodNs, int priority)
{
    schedule(task, TimerTask::FixedRate, priority, tickNs() + delayNs, periodNs);
}

void scheduleTimerTaskFixedRateNs(TimerTask* task, uint64_t delayNs, uint64_t periodNs, int priority)
{
    schedule(task, TimerTask::FixedRate, priority, nowNs() + delayNs, periodNs);
}

void cancelTimerTask(TimerTask* task)
{
    if (!task || task->kind_ == TimerTask::Idle)
        return;
    // An idle task is in no list, so cancelling twice, or cancelling a task that already ran once,
    // does nothing.
    task->kind_ = TimerTask::Idle;
    task->unlink();
}

uint64_t getTimerTaskTime() { return GlobalTimerTaskManager::getInstance().getTickTime(); }

} // namespace nuvo::core
