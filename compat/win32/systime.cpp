#include "compat/win32/systime.h"

#include <ctime>

namespace compat {

uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds)
{
    return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL + nanoseconds / 100;
}

} // namespace compat

void GetSystemTimeAsFileTime(LPFILETIME systemTime)
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t t = compat::fileTimeFromUnix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
    systemTime->dwLowDateTime = static_cast<DWORD>(t);
    systemTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
}
