// Choices: what command 113 appends, the colour of choice texts, pointing
// with the keys and the mouse, deciding (expression, jump, call, push), the
// selection saved and loaded, and the executor destroyed mid-selection.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/player/wait_kit.h"
#include "tests/support/cp932_text.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using playertest::WaitRig;
using qel::DecoderState;
using qel::SelectCmdExecutor;
using testsupport::Param;
using testsupport::ScriptAssembler;
using testsupport::TextScriptRig;
using E = testsupport::Expr;

// Reads the text layer's whole content back as one string, so each test can compare everything
// written so far, such as "QyesnoN".
std::string textOf(WaitRig& rig) { return TextScriptRig::text(rig.text->layer()); }

// "Q", choices "yes" (I0 = 1, to y) and "no" (I0 = 2, to n), then command 112
// with the given tags, then `after`; y and n write "Y" and "N", then `tail`.
ScriptAssembler choices(std::initializer_list<Param> selectTags, const std::string& after = "A",
                        bool afterReturns = false, bool tailReturns = false)
{
    ScriptAssembler a;
    a.text("Q")
        .cmd(113, {{1, E::str("yes")}, {2, E::label("y")}, {3, E::assignInt(0, E::i(1))}})
        .cmd(113, {{1, E::str("no")}, {2, E::label("n")}, {3, E::assignInt(0, E::i(2))}})
        .cmd(112, selectTags)
        .text(after);
    // Push mode (tag 1 of command 112) enters the decided target only when a later command 4
    // returns into it, so afterReturns puts that return after `after`; the push case then reads
    // "QyesnoAY".
    if (afterReturns)
        a.cmd(4);
    a.end().label("y").text("Y");
    // Call mode returns from y or n to the text after command 112 through command 4, so
    // tailReturns puts one after each branch; the call case then reads "QyesnoYA".
    if (tailReturns)
        a.cmd(4);
    a.end().label("n").text("N");
    if (tailReturns)
        a.cmd(4);
    a.end();
    return a;
}

// The ASSERTs return only from this helper, so callers check nothing further themselves and rely
// on gtest having marked the test failed.
void toSelection(WaitRig& rig)
{
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.state(), DecoderState::InCommand);
    ASSERT_EQ(rig.currentCode(), 112);
    ASSERT_EQ(rig.select->getState(), SelectCmdExecutor::kSelecting);
}

// The centre of a choice's first rectangle, in screen coordinates.
nuvo::math::Point centreOf(WaitRig& rig, size_t index)
{
    // The point is the integer centre of the first rectangle, e.g. x 10 and width 31 give 25.
    const auto& choice = rig.select->getChoices().at(index);
    const auto rects = choice.layer->getInlineRangeRects(choice.range);
    EXPECT_FALSE(rects.empty());
    // A default point is returned only after the EXPECT above has already failed the test.
    if (rects.empty())
        return {};
    return nuvo::math::Point(rects[0].x + rects[0].width / 2, rects[0].y + rects[0].height / 2);
}

bool highlighted(WaitRig& rig, size_t index)
{
    // The lookup uses the choice's own range handle, so another range that covers the same
    // characters would not count as highlighted.
    const auto& choice = rig.select->getChoices().at(index);
    const auto& list = choice.layer->getHighlightedRanges();
    return std::find(list.begin(), list.end(), choice.range) != list.end();
}

TEST(Select, WhatTheChoiceCommandAppends)
{
    struct Case {
        const char* name;
        std::vector<Param> tags;
        std::string text;
        size_t choices;
    };
    const Case cases[] = {
        {"offered with a target", {{1, E::str("go")}, {2, E::i(0)}}, "prego", 1},
        {"offered with an expression", {{1, E::str("go")}, {3, E::assignInt(0, E::i(7))}}, "prego", 1},
        {"not offered", {{0, E::i(0)}, {1, E::str("go")}, {2, E::i(0)}}, "pre", 0},
        {"neither target nor expression", {{1, E::str("go")}}, "pre", 0},
        {"empty text repeats the previous one", {{1, E::str("")}, {2, E::i(0)}}, "prewaswas", 1},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        // The first command 113 is not offered (tag 0 is 0), so it appends nothing but still
        // records "was" as the previous text, which the empty-text case then repeats.
        a.text("pre").cmd(113, {{1, E::str("was")}, {0, E::i(0)}}).cmd(113, c.tags);
        // The empty-text case adds a second offered "was" choice, which is why its expected count
        // gets one more and its text reads "prewaswas".
        if (std::string(c.name).find("empty") != std::string::npos)
            a.cmd(113, {{1, E::str("was")}, {2, E::i(0)}});
        a.end();
        WaitRig rig(a);
        ASSERT_TRUE(rig.start());
        rig.runToCommand();
        // Command 113 never waits, so with no command 112 the decoder runs on to the end.
        EXPECT_EQ(rig.state(), DecoderState::Stopped) << c.name;
        EXPECT_EQ(textOf(rig), c.text) << c.name;
        EXPECT_EQ(rig.intVar(0), 0) << c.name; // the expression waits for the decision
        EXPECT_EQ(rig.select->getChoices().size(), c.choices + (c.text == "prewaswas" ? 1 : 0)) << c.name;
        // The previous text is "go" even in the cases that append nothing, so it is recorded
        // whether or not a choice is offered.
        EXPECT_EQ(rig.select->getPreviousText(), c.text == "prewaswas" ? "was" : "go") << c.name;
    }

    // Command 112 without choices goes on.
    ScriptAssembler a;
    // With no pending choices, command 112 stays idle and the decoder goes on to write "b".
    a.text("a").cmd(112).text("b").end();
    WaitRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    EXPECT_EQ(textOf(rig), "ab");
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kIdle);
}

