// The event manager: handlers and ids, dispatch one event at a time, parameter
// bindings and the "EvMg" record.
#include "script/EventManager.h"
#include "tests/support/ScriptRig.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/InputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/OutputStream.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class TestEvent : public qel::ManagedEvent {
public:
    explicit TestEvent(int32_t key, int32_t extra = 0) : key(key), extra(extra) {}
    std::string getTypeName() const override { return "TEST"; }
    // Parameter 0 is the key, parameter 1 is the extra value, and any other index i gives 100 + i,
    // for example 102 for i = 2.
    int32_t getParam(int i) const override { return i == 0 ? key : i == 1 ? extra : 100 + i; }
    int32_t key;
    int32_t extra;
};

class TestHandler : public qel::ManagedEventHandlerBase {
public:
    TestHandler(int32_t position, int32_t count, int32_t key) : ManagedEventHandlerBase(position, count), key(key) {}
    std::string getTypeName() const override { return "TEST"; }
    // Accepts only TestEvents whose key equals the handler's key.
    bool accepts(const qel::ManagedEvent& e) const override
    {
        auto* t = dynamic_cast<const TestEvent*>(&e);
        return t && t->key == key;
    }
    // Counts bindings so tests can see which handler an event was bound to.
    void bindEvent(const qel::ManagedEventPtr&) override { ++bound; }
    int32_t key;
    int bound = 0;
};

class TestType : public qel::ManagedEventType {
public:
    std::string getTypeName() const override { return "TEST"; }
    void saveEvent(nuvo::io::OutputStream& out, const qel::ManagedEvent& e) override
    {
        // An event is stored as two int32 values, key then extra, and loadEvent reads them back in
        // the same order.
        nuvo::io::writeInt32(out, e.getParam(0));
        nuvo::io::writeInt32(out, e.getParam(1));
    }
    qel::ManagedEventPtr loadEvent(nuvo::io::InputStream& in) override
    {
        // The key is read into a local first because the order in which function arguments are
        // evaluated is unspecified.
        int32_t key = nuvo::io::readInt32(in);
        return boost::make_shared<TestEvent>(key, nuvo::io::readInt32(in));
    }
    void saveHandler(nuvo::io::OutputStream& out, const qel::ManagedEventHandler& h) override
    {
        auto& t = dynamic_cast<const TestHandler&>(h);
        nuvo::io::writeInt32(out, t.getCodePosition());
        nuvo::io::writeInt32(out, t.getActivationCount());
        nuvo::io::writeInt32(out, t.key);
    }
    qel::ManagedEventHandlerPtr loadHandler(nuvo::io::InputStream& in) override
    {
        // Position and count are read into locals for the same reason, which keeps the order
        // position, count, key that saveHandler writes.
        int32_t pos = nuvo::io::readInt32(in);
        int32_t count = nuvo::io::readInt32(in);
        return boost::make_shared<TestHandler>(pos, count, nuvo::io::readInt32(in));
    }
    void onDispatchStateChanged() override { ++notified; }
    int notified = 0;
};

// Stands for the waiting command 432.
class Caller : public qel::EventHandlerCaller {
public:
    bool hasWaitingCommand() const override { return waiting; }
    // Recording the call and clearing waiting means no further handler can be called until
    // returnToWait sets waiting again.
    void callHandler(int32_t position) override
    {
        calls.push_back(position);
        waiting = false;
    }
    bool waiting = true;
    std::vector<int32_t> calls;
};

ZetBuilder scenario()
{
    ZetBuilder b;
    b.intGroup("I", 8);
    // Sixty-four zero bytes make up the scenario's code.
    b.code(std::string(64, '\0'));
    return b;
}

class EventManagerTest : public ::testing::Test {
protected:
    ScriptRig script {scenario()};
    qel::EventManager manager {&script.zet, script.variables.get(), nullptr};
    boost::shared_ptr<TestType> type = boost::make_shared<TestType>();
    Caller caller;

