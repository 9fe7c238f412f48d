// Auto-click: the time a wait gets from the text, the 33 ms ticks, the voice
// wait and its tail, switching during a wait and the marks, the player
// commands and setting items, commands 104 to 106 and the "ACMC" record.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "player/UserCmdManager.h"
#include "tests/player/wait_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using playertest::WaitRig;
using qel::AutoClickManager;
using qel::ClickCmdExecutor;
using qel::DecoderState;
using qel::TextWaitMarkParams;
using testsupport::ScriptAssembler;
using testsupport::TextAreaRig;
using E = testsupport::Expr;

// Returns n letters that cycle through a to z, so a test controls the character count exactly.
std::string chars(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char('a' + i % 26));
    return s;
}

TEST(AutoClick, TheTimeOfAWaitComesFromTheNewTextAndItsLines)
{
    struct Case {
        const char* name;
        ScriptAssembler code;
        int32_t charWait;
        int waitsBefore;
        int32_t total;
    };
    // Builds count lines of perLine characters with command 504 between them, the line break that
    // the third case counts as three lines.
    const auto lines = [](int perLine, int count) {
        ScriptAssembler a;
        for (int i = 0; i < count; ++i) {
            if (i)
                a.cmd(504);
            a.text(chars(perLine));
        }
        return a;
    };
    std::vector<Case> cases;
    // The first and last cases both expect 500 ms, one with 3 characters and one with 2 since the
    // previous wait, and the second shows that 300 ms remain when the per-character wait is 0.
    cases.push_back({"3 characters, one line", ScriptAssembler().text("abc").cmd(96).end(), 50, 0, 500});
    cases.push_back({"setting at 0", ScriptAssembler().text("abcdefgh").cmd(96).end(), 0, 0, 300});
    cases.push_back({"30 characters over 3 lines after a wait",
                     ScriptAssembler().text("x").cmd(96).raw(lines(10, 3).finish()).cmd(96).end(), 40, 1,
                     30 * 40 + 500});
    cases.push_back({"only the text since the last count",
                     ScriptAssembler().text(chars(8)).cmd(96).text("ab").cmd(96).end(), 50, 1, 4 * 50 + 300});
    for (const Case& c : cases) {
        WaitRig rig(c.code);
        rig.autoClick->setCharWait(c.charWait);
        rig.autoClick->setEnabled(true);
        ASSERT_TRUE(rig.start());
        rig.runToCommand();
        // Ends each earlier wait, so the total is checked on the wait that follows the text under
        // test.
        for (int i = 0; i < c.waitsBefore; ++i) {
            rig.clickWait->endWait();
            rig.runToCommand();
        }
        ASSERT_EQ(rig.currentCode(), 96) << c.name;
        EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kCounting) << c.name;
        EXPECT_EQ(rig.autoClick->getTotal(), c.total) << c.name;
    }
}

TEST(AutoClick, AWaitOfHalfASecondEndsAtTheSixteenthTick)
{
    ScriptAssembler a;
    a.text("abc").cmd(96).text("d").cmd(96).end();
    WaitRig rig(a);
    rig.autoClick->setEnabled(true);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.autoClick->getTotal(), 500);
    // Elapsed time moves in 33 ms ticks, so at 527 ms the count holds 15 ticks, 495 ms, still
    // below the 500 ms total; the sixteenth tick comes at 528 ms.
    rig.advance(527);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    EXPECT_EQ(rig.autoClick->getElapsed(), 15 * 33);
    EXPECT_EQ(testsupport::TextScriptRig::text(rig.text->layer()), "abc");
    rig.advance(1);
    // The script went on into the next wait, timed afresh.
    EXPECT_EQ(testsupport::TextScriptRig::text(rig.text->layer()), "abcd");
    EXPECT_EQ(rig.currentCode(), 96);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kCounting);
    EXPECT_EQ(rig.autoClick->getElapsed(), 0);
    EXPECT_TRUE(rig.autoClick->isClickWaitActive());
}

