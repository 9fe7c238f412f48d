/*
 * Turns mouse input on layer components into script events. Each handler registers itself with the
 * source, which keeps a multimap from layer id to handlers and joins a layer component's routed
 * mouse list only once for each distinct (layer, action) pair. A routed callback maps its sender
 * back to a layer id, posts a LayerMouseEvent and dispatches it at once. Deleting a layer drops
 * its handlers through the event manager, and the save and load methods write events as six int32
 * values and handlers as four fields.
 */
#include "scene/LayerMouseEvent.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/EventManager.h"
#include "script/PauseState.h"
#include "script/ZetReader.h"

#include <vector>

namespace qel {

using nuvo::imagecompo::InputableComponent;

int32_t LayerMouseEvent::getParam(int index) const
{
    // The index order is the constructor's argument order, which saveEvent writes and loadEvent
    // reads back; any other index gives 0.
    switch (index) {
    case 0: return layerId;
    case 1: return action;
    case 2: return x;
    case 3: return y;
    case 4: return wheel;
    case 5: return keyState;
    default: return 0;
    }
}

LayerMouseEventHandler::LayerMouseEventHandler(int32_t codePosition, int32_t activationCount, int32_t layerId,
                                               int32_t action, LayerMouseEventSource* source)
    : ManagedEventHandlerBase(codePosition, activationCount), layerId_(layerId), action_(action), source_(source)
{
    // Registering here and unregistering in the destructor keeps the source's table in step with
    // live handlers; after detach() the pointer is null and both steps are skipped.
    if (source_)
        source_->addHandler(this);
}

LayerMouseEventHandler::~LayerMouseEventHandler()
{
    if (source_)
        source_->removeHandler(this);
}

bool LayerMouseEventHandler::accepts(const ManagedEvent& event) const
{
    // The name test comes before the cast; a match needs the same layer and action, so a left-down
    // handler on layer 5 ignores a left-up on layer 5.
    if (event.getTypeName() != kLayerMouseEventName)
        return false;
    const auto* e = dynamic_cast<const LayerMouseEvent*>(&event);
    return e && e->layerId == layerId_ && e->action == action_;
}

LayerMouseEventSource::LayerMouseEventSource(EventManager* eventManager,
                                             boost::shared_ptr<LayerManager> layerManager, ZetReader* zetReader,
                                             PauseState* pauseState)
    : eventManager_(eventManager), layerManager_(std::move(layerManager)), zetReader_(zetReader),
      pauseState_(pauseState)
{
    if (layerManager_)
        layerManager_->addDeleteListener(this);
}

LayerMouseEventSource::~LayerMouseEventSource()
{
    // Each handler is unsubscribed and detached so that its later destruction does not call back
    // into this source.
    for (const auto& [id, handler] : handlers_) {
        subscribe(id, handler->getAction(), false);
        handler->detach();
    }
    handlers_.clear();
    if (layerManager_)
        layerManager_->removeDeleteListener(this);
}

// Actions with no list, such as 4, 7 or 10, give -1, so subscribe does nothing for them and their
// handlers never fire.
int LayerMouseEventSource::routedListOf(int32_t action)
{
    using namespace nuvo::imagecompo;
    switch (action) {
    case kLayerMouseEnter: return kListMouseEnter;
    case kLayerMouseLeave: return kListMouseLeave;
    case kLayerMouseLeftDown: return kListMouseLButtonDown;
    case kLayerMouseLeftUp: return kListMouseLButtonUp;
    case kLayerMouseRightDown: return kListMouseRButtonDown;
    case kLayerMouseRightUp: return kListMouseRButtonUp;
    case kLayerMouseMiddleDown: return kListMouseMButtonDown;
    case kLayerMouseMiddleUp: return kListMouseMButtonUp;
    case kLayerMouseMove: return kListMouseMove;
    case kLayerMouseWheel: return kListMouseWheel;
    default: return -1;
    }
}

void LayerMouseEventSource::subscribe(int32_t layerId, int32_t action, bool on)
{
    const int list = routedListOf(action);
    if (list < 0 || !layerManager_)
        return;
    // A layer id with no component, or with one that takes no input, subscribes nothing.
    auto* component = dynamic_cast<InputableComponent*>(layerManager_->getLayerComponent(layerId));
    if (!component)
        return;
    if (on)
        component->addRoutedMouseListener(list, this);
    else
        component->removeRoutedMouseListener(list, this);
}

ManagedEventHandlerPtr LayerMouseEventSource::createHandler(int32_t codePosition, int32_t activationCount,
                                                            int32_t layerId, int32_t action)
{
    return ManagedEventHandlerPtr(new LayerMouseEventHandler(codePosition, activationCount, layerId, action, this));
}

// The table is scanned before insertion, so only the first handler of a pair subscribes; two
// handlers for moves on layer 3 add one listener.
bool LayerMouseEventSource::addHandler(LayerMouseEventHandler* handler)
{
    bool subscribed = false;
    auto [first, last] = handlers_.equal_range(handler->getLayerId());
    for (auto it = first; it != last; ++it)
        if (it->second->getAction() == handler->getAction())
            subscribed = true;
    if (!subscribed)
        subscribe(handler->getLayerId(), handler->getAction(), true);
    handlers_.emplace(handler->getLayerId(), handler);
    return true;
}

// same counts every handler of this pair, this one included, so same == 1 means the last one is
// leaving and the component list is left after the erase.
void LayerMouseEventSource::removeHandler(LayerMouseEventHandler* handler)
{
    auto [first, last] = handlers_.equal_range(handler->getLayerId());
    int same = 0;
    auto own = handlers_.end();
    for (auto it = first; it != last; ++it) {
        if (it->second->getAction() == handler->getAction())
            ++same;
        if (it->second == handler)
            own = it;
    }
    // A handler that is not in the table changes nothing.
    if (own == handlers_.end())
        return;
    handlers_.erase(own);
    if (same == 1)
        subscribe(handler->getLayerId(), handler->getAction(), false);
}

void LayerMouseEventSource::handle(nuvo::imagecompo::RoutedEventArgs& args, int32_t action)
{
    if (!eventManager_ || !layerManager_)
        return;
    int32_t layerId = 0;
    if (!layerManager_->findLayerIdByComponent(args.sender, &layerId))
        return;
    // While the pause count is above zero, mouse events are dropped, not queued.
    if (pauseState_ && pauseState_->getPauseCount() > 0)
        return;
    // Coordinates are relative to the sender component, not the screen.
    const auto p = args.event.getPositionIn(args.sender);
    const int32_t wheel = action == kLayerMouseWheel ? args.event.wheelDelta : 0;
    eventManager_->postEvent(
        ManagedEventPtr(new LayerMouseEvent(layerId, action, p.x, p.y, wheel, args.event.buttons)));
    // Dispatching at once runs the script routines inside the mouse callback.
    eventManager_->dispatchEvents();
    args.handled = true;
}

void LayerMouseEventSource::onLayerDeleted(int32_t id, ManagedLayer*)
{
    if (!eventManager_)
        return;
    // The handlers are copied first because a handler's destructor erases its own entry, which
    // would break a walk over the live range.
    std::vector<LayerMouseEventHandler*> doomed;
    auto [first, last] = handlers_.equal_range(id);
    for (auto it = first; it != last; ++it)
        doomed.push_back(it->second);
    for (LayerMouseEventHandler* handler : doomed)
        eventManager_->removeHandler(handler);
}

void LayerMouseEventSource::saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event)
{
    const auto* e = dynamic_cast<const LayerMouseEvent*>(&event);
    // A foreign event writes six zeros, so the record length stays fixed.
    for (int i = 0; i < 6; ++i)
        nuvo::io::writeInt32(out, e ? e->getParam(i) : 0);
}

