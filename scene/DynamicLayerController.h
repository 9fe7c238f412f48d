// The scenario's layer animations: numbered animations, each driving one
// channel of one layer through key values over time, run by an owned animation
// manager. Keeps the images of image-channel animations loaded, drops the
// animations of removed layers, and is saved as the record "DLC2".
// Main thread only.
#pragma once

#include "image/Image.h"
#include "scene/LayerManager.h"
#include "script/ContextHolder.h"
#include "ui/animation/AnimationManager.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

class ZetReader;

class DynamicLayerController : public ContextHolder, public ManagedLayerDeleteListener {
public:
    // Registers itself as a delete listener of the layer manager.
    DynamicLayerController(boost::shared_ptr<LayerManager> layers, ZetReader* zetReader);
    ~DynamicLayerController() override;
    DynamicLayerController(const DynamicLayerController&) = delete;
    DynamicLayerController& operator=(const DynamicLayerController&) = delete;

    // Replaces the animation of the id by an idle one on the layer's target.
    // Nothing (false) without the layer or its target. A discrete channel makes
    // the animation step; key times are spread over the duration unless there
    // is one per value. With preload, an image channel's key values (resource
    // indexes) are loaded and held while the animation exists.
    bool defineAnimation(int32_t id, int32_t layerId, nuvo::animation::AnimationTaskParams params,
                         bool preload);
    void removeAnimation(int32_t id);
    void removeAll();
    void removeAnimationsOfLayer(int32_t layerId);

    void onLayerDeleted(int32_t id, ManagedLayer* layer) override;

    // Start (at the tick time), chain, stop, query and listen.
    void startAnimation(int32_t id);
    void chainAnimation(int32_t first, int32_t second);
    void stopAnimation(int32_t id, bool jumpToEnd, bool startChained);
    bool hasAnimation(int32_t id) const { return manager_.hasTask(id); }
    uint32_t getCompletionCount(int32_t id) const { return manager_.getGeneration(id); }
    void addAnimationListener(nuvo::animation::AnimationListener* listener) { manager_.addListener(listener); }
    void removeAnimationListener(nuvo::animation::AnimationListener* listener)
    {
        manager_.removeListener(listener);
    }

    // Ids of the existing animations first <= id <= last, ascending.
    std::vector<int32_t> findAnimationIds(int32_t first, int32_t last) const;

    nuvo::animation::AnimationManager& getManager() { return manager_; }
    const LayerManager& getLayerManager() const { return *layers_; }
    // The images held for the id (for inspection).
    std::vector<nuvo::image::ImagePtr> getHeldImages(int32_t id) const;

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    void releaseImages(int32_t id);
    void removeAnimationsOfTarget(const nuvo::animation::AnimationTargetElement* target);
    // Whether the layer's descriptor of the channel names resources.
    bool isResourceChannel(int32_t layerId, uint32_t channel) const;

    nuvo::animation::AnimationManager manager_;
    boost::shared_ptr<LayerManager> layers_;
    ZetReader* zetReader_;
    std::vector<std::pair<int32_t, nuvo::image::ImagePtr>> heldImages_;
};

} // namespace qel
