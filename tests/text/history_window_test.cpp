// The message history window: the command's pause and result, the scroll
// range and counter, the ways it closes, voice buttons, page rules, copying,
// and style values out of range. A small style sheet of its own; the history
// filled through the buffer's own writers; the audio manager without a player.
#include "text/TextHistoryWindow.h"

#include "compat/testing/clipboard.h"
#include "compat/testing/codepage.h"
#include "image/ImageMemory.h"
#include "media/sound/AudioManager.h"
#include "platform/core/Clipboard.h"
#include "player/UserCmdManager.h"
#include "tests/ui/wui_widget_kit.h"
#include "ui/wui/StyleSheetObjectFactory.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

using nuvo::math::Point;
using qel::TextHistoryBox;
using qel::TextHistoryWindowWui;

// Frame and panel rules shared by every test: they give the header, body and footer panels a flow
// layout, put the line counter on the same renderer named font as the box, and fix the voice
// button at 22x18 and the close button at 60x20. The box's own rules are kept apart so that a test
// can swap them through loadSheet.
const char* const kFrameRules = R"(
font = TextRenderer { height: 16; face: "sans-serif"; };
Frame.text-history-window {
    layout: FlowLayout { flow-dir: 1; };
    padding-left: 0px; padding-top: 0px; padding-right: 0px; padding-bottom: 0px;
}
Frame.text-history-window > Panel#header { layout: FlowLayout { }; }
Frame.text-history-window > Panel#header > #line-number-text { text-renderer: font; }
Frame.text-history-window > Panel#body { layout: FlowLayout { }; }
Frame.text-history-window > Panel#footer { layout: FlowLayout { }; }
Frame.text-history-window PushButton.voice-button { width: 22px; height: 18px; }
Frame.text-history-window > Panel#footer > #close-button { width: 60px; height: 20px; }
)";

// The sizes that the tests' arithmetic relies on: a row pitch of 20 + 4 = 24, a text column that
// starts 24 + 8 = 32 pixels into the content, a 300-pixel rule width and 16 rows in view.
const char* const kBoxRules = R"(
Frame.text-history-window #box {
    text-renderer: font;
    text-color: #ff102030;
    page-separator-color: #ff00ff00;
    view-line-count: 16;
    line-height: 20px;
    line-space-height: 4px;
    voice-button-width: 24px;
    voice-text-space-width: 8px;
    line-text-width: 300px;
}
)";

// Records every result the command reports, so that expectClosed can require exactly one true per
// open.
class Sender : public qel::UserCmdSender {
public:
    void onUserCmdFinished(qel::UserCmd*, bool result) override { results.push_back(result); }
    std::vector<bool> results;
};

class HistoryWindowTest : public wuitest::WidgetScreenTest {
protected:
    // A 640x480 root, so that the window and the pixel probes below have a screen to land on.
    HistoryWindowTest() : audio(nullptr) { root.setRect(nuvo::math::Rect(0, 0, 640, 480)); }
    // Pending events are handled first, then the command is dropped and the manager replaced, so
    // nothing still refers to the buffer, pause state or audio members when they are destroyed.
    // The style sheet is global, so it is cleared for the next test.
    ~HistoryWindowTest() override
    {
        pump();
        if (cmd)
            cmd.reset();
        manager = qel::UserCmdManager();
        pump();
        nuvo::wui::getStyleSheet().clear();
    }

