// System time as a FILETIME: 100-ns units since 1601-01-01, UTC.
#pragma once

#include "compat/win32/types.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

void GetSystemTimeAsFileTime(LPFILETIME systemTime);

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// UTC to the local time of the C library's zone (TZ), with the offset in force
// at that instant. FALSE for a value at or beyond 2^63 or whose local time
// would fall outside 0 to 2^63 - 1.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
// Splits a FILETIME into calendar fields; FALSE for a value at or beyond 2^63
// (past the year 30827).
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);

namespace compat {
// (Unix seconds + 11644473600) x 10^7 + nanoseconds / 100.
uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
} // namespace compat
