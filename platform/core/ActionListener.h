// Action and change events of the widgets: a record per event, a listener
// interface and a posted message that delivers the record on the main loop.
// Sources keep their listeners in a ListenerList (equal priorities) or in a
// plain vector of pointers.
#pragma once

#include "platform/core/Message.h"
#include "platform/input/ListenerList.h"

#include <cstdint>
#include <vector>

namespace nuvo::core {

// What a widget's action carries: its source, a zero word and three command words.
struct ActionEvent {
    void* source = nullptr;
    int32_t reserved = 0;
    int32_t command[3] = {0, 0, 0};
};

// What a change carries: its source, a zero word, what changed and the new value.
struct ChangeEvent {
    void* source = nullptr;
    int32_t reserved = 0;
    int32_t changed = 0;
    int32_t value = 0;
};

class ActionListener : public MessageListener {
public:
    virtual void onAction(const ActionEvent& event) = 0;
};

class ChangeListener : public MessageListener {
public:
    virtual void onChange(const ChangeEvent& event) = 0;
};

namespace detail {
template <class L, class E, void (L::*Slot)(const E&)>
class ListenerEventMessage : public Message {
public:
    ListenerEventMessage(L* listener, const E& event) : listener_(listener), event_(event) {}
    void dispatch() override { (listener_->*Slot)(event_); }
    MessageListener* getListener() override { return listener_; }
    L* getTarget() const { return listener_; }
    const E& getEvent() const { return event_; }

private:
    L* listener_;
    E event_;
};
} // namespace detail

class ActionEventMessage : public detail::ListenerEventMessage<ActionListener, ActionEvent, &ActionListener::onAction> {
public:
    using ListenerEventMessage::ListenerEventMessage;

    // One message per non-null listener, in list order, posted to the pump.
    static void postToListeners(const ActionEvent& event, const ListenerList<ActionListener>& listeners)
    {
        listeners.forEach([&](ActionListener* l) { postMessage(new ActionEventMessage(l, event)); });
    }
    static void postToListeners(const ActionEvent& event, const std::vector<ActionListener*>& listeners)
    {
        for (ActionListener* l : listeners) {
            if (l)
                postMessage(new ActionEventMessage(l, event));
        }
    }
};

class ChangeEventMessage : public detail::ListenerEventMessage<ChangeListener, ChangeEvent, &ChangeListener::onChange> {
public:
    using ListenerEventMessage::ListenerEventMessage;

    // One message per non-null listener, in list order, posted to the pump.
    static void postToListeners(const ChangeEvent& event, const ListenerList<ChangeListener>& listeners)
    {
        listeners.forEach([&](ChangeListener* l) { postMessage(new ChangeEventMessage(l, event)); });
    }
    static void postToListeners(const ChangeEvent& event, const std::vector<ChangeListener*>& listeners)
    {
        for (ChangeListener* l : listeners) {
            if (l)
                postMessage(new ChangeEventMessage(l, event));
        }
    }
};

} // namespace nuvo::core
