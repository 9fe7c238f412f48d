/*
 * Keeps event types by name, handlers as (id, handler) pairs in the order added, and a FIFO queue
 * of events. dispatchEvents works only in the Waiting state while the caller has a waiting
 * command. It takes the front event, writes its six parameters into the bound variables and makes
 * the script call the first accepting handler. It then switches to InHandler, so one handler runs
 * at a time until resumeDispatch. Every state change goes through setState, which tells each type.
 */
#include "script/EventManager.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

} // namespace

EventManager::EventManager(ZetReader* zetReader, VariableManager* variables, Decoder* decoder)
    : zetReader_(zetReader), variables_(variables), decoder_(decoder)
{
}

void EventManager::registerEventType(const ManagedEventTypePtr& type)
{
    if (type)
        types_.emplace(type->getTypeName(), type);
}

ManagedEventTypePtr EventManager::findEventType(const std::string& name) const
{
    auto it = types_.find(name);
    return it == types_.end() ? ManagedEventTypePtr() : it->second;
}

// Ids count up from kFirstHandlerId (1073741824) and start there again whenever the handler list
// becomes empty.
int32_t EventManager::nextHandlerId() { return static_cast<int32_t>(nextId_++); }

void EventManager::addHandler(const ManagedEventHandlerPtr& handler, int32_t id)
{
    if (!handler)
        return;
    for (const auto& h : handlers_)
        if (h.first == id)
            return;
    handlers_.emplace_back(id, handler);
}

void EventManager::afterRemoval()
{
    if (handlers_.empty())
        nextId_ = kFirstHandlerId;
}

void EventManager::removeHandler(const ManagedEventHandler* handler)
{
    auto it = std::find_if(handlers_.begin(), handlers_.end(),
                           [&](const auto& h) { return h.second.get() == handler; });
    if (it == handlers_.end())
        return;
    // The entry may hold the last reference: release it after the list is consistent.
    ManagedEventHandlerPtr keep = it->second;
    handlers_.erase(it);
    afterRemoval();
}

void EventManager::removeHandlerById(int32_t id)
{
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == id; });
    if (it == handlers_.end())
        return;
    ManagedEventHandlerPtr keep = it->second;
    handlers_.erase(it);
    afterRemoval();
}

// Removes ids from first to last inclusive. The removed handlers are released when the function
// returns, after the swap. When nothing matches, both the list and the id counter are left
// untouched.
void EventManager::removeHandlersInRange(int32_t first, int32_t last)
{
    std::vector<std::pair<int32_t, ManagedEventHandlerPtr>> kept;
    std::vector<ManagedEventHandlerPtr> removed;
    for (auto& h : handlers_) {
        if (h.first >= first && h.first <= last)
            removed.push_back(h.second);
        else
            kept.push_back(h);
    }
    if (removed.empty())
        return;
    handlers_.swap(kept);
    afterRemoval();
}

// Swapping into a local empties the list before any handler is released.
void EventManager::removeAllHandlers()
{
    std::vector<std::pair<int32_t, ManagedEventHandlerPtr>> removed;
    removed.swap(handlers_);
    nextId_ = kFirstHandlerId;
}

void EventManager::postEvent(const ManagedEventPtr& event)
{
    if (state_ != Off && event)
        queue_.push_back(event);
}

void EventManager::setState(int32_t state)
{
    state_ = state;
    notifyDispatchStateChanged();
}

// If a type's callback changes the state, the nested setState has already told every type of the
// newer state. The rest of this older round is therefore skipped.
void EventManager::notifyDispatchStateChanged()
{
    const int32_t state = state_;
    // A type may register or drop nothing while told; copy to be safe all the same.
    std::vector<ManagedEventTypePtr> types;
    for (const auto& t : types_)
        types.push_back(t.second);
    for (const auto& t : types) {
        t->onDispatchStateChanged();
        if (state_ != state)
            break;
    }
}

