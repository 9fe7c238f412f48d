#include "compat/win32/messagebox.h"

#include "compat/testing/headless.h"
#include "compat/testing/messagebox.h"
#include "compat/win32/error.h"
#include "compat/win32/lossy_text.h"

#include <SDL.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kMaxRecords = 1024;

struct State {
    std::mutex lock;
    std::deque<compat::testing::MessageBoxRecord> records;
    std::deque<int> answers;
};

State& state()
{
    static State* s = new State;
    return *s;
}

std::vector<int> buttonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
    }
}

size_t defaultIndex(UINT type, size_t count)
{
    size_t i = (type & MB_DEFMASK) >> 8;
    return i < count ? i : 0;
}

const char* buttonLabel(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDTRYAGAIN: return "Try Again";
    case IDCONTINUE: return "Continue";
    default: return "?";
    }
}

void record(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int answer)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.records.push_back({owner, text, caption, type, answer});
    while (s.records.size() > kMaxRecords)
        s.records.pop_front();
}

int showWithSdl(const std::string& text, const std::string& caption, UINT type)
{
    std::vector<int> ids = buttonsOf(type);
    size_t def = defaultIndex(type, ids.size());
    bool hasCancel = false;
    for (int id : ids)
        hasCancel = hasCancel || id == IDCANCEL;
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < ids.size(); ++i) {
        Uint32 flags = 0;
        if (i == def)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (ids[i] == IDCANCEL || (!hasCancel && ids.size() == 1))
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({flags, ids[i], buttonLabel(ids[i])});
    }
    Uint32 flags = 0;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    case MB_ICONINFORMATION:
    case MB_ICONQUESTION: flags = SDL_MESSAGEBOX_INFORMATION; break;
    default: break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        std::fprintf(stderr, "MessageBox could not be shown (%s): %s: %s\n", SDL_GetError(), caption.c_str(),
                     text.c_str());
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // Closed without a button: the cancel button, else the default one.
    if (chosen < 0)
        chosen = hasCancel ? IDCANCEL : ids[def];
    return chosen;
}

} // namespace

namespace compat::testing {

std::vector<MessageBoxRecord> takeMessageBoxes()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<MessageBoxRecord> out(s.records.begin(), s.records.end());
    s.records.clear();
    return out;
}

void queueMessageBoxAnswer(int answer)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answers.push_back(answer);
}

void clearMessageBoxAnswers()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answers.clear();
}

int defaultMessageBoxAnswer(UINT type)
{
    std::vector<int> ids = buttonsOf(type);
    return ids[defaultIndex(type, ids.size())];
}

} // namespace compat::testing

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (text == nullptr)
        text = "";
    // A missing caption is "Error", as on Windows.
    if (caption == nullptr)
        caption = "Error";
    std::string utf8Text = compat::ansiToUtf8Lossy(text);
    std::string utf8Caption = compat::ansiToUtf8Lossy(caption);
    int answer;
    if (compat::testing::isHeadless()) {
        {
            State& s = state();
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.answers.empty()) {
                answer = s.answers.front();
                s.answers.pop_front();
            } else {
                answer = compat::testing::defaultMessageBoxAnswer(type);
            }
        }
        std::fprintf(stderr, "MessageBox [%s] (flags 0x%X): %s\n", utf8Caption.c_str(), type, utf8Text.c_str());
    } else {
        answer = showWithSdl(utf8Text, utf8Caption, type);
    }
    record(owner, text, caption, type, answer);
    if (answer != 0)
        SetLastError(ERROR_SUCCESS);
    return answer;
}
