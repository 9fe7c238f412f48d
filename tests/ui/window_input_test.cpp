/*
 * Tests Screen2DInputByWindow, which turns window mouse, key and focus events into listener calls
 * in a fixed-size screen space. FixedInput pins the screen to the 1280x960 window region at
 * (80,60), scaled to 640x480, so a window point maps by (x-80)/2 and (y-60)/2. InputLog records
 * each listener call as a string in a shared vector, in call order. The mapping tests call the
 * conversions directly. The fixture creates a real 1440x1080 window with WindowMouse and
 * WindowKeyboard properties, and its tests either call the on* handlers or inject native messages
 * after attachWindow and pump them.
 */
#include "ui/screen2d/Screen2DInputByWindow.h"

#include "platform/core/App.h"
#include "platform/core/WindowWin32.h"
#include "tests/ui/component_test_kit.h"

#include "compat/testing/input.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sstream>

using namespace nuvo::core;
using nuvo::math::Point;
using nuvo::math::Rect;
using nuvo::math::Size;
using nuvo::screen2d::Screen2DInputByWindow;
using nuvo::screen2d::Screen2DInputListener;

namespace {

// A window input with a fixed screen rectangle and size.
class FixedInput : public Screen2DInputByWindow {
public:
    // Overriding both getters makes the mapping independent of the real window; the fields are
    // public so tests can make them empty.
    Rect getScreenRect() override { return screenRect; }
    Size getScreenSize() override { return screenSize; }
    Rect screenRect{80, 60, 1280, 960};
    Size screenSize{640, 480};
};

class InputLog : public Screen2DInputListener {
public:
    // The log is held by reference, and name prefixes each entry so several listeners can share
    // one log and still be told apart.
    explicit InputLog(std::vector<std::string>& log, std::string name = "") : log(log), name(std::move(name)) {}
    void put(const char* what, int32_t x, int32_t y)
    {
        std::ostringstream s;
        s << name << what << "(" << x << "," << y << ")";
        log.push_back(s.str());
    }
    void mouseMoved(int32_t x, int32_t y, int32_t) override { put("move", x, y); }
    void leftButtonDown(int32_t x, int32_t y, int32_t, bool) override { put("ldown", x, y); }
    void leftButtonUp(int32_t x, int32_t y, int32_t) override { put("lup", x, y); }
    void rightButtonDown(int32_t x, int32_t y, int32_t, bool) override { put("rdown", x, y); }
    // Wheel entries record x and the wheel delta, not y.
    void mouseWheel(int32_t x, int32_t y, int32_t, int32_t d) override { put("wheel", x, d); }
    void mouseLeft() override { log.push_back(name + "left"); }
    void keyChanged(bool& handled, int32_t key, bool down, bool) override
    {
        put(down ? "keydown" : "keyup", key, 0);
        // handleKeys decides whether this listener reports the key as handled, which stops
        // dispatch to later listeners.
        handled = handleKeys;
    }
    void characterTyped(bool& handled, int32_t c, bool) override
    {
        put("char", c, 0);
        handled = handleKeys;
    }
    void focusGained() override { log.push_back(name + "gained"); }
    void focusLost() override { log.push_back(name + "lost"); }

    std::vector<std::string>& log;
    std::string name;
    bool handleKeys = false;
};

void pump()
{
    // The exit code filled in by the pump is ignored.
    int code = 0;
    pumpWindowMessages(code);
}

HWND handleOf(Window& w)
{
    // The platform object is cast to WindowWin32 to reach the native handle that injected messages
    // target.
    return dynamic_cast<WindowWin32*>(w.getPlatform())->getHandle();
}

struct WindowInputFixture : ::testing::Test {
    void SetUp() override
    {
        window = boost::make_shared<Window>();
        window->setPosition(0, 0);
        window->setClientSize(1440, 1080);
        ASSERT_TRUE(window->create());
        // The mouse and keyboard objects are stored as window properties; the attach test shows
        // that attachWindow finds them there.
        window->setProperty("WindowMouse", boost::make_shared<WindowMouse>(*window));
        window->setProperty("WindowKeyboard", boost::make_shared<WindowKeyboard>(*window));
        pump();
        input.addListener(&rec);
    }
    // Detaching in TearDown keeps messages that arrive after the test from reaching the fixture's
    // input.
    void TearDown() override { input.attachWindow(nullptr, 0); }

    WindowMouseEvent mouseAt(int x, int y)
    {
        WindowMouseEvent e;
        e.x = x;
        e.y = y;
        return e;
    }

