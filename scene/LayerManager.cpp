/*
 * Keeps every scene layer in a map ordered by id, with reverse maps from the layer, its component
 * and its animation target back to that id, a registry of layer types by name, delete listeners
 * and the focused layer. addLayer fills all maps at once, and eraseLayer clears them in a fixed
 * order: focus first, then listeners while the layer is still registered, then the reverse maps
 * and the entry. Bulk removals collect ids before erasing, because listeners may remove layers
 * themselves. Non-global layers are saved with their parent link and their index among siblings,
 * and loading rebuilds the parent links only after all layers exist.
 */
#include "scene/LayerManager.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ZetReader.h"
#include "ui/animation/AnimationTargetElement.h"
#include "ui/compo/InputableComponent.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::InputableComponent;

namespace {

constexpr char kTag[4] = {'L', 'a', 'y', 'M'};
constexpr uint32_t kVersion = 0;

// A null key fails without a lookup; id is written only on success and may be null.
template <class Map, class Key>
bool lookUp(const Map& map, const Key* key, int32_t* id)
{
    if (!key)
        return false;
    auto it = map.find(key);
    if (it == map.end())
        return false;
    if (id)
        *id = it->second;
    return true;
}

// Erases the key only while it still names this id.
template <class Map, class Key>
void eraseIfOf(Map& map, const Key* key, int32_t id)
{
    if (!key)
        return;
    auto it = map.find(key);
    // The check protects a newer mapping: if layer L was added as id 3 and again as id 7,
    // layerIds_ maps L to 7, and erasing id 3 leaves that entry in place.
    if (it != map.end() && it->second == id)
        map.erase(it);
}

} // namespace

// --- ManagedGlobalLayer ------------------------------------------------------

ManagedGlobalLayer::ManagedGlobalLayer(boost::shared_ptr<Component> component) : component_(std::move(component)) {}

const char* ManagedGlobalLayer::getTypeName() const { return "ManagedGlobalLayer"; }

Component* ManagedGlobalLayer::getComponent() { return component_.get(); }

// A plain component has no animation target, so channel values cannot be set or read through this
// layer.
nuvo::animation::AnimationTargetElement* ManagedGlobalLayer::getAnimationTarget() { return nullptr; }

// saveContext skips global layers, so nothing is written here.
void ManagedGlobalLayer::save(nuvo::io::OutputStream&) {}

// --- LayerManager ------------------------------------------------------------

LayerManager::LayerManager() = default;

LayerManager::~LayerManager() = default;

void LayerManager::registerLayerType(const ManagedLayerTypePtr& type)
{
    if (type)
        types_.emplace(type->getTypeName(), type);
}

bool LayerManager::addLayer(int32_t id, const ManagedLayerPtr& layer, bool global)
{
    // Every stored entry holds a non-null layer, which getLayerComponent and eraseLayer rely on.
    if (!layer || layers_.count(id))
        return false;
    layers_.emplace(id, boost::shared_ptr<LayerInfo>(new LayerInfo {id, layer, global}));
    // Indexing overwrites, so a layer or component added again under a second id is then found by
    // that id. The component and the target are recorded only when present.
    layerIds_[layer.get()] = id;
    if (Component* c = layer->getComponent())
        componentIds_[c] = id;
    if (nuvo::animation::AnimationTargetElement* t = layer->getAnimationTarget())
        targetIds_[t] = id;
    return true;
}

ManagedLayerPtr LayerManager::createLayer(const std::string& typeName)
{
    auto it = types_.find(typeName);
    if (it == types_.end())
        return {};
    // The new ManagedLayerPtr takes ownership of what create returns; the layer is not registered
    // until addLayer.
    return ManagedLayerPtr(it->second->create());
}

ManagedLayerPtr LayerManager::getLayer(int32_t id) const
{
    auto it = layers_.find(id);
    return it == layers_.end() ? ManagedLayerPtr() : it->second->layer;
}

Component* LayerManager::getLayerComponent(int32_t id) const
{
    auto it = layers_.find(id);
    return it == layers_.end() ? nullptr : it->second->layer->getComponent();
}

bool LayerManager::findLayerId(const ManagedLayer* layer, int32_t* id) const { return lookUp(layerIds_, layer, id); }

bool LayerManager::findLayerIdByComponent(const Component* component, int32_t* id) const
{
    return lookUp(componentIds_, component, id);
}

bool LayerManager::findLayerIdByAnimationTarget(const nuvo::animation::AnimationTargetElement* target, int32_t* id) const
{
    return lookUp(targetIds_, target, id);
}

