/*
 * Turns the raw keyboard and focus messages of a Win32 window into WindowKeyEvent calls on a
 * listener list. WindowKeyboard owns the Win32 part and hands it the list it holds. The Win32 part
 * registers as a raw listener of the window while the window exists, picks the listener method for
 * each message and reports whether a listener marked the event handled.
 */
#include "platform/input/WindowKeyboard.h"

namespace nuvo::core {

WindowKeyboardWin32::WindowKeyboardWin32(Window& window) : window_(dynamic_cast<WindowWin32*>(window.getPlatform()))
{
    if (window_)
        window_->getRaw().addListener(this);
}

WindowKeyboardWin32::~WindowKeyboardWin32()
{
    if (window_)
        window_->getRaw().removeListener(this);
}

// The high bit of GetKeyState is the down state as of the messages read so far, not the live
// hardware state.
bool WindowKeyboardWin32::isKeyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

LRESULT WindowKeyboardWin32::onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = true;
    WindowKeyEvent event;
    using Slot = void (WindowKeyboardListener::*)(WindowKeyEvent&);
    Slot slot = nullptr;
    // Bit 30 of lParam is the key's previous state, so it is set for auto-repeated WM_KEYDOWN and
    // WM_CHAR messages.
    const bool repeatBit = ((static_cast<uintptr_t>(lParam) >> 30) & 1) != 0;
    switch (message) {
    case WM_KEYDOWN:
        event = WindowKeyEvent{false, WindowKeyEvent::Key, static_cast<int>(wParam), true, repeatBit};
        slot = &WindowKeyboardListener::onKey;
        break;
    case WM_KEYUP:
        event = WindowKeyEvent{false, WindowKeyEvent::Key, static_cast<int>(wParam), false, false};
        slot = &WindowKeyboardListener::onKey;
        break;
    case WM_CHAR:
    case WM_IME_CHAR:
        event = WindowKeyEvent{false, WindowKeyEvent::Char, static_cast<int>(wParam), false, repeatBit};
        slot = &WindowKeyboardListener::onChar;
        break;
    case WM_SETFOCUS:
        // For WM_SETFOCUS, wParam is the window that lost focus; a focus move within this same
        // window reaches no listener and takes default processing.
        if (reinterpret_cast<HWND>(wParam) == window) {
            handled = false;
            return 0;
        }
        event = WindowKeyEvent{false, WindowKeyEvent::FocusGained, -1, false, false};
        slot = &WindowKeyboardListener::onFocusGained;
        break;
    case WM_KILLFOCUS:
        // For WM_KILLFOCUS, wParam is the window gaining focus.
        if (reinterpret_cast<HWND>(wParam) == window) {
            handled = false;
            return 0;
        }
        event = WindowKeyEvent{false, WindowKeyEvent::FocusLost, -1, false, false};
        slot = &WindowKeyboardListener::onFocusLost;
        break;
    default:
        handled = false;
        return 0;
    }
    if (list_)
        list_->notify(slot, event);
    // WM_IME_CHAR always goes on to default processing, whatever the listeners did; other messages
    // count as handled only if a listener set event.handled.
    handled = message == WM_IME_CHAR ? false : event.handled;
    return 0;
}

WindowKeyboard::WindowKeyboard(Window& window) : impl_(new WindowKeyboardWin32(window))
{
    impl_->setListenerList(&list_);
}

WindowKeyboard::~WindowKeyboard() { delete impl_; }

} // namespace nuvo::core
