/*
 * Runs keyed property animations. AnimationTaskParams describes the keys, timing and target
 * channel. An AnimationTask turns them into an interpolation function and moves between the idle,
 * waiting and running states, while AnimationTaskManager holds the tasks by key. Each tick calls
 * advance on every task: a task begins once its delay has passed and finishes at its end, starting
 * its chained tasks. applyValues then writes the running tasks' values at their last tick time and
 * commits each touched target once. Finished tasks are reported with their generation, which every
 * finish increments.
 */
#include "ui/animation/AnimationTask.h"

#include <algorithm>

namespace nuvo::animation {

// ---- descriptions ----

void AnimationTaskParams::setFromTo(double from, double to)
{
    values = {from, to};
    times.clear();
}

void AnimationTaskParams::setBy(double by)
{
    // Relative: the channel's value at begin is added to the curve from 0 to by.
    values = {0.0, by};
    absolute = 0;
    times.clear();
}

void AnimationTaskParams::setFromBy(double from, double by)
{
    values = {from, from + by};
    times.clear();
}

namespace {

// i * duration / n without overflow of the product; the quotient lies between
// 0 and the duration.
int64_t spread(int64_t i, int64_t duration, int64_t n)
{
    return static_cast<int64_t>(static_cast<__int128>(i) * duration / n);
}

} // namespace

void AnimationTaskParams::fillTimes()
{
    // Times given one per value are kept as they are; any other count is replaced.
    if (values.size() == times.size())
        return;
    times.clear();
    const int64_t n = static_cast<int64_t>(values.size());
    if (n == 0)
        return;
    // Interpolated kinds put the first key at 0 and the last at the duration, so three values over
    // 100 get 0, 50 and 100. Discrete values each hold for an equal step, so the same three get 0,
    // 33 and 66.
    if (kind != kAnimationDiscrete) {
        for (int64_t i = 0; i < n - 1; ++i)
            times.push_back(spread(i, duration, n - 1));
        times.push_back(duration);
    } else {
        for (int64_t i = 0; i < n; ++i)
            times.push_back(spread(i, duration, n));
    }
}

// ---- tasks ----

namespace {

// Times come from scripts: the end time saturates instead of overflowing.
int64_t addTime(int64_t a, int64_t b)
{
    int64_t r;
    if (!__builtin_add_overflow(a, b, &r))
        return r;
    // Overflow needs both operands to share a sign, so the sign of b tells which end to saturate
    // to.
    return b > 0 ? INT64_MAX : INT64_MIN;
}

} // namespace

int64_t AnimationTask::getEndTime() const
{
    return addTime(startTime, addTime(params.delay, params.duration));
}

AnimationTask::AnimationTask(const AnimationTaskParams& p) : params(p)
{
    switch (p.kind) {
    case kAnimationLinear: function = std::make_unique<AnimationFuncLinear>(); break;
    case kAnimationSpline: function = std::make_unique<AnimationFuncSpline>(); break;
    default: function = std::make_unique<AnimationFuncDiscrete>(); break;
    }
    // After fillTimes, a single value gives the keys (0, start) and (duration, value).
    if (p.values.size() == 1 && p.kind != kAnimationDiscrete) {
        // From the channel's value at begin to the one value given.
        function->times.push_back(0);
        function->values.push_back(0.0);
        startFromCurrent = true;
    }
    function->values.insert(function->values.end(), p.values.begin(), p.values.end());
    function->times.insert(function->times.end(), p.times.begin(), p.times.end());
    if (p.kind == kAnimationSpline) {
        auto& spline = static_cast<AnimationFuncSpline&>(*function);
        spline.tangents = p.tangents;
    }
}

void AnimationTask::begin()
{
    // Without a target the start value is 0. lastValue starts equal to it, so applyAt writes only
    // once the value differs.
    startValue = params.target ? params.target->getValue(params.channel) : 0.0;
    state = kTaskRunning;
    if (startFromCurrent)
        function->setFirstValue(startValue);
    lastValue = startValue;
}

void AnimationTask::apply(int64_t T)
{
    // Computed in 128 bits and clamped, so a huge start time or delay cannot overflow the local
    // time.
    const __int128 local = static_cast<__int128>(T) - startTime - params.delay;
    applyAt(local < INT64_MIN ? INT64_MIN : static_cast<int64_t>(std::min<__int128>(local, INT64_MAX)));
}

void AnimationTask::applyAt(int64_t local)
{
    double x;
    if (local < params.duration) {
        x = function->valueAt(local);
        if (params.absolute == 0)
            x += startValue;
    } else if (params.endMode == kAnimationEndRestore) {
        // Back to the value the channel had at begin, relative or not.
        x = startValue;
    } else {
        x = function->valueAt(params.duration);
        if (params.absolute == 0)
            x += startValue;
    }
    // An unchanged value neither writes nor marks the task changed, so its target is not committed
    // on its account.
    if (x == lastValue)
        return;
    lastValue = x;
    if (params.target)
        params.target->setValue(params.channel, x);
    changed = true;
}

void AnimationTask::finish(int64_t T, bool jumpToEnd, bool startChained)
{
    // An idle task is left alone, so a second finish neither bumps the generation nor restarts the
    // chained tasks.
    if (state == kTaskIdle)
        return;
    if (jumpToEnd) {
        // A task finished during its delay is begun first, so its start value is read before the
        // end value is written.
        if (state == kTaskWaiting)
            begin();
        applyAt(params.duration); // at start + delay + duration
    }
    ++generation;
    state = kTaskIdle;
    if (!startChained)
        return;
    // Chained tasks start at T. Expired weak references, left by tasks removed or replaced since
    // chaining, are skipped.
    for (const auto& weak : chainedTasks) {
        if (AnimationTaskPtr next = weak.lock()) {
            next->startTime = T;
            next->state = kTaskWaiting;
        }
    }
}

bool AnimationTask::advance(int64_t t)
{
    bool finished = false;
    const __int128 elapsed = static_cast<__int128>(t) - startTime;
    // One advance can both begin and finish a task when a tick passes the delay and the duration
    // together. The 128-bit sum keeps that comparison from overflowing.
    if (state == kTaskWaiting && elapsed >= params.delay)
        begin();
    if (state == kTaskRunning && elapsed >= static_cast<__int128>(params.delay) + params.duration) {
        // Finishing at getEndTime rather than t starts chained tasks at the scheduled end, not at
        // the later tick.
        finish(getEndTime(), true, true);
        finished = true;
    }
    lastTickTime = t;
    return finished;
}

// ---- the keyed set ----

AnimationTask* AnimationTaskManager::find(int32_t key) const
{
    auto it = tasks.find(key);
    return it == tasks.end() ? nullptr : it->second.get();
}

AnimationTaskPtr AnimationTaskManager::getTask(int32_t key) const
{
    auto it = tasks.find(key);
    return it == tasks.end() ? AnimationTaskPtr() : it->second;
}

void AnimationTaskManager::addTask(int32_t key, const AnimationTaskParams& params)
{
    // Erasing first drops the map's reference to the old task, so chains pointing at it expire
    // unless something else still holds it.
    tasks.erase(key);
    tasks[key] = AnimationTaskPtr(new AnimationTask(params));
}

void AnimationTaskManager::removeTask(int32_t key)
{
    tasks.erase(key);
}

void AnimationTaskManager::clearTasks()
{
    tasks.clear();
}

void AnimationTaskManager::onTaskFinished(int32_t, uint32_t) {}

void AnimationTaskManager::startTask(int32_t key, int64_t time)
{
    // Only marks the task waiting; begin runs on the first advance at or after time plus delay.
    if (AnimationTask* task = find(key)) {
        task->startTime = time;
        task->state = kTaskWaiting;
    }
}

void AnimationTaskManager::finishTask(int32_t key, int64_t time, bool jumpToEnd, bool startChained)
{
    // The shared copy keeps the task alive during finish. Nothing else commits outside a tick, so
    // the target is committed here whenever finish wrote a value.
    AnimationTaskPtr task = getTask(key);
    if (!task)
        return;
    task->finish(time, jumpToEnd, startChained);
    if (task->changed) {
        task->changed = false;
        if (task->params.target)
            task->params.target->commit();
    }
}

void AnimationTaskManager::chainTask(int32_t keyA, int32_t keyB)
{
    AnimationTask* a = find(keyA);
    AnimationTaskPtr b = getTask(keyB);
    if (a && b)
        a->chainedTasks.push_back(b);
}

bool AnimationTaskManager::hasTask(int32_t key) const
{
    return tasks.count(key) != 0;
}

uint32_t AnimationTaskManager::getGeneration(int32_t key) const
{
    const AnimationTask* task = find(key);
    return task ? task->generation : 0;
}

void AnimationTaskManager::setGeneration(int32_t key, uint32_t generation)
{
    if (AnimationTask* task = find(key))
        task->generation = generation;
}

void AnimationTaskManager::restoreTask(int32_t key, bool waiting, int64_t startTime, double startValue, bool running)
{
    AnimationTask* task = find(key);
    if (!task || (!waiting && !running))
        return;
    task->startTime = startTime;
    task->state = kTaskWaiting;
    if (!running)
        return;
    task->startValue = startValue;
    task->state = kTaskRunning;
    task->lastValue = startValue + 1; // differs, so the next apply writes
    if (task->startFromCurrent)
        task->function->setFirstValue(startValue);
}

AnimationTaskState AnimationTaskManager::getTaskState(int32_t key) const
{
    AnimationTaskState s;
    s.key = key;
    s.task = getTask(key);
    if (!s.task)
        return s;
    const AnimationTask& task = *s.task;
    s.generation = task.generation;
    s.waiting = task.state == kTaskWaiting;
    s.running = task.state == kTaskRunning;
    s.startTime = task.startTime;
    s.startValue = task.startValue;
    for (const auto& weak : task.chainedTasks) {
        AnimationTaskPtr next = weak.lock();
        if (!next)
            continue;
        // Chained keys are found by comparing pointers with every registered task. A chained task
        // no longer registered under any key is left out.
        for (const auto& [k, registered] : tasks) {
            if (registered == next) {
                s.chainedKeys.push_back(k);
                break;
            }
        }
    }
    return s;
}

void AnimationTaskManager::tick(int64_t t)
{
    finished_.clear();
    for (const auto& [key, task] : tasks) {
        if (task->advance(t))
            finished_.emplace_back(key, task->generation);
    }
    // Reported after the walk: a report may change the set.
    const auto finished = finished_;
    for (const auto& [key, generation] : finished)
        onTaskFinished(key, generation);
}

void AnimationTaskManager::applyValues()
{
    touchedTargets.clear();
    for (const auto& [key, task] : tasks) {
        // A task finished during this tick wrote its end value in finish and is no longer running,
        // so only its changed flag leads to a commit here.
        if (task->state == kTaskRunning)
            task->apply(task->lastTickTime);
        if (task->changed) {
            task->changed = false;
            AnimationTargetElement* target = task->params.target;
            if (target && std::find(touchedTargets.begin(), touchedTargets.end(), target) == touchedTargets.end())
                touchedTargets.push_back(target);
        }
    }
    const size_t count = touchedTargets.size();
    // Each target is committed once, however many tasks drive it. The size is rechecked so a
    // commit that shrinks touchedTargets ends the loop instead of indexing past it.
    for (size_t i = 0; i < count && i < touchedTargets.size(); ++i)
        touchedTargets[i]->commit();
}

} // namespace nuvo::animation