bool LayerManager::matches(const LayerInfo& info, const char* typeName) const
{
    // A null name matches every layer; removals use that to mean any type, while findLayersByType
    // returns early for it.
    return !typeName || std::strcmp(info.layer->getTypeName(), typeName) == 0;
}

std::vector<ManagedLayerPtr> LayerManager::findLayersByType(const char* typeName) const
{
    std::vector<ManagedLayerPtr> found;
    if (!typeName)
        return found;
    for (const auto& [id, info] : layers_) {
        if (matches(*info, typeName))
            found.push_back(info->layer);
    }
    return found;
}

void LayerManager::eraseLayer(const boost::shared_ptr<LayerInfo>& info)
{
    const int32_t id = info->id;
    // The entry keeps the layer alive until the end of this call, whatever the
    // listeners do.
    const ManagedLayerPtr layer = info->layer;
    // The focus is dropped first, while getLayerComponent can still find the component to yield
    // it.
    if (focusSet_ && focusedId_ == id)
        clearFocusLayer();
    // Listeners run before any map changes, so they can still look the layer up by id, component
    // or target.
    notifyLayerDeleted(id, layer.get());
    eraseIfOf(targetIds_, layer->getAnimationTarget(), id);
    eraseIfOf(componentIds_, layer->getComponent(), id);
    eraseIfOf(layerIds_, layer.get(), id);
    // The entry is erased only if it is still this info; if a listener removed and re-added the
    // id, the new entry stays in place.
    auto it = layers_.find(id);
    if (it != layers_.end() && it->second == info)
        layers_.erase(it);
}

void LayerManager::removeLayer(int32_t id, const char* typeName)
{
    auto it = layers_.find(id);
    if (it == layers_.end() || it->second->global || !matches(*it->second, typeName))
        return;
    // Passing a copy keeps the LayerInfo alive through eraseLayer, even after erasing the map
    // entry drops the map's reference.
    eraseLayer(boost::shared_ptr<LayerInfo>(it->second));
}

void LayerManager::eraseIds(const std::vector<int32_t>& ids, const char* typeName)
{
    // Each id goes through removeLayer's checks again, so ids already removed by a listener, or
    // re-added as global or as another type, are skipped.
    for (int32_t id : ids)
        removeLayer(id, typeName);
}

void LayerManager::removeLayersInRange(int32_t first, int32_t last, const char* typeName)
{
    if (first > last)
        return;
    // The ids first: a listener may remove layers while the walk goes on.
    std::vector<int32_t> ids;
    // Both bounds are inclusive: with layers 1, 5 and 9, first 2 and last 9 collect 5 and 9.
    for (auto it = layers_.lower_bound(first); it != layers_.end() && it->first <= last; ++it) {
        if (!it->second->global && matches(*it->second, typeName))
            ids.push_back(it->first);
    }
    eraseIds(ids, typeName);
}

void LayerManager::removeLayersByType(const char* typeName)
{
    std::vector<int32_t> ids;
    for (const auto& [id, info] : layers_) {
        if (!info->global && matches(*info, typeName))
            ids.push_back(id);
    }
    eraseIds(ids, typeName);
}

void LayerManager::addDeleteListener(ManagedLayerDeleteListener* listener)
{
    // A null or already listed listener is ignored, so each listener is called once per deletion.
    if (listener && std::find(deleteListeners_.begin(), deleteListeners_.end(), listener) == deleteListeners_.end())
        deleteListeners_.push_back(listener);
}

void LayerManager::removeDeleteListener(ManagedLayerDeleteListener* listener)
{
    // Every occurrence is removed; an unlisted listener changes nothing.
    deleteListeners_.erase(std::remove(deleteListeners_.begin(), deleteListeners_.end(), listener),
                           deleteListeners_.end());
}

void LayerManager::notifyLayerDeleted(int32_t id, ManagedLayer* layer)
{
    // By index: a listener may register another while it runs.
    for (size_t i = 0; i < deleteListeners_.size(); ++i)
        deleteListeners_[i]->onLayerDeleted(id, layer);
}

bool LayerManager::addChildToLayer(Component* child, int32_t parentId)
{
    if (!child)
        return false;
    Component* parent = getLayerComponent(parentId);
    // A component never becomes its own ancestor: painting and hit tests
    // would never end.
    if (parent && child->isInSubtree(parent))
        return false;
    // The child is detached even when the parent id is absent, which gives the false-and-detached
    // result.
    if (Component* old = child->getParent())
        old->removeChild(child);
    if (!parent)
        return false;
    parent->addChild(child);
    return true;
}

void LayerManager::setFocusLayer(int32_t id)
{
    // Clearing first means that an id without an input component leaves no layer focused.
    clearFocusLayer();
    auto* component = dynamic_cast<InputableComponent*>(getLayerComponent(id));
    if (!component)
        return;
    focusSet_ = true;
    focusedId_ = id;
    component->requestFocus();
}

