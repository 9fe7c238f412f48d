// The base of the layer kinds that cover a rectangle of their own size and
// keep every channel as a plain number: the colour and adjustment layers. It
// holds the pending values and dirty bits, the channels shared by both kinds
// (blend mode, opacity, scale, anchor, width and height), the geometry of the
// rectangle and the record of one double per channel.
#pragma once

#include "scene/ManagedLayer.h"
#include "ui/animation/AnimationTargetElement.h"
#include "ui/compo/InputableComponent.h"

#include <cstdint>

namespace qel {

// Channels of the rectangle kinds beyond the common ones.
enum RectLayerChannel : uint32_t {
    kChannelRectWidth = 24,
    kChannelRectHeight = 25,
};

// Stored unsigned values as the drawing takes them: a value negative as a
// 32-bit int (an eased fade overshooting 0) counts as 0.
inline uint32_t nonNegative(uint32_t v) { return int32_t(v) < 0 ? 0u : v; }

class RectLayerBase : public nuvo::imagecompo::InputableComponent,
                      public nuvo::animation::AnimationTargetElement,
                      public ManagedLayer {
public:
    static constexpr uint32_t kMaxChannels = 64;

    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    void commit() override;

    nuvo::imagecompo::Component* getComponent() override { return this; }
    nuvo::animation::AnimationTargetElement* getAnimationTarget() override { return this; }
    const LayerChannelInfo* getChannelInfo(uint32_t channel) const override;
    void save(nuvo::io::OutputStream& out) override;
    // Reads the record: false, nothing set, for another tag or version; a
    // short read throws IOFormatException.
    bool load(nuvo::io::InputStream& in);

    uint32_t getChannelCount() const { return channelCount_; }
    int32_t getBlendMode() const { return blendMode_; }
    uint32_t getOpacity() const { return opacity_; }
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }

protected:
    RectLayerBase(uint32_t channelCount, const char* recordTag);

    bool isDirty(uint32_t channel) const { return ((dirty_ >> channel) & 1u) != 0; }
    double pending(uint32_t channel) const { return pending_[channel]; }

    // The kind's stored value of one of its own channels (26 and up).
    virtual double getKindValue(uint32_t channel) const = 0;
    // Stores the kind's dirty channels; true when its appearance changed.
    virtual bool commitKindChannels() = 0;
    // The kind's descriptor of channels 26 and up.
    virtual const LayerChannelInfo* getKindChannelInfo(uint32_t channel) const = 0;
    // Whether the layer covers its rectangle, asked after a blend-or-opacity change.
    virtual bool computeOpaque() const = 0;

private:
    uint32_t channelCount_;
    const char* recordTag_;
    double pending_[kMaxChannels] = {};
    uint64_t dirty_ = 0;
    int32_t blendMode_ = 0;
    uint32_t opacity_ = 255;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    int32_t anchorX_ = 0;
    int32_t anchorY_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

} // namespace qel
