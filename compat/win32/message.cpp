#include "compat/win32/message.h"

#include "compat/win32/error.h"
#include "compat/win32/kernel_internal.h"
#include "compat/win32/messagebox_internal.h"
#include "compat/win32/termination.h"
#include "compat/win32/window_internal.h"
#include "compat/winmm/mmtime.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <unordered_map>

namespace compat::detail {

// SDL marks the end of a poll cycle with a sentinel event, which only a poll
// that does not wait (SDL_PollEvent) takes out again. The queue never polls
// so: its waits hand SDL no event to fill and its drains pass sentinels by,
// while every pump inside a wait added one. After a minute or more of idle
// waiting SDL's queue counted its most (65535) events and refused every later
// one: the quit event SDL makes of a SIGTERM, the wake events of other
// threads. The queue has no use for sentinels: SDL adds none, and any that
// come anyway are flushed.
void disableSdlPollSentinels() { SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0"); }

namespace {

struct ThreadQueue {
    // All fields guarded by the kernel lock.
    std::deque<MSG> posted;
    std::deque<MSG> input; // from SDL events, after the posted ones
    bool quit = false;
    int quitCode = 0;
    bool waitingOnSdl = false;
};

std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& queues()
{
    static auto* map = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *map;
}

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    DWORD id = 0;
    ~QueueHolder()
    {
        if (queue) {
            std::lock_guard<std::mutex> guard(kernelLock());
            queues().erase(id);
        }
    }
};

thread_local QueueHolder currentHolder;

ThreadQueue& currentQueue()
{
    if (!currentHolder.queue) {
        DWORD id = GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(kernelLock());
        auto& entry = queues()[id];
        if (!entry)
            entry = std::make_shared<ThreadQueue>();
        currentHolder.queue = entry;
        currentHolder.id = id;
    }
    return *currentHolder.queue;
}

// SDL's event queue serves the thread that first used the message functions:
// its waits sleep in SDL and a wake event ends them.
std::atomic<bool> sdlReady{false};
std::atomic<Uint32> wakeType{0};
std::atomic<DWORD> sdlThread{0};

bool onSdlThread()
{
    DWORD self = GetCurrentThreadId();
    if (sdlReady.load())
        return sdlThread.load() == self;
    static std::mutex initLock;
    std::lock_guard<std::mutex> guard(initLock);
    if (!sdlReady.load()) {
        disableSdlPollSentinels();
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            return false;
        Uint32 type = SDL_RegisterEvents(1);
        if (type == static_cast<Uint32>(-1))
            return false;
        wakeType.store(type);
        sdlThread.store(self);
        sdlReady.store(true);
    }
    return sdlThread.load() == self;
}

// Whether SDL's queue holds anything but wake events and poll sentinels.
bool sdlQueueBusy()
{
    SDL_FlushEvent(wakeType.load());
    SDL_FlushEvent(SDL_POLLSENTINEL);
    int below = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1);
    int above = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_POLLSENTINEL + 1, SDL_LASTEVENT);
    return below > 0 || above > 0;
}

// Whether a request to end the program waits to become WM_CLOSE messages:
// only once there is a window to close (a request made during the start
// reaches the main window when it comes).
bool terminationWaits()
{
    return compat::detail::isTerminationPending() && anyWindowExists();
}

// Turns the pending SDL events into input messages of the queue; with
// underModal they came while a box was up and pass its fence.
void drainSdlEvents(ThreadQueue& q, bool underModal = false)
{
    SDL_PumpEvents();
    SDL_Event events[32];
    std::deque<MSG> messages;
    // The program was asked to end: its windows close as on SDL's quit event.
    if (terminationWaits() && compat::detail::takeTermination()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        translateSdlEvent(quit, messages);
    }
    const Uint32 wake = wakeType.load();
    for (;;) {
        int n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1);
        int m = n < 32 ? SDL_PeepEvents(events + (n > 0 ? n : 0), 32 - (n > 0 ? n : 0), SDL_GETEVENT,
                                        SDL_POLLSENTINEL + 1, SDL_LASTEVENT)
                       : 0;
        int total = (n > 0 ? n : 0) + (m > 0 ? m : 0);
        if (total == 0)
            break;
        for (int i = 0; i < total; ++i) {
            if (events[i].type != wake)
                translateSdlEvent(events[i], messages);
        }
    }
    if (underModal) {
        std::deque<MSG> queued;
        {
            std::lock_guard<std::mutex> guard(kernelLock());
            queued = q.input;
        }
        fenceInputUnderModal(messages, queued);
    } else {
        std::erase_if(messages, [](const MSG& msg) { return !admitInputMessage(msg); });
    }
    if (!messages.empty()) {
        std::lock_guard<std::mutex> guard(kernelLock());
        for (MSG& msg : messages)
            q.input.push_back(msg);
    }
}

// Boxes up on this thread, the outermost one counted first.
thread_local int modalDepth = 0;

bool takeFrom(std::deque<MSG>& list, LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);

bool matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax)
{
    if (window != nullptr && m.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

bool takeFrom(std::deque<MSG>& list, LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (matches(*it, window, filterMin, filterMax)) {
            if (msg)
                *msg = *it;
            if (removeFlags & PM_REMOVE)
                list.erase(it);
            return true;
        }
    }
    return false;
}

bool paintWanted(HWND window, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (WM_PAINT >= filterMin && WM_PAINT <= filterMax)
               ? findInvalidWindow(window) != nullptr
               : false;
}

} // namespace

