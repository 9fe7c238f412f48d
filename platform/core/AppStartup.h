// What the program's entry received (show state, instance, command line) and
// the words of the command line, kept for the life of the process; the
// program's own file name and folder.
#pragma once

#include "compat/win32/types.h"

#include <string>
#include <vector>

namespace nuvo::core {

// Stores the three values and the words of the command line. Called by the
// entry before anything else.
void initAppPlatform(int showState, const char* commandLine, HINSTANCE instance);

int getAppShowState();
HINSTANCE getAppInstance();
// The command line as received ("" before initAppPlatform).
const char* getAppCommandLine();

void setAppArgs(std::vector<std::string> args);
const std::vector<std::string>& getAppArgs();

// The words of an ANSI command line: Windows quote and backslash rules,
// double-byte aware (a trail byte is never a quote, backslash or separator).
std::vector<std::string> splitCommandLine(const char* commandLine);

// The program's path ("" on failure). Not limited to 260 bytes: the buffer holds 4096.
std::string getModuleFileName();
// Its folder with the trailing separator.
std::string getModuleDirectory();

inline constexpr unsigned kModuleFileNameBufferSize = 4096;

} // namespace nuvo::core
