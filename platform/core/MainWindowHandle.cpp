/*
 * Follows the application to its main window and then to that window's Win32 platform object,
 * returning null wherever a link is missing.
 */
#include "platform/core/MainWindowHandle.h"

#include "platform/core/App.h"

namespace nuvo::core {

HWND getMainWindowHandle()
{
    App* app = getAppWin32().getApp();
    if (app == nullptr)
        return nullptr;
    boost::shared_ptr<Window> window = app->getMainWindow();
    if (!window)
        return nullptr;
    auto* win32 = dynamic_cast<WindowWin32*>(window->getPlatform());
    return win32 ? win32->getHandle() : nullptr;
}

} // namespace nuvo::core