ManagedEventPtr LayerMouseEventSource::loadEvent(nuvo::io::InputStream& in)
{
    int32_t v[6];
    for (int32_t& x : v)
        x = nuvo::io::readInt32(in);
    return ManagedEventPtr(new LayerMouseEvent(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void LayerMouseEventSource::saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler)
{
    const auto* h = dynamic_cast<const LayerMouseEventHandler*>(&handler);
    if (!h || !zetReader_)
        throw nuvo::io::IOException();
    // loadHandler reads these four fields back in the same order.
    zetReader_->writeCodePosition(out, h->getCodePosition());
    nuvo::io::writeInt32(out, h->getActivationCount());
    nuvo::io::writeInt32(out, h->getLayerId());
    nuvo::io::writeInt32(out, h->getAction());
}

ManagedEventHandlerPtr LayerMouseEventSource::loadHandler(nuvo::io::InputStream& in)
{
    if (!zetReader_)
        throw nuvo::io::IOFormatException();
    const int32_t position = zetReader_->readCodePosition(in);
    const int32_t count = nuvo::io::readInt32(in);
    const int32_t layerId = nuvo::io::readInt32(in);
    const int32_t action = nuvo::io::readInt32(in);
    // createHandler registers the handler here, so the component subscription is made again on
    // load.
    return createHandler(position, count, layerId, action);
}

} // namespace qel
