/*
 * Tests the compat window layer, which serves Win32 window, message, display and mutex calls over
 * SDL. It covers class registration, geometry and styles, the order of focus, paint, resize, close
 * and destroy messages, termination requests from signals, injected monitors and display modes,
 * and named and folder mutexes. recordingProc appends every message to the shared seen list, keeps
 * WM_CREATE's creation parameter and, while handleClose is set, swallows WM_CLOSE so the window
 * survives. Tests push events through compat::testing and drain the queue with pumpAll, which
 * dispatches each message and returns their ids in order. These globals outlive each test, so
 * every test clears seen and sets handleClose before it starts.
 */
#include "compat/windows.h"

#include "compat/testing/display.h"
#include "compat/testing/window.h"
#include "compat/win32/termination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// One record per message reaching recordingProc; lParam is not kept.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
};

// Shared by recordingProc and the tests and never reset automatically.
std::vector<Seen> seen;
LPVOID createParam = nullptr;
bool handleClose = false;

LRESULT recordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    seen.push_back({h, m, w});
    if (m == WM_CREATE)
        createParam = reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams;
    // Returning 0 without DefWindowProcA keeps the window alive, because DefWindowProcA answers
    // WM_CLOSE by destroying the window.
    if (m == WM_CLOSE && handleClose)
        return 0;
    return DefWindowProcA(h, m, w, l);
}

const char* recordingClass()
{
    // A function-local static is initialised once per process, so the class is registered a single
    // time even though every fixture calls recordingClass. The duplicate-registration test relies
    // on that.
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(WNDCLASSEXA);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = recordingProc;
        wc.lpszClassName = "compat test window";
        return RegisterClassExA(&wc) != 0;
    }();
    // Repeated in every caller, so a failed registration shows up in each test that uses the
    // class.
    EXPECT_TRUE(registered);
    return "compat test window";
}

std::vector<UINT> pumpAll()
{
    std::vector<UINT> messages;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        messages.push_back(m.message);
        DispatchMessageA(&m);
        // Stops after 101 messages so that a message which keeps coming back cannot hang the test.
        if (messages.size() > 100)
            break;
    }
    return messages;
}

struct WindowFixture : ::testing::Test {
    void SetUp() override
    {
        seen.clear();
        handleClose = false;
        // The marker's address is passed as the creation parameter and must come back through
        // CREATESTRUCTA in WM_CREATE.
        int marker = 0;
        window = CreateWindowExA(0, recordingClass(), "test", WS_OVERLAPPEDWINDOW, 10, 20, 200, 100, nullptr, nullptr,
                                 nullptr, &marker);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(createParam, &marker);
        // Drains and forgets the creation messages, so each test sees only the messages it causes.
        pumpAll();
        seen.clear();
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves, so it is destroyed here only if it still
        // exists.
        if (IsWindow(window))
            DestroyWindow(window);
    }
    HWND window = nullptr;
};

using CompatWindowTest = WindowFixture;

