/*
 * Tracks play animation sets at their own time, speed and weight; the composition advances all
 * tracks together, and evaluate gathers each track's values, sorts them by target and blends each
 * target's group into one value. Callers advance time, then evaluate, then read values_. Track
 * weights and blend orders are written onto the evaluated values, which are then scaled and
 * combined in place.
 */
#include "render3d/model/AnimationComposition.h"

#include "platform/math/Scalar.h"

#include <algorithm>
#include <functional>

namespace nuvo::d3d {

void AnimationTrack::addWeight(float delta, float low, float high)
{
    weight_ = math::clamp(weight_ + delta, low, high);
}

void AnimationTrack::setTimeRange(double start, double end)
{
    rangeOn_ = true;
    rangeStart_ = start;
    rangeEnd_ = end;
}

std::shared_ptr<AnimationTarget> AnimationTrack::getTarget(size_t index) const
{
    return set_ ? set_->getTarget(index) : nullptr;
}

std::shared_ptr<AnimationValue> AnimationTrack::evaluate(size_t index) const
{
    if (!set_)
        return nullptr;
    auto value = set_->evaluateAnimation(index, time_, loop_, clamp_);
    if (value) {
        value->setWeight(weight_);
        value->setBlendOrder(blendOrder_);
    }
    return value;
}

void AnimationComposition::addTrack(const std::shared_ptr<AnimationTrack>& track)
{
    if (!track || !track->getAnimationSet())
        return;
    if (std::find(tracks_.begin(), tracks_.end(), track) != tracks_.end())
        return;
    tracks_.push_back(track);
}

void AnimationComposition::advanceTime(double dt)
{
    time_ += dt;
    for (const auto& track : tracks_) {
        double t = track->getTime() + dt * track->getSpeed();
        if (track->isRangeOn()) {
            // Start is checked before end, so when start is greater than end the time always ends
            // at end.
            if (t < track->getRangeStart())
                t = track->getRangeStart();
            if (t > track->getRangeEnd())
                t = track->getRangeEnd();
        }
        track->setTime(t);
    }
}

namespace {

struct Entry {
    std::shared_ptr<AnimationTarget> target;
    std::shared_ptr<AnimationValue> value;
};

// By target identity, then blend order ascending, then the heavier value first.
bool entryBefore(const Entry& a, const Entry& b)
{
    std::less<AnimationTarget*> less;
    if (a.target.get() != b.target.get())
        return less(a.target.get(), b.target.get());
    if (a.value->getBlendOrder() != b.value->getBlendOrder())
        return a.value->getBlendOrder() < b.value->getBlendOrder();
    return a.value->getWeight() > b.value->getWeight();
}

} // namespace

void AnimationComposition::evaluate()
{
    std::vector<Entry> entries;
    for (const auto& track : tracks_) {
        if (!track->isEnabled() || track->getWeight() == 0.0f)
            continue;
        for (size_t i = 0; track->getAnimationSet() && i < track->getAnimationSet()->getAnimationCount(); ++i) {
            Entry entry{track->getTarget(i), track->evaluate(i)};
            if (!entry.target || !entry.value)
                continue;
            // upper_bound puts an entry after all equal ones, so values with the same target,
            // blend order and weight keep the order of their tracks.
            entries.insert(std::upper_bound(entries.begin(), entries.end(), entry, entryBefore), std::move(entry));
        }
    }
    values_.clear();
    for (size_t first = 0; first < entries.size();) {
        size_t end = first;
        while (end < entries.size() && entries[end].target == entries[first].target)
            ++end;
        float factor = 1.0f;
        if (blendMode_ == 1) {
            float sum = 0.0f;
            for (size_t i = first; i < end; ++i)
                sum += entries[i].value->getWeight();
            // Example: weights 0.5 and 1.5 sum to 2, giving factor 0.5, so the values are scaled
            // by 0.25 and 0.75. A sum under 0.00001 gives factor 0, which zeroes every value of
            // the target.
            factor = sum < 0.00001f ? 0.0f : 1.0f / sum;
        }
        std::shared_ptr<AnimationValue> running;
        for (size_t i = first; i < end; ++i) {
            const auto& value = entries[i].value;
            // Each value is scaled by its own weight times the factor, then folded onto the
            // running value in sort order: lower blend order first, the heavier first within one
            // order.
            value->scale(value->getWeight() * factor);
            running = running ? running->combine(running, value) : value;
        }
        // running is never empty here, since each group holds at least one entry; only the blended
        // result's flag decides whether the rest value is combined on.
        if (running->isRelativeToRest())
            running = running->combine(running, entries[first].target->createRestValue());
        values_[entries[first].target] = std::move(running);
        first = end;
    }
}

const std::shared_ptr<AnimationValue>&
AnimationComposition::getTargetValue(const std::shared_ptr<AnimationTarget>& target) const
{
    // The returned reference points into values_ and lasts only until the next evaluate clears the
    // map; an absent target gets this static empty pointer.
    static const std::shared_ptr<AnimationValue> empty;
    auto it = values_.find(target);
    return it == values_.end() ? empty : it->second;
}

} // namespace nuvo::d3d
