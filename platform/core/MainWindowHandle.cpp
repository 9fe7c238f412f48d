#include "platform/core/MainWindowHandle.h"

namespace nuvo::core {

// No application object yet: dialogs have no owner.
HWND getMainWindowHandle() { return nullptr; }

} // namespace nuvo::core
