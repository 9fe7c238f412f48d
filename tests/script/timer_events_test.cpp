// Events while the script waits in 432: timers, handlers, missed ticks, pauses,
// the event commands and the saved records.
#include "script/EventManagerCmdExecutor.h"
#include "script/TimerEventCmdExecutor.h"
#include "tests/support/ContextRig.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/temp_dir.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace testsupport;
using E = Expr;

namespace {

// Wires a timer event source and an event manager around the rig: the source follows the pause
// state, is given the manager, and is registered as one of its event types; the command executors
// and two stubs are then added to the decoder.
struct Events {
    explicit Events(ScriptAssembler& code, int ints = 16) : d(builder(code, ints))
    {
        source = boost::make_shared<qel::TimerEventSource>(&d.zet);
        manager = std::make_unique<qel::EventManager>(&d.zet, d.variables.get(), d.decoder.get());
        commands = std::make_unique<qel::EventManagerCmdExecutor>(manager.get());
        d.pauseState.addListener(source.get());
        source->setEventManager(manager.get());
        manager->registerEventType(source);
        timers = std::make_unique<qel::TimerEventCmdExecutor>(manager.get(), source);
        d.decoder->addExecutor(commands.get());
        d.decoder->addExecutor(timers.get());
        d.decoder->addExecutor(&text);
        d.decoder->addExecutor(&blocker);
    }
    ~Events()
    {
        // The source may still hold scheduled timers.
        source->resetContext();
    }
    static ZetBuilder builder(ScriptAssembler& code, int ints)
    {
        ZetBuilder b;
        b.intGroup("i", uint32_t(ints));
        b.code(code);
        return b;
    }
    void run()
    {
        d.decoder->start(0);
        idle();
    }
    void idle() { d.runUntilIdle(1000); }
    // Moves the rig's clock, then runs the decoder until idle, so timers that fall due in that
    // span fire and their handlers run before the next check.
    void after(uint32_t ms)
    {
        d.advance(ms);
        idle();
    }
    int32_t var(uint32_t slot) { return d.variables->getInt(slot); }

