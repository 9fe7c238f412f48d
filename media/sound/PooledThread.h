// Worker threads for the stream buffers: a process-wide pool of threads,
// created on demand and reused once their job has returned.
#pragma once

#include "compat/win32/kernel.h"
#include "compat/win32/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nuvo::dsound {

using PooledJob = void (*)(void* argument);

class PooledThread {
public:
    PooledThread();
    // Asks the thread to quit and waits up to 60000 ms for it.
    ~PooledThread();
    PooledThread(const PooledThread&) = delete;
    PooledThread& operator=(const PooledThread&) = delete;

    // Starts the thread; false when it or its events cannot be made.
    bool start();
    bool isIdle() const;
    void give(PooledJob job, void* argument);
    // Set while no job runs (the thread sets it when a job returns).
    HANDLE idleEvent() const { return idle_; }

private:
    static unsigned procedure(void* self);

    // Makes handing over a job and going idle single steps, so that the
    // idle event is set exactly while the work event is clear.
    CRITICAL_SECTION state_;
    PooledJob job_ = nullptr;
    void* argument_ = nullptr;
    HANDLE thread_ = nullptr;
    HANDLE quit_ = nullptr;
    HANDLE work_ = nullptr;
    HANDLE idle_ = nullptr;
};

// Gives the job to the first idle pool thread, or to a new one; returns the
// thread's index, or -1 when no thread can be started. Call from one thread.
int32_t runPooledJob(PooledJob job, void* argument);
// The pool thread at an index (null when there is none).
std::shared_ptr<PooledThread> pooledThread(int32_t index);
size_t pooledThreadCount();

} // namespace nuvo::dsound
