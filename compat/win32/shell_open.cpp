/*
 * ShellExecuteA checks the verb, parameters and text, converts the text to UTF-8, and then either
 * records the request or starts xdg-open on it. Headless runs record unless a test asked for real
 * programs. The records and that switch are shared under openLock, and takeShellOpens drains the
 * records.
 */
#include "compat/testing/headless.h"
#include "compat/testing/shell.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"
#include "compat/win32/shell.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Passed to posix_spawnp so the started program inherits this process's environment.
extern char** environ;

namespace {

std::mutex openLock;
std::vector<compat::testing::ShellOpenRecord> opens;
bool usePrograms = false;

HINSTANCE answer(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

// Callers read any value above 32 as success.
constexpr intptr_t kStarted = 42;

// Starts the program with its argument vector and leaves a thread to reap it.
bool startDetached(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // posix_spawnp takes char* pointers; the strings outlive the call, which completes before the
    // vector goes away.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The waiting thread reaps the child so it does not linger as a zombie; waitpid is retried
    // when a signal interrupts it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT showCommand)
{
    if (file == nullptr || file[0] == '\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return answer(ERROR_FILE_NOT_FOUND);
    }
    // Any verb but "open", or any parameters, is refused before the text is examined.
    if ((verb != nullptr && verb[0] != '\0' && std::strcmp(verb, "open") != 0) ||
        (parameters != nullptr && parameters[0] != '\0')) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return answer(SE_ERR_NOASSOC);
    }
    // A leading '-' would reach xdg-open as an option.
    if (file[0] == '-') {
        SetLastError(ERROR_ACCESS_DENIED);
        return answer(SE_ERR_ACCESSDENIED);
    }
    std::string utf8;
    if (!compat::ansiToUtf8(file, utf8)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return answer(ERROR_FILE_NOT_FOUND);
    }
    {
        std::lock_guard<std::mutex> guard(openLock);
        // Checked under the lock so the switch and the record list are read together.
        if (compat::testing::isHeadless() && !usePrograms) {
            opens.push_back({utf8, showCommand});
            SetLastError(ERROR_SUCCESS);
            return answer(kStarted);
        }
    }
    if (!startDetached({"xdg-open", utf8})) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return answer(ERROR_FILE_NOT_FOUND);
    }
    SetLastError(ERROR_SUCCESS);
    return answer(kStarted);
}

namespace compat::testing {

std::vector<ShellOpenRecord> takeShellOpens()
{
    std::lock_guard<std::mutex> guard(openLock);
    std::vector<ShellOpenRecord> out;
    // Swapping hands back every record and leaves the list empty.
    out.swap(opens);
    return out;
}

void setShellOpenUsesPrograms(bool use)
{
    std::lock_guard<std::mutex> guard(openLock);
    usePrograms = use;
}

} // namespace compat::testing
