// Shared between the message queue and the windows over SDL.
#pragma once

#include "compat/win32/window.h"

#include <SDL.h>

#include <deque>

namespace compat::detail {

// Makes sure SDL's video subsystem is up; false when no video driver works.
bool ensureSdlVideo();

// Appends the window messages an SDL event stands for.
void translateSdlEvent(const SDL_Event& event, std::deque<MSG>& out);

// The first window (the given one, or any when null) waiting for WM_PAINT.
HWND findInvalidWindow(HWND filter);

// The thread whose queue receives the window's messages, 0 when it is no window.
DWORD windowThread(HWND window);

// Appends a posted message to a thread's queue; false when the thread has none.
bool postToThread(DWORD threadId, const MSG& msg);

} // namespace compat::detail