TEST(Select, AChoiceColourLastsUntilClearedAndTheTextAfterKeepsItsOwn)
{
    const std::string choiceText = testsupport::toCp932("はい");
    ScriptAssembler a;
    a.text("Q")
        .cmd(113, {{1, E::str(choiceText)}, {2, E::label("e")}, {4, E::i(0x00FF00)}})
        .cmd(113, {{1, E::str(choiceText)}, {2, E::label("e")}})
        .cmd(113, {{1, E::str(choiceText)}, {2, E::label("e")}, {4, E::i(0x1000000)}})
        .text("Z")
        .label("e")
        .end();
    WaitRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    auto& layer = rig.text->layer();
    layer.update();
    std::vector<uint32_t> colours;
    for (const auto& element : layer.getInlines()) {
        const auto* c = dynamic_cast<const qel::textarealayer::Character*>(element.get());
        ASSERT_NE(c, nullptr);
        colours.push_back(c->charAtr->bodyColor);
    }
    const uint32_t white = 0xFFFFFFFF, green = 0xFF00FF00;
    // Eight characters are checked: Q, three two-character choices, and Z. Tag 4 0x00FF00 is
    // stored opaque as 0xFF00FF00. The second choice has no tag and inherits the green. The third
    // choice's 0x1000000 clears the colour, so it and Z are white.
    EXPECT_EQ(colours, (std::vector<uint32_t>{white, green, green, green, green, white, white, white}));
    // Clearing leaves no colour set and restores the layer's own attribute, so text written later
    // is white again.
    EXPECT_FALSE(rig.select->isColourSet());
    EXPECT_EQ(layer.getCharAtr()->bodyColor, white);

    // Drawn: the pixels of the first choice's glyphs are green, the last one's never.
    const auto& image = *layer.getRenderedImage();
    // Counts the pixels inside a choice's rectangles that are exactly green. Rectangles are in
    // layer coordinates and are shifted by the image origin to find the pixel.
    const auto countGreen = [&](size_t index) {
        int n = 0;
        const auto& choice = rig.select->getChoices().at(index);
        for (const auto& r : layer.getInlineRangeRects(choice.range))
            for (int32_t y = r.y; y < r.y + r.height; ++y)
                for (int32_t x = r.x; x < r.x + r.width; ++x) {
                    uint32_t v;
                    // memcpy reads the four pixel bytes without assuming the address is aligned
                    // for uint32_t.
                    std::memcpy(&v, image.getPixelAddress(x + image.originX, y + image.originY), 4);
                    n += v == green ? 1 : 0;
                }
        return n;
    };
    EXPECT_GT(countGreen(0), 0);
    EXPECT_GT(countGreen(1), 0);
    EXPECT_EQ(countGreen(2), 0);
}

