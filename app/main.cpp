// Program entry: compat's main hands over the command line in the ANSI code
// page. The application shell fills in the rest.
#include "compat/windows.h"
#include "platform/core/AppStartup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    nuvo::core::initAppPlatform(showCommand, commandLine, instance);
    return 0;
}
