// The one manager of managed events: event types by name, handlers in the order
// added, the event queue, six parameter bindings and the dispatch state. Events
// are dispatched one at a time, while the script waits in command 432, by making
// the script call the first accepting handler's code. A game holder ("EvMg").
#pragma once

#include "script/ContextHolder.h"
#include "script/ManagedEvent.h"
#include "script/VariableManager.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class Decoder;
class ZetReader;

// The waiting command, through which a dispatch makes the script call a handler.
class EventHandlerCaller {
public:
    virtual ~EventHandlerCaller() = default;
    virtual bool hasWaitingCommand() const = 0;
    // Pushes the reader's position, moves it to the code position and ends the
    // waiting command with the decoder kept running.
    virtual void callHandler(int32_t codePosition) = 0;
};

class EventManager : public ContextHolder {
public:
    enum State : int32_t { Off = 0, Waiting = 1, Paused = 2, InHandler = 3 };
    static constexpr int32_t kFirstHandlerId = 1 << 30;
    static constexpr int kParameterCount = 6;
    static constexpr uint32_t kMaxTypeName = 200;

    EventManager(ZetReader* zetReader, VariableManager* variables, Decoder* decoder);

    // A name already registered keeps its first type.
    void registerEventType(const ManagedEventTypePtr& type);
    ManagedEventTypePtr findEventType(const std::string& name) const;

    int32_t nextHandlerId();
    // Nothing for a null handler or an id in use.
    void addHandler(const ManagedEventHandlerPtr& handler, int32_t id);
    void removeHandler(const ManagedEventHandler* handler);
    void removeHandlerById(int32_t id);
    void removeHandlersInRange(int32_t first, int32_t last);
    void removeAllHandlers();
    size_t getHandlerCount() const { return handlers_.size(); }
    const std::vector<std::pair<int32_t, ManagedEventHandlerPtr>>& getHandlers() const { return handlers_; }

    // Queued unless the state is Off; the poster then calls dispatchEvents.
    void postEvent(const ManagedEventPtr& event);
    void dispatchEvents();
    // The handler's code has returned to the waiting command.
    void resumeDispatch();
    void clearQueue() { queue_.clear(); }

    bool isWaiting() const { return state_ == Waiting; }
    bool isQueueEmpty() const { return queue_.empty(); }
    size_t getQueueSize() const { return queue_.size(); }
    int32_t getState() const { return state_; }
    // Stores the state and tells the types.
    void setState(int32_t state);
    void notifyDispatchStateChanged();
    bool isStopRequested() const { return stopRequested_; }
    void setStopRequested(bool on) { stopRequested_ = on; }

    void clearParameterVariables();
    void setParameterVariable(int index, const VariableRef& ref);
    const VariableRef& getParameterVariable(int index) const { return parameters_[index]; }

    void setHandlerCaller(EventHandlerCaller* caller) { caller_ = caller; }
    VariableManager* getVariables() const { return variables_; }
    Decoder* getDecoder() const { return decoder_; }
    ZetReader* getZetReader() const { return zetReader_; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    void afterRemoval();

    ZetReader* zetReader_;
    VariableManager* variables_;
    Decoder* decoder_;
    EventHandlerCaller* caller_ = nullptr;
    int32_t state_ = Off;
    bool stopRequested_ = false;
    std::map<std::string, ManagedEventTypePtr> types_;
    std::vector<std::pair<int32_t, ManagedEventHandlerPtr>> handlers_;
    uint32_t nextId_ = kFirstHandlerId;
    std::deque<ManagedEventPtr> queue_;
    VariableRef parameters_[kParameterCount];
};

} // namespace qel
