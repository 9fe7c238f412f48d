// Test hooks of the dialog host in headless runs.
#pragma once

#include "compat/win32/dialog.h"

#include <string>
#include <vector>

namespace compat::testing {

struct DialogRecord {
    HWND owner;
    std::string caption;            // code page bytes, as in the template
    std::vector<std::string> texts; // the static texts, in template order
    std::vector<std::string> lines; // the list box's lines as shown
    int horizontalExtent = 0;       // of the list box, in pixels
    std::vector<int> buttons;       // push button ids, in template order
    int chosen = 0;                 // the id sent with WM_COMMAND
    INT_PTR result = 0;
};

// Queued answers: a push button id, or one of these, which the host turns
// into IDCANCEL as a person's close box or Escape key would be.
inline constexpr int kDialogCloseBox = -1;
inline constexpr int kDialogEscape = -2;

// The dialogs shown since the last call, oldest first; clears the record.
std::vector<DialogRecord> takeDialogs();
// The next headless dialog answers with this (first in, first out).
void queueDialogAnswer(int answer);
void clearDialogAnswers();

} // namespace compat::testing
