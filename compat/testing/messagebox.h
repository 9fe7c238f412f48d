// Test hooks of MessageBoxA in headless runs.
#pragma once

#include "compat/win32/messagebox.h"

#include <string>
#include <vector>

namespace compat::testing {

struct MessageBoxRecord {
    HWND owner;
    std::string text;    // ANSI code page bytes, as passed
    std::string caption; // likewise
    UINT type;
    int answer;
};

// The boxes shown since the last call (at most the last 1024), oldest first; clears the record.
std::vector<MessageBoxRecord> takeMessageBoxes();

// The next headless box answers with this instead of its default button (first in, first out).
void queueMessageBoxAnswer(int answer);
void clearMessageBoxAnswers();

// The default button of a box type: IDOK for MB_OK, the MB_DEFBUTTONn of its buttons otherwise.
int defaultMessageBoxAnswer(UINT type);

} // namespace compat::testing
