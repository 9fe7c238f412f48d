// Reading the items of a save summary as the save and load windows show them,
// and the date text of a "date" item.
#pragma once

#include "image/Image.h"
#include "script/ContextHolder.h"
#include "script/ContextManager.h"
#include "script/ContextSummarizers.h"

#include <string>

namespace qel {

// The item of the first pair with the name when it is of class T, else null.
template <class T>
const T* findSummaryItem(const ContextSummary& summary, const char* name)
{
    for (const auto& pair : summary)
        if (pair.first == name)
            return dynamic_cast<const T*>(pair.second.get());
    return nullptr;
}

// The text of a string item, empty when absent.
std::string summaryText(const ContextSummary& summary, const char* name);
// The "thumbnail" picture, null when absent or empty.
nuvo::image::ImagePtr summaryThumbnail(const ContextSummary& summary);

inline constexpr char kNoSummaryDate[] = "----/--/-- --:--:--";

// "YYYY/MM/DD hh:mm:ss" in local time; the dashes without an item or for a
// value the calendar conversion refuses.
std::string formatSummaryDate(const ContextSummaryDate* date);
// The date text of the current time.
std::string formatCurrentDate();

// The text key a slot shows for a file that gives no summary: "NO DATA" for a
// missing file, and its own text for a damaged file, a file of another
// scenario and one of another version.
const char* unusableSaveText(ContextFileState state);

} // namespace qel
