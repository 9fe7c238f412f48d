/*
 * Tests the message pool, which places small Message objects in fixed blocks, and the process-wide
 * pump's delivery order. The pump tests cover cancellation for destroyed listeners, posting from
 * inside a dispatch, exceptions thrown by dispatch, and many posting threads. The pool keeps a
 * shared rotating index that every allocation advances, so the pool tests first walk it to a known
 * value. A private MessageQueue checks shutdown, and initializeCom is checked for retry after
 * failure.
 */
#include "platform/core/Com.h"
#include "platform/core/Message.h"

#include "compat/testing/faults.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace nuvo::core;

namespace {

struct Event {
    int value;
};

// onEvent lets a test react to a delivery, for example by posting again from inside the dispatch.
struct Recorder : MessageListener {
    std::vector<int> seen;
    std::function<void(int)> onEvent;
    void handle(const Event& e)
    {
        seen.push_back(e.value);
        if (onEvent)
            onEvent(e.value);
    }
};

using EventMessage = TemplateEventMessage<Recorder, Event>;

// After post, the pump owns the message.
void post(Recorder* r, int value) { MessagePump::getInstance()->post(new EventMessage(r, Event{value}, &Recorder::handle)); }

// One onLoop pass also delivers messages posted while the pass runs (see
// MessagePostedDuringDispatchArrivesInSamePass).
void drain() { MessagePump::getInstance()->onLoop(); }

// pad brings the object to N bytes, so N must exceed sizeof(Message); the static_assert checks the
// sizes used.
template <size_t N>
struct Sized : Message {
    unsigned char pad[N - sizeof(Message)];
    void dispatch() override {}
    MessageListener* getListener() override { return nullptr; }
};

// A 128-byte object gets a block index, while a 136-byte one comes from the heap and reports -1.
TEST(MessagePoolTest, SizeDecidesPoolOrHeap)
{
    static_assert(sizeof(Sized<128>) == 128 && sizeof(Sized<136>) > 128);
    auto* fits = new Sized<128>;
    auto* large = new Sized<136>;
    EXPECT_GE(messagepool::blockOf(fits), 0);
    EXPECT_EQ(messagepool::blockOf(large), -1);
    delete fits;
    delete large;
}

TEST(MessagePoolTest, BusyBlockFallsBackToHeapAndIndexWraps)
{
    // Walk the index to 5 and keep block 5.
    std::vector<Message*> held;
    // Each allocation advances the index by one, even when the object is freed at once.
    while (messagepool::nextIndex() != 5) {
        Message* m = new Sized<64>;
        delete m;
    }
    Message* five = new Sized<64>;
    ASSERT_EQ(messagepool::blockOf(five), 5);
    EXPECT_EQ(messagepool::nextIndex(), 6);
    // 128 allocations from 6 wrap the index to 0 and back round to 5.
    for (int i = 0; i < 127; ++i) {
        Message* m = new Sized<64>;
        delete m;
    }
    EXPECT_EQ(messagepool::nextIndex(), 5);
    // Block 5 is busy, so the allocation falls back to the heap and the index stays at 5. Once
    // five is freed, block 5 is reused.
    Message* fromHeap = new Sized<64>;
    EXPECT_EQ(messagepool::blockOf(fromHeap), -1);
    EXPECT_EQ(messagepool::nextIndex(), 5);
    delete fromHeap;
    delete five;
    Message* again = new Sized<64>;
    EXPECT_EQ(messagepool::blockOf(again), 5);
    delete again;
}

TEST(MessagePoolTest, IndexWrapsToZeroAfterLastBlock)
{
    while (messagepool::nextIndex() != 127) {
        Message* m = new Sized<32>;
        delete m;
    }
    Message* last = new Sized<32>;
    // An allocation in the last block, 127, moves the index to 0.
    EXPECT_EQ(messagepool::blockOf(last), 127);
    EXPECT_EQ(messagepool::nextIndex(), 0);
    delete last;
}

// Destroying gone before the drain drops its three messages, and keep's arrive in posting order.
// The wait is 0 while entries are queued and 0xFFFFFFFF once the queue is empty.
TEST(MessagePumpTest, DeliversInOrderAndCancelsForDestroyedListener)
{
    Recorder keep;
    auto gone = std::make_unique<Recorder>();
    post(&keep, 1);
    post(gone.get(), 100);
    post(&keep, 2);
    post(gone.get(), 101);
    post(gone.get(), 102);
    post(&keep, 3);
    gone.reset();
    EXPECT_EQ(MessagePump::getInstance()->getWaitMilliseconds(0), 0u);
    drain();
    EXPECT_EQ(keep.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MessagePump::getInstance()->getWaitMilliseconds(0), 0xFFFFFFFFu);
}

// A cancelled entry still counts as pending: the wait is 0, and dispatchOne consumes it without
// delivery before reporting an empty queue.
TEST(MessagePumpTest, CancelledEntriesStillKeepTheLoopAwake)
{
    auto r = std::make_unique<Recorder>();
    post(r.get(), 1);
    r.reset();
    EXPECT_EQ(MessagePump::getInstance()->getWaitMilliseconds(0), 0u);
    EXPECT_TRUE(MessagePump::getInstance()->dispatchOne());
    EXPECT_FALSE(MessagePump::getInstance()->dispatchOne());
}

TEST(MessagePumpTest, MessagePostedDuringDispatchArrivesInSamePass)
{
    Recorder r;
    r.onEvent = [&](int v) {
        if (v < 3)
            post(&r, v + 1);
    };
    post(&r, 1);
    drain();
    // Each delivery below 3 posts the next value, and the single drain delivers all three.
    EXPECT_EQ(r.seen, (std::vector<int>{1, 2, 3}));
}

// The exception passes out of onLoop, but the message is still deleted exactly once and the queue
// is left empty.
TEST(MessagePumpTest, ThrowingDispatchDeletesMessageAndPassesException)
{
    struct Counted : Message {
        int* deleted;
        explicit Counted(int* d) : deleted(d) {}
        ~Counted() override { ++*deleted; }
        void dispatch() override { throw std::runtime_error("listener failed"); }
        MessageListener* getListener() override { return nullptr; }
    };
    int deleted = 0;
    MessagePump::getInstance()->post(new Counted(&deleted));
    EXPECT_THROW(drain(), std::runtime_error);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(MessagePump::getInstance()->dispatchOne());
}

// The null entry is skipped, and each remaining listener gets the event.
TEST(MessagePumpTest, NotifiesEveryListenerSkippingNull)
{
    Recorder a, b;
    std::vector<Recorder*> listeners{&a, nullptr, &b};
    postEventToListeners(listeners, &Recorder::handle, Event{9});
    drain();
    EXPECT_EQ(a.seen, std::vector<int>{9});
    EXPECT_EQ(b.seen, std::vector<int>{9});
}

// That makes 4 × 50000 = 200000 messages. Each value encodes its sender: 150007 / 50000 gives
// thread 3, and 150007 % 50000 gives sequence 7. Order is checked per thread only, since threads
// interleave.
TEST(MessagePumpTest, ConcurrentPostersKeepPerThreadOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50000;
    struct Counter : MessageListener {
        std::vector<int> next = std::vector<int>(kThreads, 0);
        int delivered = 0;
        bool inOrder = true;
        void handle(const Event& e)
        {
            int thread = e.value / kPerThread;
            int seq = e.value % kPerThread;
            if (seq != next[thread])
                inOrder = false;
            next[thread] = seq + 1;
            ++delivered;
        }
    } counter;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&counter, t] {
            for (int i = 0; i < kPerThread; ++i)
                postMessage(new TemplateEventMessage<Counter, Event>(&counter, Event{t * kPerThread + i},
                                                                     &Counter::handle));
        });
    }
    // Drain while they post.
    while (counter.delivered < kThreads * kPerThread)
        MessagePump::getInstance()->onLoop();
    for (auto& p : posters)
        p.join();
    // After the join, this drain ensures no message arrives beyond the counted total.
    drain();
    EXPECT_EQ(counter.delivered, kThreads * kPerThread);
    EXPECT_TRUE(counter.inOrder);
}