TEST_F(CompatWindowTest, GeometryFollowsTheWindow)
{
    RECT r{};
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // The window rectangle is the position plus the size (10 + 200 = 210, 20 + 100 = 120). The
    // client area equals it, and AdjustWindowRectEx leaves 50 unchanged, so no frame is added.
    EXPECT_EQ(r.right, 210);
    EXPECT_EQ(r.bottom, 120);
    ASSERT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    RECT adjusted{0, 0, 50, 60};
    EXPECT_TRUE(AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0));
    EXPECT_EQ(adjusted.right, 50);
    SetWindowPos(window, nullptr, 5, 6, 70, 80, SWP_NOZORDER);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right - r.left, 70);
    // Created without WS_VISIBLE, the window stays hidden until ShowWindow.
    EXPECT_FALSE(IsWindowVisible(window));
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(CompatWindowTest, FocusGivesActivationMessagesInOrder)
{
    compat::testing::pushFocus(window, true);
    // Gaining focus sends WM_ACTIVATEAPP with TRUE, then WM_ACTIVATE with WA_ACTIVE, then
    // WM_SETFOCUS. Losing focus sends WM_ACTIVATE first, then WM_ACTIVATEAPP, then WM_KILLFOCUS.
    EXPECT_EQ(pumpAll(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(WA_ACTIVE));
    compat::testing::pushFocus(window, false);
    EXPECT_EQ(pumpAll(), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(CompatWindowTest, PaintComesLastAndRepeatsUntilValidated)
{
    InvalidateRect(window, nullptr, TRUE);
    PostMessageA(window, WM_USER, 0, 0);
    MSG m{};
    // The posted message comes out first even though the window was invalidated before it:
    // WM_PAINT is made only when nothing else is queued.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT); // still invalid
    // An invalid region counts as pending input, so a wait with no time limit returns at once.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    DispatchMessageA(&m); // DefWindowProcA validates
    // Once the paint is validated nothing remains in the queue.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // An exposure event makes the window invalid again, so exactly one more WM_PAINT follows.
    compat::testing::pushExposed(window);
    EXPECT_EQ(pumpAll(), std::vector<UINT>{WM_PAINT});
}

TEST_F(CompatWindowTest, CloseAndQuitEventsGiveWmClose)
{
    handleClose = true;
    compat::testing::pushWindowClose(window);
    // A window-close event and a quit event both reach the window as WM_CLOSE, and handleClose
    // keeps it alive through both.
    EXPECT_EQ(pumpAll(), std::vector<UINT>{WM_CLOSE});
    compat::testing::pushQuit();
    EXPECT_EQ(pumpAll(), std::vector<UINT>{WM_CLOSE});
    EXPECT_TRUE(IsWindow(window));
    handleClose = false;
    // With handleClose off, DefWindowProcA turns SC_CLOSE into WM_CLOSE, and the default WM_CLOSE
    // handling destroys the window.
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
}

// The main loop idles in waits that time out: they must leave SDL's queue as
// they found it, or after a long idle it refuses the quit event SDL makes of
// SIGTERM and the wake events of other threads.
TEST_F(CompatWindowTest, IdleWaitsLeaveSdlRoomForTheQuitEvent)
{
    handleClose = true;
    pumpAll();
    // Free slots in SDL's event queue before the idle waits. After 100 short waits the count must
    // be the same.
    const int room = compat::testing::sdlEventQueueRoom();
    ASSERT_GT(room, 0);
    for (int i = 0; i < 100; ++i)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    pumpAll();
    EXPECT_EQ(compat::testing::sdlEventQueueRoom(), room);
    // pushQuit reports whether SDL accepted the event.
    EXPECT_TRUE(compat::testing::pushQuit());
    EXPECT_EQ(pumpAll(), std::vector<UINT>{WM_CLOSE});
}

// A request to end the program (what SIGTERM, SIGINT and SIGHUP make) wakes
// a wait without a time limit from another thread and closes every window,
// once.
TEST_F(CompatWindowTest, ATerminationRequestClosesTheWindowsOnce)
{
    handleClose = true;
    pumpAll();
    // The request comes from another thread 50 ms after the main thread has entered a wait with no
    // time limit.
    std::thread asker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        compat::requestTermination();
    });
    const auto start = std::chrono::steady_clock::now();
    const DWORD woken = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    asker.join();
    EXPECT_EQ(woken, WAIT_OBJECT_0);
    // The 5-second limit catches a wait that was never woken.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(pumpAll(), std::vector<UINT>{WM_CLOSE});
    EXPECT_TRUE(compat::isTerminationRequested());
    // Told once: the windows that stay are not asked again.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(pumpAll(), std::vector<UINT>{});
    // No box waits for an answer any more: it is answered as if closed.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNOCANCEL), IDCANCEL);
    // In a yes/no box the second button is No, so closing answers IDNO.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // The termination state is process-wide and is cleared so that later tests can wait normally.
    compat::testing::clearTerminationRequest();
}

// A request made while no window exists (during the start) reaches the first
// window that comes.
TEST(CompatTermination, ARequestBeforeAnyWindowReachesTheFirstWindow)
{
    MSG m;
    // Drains anything left by earlier tests, so the waits below reflect only the request.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    compat::requestTermination();
    // With no window yet there is nothing to close, so the wait times out and the request stays
    // pending.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    seen.clear();
    handleClose = true;
    HWND window = CreateWindowExA(0, recordingClass(), "late", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Creating the window delivers the pending request. Among everything pumped, WM_CLOSE appears
    // exactly once.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    std::vector<UINT> messages = pumpAll();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), UINT(WM_CLOSE)), 1) << messages.size();
    handleClose = false;
    DestroyWindow(window);
    compat::testing::clearTerminationRequest();
}

TEST_F(CompatWindowTest, DestroySendsDestroyThenNcDestroy)
{
    EXPECT_TRUE(DestroyWindow(window));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_DESTROY);
    EXPECT_EQ(seen[1].message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(window));
    // A second destroy fails because the handle is no longer a window.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(CompatWindowTest, UserDataAndStyles)
{
    // User data starts at 0. WS_OVERLAPPEDWINDOW includes WS_THICKFRAME, and SetWindowLongA
    // replaces the whole style word.
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 0);
    int x = 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&x));
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&x));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & WS_THICKFRAME, WS_THICKFRAME);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP);
}

