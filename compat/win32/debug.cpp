/*
 * Sends debugger output texts to a test hook, if one is set, and to standard error as UTF-8 while
 * the debug-output switch is on. The switch is read from the environment on the first query, and
 * setDebugOutputEnabled can override it at any time. OutputDebugStringA copies the hook out under
 * its mutex and calls the copy with the lock released, so a hook can replace itself without
 * deadlock.
 */
#include "compat/win32/debug.h"

#include "compat/testing/debug_output.h"
#include "compat/win32/lossy_text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// -1: not decided yet (read the environment), 0 off, 1 on.
std::atomic<int> debugSwitch{-1};

std::mutex& hookLock()
{
    // Heap-allocated and never deleted, so the lock stays usable while other static objects are
    // destroyed.
    static std::mutex* m = new std::mutex;
    return *m;
}

compat::testing::DebugStringHook& hook()
{
    static auto* h = new compat::testing::DebugStringHook;
    return *h;
}

} // namespace

namespace compat {

void printToStandardError(LPCSTR text)
{
    const std::string utf8 = ansiToUtf8Lossy(text ? text : "") + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

bool debugOutputEnabled()
{
    int v = debugSwitch.load(std::memory_order_relaxed);
    if (v < 0) {
        const char* e = std::getenv(kDebugOutputVariable);
        // Unset, empty and "0" mean off; any other value, even "no", means on.
        v = (e != nullptr && e[0] != '\0' && std::strcmp(e, "0") != 0) ? 1 : 0;
        debugSwitch.store(v, std::memory_order_relaxed);
    }
    return v == 1;
}

void setDebugOutputEnabled(bool enabled) { debugSwitch.store(enabled ? 1 : 0, std::memory_order_relaxed); }

} // namespace compat

namespace compat::testing {

void setDebugStringHook(DebugStringHook h)
{
    std::lock_guard<std::mutex> guard(hookLock());
    hook() = std::move(h);
}

} // namespace compat::testing

void OutputDebugStringA(LPCSTR text)
{
    if (text == nullptr)
        return;
    compat::testing::DebugStringHook h;
    {
        std::lock_guard<std::mutex> guard(hookLock());
        h = hook();
    }
    if (h)
        h(text);
    if (compat::debugOutputEnabled()) {
        std::string utf8 = compat::ansiToUtf8Lossy(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}
