/*
 * Implements the open and save file dialogs. runDialog checks the OPENFILENAMEA and holds a
 * modal-input scope while it gets an answer, either from the test queue when headless or from
 * zenity or kdialog run through runProgram. It then post-processes the UTF-8 answer: default
 * extension, existence check, conversion to ANSI, the copy into lpstrFile, and the name and
 * extension offsets. Test records and queued answers share one mutex-guarded State, and the
 * extended error is kept per thread.
 */
#include "compat/win32/commdlg.h"

#include "compat/testing/file_dialog.h"
#include "compat/testing/headless.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"
#include "compat/win32/lossy_text.h"
#include "compat/win32/messagebox_internal.h"
#include "compat/win32/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// Tests read records through takeFileDialogs; each headless dialog consumes one answer, and a
// nullopt answer means cancel.
struct State {
    std::mutex lock;
    std::deque<compat::testing::FileDialogRecord> records;
    std::deque<std::optional<std::string>> answers;
};

State& state()
{
    // Allocated once and never deleted, so it stays usable during static destruction.
    static State* s = new State;
    return *s;
}

// Oldest records are dropped past this count, so a test that never drains them cannot grow the
// queue without bound.
constexpr size_t kMaxRecords = 1024;

// Set by tests to run the real programs even when headless.
std::atomic<bool> usePrograms{false};

// Per thread, so CommDlgExtendedError reports the calling thread's last dialog.
thread_local DWORD extendedError = 0;

struct FilterEntry {
    std::string description; // UTF-8
    std::vector<std::string> patterns;
};

// The filter bytes through the closing 0 byte of its empty description.
std::string rawFilter(LPCSTR filter)
{
    if (filter == nullptr)
        return {};
    std::string out;
    const char* p = filter;
    // For Text\0*.txt\0\0 the copy is 12 bytes: both strings with their terminators plus the final
    // 0, so a record keeps the filter byte for byte.
    for (;;) {
        size_t n = std::strlen(p);
        out.append(p, n + 1);
        if (n == 0)
            break;
        p += n + 1;
    }
    return out;
}

