/*
 * Turns a window's mouse and keyboard callbacks into Screen2DInput listener events. attachWindow
 * registers this object with the window's mouse and keyboard objects. Mouse positions then go
 * through getScreenRect and getScreenSize into screen coordinates, and positions off the screen
 * become leave events. Every dispatch runs through forEachListener, which copes with listeners
 * removed during a callback, while pointerInside and windowFocused drop repeated leave and focus
 * events.
 */
#include "ui/screen2d/Screen2DInputByWindow.h"

#include <algorithm>

namespace nuvo::screen2d {

using nuvo::core::WindowKeyboard;
using nuvo::core::WindowKeyEvent;
using nuvo::core::WindowMouse;
using nuvo::core::WindowMouseEvent;

Screen2DInputByWindow::~Screen2DInputByWindow()
{
    detach();
}

void Screen2DInputByWindow::detach()
{
    // Unregister before the resets below, since these pointers are needed to reach the listener
    // lists.
    if (mouse)
        mouse->removeListener(this);
    if (keyboard)
        keyboard->removeListener(this);
    mouse.reset();
    keyboard.reset();
    window.reset();
}

void Screen2DInputByWindow::attachWindow(const boost::shared_ptr<nuvo::core::Window>& w, int priority)
{
    // Detaching first keeps a second attach from leaving this object registered with the previous
    // window.
    detach();
    window = w;
    if (!window)
        return;
    // Both the property pointer and the shared_ptr it holds must be non-null; a window without a
    // mouse simply produces no pointer events.
    if (auto* m = window->findProperty<boost::shared_ptr<WindowMouse>>(); m && *m) {
        mouse = *m;
        mouse->addListener(this, priority);
    }
    if (auto* k = window->findProperty<boost::shared_ptr<WindowKeyboard>>(); k && *k) {
        keyboard = *k;
        keyboard->addListener(this, priority);
    }
    // Seeding from the window lets a first focus callback that repeats the current state be
    // dropped.
    windowFocused = window->hasFocus();
}

Point Screen2DInputByWindow::getPointerPosition()
{
    return mouse ? mouse->getCursorPosition() : Point(0, 0);
}

bool Screen2DInputByWindow::isKeyDown(int32_t keyCode)
{
    return keyboard && keyboard->isKeyDown(keyCode);
}

// ---- mapping ----

bool Screen2DInputByWindow::mappingEmpty()
{
    return getScreenRect().isEmpty() || getScreenSize().width < 1 || getScreenSize().height < 1;
}

Point Screen2DInputByWindow::windowToScreen(int32_t x, int32_t y)
{
    if (mappingEmpty())
        return Point(-1, -1);
    const Rect r = getScreenRect();
    const Size s = getScreenSize();
    // 64-bit math keeps the product from overflowing before the division. Example: rect (100, 50,
    // 400, 300), size 800 x 600, window (300, 200) gives ((300 − 100) · 800 / 400, (200 − 50) ·
    // 600 / 300) = (400, 300).
    return Point(int32_t((int64_t(x) - r.x) * s.width / r.width), int32_t((int64_t(y) - r.y) * s.height / r.height));
}

Point Screen2DInputByWindow::screenToWindow(int32_t x, int32_t y)
{
    const Rect r = getScreenRect();
    if (mappingEmpty())
        return Point(r.x, r.y);
    const Size s = getScreenSize();
    // Inverse of windowToScreen: with the same rect and size, screen (400, 300) gives (400 · 400 /
    // 800 + 100, 300 · 300 / 600 + 50) = (300, 200).
    return Point(int32_t(int64_t(x) * r.width / s.width + r.x), int32_t(int64_t(y) * r.height / s.height + r.y));
}

bool Screen2DInputByWindow::isInsideScreen(const Point& p)
{
    const Size s = getScreenSize();
    return p.x >= 0 && p.x < s.width && p.y >= 0 && p.y < s.height;
}

Point Screen2DInputByWindow::windowToScreenClamped(int32_t x, int32_t y, bool& clamped)
{
    Point p = windowToScreen(x, y);
    const Size s = getScreenSize();
    clamped = false;
    // Nothing maps here: p is (−1, −1) and is returned unchanged but flagged as clamped.
    if (mappingEmpty()) {
        clamped = true;
        return p;
    }
    if (p.x < 0) {
        p.x = 0;
        clamped = true;
    } else if (p.x >= s.width) {
        p.x = s.width - 1;
        clamped = true;
    }
    if (p.y < 0) {
        p.y = 0;
        clamped = true;
    } else if (p.y >= s.height) {
        p.y = s.height - 1;
        clamped = true;
    }
    return p;
}

// ---- pointer events ----

// Calls f for every listener in order; one removed by an earlier call is
// skipped. True as soon as f answers true.
template <class F>
bool Screen2DInputByWindow::forEachListener(F&& f)
{
    // Iterating a copy keeps the loop valid when a callback adds or removes listeners; listeners
    // added during a dispatch are first called on the next event.
    std::vector<Screen2DInputListener*> snapshot = listeners;
    for (Screen2DInputListener* l : snapshot) {
        if (std::find(listeners.begin(), listeners.end(), l) == listeners.end())
            continue;
        if (f(l))
            return true;
    }
    return false;
}

void Screen2DInputByWindow::moveNotification(const Point& p, int32_t buttons)
{
    pointerInside = true;
    forEachListener([&](Screen2DInputListener* l) {
        l->mouseMoved(p.x, p.y, buttons);
        return false;
    });
}

void Screen2DInputByWindow::leaveNotification()
{
    // Only the first departure after a move produces mouseLeft.
    if (!pointerInside)
        return;
    pointerInside = false;
    forEachListener([](Screen2DInputListener* l) {
        l->mouseLeft();
        return false;
    });
}

void Screen2DInputByWindow::onMouseMove(WindowMouseEvent& e)
{
    if (mappingEmpty()) {
        leaveNotification();
        return;
    }
    Point p = windowToScreen(e.x, e.y);
    if (isInsideScreen(p))
        moveNotification(p, e.keyState);
    else
        leaveNotification();
}

void Screen2DInputByWindow::buttonEvent(WindowMouseEvent& e, Button which)
{
    if (mappingEmpty()) {
        leaveNotification();
        return;
    }
    bool clamped = false;
    // A button or wheel event off the screen is moved onto its edge and bracketed by a move and a
    // leave. Example: screen 800 x 600, mapped point (850, −5) becomes (799, 0), giving
    // mouseMoved(799, 0), the button call, then mouseLeft.
    Point p = windowToScreenClamped(e.x, e.y, clamped);
    if (clamped)
        moveNotification(p, e.keyState);
    forEachListener([&](Screen2DInputListener* l) {
        switch (which) {
        case Left: l->leftButtonDown(p.x, p.y, e.keyState, e.doubleClick); break;
        case LeftUp: l->leftButtonUp(p.x, p.y, e.keyState); break;
        case Right: l->rightButtonDown(p.x, p.y, e.keyState, e.doubleClick); break;
        case RightUp: l->rightButtonUp(p.x, p.y, e.keyState); break;
        case Middle: l->middleButtonDown(p.x, p.y, e.keyState, e.doubleClick); break;
        case MiddleUp: l->middleButtonUp(p.x, p.y, e.keyState); break;
        case Wheel: l->mouseWheel(p.x, p.y, e.keyState, e.wheelDelta); break;
        }
        return false;
    });
    // The move above set pointerInside, which lets this leave pass the guard in leaveNotification.
    if (clamped)
        leaveNotification();
}

// Each window callback is routed to buttonEvent with its own tag; the wheel shares this path and
// passes wheelDelta.
void Screen2DInputByWindow::onMouseLButtonDown(WindowMouseEvent& e) { buttonEvent(e, Left); }
void Screen2DInputByWindow::onMouseLButtonUp(WindowMouseEvent& e) { buttonEvent(e, LeftUp); }
void Screen2DInputByWindow::onMouseRButtonDown(WindowMouseEvent& e) { buttonEvent(e, Right); }
void Screen2DInputByWindow::onMouseRButtonUp(WindowMouseEvent& e) { buttonEvent(e, RightUp); }
void Screen2DInputByWindow::onMouseMButtonDown(WindowMouseEvent& e) { buttonEvent(e, Middle); }
void Screen2DInputByWindow::onMouseMButtonUp(WindowMouseEvent& e) { buttonEvent(e, MiddleUp); }
void Screen2DInputByWindow::onMouseWheel(WindowMouseEvent& e) { buttonEvent(e, Wheel); }
void Screen2DInputByWindow::onMouseLeave(WindowMouseEvent&) { leaveNotification(); }

// ---- keyboard events ----

void Screen2DInputByWindow::onKey(WindowKeyEvent& e)
{
    // Listeners are asked in order until one sets handled. Those after it never see the key, and
    // the window event is marked handled only in that case.
    if (forEachListener([&](Screen2DInputListener* l) {
            bool handled = false;
            l->keyChanged(handled, e.code, e.down, e.repeat);
            return handled;
        }))
        e.handled = true;
}

void Screen2DInputByWindow::onChar(WindowKeyEvent& e)
{
    // Same as onKey, with e.code passed as the typed character.
    if (forEachListener([&](Screen2DInputListener* l) {
            bool handled = false;
            l->characterTyped(handled, e.code, e.repeat);
            return handled;
        }))
        e.handled = true;
}

void Screen2DInputByWindow::onFocusGained(WindowKeyEvent&)
{
    // Repeated focus callbacks are dropped, so listeners see gained and lost events alternate.
    if (windowFocused)
        return;
    windowFocused = true;
    forEachListener([](Screen2DInputListener* l) {
        l->focusGained();
        return false;
    });
}

void Screen2DInputByWindow::onFocusLost(WindowKeyEvent&)
{
    if (!windowFocused)
        return;
    windowFocused = false;
    forEachListener([](Screen2DInputListener* l) {
        l->focusLost();
        return false;
    });
}

} // namespace nuvo::screen2d
