// Owner of every scene layer by a signed 32-bit id: the registry of layer
// kinds, the lookups from a layer, its component or its animation target back
// to its id, the listeners that hear of removed layers and the layer holding
// the input focus. Saved as the record "LayM". Main thread only.
#pragma once

#include "scene/ManagedLayer.h"
#include "script/ContextHolder.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel {

using ManagedLayerPtr = boost::shared_ptr<ManagedLayer>;
using ManagedLayerTypePtr = boost::shared_ptr<ManagedLayerType>;

class ManagedLayerDeleteListener {
public:
    virtual ~ManagedLayerDeleteListener() = default;
    // The layer is still registered and alive while this runs.
    virtual void onLayerDeleted(int32_t id, ManagedLayer* layer) = 0;
};

// A plain component standing in the layer map (the screen area's root).
class ManagedGlobalLayer : public ManagedLayer {
public:
    explicit ManagedGlobalLayer(boost::shared_ptr<nuvo::imagecompo::Component> component);
    const char* getTypeName() const override;
    nuvo::imagecompo::Component* getComponent() override;
    nuvo::animation::AnimationTargetElement* getAnimationTarget() override;
    void save(nuvo::io::OutputStream& out) override;

private:
    boost::shared_ptr<nuvo::imagecompo::Component> component_;
};

class LayerManager : public ContextHolder {
public:
    struct LayerInfo {
        int32_t id;
        ManagedLayerPtr layer;
        bool global;
    };

    LayerManager();
    ~LayerManager() override;
    LayerManager(const LayerManager&) = delete;
    LayerManager& operator=(const LayerManager&) = delete;

    // A name already registered keeps its first type.
    void registerLayerType(const ManagedLayerTypePtr& type);
    // False for an empty layer or an id in use (the present entry stays).
    bool addLayer(int32_t id, const ManagedLayerPtr& layer, bool global);
    bool addLocalLayer(int32_t id, const ManagedLayerPtr& layer) { return addLayer(id, layer, false); }
    bool addGlobalLayer(int32_t id, const ManagedLayerPtr& layer) { return addLayer(id, layer, true); }
    // A new, unregistered layer of the type; empty for an unknown name.
    ManagedLayerPtr createLayer(const std::string& typeName);

    ManagedLayerPtr getLayer(int32_t id) const;
    nuvo::imagecompo::Component* getLayerComponent(int32_t id) const;
    // Reverse lookups; false for a null or unknown key. id may be null.
    bool findLayerId(const ManagedLayer* layer, int32_t* id) const;
    bool findLayerIdByComponent(const nuvo::imagecompo::Component* component, int32_t* id) const;
    bool findLayerIdByAnimationTarget(const nuvo::animation::AnimationTargetElement* target, int32_t* id) const;
    // Every entry (global ones too) of the type, ascending id; empty for null.
    std::vector<ManagedLayerPtr> findLayersByType(const char* typeName) const;

    // Nothing for an absent or global id, or a layer of another type than named.
    void removeLayer(int32_t id, const char* typeName = nullptr);
    // Every non-global entry first <= id <= last (of the type when named).
    void removeLayersInRange(int32_t first, int32_t last, const char* typeName = nullptr);
    // Every non-global entry (of the type when named).
    void removeLayersByType(const char* typeName = nullptr);

    // Appended unless already listed; the manager does not own listeners.
    void addDeleteListener(ManagedLayerDeleteListener* listener);
    void removeDeleteListener(ManagedLayerDeleteListener* listener);
    void notifyLayerDeleted(int32_t id, ManagedLayer* layer);

    // Detaches the child from its parent and adds it to the layer's component;
    // false (child detached) when the id is absent. A parent inside the
    // child's own subtree is refused and the child stays where it was.
    bool addChildToLayer(nuvo::imagecompo::Component* child, int32_t parentId);

    // Clears the focus, then gives it to the layer when its component takes input.
    void setFocusLayer(int32_t id);
    // The focused component hands the focus on to a sibling; the focus is clear.
    void clearFocusLayer();
    bool isFocusSet() const { return focusSet_; }
    int32_t getFocusedId() const { return focusedId_; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

    const std::map<int32_t, boost::shared_ptr<LayerInfo>>& getLayers() const { return layers_; }

private:
    bool matches(const LayerInfo& info, const char* typeName) const;
    void eraseLayer(const boost::shared_ptr<LayerInfo>& info);
    // Erases the listed ids that are still present and not global.
    void eraseIds(const std::vector<int32_t>& ids, const char* typeName);

    std::map<int32_t, boost::shared_ptr<LayerInfo>> layers_;
    std::map<const ManagedLayer*, int32_t> layerIds_;
    std::map<const nuvo::imagecompo::Component*, int32_t> componentIds_;
    std::map<const nuvo::animation::AnimationTargetElement*, int32_t> targetIds_;
    std::map<std::string, ManagedLayerTypePtr> types_;
    std::vector<ManagedLayerDeleteListener*> deleteListeners_;
    bool focusSet_ = false;
    int32_t focusedId_ = 0;
};

} // namespace qel
