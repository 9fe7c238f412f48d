// Playing animation sets: tracks with time, speed, weight and range, and the
// composition that evaluates its tracks and blends their values per target.
#pragma once

#include "render3d/model/Animation.h"
#include "render3d/model/Bone.h"

#include <map>
#include <memory>
#include <vector>

namespace nuvo::d3d {

class AnimationTrack {
public:
    explicit AnimationTrack(std::shared_ptr<AnimationSet> set) : set_(std::move(set)) {}

    const std::shared_ptr<AnimationSet>& getAnimationSet() const { return set_; }
    void setLoop(bool loop) { loop_ = loop; }
    void setClamp(bool clamp) { clamp_ = clamp; }
    void setSpeed(double speed) { speed_ = speed; }
    void setWeight(float weight) { weight_ = weight; }
    void setTime(double time) { time_ = time; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setBlendOrder(int order) { blendOrder_ = order; }
    // weight = clamp(weight + delta, low, high).
    void addWeight(float delta, float low, float high);
    // From now on advancing keeps the time inside [start, end].
    void setTimeRange(double start, double end);

    double getTime() const { return time_; }
    double getSpeed() const { return speed_; }
    float getWeight() const { return weight_; }
    int getBlendOrder() const { return blendOrder_; }
    bool isEnabled() const { return enabled_; }
    bool isRangeOn() const { return rangeOn_; }
    double getRangeStart() const { return rangeStart_; }
    double getRangeEnd() const { return rangeEnd_; }

    std::shared_ptr<AnimationTarget> getTarget(size_t index) const;
    // The set's index-th animation at the track's time, with the track's
    // weight and blend order.
    std::shared_ptr<AnimationValue> evaluate(size_t index) const;

private:
    std::shared_ptr<AnimationSet> set_;
    double time_ = 0.0;
    double speed_ = 1.0;
    float weight_ = 1.0f;
    int blendOrder_ = 0;
    bool enabled_ = true;
    bool rangeOn_ = false;
    bool loop_ = false;
    bool clamp_ = false;
    double rangeStart_ = 0.0;
    double rangeEnd_ = 0.0;
};

class AnimationComposition {
public:
    // 1: the weights of each target's values are normalised to sum 1.
    void setBlendMode(int mode) { blendMode_ = mode; }
    int getBlendMode() const { return blendMode_; }
    // Ignored for an empty track, a track without set, or one already added.
    void addTrack(const std::shared_ptr<AnimationTrack>& track);
    const std::vector<std::shared_ptr<AnimationTrack>>& getTracks() const { return tracks_; }

    // Every track's time moves by dt x its speed, kept inside its range when set.
    void advanceTime(double dt);
    double getTime() const { return time_; }
    // Rebuilds the blended value of every target the enabled tracks animate.
    void evaluate();
    // The target's blended value, or a shared empty value.
    const std::shared_ptr<AnimationValue>& getTargetValue(const std::shared_ptr<AnimationTarget>& target) const;
    const std::map<std::shared_ptr<AnimationTarget>, std::shared_ptr<AnimationValue>>& getValues() const
    {
        return values_;
    }

private:
    double time_ = 0.0;
    std::vector<std::shared_ptr<AnimationTrack>> tracks_;
    int blendMode_ = 0;
    std::map<std::shared_ptr<AnimationTarget>, std::shared_ptr<AnimationValue>> values_;
};

} // namespace nuvo::d3d