    DecoderRig d;
    boost::shared_ptr<qel::TimerEventSource> source;
    std::unique_ptr<qel::EventManager> manager;
    std::unique_ptr<qel::EventManagerCmdExecutor> commands;
    std::unique_ptr<qel::TimerEventCmdExecutor> timers;
    // Collects all script text into text without stopping; the blocker stops at each 900 until it
    // is finished.
    StubExecutor text {{-1}, false};
    StubExecutor blocker {{900}, true};
};

// Timer 1 (delay, interval) with a handler at H, parameters into ints 0 and 1,
// then the wait; the handler's body follows.
void waitWithTimer(ScriptAssembler& a, int32_t delay, int32_t interval, const std::function<void()>& handler)
{
    // Command 465 creates timer 1 with the given delay and interval.
    a.cmd(465, {{0, E::i(1)}, {1, E::i(delay)}, {2, E::i(interval)}});
    // The handler is bound to label H and to timer 1.
    a.cmd(464, {{1, E::label("H")}, {3, E::i(1)}});
    // Binds int 0 and int 1 as the handler's parameters; handlers see the timer id in int 0 and
    // the tick count in int 1.
    a.cmd(435, {{0, E::i(0)}, {0, E::i(1)}});
    a.cmd(467, {{0, E::i(1)}});
    // Events are delivered only during the wait in 432; "done" shows that the script went past it.
    a.cmd(432).text("done").end();
    a.label("H");
    handler();
    // Command 4 ends the handler and returns to the wait.
    a.cmd(4);
}

TEST(TimerEvents, HandlerStopsTheWaitAndTheScriptContinues)
{
    ScriptAssembler a;
    waitWithTimer(a, 100, 100, [&] { a.text("h").cmd(433); });
    Events e(a);
    e.run();
    EXPECT_TRUE(e.manager->isWaiting());
    EXPECT_EQ(e.text.text, "");
    // After one interval the handler writes h and its 433 ends the wait, so "done" follows, the
    // manager goes Off and exactly one stop is recorded.
    e.after(100);
    EXPECT_EQ(e.text.text, "hdone");
    EXPECT_EQ(e.var(0), 1);
    EXPECT_EQ(e.var(1), 1);
    EXPECT_EQ(e.manager->getState(), qel::EventManager::Off);
    EXPECT_EQ(e.d.stops.stops, std::vector<bool> {true});
}

TEST(TimerEvents, MissedTicksArriveAsOneEvent)
{
    ScriptAssembler a;
    waitWithTimer(a, 100, 100, [&] { a.text("h").cmd(900); });
    Events e(a);
    e.run();
    e.after(100);
    EXPECT_EQ(e.text.text, "h");
    ASSERT_TRUE(e.blocker.running());
    // While the handler is held at 900, three more intervals pass; they are counted as missed and
    // not queued one by one.
    for (int i = 0; i < 3; ++i)
        e.after(100);
    EXPECT_EQ(e.source->findTimer(1)->getMissed(), 3);
    // When the held handler finishes, the next event arrives at once and carries the three ticks
    // as its count; the handler then stops at 900 again.
    e.blocker.finish();
    e.idle();
    EXPECT_EQ(e.text.text, "hh");
    EXPECT_EQ(e.var(1), 3);
    e.blocker.finish();
    e.idle();
    // With nothing missed, the next firing carries a count of 1 again.
    e.after(100);
    EXPECT_EQ(e.text.text, "hhh");
    EXPECT_EQ(e.var(1), 1);
}

TEST(TimerEvents, LateTickIsDeliveredWithTheNextFiring)
{
    ScriptAssembler a;
    waitWithTimer(a, 100, 100, [&] { a.text("h"); });
    Events e(a);
    e.run();
    // A single jump of 250 ms leaves one tick counted as missed and runs no handler yet; the next
    // firing delivers it together with its own tick, giving a count of 2.
    e.after(250);
    EXPECT_EQ(e.text.text, "");
    EXPECT_EQ(e.source->findTimer(1)->getMissed(), 1);
    e.after(100);
    EXPECT_EQ(e.text.text, "h");
    EXPECT_EQ(e.var(1), 2);
}

TEST(TimerEvents, OneShotFiresOnceAndIsLostWhileOff)
{
    ScriptAssembler a;
    // An interval of 0 makes a one-shot timer: it fires once, stops, and nothing follows in the
    // next 500 ms.
    waitWithTimer(a, 50, 0, [&] { a.text("h"); });
    Events e(a);
    e.run();
    e.after(50);
    EXPECT_EQ(e.text.text, "h");
    EXPECT_FALSE(e.source->findTimer(1)->isRunning());
    e.after(500);
    EXPECT_EQ(e.text.text, "h");

    ScriptAssembler b;
    // There is no 432 here, so the manager is off when the one-shot fires; the event is dropped,
    // leaving the queue empty and the handler unrun.
    b.cmd(465, {{0, E::i(2)}, {1, E::i(50)}}).cmd(464, {{1, E::label("H")}, {3, E::i(2)}}).cmd(467, {{0, E::i(2)}});
    b.cmd(900).end().label("H").text("h").cmd(4);
    Events off(b);
    off.run();
    off.after(60);
    EXPECT_FALSE(off.source->findTimer(2)->isRunning());
    EXPECT_TRUE(off.manager->isQueueEmpty());
    EXPECT_EQ(off.text.text, "");
}

TEST(TimerEvents, HandlersNeedTheirTimerAndLeaveWithIt)
{
    ScriptAssembler a;
    // Timer 7 does not exist, so this handler is not added.
    a.cmd(464, {{1, E::i(0)}, {3, E::i(7)}});
    // Tag 0 gives the handler its id, here 55.
    a.cmd(465, {{0, E::i(1)}, {2, E::i(100)}}).cmd(464, {{0, E::i(55)}, {1, E::i(0)}, {3, E::i(1)}});
    // The first of these takes the automatic id 1 << 30; the repeated id 55 is not added, so two
    // handlers remain.
    a.cmd(464, {{1, E::i(0)}, {3, E::i(1)}}).cmd(464, {{0, E::i(55)}, {1, E::i(0)}, {3, E::i(1)}});
    a.cmd(900);
    // Creating timer 1 again removes its handlers, and the negative delay and interval are stored
    // as 0.
    a.cmd(465, {{0, E::i(1)}, {1, E::i(-5)}, {2, E::i(-7)}}).cmd(900).end();
    Events e(a);
    e.run();
    ASSERT_EQ(e.manager->getHandlerCount(), 2u);
    EXPECT_EQ(e.manager->getHandlers()[0].first, 55);
    EXPECT_EQ(e.manager->getHandlers()[1].first, 1 << 30);
    e.blocker.finish();
    e.idle();
    EXPECT_EQ(e.manager->getHandlerCount(), 0u);
    EXPECT_EQ(e.source->findTimer(1)->getDelayMs(), 0);
    EXPECT_EQ(e.source->findTimer(1)->getIntervalMs(), 0);
}

TEST(TimerEvents, TimerSelections)
{
    ScriptAssembler a;
    for (int id = 1; id <= 5; ++id)
        a.cmd(465, {{0, E::i(id)}, {1, E::i(1000)}, {2, E::i(1000)}});
    // 467 with only tag 2 starts timers 2 to 4; the next 467, with tags 1 and 2, leaves only
    // timers 2 and 4 running.
    a.cmd(467, {{2, E::i(4)}}).cmd(900);
    a.cmd(467, {{1, E::i(2)}, {2, E::i(4)}}).cmd(900);
    // This 468 leaves every timer stopped, and the 467 and 468 after it change nothing.
    a.cmd(468, {{0, E::i(3)}}).cmd(900);
    a.cmd(467, {{3, E::i(1)}}).cmd(468, {{1, E::i(1)}, {2, E::i(2)}, {2, E::i(5)}}).cmd(900);
    // 466 with tag 0 deletes only timer 4; with tag 3 set to 0 it deletes nothing, and with tag 3
    // set to 1 it deletes every timer.
    a.cmd(466, {{0, E::i(4)}}).cmd(900);
    a.cmd(466, {{3, E::i(0)}}).cmd(900);
    a.cmd(466, {{3, E::i(1)}}).end();
    Events e(a);
    e.run();
    // Encodes timers 1 to 5 as R for running, s for stopped and - for deleted.
    auto running = [&] {
        std::string s;
        for (int id = 1; id <= 5; ++id)
            s += !e.source->findTimer(id) ? '-' : e.source->findTimer(id)->isRunning() ? 'R' : 's';
        return s;
    };
    EXPECT_EQ(running(), "sssss");
    auto next = [&] {
        e.blocker.finish();
        e.idle();
    };
    next();
    EXPECT_EQ(running(), "sRRRs");
    next();
    EXPECT_EQ(running(), "sRsRs");
    next();
    EXPECT_EQ(running(), "sssss");
    next();
    EXPECT_EQ(running(), "sss-s");
    next();
    EXPECT_EQ(running(), "sss-s");
    next();
    EXPECT_EQ(e.source->getTimerCount(), 0u);
}

TEST(TimerEvents, PauseKeepsTheTimeLeft)
{
    ScriptAssembler a;
    waitWithTimer(a, 1000, 1000, [&] { a.text("h"); });
    Events e(a);
    e.run();
    // 500 ms of the first second pass before the pause; time while paused does not count, so after
    // resuming, the tick needs exactly the remaining 500 ms and arrives with a count of 1.
    e.after(500);
    e.d.pauseState.pause();
    e.idle();
    EXPECT_EQ(e.manager->getState(), qel::EventManager::Paused);
    e.after(3000);
    EXPECT_EQ(e.text.text, "");
    e.d.pauseState.resume();
    e.idle();
    e.after(499);
    EXPECT_EQ(e.text.text, "");
    e.after(1);
    EXPECT_EQ(e.text.text, "h");
    EXPECT_EQ(e.var(1), 1);
}

TEST(EventCommands, RemoveHandlersAndBindParameters)
{
    ScriptAssembler a;
    a.cmd(465, {{0, E::i(1)}});
    for (int id : {5, 10, 15, 20, 25})
        a.cmd(464, {{0, E::i(id)}, {1, E::i(0)}, {3, E::i(1)}});
    // With only tag 3 this 434 removes nothing; the next one, with tags 2 and 3, removes ids 10 to
    // 20.
    a.cmd(434, {{3, E::i(20)}}).cmd(900);
    a.cmd(434, {{2, E::i(10)}, {3, E::i(20)}}).cmd(900);
    // Tag 0 removes the single handler with id 25, and tag 1 then removes all of them.
    a.cmd(434, {{0, E::i(25)}}).cmd(900);
    a.cmd(434, {{1, E::i(1)}}).cmd(900);
    std::vector<Param> bind;
    for (int i = 0; i < 8; ++i)
        bind.push_back({0, E::i(i + 2)});
    a.cmd(435, bind).end();
    Events e(a);
    e.run();
    auto ids = [&] {
        std::vector<int32_t> v;
        for (const auto& h : e.manager->getHandlers())
            v.push_back(h.first);
        return v;
    };
    EXPECT_EQ(ids(), (std::vector<int32_t> {5, 10, 15, 20, 25}));
    e.blocker.finish();
    e.idle();
    EXPECT_EQ(ids(), (std::vector<int32_t> {5, 25}));
    e.blocker.finish();
    e.idle();
    EXPECT_EQ(ids(), (std::vector<int32_t> {5}));
    e.blocker.finish();
    e.idle();
    EXPECT_TRUE(ids().empty());
    // With no handlers left, automatic ids start over at 1 << 30.
    EXPECT_EQ(e.manager->nextHandlerId(), 1 << 30);
    e.blocker.finish();
    e.idle();
    // The eight binds name ints 2 to 9, and the first six parameter variables are checked against
    // them.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(e.manager->getParameterVariable(i).slot, uint32_t(i + 2));
}

TEST(EventCommands, WaitWithoutHandlersEndsOnlyByAReset)
{
    TempDir dir;
    ScriptAssembler a;
    a.cmd(432).text("after").end();
    Events e(a);
    ContextRig rig(dir.path().string(),
                   {{"Decoder", e.d.decoder.get()}, {"EventManager", e.manager.get()}}, 0, &e.d.zet,
                   e.d.variables.get());
    e.run();
    // With no handler, time alone never ends this wait; only the context reset does, and it moves
    // the decoder off 432 without running the text that follows.
    e.after(10000);
    EXPECT_TRUE(e.manager->isWaiting());
    EXPECT_EQ(e.d.decoder->getCurrentCode(), 432);
    rig.manager->resetAll();
    EXPECT_EQ(e.manager->getState(), qel::EventManager::Off);
    EXPECT_NE(e.d.decoder->getCurrentCode(), 432);
    EXPECT_EQ(e.text.text, "");
}

TEST(EventCommands, SecondWaitWhileWaitingKeepsWaiting)
{
    ScriptAssembler a;
    a.cmd(432).text("after").end();
    Events e(a);
    // The manager is already waiting when 432 runs, so no stop is recorded and the wait goes on.
    e.manager->setState(qel::EventManager::Waiting);
    e.run();
    EXPECT_TRUE(e.d.stops.stops.empty());
    EXPECT_EQ(e.d.decoder->getCurrentCode(), 432);
    EXPECT_TRUE(e.manager->isWaiting());
    EXPECT_EQ(e.text.text, "");
}

class EventContextTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(EventContextTest, GameSavedWhileWaitingLoadsWaiting)
{
    ScriptAssembler a;
    waitWithTimer(a, 100, 100, [&] { a.text("h"); });
    Events e(a);
    ContextRig rig(dir.path().string(),
                   {{"Decoder", e.d.decoder.get()},
                    {"ExecSpeed", e.d.execSpeed.get()},
                    {"TimerEventSource", e.source.get()},
                    {"EventManager", e.manager.get()}},
                   0, &e.d.zet, e.d.variables.get());
    e.run();
    e.after(100);
    EXPECT_EQ(e.text.text, "h");
    // This is 30 ms after the first firing, so 70 ms remain until the next tick in the saved
    // state.
    e.d.advance(30);
    e.d.pass(); // the timer manager's time moves on every main-loop pass
    rig.manager->takeSnapshot();
    std::string saved = rig.snapshotBytes();
    ASSERT_TRUE(rig.manager->saveContextFile((dir / "w.kzd").string()));

