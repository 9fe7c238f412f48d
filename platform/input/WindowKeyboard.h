// Keyboard and focus messages of a window as calls on keyboard listeners.
#pragma once

#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "platform/input/ListenerList.h"

namespace nuvo::core {

struct WindowKeyEvent {
    enum Kind { Key, Char, FocusGained, FocusLost };
    // Set by a listener to keep the message from default window processing.
    bool handled = false;
    int kind = 0;
    // The virtual key for Key events, the character code for Char events, and -1 for focus events.
    int code = 0;
    // True only for WM_KEYDOWN.
    bool down = false;
    // Taken from lParam bit 30; set for repeated key-downs and characters, never for key-ups or
    // focus events.
    bool repeat = false;
};

class WindowKeyboardListener {
public:
    virtual ~WindowKeyboardListener() = default;
    // Every listener method does nothing by default, so a listener overrides only the ones it
    // needs.
    virtual void onKey(WindowKeyEvent&) {}
    virtual void onChar(WindowKeyEvent&) {}
    virtual void onFocusGained(WindowKeyEvent&) {}
    virtual void onFocusLost(WindowKeyEvent&) {}
};

using WindowKeyboardListenerList = ListenerList<WindowKeyboardListener>;

class WindowKeyboardImpl {
public:
    virtual ~WindowKeyboardImpl() = default;
    virtual void setListenerList(WindowKeyboardListenerList* list) = 0;
    virtual bool isKeyDown(int virtualKey) = 0;
};

class WindowKeyboardWin32 : public WindowKeyboardImpl, public WindowWin32RawListener {
public:
    explicit WindowKeyboardWin32(Window& window);
    ~WindowKeyboardWin32() override;
    void setListenerList(WindowKeyboardListenerList* list) override { list_ = list; }
    bool isKeyDown(int virtualKey) override;
    // Once the window is destroyed, the destructor no longer removes this listener from it.
    void onRawWindowDestroy() override { window_ = nullptr; }
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    WindowWin32* window_ = nullptr;
    WindowKeyboardListenerList* list_ = nullptr;
};

// Copying is deleted because impl_ is a raw owned pointer that the destructor deletes.
class WindowKeyboard {
public:
    explicit WindowKeyboard(Window& window);
    WindowKeyboard(const WindowKeyboard&) = delete;
    WindowKeyboard& operator=(const WindowKeyboard&) = delete;
    ~WindowKeyboard();

    void addListener(WindowKeyboardListener* listener, int priority = 0) { list_.addListener(listener, priority); }
    void removeListener(WindowKeyboardListener* listener) { list_.removeListener(listener); }
    bool isKeyDown(int virtualKey) { return impl_->isKeyDown(virtualKey); }

private:
    WindowKeyboardListenerList list_;
    // Created and deleted by WindowKeyboard; it keeps a pointer to list_, so it must not outlive
    // this object.
    WindowKeyboardImpl* impl_;
};

} // namespace nuvo::core
