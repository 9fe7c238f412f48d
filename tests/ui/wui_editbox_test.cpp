// Edit boxes under a screen input component: typing, one unit per one- or
// two-byte character, caret placement by clicks, scrolling that keeps the
// caret in view, keys handed to navigation, the disabled look, the blink on
// the manual clock, the maximum length, characters from a real window, and
// caret moves that leave the pointer alone.
#include "tests/ui/wui_widget_kit.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/EditBox.h"
#include "ui/wui/Labels.h"
#include "ui/wui/StyleSheetObjectFactory.h"

#include "compat/testing/input.h"
#include "platform/core/App.h"
#include "platform/core/WindowWin32.h"
#include "platform/input/WindowKeyboard.h"
#include "platform/input/WindowMouse.h"
#include "ui/screen2d/Screen2DInputByWindow.h"

using namespace wuitest;
using nuvo::wui::EditBox;
using nuvo::wui::EditBoxView;

namespace {

// The box spans screen (50, 50) .. (150, 74); its content starts 2 pixels in.
class EditBoxes : public WidgetScreenTest {
protected:
    // The fixture gives the box a 2-pixel solid border in every state, so its content rectangle is
    // the box less 2 on each side. Only the disabled text colour differs from the others, which
    // lets the disabled-drawing test find the text by colour alone.
    EditBoxes()
    {
        panel = new nuvo::wui::Panel(&root, "", "");
        panel->release();
        panel->setRect(Rect(0, 0, 400, 200));
        view = boost::make_shared<EditBoxView>();
        // Insets of 2 on every side put the content at (2, 2) inside the box; with the box at
        // screen (50, 50), text starts at screen x 52, the x0 of the click test.
        view->shapes[EditBoxView::Normal] = solidShape(0xFF101010u, Insets(2, 2, 2, 2));
        view->shapes[EditBoxView::Focused] = solidShape(0xFF202020u, Insets(2, 2, 2, 2));
        view->shapes[EditBoxView::Disabled] = solidShape(0xFF303030u, Insets(2, 2, 2, 2));
        view->textColors[EditBoxView::Normal] = 0xFFFFFFFFu;
        view->textColors[EditBoxView::Focused] = 0xFFFFFFFFu;
        view->textColors[EditBoxView::Disabled] = 0xFF00FF00u;
        // This one renderer supplies the advances and line height used below, so expected click
        // and scroll positions follow whatever font it resolves to rather than fixed pixel counts.
        view->textRenderer = nuvo::wui::createTextRenderer("sans-serif", 0, 16, 400, false, false, false, false, 0,
                                                           0, 0, 0, 1, 0, 0, 0, 0, 1);
        box = new EditBox(panel, "", "");
        box->release();
        box->setView(view);
        box->setRect(Rect(0, 0, 100, 24));
        box->setPosition(50, 50);
    }

    // The pump after the request lets the focus change be processed before any key or character
    // event follows.
    void focus()
    {
        box->requestFocus();
        pump();
    }
    // Sends each byte as its own character event, with a pump after each. The cast to uint8_t
    // keeps bytes above 0x7F from becoming negative codes, so a double-byte string arrives as two
    // separate byte codes.
    void type(const std::string& s)
    {
        for (char c : s) {
            bool handled = false;
            root.characterTyped(handled, static_cast<uint8_t>(c), false);
            pump();
        }
    }
    // Widths are taken from the box's own renderer so tests can compute midpoints and text widths.
    int32_t charAdvance(uint16_t unit) { return view->textRenderer->getAdvanceX(unit); }

    nuvo::wui::Panel* panel = nullptr;
    boost::shared_ptr<EditBoxView> view;
    EditBox* box = nullptr;
};

} // namespace