TEST(Select, KeysPointAndDecide)
{
    WaitRig rig(choices({}));
    toSelection(rig);
    EXPECT_EQ(textOf(rig), "Qyesno");
    // Nothing is pointed at yet, so Enter decides nothing and the selection keeps waiting.
    rig.key(playertest::kEnter);
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kSelecting);
    // From no pointed choice, Up goes to the last one, index 1 of 2.
    rig.key(playertest::kUp);
    EXPECT_EQ(rig.select->getCurrent(), 1);
    EXPECT_TRUE(highlighted(rig, 1));
    // Down from the last choice wraps to index 0, and the highlight moves with it.
    rig.key(playertest::kDown);
    EXPECT_EQ(rig.select->getCurrent(), 0);
    EXPECT_TRUE(highlighted(rig, 0));
    EXPECT_FALSE(highlighted(rig, 1));
    rig.key(playertest::kRight);
    EXPECT_EQ(rig.select->getCurrent(), 1);
    // Left twice from 1 goes to 0 and then wraps back to 1.
    rig.key(playertest::kLeft);
    rig.key(playertest::kLeft);
    EXPECT_EQ(rig.select->getCurrent(), 1);
    // Deciding "no" clears the choices and goes idle; its expression sets I0 to 2 and its jump
    // leads to n, which writes "N" instead of "A".
    rig.key(playertest::kEnter);
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kIdle);
    EXPECT_TRUE(rig.select->getChoices().empty());
    rig.runToCommand();
    EXPECT_EQ(rig.intVar(0), 2);
    EXPECT_EQ(textOf(rig), "QyesnoN");
}

TEST(Select, TheMousePointsDecidesAndIsTakenOnTheChoiceLayers)
{
    WaitRig rig(choices({}));
    toSelection(rig);
    // Counts the presses that reach the root, so the test can tell whether a choice layer took a
    // click or let it pass.
    class Seen : public nuvo::imagecompo::RoutedMouseEventListener {
    public:
        void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs&) override { ++presses; }
        int presses = 0;
    } seen;
    rig.root->addMouseLButtonDownListener(&seen);

    const nuvo::math::Point yes = centreOf(rig, 0);
    const nuvo::math::Point no = centreOf(rig, 1);
    rig.move(no.x, no.y);
    EXPECT_EQ(rig.select->getCurrent(), 1);
    EXPECT_TRUE(highlighted(rig, 1));
    rig.move(yes.x, yes.y);
    EXPECT_EQ(rig.select->getCurrent(), 0);
    EXPECT_FALSE(highlighted(rig, 1));
    // Leaving the layer drops the pointed choice to -1 and removes every highlight.
    rig.leave();
    EXPECT_EQ(rig.select->getCurrent(), -1);
    EXPECT_FALSE(highlighted(rig, 0));

    // On the layer but outside the choices: taken, nothing decided.
    rig.click(590, 190);
    EXPECT_EQ(seen.presses, 0);
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kSelecting);
    EXPECT_EQ(rig.intVar(0), 0);
    // Outside the layer the click wait's ground: a selection does not take it.
    rig.click(300, 400);
    EXPECT_EQ(seen.presses, 1);

    // A click on a choice both points and decides. It is taken, so the root count stays 1; I0
    // becomes 1 and the jump leads to y.
    rig.click(yes.x, yes.y);
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kIdle);
    EXPECT_EQ(seen.presses, 1);
    EXPECT_EQ(rig.intVar(0), 1);
    rig.runToCommand();
    EXPECT_EQ(textOf(rig), "QyesnoY");
    // The choices are gone from the layer's lists.
    EXPECT_TRUE(rig.text->layer().routedMouseListeners[nuvo::imagecompo::kListMouseLButtonDown].empty());
    // seen is declared after rig, so it is destroyed first; removing it keeps the root from
    // holding a pointer to a dead listener.
    rig.root->removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, &seen);
}

TEST(Select, CallAndPushModes)
{
    struct Case {
        const char* name;
        ScriptAssembler code;
        int32_t mode;
        std::string text;
    };
    // Tag 1 of command 112 asks for push and tag 2 for call; with both set (plus tag 0), call is
    // chosen.
    const Case cases[] = {
        {"call returns after the choice command", choices({{2, E::i(1)}}, "A", false, true),
         SelectCmdExecutor::kCall, "QyesnoYA"},
        {"push returns to the target later", choices({{1, E::i(1)}}, "A", true, false), SelectCmdExecutor::kPush,
         "QyesnoAY"},
        {"call wins over push", choices({{1, E::i(1)}, {2, E::i(1)}, {0, E::i(1)}}, "A", false, true),
         SelectCmdExecutor::kCall, "QyesnoYA"},
    };
    for (const Case& c : cases) {
        WaitRig rig(c.code);
        toSelection(rig);
        EXPECT_EQ(rig.select->getMode(), c.mode) << c.name;
        // Deciding index 0 directly runs "yes": I0 = 1 and target y, with no key or mouse event.
        rig.select->decide(0);
        rig.runToCommand();
        EXPECT_EQ(rig.state(), DecoderState::Stopped) << c.name;
        EXPECT_EQ(textOf(rig), c.text) << c.name;
        EXPECT_EQ(rig.intVar(0), 1) << c.name;
    }
}

