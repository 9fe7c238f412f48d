/*
 * Exercises the Win32 window layer against the simulated monitors, display-mode changes and
 * message boxes supplied by the compat testing hooks. Window tests check content, client and
 * window sizes, placement, class names and styles, both before and after create. Raw-window tests
 * use RecordingListener to check message order, how a handled message stops dispatch, and how
 * listeners are treated when removed mid-pass or destroyed with the window. Display-mode tests
 * check scoring and best-mode choice, and the last tests drive a raw window into and out of full
 * screen and through a failed switch.
 */
#include "platform/core/App.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"

#include "compat/testing/display.h"
#include "compat/testing/messagebox.h"
#include "compat/testing/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nuvo::core;

namespace {

// Dispatches queued messages so a simulated user resize reaches the window. The exit code is not
// looked at.
void pump()
{
    int code = 0;
    pumpWindowMessages(code);
}

// Reaches the Win32 object behind a Window to get its handle and create parameters.
WindowWin32& win32(Window& w) { return *dynamic_cast<WindowWin32*>(w.getPlatform()); }

compat::testing::MonitorSpec screen(LONG w, LONG h, std::vector<compat::testing::DisplayModeSpec> modes = {})
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, w, h};
    m.work = m.bounds;
    m.desktop = {static_cast<DWORD>(w), static_cast<DWORD>(h), 32, 60};
    // When no modes are given, the desktop mode is the only one the monitor offers.
    m.modes = modes.empty() ? std::vector<compat::testing::DisplayModeSpec>{m.desktop} : modes;
    return m;
}

struct ScreenFixture : ::testing::Test {
    // Every WindowTest starts with one 1024x768 monitor, and the list is emptied afterwards. Tests
    // that need other modes replace it.
    void SetUp() override { compat::testing::setMonitors({screen(1024, 768)}); }
    void TearDown() override { compat::testing::setMonitors({}); }
};

using WindowTest = ScreenFixture;

TEST_F(WindowTest, ContentSizeSetsClientAndStaysAfterResize)
{
    Window w;
    w.setContentSize(640, 480);
    ASSERT_TRUE(w.create());
    EXPECT_EQ(w.getClientSize(), Size(640, 480));
    EXPECT_EQ(w.getContentSize(), Size(640, 480));
    // A simulated user drag changes the client area but not the requested content size.
    compat::testing::userResizeWindow(win32(w).getHandle(), 800, 500);
    pump();
    EXPECT_EQ(w.getContentSize(), Size(640, 480));
    EXPECT_EQ(w.getClientSize(), Size(800, 500));
    // Brings the client area back to the stored content size.
    w.fitClientSizeToContent();
    EXPECT_EQ(w.getClientSize(), Size(640, 480));
}

TEST_F(WindowTest, WithoutContentSizeContentFollowsClient)
{
    Window w;
    EXPECT_FALSE(w.hasContentSize());
    EXPECT_EQ(w.getClientSize(), Size(0, 0));
    EXPECT_EQ(w.getPosition(), Point(0, 0));
    w.setClientSize(300, 200);
    ASSERT_TRUE(w.create());
    EXPECT_EQ(w.getContentSize(), Size(300, 200));
    w.setWindowSize(320, 240);
    EXPECT_EQ(w.getClientSize(), Size(320, 240));
}

TEST_F(WindowTest, CenteredPositionIsRaisedToTheTop)
{
    Window w;
    w.setWindowSize(1000, 800);
    w.setPositionCentered();
    ASSERT_TRUE(w.create());
    // Centering 1000x800 on 1024x768 gives x = (1024 - 1000) / 2 = 12 and y = (768 - 800) / 2 =
    // -16. The y value is raised to 0 so the top stays on screen.
    EXPECT_EQ(w.getPosition(), Point(12, 0));
    // A Window that already has a native window does not create another.
    EXPECT_FALSE(w.create());
}

TEST_F(WindowTest, StoredPositionIsUsed)
{
    Window w;
    w.setPosition(40, 30);
    w.setClientSize(100, 100);
    ASSERT_TRUE(w.create());
    EXPECT_EQ(w.getPosition(), Point(40, 30));
}

TEST_F(WindowTest, WindowsWithoutClassNameRegisterNumberedClasses)
{
    Window a, b;
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(b.create());
    char nameA[80], nameB[80];
    ASSERT_GT(GetClassNameA(win32(a).getHandle(), nameA, sizeof(nameA)), 0);
    ASSERT_GT(GetClassNameA(win32(b).getHandle(), nameB, sizeof(nameB)), 0);
    int na = -1, nb = -1;
    ASSERT_EQ(std::sscanf(nameA, "vantoric WindowWin32RawCreateParam %d", &na), 1);
    ASSERT_EQ(std::sscanf(nameB, "vantoric WindowWin32RawCreateParam %d", &nb), 1);
    // Each window without its own class name registers a fresh class whose number is one higher
    // than the last.
    EXPECT_EQ(nb, na + 1);
}