// Walks the caret through edits and checks that Backspace at the start and Delete at the end
// change nothing.
TEST_F(EditBoxes, TypingInsertsAtTheCaretAndTheEndsDoNothing)
{
    focus();
    type("a");
    EXPECT_EQ(box->getCaret(), 1);
    EXPECT_EQ(box->getText(), "a");
    type("bc");
    tap(kVkHome);
    EXPECT_EQ(box->getCaret(), 0);
    bool handled = false;
    root.characterTyped(handled, 8, false); // Backspace at 0
    pump();
    EXPECT_EQ(box->getText(), "abc");
    type("x");
    EXPECT_EQ(box->getText(), "xabc");
    tap(kVkEnd);
    tap(kVkDelete);
    EXPECT_EQ(box->getText(), "xabc") << "Delete at the end";
    // From the end of "xabc" (caret 4), two Lefts leave the caret at 2, just before 'b'. Delete
    // then removes 'b', giving "xac", and the caret stays at 2.
    tap(kVkLeft);
    tap(kVkLeft);
    tap(kVkDelete);
    EXPECT_EQ(box->getText(), "xac");
    EXPECT_EQ(box->getCaret(), 2) << "Delete keeps the caret";
    // Backspace at caret 2 removes the unit before it, 'a', leaving "xc" with the caret at 1.
    root.characterTyped(handled, 8, false);
    pump();
    EXPECT_EQ(box->getText(), "xc");
    EXPECT_EQ(box->getCaret(), 1);
    root.characterTyped(handled, 31, false); // a control code
    pump();
    EXPECT_EQ(box->getText(), "xc");
}

TEST_F(EditBoxes, DoubleByteCharacterIsOneUnit)
{
    focus();
    // The literal is split so that 'b' is not read as one more hex digit of the escape before it.
    // The text holds three units: 0x82A0, 'b' and 0x955C.
    box->setText("\x82\xa0"
                 "b\x95\x5c");
    EXPECT_EQ(box->getLength(), 3);
    EXPECT_EQ(box->getUnits()[0], 0x82A0);
    EXPECT_EQ(box->getUnits()[2], 0x955C) << "a trail byte that is a backslash";
    // From the end (caret 3), each Left steps one unit, not one byte: two steps reach 1 and a
    // third reaches 0.
    tap(kVkEnd);
    tap(kVkLeft);
    tap(kVkLeft);
    EXPECT_EQ(box->getCaret(), 1);
    tap(kVkLeft);
    EXPECT_EQ(box->getCaret(), 0);
    EXPECT_EQ(box->getText(), "\x82\xa0"
                              "b\x95\x5c");
    bool handled = false;
    // A whole double-byte code can arrive in one event. Inserted at caret 0, it becomes a single
    // unit, so the length goes from 3 to 4 and the caret moves to 1.
    root.characterTyped(handled, 0x82A0, false);
    pump();
    EXPECT_TRUE(handled);
    EXPECT_EQ(box->getLength(), 4);
    EXPECT_EQ(box->getCaret(), 1);
    EXPECT_EQ(box->getText().substr(0, 4), "\x82\xa0\x82\xa0");
    box->setText("a\x82"); // a lead byte at the end stays a byte
    EXPECT_EQ(box->getLength(), 2);
    EXPECT_EQ(box->getText(), "a\x82");
}

TEST_F(EditBoxes, ClicksPlaceTheCaretByCharacterHalves)
{
    box->setText("ab");
    const int32_t a = charAdvance('a');
    const int32_t b = charAdvance('b');
    // The box is at x 50 and its content is inset by 2, so the first character starts at screen x
    // 52.
    const int32_t x0 = 50 + 2;
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t caret;
    };
    // Each x sits on one side of a character's midpoint. With x0 + a / 2 - 1, the click is still
    // in the left half of 'a' (caret 0); with x0 + a / 2, it is in the right half (caret 1). Any
    // point past the text puts the caret at the end, 2.
    const Case cases[] = {
        {"left half of a", x0 + a / 2 - 1, 60, 0},
        {"right half of a", x0 + a / 2, 60, 1},
        {"right half of b", x0 + a + b / 2, 60, 2},
        {"past the text", x0 + a + b + 20, 60, 2},
    };
    for (const Case& c : cases) {
        // Before each click the caret is moved away from the expected value (to 2 when 1 is
        // expected, otherwise to 1), so a passing case shows the click itself moved it.
        box->moveCaret(c.caret == 1 ? 2 : 1);
        click(c.x, c.y);
        EXPECT_EQ(box->getCaret(), c.caret) << c.what;
    }
    EXPECT_TRUE(box->hasFocus()) << "a click takes the focus";
    box->moveCaret(1);
    const int32_t line = view->textRenderer->getLineHeight();
    click(x0, 50 + 2 + line); // below the line, still in the box when the line is short
    EXPECT_EQ(box->getCaret(), 1);
    click(x0, 50 + 1); // above the text
    EXPECT_EQ(box->getCaret(), 1);
    box->setText("");
    click(x0 + 1, 60);
    // With no text, 0 is the only caret position a click can give.
    EXPECT_EQ(box->getCaret(), 0);
    // The query is expected to report -1 for this point, while the click above still set the caret
    // to 0.
    EXPECT_EQ(box->caretIndexAt(x0 + 1, 10), -1) << "an empty box";
}

