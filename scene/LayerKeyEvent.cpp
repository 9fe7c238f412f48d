/*
 * Turns key presses on layer components into script events and matches them against registered
 * handlers. LayerKeyEventSource keeps a multimap from layer id to handlers and listens for keys on
 * a layer's InputableComponent only while at least one handler for that id is registered. Each key
 * down or up is posted as a LayerKeyEvent and dispatched at once. Raw handlers accept one key code
 * and direction, while command handlers ask the current key map whether the key is bound to their
 * command. A handler unregisters itself from its source on destruction unless the source detached
 * it first; the source also saves and reloads events and handlers as tagged fields.
 */
#include "scene/LayerKeyEvent.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/keys/KeyMap.h"
#include "script/EventManager.h"
#include "script/ZetReader.h"

#include <vector>

namespace qel {

using nuvo::imagecompo::InputableComponent;
using nuvo::imagecompo::KeyEvent;

// The index order 0 to 4 is also the field order that saveEvent writes and loadEvent reads back;
// an index outside that range yields 0.
int32_t LayerKeyEvent::getParam(int index) const
{
    switch (index) {
    case 0: return layerId;
    case 1: return keyCode;
    case 2: return up;
    case 3: return repeat ? 1 : 0;
    case 4: return modifiers;
    default: return 0;
    }
}

LayerKeyEventHandlerBase::~LayerKeyEventHandlerBase()
{
    // The source is null after detach() or for a handler built without one, so a handler that
    // outlives its source never calls into it.
    if (source_)
        source_->removeHandler(this);
}

const LayerKeyEvent* LayerKeyEventHandlerBase::ofLayer(const ManagedEvent& event) const
{
    // The cheap name test comes before the dynamic_cast; an event of another type or of another
    // layer id yields null.
    if (event.getTypeName() != kLayerKeyEventName)
        return nullptr;
    const auto* e = dynamic_cast<const LayerKeyEvent*>(&event);
    return e && e->layerId == layerId_ ? e : nullptr;
}

bool LayerKeyEventHandlerRaw::accepts(const ManagedEvent& event) const
{
    const LayerKeyEvent* e = ofLayer(event);
    // Both the key code and the direction must match, so a handler for key 13 with up 0 ignores
    // the release of key 13.
    return e && e->keyCode == keyCode_ && e->up == up_;
}

bool LayerKeyEventHandlerCmd::accepts(const ManagedEvent& event) const
{
    const LayerKeyEvent* e = ofLayer(event);
    if (!e)
        return false;
    // The weak pointer does not keep the layer alive; once the layer is deleted, lock yields empty
    // and nothing is accepted.
    ManagedLayerPtr layer = layer_.lock();
    if (!layer || !dynamic_cast<InputableComponent*>(layer->getComponent()))
        return false;
    // The event's fields are copied back into a component key event so the key map can compare it
    // with the strokes bound to command_.
    KeyEvent key;
    key.kind = e->up;
    key.code = e->keyCode;
    key.repeat = e->repeat ? 1 : 0;
    key.modifiers = e->modifiers;
    return nuvo::wui::KeyMap::matchKeyEvent(key, nuvo::wui::getKeyMap(), command_, false);
}

LayerKeyEventSource::LayerKeyEventSource(EventManager* eventManager, boost::shared_ptr<LayerManager> layerManager,
                                         ZetReader* zetReader)
    : eventManager_(eventManager), layerManager_(std::move(layerManager)), zetReader_(zetReader)
{
    // Registration lets onLayerDeleted remove the handlers of deleted layers; the destructor
    // undoes it.
    if (layerManager_)
        layerManager_->addDeleteListener(this);
}

LayerKeyEventSource::~LayerKeyEventSource()
{
    int32_t previous = 0;
    bool first = true;
    // The multimap is sorted by id, so equal ids are adjacent and each layer is unsubscribed once,
    // on its first entry. Detaching each handler keeps its later destructor from calling
    // removeHandler on this destroyed source.
    for (const auto& [id, handler] : handlers_) {
        if (first || id != previous)
            subscribe(id, false);
        first = false;
        previous = id;
        handler->detach();
    }
    handlers_.clear();
    if (layerManager_)
        layerManager_->removeDeleteListener(this);
}

void LayerKeyEventSource::subscribe(int32_t layerId, bool on)
{
    if (!layerManager_)
        return;
    // A missing layer or a component that takes no input leaves the call without effect.
    auto* component = dynamic_cast<InputableComponent*>(layerManager_->getLayerComponent(layerId));
    if (!component)
        return;
    // Both cases start by removing this listener; with on false that is all.
    component->removeKeyListener(this);
    if (on)
        component->addKeyListener(this);
}

ManagedEventHandlerPtr LayerKeyEventSource::createRawHandler(int32_t codePosition, int32_t activationCount,
                                                             int32_t layerId, int32_t keyCode, int32_t up)
{
    // The returned pointer owns the handler, while handlers_ keeps only a raw pointer that the
    // handler's destructor erases.
    auto* handler = new LayerKeyEventHandlerRaw(codePosition, activationCount, layerId, keyCode, up, this);
    ManagedEventHandlerPtr owned(handler);
    addHandler(handler);
    return owned;
}

ManagedEventHandlerPtr LayerKeyEventSource::createCmdHandler(int32_t codePosition, int32_t activationCount,
                                                             int32_t layerId, const std::string& command)
{
    // The layer is looked up now so the handler can hold a weak pointer to it; an absent layer or
    // manager yields an empty pointer and registers nothing.
    ManagedLayerPtr layer = layerManager_ ? layerManager_->getLayer(layerId) : ManagedLayerPtr();
    if (!layer)
        return {};
    auto* handler = new LayerKeyEventHandlerCmd(codePosition, activationCount, layerId, command,
                                                boost::weak_ptr<ManagedLayer>(layer), this);
    ManagedEventHandlerPtr owned(handler);
    addHandler(handler);
    return owned;
}

bool LayerKeyEventSource::addHandler(LayerKeyEventHandlerBase* handler)
{
    // Only the first handler of a layer id subscribes to its component; later ones share that
    // subscription. The result is always true.
    if (handlers_.count(handler->getLayerId()) == 0)
        subscribe(handler->getLayerId(), true);
    handlers_.emplace(handler->getLayerId(), handler);
    return true;
}

void LayerKeyEventSource::removeHandler(LayerKeyEventHandlerBase* handler)
{
    // All entries of the layer id are counted while the handler's own entry is searched for. With
    // two handlers on layer 5, erasing one sees count 2 and the subscription stays; erasing the
    // last one (count 1) unsubscribes. A handler that is not found changes nothing.
    auto [first, last] = handlers_.equal_range(handler->getLayerId());
    size_t count = 0;
    auto own = handlers_.end();
    for (auto it = first; it != last; ++it) {
        ++count;
        if (it->second == handler)
            own = it;
    }
    if (own == handlers_.end())
        return;
    handlers_.erase(own);
    if (count == 1)
        subscribe(handler->getLayerId(), false);
}

bool LayerKeyEventSource::wantsKey(const KeyEvent& e)
{
    return e.kind == nuvo::imagecompo::kKeyDown || e.kind == nuvo::imagecompo::kKeyUp;
}

void LayerKeyEventSource::handle(const KeyEvent& e, int32_t up)
{
    if (!eventManager_ || !layerManager_)
        return;
    int32_t layerId = 0;
    // The layer id comes from the component that fired the key; a component not registered with
    // the layer manager posts nothing.
    if (!layerManager_->findLayerIdByComponent(e.source, &layerId))
        return;
    // Repeat is kept only on key down: a release whose repeat flag is set still posts repeat
    // false.
    const bool repeat = up == 0 && e.repeat != 0;
    eventManager_->postEvent(ManagedEventPtr(new LayerKeyEvent(layerId, e.code, up, repeat, e.modifiers)));
    // The event is dispatched right after posting, so handlers run within the key callback.
    eventManager_->dispatchEvents();
}

void LayerKeyEventSource::onLayerDeleted(int32_t id, ManagedLayer*)
{
    if (!eventManager_)
        return;
    // When a handler is destroyed, its destructor erases its entry from handlers_ through
    // removeHandler; collecting the pointers first keeps the loop off a range that such erasing
    // would invalidate.
    std::vector<LayerKeyEventHandlerBase*> doomed;
    auto [first, last] = handlers_.equal_range(id);
    for (auto it = first; it != last; ++it)
        doomed.push_back(it->second);
    for (LayerKeyEventHandlerBase* handler : doomed)
        eventManager_->removeHandler(handler);
}

void LayerKeyEventSource::saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event)
{
    const auto* e = dynamic_cast<const LayerKeyEvent*>(&event);
    // An event of another type writes five zeros, so the record always has the same length.
    for (int i = 0; i < 5; ++i)
        nuvo::io::writeInt32(out, e ? e->getParam(i) : 0);
}

