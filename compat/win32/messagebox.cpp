#include "compat/win32/messagebox.h"

#include "compat/testing/headless.h"
#include "compat/testing/messagebox.h"
#include "compat/win32/error.h"
#include "compat/win32/lossy_text.h"
#include "compat/win32/messagebox_internal.h"
#include "compat/win32/termination.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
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

// SDL shows a box from a child process it forks (on X11; on Wayland it
// runs zenity). The child must not outlive the program, nor hold off the
// signals that end it: a fork handler gives it the default dispositions and
// has the kernel kill it when the program goes, and it leaves its process id
// in a shared page where the termination handler finds it.
struct BoxChild {
    std::atomic<pid_t> parent{0};
    std::atomic<pid_t> pid{0};
    std::atomic<bool> closing{false};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the box child's page is read by a signal handler");

BoxChild* boxChild = nullptr;
std::atomic<bool> showingBox{false};
std::atomic<pid_t> dialogProcess{0};
pthread_t boxThread;

void onForkChild()
{
    // Only the fork of the thread that shows a box, while it shows one.
    if (boxChild == nullptr || !showingBox.load() || !pthread_equal(pthread_self(), boxThread))
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &plain, nullptr);
        sigaddset(&ending, signal);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    boxChild->pid.store(::getpid());
    // The program went, or was asked to end, before the fork was done.
    if (boxChild->closing.load() || ::getppid() != boxChild->parent.load())
        ::_exit(1);
}

bool prepareBoxChild()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* page = ::mmap(nullptr, sizeof(BoxChild), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return;
        boxChild = new (page) BoxChild;
        boxChild->parent.store(::getpid());
        ::pthread_atfork(nullptr, nullptr, onForkChild);
    });
    return boxChild != nullptr;
}

// The answer of a box closed without a button: its cancel button, else its default one.
int closedAnswer(UINT type)
{
    std::vector<int> ids = buttonsOf(type);
    for (int id : ids)
        if (id == IDCANCEL)
            return IDCANCEL;
    return ids[defaultIndex(type, ids.size())];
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
    int shown = -1;
    if (prepareBoxChild()) {
        boxChild->closing.store(false);
        boxThread = pthread_self();
        showingBox.store(true);
        // A request that came just before is seen by the child (closing) or here.
        if (!compat::isTerminationRequested())
            shown = SDL_ShowMessageBox(&data, &chosen);
        showingBox.store(false);
        boxChild->pid.store(0);
    } else if (!compat::isTerminationRequested()) {
        shown = SDL_ShowMessageBox(&data, &chosen);
    }
    // Taken down because the program is ending: as if closed.
    if (compat::isTerminationRequested())
        return closedAnswer(type);
    if (shown != 0) {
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

namespace compat::detail {

void closeShownMessageBox()
{
    const pid_t dialog = dialogProcess.load();
    if (dialog > 0)
        ::kill(dialog, SIGTERM);
    BoxChild* child = boxChild;
    if (child == nullptr)
        return;
    child->closing.store(true);
    const pid_t pid = child->pid.load();
    if (pid > 0)
        ::kill(pid, SIGKILL);
}

void setShownDialogProcess(pid_t pid) { dialogProcess.store(pid); }

} // namespace compat::detail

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
    // Once the program is asked to end no box waits for an answer: it is
    // logged like a headless one and answered as if closed.
    const bool ending = compat::isTerminationRequested();
    compat::detail::ModalInputScope modal(compat::testing::ModalKind::MessageBox);
    if (compat::testing::isHeadless() || ending) {
        {
            State& s = state();
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.answers.empty()) {
                answer = s.answers.front();
                s.answers.pop_front();
            } else {
                answer = ending ? closedAnswer(type) : compat::testing::defaultMessageBoxAnswer(type);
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