// Destroying a queue deletes its pending messages without dispatching them.
TEST(MessageQueueTest, ShutdownDeletesWithoutDispatching)
{
    // A queue of its own: the process-wide one lives until exit.
    int dispatched = 0, deleted = 0;
    struct Counted : Message {
        int *dispatched, *deleted;
        Counted(int* a, int* b) : dispatched(a), deleted(b) {}
        ~Counted() override { ++*deleted; }
        void dispatch() override { ++*dispatched; }
        MessageListener* getListener() override { return nullptr; }
    };
    {
        MessageQueue queue;
        queue.post(new Counted(&dispatched, &deleted));
        queue.post(new Counted(&dispatched, &deleted));
    }
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(deleted, 2);
    EXPECT_NE(getMessageQueue(), nullptr);
}

// A failed initialisation is not remembered, so each call retries CoInitialize. After a success,
// later calls skip it, which gives a total of three calls.
TEST(ComTest, InitializesOnceAndRetriesAfterFailure)
{
    // This executable's main thread has not initialised COM before.
    compat::testing::setCoInitializeFails(true);
    int before = compat::testing::coInitializeCallCount();
    EXPECT_FALSE(initializeCom());
    EXPECT_FALSE(initializeCom());
    EXPECT_EQ(compat::testing::coInitializeCallCount(), before + 2);
    compat::testing::setCoInitializeFails(false);
    EXPECT_TRUE(initializeCom());
    EXPECT_TRUE(initializeCom());
    EXPECT_EQ(compat::testing::coInitializeCallCount(), before + 3);
}

} // namespace
