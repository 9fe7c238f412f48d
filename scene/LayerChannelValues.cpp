/*
 * Keeps one integer and a given-flag per channel, filled from a command's tagged parameters,
 * optionally completed with defaults, then passed to a layer's animation target as doubles. Call
 * collect or set before setDefaults, because defaults fill only channels still unset; applyTo then
 * skips every unset channel.
 */
#include "scene/LayerChannelValues.h"

#include "scene/ManagedLayer.h"
#include "script/CodeReader.h"
#include "ui/animation/AnimationTargetElement.h"

namespace qel {

bool LayerChannelValues::collect(uint8_t tag, CodeReader& reader)
{
    if (tag < kFirstTag)
        return false;
    // The integer is read even when the channel is past the count, so the reader stays in step;
    // set then drops it. Example: tag 20 gives channel 4.
    const int32_t value = reader.readInt();
    set(uint32_t(tag - kFirstTag), value);
    return true;
}

void LayerChannelValues::set(uint32_t channel, int32_t value)
{
    if (channel >= values_.size())
        return;
    values_[channel] = value;
    set_[channel] = true;
}

void LayerChannelValues::setDefaults(int32_t zOrder)
{
    const std::pair<uint32_t, int32_t> defaults[] = {{0, -1}, {1, 0},     {2, 0},     {3, zOrder}, {4, 1},
                                                     {9, 0},  {10, 255},  {11, 2048}, {12, 2048},  {13, 0},
                                                     {14, 0}, {15, 0},    {16, 0}};
    // A default of 2048 for channels 11 and 12 becomes 1.0 on a layer whose descriptor uses the
    // 2048 scale.
    for (auto [channel, value] : defaults)
        if (channel < set_.size() && !set_[channel])
            set(channel, value);
}

void LayerChannelValues::applyTo(ManagedLayer* layer) const
{
    if (!layer)
        return;
    nuvo::animation::AnimationTargetElement* target = layer->getAnimationTarget();
    if (!target)
        return;
    for (uint32_t c = 0; c < values_.size(); ++c) {
        if (!set_[c])
            continue;
        // A set channel the layer gives no descriptor for is left untouched.
        if (const LayerChannelInfo* info = layer->getChannelInfo(c))
            target->setValue(c, info->paramToValue(values_[c]));
    }
}

} // namespace qel