    // Elsewhere: the timer removed, the wait ended.
    e.source->removeAllTimers();
    e.commands->abortCommand();
    e.idle();
    ASSERT_TRUE(rig.manager->loadContextFile((dir / "w.kzd").string()));
    // The snapshot taken after loading matches the saved one byte for byte.
    EXPECT_EQ(rig.snapshotBytes(), saved);
    e.idle();
    EXPECT_TRUE(e.manager->isWaiting());
    EXPECT_EQ(e.manager->getHandlerCount(), 1u);
    // The next tick comes exactly 70 ms after the load: nothing at 69 ms, one more h at 70 ms.
    e.after(69);
    EXPECT_EQ(e.text.text, "h");
    e.after(1);
    EXPECT_EQ(e.text.text, "hh");
}

TEST_F(EventContextTest, TimerSavedAndLoadedWhilePausedKeepsItsTimeLeft)
{
    ScriptAssembler a;
    waitWithTimer(a, 1000, 1000, [&] { a.text("h"); });
    Events e(a);
    ContextRig rig(dir.path().string(),
                   {{"Decoder", e.d.decoder.get()},
                    {"ExecSpeed", e.d.execSpeed.get()},
                    {"TimerEventSource", e.source.get()},
                    {"EventManager", e.manager.get()}},
                   0, &e.d.zet, e.d.variables.get());
    e.run();
    // 400 ms run before the pause, which leaves 600 ms; the pause spans the save, a 5000 ms gap,
    // the load and another 5000 ms, and none of that time counts.
    e.after(400);
    e.d.pauseState.pause();
    e.idle();
    e.after(5000);
    rig.manager->takeSnapshot();
    ASSERT_TRUE(rig.manager->saveContextFile((dir / "p.kzd").string()));
    e.after(5000);
    ASSERT_TRUE(rig.manager->loadContextFile((dir / "p.kzd").string()));
    e.idle();
    e.after(5000);
    EXPECT_EQ(e.text.text, "");
    e.d.pauseState.resume();
    e.idle();
    e.after(599);
    EXPECT_EQ(e.text.text, "");
    e.after(1);
    EXPECT_EQ(e.text.text, "h");
}

TEST_F(EventContextTest, RecordsRoundTripAndBadRecordsFail)
{
    ScriptAssembler a;
    a.cmd(900).end().label("H").text("h").cmd(4);
    Events e(a);
    // Timer 3 is fixed-rate with a 200 ms delay and a 100 ms interval; timer 1 has a negative
    // delay, which reads back as 0 after the load.
    e.source->createTimer(3, 200, 100, true);
    e.source->createTimer(1, -10, 50, false);
    e.source->startTimer(3);
    e.manager->addHandler(e.source->createHandler(a.labelOffset("H"), 2, 3), 77);
    // The manager is saved while paused with one queued event; it loads as Waiting, with that
    // event still queued.
    e.manager->setState(qel::EventManager::Paused);
    e.manager->postEvent(boost::make_shared<qel::TimerEvent>(3, 4));

    nuvo::io::ByteArrayOutputStream out;
    e.source->saveContext(out);
    e.manager->saveContext(out);
    // Both records go into one stream, source first, because the manager's handlers refer to the
    // source's timers.
    std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());

