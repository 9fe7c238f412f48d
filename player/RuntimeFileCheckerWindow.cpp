/*
 * Runs the missing-file dialog from its resource template and sends its messages to the window
 * object. showModal passes the object's address as the creation parameter, the dialog procedure
 * stores it in the dialog's user slot on WM_INITDIALOG and forwards each later message to
 * handleDialogMessage, which fills the list and ends the dialog with the pressed button's id.
 */
#include "player/RuntimeFileCheckerWindow.h"

#include <algorithm>

namespace qel {

namespace {

// A message that arrives before WM_INITDIALOG finds no stored pointer and returns FALSE, so the
// default dialog handling takes it.
INT_PTR dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* window = reinterpret_cast<RuntimeFileCheckerWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!window)
        return FALSE;
    return window->handleDialogMessage(dialog, message, wParam, lParam);
}

} // namespace

int RuntimeFileCheckerWindow::showModal(HWND mainWindow)
{
    return static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTemplateId), mainWindow,
                                            dialogProc, reinterpret_cast<LPARAM>(this)));
}

void RuntimeFileCheckerWindow::fillList(HWND dialog)
{
    HWND list = GetDlgItem(dialog, kListId);
    // The list's own font is selected into its device context so the measured widths match the
    // drawn text; lines are measured only when a context was obtained.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0));
    HDC dc = GetDC(list);
    HGDIOBJ old = font && dc ? SelectObject(dc, font) : nullptr;
    LONG widest = 0;
    for (const std::string& line : lines_) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        SIZE size{};
        if (dc && GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size))
            widest = std::max(widest, size.cx);
    }
    if (old)
        SelectObject(dc, old);
    if (dc)
        ReleaseDC(list, dc);
    // The horizontal extent lets the list scroll sideways to its widest line, with the vertical
    // scroll bar's width added on top.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + GetSystemMetrics(SM_CXVSCROLL)), 0);
}

BOOL RuntimeFileCheckerWindow::handleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        fillList(dialog);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == kContinue || id == kAbort) {
            EndDialog(dialog, id);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace qel
