/*
 * Checks how WindowMouse, WindowKeyboard and the fullscreen cursor hider turn window messages into
 * listener events. Fixture tests create a 640 by 480 window, inject input through compat::testing
 * helpers, then pump the queue once so the injected messages reach listeners registered before the
 * pump. Recorders copy each event their handlers receive, so assertions can read fields after
 * dispatch; the mouse recorder can also mark events handled to test how that stops delivery.
 */
#include "platform/core/App.h"
#include "platform/core/Clock.h"
#include "platform/input/WindowKeyboard.h"
#include "platform/input/WindowMouse.h"

#include "compat/testing/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nuvo::core;

namespace {

void pump()
{
    int code = 0;
    pumpWindowMessages(code);
}

HWND handleOf(Window& w) { return dynamic_cast<WindowWin32*>(w.getPlatform())->getHandle(); }

// record copies the event before setting handled, so the stored copy shows the flag as it arrived;
// only left-button presses are marked, and only when handleButtons is set.
struct MouseRecorder : WindowMouseListener {
    std::vector<WindowMouseEvent> events;
    bool handleButtons = false;
    void record(WindowMouseEvent& e, bool handle)
    {
        events.push_back(e);
        if (handle)
            e.handled = true;
    }
    void onMouseMove(WindowMouseEvent& e) override { record(e, false); }
    void onMouseLButtonDown(WindowMouseEvent& e) override { record(e, handleButtons); }
    void onMouseLButtonUp(WindowMouseEvent& e) override { record(e, false); }
    void onMouseRButtonDown(WindowMouseEvent& e) override { record(e, false); }
    void onMouseMButtonDown(WindowMouseEvent& e) override { record(e, false); }
    void onMouseWheel(WindowMouseEvent& e) override { record(e, false); }
    void onMouseLeave(WindowMouseEvent& e) override { record(e, false); }
};

struct InputFixture : ::testing::Test {
    void SetUp() override
    {
        window.setPosition(100, 100);
        window.setClientSize(640, 480);
        ASSERT_TRUE(window.create());
        // Dispatches the messages produced by creation before any listener is attached.
        pump();
    }
    Window window;
};

using MouseTest = InputFixture;

TEST_F(MouseTest, DoubleClickIsASecondButtonDownThatSaysSo)
{
    // SDL's click count: the second click of a double click is a button-down
    // with the double-click flag; a first or a third click has none.
    struct Case {
        int button;
        int clicks;
        int kind;
        bool doubleClick;
    };
    // Each case gives button, click count, expected event kind and expected double-click flag; a
    // click count of 2 is the only one that sets the flag, for each button tried.
    const Case cases[] = {{1, 1, 1, false}, {1, 2, 1, true}, {1, 3, 1, false},
                          {3, 2, 3, true},  {2, 2, 5, true}, {3, 1, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button) + ", clicks " + std::to_string(c.clicks));
        // A fresh mouse and recorder per case keep events of earlier cases out of the single-event
        // check.
        WindowMouse mouse(window);
        MouseRecorder r;
        mouse.addListener(&r);
        compat::testing::pushMouseButton(handleOf(window), c.button, true, c.clicks, 10, 20);
        pump();
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].kind, c.kind);
        EXPECT_EQ(r.events[0].doubleClick, c.doubleClick);
        EXPECT_EQ(r.events[0].x, 10);
        EXPECT_EQ(r.events[0].y, 20);
        // The release is pumped after the assertions so the button is up again before the next
        // case; it is never counted.
        compat::testing::pushMouseButton(handleOf(window), c.button, false, c.clicks, 10, 20);
        pump();
    }
}

TEST_F(MouseTest, WheelTowardsTheUserInClientCoordinates)
{
    WindowMouse mouse(window);
    MouseRecorder r;
    mouse.addListener(&r);
    compat::testing::pushMouseMove(handleOf(window), 400, 200); // screen (500, 300)
    // One wheel notch towards the user arrives as -120, and the event's position is in client
    // coordinates rather than the screen point named above.
    compat::testing::pushMouseWheel(handleOf(window), -1);
    pump();
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[1].kind, 7);
    EXPECT_EQ(r.events[1].x, 400);
    EXPECT_EQ(r.events[1].y, 200);
    EXPECT_EQ(r.events[1].wheelDelta, -120);
    EXPECT_EQ(mouse.getCursorPosition(), Point(400, 200));
}

