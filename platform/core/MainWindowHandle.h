// The window handle of the application's main window, the owner of dialogs.
#pragma once

struct HWND__;
using HWND = HWND__*;

namespace nuvo::core {

// 0 when there is no application or no main window.
HWND getMainWindowHandle();

} // namespace nuvo::core
