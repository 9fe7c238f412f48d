// Program entry: compat's main hands over the command line in the ANSI code
// page; the game's application object does the rest.
#include "app/Ro2App.h"
#include "compat/windows.h"
#include "platform/core/AppStartup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    nuvo::core::initAppPlatform(showCommand, commandLine, instance);
    return ro2::runRo2App();
}