    Events f(a);
    {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        ASSERT_TRUE(f.source->loadContext(in));
        ASSERT_TRUE(f.manager->loadContext(in));
        EXPECT_EQ(in.remaining(), 0u);
    }
    EXPECT_EQ(f.manager->getState(), qel::EventManager::Waiting);
    ASSERT_EQ(f.source->getTimerCount(), 2u);
    EXPECT_TRUE(f.source->findTimer(3)->isRunning());
    EXPECT_TRUE(f.source->findTimer(3)->isFixedRate());
    EXPECT_FALSE(f.source->findTimer(1)->isRunning());
    EXPECT_EQ(f.source->findTimer(1)->getDelayMs(), 0);
    ASSERT_EQ(f.manager->getHandlerCount(), 1u);
    EXPECT_EQ(f.manager->getHandlers()[0].first, 77);
    EXPECT_EQ(f.manager->getQueueSize(), 1u);

    // Every cut throws a format error.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Events g(a);
        nuvo::io::MemoryInputStream in(bytes.data(), cut);
        EXPECT_THROW(
            {
                if (g.source->loadContext(in))
                    g.manager->loadContext(in);
            },
            nuvo::io::IOFormatException)
            << cut;
    }

    // A handler for a timer that is not there loads false.
    Events h(a);
    nuvo::io::ByteArrayOutputStream noTimers;
    h.source->saveContext(noTimers);
    std::string bad(reinterpret_cast<const char*>(noTimers.data()), noTimers.size());
    nuvo::io::ByteArrayOutputStream managerOnly;
    e.manager->saveContext(managerOnly);
    bad.append(reinterpret_cast<const char*>(managerOnly.data()), managerOnly.size());
    nuvo::io::MemoryInputStream in(bad.data(), bad.size());
    ASSERT_TRUE(h.source->loadContext(in));
    // A handler whose timer is missing makes the load return false instead of throwing.
    EXPECT_FALSE(h.manager->loadContext(in));
    e.source->resetContext();
}

} // namespace