    // Parses the frame rules with boxRules appended into the global style sheet. Rules add to what
    // is already there, which is why the looping tests clear the sheet at the end of each round.
    void loadSheet(const std::string& boxRules = kBoxRules)
    {
        nuvo::wui::StyleSheetObjectFactory factory;
        const wuitest::ParseOutcome out =
            wuitest::parseInto(nuvo::wui::getStyleSheet(), std::string(kFrameRules) + boxRules, factory);
        ASSERT_TRUE(out.ok);
    }
    // n entries "line 1" .. "line n", each ended.
    void addLines(int n)
    {
        for (int i = 1; i <= n; ++i) {
            buffer.putString("line " + std::to_string(i));
            buffer.putLineEnd();
        }
    }
    TextHistoryWindowWui* open(const qel::MsgHistOptions& options = {})
    {
        // The command is created and registered with the manager only once, and later calls run
        // the same command again, as the looping tests do after each close. The pump lets the
        // window appear before getWindow is read.
        if (!cmd) {
            cmd = boost::make_shared<qel::UserCmdMsgHistWui>(&root, &buffer, &pause, &audio, options);
            manager.addCommand(cmd);
        }
        EXPECT_TRUE(cmd->run(&sender));
        pump();
        return cmd->getWindow();
    }
    Point onScreen(const nuvo::imagecompo::Component* c, Point p) const
    {
        // Converts p from c's coordinates to the root's coordinates, so that clicks and wheel
        // events are sent to screen positions.
        EXPECT_TRUE(nuvo::imagecompo::Component::convertPoint(c, p, &root));
        return p;
    }
    // A point in the text column of a row, in screen coordinates.
    Point rowPoint(TextHistoryBox* box, int32_t position)
    {
        // With kBoxRules, row 2 maps to (24 + 8 + 4, 2 * 24 + 10) = (36, 58) in the box, which is
        // four pixels into the text column and halfway down the row.
        const int32_t pitch = box->getLineHeight() + box->getLineSpaceHeight();
        return onScreen(box, Point(box->getVoiceButtonWidth() + box->getVoiceTextSpaceWidth() + 4,
                                   position * pitch + box->getLineHeight() / 2));
    }
    void rightPress(Point p)
    {
        // Moves the pointer onto p, then sends the press and the release as separate steps with
        // events handled after each one.
        root.mouseMoved(p.x, p.y, 0);
        root.rightButtonDown(p.x, p.y, 2, false);
        pump();
        root.rightButtonUp(p.x, p.y, 0);
        pump();
    }
    void expectClosed()
    {
        // Closing means all four things together: the window is gone, the pause count is back to
        // zero, the command no longer runs and it has finished exactly once with true.
        EXPECT_EQ(cmd->getWindow(), nullptr);
        EXPECT_EQ(pause.getPauseCount(), 0);
        EXPECT_FALSE(cmd->isRunning());
        EXPECT_EQ(sender.results, std::vector<bool>{true});
    }

    qel::TextHistoryBuffer buffer;
    qel::PauseState pause;
    qel::AudioManager audio;
    qel::UserCmdManager manager;
    Sender sender;
    boost::shared_ptr<qel::UserCmdMsgHistWui> cmd;
};

TEST_F(HistoryWindowTest, ScrollRangeEndsWithTheNewestLineNearTheMiddle)
{
    loadSheet();
    struct Case {
        int entries; // ended entries; the open (empty) entry adds a line
        int32_t maxTop;
    };
    // With 16 rows in view, maxTop works out as the line count minus half the view, and never less
    // than zero: 10 lines give 2, 8 lines give 0, 1 line gives 0 and 30 lines give 22.
    for (const Case& c : {Case{9, 2}, Case{7, 0}, Case{0, 0}, Case{29, 22}}) {
        qel::TextHistoryBuffer b;
        for (int i = 0; i < c.entries; ++i) {
            b.putString("x");
            b.putLineEnd();
        }
        // The parent frame carries the window's class name so that the "Frame.text-history-window
        // #box" rule reaches a box built without a window.
        nuvo::wui::Frame parent(nullptr, "", "text-history-window");
        TextHistoryBox box(&parent, "box", &b);
        EXPECT_EQ(box.getLines()->size(), size_t(c.entries + 1));
        EXPECT_EQ(box.maxTop(), c.maxTop) << c.entries;
        // On its own the box starts at maxTop itself. Inside the window it starts one line lower,
        // as the next test shows.
        EXPECT_EQ(box.getTopLine(), c.maxTop);
    }
}

