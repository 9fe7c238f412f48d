/*
 * Runs modal dialogs parsed from compact text templates. DialogBoxParamA builds a Dialog and its
 * Controls on its own stack and registers each of them in the shared State maps under handles made
 * from their addresses. It then calls the dialog procedure with WM_INITDIALOG and loops: it asks
 * for a button and sends WM_COMMAND until EndDialog marks the dialog ended. The question is asked
 * in an SDL message box, or in headless runs answered by a queued or default answer that is
 * printed to stderr. Each finished dialog is recorded for tests and unregistered, so its handles
 * stop resolving once DialogBoxParamA returns.
 */
#include "compat/win32/dialog.h"

#include "compat/gdi/gdi.h"
#include "compat/testing/dialog.h"
#include "compat/testing/headless.h"
#include "compat/win32/error.h"
#include "compat/win32/lossy_text.h"
#include "compat/win32/messagebox.h"
#include "compat/win32/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

enum class Kind { DefPushButton, PushButton, ListBox, Text };

struct Control {
    Kind kind = Kind::Text;
    int id = 0;
    std::string text;
    std::vector<std::string> lines;
    // Only stored and reported back; it is clamped to 0x7FFFFFFF when set.
    int horizontalExtent = 0;
};

struct Dialog {
    std::string caption;
    std::vector<std::unique_ptr<Control>> controls;
    HWND owner = nullptr;
    DLGPROC proc = nullptr;
    // The values behind DWLP_MSGRESULT and DWLP_USER, read and written only through getLong and
    // setLong.
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    // Set by EndDialog or by the headless fallback; the run loop stops once ended is true and
    // returns result.
    bool ended = false;
    INT_PTR result = 0;
};

// The handle maps hold entries only while DialogBoxParamA runs; records keeps at most 256 entries
// and drops the oldest first.
struct State {
    std::mutex lock;
    std::map<HWND, Dialog*> dialogs;
    std::map<HWND, Control*> controls;
    std::deque<compat::testing::DialogRecord> records;
    std::deque<int> answers;
};

State& state()
{
    static State* s = new State;
    return *s;
}

HWND handleOf(const void* p) { return reinterpret_cast<HWND>(const_cast<void*>(p)); }

// The pointer is returned after the lock is released; it stays valid only while the
// DialogBoxParamA call that owns the dialog is on the stack.
Dialog* findDialog(HWND h)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.dialogs.find(h);
    return it == s.dialogs.end() ? nullptr : it->second;
}

Control* findControl(HWND h)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.controls.find(h);
    return it == s.controls.end() ? nullptr : it->second;
}

bool readInt(std::istringstream& in, int& v) { return static_cast<bool>(in >> v); }

// Leading blanks and tabs are removed and trailing ones stay: "  Save as " gives "Save as ".
std::string restOf(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : rest.substr(first);
}

// False for a template that is not of the compact form.
bool parseTemplate(const char* bytes, size_t size, Dialog& d)
{
    // Coordinates are read only to check that the line is complete and are then dropped. The parse
    // fails on an unknown keyword, a missing number or a "+" before any control. Without a DIALOG
    // line the result is false even if every control parsed.
    std::istringstream in(std::string(bytes, size));
    std::string line;
    bool haveDialog = false;
    Control* last = nullptr;
    while (std::getline(in, line)) {
        // Strips the carriage return of CRLF line endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        int x, y, w, h;
        if (word == "+") {
            if (!last)
                return false;
            // Appends to the last control's text, whatever its kind.
            last->text += '\n';
            last->text += restOf(fields);
        } else if (word == "DIALOG") {
            if (!readInt(fields, x) || !readInt(fields, y) || !readInt(fields, w) || !readInt(fields, h))
                return false;
            d.caption = restOf(fields);
            haveDialog = true;
        } else if (word == "FONT") {
            continue; // the host shows its texts in the system's own font
        } else {
            auto c = std::make_unique<Control>();
            if (word == "DEFPUSHBUTTON")
                c->kind = Kind::DefPushButton;
            else if (word == "PUSHBUTTON")
                c->kind = Kind::PushButton;
            else if (word == "LISTBOX")
                c->kind = Kind::ListBox;
            else if (word == "LTEXT")
                c->kind = Kind::Text;
            else
                return false;
            if (!readInt(fields, c->id) || !readInt(fields, x) || !readInt(fields, y) || !readInt(fields, w) ||
                !readInt(fields, h))
                return false;
            c->text = restOf(fields);
            last = c.get();
            d.controls.push_back(std::move(c));
        }
    }
    return haveDialog;
}

// ASCII-only case folding: 'a' and 'A' compare equal, and bytes above 127 compare by their raw
// value.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

