// Animation tasks: one channel of one target driven by a value-over-time
// function after a delay, for a duration, and the keyed set of tasks that is
// stepped, written into the targets and committed once per step.
#pragma once

#include "ui/animation/AnimationFunc.h"
#include "ui/animation/AnimationTargetElement.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace nuvo::animation {

// Function kinds; any other value is discrete.
enum : int32_t { kAnimationDiscrete = 0, kAnimationLinear = 1, kAnimationSpline = 2 };

// End modes: after the end, hold the function's end value, or go back to the
// value the channel had at the task's begin.
enum : int32_t { kAnimationEndHold = 0, kAnimationEndRestore = 1 };

// The description of a task, copied into it.
struct AnimationTaskParams {
    int64_t delay = 0;
    int64_t duration = 0;
    int32_t endMode = kAnimationEndHold;
    // 0: relative, the function's value is added to the channel's value at begin.
    int32_t absolute = 1;
    int32_t kind = kAnimationLinear;
    AnimationTargetElement* target = nullptr; // not owned
    uint32_t channel = 0;
    std::vector<double> values;
    std::vector<int64_t> times;
    std::vector<AnimationTangent> tangents;

    // Each builder clears the times, so that fillTimes spreads them.
    void setFromTo(double from, double to);
    // Relative: from the channel's value at begin to that value plus by.
    void setBy(double by);
    void setFromBy(double from, double by);
    // Spreads the key times over the duration unless there is one per value:
    // linear and spline keys at i * duration / (n - 1) and the last at the
    // duration; discrete keys at i * duration / n.
    void fillTimes();
};

enum : int32_t { kTaskIdle = 0, kTaskWaiting = 1, kTaskRunning = 2 };

class AnimationTask {
public:
    explicit AnimationTask(const AnimationTaskParams& params);
    AnimationTask(const AnimationTask&) = delete;
    AnimationTask& operator=(const AnimationTask&) = delete;

    // Reads the start value from the target and starts running.
    void begin();
    // Writes the value at time T when it differs from the last one written.
    void apply(int64_t T);
    // The same at a time since the end of the delay.
    void applyAt(int64_t local);
    // Ends the task (nothing when idle): with jumpToEnd the end value is
    // written first; with startChained the chained tasks wait from T.
    void finish(int64_t T, bool jumpToEnd, bool startChained);
    // One step at time t; true when the task finished in it.
    bool advance(int64_t t);

    AnimationFuncMultiInterval& getFunction() { return *function; }
    // Start, delay and duration added (saturating).
    int64_t getEndTime() const;

    AnimationTaskParams params;
    bool startFromCurrent = false;
    int32_t state = kTaskIdle;
    uint32_t generation = 0;
    int64_t lastTickTime = 0;
    bool changed = false;
    std::unique_ptr<AnimationFuncMultiInterval> function;
    std::vector<boost::weak_ptr<AnimationTask>> chainedTasks;
    int64_t startTime = 0;
    double startValue = 0;
    double lastValue = 0;
};

using AnimationTaskPtr = boost::shared_ptr<AnimationTask>;

// A task's state for saving: the keys of the chained tasks that still exist
// and are registered.
struct AnimationTaskState {
    int32_t key = 0;
    AnimationTaskPtr task;
    uint32_t generation = 0;
    bool waiting = false;
    bool running = false;
    int64_t startTime = 0;
    double startValue = 0;
    std::vector<int32_t> chainedKeys;
};

// The tasks by caller-chosen key, stepped in ascending key order. Every keyed
// operation ignores a key without a task.
class AnimationTaskManager {
public:
    AnimationTaskManager() = default;
    AnimationTaskManager(const AnimationTaskManager&) = delete;
    AnimationTaskManager& operator=(const AnimationTaskManager&) = delete;
    virtual ~AnimationTaskManager() = default;

    // Replaces the key's task by a new idle one.
    virtual void addTask(int32_t key, const AnimationTaskParams& params);
    virtual void removeTask(int32_t key);
    virtual void clearTasks();
    // A task finished during a tick.
    virtual void onTaskFinished(int32_t key, uint32_t generation);

    void startTask(int32_t key, int64_t time);
    // Finishes the task and commits its target at once when a value was written.
    void finishTask(int32_t key, int64_t time, bool jumpToEnd, bool startChained);
    // B starts waiting when A finishes.
    void chainTask(int32_t keyA, int32_t keyB);
    bool hasTask(int32_t key) const;
    uint32_t getGeneration(int32_t key) const;
    void setGeneration(int32_t key, uint32_t generation);
    // Puts back a saved state: nothing with neither flag; waiting from
    // startTime; running also with startValue, written again at the next apply.
    void restoreTask(int32_t key, bool waiting, int64_t startTime, double startValue, bool running);
    AnimationTaskState getTaskState(int32_t key) const;

    // Advances every task to time t; finished tasks are reported afterwards.
    void tick(int64_t t);
    // Writes the running tasks' values at their last tick times and commits
    // each touched target once, in order of first touch.
    void applyValues();

    size_t getTaskCount() const { return tasks.size(); }
    AnimationTaskPtr getTask(int32_t key) const;
    // Every task by ascending key.
    const std::map<int32_t, AnimationTaskPtr>& getTasks() const { return tasks; }

protected:
    AnimationTask* find(int32_t key) const;

    std::map<int32_t, AnimationTaskPtr> tasks;
    std::vector<AnimationTargetElement*> touchedTargets;

private:
    std::vector<std::pair<int32_t, uint32_t>> finished_;
};

} // namespace nuvo::animation