TEST_F(HistoryWindowTest, OpensPausedAtTheEndOfTheRange)
{
    loadSheet();
    addLines(9);
    TextHistoryWindowWui* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), &root);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getClassName(), "text-history-window");
    EXPECT_EQ(pause.getPauseCount(), 1);
    EXPECT_TRUE(cmd->isRunning());
    EXPECT_EQ(w->getCaption()->text, "Message History");
    EXPECT_EQ(w->getCloseButton()->getText(), "Close");
    // The box puts maxTop (2) in the top row; the scroll bar keeps its value
    // at most maxTop - 1 and the box follows it.
    EXPECT_EQ(w->getBox()->getTopLine(), 1);
    // The counter shows the top line plus one over maxTop, each number right-aligned in four
    // places: a top line of 1 and a maxTop of 2 give "   2/   2".
    EXPECT_EQ(w->getLineNumberText()->text, "   2/   2");
    // Started again while open: nothing happens.
    EXPECT_FALSE(manager.execute("MessageHistory"));
    EXPECT_EQ(cmd->getWindow(), w);
    EXPECT_EQ(pause.getPauseCount(), 1);
}

TEST_F(HistoryWindowTest, TheCounterShowsTheTopLinesPlaceAmongThePlacesTheViewCanTake)
{
    struct Case {
        int entries;
        const char* atOpen;
    };
    // None: nothing to count. One page: the one place. More: the last place is maxTop.
    for (const Case& c : {Case{0, "   0/   0"}, Case{1, "   1/   1"}, Case{7, "   1/   1"}, Case{9, "   2/   2"},
                          Case{29, "  22/  22"}}) {
        // Each round reloads the sheet, refills the buffer and runs the same command again, then
        // closes it with Escape so that the next round opens fresh.
        SCOPED_TRACE(c.entries);
        loadSheet();
        buffer.clear();
        addLines(c.entries);
        sender.results.clear();
        TextHistoryWindowWui* w = open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getLineNumberText()->text, c.atOpen);
        // Scrolled to the top, the first place.
        const Point p = rowPoint(w->getBox(), 1);
        for (int i = 0; i < 10; ++i)
            wheel(p.x, p.y, 120);
        // Only the first field is checked, because the total differs from case to case.
        EXPECT_EQ(w->getLineNumberText()->text.substr(0, 5), c.entries == 0 ? "   0/" : "   1/");
        tap(wuitest::kVkEscape);
        expectClosed();
        nuvo::wui::getStyleSheet().clear();
    }
}

TEST_F(HistoryWindowTest, EachWayOfClosingResumesAndFinishesWithTrue)
{
    enum How { CloseButton, Escape, RightPress, WheelDownAtTheEnd };
    for (How how : {CloseButton, Escape, RightPress, WheelDownAtTheEnd}) {
        SCOPED_TRACE(how);
        loadSheet();
        addLines(9);
        sender.results.clear();
        TextHistoryWindowWui* w = open();
        ASSERT_NE(w, nullptr);
        // Row 2 lies inside the box's text column, the same point for both the right press and the
        // wheel.
        const Point inBox = rowPoint(w->getBox(), 2);
        switch (how) {
        case CloseButton:
            click(onScreen(w->getCloseButton(), Point(5, 5)).x, onScreen(w->getCloseButton(), Point(5, 5)).y);
            break;
        case Escape:
            tap(wuitest::kVkEscape);
            break;
        case RightPress:
            rightPress(inBox);
            break;
        case WheelDownAtTheEnd:
            // The view opens at the end of its scroll range, so a single notch down closes the
            // window instead of scrolling.
            wheel(inBox.x, inBox.y, -120);
            break;
        }
        expectClosed();
        // The buffer is emptied so that each round again has exactly nine entries.
        buffer.clear();
        nuvo::wui::getStyleSheet().clear();
    }
}

