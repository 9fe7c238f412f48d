/*
 * Win32 events, threads and critical sections, built on the C++ standard thread library. Events
 * and threads are WaitableObjects in the handle table, and one process-wide mutex from kernelLock
 * guards all of their state. A change is made under that lock, and then signalWaiters wakes every
 * waiter on the single shared condition variable; when the object has message waiters it also
 * pushes an SDL wake event. Because of this, each wait rechecks all of its objects after every
 * wakeup. A critical section is a recursive mutex constructed in place inside CRITICAL_SECTION's
 * storage, so InitializeCriticalSection must come before any other call on it and
 * DeleteCriticalSection must come last.
 */
#include "compat/win32/kernel.h"

#include "compat/win32/error.h"
#include "compat/win32/kernel_internal.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

namespace compat::detail {

std::mutex& kernelLock()
{
    // The mutex is allocated and never destroyed, so it stays usable during static destruction;
    // the message queue's thread_local holder still locks it when a thread exits.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::condition_variable& kernelCondition()
{
    static std::condition_variable* condition = new std::condition_variable;
    return *condition;
}

// Fills out in handle order and stops at the first handle that is not a waitable object. In that
// case out holds only the objects found before it.
bool lookupWaitables(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<WaitableObject>>& out)
{
    out.clear();
    out.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = lookupHandleAs<WaitableObject>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        out.push_back(std::move(object));
    }
    return true;
}

// The lowest index wins, and only that one object is consumed. If objects 1 and 2 are both
// signalled, the result is 1 and object 2 keeps its state.
int takeFirstSignaled(const std::vector<std::shared_ptr<WaitableObject>>& objects)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSignaled()) {
            objects[i]->consume();
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace compat::detail

namespace compat {

void signalWaiters(bool wakeMessageWait)
{
    // notify_all is needed because one condition variable serves every object, so a targeted wake
    // could miss the waiter that cares.
    detail::kernelCondition().notify_all();
    if (wakeMessageWait)
        detail::pushWakeEvent();
}

namespace {

using detail::kernelLock;

// An auto-reset event clears itself on consume, so one SetEvent releases only the wait that takes
// it. A manual one stays signalled until ResetEvent.
class Event : public WaitableObject {
public:
    Event(bool manual, bool initial) : manual(manual), signaled(initial) {}
    bool isSignaled() const override { return signaled; }
    void consume() override
    {
        if (!manual)
            signaled = false;
    }
    bool manual;
    bool signaled;
};

// Signalled once start has returned. runThread holds the thread back while suspended is true.
class Thread : public WaitableObject {
public:
    bool isSignaled() const override { return finished; }
    bool finished = false;
    bool suspended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD id = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
};

// The process pseudo-handle, as on Windows.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Ids start at 1 so that 0 in currentThreadId can mean not yet assigned.
std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;

std::recursive_mutex* nativeSection(LPCRITICAL_SECTION section)
{
    // launder is needed because the mutex was constructed by placement new inside the byte array.
    return std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(std::recursive_mutex) <= 8);

// The thread's object lives in this function's shared_ptr, so it outlives a closed handle. The
// exit code and finished are written under the lock before signalWaiters, so a woken waiter sees
// both.
void runThread(std::shared_ptr<Thread> thread)
{
    currentThreadId = thread->id;
    {
        std::unique_lock<std::mutex> guard(kernelLock());
        detail::kernelCondition().wait(guard, [&] { return !thread->suspended; });
    }
    // start runs without the kernel lock, so the routine may itself call the wait and event
    // functions.
    DWORD code = thread->start(thread->parameter);
    bool wake;
    {
        std::lock_guard<std::mutex> guard(kernelLock());
        thread->exitCode = code;
        thread->finished = true;
        wake = thread->messageWaiters > 0;
    }
    signalWaiters(wake);
}

struct BeginThreadArgs {
    unsigned (*start)(void*);
    void* argument;
};

DWORD beginThreadTrampoline(LPVOID p)
{
    // The arguments are copied and freed before start runs, since start may never return.
    // _beginthreadex frees them itself only when CreateThread fails.
    BeginThreadArgs args = *static_cast<BeginThreadArgs*>(p);
    delete static_cast<BeginThreadArgs*>(p);
    return args.start(args.argument);
}

} // namespace
} // namespace compat

using namespace compat;

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    new (section->storage) std::recursive_mutex;
}