TEST(AutoClick, AVoiceStillPlayingHoldsTheWaitUntilATickAfterItStopsPlusTheTail)
{
    ScriptAssembler a;
    // Command 104 with tag 2 makes channels 5 and 6 the voices to wait for; the two waits let a
    // voice meet both the end of a count and the start of a wait.
    a.cmd(104, {{2, E::i(5)}, {2, E::i(6)}}).text("abc").cmd(96).cmd(96).end();
    WaitRig rig(a);
    rig.autoClick->setEnabled(true);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.currentCode(), 96);
    // Voice 6 starts before the 500 ms run out, so at 528 ms the manager holds the wait in the
    // voice state instead of ending it.
    rig.startVoice(6);
    rig.advance(528);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kVoice);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    rig.advance(500);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kVoice);
    rig.stopVoice(6);
    // The next tick sees it.
    int ms = 0;
    // Steps a millisecond at a time and stops within 40 ms, so the check shows that the stop is
    // seen within a single 33 ms tick.
    while (rig.autoClick->getState() == AutoClickManager::kVoice && ms < 40) {
        rig.advance(1);
        ++ms;
    }
    ASSERT_EQ(rig.autoClick->getState(), AutoClickManager::kVoiceTail);
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 33);
    // The tail lasts 200 ms from that tick: after 199 ms it is still running, and the next
    // millisecond ends the wait and reaches the second one.
    rig.advance(199);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kVoiceTail);
    // A voice playing when the next wait begins: straight to the voice wait.
    rig.startVoice(5);
    rig.advance(1);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kVoice);
    EXPECT_EQ(rig.autoClick->getElapsed(), 0);
    // Not waiting for voices: the next tick finds none, the tail follows.
    rig.autoClick->setVoiceWait(false);
    rig.advance(33);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kVoiceTail);
    rig.advance(200);
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
}

TEST(AutoClick, SwitchingDuringAWaitAndTheMarks)
{
    ScriptAssembler a;
    // Command 97 sets the click mark, and command 106 sets the timer mark with two frames of 100
    // ms (tags 16 and 17) and progress shown (tag 49).
    a.cmd(97, {{1, E::i(TextAreaRig::kMark0)}})
        .cmd(106, {{16, E::i(100)}, {17, E::i(TextAreaRig::kMark0 + 1)}, {17, E::i(TextAreaRig::kMark0 + 2)},
                   {49, E::i(1)}})
        .text("abc")
        .cmd(96)
        .end();
    WaitRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    auto& marks = *rig.text->waitMarks;
    ASSERT_EQ(marks.getMarks().size(), 1u);
    EXPECT_EQ(marks.getMarks()[0]->getFrameCount(), 1u);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kIdle);

    // On during the wait: timing at once, the timer mark in place of the click mark.
    rig.autoClick->setEnabled(true);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kCounting);
    EXPECT_EQ(rig.autoClick->getTotal(), 500);
    ASSERT_EQ(marks.getMarks().size(), 1u);
    EXPECT_EQ(marks.getMarks()[0]->getFrameCount(), 2u);
    rig.advance(231);
    // Progress is in ten-thousandths of the total: 231 ms of 500 gives 4620.
    EXPECT_EQ(rig.autoClick->getProgress()->getProgress(), 231 * 10000 / 500);
    EXPECT_EQ(marks.getMarks()[0]->getFrameIndex(), 0u);
    rig.advance(66);
    EXPECT_EQ(rig.autoClick->getProgress()->getProgress(), 297 * 10000 / 500);
    EXPECT_EQ(marks.getMarks()[0]->getFrameIndex(), 1u);

    // Off: the timing stops, the click mark is back and the wait goes on.
    rig.autoClick->setEnabled(false);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kIdle);
    EXPECT_EQ(rig.autoClick->getProgress()->getProgress(), 0);
    ASSERT_EQ(marks.getMarks().size(), 1u);
    EXPECT_EQ(marks.getMarks()[0]->getFrameCount(), 1u);
    rig.advance(1000);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    rig.key(playertest::kEnter);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
}