    void SetUp() override
    {
        // The type must be registered for TEST handlers and events to be saved and loaded.
        // BadRecordsLoadFalse shows a load failing without it.
        manager.registerEventType(type);
        manager.setHandlerCaller(&caller);
    }
    boost::shared_ptr<TestHandler> add(int32_t position, int32_t count, int32_t key)
    {
        auto h = boost::make_shared<TestHandler>(position, count, key);
        // Uses the manager's next id, so handlers added this way get 1 << 30, then (1 << 30) + 1,
        // and so on.
        manager.addHandler(h, manager.nextHandlerId());
        return h;
    }
    // The handler's code returned to the waiting command.
    void returnToWait()
    {
        caller.waiting = true;
        manager.resumeDispatch();
    }
    std::string record()
    {
        nuvo::io::ByteArrayOutputStream out;
        manager.saveContext(out);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
};

TEST_F(EventManagerTest, HandlerIdsAndRemoval)
{
    EXPECT_EQ(manager.nextHandlerId(), 1 << 30);
    manager.removeAllHandlers();
    add(10, 0, 1);
    add(11, 0, 1);
    auto third = add(12, 0, 2);
    EXPECT_EQ(manager.getHandlers()[2].first, (1 << 30) + 2);
    // Adding at an existing id replaces that handler, and a null handler is ignored, so the count
    // stays 3.
    manager.addHandler(boost::make_shared<TestHandler>(13, 0, 1), (1 << 30) + 1);
    manager.addHandler(nullptr, 5);
    EXPECT_EQ(manager.getHandlerCount(), 3u);
    manager.removeHandlerById((1 << 30) + 1);
    manager.removeHandler(third.get());
    EXPECT_EQ(manager.getHandlerCount(), 1u);
    // Removals do not rewind the id counter.
    EXPECT_EQ(manager.nextHandlerId(), (1 << 30) + 3);
    // The range is inclusive: equal bounds of 1 << 30 remove the one handler left. With no
    // handlers left, the counter starts again at 1 << 30.
    manager.removeHandlersInRange(1 << 30, 1 << 30);
    EXPECT_EQ(manager.getHandlerCount(), 0u);
    EXPECT_EQ(manager.nextHandlerId(), 1 << 30);

    // The counter wraps without signed overflow.
    for (int i = 0; i < 3; ++i)
        manager.addHandler(boost::make_shared<TestHandler>(1, 0, 1), manager.nextHandlerId());
    // Removing ids (1 << 30) + 1 through (1 << 30) + 2 leaves only the first handler.
    manager.removeHandlersInRange((1 << 30) + 1, (1 << 30) + 2);
    EXPECT_EQ(manager.getHandlerCount(), 1u);
}

TEST_F(EventManagerTest, FirstAcceptingHandlerIsCalledOneEventAtATime)
{
    auto first = add(20, 0, 7);
    auto second = add(30, 0, 7);
    manager.setState(qel::EventManager::Waiting);
    // Of the two handlers for key 7, only the first, at 20, is called and bound.
    manager.postEvent(boost::make_shared<TestEvent>(7));
    manager.postEvent(boost::make_shared<TestEvent>(9)); // nobody accepts
    manager.postEvent(boost::make_shared<TestEvent>(7));
    manager.dispatchEvents();
    EXPECT_EQ(caller.calls, std::vector<int32_t> {20});
    EXPECT_EQ(manager.getState(), qel::EventManager::InHandler);
    // One event is dispatched per handler call, and the other two stay queued.
    EXPECT_EQ(manager.getQueueSize(), 2u);
    EXPECT_EQ(first->bound, 1);
    EXPECT_EQ(second->bound, 0);

    // Posted while the handler runs: dispatched after it returns.
    manager.postEvent(boost::make_shared<TestEvent>(7));
    // Returning drops event 9, which nobody accepts, and dispatches the next 7 to handler 20,
    // leaving one event queued.
    returnToWait();
    EXPECT_EQ(caller.calls, (std::vector<int32_t> {20, 20}));
    EXPECT_EQ(manager.getQueueSize(), 1u);
    returnToWait();
    // The last return finds the queue empty and leaves the manager at Waiting.
    returnToWait();
    EXPECT_EQ(caller.calls.size(), 3u);
    EXPECT_EQ(manager.getState(), qel::EventManager::Waiting);
}

TEST_F(EventManagerTest, ActivationCountsAndStopRequest)
{
    // An activation count of 2 removes the handler after two calls, and a count of 0 sets no
    // limit.
    auto twice = add(40, 2, 1);
    auto always = add(50, 0, 2);
    manager.setState(qel::EventManager::Waiting);
    for (int i = 0; i < 3; ++i) {
        manager.postEvent(boost::make_shared<TestEvent>(1));
        manager.postEvent(boost::make_shared<TestEvent>(2));
    }
    manager.dispatchEvents();
    for (int i = 0; i < 6; ++i)
        returnToWait();
    // The third key-1 event finds no handler left, so the calls are 40 and 50 twice, then 50 once.
    EXPECT_EQ(caller.calls, (std::vector<int32_t> {40, 50, 40, 50, 50}));
    EXPECT_EQ(manager.getHandlerCount(), 1u);

    // An event posted while off is lost.
    manager.setState(qel::EventManager::Off);
    manager.postEvent(boost::make_shared<TestEvent>(2));
    EXPECT_TRUE(manager.isQueueEmpty());

    manager.setState(qel::EventManager::Waiting);
    manager.postEvent(boost::make_shared<TestEvent>(2));
    manager.postEvent(boost::make_shared<TestEvent>(2));
    manager.dispatchEvents();
    // A stop requested while a handler runs turns the manager Off when the handler returns and
    // drops the second queued event.
    manager.setStopRequested(true);
    returnToWait();
    EXPECT_EQ(manager.getState(), qel::EventManager::Off);
    EXPECT_TRUE(manager.isQueueEmpty());
}

TEST_F(EventManagerTest, ParametersReachTheBoundVariables)
{
    auto& vars = *script.variables;
    auto& autos = vars.getAutoVariables();
    autos.enterFrame(-1, 4);
    const uint64_t frame = autos.getCurrentFrameId();
    manager.setParameterVariable(0, {qel::VariableRef::Int, 2, 0});
    // Parameter 1 is bound to auto slot 1 of this frame, named by its id, not to whichever frame
    // is current at dispatch.
    manager.setParameterVariable(1, {qel::VariableRef::Int, qel::kAutoSlotBit | 1, frame});
    autos.enterFrame(-1, 4); // another frame is current
    vars.setInt(3, -5);
    add(60, 0, 4);
    manager.setState(qel::EventManager::Waiting);
    manager.postEvent(boost::make_shared<TestEvent>(4, 44));
    manager.dispatchEvents();
    // Key 4 reaches global int 2, while extra 44 goes to the bound frame's slot 1, not to slot 1
    // of the current frame.
    EXPECT_EQ(vars.getInt(2), 4);
    EXPECT_EQ(vars.getInt(3), -5);
    EXPECT_EQ(vars.getInt(qel::kAutoSlotBit | 1), 0);
    autos.leaveFrame(-1);
    EXPECT_EQ(vars.getInt(qel::kAutoSlotBit | 1), 44);
}

TEST_F(EventManagerTest, ResetEndsEverything)
{
    add(1, 0, 1);
    manager.setParameterVariable(0, {qel::VariableRef::Int, 2, 0});
    manager.setState(qel::EventManager::Waiting);
    manager.postEvent(boost::make_shared<TestEvent>(3));
    int notified = type->notified;
    // Reset turns the manager Off, notifies the type, and clears the queue, the handlers, the
    // parameter bindings and the id counter.
    EXPECT_TRUE(manager.resetContext());
    EXPECT_EQ(manager.getState(), qel::EventManager::Off);
    EXPECT_GT(type->notified, notified);
    EXPECT_TRUE(manager.isQueueEmpty());
    EXPECT_EQ(manager.getHandlerCount(), 0u);
    EXPECT_EQ(manager.getParameterVariable(0).kind, uint32_t(qel::VariableRef::None));
    EXPECT_EQ(manager.nextHandlerId(), 1 << 30);
}

TEST_F(EventManagerTest, RecordRoundTrips)
{
    add(5, 2, 1);
    add(6, 0, 2);
    manager.setParameterVariable(0, {qel::VariableRef::Int, 1, 0});
    manager.setState(qel::EventManager::Paused);
    manager.postEvent(boost::make_shared<TestEvent>(9, 3));
    std::string saved = record();
    // The record opens with an 8-byte header beginning with EvMg.
    EXPECT_EQ(saved.substr(0, 8), std::string("EvMg\x02\0\0\0", 8));

    // With no waiting command, the loaded manager cannot call a handler, so the queued event is
    // still there to count.
    caller.waiting = false;
    qel::EventManager other(&script.zet, script.variables.get(), nullptr);
    other.registerEventType(type);
    other.setHandlerCaller(&caller);
    nuvo::io::MemoryInputStream in(saved.data(), saved.size());
    ASSERT_TRUE(other.loadContext(in));
    EXPECT_EQ(in.remaining(), 0u);
    // A manager saved while Paused loads as Waiting.
    EXPECT_EQ(other.getState(), qel::EventManager::Waiting);
    EXPECT_EQ(other.getHandlerCount(), 2u);
    // Ids and the counter come back as saved: the second handler keeps (1 << 30) + 1, and the next
    // id is (1 << 30) + 2.
    EXPECT_EQ(other.getHandlers()[1].first, (1 << 30) + 1);
    EXPECT_EQ(other.getQueueSize(), 1u);
    EXPECT_EQ(other.getParameterVariable(0).slot, 1u);
    EXPECT_EQ(other.nextHandlerId(), (1 << 30) + 2);

    // Every cut throws a format error.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        // Each prefix gets a fresh manager, so no earlier partial load can affect it.
        qel::EventManager m(&script.zet, script.variables.get(), nullptr);
        m.registerEventType(type);
        nuvo::io::MemoryInputStream shortIn(saved.data(), cut);
        EXPECT_THROW(m.loadContext(shortIn), nuvo::io::IOFormatException) << cut;
    }
}