// The spin count is ignored and the call always succeeds.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    InitializeCriticalSection(section);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    nativeSection(section)->~recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { nativeSection(section)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return nativeSection(section)->try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { nativeSection(section)->unlock(); }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    HANDLE h = registerHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
    SetLastError(ERROR_SUCCESS);
    return h;
}

static BOOL changeEvent(HANDLE handle, bool state)
{
    auto event = lookupHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> guard(kernelLock());
        event->signaled = state;
        wake = state && event->messageWaiters > 0;
    }
    // Only setting an event wakes waiters; a reset lets none of them progress.
    if (state)
        signalWaiters(wake);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return changeEvent(event, true); }

BOOL ResetEvent(HANDLE event) { return changeEvent(event, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

// waitAll succeeds only when every object is signalled at the same check, and then consumes all of
// them together.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<WaitableObject>> objects;
    if (!detail::lookupWaitables(count, handles, objects))
        return WAIT_FAILED;

    // The deadline is fixed once, so spurious or unrelated wakeups do not extend the wait. For
    // INFINITE it is computed but never used.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> guard(kernelLock());
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (auto& o : objects)
                all = all && o->isSignaled();
            if (all) {
                for (auto& o : objects)
                    o->consume();
                return WAIT_OBJECT_0;
            }
        } else {
            int index = detail::takeFirstSignaled(objects);
            if (index >= 0)
                return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        }
        // A zero timeout polls once. It is also reached after a waitAll timeout sets milliseconds
        // to 0, which gives one final check and then WAIT_TIMEOUT.
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            detail::kernelCondition().wait(guard);
        } else if (detail::kernelCondition().wait_until(guard, deadline) == std::cv_status::timeout) {
            // One last look, then give up.
            if (!waitAll) {
                int index = detail::takeFirstSignaled(objects);
                if (index >= 0)
                    return WAIT_OBJECT_0 + static_cast<DWORD>(index);
                return WAIT_TIMEOUT;
            }
            milliseconds = 0;
        }
    }
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

// Only the current-process pseudo-handle is accepted on both sides. The new handle refers to the
// same object, so both handles share its state.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD,
                     BOOL, DWORD options)
{
    if (sourceProcess != kCurrentProcess || targetProcess != kCurrentProcess || target == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = lookupHandle(source);
    if (!object)
        return FALSE;
    *target = registerHandle(object);
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(source);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// With CREATE_SUSPENDED the thread starts but blocks in runThread until ResumeThread. Ids come
// from the same counter as GetCurrentThreadId's.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    thread->id = nextThreadId.fetch_add(1);
    thread->start = start;
    thread->parameter = parameter;
    thread->suspended = (flags & CREATE_SUSPENDED) != 0;
    try {
        // The thread keeps its object alive; closing the handle detaches it.
        std::thread(runThread, thread).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = thread->id;
    SetLastError(ERROR_SUCCESS);
    return registerHandle(thread);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned flags,
                         unsigned* threadId)
{
    if (start == nullptr)
        return 0;
    auto* args = new BeginThreadArgs{start, argument};
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, beginThreadTrampoline, args, flags, &id);
    if (!h) {
        delete args;
        return 0;
    }
    if (threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

// There is a single suspended flag, not a count: this returns 1 when the thread was suspended and
// 0 otherwise, or 0xFFFFFFFF for a handle that is not a thread.
DWORD ResumeThread(HANDLE handle)
{
    auto thread = lookupHandleAs<Thread>(handle);
    if (!thread)
        return 0xFFFFFFFFu;
    DWORD previous;
    {
        std::lock_guard<std::mutex> guard(kernelLock());
        previous = thread->suspended ? 1 : 0;
        thread->suspended = false;
    }
    signalWaiters(false);
    return previous;
}

// Checks only that the handle is a thread; the priority itself is not applied.
BOOL SetThreadPriority(HANDLE handle, int)
{
    if (!lookupHandleAs<Thread>(handle))
        return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    auto thread = lookupHandleAs<Thread>(handle);
    if (!thread || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(kernelLock());
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // Threads not made by CreateThread, such as the main thread, take an id from the shared
    // counter on first call, so no two threads get the same id.
    if (currentThreadId == 0)
        currentThreadId = nextThreadId.fetch_add(1);
    return currentThreadId;
}

void Sleep(DWORD milliseconds)
{
    // Sleep(0) gives up the time slice instead of sleeping.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
