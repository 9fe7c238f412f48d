// The clock as seconds since 1970-01-01 00:00:00 UTC, and such a count as
// local calendar fields or text.
#pragma once

#include <cstdint>
#include <string>

namespace nuvo::util {

struct LocalDateTime {
    int32_t year = 0; // four digits
    int32_t month = 0; // 1 to 12
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

int64_t getCurrentTime();
// "YYYY-MM-DD hh:mm:ss" in local time; "" when the time does not convert.
std::string formatDateTime(int64_t time);
// All fields 0 when the time does not convert.
LocalDateTime toLocalDateTime(int64_t time);

} // namespace nuvo::util