TEST_F(WindowTest, StyleChangesBeforeAndAfterCreation)
{
    Window w;
    // p is the stored create parameter set. Before create, the style setters only edit it; after
    // create, the same setters change the live window's style and text.
    auto& p = win32(w).getCreateParam();
    w.setStyleFixedFrame();
    EXPECT_EQ(p.style, (0x06CF0000u & ~0x50000u) | 0xC00000u);
    w.setResizable(true);
    EXPECT_EQ(p.style & 0x50000u, 0x50000u);
    w.setStylePopup();
    EXPECT_EQ(p.style, ((0x06CF0000u & 0xFF3BFFFFu) | WS_POPUP));
    w.setStyleStandard();
    // setStyleStandard restores the same value whatever was set before.
    EXPECT_EQ(p.style, 0x06CF0000u);
    w.setTitle("title");
    EXPECT_EQ(p.title, "title");
    ASSERT_TRUE(w.create());
    HWND h = win32(w).getHandle();
    w.setResizable(false);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & WS_THICKFRAME, 0u);
    w.setMinimizeBox(false);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & WS_MINIMIZEBOX, 0u);
    w.setTitle("after");
    char text[16];
    GetWindowTextA(h, text, sizeof(text));
    EXPECT_STREQ(text, "after");
}

struct RecordingListener : WindowWin32RawListener {
    std::vector<UINT>* log;
    std::function<bool(UINT)> handle = [](UINT) { return false; };
    std::function<void(UINT)> also;
    // Starts non-null, so a null value afterwards proves that getHandle returned null during
    // WM_NCDESTROY.
    HWND handleAtNcDestroy = reinterpret_cast<HWND>(1);
    WindowWin32Raw* raw = nullptr;
    int destroyed = 0;
    void onRawWindowDestroy() override { ++destroyed; }
    LRESULT onRawMessage(HWND, UINT message, WPARAM, LPARAM, bool& handled) override
    {
        log->push_back(message);
        if (message == WM_NCDESTROY && raw)
            handleAtNcDestroy = raw->getHandle();
        if (also)
            also(message);
        // The test's handle function decides whether the message counts as handled; the return
        // value is always 0.
        handled = handle(message);
        return 0;
    }
};

