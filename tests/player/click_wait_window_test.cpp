// The click-wait window: the keys and buttons that close it, its listener,
// and the fading message on the manual clock.
#include "player/ClickWaitWindow.h"

#include "image/ImageBARGB.h"
#include "image/ImageMemory.h"
#include "platform/util/MessageCatalog.h"
#include "tests/ui/wui_widget_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nuvo::imagecompo::KeyEvent;
using nuvo::math::Rect;
using qel::ClickWaitMessage;
using qel::ClickWaitWindow;

// Records each window whose close is reported, in order, so a test can check that a window closed
// exactly once.
class CloseLog : public qel::ClickWaitWindowListener {
public:
    void onClickWaitWindowClosed(ClickWaitWindow* window) override { closed.push_back(window); }
    std::vector<ClickWaitWindow*> closed;
};

// The window's parent: counts the areas its children report.
class CountingParent : public nuvo::imagecompo::InputableComponent {
public:
    // Counts only non-empty areas. It still passes each area to the base so the parent repaints as
    // before.
    void childInvalidated(const Rect& r, Component* child) override
    {
        if (!r.isEmpty())
            ++invalidations;
        InputableComponent::childInvalidated(r, child);
    }
    int invalidations = 0;
};

// Whether a left press reaches the root after the window, and how.
class RootPresses : public nuvo::imagecompo::RoutedMouseEventListener {
public:
    // Both buttons record whether the press arrived already handled. False shows that the window
    // closed without taking the press.
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override { handled.push_back(args.handled); }
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override { handled.push_back(args.handled); }
    std::vector<bool> handled;
};

class ClickWaitWindowTest : public wuitest::WidgetScreenTest {
protected:
    ClickWaitWindowTest()
    {
        parent = new CountingParent;
        parent->setRect(Rect(0, 0, 640, 480));
        parent->setVisible(true);
        parent->setKeyEnabled(true);
        root.addChild(parent);
        parent->release();
    }
    ~ClickWaitWindowTest() override
    {
        // Windows still on a parent are detached before being released.
        for (ClickWaitWindow* w : windows) {
            if (w->getParent())
                w->getParent()->removeChild(w);
            w->release();
        }
    }

    // Makes the window without opening it. Each window is kept for the destructor.
    ClickWaitWindow* make(bool withMessage)
    {
        windows.push_back(new ClickWaitWindow(&log, withMessage));
        return windows.back();
    }
    ClickWaitWindow* openWindow(bool withMessage)
    {
        ClickWaitWindow* w = make(withMessage);
        w->open(parent);
        // Pumping lets the opening take effect before the checks.
        pump();
        return w;
    }

    CountingParent* parent = nullptr;
    CloseLog log;
    std::vector<ClickWaitWindow*> windows;
};

} // namespace

TEST_F(ClickWaitWindowTest, OpensOverItsParentWithTheFocus)
{
    ClickWaitWindow* w = openWindow(true);
    EXPECT_EQ(w->getParent(), parent);
    // The window covers the whole 640 by 480 parent.
    EXPECT_EQ(w->getRect(), Rect(0, 0, 640, 480));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->hasFocus());
    EXPECT_TRUE(w->isOpen());
    // Opening does not start the message; its owner does.
    EXPECT_EQ(w->getMessage()->getState(), ClickWaitMessage::Idle);
}

TEST_F(ClickWaitWindowTest, ClosingKeysWhateverTheModifiers)
{
    ClickWaitWindow* w = make(false);
    // Each of these five codes is wanted on key down whatever the modifier bits (0 to 7), and
    // never on key up.
    for (int32_t code : {13, 27, 32, 288, 320}) {
        for (int32_t modifiers : {0, 1, 2, 4, 7}) {
            KeyEvent down;
            down.code = code;
            down.modifiers = modifiers;
            EXPECT_TRUE(w->wantsKey(down)) << code << " " << modifiers;
            KeyEvent up = down;
            up.kind = nuvo::imagecompo::kKeyUp;
            EXPECT_FALSE(w->wantsKey(up)) << code;
        }
    }
    // Other codes are not wanted, including 289 and 321, which sit next to two of the closing
    // ones.
    for (int32_t code : {9, 65, 16, 289, 321, 256}) {
        KeyEvent other;
        other.code = code;
        EXPECT_FALSE(w->wantsKey(other)) << code;
    }
    KeyEvent first;
    first.code = 13;
    // The window takes no key before the others.
    EXPECT_FALSE(w->wantsKeyFirst(first));
}

TEST_F(ClickWaitWindowTest, EachClosingKeyClosesAnOpenWindowOnce)
{
    for (int32_t code : {13, 27, 32, 288, 320}) {
        log.closed.clear();
        ClickWaitWindow* w = openWindow(true);
        w->getMessage()->start(w);
        // A non-closing key, down and up, leaves the window open.
        key(65, true);
        key(65, false);
        EXPECT_TRUE(log.closed.empty()) << code;
        key(code, true);
        // One down closes the window: it is reported once, leaves its parent, no longer has the
        // parent's focus, and its message is back at Idle.
        EXPECT_EQ(log.closed, std::vector<ClickWaitWindow*> {w}) << code;
        EXPECT_EQ(w->getParent(), nullptr);
        EXPECT_NE(parent->getFocusChild(), w);
        EXPECT_EQ(w->getMessage()->getState(), ClickWaitMessage::Idle);
        // Already closed: a second key is not heard.
        key(code, false);
        key(code, true);
        EXPECT_EQ(log.closed.size(), 1u) << code;
    }
}

