// The channel values that a layer command carries as tags 16 and up: collected
// while the parameters are read, completed with the defaults of a new layer,
// and applied through the layer's channel descriptors.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

class CodeReader;
class ManagedLayer;

class LayerChannelValues {
public:
    static constexpr uint8_t kFirstTag = 16;

    explicit LayerChannelValues(uint32_t channelCount = 64) : values_(channelCount, 0), set_(channelCount, false) {}

    // For a tag of 16 and up: evaluates its integer and stores it for channel
    // tag - 16 (a later one wins); a channel past the count is dropped. False
    // (nothing read) for tags below 16.
    bool collect(uint8_t tag, CodeReader& reader);
    void set(uint32_t channel, int32_t value);
    bool isSet(uint32_t channel) const { return channel < set_.size() && set_[channel]; }
    int32_t get(uint32_t channel) const { return channel < values_.size() ? values_[channel] : 0; }

    // A new layer's values for the channels not given: no image, at (0, 0),
    // the z-order, visible, normal blending, opaque, unscaled, unrotated, the
    // whole rectangle hit.
    void setDefaults(int32_t zOrder);
    // Each given channel the layer describes, divided by its scale, as a
    // pending value of its animation target; the caller commits.
    void applyTo(ManagedLayer* layer) const;

private:
    std::vector<int32_t> values_;
    std::vector<bool> set_;
};

} // namespace qel