TEST(RawWindowTest, MessageOrderAndHandleClearedBeforeNcDestroy)
{
    std::vector<UINT> log;
    RecordingListener l;
    l.log = &log;
    WindowWin32Raw raw;
    l.raw = &raw;
    raw.addListener(&l);
    // Added twice, yet the log below holds each destroy message once, so a duplicate add does not
    // cause double dispatch.
    raw.addListener(&l);
    WindowWin32RawCreateParam param;
    param.width = 200;
    param.height = 100;
    ASSERT_TRUE(raw.create(param));
    ASSERT_FALSE(log.empty());
    // WM_CREATE is delivered to listeners while create is still running.
    EXPECT_NE(std::find(log.begin(), log.end(), WM_CREATE), log.end()); // before create returned
    HWND h = raw.getHandle();
    ASSERT_TRUE(IsWindow(h));
    log.clear();
    raw.destroy();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(log, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    // The handle is already cleared by the time WM_NCDESTROY arrives.
    EXPECT_EQ(l.handleAtNcDestroy, nullptr);
}

TEST(RawWindowTest, HandledMessageStopsLaterListenersAndDefault)
{
    std::vector<UINT> log1, log2;
    RecordingListener first, second;
    first.log = &log1;
    second.log = &log2;
    first.handle = [](UINT m) { return m == WM_CLOSE; };
    WindowWin32Raw raw;
    raw.addListener(&first);
    raw.addListener(&second);
    ASSERT_TRUE(raw.create(WindowWin32RawCreateParam()));
    SendMessageA(raw.getHandle(), WM_CLOSE, 0, 0);
    // first marks WM_CLOSE as handled, so neither second nor the default processing sees it, and
    // the window survives.
    EXPECT_TRUE(IsWindow(raw.getHandle())); // DefWindowProcA would have destroyed it
    EXPECT_EQ(std::count(log2.begin(), log2.end(), WM_CLOSE), 0);
    first.handle = [](UINT) { return false; };
    SendMessageA(raw.getHandle(), WM_CLOSE, 0, 0);
    // Once unhandled, WM_CLOSE reaches second and the default processing, which destroys the
    // window and clears the handle.
    EXPECT_EQ(raw.getHandle(), nullptr);
    EXPECT_EQ(std::count(log2.begin(), log2.end(), WM_CLOSE), 1);
}

TEST(RawWindowTest, ListenersRemovingThemselvesDoNotDisturbThePass)
{
    std::vector<UINT> log1, log2, log3;
    RecordingListener a, b, c;
    a.log = &log1;
    b.log = &log2;
    c.log = &log3;
    WindowWin32Raw raw;
    // a removes itself and b during WM_USER: b is skipped, c still called.
    a.also = [&](UINT m) {
        if (m == WM_USER) {
            raw.removeListener(&a);
            raw.removeListener(&b);
        }
    };
    raw.addListener(&a);
    raw.addListener(&b);
    raw.addListener(&c);
    ASSERT_TRUE(raw.create(WindowWin32RawCreateParam()));
    SendMessageA(raw.getHandle(), WM_USER, 0, 0);
    EXPECT_EQ(std::count(log1.begin(), log1.end(), WM_USER), 1);
    // b was removed before its turn in the pass and is skipped; c is still listed and is called.
    EXPECT_EQ(std::count(log2.begin(), log2.end(), WM_USER), 0);
    EXPECT_EQ(std::count(log3.begin(), log3.end(), WM_USER), 1);
}

TEST(RawWindowTest, DestructionTellsListenersOnceEvenWhenTheyLeave)
{
    std::vector<UINT> log;
    RecordingListener a, b;
    a.log = b.log = &log;
    {
        WindowWin32Raw raw;
        raw.addListener(&a);
        raw.addListener(&b);
        ASSERT_TRUE(raw.create(WindowWin32RawCreateParam()));
    }
    // Leaving scope destroys the raw window, which tells each listener exactly once.
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(b.destroyed, 1);
}

struct Handler : WindowWin32FullscreenImpl {
    int calls = 0;
    bool answer = true;
    bool onFullscreenChanged(bool) override
    {
        ++calls;
        return answer;
    }
};

TEST(FullscreenFlagTest, HandlerCalledOnceAndFailureKeepsFlag)
{
    Window w;
    Handler h;
    win32(w).setFullscreenImpl(&h);
    EXPECT_TRUE(w.setFullscreen(true));
    // Asking for the state that is already set does not call the handler again.
    EXPECT_TRUE(w.setFullscreen(true));
    EXPECT_EQ(h.calls, 1);
    EXPECT_TRUE(w.isFullscreen());
    h.answer = false;
    EXPECT_FALSE(w.setFullscreen(false));
    // A false answer makes setFullscreen fail and keeps the old flag.
    EXPECT_TRUE(w.getFullscreenFlag());
    Window plain;
    // Without a handler, the flag is simply set.
    EXPECT_TRUE(plain.setFullscreen(true));
    EXPECT_TRUE(plain.isFullscreen());
}

TEST(DisplayModeTest, ScoresOnADesktop)
{
    const DisplayMode desktop{1920, 1080, 60, 32};
    auto score = [&](uint32_t w, uint32_t h, uint32_t bpp) {
        return scoreDisplayMode(DisplayMode{w, h, 60, bpp}, 800, 600, desktop);
    };
    EXPECT_GT(score(800, 600, 32), score(1280, 720, 32));
    EXPECT_GT(score(1280, 720, 32), score(1024, 768, 32));
    // Against the 1920x1080 desktop and an 800x600 request, the exact size scores highest and the
    // full desktop lowest of the usable modes, though still above zero.
    EXPECT_GT(score(1024, 768, 32), score(1920, 1080, 32));
    EXPECT_GT(score(1920, 1080, 32), 0.0);
    // At the same size, 16 bpp scores exactly 1.0 less than 32 bpp.
    EXPECT_DOUBLE_EQ(score(800, 600, 32) - score(800, 600, 16), 1.0);
    EXPECT_EQ(score(640, 480, 32), 0.0);  // smaller than the request
    EXPECT_EQ(score(800, 500, 32), 0.0);
    // Zero marks an unusable mode: one smaller than the request in either dimension, or one with 8
    // bits per pixel.
    EXPECT_EQ(score(1024, 768, 8), 0.0);  // too few colours
    // The expected value is built from the request's 800 * 600 = 480000 pixels and the desktop's
    // 1920 * 1080 = 2073600 pixels.
    EXPECT_NEAR(score(1280, 720, 32), 10.0 + 100000.0 * 480000.0 * 2.25 / 2073600.0 + 1.0, 1e-6);
}

TEST(DisplayModeTest, BestModeFromInjectedList)
{
    compat::testing::setMonitors({screen(1920, 1080, {{1920, 1080, 32, 60}, {1024, 768, 32, 60}, {800, 600, 16, 60},
                                                      {800, 600, 32, 60}, {640, 480, 32, 60}})});
    HMONITOR m = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    EXPECT_EQ(getMonitorDeviceName(m), "\\\\.\\DISPLAY1");
    DisplayMode best;
    // Both 800x600 modes match the size; the 32 bpp one wins because it scores 1.0 more.
    ASSERT_TRUE(findBestDisplayMode(m, &best, 800, 600));
    EXPECT_EQ(best.width, 800u);
    EXPECT_EQ(best.bitsPerPixel, 32u);
    // A null output pointer fails, and so does a request larger than every listed mode.
    EXPECT_FALSE(findBestDisplayMode(m, nullptr, 800, 600));
    EXPECT_FALSE(findBestDisplayMode(m, &best, 2560, 1440));
    // This test has no fixture, so it clears the monitors itself.
    compat::testing::setMonitors({});
}

TEST_F(WindowTest, FullscreenSwitchThroughTheHooks)
{
    compat::testing::setMonitors({screen(1920, 1080, {{1920, 1080, 32, 60}, {800, 600, 32, 60}})});
    WindowWin32Raw raw;
    WindowWin32RawCreateParam param;
    param.x = 50;
    param.y = 60;
    param.width = 400;
    param.height = 300;
    ASSERT_TRUE(raw.create(param));
    // Drains the changes recorded so far, so only the switch's own change is counted.
    compat::testing::takeDisplayChanges();
    ASSERT_TRUE(raw.changeToFullscreen(800, 600));
    auto changes = compat::testing::takeDisplayChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].restore);
    EXPECT_EQ(changes[0].width, 800u);
    // The switch records one change to 800x600 with CDS_FULLSCREEN, and the window covers the
    // monitor from its left edge as a topmost window.
    EXPECT_EQ(changes[0].flags, CDS_FULLSCREEN);
    RECT r{};
    GetWindowRect(raw.getHandle(), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(raw.getHandle(), GWL_EXSTYLE)) & WS_EX_TOPMOST, WS_EX_TOPMOST);
    // Held to the monitor while full screen.
    SetWindowPos(raw.getHandle(), nullptr, 300, 300, 10, 10, SWP_NOZORDER);
    GetWindowRect(raw.getHandle(), &r);
    // While in full screen, a move request is held to the monitor origin.
    EXPECT_EQ(r.left, 0);
    // While in full screen, the screen-saver system command is answered with 1.
    EXPECT_EQ(SendMessageA(raw.getHandle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    raw.leaveFullscreen();
    changes = compat::testing::takeDisplayChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].restore);
    GetWindowRect(raw.getHandle(), &r);
    // Leaving restores the display mode in one change and puts the window back at its created
    // position of 50, 60 and width of 400, no longer topmost.
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(raw.getHandle(), GWL_EXSTYLE)) & WS_EX_TOPMOST, 0u);
}