void LayerManager::clearFocusLayer()
{
    if (!focusSet_)
        return;
    // The focus state is reset even when the layer is gone or no longer takes input.
    if (auto* component = dynamic_cast<InputableComponent*>(getLayerComponent(focusedId_)))
        component->yieldFocus();
    focusSet_ = false;
    focusedId_ = 0;
}

bool LayerManager::resetContext()
{
    clearFocusLayer();
    // A null type removes every non-global layer; global layers stay registered.
    removeLayersByType(nullptr);
    return true;
}

void LayerManager::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, kTag, 4);
    nuvo::io::writeInt32(out, int32_t(kVersion));
    // The count comes before the records, so non-global layers are counted in a pass of their own.
    uint32_t count = 0;
    for (const auto& [id, info] : layers_)
        count += info->global ? 0 : 1;
    nuvo::io::writeInt32(out, int32_t(count));
    for (const auto& [id, info] : layers_) {
        if (info->global)
            continue;
        ManagedLayer& layer = *info->layer;
        nuvo::io::writeInt32(out, id);
        nuvo::io::writeString(out, layer.getTypeName());
        // Linked when the parent component is some registered layer's.
        int32_t parentId = 0;
        uint32_t index = 0;
        bool linked = false;
        Component* component = layer.getComponent();
        Component* parent = component ? component->getParent() : nullptr;
        if (parent && findLayerIdByComponent(parent, &parentId)) {
            const auto& children = parent->getChildren();
            // The index is the component's position among the parent's children, for example 2 for
            // the third child.
            index = uint32_t(std::find(children.begin(), children.end(), component) - children.begin());
            linked = true;
        } else {
            // A missing parent, or one that is no layer's component, is saved as unlinked with
            // parent id 0 and index 0.
            parentId = 0;
        }
        nuvo::io::writeInt32(out, linked ? 1 : 0);
        nuvo::io::writeInt32(out, parentId);
        nuvo::io::writeInt32(out, int32_t(index));
        layer.save(out);
    }
    // The focus is written even when unset, so the record always ends with a byte and an int32.
    out.writeByte(focusSet_ ? 1 : 0);
    nuvo::io::writeInt32(out, focusedId_);
}

bool LayerManager::loadContext(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    const uint32_t version = nuvo::io::readUInt32(in);
    // A wrong tag or version rejects the record before anything is created.
    if (std::memcmp(tag, kTag, 4) != 0 || version != kVersion)
        return false;
    struct Link {
        Component* component;
        int32_t parentId;
        uint32_t index;
    };
    std::vector<Link> links;
    // Entries are read one at a time: the count never reserves memory.
    const uint32_t count = nuvo::io::readUInt32(in);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t id = nuvo::io::readInt32(in);
        const std::string typeName = nuvo::io::readString(in, kMaxSavedName);
        const uint32_t linked = nuvo::io::readUInt32(in);
        const int32_t parentId = nuvo::io::readInt32(in);
        const uint32_t index = nuvo::io::readUInt32(in);
        // A layer's record has no length: an unknown kind cannot be skipped.
        auto type = types_.find(typeName);
        if (type == types_.end())
            return false;
        ManagedLayer* created = type->second->createFromStream(in);
        if (!created)
            return false;
        const ManagedLayerPtr layer(created);
        // A duplicate id is dropped after its record has been read, so the stream stays aligned
        // for the next entry. Layers added before a later failure stay registered.
        if (!addLocalLayer(id, layer))
            continue;
        Component* component = layer->getComponent();
        if (component && linked != 0)
            links.push_back({component, parentId, index});
    }
    // Saved index order among equal parents keeps the order of siblings of
    // equal z-order.
    std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
        return std::tie(a.parentId, a.index) < std::tie(b.parentId, b.index);
    });
    // Parents are attached only now, when every layer of the record exists, since a parent may
    // have a higher id than its child. For example, two children of layer 4 saved with indices 2
    // and 0 are added index 0 first.
    for (const Link& link : links) {
        Component* parent = getLayerComponent(link.parentId);
        // A link that would make a component its own ancestor leaves it detached.
        if (parent && !link.component->isInSubtree(parent))
            parent->addChild(link.component);
    }
    const bool focus = nuvo::io::readByteChecked(in) != 0;
    const int32_t focusedId = nuvo::io::readInt32(in);
    // Without a saved focus, the current focus is left as it is.
    if (focus) {
        clearFocusLayer();
        setFocusLayer(focusedId);
    }
    return true;
}

} // namespace qel
