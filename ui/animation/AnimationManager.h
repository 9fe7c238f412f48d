// The animation manager: the keyed tasks stepped 60 times a second by a timer
// task that runs only while tasks exist; finished tasks are announced to the
// listeners through the message pump. Main thread only.
#pragma once

#include "platform/core/Message.h"
#include "platform/core/TimerTask.h"
#include "ui/animation/AnimationTask.h"

#include <cstdint>
#include <vector>

namespace nuvo::animation {

class AnimationManager;

// The step period: 1/60 s.
inline constexpr int64_t kAnimationPeriodNs = 16666667;

struct AnimationEvent {
    AnimationManager* manager = nullptr;
    int32_t reserved = 0; // always 0
    int32_t key = 0;
    uint32_t generation = 0;
};

class AnimationListener : public nuvo::core::MessageListener {
public:
    virtual void onAnimationEvent(const AnimationEvent& event) = 0;
};

class AnimationEventMessage : public nuvo::core::Message {
public:
    AnimationEventMessage(AnimationListener* listener, const AnimationEvent& event)
        : listener_(listener), event_(event)
    {
    }
    void dispatch() override { listener_->onAnimationEvent(event_); }
    nuvo::core::MessageListener* getListener() override { return listener_; }

private:
    AnimationListener* listener_;
    AnimationEvent event_;
};

class AnimationManager : public AnimationTaskManager, public nuvo::core::TimerTask {
public:
    AnimationManager() = default;
    // Releases the listeners and the tasks and cancels the timer.
    ~AnimationManager() override;

    void addTask(int32_t key, const AnimationTaskParams& params) override;
    void removeTask(int32_t key) override;
    void clearTasks() override;
    // Posts one event per listener when the message pump exists.
    void onTaskFinished(int32_t key, uint32_t generation) override;

    // finishTask at the timer-task manager's current tick time.
    void finishAnimation(int32_t key, bool jumpToEnd, bool startChained);

    // Each listener at most once; not owned.
    void addListener(AnimationListener* listener);
    void removeListener(AnimationListener* listener);

    // Ticks at the run's due time; a run late by a period or more only
    // advances the states, and the next run writes the values.
    void run() override;

    bool isTimerScheduled() const { return timerScheduled_; }

    // The animations' time in nanoseconds: the tick time while the timer
    // tasks run, the clock between ticks.
    static int64_t currentTime();

private:
    // Scheduled while tasks exist, cancelled when none is left.
    void updateTimer();

    bool timerScheduled_ = false;
    std::vector<AnimationListener*> listeners_;
};

} // namespace nuvo::animation
