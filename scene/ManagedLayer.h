// The faces of a scene layer the layer manager sees: its kind's name, the
// component that draws it, the animation target that carries its channels and
// its saved record; and the factory of each layer kind.
#pragma once

#include "scene/LayerChannelInfo.h"

#include <cstdint>

namespace nuvo::imagecompo {
class Component;
}
namespace nuvo::animation {
class AnimationTargetElement;
}
namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class ManagedLayer {
public:
    virtual ~ManagedLayer() = default;
    // The kind's type name, the same text as its type's.
    virtual const char* getTypeName() const = 0;
    // The component in the tree; a layer returns the same one for its whole life.
    virtual nuvo::imagecompo::Component* getComponent() = 0;
    // The target of its channels, or null; the same one for the layer's whole life.
    virtual nuvo::animation::AnimationTargetElement* getAnimationTarget() = 0;
    // Writes the kind's record (tag, version, values).
    virtual void save(nuvo::io::OutputStream& out) = 0;
    // The descriptor of a channel, or null: the common table for 0-23 here;
    // kinds answer their own channels and fall back to this.
    virtual const LayerChannelInfo* getChannelInfo(uint32_t channel) const { return getLayerChannelInfo(channel); }
};

class ManagedLayerType {
public:
    virtual ~ManagedLayerType() = default;
    // A new layer in its default state; the caller owns it.
    virtual ManagedLayer* create() = 0;
    // A new layer read from its record; null when the record is refused
    // (wrong tag or version). A short record throws IOFormatException after
    // the half-built layer is destroyed.
    virtual ManagedLayer* createFromStream(nuvo::io::InputStream& in) = 0;
    // The key under which the layer manager registers the type.
    virtual const char* getTypeName() const = 0;
};

} // namespace qel
