#include "ui/animation/AnimationManager.h"

#include "platform/core/Clock.h"

#include <algorithm>

namespace nuvo::animation {

using nuvo::core::GlobalTimerTaskManager;

AnimationManager::~AnimationManager()
{
    listeners_.clear();
    tasks.clear();
    nuvo::core::cancelTimerTask(this);
    timerScheduled_ = false;
}

int64_t AnimationManager::currentTime()
{
    // Inside a tick, the time the tick stands for, so that every animation
    // of a step sees the same time. Between ticks (input, a game rewound by a
    // key), the clock: the last tick lies as far back as the main loop
    // slept, and an animation started or restored then would begin that much
    // in the past and jump ahead at the next tick.
    const GlobalTimerTaskManager& timers = GlobalTimerTaskManager::getInstance();
    if (timers.isTicking())
        return static_cast<int64_t>(timers.getTickTime());
    return static_cast<int64_t>(std::max(timers.getTickTime(), nuvo::core::getTimeNs()));
}

void AnimationManager::addTask(int32_t key, const AnimationTaskParams& params)
{
    AnimationTaskManager::addTask(key, params);
    updateTimer();
}

void AnimationManager::removeTask(int32_t key)
{
    AnimationTaskManager::removeTask(key);
    updateTimer();
}

void AnimationManager::clearTasks()
{
    AnimationTaskManager::clearTasks();
    updateTimer();
}

void AnimationManager::updateTimer()
{
    if (!tasks.empty() && !timerScheduled_) {
        nuvo::core::scheduleTimerTaskFixedRateNs(this, kAnimationPeriodNs, kAnimationPeriodNs, 0);
        timerScheduled_ = true;
    } else if (tasks.empty() && timerScheduled_) {
        nuvo::core::cancelTimerTask(this);
        timerScheduled_ = false;
    }
}

void AnimationManager::onTaskFinished(int32_t key, uint32_t generation)
{
    nuvo::core::MessagePump* pump = nuvo::core::MessagePump::getInstance();
    if (!pump)
        return;
    AnimationEvent event;
    event.manager = this;
    event.key = key;
    event.generation = generation;
    for (AnimationListener* listener : listeners_)
        pump->post(new AnimationEventMessage(listener, event));
}

void AnimationManager::finishAnimation(int32_t key, bool jumpToEnd, bool startChained)
{
    finishTask(key, currentTime(), jumpToEnd, startChained);
}

void AnimationManager::addListener(AnimationListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void AnimationManager::removeListener(AnimationListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void AnimationManager::run()
{
    tick(currentTime());
    if (static_cast<int64_t>(getElapsedTicks()) < kAnimationPeriodNs)
        applyValues();
}

} // namespace nuvo::animation
