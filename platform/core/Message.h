// Posted messages: event sources post a message per listener to one
// process-wide queue, which the main loop drains in posting order. Any thread
// may post; dispatching happens on the main thread.
#pragma once

#include "platform/core/MainLoop.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace nuvo::core {

class MessageListener;

class Message {
public:
    virtual ~Message() = default;
    virtual void dispatch() = 0;
    virtual MessageListener* getListener() = 0;

    // Small messages come from a pool of 128 blocks of 128 bytes.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer);
};

class MessageListener {
public:
    MessageListener() = default;
    MessageListener(const MessageListener&) = default;
    MessageListener& operator=(const MessageListener&) = default;
    // Takes its undelivered messages out of the queue.
    virtual ~MessageListener();
};

template <class L, class E, class Member = void (L::*)(const E&)>
class TemplateEventMessage : public Message {
public:
    TemplateEventMessage(L* listener, const E& event, Member member)
        : listener_(listener), event_(event), member_(member)
    {
    }
    void dispatch() override { (listener_->*member_)(event_); }
    MessageListener* getListener() override { return listener_; }

private:
    L* listener_;
    E event_;
    Member member_;
};

class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    // Deletes what is still queued without dispatching it.
    ~MessageQueue();

    // Takes ownership and appends.
    void post(Message* message);
    // Deletes every queued message addressed to the listener.
    void cancelMessages(MessageListener* listener);
    // Delivers the oldest message; false when the queue is empty.
    bool dispatchOne();
    // Whether any entry (a cancelled one too) waits.
    bool hasEntries();

    bool isAlive() const { return alive_; }

private:
    bool alive_ = true;
    std::deque<Message*> messages_;
    std::mutex lock_;
};

// The queue, created on the first call; null once shut down at exit.
MessageQueue* getMessageQueue();

// The main-loop object that drains the queue.
class MessagePump : public MainLoopTimeWaitObject {
public:
    // The pump, created on the first call; null once the queue is shut down.
    static MessagePump* getInstance();

    uint32_t getWaitMilliseconds(uint64_t now) override;
    bool onLoop() override;

    // The queue's operations; a message posted after shutdown is deleted.
    void post(Message* message);
    void cancelMessages(MessageListener* listener);
    bool dispatchOne();

private:
    explicit MessagePump(MessageQueue* queue) : queue_(queue) {}
    MessageQueue* queue() const;

    MessageQueue* queue_;
};

// Posts the message when the queue is alive, else deletes it.
void postMessage(Message* message);

// Posts a TemplateEventMessage to every non-null listener, in order.
template <class L, class E>
void postEventToListeners(const std::vector<L*>& listeners, void (L::*member)(const E&), const E& event)
{
    for (L* listener : listeners) {
        if (listener)
            postMessage(new TemplateEventMessage<L, E>(listener, event, member));
    }
}

// Inspection of the message pool, for tests.
namespace messagepool {
inline constexpr int kBlocks = 128;
inline constexpr std::size_t kBlockSize = 128;
int nextIndex();
bool isInUse(int block);
// The block holding the pointer, or -1 when it came from the heap.
int blockOf(const void* pointer);
} // namespace messagepool

} // namespace nuvo::core