TEST(AutoClick, PlayerCommandsFollowTheSwitchAndALoadSwitchesItOff)
{
    ScriptAssembler a;
    a.text("abc").cmd(96).cmd(96).end();
    WaitRig rig(a);
    qel::UserCmdManager commands;
    commands.addCommand(boost::make_shared<qel::UserCmdAutoClickOn>(rig.autoClick));
    commands.addCommand(boost::make_shared<qel::UserCmdAutoClickOff>(rig.autoClick));
    commands.addCommand(boost::make_shared<qel::UserCmdAutoClickOffExclusive>(rig.autoClick));
    commands.addCommand(boost::make_shared<qel::UserCmdAutoClickToggle>(rig.autoClick));
    // Builds one character per command, in the order On, Off, OffExclusive, Toggle; when off, only
    // On and Toggle are available.
    const auto enabled = [&] {
        std::string out;
        for (const char* name : {"AutoClickOn", "AutoClickOff", "AutoClickOffExclusive", "AutoClickToggle"})
            out += commands.find(name)->isEnabled() ? '1' : '0';
        return out;
    };
    EXPECT_EQ(enabled(), "1001");
    EXPECT_EQ(commands.find("AutoClickOffExclusive")->getPriority(), 1);
    EXPECT_TRUE(commands.find("AutoClickOffExclusive")->isExclusive());

    // Execution changes the switch at once, but the commands' availability only changes after
    // settle() delivers the posted change.
    ASSERT_TRUE(commands.execute("AutoClickOn"));
    EXPECT_TRUE(rig.autoClick->isEnabled());
    EXPECT_EQ(enabled(), "1001"); // the change is posted
    rig.settle();
    EXPECT_EQ(enabled(), "0111");
    ASSERT_TRUE(commands.execute("AutoClickToggle"));
    EXPECT_FALSE(rig.autoClick->isEnabled());
    rig.settle();
    EXPECT_EQ(enabled(), "1001");
    ASSERT_TRUE(commands.execute("AutoClickToggle"));
    rig.settle();

    // A save during a timed wait, loaded: auto-click is off, the wait untimed.
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.autoClick->getState(), AutoClickManager::kCounting);
    // A snapshot is taken during a counting wait, written, and loaded back into the same
    // collector, which must switch auto-click off and leave the wait untimed.
    rig.text->contexts.getGameCollector().snapshot();
    nuvo::io::ByteArrayOutputStream out;
    ASSERT_TRUE(rig.text->contexts.getGameCollector().writeSnapshot(out));
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    ASSERT_TRUE(rig.text->contexts.getGameCollector().loadFrom(in));
    EXPECT_FALSE(rig.autoClick->isEnabled());
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kIdle);
    rig.settle();
    EXPECT_EQ(enabled(), "1001");
    rig.advance(2000);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    // OffExclusive is refused while auto-click is off; On during a pending wait starts counting at
    // once.
    ASSERT_TRUE(commands.execute("AutoClickOffExclusive") == false);
    ASSERT_TRUE(commands.execute("AutoClickOn"));
    EXPECT_EQ(rig.autoClick->getState(), AutoClickManager::kCounting);
    rig.settle();
    ASSERT_TRUE(commands.execute("AutoClickOffExclusive"));
    EXPECT_FALSE(rig.autoClick->isEnabled());
}