TEST_F(CompatWindowTest, ResizeEventInvalidatesAndSendsSize)
{
    // A simulated user resize sends WM_SIZE first and ends in WM_PAINT, because the resize
    // invalidates the window. The client area takes the new size.
    compat::testing::userResizeWindow(window, 300, 150);
    std::vector<UINT> messages = pumpAll();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], WM_SIZE);
    EXPECT_EQ(messages.back(), WM_PAINT);
    RECT r{};
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 300);
}

TEST(CompatWindowBasics, VersionAndUnknownClass)
{
    // The major version, 6, is in the low byte of GetVersion.
    EXPECT_EQ(LOBYTE(GetVersion()), 6);
    EXPECT_EQ(CreateWindowExA(0, "no such class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    recordingClass();
    WNDCLASSEXA again{};
    again.cbSize = sizeof(WNDCLASSEXA);
    again.lpfnWndProc = recordingProc;
    // Class names are compared without case, so the uppercase name counts as the class already
    // registered.
    again.lpszClassName = "COMPAT TEST WINDOW";
    EXPECT_EQ(RegisterClassExA(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST(CompatDisplayTest, InjectedMonitorsAndModes)
{
    // Two monitors are injected; the first one listed becomes the primary one.
    compat::testing::MonitorSpec a{}, b{};
    a.bounds = {0, 0, 1920, 1080};
    a.work = {0, 0, 1920, 1040};
    a.desktop = {1920, 1080, 32, 60};
    a.modes = {{1920, 1080, 32, 60}, {800, 600, 32, 60}};
    b.bounds = {1920, 0, 3200, 1024};
    b.work = b.bounds;
    b.desktop = {1280, 1024, 32, 75};
    b.modes = {{1280, 1024, 32, 75}};
    compat::testing::setMonitors({a, b});
    // The screen metrics come from the primary desktop, and there is no window frame, so
    // SM_CXFRAME is 0.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 0);

    // onSecond lies inside b's bounds (x 1920 to 3200); nowhere lies outside both monitors.
    // MONITOR_DEFAULTTONULL then gives null, while the primary and nearest flags still return a
    // monitor.
    RECT onSecond{2000, 10, 2100, 100}, nowhere{-500, -500, -400, -400};
    HMONITOR second = MonitorFromRect(&onSecond, MONITOR_DEFAULTTONULL);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_NE(MonitorFromRect(&nowhere, MONITOR_DEFAULTTOPRIMARY), nullptr);
    EXPECT_NE(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONEAREST), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{2500, 500}, MONITOR_DEFAULTTONULL), second);

    MONITORINFOEXA info{};
    info.cbSize = sizeof(MONITORINFOEXA);
    ASSERT_TRUE(GetMonitorInfoA(second, reinterpret_cast<MONITORINFO*>(&info)));
    // Device names are numbered in list order from 1, so b is DISPLAY2, and a non-primary monitor
    // has no flags.
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY2");
    EXPECT_EQ(info.rcMonitor.left, 1920);
    EXPECT_EQ(info.dwFlags, 0u);
    MONITORINFO plain{};
    plain.cbSize = sizeof(MONITORINFO);
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&a.bounds, MONITOR_DEFAULTTONULL), &plain));
    EXPECT_EQ(plain.rcWork.bottom, 1040);
    EXPECT_EQ(plain.dwFlags, MONITORINFOF_PRIMARY);

    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    // ENUM_REGISTRY_SETTINGS answers the desktop mode. Index 1 on DISPLAY1 is its second listed
    // mode, 800 x 600, and index 2 is past the end.
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", ENUM_REGISTRY_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", 1, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", 2, &mode));

    compat::testing::takeDisplayChanges();
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 1024;
    mode.dmPelsHeight = 768;
    // 1024 x 768 is not among DISPLAY1's modes. CDS_TEST checks a mode without recording a change.
    EXPECT_EQ(ChangeDisplaySettingsExA("\\\\.\\DISPLAY1", &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADMODE);
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    EXPECT_EQ(ChangeDisplaySettingsExA("\\\\.\\DISPLAY1", &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(compat::testing::takeDisplayChanges().empty());
    // A full-screen change is recorded. A null mode with flags 0 is recorded as a restore.
    EXPECT_EQ(ChangeDisplaySettingsExA("\\\\.\\DISPLAY1", &mode, nullptr, CDS_FULLSCREEN, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ChangeDisplaySettingsExA("\\\\.\\DISPLAY1", nullptr, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    auto changes = compat::testing::takeDisplayChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].restore);
    EXPECT_EQ(changes[0].width, 800u);
    EXPECT_TRUE(changes[1].restore);
    compat::testing::setMonitors({});
    // With no injected monitors the layer falls back to SDL's offscreen display.
    EXPECT_GE(GetSystemMetrics(SM_CMONITORS), 1); // SDL's offscreen display
}

// SDL's offscreen display has no mode of its own; it is shown as a usable
// desktop so that a full-screen or device setting can be chosen headless.
TEST(CompatDisplayTest, OffscreenDisplayOffersAUsableDesktopAndModes)
{
    compat::testing::setMonitors({});
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // The offscreen desktop gets a size, 32 bits and a non-zero frequency.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_GT(mode.dmPelsWidth, 0u);
    EXPECT_GT(mode.dmPelsHeight, 0u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_GT(mode.dmDisplayFrequency, 0u);
    const DWORD desktopWidth = mode.dmPelsWidth;
    const DWORD desktopHeight = mode.dmPelsHeight;
    bool desktopListed = false;
    DWORD count = 0;
    // Enumeration stops at the first index that returns FALSE.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        ++count;
        EXPECT_GT(mode.dmPelsWidth, 0u);
        EXPECT_GT(mode.dmPelsHeight, 0u);
        desktopListed |= mode.dmPelsWidth == desktopWidth && mode.dmPelsHeight == desktopHeight;
    }
    EXPECT_GE(count, 1u);
    EXPECT_TRUE(desktopListed);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(desktopWidth));
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), static_cast<int>(desktopHeight));

    // Injected monitors still replace it.
    compat::testing::MonitorSpec one{};
    one.bounds = RECT{0, 0, 640, 480};
    one.work = one.bounds;
    one.desktop = {640, 480, 16, 75};
    one.modes = {{640, 480, 16, 75}};
    compat::testing::setMonitors({one});
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 640u);
    EXPECT_EQ(mode.dmDisplayFrequency, 75u);
    // 640 x 480 leaves no smaller common mode to add, so the single listed mode is all there is.
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));
    compat::testing::setMonitors({});
}

