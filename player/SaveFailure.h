// The text of a box that tells a failed save: what failed, why (from the
// last error of the failed write) and which file. The same cause and file go
// to the log as a warning.
#pragma once

#include "compat/windows.h"

#include <string>

namespace qel {

// The translated cause of a failed write, empty when the code names none
// (ERROR_SUCCESS: the save was refused before any file was touched).
std::string describeWriteError(DWORD error);

// The translated headline, then the cause (when the code names one) and the
// file each on a line of its own.
std::string saveFailureText(const char* englishHeadline, const std::string& path, DWORD error);

// saveFailureText; also reports the failure at level 3.
std::string describeSaveFailure(const char* englishHeadline, const std::string& path, DWORD error);

} // namespace qel
