// Anything whose numbered channels of double values the animations and the
// commands drive: writers set a batch of values, then commit once.
#pragma once

#include <cstdint>

namespace nuvo::animation {

class AnimationTargetElement {
public:
    virtual ~AnimationTargetElement() = default;
    // The pending value when the channel was written since the last commit,
    // else the current value; 0 for a channel the target does not have.
    virtual double getValue(uint32_t channel) = 0;
    // Stores a pending value; ignored for a channel the target does not have.
    virtual void setValue(uint32_t channel, double value) = 0;
    // Applies every pending value at once.
    virtual void commit() = 0;
};

} // namespace nuvo::animation
