// The program's entry. compat owns `main`: it turns argv[1..] (UTF-8) into one
// command line in the ANSI code page, quoting each word by the Windows rules so
// that the usual splitting gives the words back, and calls the program's
// WinMain with SW_SHOWDEFAULT.
#pragma once

#include "compat/win32/types.h"

#include <string>

#ifndef WINAPI
#define WINAPI
#endif
#ifndef SW_SHOWDEFAULT
#define SW_SHOWDEFAULT 10
#endif

// Defined by the program.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace compat {

// Appends one word (ANSI code page, whole characters) to a command line, quoted when it is empty
// or holds a space, tab or double quote. Trail bytes of double-byte characters
// are copied as they are.
void appendQuotedArgument(std::string& commandLine, const std::string& word);

// The command line for argv[1..argc-1]. Words that do not convert fully to the
// code page get '?' for the characters that have no counterpart (reported on stderr).
std::string commandLineFromArgv(int argc, char** argv);

} // namespace compat