TEST(AutoClick, CommandsOfTheChannelsTheSwitchAndTheMarks)
{
    std::vector<testsupport::Param> many;
    for (int i = 0; i < 120; ++i)
        many.push_back({2, E::i(i)});
    struct Case {
        const char* name;
        ScriptAssembler code;
        std::vector<int32_t> channels;
    };
    std::vector<Case> cases;
    // The expected lists show that a tag-0 value gives way to tag-2 values in the same command but
    // stands alone otherwise, that tag 1 with 1 clears the list and with 0 keeps it, and that of
    // 120 channels only the first 100 are kept.
    cases.push_back({"one, then collected", ScriptAssembler().cmd(104, {{0, E::i(3)}, {2, E::i(5)}, {2, E::i(6)}}), {5, 6}});
    cases.push_back({"tag 0 alone", ScriptAssembler().cmd(104, {{2, E::i(9)}}).cmd(104, {{0, E::i(3)}}), {3}});
    cases.push_back({"emptied", ScriptAssembler().cmd(104, {{2, E::i(9)}}).cmd(104, {{1, E::i(1)}}), {}});
    cases.push_back({"false keeps", ScriptAssembler().cmd(104, {{2, E::i(9)}}).cmd(104, {{1, E::i(0)}}), {9}});
    std::vector<int32_t> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(i);
    cases.push_back({"the first 100", ScriptAssembler().cmd(104, many), hundred});
    for (Case& c : cases) {
        c.code.end();
        WaitRig rig(c.code);
        ASSERT_TRUE(rig.start());
        rig.runToCommand();
        EXPECT_EQ(rig.autoClick->getVoiceChannels(), c.channels) << c.name;
    }

    // 105 switches off; 106 fills the chosen set whole.
    ScriptAssembler a;
    // With no tag 48 the command fills the timer mark; tag 48 set to 1 fills the voice mark, where
    // tag 33 at 0 turns the selected text area off; tag 48 set to 2 goes to a set this test does
    // not check.
    a.cmd(106, {{0, E::i(0)}, {1, E::i(4)}, {16, E::i(70)}, {17, E::i(12)}, {32, E::i(1)}, {34, E::i(8)}, {49, E::i(1)}})
        .cmd(106, {{48, E::i(1)}, {17, E::i(13)}, {33, E::i(0)}})
        .cmd(106, {{48, E::i(2)}, {17, E::i(14)}})
        .cmd(105)
        .cmd(96)
        .cmd(106)
        .end();
    WaitRig rig(a);
    rig.autoClick->setEnabled(true);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.currentCode(), 96);
    // Command 105 ran before the wait, so auto-click is off though the rig switched it on.
    EXPECT_FALSE(rig.autoClick->isEnabled());
    TextWaitMarkParams timer;
    timer.absolute = true;
    timer.x = 4;
    timer.frames = {{12, 70}};
    timer.allTextAreas = true;
    timer.layerIds = {8};
    timer.showProgress = true;
    EXPECT_EQ(rig.autoClick->getTimerMark(), timer);
    TextWaitMarkParams voice;
    // Only frame 13 was given for the voice mark, and its time reads 500, not 70.
    voice.frames = {{13, 500}};
    voice.selectedTextArea = false;
    EXPECT_EQ(rig.autoClick->getVoiceMark(), voice);
    // A bare command 106 after the wait fills the timer mark with nothing, resetting it to its
    // defaults while the voice mark keeps its values.
    rig.clickWait->endWait();
    rig.runToCommand();
    EXPECT_EQ(rig.autoClick->getTimerMark(), TextWaitMarkParams());
    EXPECT_EQ(rig.autoClick->getVoiceMark(), voice);
}

TEST(AutoClick, SettingItems)
{
    auto manager = boost::make_shared<AutoClickManager>();
    qel::SettingItemAutoClickWait wait(manager);
    EXPECT_EQ(wait.getKey(), "AutoClickWait");
    EXPECT_EQ(wait.getKind(), qel::SettingItem::kLinear);
    EXPECT_EQ(wait.getMin(), 0);
    EXPECT_EQ(wait.getMax(), 10);
    EXPECT_EQ(wait.getMinLabel(), "Short");
    EXPECT_EQ(wait.getMaxLabel(), "Long");
    EXPECT_EQ(wait.getDisplayName(), "AutoClickWait");
    EXPECT_EQ(wait.getValue(), 2);
    // Each position is worth 20 ms: 7 gives 140, and values outside 0 to 10 are clamped, so -3
    // gives 0 and 15 gives 200; reading back divides the milliseconds by 20.
    const std::pair<int32_t, int32_t> writes[] = {{7, 140}, {0, 0}, {10, 200}, {-3, 0}, {15, 200}};
    for (const auto& [value, ms] : writes) {
        wait.setValue(value);
        EXPECT_EQ(manager->getCharWait(), ms) << value;
        EXPECT_EQ(wait.getValue(), ms / 20) << value;
        EXPECT_EQ(wait.getCharWait(), ms) << value;
    }
    // A wait between two positions reads as the lower position, its
    // milliseconds as they are.
    manager->setCharWait(150);
    EXPECT_EQ(wait.getValue(), 7);
    EXPECT_EQ(wait.getCharWait(), 150);
    // Without a manager the item reads a character wait of 0.
    EXPECT_EQ(qel::SettingItemAutoClickWait(nullptr).getCharWait(), 0);
    qel::SettingItemAutoClickVoiceEnabled voice(manager);
    EXPECT_EQ(voice.getKey(), "AutoClickVoiceEnabled");
    EXPECT_EQ(voice.getValue(), 1);
    voice.setValue(0);
    EXPECT_FALSE(manager->getVoiceWait());
    EXPECT_EQ(voice.getValue(), 0);
}