TEST_F(EditBoxes, ScrollsJustEnoughToShowTheCaret)
{
    focus();
    box->setText("WWWWWWWWWWWWWWWWWWWW");
    tap(kVkEnd);
    // This is the content rectangle in box coordinates: the 100x24 box less 2-pixel insets leaves
    // 96x20 at (2, 2).
    const Rect content(2, 2, 96, 20);
    const int32_t textWidth = 20 * charAdvance('W');
    ASSERT_GT(textWidth, 96);
    // The expected scroll is text width + 3 - 96. For example, if 'W' is 12 pixels wide, 240 + 3 -
    // 96 = 147, and the caret's right edge then meets the content's right edge exactly.
    EXPECT_EQ(box->getScrollX(), textWidth + 3 - 96) << "the whole caret shows at the right edge";
    EXPECT_EQ(box->getCaretRect().x + box->getCaretRect().width, content.x + content.width);
    // One step left keeps the caret within the visible span, so the scroll is left as it was.
    tap(kVkLeft);
    EXPECT_EQ(box->getScrollX(), textWidth + 3 - 96) << "inside: no scroll";
    tap(kVkHome);
    EXPECT_EQ(box->getScrollX(), 0);
    EXPECT_EQ(box->getCaretRect().x, 2);
    // Far left of the content: clamped at 0, never negative.
    box->moveCaret(20);
    box->moveCaret(0);
    EXPECT_EQ(box->getScrollX(), 0);
}

TEST_F(EditBoxes, EscapeAndEnterAreNotWantedAndTheEndsNavigate)
{
    // Buttons at x 10 (left of the box) and x 200 (right of it) give focus navigation a target on
    // each side.
    auto* left = new nuvo::wui::PushButton(panel, "", "");
    left->release();
    left->setRect(Rect(0, 0, 20, 24));
    left->setPosition(10, 50);
    auto* right = new nuvo::wui::PushButton(panel, "", "");
    right->release();
    right->setRect(Rect(0, 0, 20, 24));
    right->setPosition(200, 50);
    focus();
    // key() reports whether the key was taken. Escape and Return are expected to be left for
    // others, while 65, a letter key, is kept by the box.
    EXPECT_FALSE(key(kVkEscape, true));
    EXPECT_FALSE(key(kVkReturn, true));
    EXPECT_TRUE(key(65, true));
    EXPECT_TRUE(box->hasFocus()) << "a letter key stays";
    box->setText("ab");
    // At caret 2 of "ab", Right has nowhere to go in the text, so focus passes to the right-hand
    // button; Left at caret 0 likewise goes to the left one.
    box->moveCaret(2);
    key(kVkRight, true);
    EXPECT_TRUE(right->hasFocus());
    focus();
    box->moveCaret(0);
    key(kVkLeft, true);
    EXPECT_TRUE(left->hasFocus());
}

TEST_F(EditBoxes, DisabledBoxLooksDisabledIgnoresInputAndTakesNoFocus)
{
    box->setText("ab");
    box->setEnabled(false);
    EXPECT_FALSE(box->isFocusable());
    EXPECT_EQ(box->getState(), EditBoxView::Disabled);
    // (55, 60) lies inside the box, yet the click must not give it focus.
    click(55, 60);
    EXPECT_FALSE(box->hasFocus());
    // Even after a direct focus request, Home and typing must reach nothing: "ab" and caret 0 are
    // expected to stay.
    box->requestFocus();
    pump();
    tap(kVkHome);
    type("z");
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_EQ(box->getCaret(), 0);
    // Drawn at the origin into a box-sized image, pixel (0, 0) falls in the 2-pixel border, which
    // has the disabled shape's colour. The alpha byte is masked off before comparing.
    auto img = nuvo::image::createImageBARGB(100, 24, true);
    box->setPosition(0, 0);
    box->drawSelf(*img);
    EXPECT_EQ(img->getPixel(0, 0) & 0xFFFFFF, 0x303030u);
    // The scan stops at the first green pixel found; only disabled text uses that colour.
    bool green = false;
    for (int32_t y = 0; y < 24 && !green; ++y)
        for (int32_t x = 0; x < 100 && !green; ++x)
            green = (img->getPixel(x, y) & 0xFFFFFF) == 0x00FF00u;
    EXPECT_TRUE(green) << "the text in the disabled colour";
}