TEST_F(ClickWaitWindowTest, LeftAndRightPressesCloseAndStayUnhandled)
{
    RootPresses presses;
    root.addMouseLButtonDownListener(&presses);
    root.addMouseRButtonDownListener(&presses);
    ClickWaitWindow* w = openWindow(false);
    // A move and a middle press and release do not close the window.
    root.mouseMoved(30, 30, 0);
    root.middleButtonDown(30, 30, 16, false);
    pump();
    root.middleButtonUp(30, 30, 0);
    pump();
    EXPECT_TRUE(log.closed.empty());
    EXPECT_EQ(w->getParent(), parent);

    // A left press closes it, and the root still gets that press unhandled.
    press(30, 30);
    EXPECT_EQ(log.closed, std::vector<ClickWaitWindow*> {w});
    EXPECT_EQ(presses.handled, std::vector<bool> {false});
    release(30, 30);

    // The same window reopened closes on a right press too, again leaving the press unhandled.
    w->open(parent);
    pump();
    root.rightButtonDown(40, 40, 2, false);
    pump();
    root.rightButtonUp(40, 40, 0);
    pump();
    EXPECT_EQ(log.closed.size(), 2u);
    EXPECT_EQ(presses.handled, (std::vector<bool> {false, false}));
    root.removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, &presses);
    root.removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, &presses);
}

TEST_F(ClickWaitWindowTest, WithoutMessageClosesTheSameAndDrawsNothing)
{
    ClickWaitWindow* w = openWindow(false);
    EXPECT_FALSE(w->hasMessage());
    auto image = nuvo::image::createImageBARGB(640, 480, true);
    w->drawSelf(*image);
    // Every third pixel is checked in each direction, and all must stay 0.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3)
            ASSERT_EQ(image->getPixel(x, y), 0u) << x << "," << y;
    key(32, true);
    EXPECT_EQ(log.closed.size(), 1u);
}

TEST_F(ClickWaitWindowTest, MessageFadesInHoldsAndFadesOut)
{
    ClickWaitWindow* w = openWindow(true);
    ClickWaitMessage* m = w->getMessage();
    m->start(w);
    EXPECT_EQ(m->getState(), ClickWaitMessage::FadingIn);
    EXPECT_EQ(m->getAlpha(), 0);
    // The text ends 8 pixels inside the bottom right corner.
    EXPECT_FALSE(m->getBounds().isEmpty());
    // The text's right and bottom edges land at 632 and 472.
    EXPECT_EQ(m->getX() + m->getBounds().getRight(), 640 - 8);
    EXPECT_EQ(m->getY() + m->getBounds().getBottom(), 480 - 8);

    // Nothing shows for the first 19 ms. At 20 ms alpha becomes 7, and then it rises by 7 every 10
    // ms.
    advance(19);
    EXPECT_EQ(m->getAlpha(), 0);
    advance(1);
    EXPECT_EQ(m->getAlpha(), 7);
    const Rect drawn = m->getDrawnRect();
    EXPECT_EQ(drawn, Rect(m->getX() + m->getBounds().x, m->getY() + m->getBounds().y, m->getBounds().width,
                          m->getBounds().height));
    // Steps 2 to 21 give alpha 14 up to 147, all while still fading in.
    for (int step = 2; step <= 21; ++step) {
        advance(10);
        EXPECT_EQ(m->getAlpha(), 7 * step);
        EXPECT_EQ(m->getState(), ClickWaitMessage::FadingIn);
    }
    // 7 times 22 would be 154, so alpha stops at 150 and the state turns to FadingOut.
    advance(10); // the 22nd step reaches 150
    EXPECT_EQ(m->getAlpha(), 150);
    EXPECT_EQ(m->getState(), ClickWaitMessage::FadingOut);

    // Drawn at that opacity somewhere in the text's area.
    auto image = nuvo::image::createImageBARGB(640, 480, true);
    w->drawSelf(*image);
    bool painted = false;
    // Only the drawn rectangle is scanned, stopping at the first non-zero pixel.
    for (int y = drawn.y; y < drawn.getBottom() && !painted; ++y)
        for (int x = drawn.x; x < drawn.getRight() && !painted; ++x)
            painted = image->getPixel(x, y) != 0;
    EXPECT_TRUE(painted);

    // Alpha holds at 150 for 1500 ms, then falls by 1 per 10 ms: 149 more steps take 1490 ms to
    // reach 0.
    advance(1499);
    EXPECT_EQ(m->getAlpha(), 150);
    advance(1);
    EXPECT_EQ(m->getAlpha(), 149);
    advance(1490);
    EXPECT_EQ(m->getAlpha(), 0);
    EXPECT_EQ(m->getState(), ClickWaitMessage::FadingOut);
    // Only the next step after reaching 0 turns the state to FadedOut.
    advance(10);
    EXPECT_EQ(m->getAlpha(), 0);
    EXPECT_EQ(m->getState(), ClickWaitMessage::FadedOut);
    advance(100);
    EXPECT_EQ(m->getState(), ClickWaitMessage::FadedOut);
    // The message is still scheduled once faded out.
    EXPECT_TRUE(m->isScheduled());
}