TEST(AutoClick, TheRecordRoundTripsAndRejectsWhatItCannotTake)
{
    WaitRig rig(ScriptAssembler().end());
    AutoClickManager& m = *rig.autoClick;
    // Channel -1 is stored and restored like any other value.
    m.setVoiceChannels({5, -1, 7});
    TextWaitMarkParams timer;
    timer.frames = {{12, 40}, {13, 50}};
    timer.showProgress = true;
    TextWaitMarkParams voice;
    voice.anchor = 4;
    voice.layerIds = {3};
    m.setTimerMark(timer);
    m.setVoiceMark(voice);
    nuvo::io::ByteArrayOutputStream out;
    m.saveContext(out);
    const std::string bytes(reinterpret_cast<const char*>(out.data()), size_t(out.size()));
    ASSERT_EQ(bytes.substr(0, 4), "ACMC");
    // A reset empties the channels and restores the default timer mark, so the values after
    // loading can only come from the record.
    ASSERT_TRUE(m.resetContext());
    EXPECT_TRUE(m.getVoiceChannels().empty());
    EXPECT_EQ(m.getTimerMark(), TextWaitMarkParams());
    const auto load = [&](const std::string& b) {
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        return m.loadContext(in);
    };
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(m.getVoiceChannels(), (std::vector<int32_t>{5, -1, 7}));
    EXPECT_EQ(m.getTimerMark(), timer);
    EXPECT_EQ(m.getVoiceMark(), voice);

    // A wrong tag and one entry over 100 make loading return false, while exactly 100 entries
    // load.
    EXPECT_FALSE(load("ACMX" + bytes.substr(4)));
    std::string tooMany = "ACMC";
    tooMany += std::string("\x65\0\0\0", 4);
    tooMany += std::string(101 * 4, '\0');
    tooMany += '\0';
    EXPECT_FALSE(load(tooMany));
    std::string hundred = "ACMC";
    hundred += std::string("\x64\0\0\0", 4);
    hundred += std::string(100 * 4, '\0');
    hundred += '\0';
    EXPECT_TRUE(load(hundred));
    EXPECT_EQ(m.getVoiceChannels().size(), 100u);
    // Records cut short after 2 bytes, after 9 bytes or one byte before the end throw a format
    // exception instead of returning false.
    for (size_t cut : {size_t(2), size_t(9), bytes.size() - 1})
        EXPECT_THROW(load(bytes.substr(0, cut)), nuvo::io::IOFormatException) << cut;
}

TEST(AutoClick, DestroyedMidWaitItLeavesTheHooksAndTheWaitGoesOn)
{
    ScriptAssembler a;
    a.text("abc").cmd(96).end();
    WaitRig rig(a);
    rig.autoClick->setEnabled(true);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.autoClick->getState(), AutoClickManager::kCounting);
    // The commands are reset before the manager; once the manager is gone, no hook of its remains
    // on the click wait.
    rig.autoClickCommands.reset();
    rig.autoClick.reset();
    EXPECT_TRUE(rig.clickWait->getHooks().empty());
    // Without the manager the wait is no longer timed: it still waits after 1000 ms, and a click
    // ends it.
    rig.advance(1000);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    rig.click(300, 400);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
}

} // namespace