// Time moves only through advance(), so each 500 ms step flips the caret: visible, hidden,
// visible, hidden.
TEST_F(EditBoxes, CaretBlinksAndShowsAtOnceAfterAMove)
{
    focus();
    type("ab");
    EXPECT_TRUE(box->isCaretVisible());
    advance(500u);
    EXPECT_FALSE(box->isCaretVisible());
    advance(500u);
    EXPECT_TRUE(box->isCaretVisible());
    advance(500u);
    EXPECT_FALSE(box->isCaretVisible());
    // A caret move shows the caret and restarts the phase, so it stays lit through 499 ms and goes
    // dark at exactly 500.
    tap(kVkLeft);
    EXPECT_TRUE(box->isCaretVisible()) << "shown at once";
    advance(499u);
    EXPECT_TRUE(box->isCaretVisible()) << "the blink restarted";
    advance(1u);
    EXPECT_FALSE(box->isCaretVisible());
    // The move just before losing focus makes the caret visible, so the check that follows shows
    // that losing focus hides it, not that the blink happened to be in its off phase.
    tap(kVkLeft);
    box->yieldFocus();
    root.setFocusChild(nullptr);
    pump();
    EXPECT_FALSE(box->isCaretVisible());
    // 2000 ms spans four half-periods; the caret is still expected to stay hidden.
    advance(2000u);
    EXPECT_FALSE(box->isCaretVisible()) << "stopped with the focus";
}

TEST_F(EditBoxes, MaximumLengthRefusesTypingAndCutsTheText)
{
    focus();
    box->setMaxLength(3);
    // With a limit of 3, the fourth character is refused and the first three are kept.
    type("abcd");
    EXPECT_EQ(box->getText(), "abc");
    // setText cuts the text to 3 units: two double-byte units and 'x', which is 5 bytes.
    box->setText("\x82\xa0\x82\xa2xyz");
    EXPECT_EQ(box->getText(), "\x82\xa0\x82\xa2x") << "units, not bytes";
    tap(kVkEnd);
    // The caret is at 3 after End. Lowering the limit to 1 cuts the text to its first unit and
    // pulls the caret back to the new end, 1.
    box->setMaxLength(1);
    EXPECT_EQ(box->getText(), "\x82\xa0");
    EXPECT_EQ(box->getCaret(), 1);
}

TEST_F(EditBoxes, FactoryReadsTheEditBoxView)
{
    nuvo::wui::StyleSheetObjectFactory factory;
    nuvo::wui::StyleSheet sheet;
    // v sets only some fields (the normal and disabled shapes, two colours and the caret width),
    // and d sets nothing, so d shows the defaults.
    const ParseOutcome out = parseInto(sheet,
                                       "a = FilledRectShape { };\nb = FilledRectShape { };\n"
                                       "W { v: EditBoxView { shape: a; shape-disabled: b; text-color: #ff112233;\n"
                                       "                     text-color-focused: #ff445566; caret-width: 2; };\n"
                                       "    d: EditBoxView { }; }\n",
                                       factory);
    ASSERT_TRUE(out.ok) << out.error.message;
    const auto& p = sheet.getRules()[0].properties;
    auto v = styleValueOr<boost::shared_ptr<EditBoxView>>(p.find("v"), {});
    auto d = styleValueOr<boost::shared_ptr<EditBoxView>>(p.find("d"), {});
    ASSERT_TRUE(v && d);
    // The unset slot 1 is expected to be the very same shape object as slot 0. Slot 2 differs,
    // matching the shape given separately by shape-disabled.
    EXPECT_TRUE(v->shapes[0] && v->shapes[0] == v->shapes[1]);
    EXPECT_NE(v->shapes[2], v->shapes[0]);
    EXPECT_EQ(v->textColors[0], 0xFF112233u);
    EXPECT_EQ(v->textColors[1], 0xFF445566u);
    // The unset slot 2 colour falls back to text-color, not to the focused colour.
    EXPECT_EQ(v->textColors[2], 0xFF112233u);
    EXPECT_EQ(v->caretWidth, 2);
    EXPECT_EQ(v->caretHeight, -1);
    // An empty EditBoxView has no shape, opaque black text and a caret 3 wide.
    EXPECT_FALSE(d->shapes[0]);
    EXPECT_EQ(d->textColors[0], 0xFF000000u);
    EXPECT_EQ(d->caretWidth, 3);
}