TEST_F(HistoryWindowTest, WheelScrollsThreeLinesRedrawingOnlyTheRowsThatComeIntoView)
{
    loadSheet();
    addLines(29);
    TextHistoryWindowWui* w = open();
    ASSERT_NE(w, nullptr);
    TextHistoryBox* box = w->getBox();
    // 29 entries plus the open one make 30 lines, so maxTop is 22 and the scroll bar holds the top
    // line at 21.
    ASSERT_EQ(box->maxTop(), 22);
    ASSERT_EQ(box->getTopLine(), 21);
    // Adds up the show counts of all the rows in view, so that a difference between two calls
    // counts the rows that were drawn again.
    auto shows = [box] {
        int32_t n = 0;
        for (int32_t i = 0; i < box->getViewLineCount(); ++i)
            n += box->rowInView(i)->getShowCount();
        return n;
    };
    const int32_t before = shows();
    const Point p = rowPoint(box, 3);
    // One notch up moves the top line from 21 to 18, and only the three rows that come into view
    // are drawn again.
    wheel(p.x, p.y, 120);
    EXPECT_EQ(box->getTopLine(), 18);
    EXPECT_EQ(w->getLineNumberText()->text, "  19/  22");
    EXPECT_EQ(shows() - before, 3);
    // The rows follow the lines: the top row shows line 18 ("line 19").
    const int32_t pitch = box->getLineHeight() + box->getLineSpaceHeight();
    // After the scroll the rows still sit one pitch apart, starting from the top row.
    for (int32_t i = 0; i < box->getViewLineCount(); ++i)
        EXPECT_EQ(box->rowInView(i)->getY() - box->rowInView(0)->getY(), i * pitch);
    EXPECT_EQ(box->lineText(box->getTopLine()), "line 19");
    // Down again: not yet at the end, so it scrolls back instead of closing.
    wheel(p.x, p.y, -120);
    EXPECT_EQ(box->getTopLine(), 21);
    EXPECT_EQ(shows() - before, 6);
    ASSERT_EQ(cmd->getWindow(), w);
    wheel(p.x, p.y, -120);
    expectClosed();
}

TEST_F(HistoryWindowTest, VoiceButtonReplaysUpToTenVoicesOfItsLine)
{
    loadSheet();
    qel::MsgHistOptions o;
    o.audioClassId = 3;
    o.audioObjectId = 40;
    o.audioVolume = 5000;
    // Twelve voice marks go before one entry. All twelve stay with that line's row, but a click
    // plays only ten of them.
    for (int32_t v = 100; v < 112; ++v)
        buffer.putVoiceMark(v);
    buffer.putString("spoken");
    buffer.putLineEnd();
    buffer.putString("plain");
    buffer.putLineEnd();
    TextHistoryWindowWui* w = open(o);
    ASSERT_NE(w, nullptr);
    TextHistoryBox* box = w->getBox();
    ASSERT_EQ(box->getLines()->size(), 3u);
    ASSERT_EQ(box->getTopLine(), 0);
    TextHistoryBox::ViewLine* row = box->rowInView(0);
    EXPECT_EQ(row->getVoices().size(), 12u);
    EXPECT_TRUE(row->getVoiceButton()->isVisible());
    // The button id carries the row index right-aligned in two places, as "button 0" here and
    // "button11" below show.
    EXPECT_EQ(row->getVoiceButton()->getId(), "button 0");
    EXPECT_EQ(row->getVoiceButton()->getClassName(), "voice-button");
    EXPECT_EQ(row->getVoiceButton()->getText(), "Sound");
    EXPECT_FALSE(box->rowInView(1)->getVoiceButton()->isVisible());
    EXPECT_EQ(box->rowInView(11)->getVoiceButton()->getId(), "button11");

    const nuvo::math::Rect r = row->getVoiceButton()->getRect();
    const Point p = onScreen(box, Point(r.x + r.width / 2, r.y + r.height / 2));
    click(p.x, p.y);
    // The channels start at audioObjectId 40 and count up by one. Each plays the voice with the
    // same offset from 100, using the options' audio class and volume, zero pan and pitch, and
    // auto-close. Voices 110 and 111 are not played.
    const std::vector<int32_t> ids = audio.getChannelIds();
    ASSERT_EQ(ids.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(ids[static_cast<size_t>(i)], 40 + i);
        const qel::Sound* s = audio.getChannel(40 + i);
        EXPECT_EQ(s->resourceId, 100 + i);
        EXPECT_EQ(s->audioClass, 3);
        EXPECT_EQ(s->volume, 5000);
        EXPECT_EQ(s->pan, 0);
        EXPECT_EQ(s->pitch, 0);
        EXPECT_TRUE(s->autoClose);
    }
    EXPECT_EQ(cmd->getWindow(), w);
}