void pushInputFront(const MSG& msg)
{
    ThreadQueue& q = currentQueue();
    std::lock_guard<std::mutex> guard(kernelLock());
    q.input.push_front(msg);
}

bool postToThread(DWORD threadId, const MSG& msg)
{
    bool wake;
    {
        std::lock_guard<std::mutex> guard(kernelLock());
        auto it = queues().find(threadId);
        if (it == queues().end())
            return false;
        it->second->posted.push_back(msg);
        wake = it->second->waitingOnSdl;
    }
    compat::signalWaiters(wake);
    return true;
}

void pushWakeEvent()
{
    if (!sdlReady.load())
        return;
    SDL_Event e{};
    e.type = wakeType.load();
    SDL_PushEvent(&e);
}

ModalInputScope::ModalInputScope(compat::testing::ModalKind kind)
{
    // Never makes this thread SDL's: a box on another thread leaves the
    // pumping thread's input alone.
    if (sdlReady.load() && sdlThread.load() == GetCurrentThreadId()) {
        counted_ = true;
        // What came before the box stays the windows'.
        if (modalDepth++ == 0)
            drainSdlEvents(currentQueue());
    }
    giveInputUnderModal(kind);
}

ModalInputScope::~ModalInputScope()
{
    if (counted_ && --modalDepth == 0)
        drainSdlEvents(currentQueue(), true);
}

} // namespace compat::detail

using namespace compat::detail;

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{nullptr, message, wParam, lParam, timeGetTime(), {0, 0}};
    if (!postToThread(threadId, m)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& q = currentQueue();
    std::lock_guard<std::mutex> guard(kernelLock());
    q.quit = true;
    q.quitCode = exitCode;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    ThreadQueue& q = currentQueue();
    if (onSdlThread())
        drainSdlEvents(q);
    std::unique_lock<std::mutex> guard(kernelLock());
    if (takeFrom(q.posted, msg, window, filterMin, filterMax, removeFlags))
        return TRUE;
    MSG taken{};
    if (takeFrom(q.input, &taken, window, filterMin, filterMax, removeFlags)) {
        if (msg)
            *msg = taken;
        guard.unlock();
        if (removeFlags & PM_REMOVE)
            noteInputMessageRemoved(taken);
        return TRUE;
    }
    bool quitWanted = (filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
    if (q.quit && quitWanted) {
        if (msg)
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(q.quitCode)), 0, timeGetTime(),
                       {0, 0}};
        if (removeFlags & PM_REMOVE)
            q.quit = false;
        return TRUE;
    }
    guard.unlock();
    // WM_PAINT only when nothing else waits; it stays until the window is validated.
    if (paintWanted(window, filterMin, filterMax)) {
        if (msg)
            *msg = MSG{findInvalidWindow(window), WM_PAINT, 0, 0, timeGetTime(), {0, 0}};
        return TRUE;
    }
    return FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD thread = window == nullptr ? GetCurrentThreadId() : windowThread(window);
    if (window == nullptr)
        currentQueue();
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG m{window, message, wParam, lParam, timeGetTime(), {0, 0}};
    if (!postToThread(thread, m)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? 0 : 1;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD)
{
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count > 0 && handles == nullptr) || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<compat::WaitableObject>> objects;
    if (!lookupWaitables(count, handles, objects))
        return WAIT_FAILED;

    ThreadQueue& q = currentQueue();
    const bool sdl = onSdlThread();
    using Clock = std::chrono::steady_clock;
    const bool infinite = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);

    std::unique_lock<std::mutex> guard(kernelLock());
    if (sdl) {
        for (auto& o : objects)
            ++o->messageWaiters;
        q.waitingOnSdl = true;
    }
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        int index = takeFirstSignaled(objects);
        if (index >= 0) {
            result = WAIT_OBJECT_0 + static_cast<DWORD>(index);
            break;
        }
        if (!q.posted.empty() || !q.input.empty() || q.quit) {
            result = WAIT_OBJECT_0 + count;
            break;
        }
        if (sdl) {
            guard.unlock();
            bool busy = sdlQueueBusy() || findInvalidWindow(nullptr) != nullptr || terminationWaits();
            int waitMs = 0;
            if (!busy) {
                if (infinite) {
                    waitMs = -1;
                } else {
                    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    waitMs = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
                }
                if (waitMs != 0)
                    SDL_WaitEventTimeout(nullptr, waitMs);
            }
            guard.lock();
            if (busy) {
                result = WAIT_OBJECT_0 + count;
                break;
            }
            if (waitMs == 0) {
                // Time is up: one more look at the handles and the queue.
                index = takeFirstSignaled(objects);
                if (index >= 0)
                    result = WAIT_OBJECT_0 + static_cast<DWORD>(index);
                else if (!q.posted.empty() || !q.input.empty() || q.quit)
                    result = WAIT_OBJECT_0 + count;
                break;
            }
        } else if (infinite) {
            kernelCondition().wait(guard);
        } else if (kernelCondition().wait_until(guard, deadline) == std::cv_status::timeout) {
            index = takeFirstSignaled(objects);
            if (index >= 0)
                result = WAIT_OBJECT_0 + static_cast<DWORD>(index);
            else if (!q.posted.empty() || !q.input.empty() || q.quit)
                result = WAIT_OBJECT_0 + count;
            break;
        }
    }
    if (sdl) {
        for (auto& o : objects)
            --o->messageWaiters;
        q.waitingOnSdl = false;
    }
    return result;
}