// With the program's catalogue the hint reads in both of its languages, and
// the longer text still ends inside the corner.
TEST_F(ClickWaitWindowTest, TheHintReadsInTheCataloguesLanguages)
{
    // The current catalogue is kept so it can be set back before the expectations.
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();
    ASSERT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
    nuvo::util::selectMessageCatalog("RO2SYS");
    ClickWaitWindow* w = openWindow(true);
    ClickWaitMessage* m = w->getMessage();
    m->start(w);
    const std::string text = m->getText();
    const std::string translated = nuvo::util::translate(ClickWaitMessage::kText);
    nuvo::util::setCurrentMessageCatalog(saved);
    EXPECT_EQ(text, translated);
    EXPECT_NE(text, ClickWaitMessage::kText);
    EXPECT_NE(text.find("Click to return"), std::string::npos) << text;
    // At least one byte has its top bit set, so the text is not pure ASCII.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) << "Japanese";
    // The longer text still starts inside the window and ends 8 pixels from the right edge.
    EXPECT_GE(m->getX() + m->getBounds().x, 0);
    EXPECT_EQ(m->getX() + m->getBounds().getRight(), 640 - 8);

    // Without a catalogue it is the English text.
    w->close();
    pump();
    ClickWaitWindow* plain = openWindow(true);
    plain->getMessage()->start(plain);
    EXPECT_EQ(plain->getMessage()->getText(), ClickWaitMessage::kText);
}

TEST_F(ClickWaitWindowTest, ALateTickAdvancesWithoutRepainting)
{
    ClickWaitWindow* w = openWindow(true);
    ClickWaitMessage* m = w->getMessage();
    m->start(w);
    parent->invalidations = 0;
    advance(20);
    EXPECT_EQ(m->getAlpha(), 7);
    // The first visible step (alpha 7) reports only the new area, since nothing was drawn before.
    EXPECT_EQ(parent->invalidations, 1); // the new area only: nothing drawn before
    parent->invalidations = 0;
    advance(10);
    EXPECT_EQ(parent->invalidations, 2); // the old area and the new one

    // 20 ms at once: the run due 10 ms ago is late and does not repaint.
    parent->invalidations = 0;
    // Two steps take alpha from 14 to 28, but only one of them repaints, giving 2 areas and not 4.
    advance(20);
    EXPECT_EQ(m->getAlpha(), 28);
    EXPECT_EQ(parent->invalidations, 2);
    // The step that reaches 150 comes late: no repaint, and the hold begins.
    advance(10 * 16); // alpha 140 at a timely run
    EXPECT_EQ(m->getAlpha(), 140);
    parent->invalidations = 0;
    // One tick after 30 ms covers two late steps: 140 goes to 147 and then to 150, and the hold
    // begins with no repaint.
    compat::testing::advanceManualTime(30); // runs 20 and 10 ms late
    tick();
    EXPECT_EQ(m->getAlpha(), 150);
    EXPECT_EQ(m->getState(), ClickWaitMessage::FadingOut);
    EXPECT_EQ(parent->invalidations, 0);
}

TEST_F(ClickWaitWindowTest, ClosingStopsTheFadeAtOnce)
{
    ClickWaitWindow* w = openWindow(true);
    ClickWaitMessage* m = w->getMessage();
    m->start(w);
    // 50 ms gives 7 at 20 ms, then 14, 21 and 28.
    advance(50);
    EXPECT_EQ(m->getAlpha(), 28);
    // Closing sets the message to Idle and unschedules it, so alpha stays at 28 however much time
    // passes.
    w->close();
    EXPECT_EQ(m->getState(), ClickWaitMessage::Idle);
    EXPECT_FALSE(m->isScheduled());
    advance(100);
    EXPECT_EQ(m->getAlpha(), 28);
    // Idle: drawing paints nothing.
    auto image = nuvo::image::createImageBARGB(640, 480, true);
    m->draw(*image);
    // The sampled point lies in the bottom right corner, where the text is drawn.
    EXPECT_EQ(image->getPixel(600, 460), 0u);
    // Started again from the beginning once reopened.
    w->open(parent);
    // Starting after the reopen begins again from alpha 0.
    m->start(w);
    EXPECT_EQ(m->getAlpha(), 0);
    // A second start while running is ignored.
    advance(20);
    // A start while already running changes nothing: alpha stays at 7 instead of going back to 0.
    m->start(w);
    EXPECT_EQ(m->getAlpha(), 7);
}