TEST_F(HistoryWindowTest, PageSeparatorIsARuleAcrossTheMiddleOfItsRow)
{
    loadSheet();
    buffer.putString("abc");
    buffer.putLineEnd();
    buffer.putPageSeparator();
    TextHistoryWindowWui* w = open();
    ASSERT_NE(w, nullptr);
    TextHistoryBox* box = w->getBox();
    ASSERT_EQ(box->getLines()->size(), 3u);
    EXPECT_TRUE(box->getLines()->line(1).separator);
    EXPECT_EQ(box->lineText(1), "");

    auto img = nuvo::image::createImageBARGB(640, 480, true);
    box->drawSelf(*img);
    const nuvo::math::Rect c = box->getContentRect();
    // The rule starts past the voice button (24) and the gap (8) taken from kBoxRules.
    const int32_t x0 = c.x + 24 + 8;
    // The separator sits in row 1, so its rule lies at 1 * 24 + 20 / 2 - 1 = 33 pixels below the
    // content top.
    const int32_t ruleY = c.y + 1 * (20 + 4) + 20 / 2 - 1;
    // Combines the stored alpha with the pixel's colour bits into one 0xAARRGGBB value, for
    // comparison with page-separator-color.
    auto argb = [&](int32_t x, int32_t y) { return uint32_t(img->getAlpha(x, y)) << 24 | img->getPixel(x, y); };
    // The rule covers exactly the 300-pixel line-text-width and is a single pixel high: the pixels
    // at both ends, just outside them, and in the rows above and below are all checked.
    for (int32_t x : {x0, x0 + 150, x0 + 299})
        EXPECT_EQ(argb(x, ruleY), 0xFF00FF00u) << x;
    EXPECT_NE(argb(x0 - 1, ruleY), 0xFF00FF00u);
    EXPECT_NE(argb(x0 + 300, ruleY), 0xFF00FF00u);
    for (int32_t x = x0; x < x0 + 300; ++x) {
        EXPECT_NE(argb(x, ruleY - 1), 0xFF00FF00u);
        EXPECT_NE(argb(x, ruleY + 1), 0xFF00FF00u);
    }
    // The text line above drew something in the text colour's row.
    bool inked = false;
    // Any non-transparent pixel in the first 60 columns of row 0's text counts as ink from "abc".
    for (int32_t y = c.y; y < c.y + 20 && !inked; ++y)
        for (int32_t x = x0; x < x0 + 60 && !inked; ++x)
            inked = img->getAlpha(x, y) != 0;
    EXPECT_TRUE(inked);
}

TEST_F(HistoryWindowTest, ClickCopiesTheLineWhenCopyingIsOn)
{
    // Pinning code page 932 makes the two stored double-byte codes decode as the two characters,
    // which the clipboard then returns as UTF-8.
    compat::testing::ScopedCodePage pin(932);
    loadSheet();
    buffer.putString("\x93\xFA\x96\x7B"); // 日本
    buffer.putLineEnd();
    qel::MsgHistOptions o;
    o.copyEnabled = true;
    TextHistoryWindowWui* w = open(o);
    ASSERT_NE(w, nullptr);
    TextHistoryBox* box = w->getBox();
    EXPECT_EQ(box->lineText(0), "\x93\xFA\x96\x7B");
    EXPECT_EQ(box->lineText(-1), "");
    EXPECT_EQ(box->lineText(7), "");

    nuvo::core::setClipboardText("before");
    Point p = rowPoint(box, 0);
    click(p.x, p.y);
    EXPECT_EQ(compat::testing::clipboardUtf8(), "日本");
    // The clicked row has no line, and the click still copies: the clipboard becomes empty,
    // replacing "before".
    p = rowPoint(box, 5); // below the lines
    click(p.x, p.y);
    EXPECT_EQ(compat::testing::clipboardUtf8(), "");
    // Outside the content: no line.
    EXPECT_EQ(box->lineAt(-1, 0), -1);
    EXPECT_EQ(box->lineAt(0, box->getRect().height), -1);
    EXPECT_EQ(cmd->getWindow(), w);
}

