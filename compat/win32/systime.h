// System time as a FILETIME: 100-ns units since 1601-01-01, UTC.
#pragma once

#include "compat/win32/types.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

void GetSystemTimeAsFileTime(LPFILETIME systemTime);

namespace compat {
// (Unix seconds + 11644473600) x 10^7 + nanoseconds / 100.
uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
} // namespace compat
