// Test control of compat windows: SDL events as the desktop would send them.
#pragma once

#include "compat/win32/window.h"

namespace compat::testing {

// Each pushes the SDL event(s) for the window; the next message pump turns them into messages.
void pushWindowClose(HWND window);
// SDL's quit event (what SDL makes of SIGTERM where SDL handles it); false
// when SDL's queue refused it.
bool pushQuit();
void pushFocus(HWND window, bool gained);
void pushExposed(HWND window);
// Resizes the SDL window as the user would and pushes the resize event.
void userResizeWindow(HWND window, int width, int height);

// The window's size in the display's pixels, where SDL events place the
// pointer; in full screen the client rectangle reads as the back buffer's size.
void windowPixelSize(HWND window, int& width, int& height);
// Whether the window waits for a WM_PAINT.
bool isWindowInvalid(HWND window);

// How many more events SDL's queue takes now (it takes 65535 at most).
int sdlEventQueueRoom();

} // namespace compat::testing
