// The rectangle of the screen where the scenario shows its pictures with
// transitions: a component and the global layer -3, whose children are the
// graph layers 0 to 99 (image and colour layers). The graph commands 160 to
// 168 change those layers and run a transition over the area from the
// picture before the change to the picture after it.
#pragma once

#include "scene/ImageEffector.h"
#include "scene/LayerManager.h"
#include "scene/TransitionCmdExecutor.h"
#include "script/ContextHolder.h"
#include "script/ExecSpeed.h"
#include "ui/animation/AnimationTargetElement.h"
#include "ui/compo/InputableComponent.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>

namespace qel {

class ZetReader;

class GraphArea : public nuvo::imagecompo::InputableComponent,
                  public ContextHolder,
                  public nuvo::animation::AnimationTargetElement,
                  public ManagedLayer {
public:
    static constexpr const char* kTypeName = "GraphArea";
    static constexpr int32_t kLayerId = -3;
    static constexpr uint32_t kChannelCount = 24;

    GraphArea(ZetReader* zetReader, boost::shared_ptr<ImageEffector> effector);
    ~GraphArea() override;

    void drawSelf(nuvo::image::Image& target) override;

    bool resetContext() override;
    // "Grph", x, y, width, height (i32), prepared (u8).
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    void commit() override;

    const char* getTypeName() const override { return kTypeName; }
    nuvo::imagecompo::Component* getComponent() override { return this; }
    nuvo::animation::AnimationTargetElement* getAnimationTarget() override { return this; }
    // A global layer: nothing is saved.
    void save(nuvo::io::OutputStream&) override {}

    // Takes the free effector and freezes the area on its current content;
    // nothing when the area already owns it (the old picture stays) or
    // another component does.
    void prepareWithCurrent();
    // The same with a black old picture.
    void prepareWithBlack();
    // Unfreezes and gives the effector up.
    void release();
    void setRuleImageById(int32_t resourceId, int32_t softness);
    bool ownsEffector() const { return effector_ && effector_->getComponent() == this; }
    bool isTransitionRunning() const { return ownsEffector() && effector_->getState() != ImageEffector::kIdle; }
    // Owns the effector, frozen on the old picture, nothing running yet.
    bool isPrepared() const;
    void setFinishedCallback(std::function<void()> callback);
    const boost::shared_ptr<ImageEffector>& getEffector() const { return effector_; }

private:
    void prepare(bool black);

    ZetReader* zetReader_;
    boost::shared_ptr<ImageEffector> effector_;
    double pending_[kChannelCount] = {};
    uint32_t pendingMask_ = 0;
};

// The channel values of a graph layer given by a graph command: channels 0 to
// 23, each applied only when set.
struct GraphLayerParams {
    static constexpr uint32_t kCount = 24;

    int32_t values[kCount] = {};
    bool set[kCount] = {};

    void setValue(uint32_t channel, int32_t value)
    {
        values[channel] = value;
        set[channel] = true;
    }
    // A new layer's value where none was given.
    void setDefault(uint32_t channel, int32_t value)
    {
        if (!set[channel])
            setValue(channel, value);
    }
    // Each set channel the layer describes, as a pending value of its target.
    void applyTo(ManagedLayer& layer) const;
    // True when the layer already has every set value.
    bool matches(ManagedLayer& layer) const;
};

class GraphCmdExecutor : public TransitionCmdExecutorImpl<GraphCmdExecutor>, public ContextHolder {
public:
    GraphCmdExecutor(boost::shared_ptr<GraphArea> graphArea, boost::shared_ptr<ExecSpeed> execSpeed,
                     boost::shared_ptr<LayerManager> layerManager);

    static const CommandTableEntry<GraphCmdExecutor>* commandTable();

    bool resetContext() override;
    // The speed percentage as a sign-extended i32.
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

    void setArea();
    void showLayer();
    void clearLayers();
    void addLayer();
    void removeLayer();
    void changeLayer();
    void runPrepared();
    void waitTransition();
    void shake();

    int16_t getSpeedPercent() const { return speedPercent_; }
    bool isEffectsEnabled() const { return effectsEnabled_; }
    bool isEffectsSkippable() const { return effectsSkippable_; }
    void setEffectsEnabled(bool enabled) { effectsEnabled_ = enabled; }
    void setEffectsSkippable(bool skippable) { effectsSkippable_ = skippable; }
    // The "VisualEffect" setting: 0 skip always, 1 skippable, 2 never skipped.
    int32_t getVisualEffect() const { return !effectsEnabled_ ? 0 : effectsSkippable_ ? 1 : 2; }
    void setVisualEffect(int32_t value);
    // A duration in hundredths of a second, scaled by the speed percentage, in ms.
    int32_t scaledDuration(int32_t hundredths) const;

protected:
    boost::shared_ptr<ImageEffector> ownedEffector() const override;

private:
    struct LayerCommand;
    void readLayerCommand(LayerCommand& command, bool firstIdCounts, bool changeTags);
    void firstSteps(int32_t kind);
    void runTransition(int32_t kind, int32_t durationMs, bool noWait, int32_t ruleId = -1, int32_t softness = 0);
    void createGraphLayer(const LayerCommand& command, int32_t id);
    int32_t highestGraphLayerId() const;
    void removeGraphLayers();

    boost::shared_ptr<GraphArea> graphArea_;
    boost::shared_ptr<ExecSpeed> execSpeed_;
    boost::shared_ptr<LayerManager> layerManager_;
    int16_t speedPercent_ = 100;
    bool effectsEnabled_ = true;
    bool effectsSkippable_ = true;
};

} // namespace qel
