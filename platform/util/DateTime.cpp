/*
 * Converts second counts to local calendar fields through localtime_r, and formats those fields as
 * text. An all-zero result marks a count that did not convert.
 */
#include "platform/util/DateTime.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace nuvo::util {
namespace {

bool toLocal(int64_t time, std::tm& out)
{
    // The range is checked before narrowing, so a count outside time_t is rejected rather than
    // wrapped when time_t is narrower than 64 bits.
    if (time < std::numeric_limits<std::time_t>::min() || time > std::numeric_limits<std::time_t>::max())
        return false;
    std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, &out) != nullptr;
}

} // namespace

int64_t getCurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }

std::string formatDateTime(int64_t time)
{
    LocalDateTime d = toLocalDateTime(time);
    // A conversion that succeeds always has a month from 1 to 12, so month 0 together with year 0
    // can only be the failure value.
    if (d.year == 0 && d.month == 0)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return text;
}

LocalDateTime toLocalDateTime(int64_t time)
{
    std::tm tm{};
    LocalDateTime d;
    if (!toLocal(time, tm))
        return d;
    // tm_year counts from 1900 as an int; a year that would not fit 32 bits does not convert.
    int64_t year = int64_t(tm.tm_year) + 1900;
    if (year > std::numeric_limits<int32_t>::max())
        return d;
    d.year = static_cast<int32_t>(year);
    // tm_mon counts from 0, so January (0) becomes month 1.
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    return d;
}

} // namespace nuvo::util
