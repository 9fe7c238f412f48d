// The screen input fed by a window's mouse and keyboard objects: maps window
// client coordinates to screen coordinates through the screen rectangle and
// size that the subclass supplies, and turns pointer departures into leave
// events.
#pragma once

#include "platform/core/Window.h"
#include "platform/input/WindowKeyboard.h"
#include "platform/input/WindowMouse.h"
#include "ui/screen2d/Screen2D.h"

#include <boost/shared_ptr.hpp>

namespace nuvo::screen2d {

using nuvo::math::Rect;
using nuvo::math::Size;

class Screen2DInputByWindow : public Screen2DInput,
                              public nuvo::core::WindowMouseListener,
                              public nuvo::core::WindowKeyboardListener {
public:
    Screen2DInputByWindow() = default;
    Screen2DInputByWindow(const Screen2DInputByWindow&) = delete;
    Screen2DInputByWindow& operator=(const Screen2DInputByWindow&) = delete;
    // Leaves the window's mouse and keyboard listener lists.
    ~Screen2DInputByWindow() override;

    Point getPointerPosition() override;
    bool isKeyDown(int32_t keyCode) override;

    // The rectangle of the screen inside the window's client area.
    virtual Rect getScreenRect() = 0;
    // The screen's size in pixels.
    virtual Size getScreenSize() = 0;
    // While the rectangle or the size is empty nothing maps onto the screen:
    // window points give (−1, −1) and screen points the rectangle's corner.
    virtual Point windowToScreen(int32_t x, int32_t y);
    virtual Point screenToWindow(int32_t x, int32_t y);
    virtual bool isInsideScreen(const Point& p);
    // windowToScreen limited to the screen; clamped tells whether a coordinate changed.
    virtual Point windowToScreenClamped(int32_t x, int32_t y, bool& clamped);

    // Leaves the old window's input objects and listens to those of the new
    // one with the priority: the first window properties holding a
    // boost::shared_ptr<WindowMouse> and a boost::shared_ptr<WindowKeyboard>.
    void attachWindow(const boost::shared_ptr<nuvo::core::Window>& window, int priority);

    void onMouseMove(nuvo::core::WindowMouseEvent& e) override;
    void onMouseLButtonDown(nuvo::core::WindowMouseEvent& e) override;
    void onMouseLButtonUp(nuvo::core::WindowMouseEvent& e) override;
    void onMouseRButtonDown(nuvo::core::WindowMouseEvent& e) override;
    void onMouseRButtonUp(nuvo::core::WindowMouseEvent& e) override;
    void onMouseMButtonDown(nuvo::core::WindowMouseEvent& e) override;
    void onMouseMButtonUp(nuvo::core::WindowMouseEvent& e) override;
    void onMouseWheel(nuvo::core::WindowMouseEvent& e) override;
    void onMouseLeave(nuvo::core::WindowMouseEvent& e) override;

    void onKey(nuvo::core::WindowKeyEvent& e) override;
    void onChar(nuvo::core::WindowKeyEvent& e) override;
    void onFocusGained(nuvo::core::WindowKeyEvent& e) override;
    void onFocusLost(nuvo::core::WindowKeyEvent& e) override;

    bool isWindowFocused() const { return windowFocused; }
    bool isPointerInside() const { return pointerInside; }

protected:
    boost::shared_ptr<nuvo::core::Window> window;
    boost::shared_ptr<nuvo::core::WindowMouse> mouse;
    boost::shared_ptr<nuvo::core::WindowKeyboard> keyboard;
    bool windowFocused = false;
    bool pointerInside = false;

private:
    enum Button { Left, LeftUp, Right, RightUp, Middle, MiddleUp, Wheel };
    bool mappingEmpty();
    void detach();
    void moveNotification(const Point& p, int32_t buttons);
    void leaveNotification();
    void buttonEvent(nuvo::core::WindowMouseEvent& e, Button which);
    template <class F>
    bool forEachListener(F&& f);
};

} // namespace nuvo::screen2d