ManagedEventPtr LayerKeyEventSource::loadEvent(nuvo::io::InputStream& in)
{
    int32_t v[5];
    for (int32_t& x : v)
        x = nuvo::io::readInt32(in);
    // Fields come back in getParam order; any nonzero fourth value restores repeat as true.
    return ManagedEventPtr(new LayerKeyEvent(v[0], v[1], v[2], v[3] != 0, v[4]));
}

void LayerKeyEventSource::saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler)
{
    // The code position is written through the ZetReader, so saving without one throws.
    if (!zetReader_)
        throw nuvo::io::IOException();
    if (const auto* raw = dynamic_cast<const LayerKeyEventHandlerRaw*>(&handler)) {
        // The string tag tells loadHandler which field list follows.
        nuvo::io::writeString(out, "Raw");
        zetReader_->writeCodePosition(out, raw->getCodePosition());
        nuvo::io::writeInt32(out, raw->getActivationCount());
        nuvo::io::writeInt32(out, raw->getLayerId());
        nuvo::io::writeInt32(out, raw->getKeyCode());
        nuvo::io::writeInt32(out, raw->getUp());
        return;
    }
    const auto* cmd = dynamic_cast<const LayerKeyEventHandlerCmd*>(&handler);
    if (!cmd)
        throw nuvo::io::IOException();
    nuvo::io::writeString(out, "Cmd");
    zetReader_->writeCodePosition(out, cmd->getCodePosition());
    nuvo::io::writeInt32(out, cmd->getActivationCount());
    nuvo::io::writeInt32(out, cmd->getLayerId());
    nuvo::io::writeString(out, cmd->getCommand());
}