TEST_F(WindowTest, NoSuitableModeShowsTheTranslatedBox)
{
    // 640x480 is smaller than 800x600 and 8 bpp scores zero, so no mode fits.
    compat::testing::setMonitors({screen(1024, 768, {{640, 480, 32, 60}, {1024, 768, 8, 60}})});
    WindowWin32Raw raw;
    ASSERT_TRUE(raw.create(WindowWin32RawCreateParam()));
    compat::testing::takeMessageBoxes();
    EXPECT_FALSE(raw.changeToFullscreen(800, 600));
    auto boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error: changeToFullscreen failed.");
    // rfind with position 0 checks that the text starts with this sentence.
    EXPECT_EQ(boxes[0].text.rfind("Cannot find a suitable display mode.", 0), 0u);
    EXPECT_EQ(boxes[0].type, 0x52000u);
    // The failed switch changes no display mode and leaves the window in windowed state.
    EXPECT_TRUE(compat::testing::takeDisplayChanges().empty());
    EXPECT_FALSE(raw.getFullscreenState().fullscreen);
}

TEST_F(WindowTest, ActivationWithRequestEntersAndLeaves)
{
    compat::testing::setMonitors({screen(1024, 768, {{1024, 768, 32, 60}, {640, 480, 32, 60}})});
    WindowWin32Raw raw;
    ASSERT_TRUE(raw.create(WindowWin32RawCreateParam()));
    raw.getFullscreenState().request = true;
    raw.getFullscreenState().requestedWidth = 640;
    raw.getFullscreenState().requestedHeight = 480;
    // With a pending request, becoming the active app enters full screen at the requested 640x480.
    SendMessageA(raw.getHandle(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(raw.getFullscreenState().fullscreen);
    SendMessageA(raw.getHandle(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(raw.getFullscreenState().fullscreen);
    // Losing activation leaves full screen and minimizes the window.
    EXPECT_TRUE(IsIconic(raw.getHandle()));
    // With two monitors activation changes nothing.
    compat::testing::setMonitors({screen(1024, 768), screen(1024, 768)});
    // With two monitors, the same request is not acted on.
    SendMessageA(raw.getHandle(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_FALSE(raw.getFullscreenState().fullscreen);
}

} // namespace