void EventManager::dispatchEvents()
{
    // An event that no handler accepts, or whose handler has code position -1, is dropped and the
    // next one tried. A handler whose consumeActivation returns true is removed before its code
    // runs, and the local pointer keeps it alive.
    while (!queue_.empty() && state_ == Waiting) {
        if (!caller_ || !caller_->hasWaitingCommand())
            return;
        ManagedEventPtr event = queue_.front();
        queue_.pop_front();
        ManagedEventHandlerPtr handler;
        for (const auto& h : handlers_) {
            if (h.second->accepts(*event)) {
                handler = h.second;
                break;
            }
        }
        if (!handler || handler->getCodePosition() == -1)
            continue;
        handler->bindEvent(event);
        if (handler->consumeActivation())
            removeHandler(handler.get());
        for (int i = 0; i < kParameterCount; ++i)
            variables_->setIntByRef(parameters_[i], event->getParam(i));
        // callHandler ends the waiting command. The state then becomes InHandler, and no further
        // event is taken until resumeDispatch.
        caller_->callHandler(handler->getCodePosition());
        setState(InHandler);
        return;
    }
}

void EventManager::resumeDispatch()
{
    // A stop request takes effect when a handler returns: the queue is dropped and dispatch ends.
    if (stopRequested_) {
        queue_.clear();
        setState(Off);
        return;
    }
    setState(Waiting);
    dispatchEvents();
}

void EventManager::clearParameterVariables()
{
    for (VariableRef& r : parameters_)
        r = VariableRef();
}

void EventManager::setParameterVariable(int index, const VariableRef& ref)
{
    if (index >= 0 && index < kParameterCount)
        parameters_[index] = ref;
}

bool EventManager::resetContext()
{
    if (state_ != Off) {
        queue_.clear();
        setState(Off);
    }
    queue_.clear();
    removeAllHandlers();
    clearParameterVariables();
    return true;
}

// Writes the tag, state, stop flag and next id. Then come each handler's id, type name and
// type-written data, each queued event's name and data, and finally the six parameter references.
void EventManager::saveContext(nuvo::io::OutputStream& out)
{
    out.write("EvMg", 4);
    writeUInt32(out, static_cast<uint32_t>(state_));
    out.writeByte(stopRequested_ ? 1 : 0);
    writeUInt32(out, nextId_);
    writeUInt32(out, static_cast<uint32_t>(handlers_.size()));
    for (const auto& h : handlers_) {
        writeUInt32(out, static_cast<uint32_t>(h.first));
        std::string name = h.second->getTypeName();
        ManagedEventTypePtr type = findEventType(name);
        nuvo::io::writeString(out, type ? name : std::string());
        if (type)
            type->saveHandler(out, *h.second);
    }
    writeUInt32(out, static_cast<uint32_t>(queue_.size()));
    for (const auto& e : queue_) {
        std::string name = e->getTypeName();
        ManagedEventTypePtr type = findEventType(name);
        nuvo::io::writeString(out, type ? name : std::string());
        if (type)
            type->saveEvent(out, *e);
    }
    writeUInt32(out, kParameterCount);
    for (const VariableRef& r : parameters_)
        variables_->writeVariableRef(out, r);
}

bool EventManager::loadContext(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    if (std::memcmp(tag, "EvMg", 4) != 0)
        return false;
    uint32_t state = nuvo::io::readUInt32(in);
    if (state > 3)
        return false;
    // Paused is loaded as Waiting, and restoring command 432 pauses it again when the decoder is
    // paused. Events are read back through postEvent, so they are dropped when the loaded state is
    // Off.
    setState(state == Paused ? Waiting : static_cast<int32_t>(state));
    stopRequested_ = nuvo::io::readByteChecked(in) != 0;
    nextId_ = nuvo::io::readUInt32(in);
    uint32_t handlerCount = nuvo::io::readUInt32(in);
    for (uint32_t i = 0; i < handlerCount; ++i) {
        int32_t id = nuvo::io::readInt32(in);
        ManagedEventTypePtr type = findEventType(nuvo::io::readString(in, kMaxTypeName));
        if (!type)
            return false;
        ManagedEventHandlerPtr handler = type->loadHandler(in);
        if (!handler)
            return false;
        // addHandler skips a duplicate id in the stream.
        addHandler(handler, id);
    }
    uint32_t eventCount = nuvo::io::readUInt32(in);
    for (uint32_t i = 0; i < eventCount; ++i) {
        ManagedEventTypePtr type = findEventType(nuvo::io::readString(in, kMaxTypeName));
        if (!type)
            return false;
        ManagedEventPtr event = type->loadEvent(in);
        if (!event)
            return false;
        postEvent(event);
    }
    if (nuvo::io::readUInt32(in) != kParameterCount)
        return false;
    for (VariableRef& r : parameters_)
        r = variables_->readVariableRef(in);
    return true;
}

} // namespace qel