ManagedEventHandlerPtr LayerKeyEventSource::loadHandler(nuvo::io::InputStream& in)
{
    if (!zetReader_)
        throw nuvo::io::IOFormatException();
    // The tag is read with the kMaxSavedString length cap before any field.
    const std::string kind = nuvo::io::readString(in, kMaxSavedString);
    if (kind == "Raw") {
        const int32_t position = zetReader_->readCodePosition(in);
        const int32_t count = nuvo::io::readInt32(in);
        const int32_t layerId = nuvo::io::readInt32(in);
        const int32_t keyCode = nuvo::io::readInt32(in);
        const int32_t up = nuvo::io::readInt32(in);
        // Recreating the handler through createRawHandler registers it with this source and
        // subscribes its layer, as for a new handler.
        return createRawHandler(position, count, layerId, keyCode, up);
    }
    if (kind == "Cmd") {
        const int32_t position = zetReader_->readCodePosition(in);
        const int32_t count = nuvo::io::readInt32(in);
        const int32_t layerId = nuvo::io::readInt32(in);
        const std::string command = nuvo::io::readString(in, kMaxSavedString);
        ManagedEventHandlerPtr handler = createCmdHandler(position, count, layerId, command);
        // The layer is gone: the game loads without a working handler. The
        // event manager refuses a record with a missing handler, so an inert
        // one (no layer, not listening, accepting nothing) stands in.
        if (!handler)
            handler.reset(new LayerKeyEventHandlerCmd(position, count, layerId, command, {}, nullptr));
        return handler;
    }
    throw nuvo::io::IOFormatException();
}

} // namespace qel
