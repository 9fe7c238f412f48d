/*
 * Keeps a process-wide pool of worker threads, each running one job at a time. runPooledJob reuses
 * the first idle thread or starts a new one and returns its index, which pooledThread maps back to
 * the thread. Each thread waits on a quit and a work event: give stores the job under the lock and
 * sets work_, and the thread clears work_ and sets idle_ once the job returns. The pool vector
 * itself is not guarded by any lock.
 */
#include "media/sound/PooledThread.h"

#include "compat/windows.h"

namespace nuvo::dsound {
namespace {

std::vector<std::shared_ptr<PooledThread>>& pool()
{
    // Left to the process's end: its threads wait on events that outlive
    // static destruction.
    static auto* threads = new std::vector<std::shared_ptr<PooledThread>>;
    return *threads;
}

} // namespace

PooledThread::PooledThread()
{
    InitializeCriticalSection(&state_);
}

PooledThread::~PooledThread()
{
    // Quit is set first so the thread's wait returns; the destructor then waits up to 60 seconds
    // for a running job to finish.
    if (quit_)
        SetEvent(quit_);
    if (thread_) {
        WaitForSingleObject(thread_, 60000);
        CloseHandle(thread_);
    }
    for (HANDLE h : {quit_, work_, idle_})
        if (h)
            CloseHandle(h);
    DeleteCriticalSection(&state_);
}

bool PooledThread::start()
{
    // All three are manual-reset events; idle_ starts signalled because a new thread has no job.
    quit_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    work_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    idle_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (!quit_ || !work_ || !idle_)
        return false;
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, this, 0, nullptr));
    return thread_ != nullptr;
}

bool PooledThread::isIdle() const
{
    // Idle means work_ is not set, and work_ stays set until the job has returned, so a busy
    // thread is not picked.
    return WaitForSingleObject(work_, 0) != WAIT_OBJECT_0;
}

void PooledThread::give(PooledJob job, void* argument)
{
    EnterCriticalSection(&state_);
    job_ = job;
    argument_ = argument;
    // idle_ is reset before work_ is set, so a waiter on idle_ cannot see a stale idle state.
    ResetEvent(idle_);
    SetEvent(work_);
    LeaveCriticalSection(&state_);
}

unsigned PooledThread::procedure(void* self)
{
    auto* thread = static_cast<PooledThread*>(self);
    HANDLE events[2] = {thread->quit_, thread->work_};
    while (true) {
        DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // Any result other than the work event, such as quit or a failed wait, ends the thread;
        // quit is first in the array, so it wins when both events are set.
        if (result != WAIT_OBJECT_0 + 1)
            return 0;
        EnterCriticalSection(&thread->state_);
        PooledJob job = thread->job_;
        void* argument = thread->argument_;
        LeaveCriticalSection(&thread->state_);
        // The job runs outside the lock, so a long job does not hold state_.
        job(argument);
        EnterCriticalSection(&thread->state_);
        thread->job_ = nullptr;
        thread->argument_ = nullptr;
        ResetEvent(thread->work_);
        SetEvent(thread->idle_);
        LeaveCriticalSection(&thread->state_);
    }
}

int32_t runPooledJob(PooledJob job, void* argument)
{
    auto& threads = pool();
    size_t index = 0;
    while (index < threads.size() && !threads[index]->isIdle())
        ++index;
    if (index == threads.size()) {
        auto thread = std::make_shared<PooledThread>();
        // A thread that fails to start is dropped and -1 is returned, leaving the pool unchanged.
        if (!thread->start())
            return -1;
        threads.push_back(thread);
    }
    threads[index]->give(job, argument);
    // Indices stay valid because the pool only grows.
    return static_cast<int32_t>(index);
}

std::shared_ptr<PooledThread> pooledThread(int32_t index)
{
    auto& threads = pool();
    if (index < 0 || static_cast<size_t>(index) >= threads.size())
        return nullptr;
    return threads[index];
}

size_t pooledThreadCount()
{
    return pool().size();
}

} // namespace nuvo::dsound