    boost::shared_ptr<Window> window;
    FixedInput input;
    std::vector<std::string> log;
    InputLog rec{log};
};

using Log = std::vector<std::string>;

} // namespace

TEST(WindowInputMappingTest, WindowPointsMapWithTruncation)
{
    FixedInput input;
    struct Case {
        Point window;
        Point screen;
        bool inside;
    };
    // At 2:1 scale, (1359-80)/2 = 639.5 gives 639, and (79-80)/2 = -0.5 truncates to 0, so a point
    // one pixel left of the rectangle still lands inside; (78-80)/2 = -1 is outside.
    const Case cases[] = {
        {Point(80, 60), Point(0, 0), true},
        {Point(1359, 1019), Point(639, 479), true},
        {Point(79, 60), Point(0, 0), true}, // truncated toward zero
        {Point(78, 60), Point(-1, 0), false},
        {Point(1360, 60), Point(640, 0), false},
        {Point(81, 61), Point(0, 0), true},
        {Point(82, 62), Point(1, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.window));
        Point p = input.windowToScreen(c.window.x, c.window.y);
        EXPECT_EQ(p, c.screen);
        EXPECT_EQ(input.isInsideScreen(p), c.inside);
    }
    // The reverse mapping is 80 + 2x and 60 + 2y, so 639 maps back to 1358, not to the 1359 it
    // came from.
    EXPECT_EQ(input.screenToWindow(0, 0), Point(80, 60));
    EXPECT_EQ(input.screenToWindow(639, 479), Point(1358, 1018));
    bool clamped = false;
    // (2000-80)/2 = 960 clamps to 639 and (10-60)/2 = -25 clamps to 0, which sets the flag.
    EXPECT_EQ(input.windowToScreenClamped(2000, 10, clamped), Point(639, 0));
    EXPECT_TRUE(clamped);
    // The flag is reset to false when no coordinate needed clamping.
    EXPECT_EQ(input.windowToScreenClamped(100, 100, clamped), Point(10, 20));
    EXPECT_FALSE(clamped);
}

TEST(WindowInputMappingTest, EmptyRectangleOrSizeMapsNothing)
{
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        FixedInput input;
        // which selects the dimension made empty: rectangle width, rectangle height, or screen
        // width.
        if (which == 0)
            input.screenRect.width = 0;
        else if (which == 1)
            input.screenRect.height = 0;
        else
            input.screenSize = Size(0, 480);
        std::vector<std::string> log;
        InputLog rec(log);
        input.addListener(&rec);
        // With an empty mapping, screenToWindow returns the rectangle's origin.
        EXPECT_EQ(input.screenToWindow(10, 10), Point(80, 60));
        EXPECT_FALSE(input.isInsideScreen(input.windowToScreen(100, 100)));
        WindowMouseEvent e;
        e.x = 100;
        e.y = 100;
        input.onMouseMove(e);
        input.onMouseLButtonDown(e);
        input.onMouseWheel(e);
        // None of the handlers calls a listener while the mapping is empty.
        EXPECT_TRUE(log.empty());
        // Inside while the mapping held, then the rectangle goes away: one leave.
        FixedInput live;
        std::vector<std::string> log2;
        InputLog rec2(log2);
        live.addListener(&rec2);
        // live starts with the full mapping, so this move logs move(10,20).
        live.onMouseMove(e);
        live.screenRect = input.screenRect;
        live.screenSize = input.screenSize;
        // This move sees the empty mapping and reports one leave; the button-up after it reports
        // nothing.
        live.onMouseMove(e);
        live.onMouseLButtonUp(e);
        EXPECT_EQ(log2, (Log{"move(10,20)", "left"}));
    }
}

TEST_F(WindowInputFixture, InjectedPointerReachesTheListenersInScreenCoordinates)
{
    input.attachWindow(window, 0);
    HWND h = handleOf(*window);
    compat::testing::pushMouseMove(h, 80, 60);
    compat::testing::pushMouseMove(h, 10, 10); // outside the screen rectangle
    compat::testing::pushMouseMove(h, 100, 100);
    pump();
    // Leaving the screen gives one "left", and coming back gives a plain move with no separate
    // entry event.
    EXPECT_EQ(log, (Log{"move(0,0)", "left", "move(10,20)"}));
}