// Every control answers WM_GETFONT with the default GUI font; every other message reaches only
// list boxes and returns 0 for other kinds.
LRESULT controlMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    default:
        break;
    }
    if (c.kind != Kind::ListBox)
        return 0;
    switch (message) {
    case LB_ADDSTRING: {
        const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // upper_bound places a new line after equal entries, so duplicates keep their insertion
        // order. For example, adding "banana" to {"apple", "Cherry"} inserts at index 1 and
        // returns 1.
        const auto index = std::upper_bound(c.lines.begin(), c.lines.end(), text, lessIgnoringCase) - c.lines.begin();
        c.lines.insert(c.lines.begin() + index, text);
        return static_cast<LRESULT>(index);
    }
    case LB_RESETCONTENT:
        c.lines.clear();
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(c.lines.size());
    case LB_GETTEXTLEN:
        // wParam is unsigned, so a negative index turns huge and gets LB_ERR.
        return wParam < c.lines.size() ? static_cast<LRESULT>(c.lines[wParam].size()) : LB_ERR;
    case LB_GETTEXT:
        if (wParam >= c.lines.size() || !lParam)
            return LB_ERR;
        // The terminating NUL is copied as well, so the caller's buffer needs LB_GETTEXTLEN + 1
        // bytes; the returned length excludes the NUL.
        std::memcpy(reinterpret_cast<char*>(lParam), c.lines[wParam].c_str(), c.lines[wParam].size() + 1);
        return static_cast<LRESULT>(c.lines[wParam].size());
    case LB_SETHORIZONTALEXTENT:
        c.horizontalExtent = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF));
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return c.horizontalExtent;
    default:
        return 0;
    }
}

// Takes the first DEFPUSHBUTTON in template order, else the first PUSHBUTTON, else IDCANCEL when
// the dialog has no buttons.
int defaultButton(const Dialog& d)
{
    for (const auto& c : d.controls)
        if (c->kind == Kind::DefPushButton)
            return c->id;
    for (const auto& c : d.controls)
        if (c->kind == Kind::PushButton)
            return c->id;
    return IDCANCEL;
}

// Texts are separated by blank lines, list lines are indented by four spaces, and trailing line
// breaks are trimmed. For example, text "Hi" followed by a list {a} gives "Hi\n\n    a".
std::string messageText(const Dialog& d)
{
    std::string text;
    for (const auto& c : d.controls) {
        if (c->kind == Kind::Text) {
            text += c->text + "\n\n";
        } else if (c->kind == Kind::ListBox) {
            for (const std::string& l : c->lines)
                text += "    " + l + "\n";
            text += "\n";
        }
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The id of the button chosen: IDCANCEL for Escape and the close box.
int ask(const Dialog& d)
{
    if (compat::testing::isHeadless()) {
        int answer = defaultButton(d);
        {
            State& s = state();
            std::lock_guard guard(s.lock);
            // A queued answer takes precedence over the default button and is used only once.
            if (!s.answers.empty()) {
                answer = s.answers.front();
                s.answers.pop_front();
            }
        }
        if (answer == compat::testing::kDialogCloseBox || answer == compat::testing::kDialogEscape)
            answer = IDCANCEL;
        std::fprintf(stderr, "Dialog [%s]: %s -> %d\n", compat::ansiToUtf8Lossy(d.caption).c_str(),
                     compat::ansiToUtf8Lossy(messageText(d)).c_str(), answer);
        return answer;
    }
    // All labels are built before any button takes a c_str pointer into them, so no later
    // push_back can move the strings SDL reads.
    std::vector<std::string> labels;
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const auto& c : d.controls)
        if (c->kind == Kind::DefPushButton || c->kind == Kind::PushButton)
            labels.push_back(compat::ansiToUtf8Lossy(c->text));
    size_t i = 0;
    const int def = defaultButton(d);
    for (const auto& c : d.controls) {
        if (c->kind != Kind::DefPushButton && c->kind != Kind::PushButton)
            continue;
        Uint32 flags = 0;
        if (c->id == def)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (c->id == IDCANCEL)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The control id serves as SDL's button id, so the id SDL reports is the control id
        // itself.
        buttons.push_back({flags, c->id, labels[i++].c_str()});
    }
    const std::string title = compat::ansiToUtf8Lossy(d.caption);
    const std::string message = compat::ansiToUtf8Lossy(messageText(d));
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_WARNING;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        std::fprintf(stderr, "Dialog could not be shown (%s): %s\n", SDL_GetError(), title.c_str());
        return IDCANCEL;
    }
    // chosen starts at -1, so a box closed without pressing a button gives IDCANCEL.
    return chosen < 0 ? IDCANCEL : chosen;
}

