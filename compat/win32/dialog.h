// Modal dialog boxes from the program's dialog templates. The host keeps a
// dialog object with its controls, runs the program's dialog procedure
// against it (WM_INITDIALOG, then WM_COMMAND with the button chosen), and
// shows the static texts, the list lines and the push buttons in an SDL
// message box. Escape and the close box choose IDCANCEL. Headless runs show
// nothing: the default push button answers (or an answer a test has queued)
// and the dialog is recorded (compat/testing/dialog.h).
//
// Templates are resources of type RT_DIALOG in a compact text form of our
// own, kept as UTF-8 in data/ and recoded to the language's code page when
// embedded. One line each; fields are separated by blanks and the text is
// the rest of the line:
//
//   DIALOG <x> <y> <width> <height> <caption>
//   FONT <points> <face>
//   <kind> <id> <x> <y> <width> <height> [<text>]
//   + <text>          continues the previous text after a line break
//
// Kinds: DEFPUSHBUTTON, PUSHBUTTON, LISTBOX (sorted), LTEXT. Lines starting
// with '#' are comments. Main thread only.
#pragma once

#include "compat/win32/resource.h"
#include "compat/win32/types.h"

struct HWND__;
using HWND = HWND__*;

#define RT_DIALOG MAKEINTRESOURCEA(5)

#define WM_GETFONT 0x0031u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u

#define BN_CLICKED 0

#define LB_ADDSTRING 0x0180u
#define LB_RESETCONTENT 0x0184u
#define LB_GETTEXT 0x0189u
#define LB_GETTEXTLEN 0x018Au
#define LB_GETCOUNT 0x018Bu
#define LB_GETHORIZONTALEXTENT 0x0193u
#define LB_SETHORIZONTALEXTENT 0x0194u
#define LB_ERR (-1)

// Offsets of the dialog's extra window data (GetWindowLongPtrA).
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT)))
#define DWLP_USER (DWLP_DLGPROC + static_cast<int>(sizeof(void*)))

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// The value given to EndDialog; -1 when the template is missing or unreadable.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

namespace compat::dialog {

// Whether the handle is a dialog or one of its controls; the window calls
// below hand such handles here.
bool owns(HWND window);
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR getLong(HWND window, int index);
LONG_PTR setLong(HWND window, int index, LONG_PTR value);

} // namespace compat::dialog