TEST_F(MouseTest, LeaveOnlyAfterAMoveReArmedTracking)
{
    WindowMouse mouse(window);
    MouseRecorder r;
    mouse.addListener(&r);
    // A leave before any move is dropped; only a move arms leave tracking.
    compat::testing::pushMouseLeave(handleOf(window));
    pump();
    EXPECT_TRUE(r.events.empty());
    compat::testing::pushMouseMove(handleOf(window), 5, 5);
    pump();
    compat::testing::pushMouseLeave(handleOf(window));
    pump();
    ASSERT_EQ(r.events.size(), 2u);
    const WindowMouseEvent& leave = r.events[1];
    EXPECT_EQ(leave.kind, 8);
    // The leave event carries no position, key state or wheel delta, all zero.
    EXPECT_EQ(leave.x, 0);
    EXPECT_EQ(leave.y, 0);
    EXPECT_EQ(leave.keyState, 0);
    EXPECT_EQ(leave.wheelDelta, 0);
    compat::testing::pushMouseLeave(handleOf(window));
    pump();
    EXPECT_EQ(r.events.size(), 2u); // once per arming
}

TEST_F(MouseTest, HandledStopsLaterListenersInPriorityOrder)
{
    WindowMouse mouse(window);
    MouseRecorder first, second, early;
    first.handleButtons = true;
    // Priorities -1 and 5 bracket the default; lower values are notified first, so the order is
    // early, first, second, and since first marks the press handled, second never sees it.
    mouse.addListener(&second, 5);
    mouse.addListener(&first);
    mouse.addListener(&early, -1);
    compat::testing::pushMouseButton(handleOf(window), 1, true, 1, 1, 1);
    pump();
    EXPECT_EQ(early.events.size(), 1u);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(second.events.empty());
}

TEST(ListenerListTest, RemovedDuringNotifyIsSkipped)
{
    struct L : WindowMouseListener {
        std::function<void()> act;
        int calls = 0;
        void onMouseMove(WindowMouseEvent&) override
        {
            ++calls;
            if (act)
                act();
        }
    } a, b, c;
    WindowMouseListenerList list;
    list.addListener(&a);
    list.addListener(&b);
    list.addListener(&c);
    // Adding a listener already present is ignored, as size 2 after one removal shows.
    list.addListener(&a); // once only
    // b is removed while notify is still at a, and is skipped rather than called; c after it still
    // runs.
    a.act = [&] { list.removeListener(&b); };
    WindowMouseEvent e;
    list.notify(&WindowMouseListener::onMouseMove, e);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(list.size(), 2u);
}

struct KeyRecorder : WindowKeyboardListener {
    std::vector<WindowKeyEvent> keys, chars, focus;
    bool shiftDownInside = false;
    void onKey(WindowKeyEvent& e) override
    {
        keys.push_back(e);
        if (e.code == VK_SHIFT && e.down)
            shiftDownInside = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    }
    void onChar(WindowKeyEvent& e) override { chars.push_back(e); }
    void onFocusGained(WindowKeyEvent& e) override { focus.push_back(e); }
    void onFocusLost(WindowKeyEvent& e) override { focus.push_back(e); }
};

using KeyboardTest = InputFixture;

TEST_F(KeyboardTest, HeldKeyRepeatsThenReleases)
{
    WindowKeyboard keyboard(window);
    KeyRecorder r;
    keyboard.addListener(&r);
    HWND h = handleOf(window);
    compat::testing::pushKey(h, true, "A");
    // The fifth argument marks a repeated key-down; the repeat flag reaches the event, and the
    // release carries none.
    compat::testing::pushKey(h, true, "A", 0, true);
    compat::testing::pushKey(h, true, "A", 0, true);
    compat::testing::pushKey(h, false, "A");
    pump();
    ASSERT_EQ(r.keys.size(), 4u);
    EXPECT_EQ(r.keys[0].code, 'A');
    EXPECT_TRUE(r.keys[0].down);
    EXPECT_FALSE(r.keys[0].repeat);
    EXPECT_TRUE(r.keys[1].repeat);
    EXPECT_TRUE(r.keys[2].repeat);
    EXPECT_FALSE(r.keys[3].down);
    EXPECT_FALSE(r.keys[3].repeat);
    EXPECT_FALSE(keyboard.isKeyDown('A'));
}

TEST_F(KeyboardTest, ShiftIsDownInsideItsOwnKeyDown)
{
    WindowKeyboard keyboard(window);
    KeyRecorder r;
    keyboard.addListener(&r);
    compat::testing::pushKey(handleOf(window), true, "Left Shift", compat::testing::kShift);
    pump();
    EXPECT_TRUE(r.shiftDownInside);
    EXPECT_TRUE(keyboard.isKeyDown(VK_SHIFT));
    compat::testing::pushKey(handleOf(window), false, "Left Shift");
    pump();
    EXPECT_FALSE(keyboard.isKeyDown(VK_SHIFT));
}

TEST_F(KeyboardTest, ControlKeysGiveCharacters)
{
    WindowKeyboard keyboard(window);
    KeyRecorder r;
    keyboard.addListener(&r);
    for (const char* k : {"Backspace", "Tab", "Return", "Escape"}) {
        compat::testing::pushKey(handleOf(window), true, k);
        compat::testing::pushKey(handleOf(window), false, k);
    }
    pump();
    std::vector<int> codes;
    for (auto& c : r.chars)
        codes.push_back(c.code);
    // One character event per key, in press order; the key releases give none.
    EXPECT_EQ(codes, (std::vector<int>{8, 9, 13, 27}));
}