TEST(Select, ASavedSelectionLoadsWithItsChoicesAndMode)
{
    ScriptAssembler a;
    a.text("Q")
        .cmd(113, {{1, E::str("yes")}, {2, E::label("y")}, {3, E::assignInt(0, E::i(1))}, {4, E::i(0xFF)}})
        .cmd(113, {{1, E::str("no")}, {2, E::label("n")}})
        .cmd(112, {{2, E::i(1)}})
        .end()
        .label("y")
        .text("Y")
        .cmd(4)
        .label("n")
        .end();
    WaitRig rig(a);
    toSelection(rig);
    ASSERT_EQ(rig.select->getChoices().size(), 2u);
    auto& collector = rig.text->contexts.getGameCollector();
    // The snapshot is taken and written while the selection waits, before the decision below
    // changes the state.
    collector.snapshot();
    nuvo::io::ByteArrayOutputStream out;
    ASSERT_TRUE(collector.writeSnapshot(out));
    // Deciding and running to the end changes the live state, so the checks after the load can
    // only pass if the loaded record restores it.
    rig.key(playertest::kDown);
    rig.key(playertest::kEnter);
    rig.runToCommand();
    ASSERT_EQ(rig.state(), DecoderState::Stopped);

    // The decoder stopped at the end: start it again so the load can restore.
    ASSERT_TRUE(rig.start());
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    ASSERT_TRUE(collector.loadFrom(in));
    // settle lets the restored decoder come back into the waiting command 112.
    rig.settle();
    EXPECT_EQ(rig.currentCode(), 112);
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kSelecting);
    EXPECT_EQ(rig.select->getMode(), SelectCmdExecutor::kCall);
    ASSERT_EQ(rig.select->getChoices().size(), 2u);
    // "no" was the last choice text, so the loaded previous text is "no". The colour is still set
    // because "no" inherited the first choice's colour.
    EXPECT_EQ(rig.select->getPreviousText(), "no");
    EXPECT_TRUE(rig.select->isColourSet());
    // "Q" takes index 0, so "yes" spans 1 up to 4 with the end excluded.
    EXPECT_EQ(rig.select->getChoices()[0].range->start, 1u);
    EXPECT_EQ(rig.select->getChoices()[0].range->end, 4u);
    rig.select->decide(0);
    // Call mode returns from y after "Y" to the end after command 112, so nothing else is written.
    rig.runToCommand();
    EXPECT_EQ(rig.intVar(0), 1);
    EXPECT_EQ(textOf(rig), "QyesnoY");
}

TEST(Select, TheRecordsOfTheSelection)
{
    WaitRig rig(choices({}));
    toSelection(rig);
    SelectCmdExecutor& s = *rig.select;

    nuvo::io::ByteArrayOutputStream running;
    s.saveRunningCommand(running);
    // The running record of a selection is four bytes; the later decoder test reads them as the
    // mode.
    EXPECT_EQ(running.size(), 4);
    nuvo::io::ByteArrayOutputStream record;
    s.saveContext(record);
    const std::string bytes(reinterpret_cast<const char*>(record.data()), size_t(record.size()));

    // The running selection ends; idle, nothing can be saved.
    s.abortCommand();
    EXPECT_EQ(s.getState(), SelectCmdExecutor::kIdle);
    // Once idle there is no running selection, and saving one throws.
    EXPECT_THROW(s.saveRunningCommand(running), nuvo::io::IOException);
    // Without loaded choices nothing can be restored.
    const auto restore = [&](int32_t mode) {
        nuvo::io::ByteArrayOutputStream m;
        nuvo::io::writeInt32(m, mode);
        nuvo::io::MemoryInputStream in(m.data(), size_t(m.size()));
        s.restoreRunningCommand(in, 112, rig.decoder().getReader(), rig.decoder(), false);
    };
    EXPECT_THROW(restore(0), nuvo::io::IOException);

    const auto load = [&](const std::string& b) {
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        return s.loadContext(in);
    };
    ASSERT_TRUE(load(bytes));
    ASSERT_EQ(s.getChoices().size(), 2u);
    // Even with choices loaded, modes 3 and -1 are refused, and a refused restore leaves the
    // executor idle.
    EXPECT_THROW(restore(3), nuvo::io::IOException);
    EXPECT_EQ(s.getState(), SelectCmdExecutor::kIdle);
    EXPECT_THROW(restore(-1), nuvo::io::IOException);

    // A choice whose layer is gone is dropped.
    ASSERT_TRUE(s.resetContext());
    EXPECT_TRUE(s.getChoices().empty());
    std::string moved = bytes;
    // The first layer id -2 of the record is the first choice's.
    for (size_t i = 0; i + 4 <= moved.size(); ++i) {
        int32_t v;
        std::memcpy(&v, moved.data() + i, 4);
        if (v == -2) {
            const int32_t nine = 9;
            std::memcpy(moved.data() + i, &nine, 4);
            break;
        }
    }
    ASSERT_TRUE(load(moved));
    EXPECT_EQ(s.getChoices().size(), 1u);

    // An empty stream, one shorter than a single int32, and one missing its last byte all fail as
    // format errors.
    for (size_t cut : {size_t(0), size_t(3), bytes.size() - 1}) {
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
        EXPECT_THROW(s.loadContext(in), nuvo::io::IOFormatException) << cut;
    }
    std::string huge = bytes;
    const uint32_t tooLong = 1048577;
    // The first four bytes of the record are overwritten with a value the loader rejects as too
    // long.
    std::memcpy(huge.data(), &tooLong, 4);
    EXPECT_THROW(load(huge), nuvo::io::IOFormatException);
}

