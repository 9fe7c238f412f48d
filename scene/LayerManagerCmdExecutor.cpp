/*
 * Runs script commands on the layer manager: creating and removing layers, setting and reading
 * animation channel values, and moving the input focus. Each command reads tagged arguments from
 * reader_ until the tag 0xFF, skips the expression of any unknown tag, and acts only once the
 * whole list is read. Values read back go to script variables through variables_.
 */
#include "scene/LayerManagerCmdExecutor.h"

#include "ui/animation/AnimationTargetElement.h"

#include <cmath>
#include <string>
#include <vector>

namespace qel {

namespace {

// A channel value times its scale, toward zero, as a stored integer.
int32_t scaledToInt(double v)
{
    // NaN becomes 0 and values beyond the int32 range clamp to its ends; the rest truncate toward
    // zero, so 12.9 gives 12 and -12.9 gives -12.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace

const CommandTableEntry<LayerManagerCmdExecutor>* LayerManagerCmdExecutor::commandTable()
{
    using E = LayerManagerCmdExecutor;
    // Each entry pairs a command number with a method; the list closes with an entry that has a
    // null method.
    static const CommandTableEntry<E> table[] = {
        {368, 0, &E::createLayer},      {369, 0, &E::removeLayers}, {370, 0, &E::setChannelValues},
        {371, 0, &E::getChannelValues}, {372, 0, &E::setFocus},     {0, 1, nullptr},
    };
    return table;
}

void LayerManagerCmdExecutor::createLayer()
{
    std::string typeName;
    bool hasId = false, hasParent = false;
    int32_t id = 0, parent = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: typeName = reader_->readString(); break;
        case 1: id = reader_->readInt(); hasId = true; break;
        case 2: parent = reader_->readInt(); hasParent = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    // A command missing the type name, the id or the parent does nothing.
    if (typeName.empty() || !hasId || !hasParent)
        return;
    ManagedLayerPtr layer = layers_->createLayer(typeName);
    if (!layer)
        return;
    // Any existing layer at the id is removed first, so the command replaces it. A global layer
    // there is not removed; addLocalLayer then fails and the new layer is dropped.
    layers_->removeLayer(id);
    if (layers_->addLocalLayer(id, layer))
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void LayerManagerCmdExecutor::removeLayers()
{
    std::string filter;
    bool hasStart = false;
    int32_t start = 0;
    // An empty filter means any type; the filter applies only to removal tags read after it.
    auto filterName = [&filter]() { return filter.empty() ? nullptr : filter.c_str(); };
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: filter = reader_->readString(); break;
        case 1: layers_->removeLayer(reader_->readInt(), filterName()); break;
        case 2:
            start = reader_->readInt();
            hasStart = true;
            break;
        case 3: {
            const int32_t end = reader_->readInt();
            // A range needs a start read before its end; an end without one is ignored, and each
            // start serves one range. For example, tag 2 with 10 and then tag 3 with 20 remove ids
            // 10 to 20.
            if (hasStart) {
                layers_->removeLayersInRange(start, end, filterName());
                hasStart = false;
            }
            break;
        }
        case 4:
            if (reader_->readBool())
                layers_->removeLayersByType(filterName());
            break;
        default: reader_->skipExpression(); break;
        }
    }
}

void LayerManagerCmdExecutor::setChannelValues()
{
    struct Value {
        double value;
        bool scaled;
    };
    bool hasId = false, hasParent = false;
    int32_t id = 0, parent = 0;
    std::vector<int32_t> channels;
    std::vector<Value> values;
    std::vector<bool> apply;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); hasParent = true; break;
        // Channels, values and apply flags pair up by position; integer values are marked for
        // scaling.
        case 2: channels.push_back(reader_->readInt()); break;
        case 3: values.push_back({double(reader_->readInt()), true}); break;
        case 4: values.push_back({reader_->readReal(), false}); break;
        case 5: apply.push_back(reader_->readBool()); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->getLayer(id);
    if (!layer)
        return;
    // The parent link changes even when no channel values follow.
    if (hasParent && layer->getComponent())
        layers_->addChildToLayer(layer->getComponent(), parent);
    nuvo::animation::AnimationTargetElement* target = layer->getAnimationTarget();
    if (channels.empty() || values.empty() || !target)
        return;
    for (size_t i = 0; i < channels.size() && i < values.size(); ++i) {
        // A channel is set unless its own apply flag is false; channels past the end of the flag
        // list are always set.
        if (i < apply.size() && !apply[i])
            continue;
        const uint32_t channel = uint32_t(channels[i]);
        double v = values[i].value;
        // An integer value is converted through the channel's info when the layer has one; without
        // info the integer is set as it is.
        if (values[i].scaled)
            if (const LayerChannelInfo* info = layer->getChannelInfo(channel))
                v = info->paramToValue(int32_t(v));
        target->setValue(channel, v);
    }
    // All values are committed together, once.
    target->commit();
}

void LayerManagerCmdExecutor::getChannelValues()
{
    struct Target {
        uint32_t slot;
        bool real;
    };
    bool hasId = false, hasFlag = false;
    int32_t id = 0;
    uint32_t flagSlot = 0;
    std::vector<int32_t> channels;
    std::vector<Target> targets;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: flagSlot = uint32_t(reader_->readInt()); hasFlag = true; break;
        case 2: channels.push_back(reader_->readInt()); break;
        case 3:
        // Tags 3 and 4 both name integer variables.
        case 4: targets.push_back({uint32_t(reader_->readInt()), false}); break;
        case 5: targets.push_back({uint32_t(reader_->readInt()), true}); break;
        default: reader_->skipExpression(); break;
        }
    }
    // The flag variable is 0 while the command runs and becomes 1 only when the layer exists, so a
    // script can tell a missing layer from a completed read.
    if (hasFlag)
        variables_->setInt(flagSlot, 0);
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->getLayer(id);
    if (!layer)
        return;
    nuvo::animation::AnimationTargetElement* target = layer->getAnimationTarget();
    for (size_t i = 0; i < channels.size() && i < targets.size(); ++i) {
        const uint32_t channel = uint32_t(channels[i]);
        // Without an animation target, every channel reads as 0.
        const double v = target ? target->getValue(channel) : 0.0;
        if (targets[i].real) {
            variables_->setReal(targets[i].slot, v);
        } else {
            const LayerChannelInfo* info = layer->getChannelInfo(channel);
            // Integer variables get the value times the channel's scale, so 0.5 with scale 100
            // gives 50; a channel without info stores 0.
            variables_->setInt(targets[i].slot, info ? scaledToInt(v * info->scale) : 0);
        }
    }
    if (hasFlag)
        variables_->setInt(flagSlot, 1);
}

void LayerManagerCmdExecutor::setFocus()
{
    bool hasId = false;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            id = reader_->readInt();
            hasId = true;
        } else {
            reader_->skipExpression();
        }
    }
    // A command without an id clears the focus instead.
    if (hasId)
        layers_->setFocusLayer(id);
    else
        layers_->clearFocusLayer();
}

} // namespace qel
