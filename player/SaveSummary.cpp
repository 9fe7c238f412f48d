/*
 * Turns summary items into the strings the slot buttons and the confirmation window show. Lookups
 * return empty values for missing items, a date goes from a UTC file time to local "YYYY/MM/DD
 * hh:mm:ss" text, and a file state maps to a text key that the caller translates.
 */
#include "player/SaveSummary.h"

#include "compat/windows.h"

#include <cstdio>

namespace qel {

std::string summaryText(const ContextSummary& summary, const char* name)
{
    const auto* item = findSummaryItem<ContextSummaryString>(summary, name);
    return item ? item->text : std::string();
}

nuvo::image::ImagePtr summaryThumbnail(const ContextSummary& summary)
{
    const auto* item = findSummaryItem<ContextSummaryImage>(summary, "thumbnail");
    return item ? item->image : nuvo::image::ImagePtr();
}

std::string formatSummaryDate(const ContextSummaryDate* date)
{
    if (!date)
        return kNoSummaryDate;
    // The item holds the two halves of a FILETIME; converting to local time first makes the text
    // show the player's clock.
    const FILETIME utc {date->low, date->high};
    FILETIME local {};
    SYSTEMTIME t {};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return kNoSummaryDate;
    // Every field is at most a few digits, so 64 bytes holds the 19-character text with room to
    // spare.
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

std::string formatCurrentDate()
{
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    // The current time goes through the same conversion as a saved date, so the clock and the
    // saved dates read alike.
    const ContextSummaryDate date(now.dwLowDateTime, now.dwHighDateTime);
    return formatSummaryDate(&date);
}

const char* unusableSaveText(ContextFileState state)
{
    switch (state) {
    case ContextFileState::kDamaged: return "DAMAGED DATA";
    case ContextFileState::kOtherScenario: return "DATA OF ANOTHER SCENARIO";
    case ContextFileState::kOtherVersion: return "DATA OF ANOTHER VERSION";
    default: return "NO DATA";
    }
}

} // namespace qel
