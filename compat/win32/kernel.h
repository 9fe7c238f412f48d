// Kernel objects: events, threads, critical sections and the wait functions.
// Events and threads are entries of the handle table (compat/win32/handle.h).
#pragma once

#include "compat/win32/handle.h"
#include "compat/win32/types.h"

#include <cstddef>

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

#define CREATE_SUSPENDED 0x00000004u
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

// A recursive lock, as on Windows. The storage holds the native mutex.
struct CRITICAL_SECTION {
    alignas(8) unsigned char storage[48];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

HANDLE GetCurrentProcess();
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD access, BOOL inherit, DWORD options);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned flags, unsigned* threadId);
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);

namespace compat {

// Objects that wait functions accept. Their state is guarded by one
// process-wide lock (kernelLock); a state change calls signalWaiters.
class WaitableObject : public KernelObject {
public:
    // Both called with the kernel lock held.
    virtual bool isSignaled() const = 0;
    // Called when a wait returns because of this object (auto-reset events reset).
    virtual void consume() {}
    // Number of MsgWaitForMultipleObjects calls waiting on this object; a
    // signal then also wakes the SDL event wait.
    int messageWaiters = 0;
};

// Wakes every wait after a state change made under the kernel lock; pushes
// a wake event when the object has message waiters. Call after unlocking.
void signalWaiters(bool wakeMessageWait);

} // namespace compat

// Named mutexes hold an exclusive flock on a file in $XDG_RUNTIME_DIR (else the
// temporary folder) named by a hash of the name, so they reach across
// processes and the system frees them when the holder exits, even by a crash.
// Held elsewhere (another process or another handle): the handle comes back
// with ERROR_ALREADY_EXISTS and owns nothing.
// The holder writes its process id into the file and raises its shown windows
// when asked (below).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

namespace compat {

// Asks the process that holds the named mutex to bring its windows to the
// front (a copy of the program that finds itself second does this); false
// when no holder could be asked.
bool askMutexOwnerToRaise(LPCSTR name);

// A named mutex taken at once, whose lock file lies in the given folder (ANSI
// path) instead of the runtime folder: copies of the program that run with
// different runtime folders still meet in a folder that both write to. The
// answers are CreateMutexA's (ERROR_ALREADY_EXISTS, owning nothing, when
// another process holds it); null when no lock file can be made there.
HANDLE createFolderMutex(LPCSTR folder, LPCSTR name);
// askMutexOwnerToRaise for such a mutex.
bool askFolderMutexOwnerToRaise(LPCSTR folder, LPCSTR name);

} // namespace compat
