// Pause state, execution speed and the read-text bit set.
#include "platform/core/Message.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/BitSet.h"
#include "script/ExecSpeed.h"
#include "script/PauseState.h"

#include <gtest/gtest.h>

#include <functional>

using qel::BitSet;
using qel::ExecSpeed;
using qel::ExecSpeedMode;
using nuvo::io::ByteArrayOutputStream;
using nuvo::io::MemoryInputStream;

namespace {

// Runs one pass of the shared message pump. Listener events are posted to it and only delivered
// when it runs, so each test pumps first to drain messages queued by earlier tests.
void pump()
{
    nuvo::core::MessagePump::getInstance()->onLoop();
}

class PauseRecorder : public qel::PauseListener {
public:
    void pause(const qel::PauseEvent& e) override { kinds.push_back(e.kind); }
    // Adding 10 keeps resume entries apart from pause entries in the same list.
    void resume(const qel::PauseEvent& e) override { kinds.push_back(e.kind + 10); }
    std::vector<int> kinds; // 0 pause, 11 resume
};

class SpeedRecorder : public qel::ExecSpeedListener {
public:
    // Both callbacks append to one list, so the tests see the order in which the two kinds of
    // event arrive.
    void onExecSpeedChanged(const qel::ExecSpeedEvent& e) override { kinds.push_back(e.kind); }
    void onReadStateChanged(const qel::ExecSpeedEvent& e) override { kinds.push_back(e.kind); }
    std::vector<int> kinds; // 0 speed changed, 1 read state changed
};

std::string bytesOf(const ByteArrayOutputStream& out)
{
    // Copies exactly out.size() bytes, so NUL bytes in a record are kept.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

} // namespace

TEST(PauseState, EventsArriveOnALaterPass)
{
    pump();
    qel::PauseState state;
    PauseRecorder a, b;
    state.addListener(&a);
    // Adding the same listener twice, and adding a null pointer, must not produce extra or faulty
    // deliveries. a still receives a single pause below.
    state.addListener(&a);
    state.addListener(nullptr);
    state.addListener(&b);
    // The pause count goes 1, 2 and back to 1, so only the first transition into the paused state
    // yields an event.
    state.pause();
    state.pause();
    state.resume();
    // Nothing is delivered synchronously; the calls above only queue messages.
    EXPECT_TRUE(a.kinds.empty());
    pump();
    EXPECT_EQ(a.kinds, std::vector<int>{0});
    EXPECT_EQ(b.kinds, std::vector<int>{0});
    EXPECT_TRUE(state.isPaused());
    // Dropping the count from 1 to 0 posts the resume.
    state.resume();
    pump();
    EXPECT_EQ(a.kinds, (std::vector<int>{0, 11}));
    state.resume(); // below zero: no event
    state.pause();  // back to zero: no event
    pump();
    EXPECT_EQ(a.kinds, (std::vector<int>{0, 11}));
    // The count ends at zero: -1 after the extra resume, then back up after the pause.
    EXPECT_EQ(state.getPauseCount(), 0);
}

TEST(PauseState, DestroyedListenerGetsNothing)
{
    pump();
    qel::PauseState state;
    PauseRecorder kept;
    {
        PauseRecorder gone;
        state.addListener(&kept);
        state.addListener(&gone);
        // A pause is queued for gone, which then goes out of scope before the pump runs.
        state.pause();
    }
    pump();
    // Only kept receives the pause; the message queued for the destroyed listener is not
    // delivered.
    EXPECT_EQ(kept.kinds, std::vector<int>{0});
}

namespace {

struct Speed {
    // bits is declared before speed, so it is constructed first and &bits points to a built set.
    // With 8 bits, only texts 0 to 7 can be marked read.
    Speed() : bits(8), speed(&bits)
    {
        pump();
        // The constructor pumps before attaching the recorder, so events left by earlier tests do
        // not appear in its list.
        speed.addListener(&events);
    }
    // Delivers the queued events and answers them, clearing the record.
    std::vector<int> take()
    {
        pump();
        std::vector<int> k = std::move(events.kinds);
        // A moved-from vector has a valid but unspecified state, so clearing it guarantees the
        // next recording starts empty.
        events.kinds.clear();
        return k;
    }
    BitSet bits;
    ExecSpeed speed;
    SpeedRecorder events;
};

} // namespace

TEST(ExecSpeed, Transitions)
{
    struct Row {
        const char* name;
        std::function<void(Speed&)> setup;
        std::function<void(Speed&)> action;
        ExecSpeedMode mode;
        std::vector<int> events;
    };
    // Helpers that reach a starting mode. readText marks text 1 read. autoMode reaches Auto by
    // entering read text 1 with auto start on. onMode reaches On via startSkip on read text 1.
    // forcedMode reaches Forced. Event codes are 0 for a speed change and 1 for a read-state
    // change. For example, "Auto, unread text" yields {0, 1}.
    auto readText = [](Speed& s) { s.bits.set(1); };
    auto autoMode = [](Speed& s) {
        s.bits.set(1);
        s.speed.setAutoStart(true);
        s.speed.setCurrentText(1);
    };
    auto onMode = [](Speed& s) {
        s.bits.set(1);
        s.speed.setCurrentText(1);
        s.speed.startSkip();
    };
    auto forcedMode = [](Speed& s) { s.speed.startForced(); };
    const Row rows[] = {
        {"Off, read text with auto start: Auto", [](Speed& s) { s.bits.set(1); s.speed.setAutoStart(true); },
         [](Speed& s) { s.speed.setCurrentText(1); }, ExecSpeedMode::Auto, {1, 0}},
        {"Off, read text without auto start: Off", readText, [](Speed& s) { s.speed.setCurrentText(1); },
         ExecSpeedMode::Off, {1}},
        {"Off, startSkip on unread text: nothing", [](Speed&) {}, [](Speed& s) { s.speed.startSkip(); },
         ExecSpeedMode::Off, {}},
        {"Off, startSkip with always: On", [](Speed& s) { s.speed.setAlways(true); },
         [](Speed& s) { s.speed.startSkip(); }, ExecSpeedMode::On, {0}},
        {"Off, startSkip on read text: On", [](Speed& s) { s.bits.set(1); s.speed.setCurrentText(1); },
         [](Speed& s) { s.speed.startSkip(); }, ExecSpeedMode::On, {0}},
        {"Off, startSkip when disabled: nothing", [](Speed& s) { s.speed.setAlways(true); s.speed.setEnabled(false); },
         [](Speed& s) { s.speed.startSkip(); }, ExecSpeedMode::Off, {}},
        {"Auto, startSkip: On without event", autoMode, [](Speed& s) { s.speed.startSkip(); }, ExecSpeedMode::On, {}},
        {"Off, startForced: Forced", [](Speed&) {}, [](Speed& s) { s.speed.startForced(); }, ExecSpeedMode::Forced, {0}},
        {"Off, startForced when disabled: nothing", [](Speed& s) { s.speed.setEnabled(false); },
         [](Speed& s) { s.speed.startForced(); }, ExecSpeedMode::Off, {}},
        {"Auto, startForced: no event", autoMode, [](Speed& s) { s.speed.startForced(); }, ExecSpeedMode::Forced, {}},
        {"On, startForced: no event", onMode, [](Speed& s) { s.speed.startForced(); }, ExecSpeedMode::Forced, {}},
        {"Auto, stop", autoMode, [](Speed& s) { s.speed.stop(); }, ExecSpeedMode::Off, {0}},
        {"Forced, stop", forcedMode, [](Speed& s) { s.speed.stop(); }, ExecSpeedMode::Off, {0}},
        {"Off, stop: nothing", [](Speed&) {}, [](Speed& s) { s.speed.stop(); }, ExecSpeedMode::Off, {}},
        {"Auto, unread text: Off", autoMode, [](Speed& s) { s.speed.setCurrentText(2); }, ExecSpeedMode::Off, {0, 1}},
        {"Auto with always, unread text: Off", [&](Speed& s) { s.speed.setAlways(true); autoMode(s); },
         [](Speed& s) { s.speed.setCurrentText(2); }, ExecSpeedMode::Off, {0, 1}},
        {"On with always, unread text: stays", [&](Speed& s) { s.speed.setAlways(true); s.speed.startSkip(); },
         [](Speed& s) { s.speed.setCurrentText(2); }, ExecSpeedMode::On, {}},
        {"On, unread text: Off", onMode, [](Speed& s) { s.speed.setCurrentText(2); }, ExecSpeedMode::Off, {0, 1}},
        {"On with always, always dropped: Off", [](Speed& s) { s.speed.setAlways(true); s.speed.startSkip(); },
         [](Speed& s) { s.speed.setAlways(false); }, ExecSpeedMode::Off, {0, 1}},
        {"Forced, unread text: stays", forcedMode, [](Speed& s) { s.speed.setCurrentText(5); }, ExecSpeedMode::Forced, {}},
        {"Forced, disabled: Off", forcedMode, [](Speed& s) { s.speed.setEnabled(false); }, ExecSpeedMode::Off, {0, 1}},
        {"Auto, auto start dropped: Off", autoMode, [](Speed& s) { s.speed.setAutoStart(false); }, ExecSpeedMode::Off,
         {0, 1}},
        {"same value: no event", [](Speed&) {}, [](Speed& s) { s.speed.setEnabled(true); }, ExecSpeedMode::Off, {}},
        {"Forced, reset", forcedMode, [](Speed& s) { s.speed.resetContext(); }, ExecSpeedMode::Off, {0, 1, 0}},
        {"Off, reset: both events", [](Speed&) {}, [](Speed& s) { s.speed.resetContext(); }, ExecSpeedMode::Off, {1, 0}},
    };
    for (const Row& row : rows) {
        Speed s;
        row.setup(s);
        // Discards the events caused by setup, so each row checks only what its action caused.
        s.take();
        row.action(s);
        EXPECT_EQ(s.speed.getMode(), row.mode) << row.name;
        EXPECT_EQ(s.take(), row.events) << row.name;
    }
}

TEST(ExecSpeed, LeavingATextMarksItRead)
{
    Speed s;
    EXPECT_FALSE(s.speed.isRead(3));
    // Moving from text 3 to text 4 marks 3 as read, both through isRead and in the shared BitSet.
    // The move posts no event because 4 is still unread.
    s.speed.setCurrentText(3);
    s.speed.setCurrentText(4);
    EXPECT_TRUE(s.speed.isRead(3));
    EXPECT_TRUE(s.bits.test(3));
    EXPECT_EQ(s.take(), std::vector<int>{});
    // Entering a text that is now read changes the read state and posts event 1.
    s.speed.setCurrentText(3); // unread to read
    EXPECT_EQ(s.take(), std::vector<int>{1});
    // Text 100 lies past the 8 bits, so leaving it marks nothing and it stays unread.
    s.speed.setCurrentText(100); // past the set: unread, never set
    s.speed.setCurrentText(0);
    EXPECT_FALSE(s.speed.isRead(100));
    EXPECT_EQ(s.speed.getCurrentText(), 0u);
}

TEST(ExecSpeed, IsSkipping)
{
    Speed s;
    EXPECT_FALSE(s.speed.isSkipping());
    s.speed.startForced();
    // Forced mode alone does not skip an unread text; either always or a read current text makes
    // it skip.
    EXPECT_FALSE(s.speed.isSkipping()); // unread text, not always
    s.speed.setAlways(true);
    EXPECT_TRUE(s.speed.isSkipping());
    s.speed.setAlways(false);
    s.bits.set(2);
    s.speed.setCurrentText(2);
    EXPECT_TRUE(s.speed.isSkipping());
}

TEST(ExecSpeed, Record)
{
    Speed s;
    s.speed.setEnabled(false);
    s.speed.setCurrentText(6);
    ByteArrayOutputStream out;
    s.speed.saveContext(out);
    const std::string record = bytesOf(out);
    // The saved record is compared byte for byte with a fixed expected record.
    EXPECT_EQ(record, std::string("\0\6\0\0\0\x08\0\0\0", 9));

    Speed same;
    same.speed.setAlways(true);
    // The target starts in On with always set, so loading must change its mode, text and enabled
    // state.
    same.speed.startSkip();
    same.take();
    MemoryInputStream in(record.data(), record.size());
    ASSERT_TRUE(same.speed.loadContext(in));
    EXPECT_EQ(same.speed.getMode(), ExecSpeedMode::Off);
    EXPECT_EQ(same.speed.getCurrentText(), 6u);
    EXPECT_FALSE(same.speed.isEnabled());
    EXPECT_TRUE(same.speed.isAlways()); // a user setting, not saved
    // Loading posts a speed change, a read-state change and another speed change, in that order.
    EXPECT_EQ(same.take(), (std::vector<int>{0, 1, 0}));

    BitSet other(9);
    ExecSpeed another(&other);
    MemoryInputStream in2(record.data(), record.size());
    ASSERT_TRUE(another.loadContext(in2));
    // Over a 9-bit set, the same record loads successfully but leaves no current text.
    EXPECT_EQ(another.getCurrentText(), ExecSpeed::kNoText);

    // Every strict prefix of the record, including the empty one, must throw rather than load
    // partially.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        MemoryInputStream part(record.data(), cut);
        EXPECT_THROW(same.speed.loadContext(part), nuvo::io::IOFormatException) << cut;
    }
    // Drains the events queued by the loads so they do not reach later tests.
    pump();
}