std::vector<FilterEntry> parseFilter(LPCSTR filter)
{
    std::vector<FilterEntry> out;
    if (filter == nullptr)
        return out;
    const char* p = filter;
    while (*p != '\0') {
        FilterEntry e;
        e.description = compat::ansiToUtf8Lossy(p);
        p += std::strlen(p) + 1;
        std::string pattern = compat::ansiToUtf8Lossy(p);
        p += std::strlen(p) + 1;
        size_t start = 0;
        // Splits the pattern list on ';' and skips empty pieces: *.txt;;*.log gives *.txt and
        // *.log. start exceeds size only after the last piece, which ends the loop.
        while (start <= pattern.size()) {
            size_t end = pattern.find(';', start);
            if (end == std::string::npos)
                end = pattern.size();
            if (end > start)
                e.patterns.push_back(pattern.substr(start, end - start));
            start = end + 1;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Runs a program with the argument vector; true when it ran. `output` gets its
// standard output, `status` its exit status (-1 when it did not exit normally).
bool runProgram(const std::vector<std::string>& args, std::string& output, int& status)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, and adddup2 gives the child the write end
    // as its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH; a nonzero result, for example when the program is not installed,
    // makes the caller try the next program.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file
    // after the program exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    // A signal that ends the program ends the dialog too (the program waits on it).
    compat::detail::setShownDialogProcess(pid);
    if (compat::isTerminationRequested())
        ::kill(pid, SIGTERM);
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    // Forgotten while it cannot be reaped yet, so that no signal reaches a
    // later process of the same id.
    compat::detail::setShownDialogProcess(0);
    int wstatus = 0;
    // Reaps the child so it does not remain a zombie, retrying when a signal interrupts the wait.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return true;
}

// No answer: cancelled, or (shown set false) no program could show a dialog.
std::optional<std::string> askDesktop(bool save, const std::string& title, const std::string& initial,
                                      const std::vector<FilterEntry>& filters, bool& shown)
{
    shown = true;
    // Asked to end: no dialog waits for a person who is gone.
    if (compat::isTerminationRequested())
        return std::nullopt;
    // A filter Text with *.txt and *.log becomes --file-filter=Text | *.txt *.log for zenity and
    // the line *.txt *.log|Text for kdialog.
    std::vector<std::string> zenity = {"zenity", "--file-selection"};
    if (save) {
        zenity.push_back("--save");
        zenity.push_back("--confirm-overwrite");
    }
    if (!title.empty())
        zenity.push_back("--title=" + title);
    if (!initial.empty())
        zenity.push_back("--filename=" + initial);
    for (const FilterEntry& f : filters) {
        std::string arg = "--file-filter=" + f.description + " |";
        for (const std::string& p : f.patterns)
            arg += " " + p;
        zenity.push_back(arg);
    }
    // kdialog takes the start path as a positional argument, so an empty one becomes the current
    // directory.
    std::vector<std::string> kdialog = {"kdialog", save ? "--getsavefilename" : "--getopenfilename",
                                        initial.empty() ? "." : initial};
    std::string kfilter;
    for (const FilterEntry& f : filters) {
        if (!kfilter.empty())
            kfilter += "\n";
        for (size_t i = 0; i < f.patterns.size(); ++i)
            kfilter += (i > 0 ? " " : "") + f.patterns[i];
        kfilter += "|" + f.description;
    }
    if (!kfilter.empty())
        kdialog.push_back(kfilter);
    if (!title.empty()) {
        kdialog.push_back("--title");
        kdialog.push_back(title);
    }
    for (const auto* args : {&zenity, &kdialog}) {
        std::string output;
        int status = -1;
        if (!runProgram(*args, output, status))
            continue; // not installed: try the next one
        // A program that ran but exited nonzero counts as a cancel, and the next program is not
        // tried.
        if (status != 0)
            return std::nullopt;
        // Trailing line ends are stripped, and an output that is then empty counts as a cancel.
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        if (output.empty())
            return std::nullopt;
        return output;
    }
    std::fprintf(stderr, "file dialog: neither zenity nor kdialog is available\n");
    shown = false;
    return std::nullopt;
}

// Where the name part of a path starts (after the last '/' or '\\').
size_t nameStart(const std::string& utf8)
{
    // Used so that a dot in a directory, as in /home/a.b/file, does not stop the default extension
    // being added.
    size_t slash = utf8.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

BOOL runDialog(LPOPENFILENAMEA ofn, bool save)
{
    if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAMEA) || ofn->lpstrFile == nullptr ||
        ofn->nMaxFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    extendedError = 0;
    // strnlen keeps the read within nMaxFile bytes even when the buffer holds no terminator.
    std::string initial(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    std::string defExt = ofn->lpstrDefExt != nullptr ? ofn->lpstrDefExt : "";

    std::optional<std::string> answer;
    // Kept in an optional so it can be released before the answer is checked and copied, ending
    // modal input once the dialog is over.
    std::optional<compat::detail::ModalInputScope> modal(std::in_place, compat::testing::ModalKind::FileDialog);
    if (compat::testing::isHeadless() && !usePrograms.load(std::memory_order_relaxed)) {
        compat::testing::FileDialogRecord r;
        r.save = save;
        r.structSize = ofn->lStructSize;
        r.owner = ofn->hwndOwner;
        r.filter = rawFilter(ofn->lpstrFilter);
        r.filterIndex = ofn->nFilterIndex;
        r.maxFile = ofn->nMaxFile;
        r.initialFile = initial;
        r.initialDir = ofn->lpstrInitialDir != nullptr ? ofn->lpstrInitialDir : "";
        r.title = ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : "";
        r.flags = ofn->Flags;
        r.defaultExtension = defExt;
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        s.records.push_back(std::move(r));
        while (s.records.size() > kMaxRecords)
            s.records.pop_front();
        // With an empty queue, answer stays unset, which counts as a cancel.
        if (!s.answers.empty()) {
            answer = std::move(s.answers.front());
            s.answers.pop_front();
        }
        std::fprintf(stderr, "%s file dialog [%s]: %s\n", save ? "Save" : "Open",
                     compat::ansiToUtf8Lossy(ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : "").c_str(),
                     answer ? answer->c_str() : "(cancelled)");
    } else {
        std::string title = compat::ansiToUtf8Lossy(ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : "");
        std::string start = compat::ansiToUtf8Lossy(initial);
        // Backslashes in the initial file become slashes for the desktop programs.
        for (char& c : start)
            if (c == '\\')
                c = '/';
        bool shown = true;
        answer = askDesktop(save, title, start, parseFilter(ofn->lpstrFilter), shown);
        if (!shown)
            extendedError = CDERR_INITIALIZATION;
    }
    modal.reset();
    // A cancel and a dialog that could not be shown both return FALSE with ERROR_SUCCESS; only
    // CommDlgExtendedError tells them apart.
    if (!answer || answer->empty()) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    std::string utf8 = *answer;
    // The extension is added only when the name part has no dot: with lpstrDefExt txt, /tmp/notes
    // becomes /tmp/notes.txt and /tmp/a.b/notes.md stays as it is.
    if (!defExt.empty() && utf8.find('.', nameStart(utf8)) == std::string::npos) {
        utf8 += '.';
        utf8 += compat::ansiToUtf8Lossy(defExt);
    }
    if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) != 0) {
        struct stat st;
        // Checked on the UTF-8 path before conversion, since that is the name passed to stat; a
        // directory does not count as an existing file.
        if (stat(utf8.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    }
    std::string ansi;
    if (!compat::utf8ToAnsi(utf8, ansi)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // The path plus its terminator must fit nMaxFile, and its length must fit a WORD so the
    // offsets below cannot be truncated.
    if (ansi.size() + 1 > ofn->nMaxFile || ansi.size() > 0xFFFF) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, ansi.c_str(), ansi.size() + 1);
    // Offsets of the name and the extension, double-byte aware.
    size_t name = 0;
    size_t dot = 0;
    for (size_t i = 0; i < ansi.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(ansi[i]);
        if (IsDBCSLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\') {
            name = i + 1;
            dot = 0;
        } else if (c == '.') {
            dot = i + 1;
        }
    }
    ofn->nFileOffset = static_cast<WORD>(name);
    ofn->nFileExtension = static_cast<WORD>(dot);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return runDialog(ofn, false); }

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return runDialog(ofn, true); }

DWORD CommDlgExtendedError() { return extendedError; }

namespace compat::testing {

// Drains the records, so each one is returned only once.
std::vector<FileDialogRecord> takeFileDialogs()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<FileDialogRecord> out(s.records.begin(), s.records.end());
    s.records.clear();
    return out;
}

// A nullopt queues a cancel; answers are consumed oldest first.
void queueFileDialogAnswer(std::optional<std::string> utf8Path)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answers.push_back(std::move(utf8Path));
}

void clearFileDialogAnswers()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answers.clear();
}

void setFileDialogUsesPrograms(bool use) { usePrograms.store(use, std::memory_order_relaxed); }

} // namespace compat::testing
