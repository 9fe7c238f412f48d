// Kept alone in its object file: it is linked only into the program, whose
// `main` is undefined until this file provides it.
#include "compat/win32/entry.h"

#include "compat/win32/resource.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string line = compat::commandLineFromArgv(argc, argv);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    return WinMain(GetModuleHandleA(nullptr), nullptr, buffer.data(), SW_SHOWDEFAULT);
}