TEST_F(EventManagerTest, BadRecordsLoadFalse)
{
    add(5, 0, 1);
    std::string saved = record();
    {
        qel::EventManager m(&script.zet, script.variables.get(), nullptr);
        nuvo::io::MemoryInputStream in(saved.data(), saved.size());
        EXPECT_FALSE(m.loadContext(in)); // the handler's type is not registered
    }
    auto patched = [&](size_t at, char v) {
        std::string s = saved;
        s[at] = v;
        qel::EventManager m(&script.zet, script.variables.get(), nullptr);
        m.registerEventType(type);
        nuvo::io::MemoryInputStream in(s.data(), s.size());
        return m.loadContext(in);
    };
    // Changing the first header byte makes the load fail.
    EXPECT_FALSE(patched(0, 'X'));
    EXPECT_FALSE(patched(4, 4)); // state 4
    // The parameter count sits after the handlers and the empty queue.
    size_t countAt = saved.size() - 6 * 8 - 4;
    // The record ends with six parameter entries of 8 bytes each, preceded by a 4-byte count. In
    // an N-byte record the count starts at N - 52.
    ASSERT_EQ(saved[countAt], 6);
    // A count of 5 fails the load, while the original 6 loads.
    EXPECT_FALSE(patched(countAt, 5));
    EXPECT_TRUE(patched(countAt, 6));
}

} // namespace