// Characters typed into a real window: WM_CHAR bytes and WM_IME_CHAR
// double-byte codes reach the focused box through the window input.
TEST_F(EditBoxes, RealWindowCharactersArriveAsUnits)
{
    // A real window with a keyboard under the "WindowKeyboard" property feeds the screen input.
    // The local Input subclass only fixes the screen at 640x480.
    auto window = boost::make_shared<nuvo::core::Window>();
    window->setClientSize(640, 480);
    ASSERT_TRUE(window->create());
    window->setProperty("WindowKeyboard", boost::make_shared<nuvo::core::WindowKeyboard>(*window));
    struct Input : nuvo::screen2d::Screen2DInputByWindow {
        Rect getScreenRect() override { return Rect(0, 0, 640, 480); }
        Size getScreenSize() override { return Size(640, 480); }
    } input;
    input.attachWindow(window, 0);
    input.addListener(&root);
    // Pending window messages are pumped before focusing, so only the pushed text is handled
    // afterwards.
    int code = 0;
    nuvo::core::pumpWindowMessages(code);
    focus();
    HWND hwnd = dynamic_cast<nuvo::core::WindowWin32*>(window->getPlatform())->getHandle();
    compat::testing::pushText(hwnd, "a\xe3\x81\x82"); // "a" and HIRAGANA A
    nuvo::core::pumpWindowMessages(code);
    pump();
    // The UTF-8 hiragana arrives as the double-byte unit 0x82A0, giving two units in three bytes.
    EXPECT_EQ(box->getLength(), 2);
    EXPECT_EQ(box->getText(), "a\x82\xa0");
    input.attachWindow(nullptr, 0);
}

// Every caret move hands the caret's point down to the screen input; the
// window input does nothing with it: the pointer stays where the player left
// it and no pointer event follows.
TEST_F(EditBoxes, CaretMovesLeaveThePointerWhereThePlayerLeftIt)
{
    auto window = boost::make_shared<nuvo::core::Window>();
    window->setPosition(0, 0);
    window->setClientSize(640, 480);
    ASSERT_TRUE(window->create());
    window->setProperty("WindowMouse", boost::make_shared<nuvo::core::WindowMouse>(*window));
    struct Input : nuvo::screen2d::Screen2DInputByWindow {
        Rect getScreenRect() override { return Rect(0, 0, 640, 480); }
        Size getScreenSize() override { return Size(640, 480); }
    } input;
    input.attachWindow(window, 0);
    input.addListener(&root);
    HWND hwnd = dynamic_cast<nuvo::core::WindowWin32*>(window->getPlatform())->getHandle();
    int code = 0;
    // A synthetic move puts the pointer at (300, 200). Both the window input and the root must
    // have seen it before the caret work begins.
    compat::testing::pushMouseMove(hwnd, 300, 200);
    nuvo::core::pumpWindowMessages(code);
    pump();
    ASSERT_EQ(input.getPointerPosition(), nuvo::math::Point(300, 200));
    ASSERT_EQ(root.getLastPointerPosition(), nuvo::math::Point(300, 200));
    // The system cursor position is saved so that the end can compare against it.
    POINT before{};
    ASSERT_TRUE(GetCursorPos(&before));

    focus();
    // The screen's record of requested points is cleared, so only the caret moves below are
    // counted: three typed characters plus Home and End, at least five.
    screen->input.requested.clear();
    type("abc");
    tap(kVkHome);
    tap(kVkEnd);
    ASSERT_GE(screen->input.requested.size(), 5u);
    // Each recorded point is replayed into the real window input. The checks after the pump expect
    // no change to the pointer or the cursor.
    for (const nuvo::math::Point& p : screen->input.requested)
        input.requestPointerPosition(p.x, p.y);
    nuvo::core::pumpWindowMessages(code);
    pump();

    EXPECT_EQ(input.getPointerPosition(), nuvo::math::Point(300, 200));
    EXPECT_EQ(root.getLastPointerPosition(), nuvo::math::Point(300, 200));
    POINT after{};
    ASSERT_TRUE(GetCursorPos(&after));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    input.attachWindow(nullptr, 0);
}