// A desktop that lists only its own mode (Xvfb, Wayland) still offers the
// common smaller modes: a full-screen back buffer of the picture's size is
// then chosen and shown scaled with bars, keeping the picture's aspect.
TEST(CompatDisplayTest, DisplaysOfferTheCommonModesTheyDoNotList)
{
    using compat::testing::DisplayModeSpec;
    struct Case {
        const char* name;
        DisplayModeSpec desktop;
        std::vector<DisplayModeSpec> listed;
        std::vector<std::pair<DWORD, DWORD>> expected; // in order
    };
    // Listed modes keep their order. The common modes 640 x 480, 800 x 600 and 1024 x 768 that are
    // missing and no larger than the desktop follow in ascending size, then the desktop if it is
    // absent. Example: desktop 800 x 600 gains only 640 x 480. Every mode ends with frequency 60,
    // including those listed with 0.
    const Case cases[] = {
        {"Xvfb 1280 x 1024, its own mode only", {1280, 1024, 32, 0}, {{1280, 1024, 32, 0}},
         {{1280, 1024}, {640, 480}, {800, 600}, {1024, 768}}},
        {"no mode at all (SDL's offscreen display)", {1024, 768, 32, 0}, {}, {{640, 480}, {800, 600}, {1024, 768}}},
        {"a full list stays as it is", {1024, 768, 32, 60}, {{1024, 768, 32, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}},
         {{1024, 768}, {800, 600}, {640, 480}}},
        {"a small desktop gets no larger mode", {800, 600, 32, 60}, {{800, 600, 32, 60}}, {{800, 600}, {640, 480}}},
        {"a list without its desktop gets it", {1920, 1080, 32, 60}, {{1280, 720, 32, 60}},
         {{1280, 720}, {640, 480}, {800, 600}, {1024, 768}, {1920, 1080}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compat::testing::MonitorSpec m{};
        m.bounds = RECT{0, 0, LONG(c.desktop.width), LONG(c.desktop.height)};
        m.work = m.bounds;
        m.desktop = c.desktop;
        m.modes = c.listed;
        compat::testing::completeDisplayModes(m);
        std::vector<std::pair<DWORD, DWORD>> sizes;
        for (const DisplayModeSpec& mode : m.modes) {
            sizes.emplace_back(mode.width, mode.height);
            EXPECT_EQ(mode.frequency, 60u);
        }
        EXPECT_EQ(sizes, c.expected);
        EXPECT_EQ(m.desktop.frequency, 60u);
    }
}

TEST(CompatMutexTest, NamedMutexIsExclusiveUntilReleased)
{
    std::string name = "compat mutex test";
    // The first creator owns the mutex and sees ERROR_SUCCESS.
    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Creating the same name again returns a handle with ERROR_ALREADY_EXISTS, and that handle
    // does not own the mutex, so ReleaseMutex fails.
    HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(second));
    CloseHandle(second);
    EXPECT_TRUE(ReleaseMutex(first));
    // Once the owner releases, a new create reports ERROR_SUCCESS again, even though the first
    // handle is still open.
    HANDLE third = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(third);
    CloseHandle(first);
}

// A mutex kept in a folder meets every holder that names the same folder,
// whatever runtime folder each one has; another name or folder is another mutex.
TEST(CompatMutexTest, AFolderMutexIsExclusiveWhateverTheRuntimeFolder)
{
    // mkdtemp replaces the XXXXXX in base itself with a unique suffix.
    char base[] = "/tmp/compat-folder-mutex-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    // The folder with a trailing slash and base without one must name the same mutex.
    const std::string folder = std::string(base) + "/";
    HANDLE first = compat::createFolderMutex(folder.c_str(), "game");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        const std::string kept = old ? old : "";
        // The runtime folder is changed to show that a folder mutex does not depend on it; it is
        // restored afterwards.
        setenv("XDG_RUNTIME_DIR", base, 1);
        HANDLE second = compat::createFolderMutex(base, "game");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        CloseHandle(second);
        if (old)
            setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // A different name in the same folder is a separate mutex, so it is created fresh.
    HANDLE other = compat::createFolderMutex(folder.c_str(), "another game");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(other);
    // A folder that cannot take the lock file gives no mutex.
    EXPECT_EQ(compat::createFolderMutex((folder + "missing/").c_str(), "game"), nullptr);
    // An empty folder gives no mutex.
    EXPECT_EQ(compat::createFolderMutex("", "game"), nullptr);
    ReleaseMutex(first);
    CloseHandle(first);
    // After release and close, the same folder and name can be created fresh again.
    HANDLE again = compat::createFolderMutex(folder.c_str(), "game");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
    // Removes the folder along with the lock files the mutexes left in it.
    std::filesystem::remove_all(base);
}

} // namespace