TEST_F(KeyboardTest, AltKeysAndF10AreSystemKeys)
{
    WindowKeyboard keyboard(window);
    KeyRecorder r;
    keyboard.addListener(&r);
    compat::testing::pushKey(handleOf(window), true, "X", compat::testing::kAlt);
    compat::testing::pushKey(handleOf(window), false, "X", compat::testing::kAlt);
    compat::testing::pushKey(handleOf(window), true, "F10");
    compat::testing::pushKey(handleOf(window), false, "F10");
    pump();
    EXPECT_TRUE(r.keys.empty());
    // Alt+F4 closes the window through DefWindowProcA.
    compat::testing::pushKey(handleOf(window), true, "F4", compat::testing::kAlt);
    pump();
    EXPECT_EQ(handleOf(window), nullptr);
}

TEST_F(KeyboardTest, DoubleByteTextGivesOneImeChar)
{
    WindowKeyboard keyboard(window);
    KeyRecorder r;
    keyboard.addListener(&r);
    compat::testing::pushText(handleOf(window), "\xE3\x81\x82" "a"); // "あa"
    pump();
    // The double-byte character gives one character event holding both bytes in a single code,
    // followed by the single-byte one.
    ASSERT_EQ(r.chars.size(), 2u);
    EXPECT_EQ(r.chars[0].code, 0x82A0);
    EXPECT_EQ(r.chars[1].code, 'a');
}

TEST_F(KeyboardTest, FocusEvents)
{
    WindowKeyboard keyboard(window);
    KeyRecorder r;
    keyboard.addListener(&r);
    HWND h = handleOf(window);
    SendMessageA(h, WM_SETFOCUS, 0, 0);
    SendMessageA(h, WM_KILLFOCUS, 0, 0);
    // A focus message whose wParam is the window's own handle produces no event, so only two are
    // recorded.
    SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(h), 0); // from itself: nothing
    ASSERT_EQ(r.focus.size(), 2u);
    EXPECT_EQ(r.focus[0].kind, WindowKeyEvent::FocusGained);
    EXPECT_EQ(r.focus[0].code, -1);
    EXPECT_EQ(r.focus[1].kind, WindowKeyEvent::FocusLost);
}

struct FullscreenFocus : WindowWin32FullscreenImpl {
    // Accepts every fullscreen change so setFullscreen succeeds in the test window.
    bool onFullscreenChanged(bool) override { return true; }
};

TEST_F(InputFixture, HiderHidesAfterTwentyIdleRunsOnlyInFullScreenWithFocus)
{
    WindowMouseHiderWin32 hider(window);
    const int base = compat::testing::cursorCounter();
    // Runs in windowed mode never hide the cursor, however many.
    for (int i = 0; i < 30; ++i)
        hider.run();
    EXPECT_FALSE(hider.isHidden()); // windowed
    FullscreenFocus handler;
    dynamic_cast<WindowWin32*>(window.getPlatform())->setFullscreenImpl(&handler);
    window.setFullscreen(true);
    SetFocus(handleOf(window));
    compat::testing::pushMouseMove(handleOf(window), 10, 10);
    pump();
    // The move resets the idle count; nineteen more runs leave the cursor shown and the twentieth
    // hides it.
    hider.run(); // sees the move
    for (int i = 0; i < 19; ++i) {
        hider.run();
        EXPECT_FALSE(hider.isHidden()) << i;
    }
    hider.run(); // the 20th still run: 4000 ms
    EXPECT_TRUE(hider.isHidden());
    // cursorCounter dropping by one shows exactly one hide; it returns to base whenever the cursor
    // is shown again.
    EXPECT_EQ(compat::testing::cursorCounter(), base - 1);
    compat::testing::pushMouseMove(handleOf(window), 11, 10);
    pump();
    // A single run after a new move shows the cursor again.
    hider.run();
    EXPECT_FALSE(hider.isHidden());
    EXPECT_EQ(compat::testing::cursorCounter(), base);
    for (int i = 0; i < 20; ++i)
        hider.run();
    EXPECT_TRUE(hider.isHidden());
    // Losing focus shows the cursor at once, without a run.
    SendMessageA(handleOf(window), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(hider.isHidden());
    EXPECT_EQ(compat::testing::cursorCounter(), base);
    hider.run();
    SetFocus(nullptr);
    SetFocus(handleOf(window));
    // The idle count reached earlier is not reset by the loss of focus, so one run after focus
    // returns hides again.
    hider.run();
    EXPECT_TRUE(hider.isHidden());
    // Disabling shows the cursor and leaves the counter at base.
    hider.setEnabled(false);
    EXPECT_FALSE(hider.isHidden());
    EXPECT_FALSE(hider.isEnabled());
    EXPECT_EQ(compat::testing::cursorCounter(), base);
}

} // namespace
