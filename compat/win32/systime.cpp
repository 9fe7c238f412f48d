/*
 * Converts between Unix time and FILETIME ticks (100 ns since 1601-01-01 UTC), and on to local
 * time and calendar fields. fileTimeFromUnix is the single Unix-to-tick formula, and
 * GetSystemTimeAsFileTime feeds it the realtime clock. The two conversion functions first reject
 * any value above 2^63 - 1. FileTimeToLocalFileTime shifts a value by the zone offset in force at
 * that instant. FileTimeToSystemTime splits a value into days and seconds and turns the days into
 * a date with civilFromDays.
 */
#include "compat/win32/systime.h"

#include "compat/win32/error.h"

#include <ctime>

namespace compat {

// Takes seconds relative to 1970 and adds the 1601-to-1970 gap before scaling. For example, 0 s
// and 1500 ns give 116444736000000000 + 15.
uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds)
{
    // The sub-second part is truncated to whole 100 ns ticks, so 99 ns adds nothing.
    return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL + nanoseconds / 100;
}

} // namespace compat

// Reads the realtime clock, so the result follows any change to the system clock.
void GetSystemTimeAsFileTime(LPFILETIME systemTime)
{
    // Zero-initialised, so a failing clock_gettime yields the 1970 epoch rather than stack
    // garbage.
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t t = compat::fileTimeFromUnix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
    // The low 32 bits go in dwLowDateTime and the high 32 bits in dwHighDateTime, the same split
    // that store() uses.
    systemTime->dwLowDateTime = static_cast<DWORD>(t);
    systemTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

namespace {

// One second is 10^7 ticks of 100 ns each.
constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr int64_t kUnixEpochSeconds = 11644473600LL; // 1601-01-01 to 1970-01-01
// 2^63 - 1 is the largest value accepted by both conversion functions below.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;

// Joins the two halves into one 64-bit tick count. valueOf and store are inverses.
uint64_t valueOf(const FILETIME* t) { return (uint64_t(t->dwHighDateTime) << 32) | t->dwLowDateTime; }

void store(uint64_t v, LPFILETIME t)
{
    t->dwLowDateTime = static_cast<DWORD>(v);
    t->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// Year, month and day of a count of days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Shifts day 0 so that day counts are measured from a March 1st; February then becomes the
    // last month of a year. Example: z = 0 (1970-01-01) becomes 719468.
    z += 719468;
    // Each era is 400 Gregorian years, which is 146097 days. The subtraction rounds a negative z
    // down instead of toward zero. Example: 719468 / 146097 gives era 4.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    // doe is the day within the era, from 0 to 146096. In the example, 719468 - 584388 = 135080.
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days of 4, 100 and 400 year cycles before dividing by 365. In the example,
    // (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    // doy is the day within the March-based year. In the example, 135080 - (134685 + 92 - 3) =
    // 306.
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, 0 to 11. In the example, (5*306 + 2) / 153 = 10, which is
    // January.
    const unsigned mp = (5 * doy + 2) / 153;
    // In the example, 306 - 1532/5 + 1 = 1.
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year, so the example's 1969 becomes 1970
    // and the result is 1970-01-01.
    if (m <= 2)
        ++y;
}

} // namespace

// Looks up the offset for the UTC instant itself, so a date inside daylight saving time gets the
// summer offset even when called in winter.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t v = valueOf(fileTime);
    if (v > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Whole seconds only; the sub-second ticks of v are kept, because the shift is added to v
    // itself.
    const time_t seconds = static_cast<time_t>(static_cast<int64_t>(v / kTicksPerSecond) - kUnixEpochSeconds);
    // localtime_r is not required to re-read TZ, so tzset makes a changed TZ take effect here.
    tzset();
    tm local {};
    int64_t offset = 0;
    // When localtime_r fails, the offset stays 0 and the value passes through unchanged.
    if (localtime_r(&seconds, &local))
        offset = local.tm_gmtoff;
    // Example: UTC+2 gives tm_gmtoff 7200 and a shift of 72,000,000,000 ticks.
    const int64_t shift = offset * static_cast<int64_t>(kTicksPerSecond);
    const int64_t value = static_cast<int64_t>(v);
    // A positive shift must not pass 2^63 - 1. A negative shift must not take the value below 0;
    // for example, 0 with a UTC-5 offset is rejected.
    if ((shift > 0 && value > static_cast<int64_t>(kMaxFileTime) - shift) || (shift < 0 && value < -shift)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t shifted = value + shift;
    store(static_cast<uint64_t>(shifted), localFileTime);
    return TRUE;
}

// Works in UTC: no zone is applied, so callers convert with FileTimeToLocalFileTime first if they
// need local fields.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t v = valueOf(fileTime);
    if (v > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every quantity here is non-negative, because v was bounded above, so plain unsigned division
    // and modulo are exact.
    const uint64_t totalSeconds = v / kTicksPerSecond;
    const int64_t days = static_cast<int64_t>(totalSeconds / 86400);
    const uint64_t secondOfDay = totalSeconds % 86400;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // 11644473600 / 86400 is exactly 134774 days. Rebasing the count to 1970 lets civilFromDays
    // work from its zero.
    civilFromDays(days - kUnixEpochSeconds / 86400, year, month, day);
    systemTime->wYear = static_cast<WORD>(year);
    systemTime->wMonth = static_cast<WORD>(month);
    systemTime->wDay = static_cast<WORD>(day);
    // 1601-01-01 was a Monday.
    systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
    systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
    // There are 10000 ticks per millisecond, so a remainder of 1,234,567 ticks gives 123 ms.
    systemTime->wMilliseconds = static_cast<WORD>(v % kTicksPerSecond / 10000);
    return TRUE;
}
