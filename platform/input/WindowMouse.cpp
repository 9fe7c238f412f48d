/*
 * Routes the mouse messages of a Win32 window to mouse listeners, and runs a timer task that hides
 * the cursor of an idle full-screen window. WindowMouseWin32 maps each message to one listener
 * method and fills a WindowMouseEvent with client coordinates, button flags and wheel step.
 * WindowMouseHiderWin32 samples the cursor every 200 ms and adds up how long it has not moved. It
 * shows or hides the cursor whenever that time, the enabled flag, full-screen state or focus
 * change its decision; losing focus shows it at once.
 */
#include "platform/input/WindowMouse.h"

namespace nuvo::core {

namespace {

WindowWin32* win32Of(Window& window) { return dynamic_cast<WindowWin32*>(window.getPlatform()); }

// Coordinates are the signed 16-bit halves of lParam, so positions left of or above the origin
// come out negative: a low word of 0xFFF6 gives -10.
int lowSigned(LPARAM l) { return static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF))); }
int highSigned(LPARAM l) { return static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF))); }

} // namespace

// ---- WindowMouseWin32 ----

WindowMouseWin32::WindowMouseWin32(Window& window) : window_(win32Of(window))
{
    if (window_)
        window_->getRaw().addListener(this);
}

WindowMouseWin32::~WindowMouseWin32()
{
    if (window_)
        window_->getRaw().removeListener(this);
}

Point WindowMouseWin32::getCursorPosition()
{
    // Returns (0, 0) when there is no window or handle, or when either Win32 call fails.
    if (!window_ || !window_->getHandle())
        return Point(0, 0);
    POINT p{};
    if (!GetCursorPos(&p) || !ScreenToClient(window_->getHandle(), &p))
        return Point(0, 0);
    return Point(p.x, p.y);
}

LRESULT WindowMouseWin32::onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = true;
    using Slot = void (WindowMouseListener::*)(WindowMouseEvent&);
    Slot slot = nullptr;
    WindowMouseEvent event;
    switch (message) {
    case WM_MOUSEMOVE: slot = &WindowMouseListener::onMouseMove; event.kind = WindowMouseEvent::Move; break;
    case WM_LBUTTONDOWN:
    // A double-click message is delivered as a button-down and flagged below.
    case WM_LBUTTONDBLCLK: slot = &WindowMouseListener::onMouseLButtonDown; event.kind = WindowMouseEvent::LButtonDown; break;
    case WM_LBUTTONUP: slot = &WindowMouseListener::onMouseLButtonUp; event.kind = WindowMouseEvent::LButtonUp; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: slot = &WindowMouseListener::onMouseRButtonDown; event.kind = WindowMouseEvent::RButtonDown; break;
    case WM_RBUTTONUP: slot = &WindowMouseListener::onMouseRButtonUp; event.kind = WindowMouseEvent::RButtonUp; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: slot = &WindowMouseListener::onMouseMButtonDown; event.kind = WindowMouseEvent::MButtonDown; break;
    case WM_MBUTTONUP: slot = &WindowMouseListener::onMouseMButtonUp; event.kind = WindowMouseEvent::MButtonUp; break;
    case WM_MOUSEWHEEL: slot = &WindowMouseListener::onMouseWheel; event.kind = WindowMouseEvent::Wheel; break;
    case WM_MOUSELEAVE: slot = &WindowMouseListener::onMouseLeave; event.kind = WindowMouseEvent::Leave; break;
    default:
        handled = false;
        return 0;
    }
    // A double click is the second button-down, and says so: the component
    // tree tells it from a single click by this flag (a click count of 2).
    event.doubleClick = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so they are turned
    // into client coordinates. The low word of wParam holds the key and button flags, and the high
    // word holds the signed wheel step, for instance -120 for one notch toward the user.
    if (message == WM_MOUSEWHEEL) {
        POINT p{lowSigned(lParam), highSigned(lParam)};
        ScreenToClient(window, &p);
        event.x = p.x;
        event.y = p.y;
        event.keyState = static_cast<int>(wParam & 0xFFFF);
        event.wheelDelta = static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF)));
    } else if (message != WM_MOUSELEAVE) {
        // Other messages already carry client coordinates; a leave message skips this branch and
        // keeps x, y and keyState at 0.
        event.x = lowSigned(lParam);
        event.y = highSigned(lParam);
        event.keyState = static_cast<int>(wParam);
    }
    if (list_)
        list_->notify(slot, event);
    // Whether the message counts as handled is left to the listeners.
    handled = event.handled;
    // Leave tracking ends once WM_MOUSELEAVE is sent, so it is requested again on every move;
    // without this, listeners would get at most one onMouseLeave.
    if (message == WM_MOUSEMOVE) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, HOVER_DEFAULT};
        TrackMouseEvent(&track);
    }
    return 0;
}

// ---- WindowMouse ----

WindowMouse::WindowMouse(Window& window) : impl_(new WindowMouseWin32(window)) { impl_->setListenerList(&list_); }

WindowMouse::~WindowMouse() { delete impl_; }

// ---- hider ----

WindowMouseHiderWin32::WindowMouseHiderWin32(Window& window) : window_(&window), win32_(win32Of(window))
{
    // Calls run() every 200 ms, which is the step that idleMs_ adds up.
    scheduleTimerTaskFixedDelay(this, 200, 200);
    if (win32_)
        win32_->getRaw().addListener(this);
}

WindowMouseHiderWin32::~WindowMouseHiderWin32()
{
    if (win32_)
        win32_->getRaw().removeListener(this);
    cancelTimerTask(this);
}

void WindowMouseHiderWin32::setEnabled(bool enabled)
{
    enabled_ = enabled;
    reevaluate();
}

void WindowMouseHiderWin32::run()
{
    if (!window_)
        return;
    POINT p{};
    if (!GetCursorPos(&p))
        return;
    // An unmoved cursor adds one 200 ms period, and any move restarts the count, so hiding comes
    // after 20 unchanged samples.
    if (p.x == last_.x && p.y == last_.y) {
        idleMs_ += 200;
    } else {
        last_ = p;
        idleMs_ = 0;
    }
    reevaluate();
}

void WindowMouseHiderWin32::reevaluate()
{
    // Hides only when the hider is enabled and the window still exists, is full screen and has
    // focus, and the cursor has been still for 4000 ms.
    bool hide = enabled_ && window_ && window_->isFullscreen() && window_->hasFocus() && idleMs_ >= 4000;
    // ShowCursor keeps a display count, so hidden_ makes each hide match exactly one show and
    // keeps the count from moving twice in the same direction.
    if (hide && !hidden_) {
        ShowCursor(FALSE);
        hidden_ = true;
    } else if (!hide && hidden_) {
        ShowCursor(TRUE);
        hidden_ = false;
    }
}

void WindowMouseHiderWin32::onRawWindowDestroy()
{
    window_ = nullptr;
    win32_ = nullptr;
}

LRESULT WindowMouseHiderWin32::onRawMessage(HWND, UINT message, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    // Losing focus shows the cursor at once instead of waiting for the next tick; the message is
    // still passed on.
    if (message == WM_KILLFOCUS && hidden_) {
        ShowCursor(TRUE);
        hidden_ = false;
    }
    return 0;
}

WindowMouseHider::WindowMouseHider(Window& window) : impl_(new WindowMouseHiderWin32(window)) {}

} // namespace nuvo::core