TEST(BitSet, Records)
{
    struct Row {
        int32_t bits;
        std::vector<uint32_t> set;
        std::string record;
    } rows[] = {
        {0, {}, std::string("\0\0\0\0", 4)},
        {9, {0, 8}, std::string("\x09\0\0\0\x01\x01", 6)},
        {16, {15}, std::string("\x10\0\0\0\0\x80", 6)},
        {-3, {0}, std::string("\0\0\0\0", 4)},
    };
    for (const Row& row : rows) {
        BitSet b(row.bits);
        for (uint32_t i : row.set)
            b.set(i);
        ByteArrayOutputStream out;
        b.saveContext(out);
        EXPECT_EQ(bytesOf(out), row.record) << row.bits;
        b.resetContext();
        // After resetContext, the first bit that was set must read as clear.
        EXPECT_FALSE(row.set.empty() ? false : b.test(row.set[0]));
        MemoryInputStream in(row.record.data(), row.record.size());
        ASSERT_TRUE(b.loadContext(in));
        // Loading must consume the whole record and nothing beyond it.
        EXPECT_EQ(in.remaining(), 0u);
        for (uint32_t i : row.set)
            EXPECT_EQ(b.test(i), row.bits > 0) << row.bits << " " << i;
        for (size_t cut = 0; cut < row.record.size(); ++cut) {
            MemoryInputStream part(row.record.data(), cut);
            EXPECT_THROW(b.loadContext(part), nuvo::io::IOFormatException) << row.bits << " " << cut;
        }
    }
    BitSet nine(9);
    nine.set(8);
    EXPECT_EQ(nine.getBytes()[1], 1);
    // Bit 9 is past the count of 9, so setting it changes nothing.
    nine.set(9); // past the count: ignored
    EXPECT_FALSE(nine.test(9));
}

TEST(BitSet, OtherCountIsSkipped)
{
    BitSet b(16);
    b.set(3);
    // Count 17 needs three data bytes. The load must skip them and stop right before "next",
    // leaving the 16-bit set unchanged: bit 3 stays set and bit 4 stays clear.
    const std::string record = std::string("\x11\0\0\0\xFF\xFF\xFF", 7) + "next";
    MemoryInputStream in(record.data(), record.size());
    ASSERT_TRUE(b.loadContext(in));
    EXPECT_EQ(in.remaining(), 4u);
    EXPECT_TRUE(b.test(3));
    EXPECT_FALSE(b.test(4));
    // A count near 2^32 skips in 64 bits and ends at the end of the stream.
    const std::string huge = std::string("\xFF\xFF\xFF\xFF", 4) + "ab";
    MemoryInputStream in2(huge.data(), huge.size());
    // The skip reaches past the end of the stream, so the load throws instead of succeeding.
    EXPECT_THROW(b.loadContext(in2), nuvo::io::IOFormatException);
}