// With several list boxes, only the last one's lines and extent survive in the record.
void record(const Dialog& d, int chosen)
{
    compat::testing::DialogRecord r;
    r.owner = d.owner;
    r.caption = d.caption;
    for (const auto& c : d.controls) {
        if (c->kind == Kind::Text) {
            r.texts.push_back(c->text);
        } else if (c->kind == Kind::ListBox) {
            r.lines = c->lines;
            r.horizontalExtent = c->horizontalExtent;
        } else {
            r.buttons.push_back(c->id);
        }
    }
    r.chosen = chosen;
    r.result = d.result;
    State& s = state();
    std::lock_guard guard(s.lock);
    s.records.push_back(std::move(r));
    while (s.records.size() > 256)
        s.records.pop_front();
}

} // namespace

namespace compat::dialog {

bool owns(HWND window) { return window && (findDialog(window) || findControl(window)); }

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Control* c = findControl(window))
        return controlMessage(*c, message, wParam, lParam);
    if (Dialog* d = findDialog(window)) {
        if (message == WM_GETFONT)
            return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
        // Every other message goes to the dialog procedure, and its INT_PTR is returned as the
        // result.
        return d->proc ? d->proc(window, message, wParam, lParam) : 0;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

LONG_PTR getLong(HWND window, int index)
{
    Dialog* d = findDialog(window);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case DWLP_MSGRESULT: return d->msgResult;
    case DWLP_DLGPROC: return reinterpret_cast<LONG_PTR>(d->proc);
    case DWLP_USER: return d->user;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR setLong(HWND window, int index, LONG_PTR value)
{
    Dialog* d = findDialog(window);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The old value is read first. For an unknown index getLong has already set
    // ERROR_INVALID_PARAMETER, and the switch below returns 0.
    const LONG_PTR previous = getLong(window, index);
    switch (index) {
    case DWLP_MSGRESULT: d->msgResult = value; break;
    case DWLP_DLGPROC: d->proc = reinterpret_cast<DLGPROC>(value); break;
    case DWLP_USER: d->user = value; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    // Clearing the last error lets a caller tell a previous value of 0 from a failure.
    SetLastError(ERROR_SUCCESS);
    return previous;
}

} // namespace compat::dialog

namespace compat::testing {

std::vector<DialogRecord> takeDialogs()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    // Drains the records: a second call without new dialogs returns an empty vector.
    std::vector<DialogRecord> out(s.records.begin(), s.records.end());
    s.records.clear();
    return out;
}

void queueDialogAnswer(int answer)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.answers.push_back(answer);
}

void clearDialogAnswers()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.answers.clear();
}

} // namespace compat::testing

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    HRSRC found = FindResourceA(instance, templateName, RT_DIALOG);
    const DWORD size = found ? SizeofResource(instance, found) : 0;
    // A resource of size zero is treated as missing.
    const void* bytes = size ? LockResource(LoadResource(instance, found)) : nullptr;
    Dialog d;
    if (!bytes || !proc || !parseTemplate(static_cast<const char*>(bytes), size, d)) {
        // ERROR_RESOURCE_NAME_NOT_FOUND is set only when no resource was found; a null proc or an
        // unparsable template gives ERROR_INVALID_PARAMETER.
        SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    d.owner = owner;
    d.proc = proc;
    // The Dialog lives in this stack frame, and its address serves as its handle.
    const HWND self = handleOf(&d);
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        // Registration comes before WM_INITDIALOG so that the procedure can already reach its
        // controls through GetDlgItem and SendDlgItemMessageA.
        s.dialogs[self] = &d;
        for (const auto& c : d.controls)
            s.controls[handleOf(c.get())] = c.get();
    }
    proc(self, WM_INITDIALOG, 0, param);
    int chosen = 0;
    // Only EndDialog, called from the procedure, stops the loop; outside headless runs the box is
    // shown again until then.
    while (!d.ended) {
        chosen = ask(d);
        // Yields nullptr when no control has the chosen id, for example IDCANCEL without a Cancel
        // button, and lParam is then 0.
        HWND button = GetDlgItem(self, chosen);
        proc(self, WM_COMMAND, MAKEWPARAM(chosen, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        // A procedure that ignores the choice would leave a headless run waiting forever.
        if (!d.ended && compat::testing::isHeadless()) {
            d.ended = true;
            d.result = chosen;
        }
    }
    record(d, chosen);
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        // After this, every handle handed out for the dialog reports ERROR_INVALID_WINDOW_HANDLE.
        s.dialogs.erase(self);
        for (const auto& c : d.controls)
            s.controls.erase(handleOf(c.get()));
    }
    SetLastError(ERROR_SUCCESS);
    return d.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Dialog* d = findDialog(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only marks the dialog; the loop in DialogBoxParamA sees the mark after the procedure
    // returns.
    d->ended = true;
    d->result = result;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    Dialog* d = findDialog(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // With duplicate ids, the first control in template order wins.
    for (const auto& c : d->controls)
        if (c->id == id)
            return handleOf(c.get());
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    // An unknown id returns 0, with the last error left by GetDlgItem.
    return item ? compat::dialog::sendMessage(item, message, wParam, lParam) : 0;
}
