#include "compat/win32/termination.h"

#include "compat/win32/kernel.h"
#include "compat/win32/kernel_internal.h"
#include "compat/win32/messagebox_internal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace compat {
namespace {

std::atomic<bool> requested{false};
std::atomic<bool> delivered{false};
// Written by the signal handler, read by the thread that wakes the waits: a
// handler may do no more than write a byte.
int wakePipe[2] = {-1, -1};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the request flag");

// Wakes every wait of the message queue, from a thread of its own: the SDL
// event wait is ended by a pushed event, the kernel waits by the condition.
void wakeWaits()
{
    {
        // A wait that has just found no request cannot miss the notification.
        std::lock_guard<std::mutex> guard(detail::kernelLock());
    }
    signalWaiters(true);
}

void onTerminationSignal(int)
{
    const int saved = errno;
    requested.store(true);
    // A box that is up goes now: the main thread waits in it.
    detail::closeShownMessageBox();
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
    }
    errno = saved;
}

void watchWakePipe()
{
    char bytes[16];
    for (;;) {
        ssize_t n = ::read(wakePipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        wakeWaits();
    }
}

} // namespace

void endOnTerminationSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
            wakePipe[0] = wakePipe[1] = -1;
        } else {
            ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
            std::thread(watchWakePipe).detach();
        }
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = onTerminationSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

void requestTermination()
{
    requested.store(true);
    detail::closeShownMessageBox();
    wakeWaits();
}

bool isTerminationRequested() { return requested.load(); }

namespace detail {

bool isTerminationPending() { return requested.load() && !delivered.load(); }

bool takeTermination() { return requested.load() && !delivered.exchange(true); }

} // namespace detail

namespace testing {

void clearTerminationRequest()
{
    requested.store(false);
    delivered.store(false);
}

} // namespace testing

} // namespace compat
