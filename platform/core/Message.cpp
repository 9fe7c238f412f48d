/*
 * Backs messages with a fixed block pool, a process-wide queue made on first use, and the pump
 * that drains it from the main loop. Small messages take the pool's next block in rotation; large
 * ones, or ones that find that block busy, come from the heap, and delete tells the two apart by
 * address. Dispatching pops one entry under the queue's mutex and runs it outside, so a message
 * may post or cancel while it runs. Once exit has shut the queue down, getMessageQueue and the
 * pump give null and later posts are deleted unposted.
 */
#include "platform/core/Message.h"

#include <atomic>
#include <bitset>
#include <cstdlib>
#include <new>

namespace nuvo::core {

// ---- pool ----

namespace {

// The used bits mark taken blocks; next is the only block new tries, advancing one step per pool
// allocation and wrapping from 127 to 0.
struct Pool {
    alignas(std::max_align_t) unsigned char blocks[messagepool::kBlocks][messagepool::kBlockSize];
    std::bitset<messagepool::kBlocks> used;
    int next = 0;
    std::mutex lock;
};

// Constant-initialised and never destroyed: messages may be freed during exit.
Pool& pool()
{
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* instance = new (storage) Pool;
    return *instance;
}

// Inside the blocks array the block is the byte offset divided by the block size, so 300 bytes in
// is block 2; any address outside gives -1.
int blockIndex(const void* pointer)
{
    Pool& p = pool();
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto begin = reinterpret_cast<uintptr_t>(&p.blocks[0][0]);
    auto end = begin + sizeof(p.blocks);
    if (address < begin || address >= end)
        return -1;
    return static_cast<int>((address - begin) / messagepool::kBlockSize);
}

} // namespace

namespace messagepool {

int nextIndex()
{
    std::lock_guard<std::mutex> guard(pool().lock);
    return pool().next;
}

bool isInUse(int block)
{
    std::lock_guard<std::mutex> guard(pool().lock);
    return block >= 0 && block < kBlocks && pool().used.test(static_cast<size_t>(block));
}

int blockOf(const void* pointer) { return blockIndex(pointer); }

} // namespace messagepool

void* Message::operator new(std::size_t size)
{
    if (size <= messagepool::kBlockSize) {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        int i = p.next;
        // Only the block at next is tried; if it is still in use, next stays where it is and this
        // message comes from the heap.
        if (!p.used.test(static_cast<size_t>(i))) {
            p.used.set(static_cast<size_t>(i));
            p.next = i + 1 > messagepool::kBlocks - 1 ? 0 : i + 1;
            return p.blocks[i];
        }
    }
    return ::operator new(size);
}

void Message::operator delete(void* pointer)
{
    if (!pointer)
        return;
    // A heap pointer lies outside the pool's range and goes back to the global delete; a pool
    // block only has its bit cleared.
    int i = blockIndex(pointer);
    if (i < 0) {
        ::operator delete(pointer);
        return;
    }
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.used.reset(static_cast<size_t>(i));
}

// ---- queue ----

namespace {

std::atomic<MessageQueue*> queueInstance{nullptr};

void shutdownQueue()
{
    MessageQueue* queue = queueInstance.exchange(nullptr);
    delete queue;
}

} // namespace

MessageQueue* getMessageQueue()
{
    // Runs once; the atexit handler deletes the queue and nulls the pointer, after which this
    // returns null.
    static const bool created = [] {
        queueInstance.store(new MessageQueue);
        std::atexit(shutdownQueue);
        return true;
    }();
    (void)created;
    return queueInstance.load();
}

MessageQueue::~MessageQueue()
{
    std::deque<Message*> left;
    {
        std::lock_guard<std::mutex> guard(lock_);
        alive_ = false;
        left.swap(messages_);
    }
    for (Message* m : left)
        delete m;
}

void MessageQueue::post(Message* message)
{
    if (!message)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(message);
}

void MessageQueue::cancelMessages(MessageListener* listener)
{
    std::vector<Message*> cancelled;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Matches are nulled rather than erased, so the deque keeps its length; dispatchOne later
        // pops each null and returns true without dispatching.
        for (Message*& m : messages_) {
            if (m && m->getListener() == listener) {
                cancelled.push_back(m);
                m = nullptr;
            }
        }
    }
    // Deleted outside the lock: a message's destructor may post or cancel.
    for (Message* m : cancelled)
        delete m;
}

bool MessageQueue::dispatchOne()
{
    Message* message;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (messages_.empty())
            return false;
        // The message leaves the queue before it runs, so a message it posts lands behind those
        // already waiting.
        message = messages_.front();
        messages_.pop_front();
    }
    if (!message)
        return true;
    // Whether dispatch returns or throws, the message is deleted exactly once; an exception then
    // goes on to the caller.
    try {
        message->dispatch();
    } catch (...) {
        delete message;
        throw;
    }
    delete message;
    return true;
}

bool MessageQueue::hasEntries()
{
    std::lock_guard<std::mutex> guard(lock_);
    return !messages_.empty();
}

MessageListener::~MessageListener()
{
    if (MessageQueue* queue = getMessageQueue())
        queue->cancelMessages(this);
}

// ---- pump ----

MessagePump* MessagePump::getInstance()
{
    static MessagePump* instance = new MessagePump(getMessageQueue());
    return instance->queue() ? instance : nullptr;
}

MessageQueue* MessagePump::queue() const
{
    // The stored queue is valid only while the queue is alive.
    return getMessageQueue() == queue_ ? queue_ : nullptr;
}

uint32_t MessagePump::getWaitMilliseconds(uint64_t)
{
    MessageQueue* q = queue();
    if (!q || !q->isAlive())
        return 0xFFFFFFFFu;
    // Any waiting entry, a cancelled one too, keeps the loop from sleeping; otherwise the pump
    // sets no limit.
    return q->hasEntries() ? 0 : 0xFFFFFFFFu;
}

bool MessagePump::onLoop()
{
    if (MessageQueue* q = queue()) {
        // Drains until empty, including messages posted by those it dispatches; it never asks the
        // loop to end.
        while (q->dispatchOne()) {
        }
    }
    return true;
}

void MessagePump::post(Message* message)
{
    if (MessageQueue* q = queue())
        q->post(message);
    else
        delete message;
}

void MessagePump::cancelMessages(MessageListener* listener)
{
    if (MessageQueue* q = queue())
        q->cancelMessages(listener);
}

bool MessagePump::dispatchOne()
{
    MessageQueue* q = queue();
    return q && q->dispatchOne();
}

void postMessage(Message* message)
{
    if (MessageQueue* q = getMessageQueue())
        q->post(message);
    else
        delete message;
}

} // namespace nuvo::core