TEST_F(WindowInputFixture, ReleaseOutsideArrivesAtTheNearestEdgeFramedByMoveAndLeave)
{
    WindowMouseEvent up = mouseAt(2000, 10);
    // With no earlier move, the release at (2000,10) is clamped to (639,0), preceded by a move
    // there and followed by a leave.
    input.onMouseLButtonUp(up);
    EXPECT_EQ(log, (Log{"move(639,0)", "lup(639,0)", "left"}));
    log.clear();
    WindowMouseEvent leave;
    input.onMouseLeave(leave); // already outside: nothing
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowInputFixture, ButtonsInsideAreNotFramedAndWheelCarriesItsDelta)
{
    WindowMouseEvent inside = mouseAt(100, 100);
    input.onMouseMove(inside);
    input.onMouseLButtonDown(inside);
    WindowMouseEvent w = mouseAt(0, 0);
    w.wheelDelta = -120;
    // Window (0,0) maps to (-40,-30), outside the screen; like a release, the wheel is clamped to
    // (0,0) and framed by a move and a leave.
    input.onMouseWheel(w);
    WindowMouseEvent other = mouseAt(200, 200);
    // The right press at (200,200) maps to (60,70), inside, and arrives with no move before it
    // even though the pointer had left.
    input.onMouseRButtonDown(other);
    EXPECT_EQ(log, (Log{"move(10,20)", "ldown(10,20)", "move(0,0)", "wheel(0,-120)", "left", "rdown(60,70)"}));
}

TEST_F(WindowInputFixture, FocusIsDeduplicated)
{
    input.attachWindow(window, 0);
    HWND h = handleOf(*window);
    const bool focusedAtStart = input.isWindowFocused();
    // A new window may already hold focus, so it is taken away first and the log cleared, making
    // the sequence start unfocused.
    if (focusedAtStart) {
        SendMessageA(h, WM_KILLFOCUS, 0, 0);
        log.clear();
    }
    SendMessageA(h, WM_SETFOCUS, 0, 0);
    SendMessageA(h, WM_SETFOCUS, 0, 0);
    SendMessageA(h, WM_KILLFOCUS, 0, 0);
    SendMessageA(h, WM_KILLFOCUS, 0, 0);
    // Repeated focus messages of the same kind collapse into one listener call.
    EXPECT_EQ(log, (Log{"gained", "lost"}));
}

TEST_F(WindowInputFixture, KeyHandledByTheFirstListenerStopsThereAndIsHandledForTheWindow)
{
    InputLog second(log, "2:");
    input.addListener(&second);
    // Duplicate listeners are ignored, so rec from SetUp plus second makes two.
    input.addListener(&second); // kept once
    EXPECT_EQ(input.getListeners().size(), 2u);
    WindowKeyEvent k;
    k.code = 65;
    k.down = true;
    input.onKey(k);
    // Neither listener handled the key, so both saw it and the event stays unhandled.
    EXPECT_FALSE(k.handled);
    EXPECT_EQ(log, (Log{"keydown(65,0)", "2:keydown(65,0)"}));
    log.clear();
    // rec was added first, so once it handles keys dispatch stops there and second logs nothing.
    rec.handleKeys = true;
    WindowKeyEvent c;
    c.code = 97;
    input.onChar(c);
    input.onKey(k);
    EXPECT_TRUE(k.handled);
    EXPECT_TRUE(c.handled);
    EXPECT_EQ(log, (Log{"char(97,0)", "keydown(65,0)"}));
}

TEST_F(WindowInputFixture, AttachingFindsTheInputObjectsAndDetachingLeavesThem)
{
    input.attachWindow(window, 0);
    HWND h = handleOf(*window);
    // Shift and B both carry the shift modifier; the log shows them as key codes 16 and 66.
    compat::testing::pushKey(h, true, "Left Shift", compat::testing::kShift);
    compat::testing::pushKey(h, true, "B", compat::testing::kShift);
    pump();
    EXPECT_TRUE(input.isKeyDown(16));
    EXPECT_EQ(log, (Log{"keydown(16,0)", "keydown(66,0)"}));
    compat::testing::pushMouseMove(h, 300, 200);
    pump();
    // The pointer position is the raw window point (300,200), not its screen mapping (110,70).
    EXPECT_EQ(input.getPointerPosition(), Point(300, 200));

    // After detaching, injected messages reach no listener, key state reads as up and the pointer
    // position reads (0,0).
    input.attachWindow(nullptr, 0);
    log.clear();
    compat::testing::pushKey(h, false, "B");
    compat::testing::pushMouseMove(h, 310, 210);
    pump();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(input.isKeyDown(16));
    EXPECT_EQ(input.getPointerPosition(), Point(0, 0));
}
