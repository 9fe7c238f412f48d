// Mouse messages of a window as calls on mouse listeners, and the hider that
// hides the cursor of a full-screen window with focus after four idle seconds.
#pragma once

#include "platform/core/TimerTask.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "platform/input/ListenerList.h"

#include <boost/shared_ptr.hpp>

namespace nuvo::core {

struct WindowMouseEvent {
    enum Kind { Move, LButtonDown, LButtonUp, RButtonDown, RButtonUp, MButtonDown, MButtonUp, Wheel, Leave };
    // Set by a listener to mark the message handled.
    bool handled = false;
    int kind = 0;
    // Client coordinates; 0 for Leave.
    int x = 0;
    int y = 0;
    // The wParam key and button flags; for Wheel, only the low word.
    int keyState = 0;
    bool doubleClick = false; // a button-down that is the second click of a double click
    // The signed wheel step from the high word of wParam; 0 for every other kind.
    int wheelDelta = 0;
};

class WindowMouseListener {
public:
    virtual ~WindowMouseListener() = default;
    virtual void onMouseMove(WindowMouseEvent&) {}
    virtual void onMouseLButtonDown(WindowMouseEvent&) {}
    virtual void onMouseLButtonUp(WindowMouseEvent&) {}
    virtual void onMouseRButtonDown(WindowMouseEvent&) {}
    virtual void onMouseRButtonUp(WindowMouseEvent&) {}
    virtual void onMouseMButtonDown(WindowMouseEvent&) {}
    virtual void onMouseMButtonUp(WindowMouseEvent&) {}
    virtual void onMouseWheel(WindowMouseEvent&) {}
    virtual void onMouseLeave(WindowMouseEvent&) {}
};

using WindowMouseListenerList = ListenerList<WindowMouseListener>;

class WindowMouseImpl {
public:
    virtual ~WindowMouseImpl() = default;
    virtual void setListenerList(WindowMouseListenerList* list) = 0;
    virtual Point getCursorPosition() = 0;
};

class WindowMouseWin32 : public WindowMouseImpl, public WindowWin32RawListener {
public:
    explicit WindowMouseWin32(Window& window);
    ~WindowMouseWin32() override;
    void setListenerList(WindowMouseListenerList* list) override { list_ = list; }
    Point getCursorPosition() override;
    // Once the window is destroyed, the destructor skips removing the listener.
    void onRawWindowDestroy() override { window_ = nullptr; }
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    WindowWin32* window_ = nullptr;
    WindowMouseListenerList* list_ = nullptr;
};

class WindowMouse {
public:
    explicit WindowMouse(Window& window);
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;
    ~WindowMouse();

    void addListener(WindowMouseListener* listener, int priority = 0) { list_.addListener(listener, priority); }
    void removeListener(WindowMouseListener* listener) { list_.removeListener(listener); }
    Point getCursorPosition() { return impl_->getCursorPosition(); }

private:
    WindowMouseListenerList list_;
    // Owned through a raw pointer that the destructor deletes, which is why copying is deleted; it
    // keeps a pointer to list_.
    WindowMouseImpl* impl_;
};

class WindowMouseHiderImpl {
public:
    virtual ~WindowMouseHiderImpl() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
};

class WindowMouseHiderWin32 : public WindowMouseHiderImpl, public TimerTask, public WindowWin32RawListener {
public:
    explicit WindowMouseHiderWin32(Window& window);
    ~WindowMouseHiderWin32() override;
    void setEnabled(bool enabled) override;
    bool isEnabled() override { return enabled_; }
    void run() override;
    void onRawWindowDestroy() override;
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    // Whether this hider currently holds the cursor hidden.
    bool isHidden() const { return hidden_; }
    // How long the cursor has stayed still, counted in 200 ms steps by run().
    int getIdleMs() const { return idleMs_; }

private:
    void reevaluate();

    // Null once the window is destroyed; run() then does nothing, and reevaluate() can only show
    // the cursor.
    Window* window_;
    // Non-null only when the window has a Win32 platform part; used only to add and remove the raw
    // listener.
    WindowWin32* win32_ = nullptr;
    // Starts enabled, so a new hider works without a call to setEnabled.
    bool enabled_ = true;
    bool hidden_ = false;
    int idleMs_ = 0;
    // The cursor position from the last tick, in screen coordinates, compared on each tick.
    POINT last_{0, 0};
};

class WindowMouseHider {
public:
    explicit WindowMouseHider(Window& window);
    void setEnabled(bool enabled) { impl_->setEnabled(enabled); }
    bool isEnabled() { return impl_->isEnabled(); }
    WindowMouseHiderImpl* getImpl() const { return impl_.get(); }

private:
    // Copies of a WindowMouseHider share one Win32 part, which is destroyed with the last copy.
    boost::shared_ptr<WindowMouseHiderImpl> impl_;
};

} // namespace nuvo::core
