// Kept alone in its object file: it is linked only into the program, whose
// `main` is undefined until this file provides it.
#include "compat/win32/entry.h"

#include "compat/win32/resource.h"
#include "compat/win32/termination.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // SIGTERM, SIGINT and SIGHUP end the program as closing its window does,
    // from the first moment on.
    compat::endOnTerminationSignals();
    // A write past the file-size limit fails with EFBIG (a file too large to
    // the program) instead of killing the process in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string line = compat::commandLineFromArgv(argc, argv);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    return WinMain(GetModuleHandleA(nullptr), nullptr, buffer.data(), SW_SHOWDEFAULT);
}