TEST(Select, ADecoderRestoreWithAWrongModeEndsTheCommand)
{
    WaitRig rig(choices({}));
    toSelection(rig);
    auto& collector = rig.text->contexts.getGameCollector();
    collector.snapshot();
    nuvo::io::ByteArrayOutputStream out;
    ASSERT_TRUE(collector.writeSnapshot(out));
    std::string bytes(reinterpret_cast<const char*>(out.data()), size_t(out.size()));
    // The Decoder's record ends with the running record: the mode.
    nuvo::io::ByteArrayOutputStream decoderRecord;
    rig.decoder().saveContext(decoderRecord);
    const std::string own(reinterpret_cast<const char*>(decoderRecord.data()), size_t(decoderRecord.size()));
    // The decoder's own record is found inside the game snapshot, so its last four bytes can be
    // changed in place.
    const size_t at = bytes.find(own);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.substr(at + own.size() - 4, 4), std::string(4, '\0'));
    // The zero mode becomes a mode other than 0. The load goes through, and the selection ends
    // instead of waiting.
    bytes[at + own.size() - 4] = 3;
    nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The result of loadFrom is not checked; only the state after settling matters here.
    collector.loadFrom(in);
    rig.settle();
    EXPECT_EQ(rig.select->getState(), SelectCmdExecutor::kIdle);
    EXPECT_NE(rig.state(), DecoderState::InCommand);
}

TEST(Select, DestroyedMidSelectionItLeavesEveryList)
{
    WaitRig rig(choices({}));
    toSelection(rig);
    const nuvo::math::Point yes = centreOf(rig, 0);
    auto layer = rig.text->layerPtr();
    EXPECT_FALSE(layer->routedMouseListeners[nuvo::imagecompo::kListMouseMove].empty());
    // Destroying the executor must remove it from the layer's move, leave and press lists and from
    // the area's key list. Otherwise the events sent below would reach a destroyed object.
    rig.select.reset();
    EXPECT_TRUE(layer->routedMouseListeners[nuvo::imagecompo::kListMouseMove].empty());
    EXPECT_TRUE(layer->routedMouseListeners[nuvo::imagecompo::kListMouseLeave].empty());
    EXPECT_TRUE(layer->routedMouseListeners[nuvo::imagecompo::kListMouseLButtonDown].empty());
    EXPECT_TRUE(rig.area->keyListeners.empty());
    // These events now reach no executor, so nothing is pointed at or decided.
    rig.move(yes.x, yes.y);
    rig.click(yes.x, yes.y);
    rig.key(playertest::kEnter);
    // The Decoder was not told: it still waits in the command, which the test ends.
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    // The test ends the command itself so the decoder is not left waiting when the rig is torn
    // down.
    rig.decoder().finishCommand(true);
}

TEST(ClickWaitDestroyed, MidWaitItLeavesTheScreenArea)
{
    ScriptAssembler a;
    a.text("ab").cmd(96).end();
    WaitRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.clickWait->getState(), qel::ClickCmdExecutor::kWaiting);
    // Destroying the click wait must take its key and press listeners off the screen area.
    rig.clickWait.reset();
    EXPECT_TRUE(rig.area->keyListeners.empty());
    EXPECT_TRUE(rig.area->routedMouseListeners[nuvo::imagecompo::kListMouseLButtonDown].empty());
    rig.click(300, 400);
    rig.key(playertest::kEnter);
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    rig.decoder().finishCommand(true);
    // The manager forgot the executor: switching it and its end are clean.
    rig.autoClick->setEnabled(true);
    rig.autoClick->setEnabled(false);
    rig.autoClick.reset();
}

} // namespace
