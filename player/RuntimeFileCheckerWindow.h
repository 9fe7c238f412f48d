// The modal dialog that lists the files a scenario needs and lacks (each line
// a file's name followed by its full path in parentheses) and lets the player
// continue (1) or abort (2; also the close box and Escape).
#pragma once

#include "compat/windows.h"

#include <string>
#include <vector>

namespace qel {

class RuntimeFileCheckerWindow {
public:
    static constexpr int kTemplateId = 109;
    static constexpr int kListId = 1000;
    static constexpr int kContinue = 1;
    static constexpr int kAbort = 2;

    // The lines are not copied; they must outlive showModal.
    explicit RuntimeFileCheckerWindow(const std::vector<std::string>& lines) : lines_(lines) {}
    virtual ~RuntimeFileCheckerWindow() = default;

    // Runs the dialog owned by the main window (none when null); 1 continue, 2 abort.
    int showModal(HWND mainWindow);

    virtual BOOL handleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void fillList(HWND dialog);

    const std::vector<std::string>& lines_;
};

} // namespace qel