TEST_F(HistoryWindowTest, ClickCopiesNothingWhenCopyingIsOff)
{
    loadSheet();
    buffer.putString("abc");
    buffer.putLineEnd();
    TextHistoryWindowWui* w = open();
    ASSERT_NE(w, nullptr);
    nuvo::core::setClipboardText("before");
    const Point p = rowPoint(w->getBox(), 0);
    click(p.x, p.y);
    // With copyEnabled left at its default the click leaves the clipboard as it was.
    EXPECT_EQ(compat::testing::clipboardUtf8(), "before");
}

TEST_F(HistoryWindowTest, WithoutARendererTheRowsAreEmpty)
{
    // This sheet names no text-renderer for the box, so the box gets no lines, the counter reads
    // zero of zero and drawing leaves every sampled pixel transparent.
    loadSheet(R"(Frame.text-history-window #box { view-line-count: 4; line-height: 20px; })");
    addLines(3);
    TextHistoryWindowWui* w = open();
    ASSERT_NE(w, nullptr);
    TextHistoryBox* box = w->getBox();
    EXPECT_EQ(box->getLines()->size(), 0u);
    EXPECT_EQ(w->getLineNumberText()->text, "   0/   0");
    auto img = nuvo::image::createImageBARGB(640, 480, true);
    box->drawSelf(*img);
    for (int32_t y = 0; y < 480; y += 3)
        for (int32_t x = 0; x < 640; x += 3)
            ASSERT_EQ(img->getAlpha(x, y), 0);
    EXPECT_EQ(box->lineText(0), "");
}

TEST_F(HistoryWindowTest, StyleValuesOutOfRangeStillOpenAWorkingWindow)
{
    struct Case {
        const char* value;
        const char* count;
        int32_t viewLines, lineHeight, spaceHeight, buttonWidth, textSpace, textWidth;
    };
    // Zero and negative values clamp to 1 for the view line count, line height and text width, and
    // to 0 for the spacing and button widths. A count of 5000 clamps to 1024, while 7px is kept as
    // it is.
    for (const Case& c : {Case{"0px", "0", 1, 1, 0, 0, 0, 1}, Case{"-5px", "-5", 1, 1, 0, 0, 0, 1},
                          Case{"7px", "5000", 1024, 7, 7, 7, 7, 7}}) {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        loadSheet("Frame.text-history-window #box { text-renderer: font; view-line-count: " + std::string(c.count) +
                  "; line-height: " + v + "; line-space-height: " + v + "; voice-button-width: " + v +
                  "; voice-text-space-width: " + v + "; line-text-width: " + v + "; }");
        buffer.clear();
        addLines(5);
        sender.results.clear();
        TextHistoryWindowWui* w = open();
        ASSERT_NE(w, nullptr);
        TextHistoryBox* box = w->getBox();
        EXPECT_EQ(box->getViewLineCount(), c.viewLines);
        EXPECT_EQ(box->getLineHeight(), c.lineHeight);
        EXPECT_EQ(box->getLineSpaceHeight(), c.spaceHeight);
        EXPECT_EQ(box->getVoiceButtonWidth(), c.buttonWidth);
        EXPECT_EQ(box->getVoiceTextSpaceWidth(), c.textSpace);
        EXPECT_EQ(box->getLineTextWidth(), c.textWidth);
        const nuvo::math::Size s = box->getPreferredSize();
        EXPECT_GE(s.width, 0);
        EXPECT_GE(s.height, 0);
        auto img = nuvo::image::createImageBARGB(640, 480, true);
        box->drawSelf(*img);
        // Scrolling to both ends and drawing must work even with the clamped sizes.
        box->scrollTo(0);
        box->scrollTo(box->maxTop());
        tap(wuitest::kVkEscape);
        expectClosed();
        nuvo::wui::getStyleSheet().clear();
    }
}

} // namespace
