/*
 * Tests the compat layer's kernel objects: auto- and manual-reset events, waits on one or many
 * handles, handle duplication and closing, threads from CreateThread and _beginthreadex, and
 * critical sections. Cross-thread tests poll with bounded sleeps instead of relying on fixed
 * timing. A slow machine therefore delays them rather than failing them.
 */
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(KernelEventTest, OneSetSatisfiesExactlyOneWaitOnAutoReset)
{
    // The event is auto-reset and starts clear, so each SetEvent should let exactly one of the
    // three waiters through.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // The 5000 ms timeout bounds each waiter, so the joins below cannot hang if a set is
            // lost.
            if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0)
                ++released;
        });
    // Waits (bounded) until `released` reaches n; a loaded machine may wake waiters late.
    auto waitReleased = [&](int n) {
        for (int i = 0; i < 500 && released.load() < n; ++i)
            std::this_thread::sleep_for(10ms);
    };
    // Gives the threads time to enter their waits. A set with no waiter would only leave the event
    // signalled.
    std::this_thread::sleep_for(50ms);
    SetEvent(event);
    waitReleased(1);
    // An extra pause lets a second waiter, released by mistake, show up before the count is
    // checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(released.load(), 1);
    // Each further set releases one more waiter; set again only once the last one was taken.
    for (int n = 2; n <= 3; ++n) {
        SetEvent(event);
        waitReleased(n);
        EXPECT_EQ(released.load(), n);
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 3);
    // Each of the three sets was taken by one waiter, so the event is clear again.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(KernelEventTest, ManualResetStaysSignalledUntilReset)
{
    // Manual-reset and created signalled.
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A second successful wait shows the first did not clear it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(KernelEventTest, WaitAnyReturnsLowestIndexAndConsumesOnlyThatOne)
{
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoA = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE autoB = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE handles[] = {manual, autoA, autoB};
    // autoA and autoB both start signalled. The lowest signalled index wins and only that
    // auto-reset event is cleared: first index 1, then index 2, then a timeout.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(autoB);
    SetEvent(manual);
    // manual, at index 0, now wins even though autoB is set too.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoB, 0), WAIT_OBJECT_0); // untouched by the earlier wait
    for (HANDLE h : handles)
        CloseHandle(h);
}

TEST(KernelEventTest, BadArgumentsFail)
{
    // An arbitrary value that names no object.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0));
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(bogus));
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    // 65 copies of one handle exceed the 64-handle limit, so the call fails. Only one event
    // exists, so it is closed once.
    std::vector<HANDLE> many(65, CreateEventA(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(WaitForMultipleObjects(65, many.data(), FALSE, 0), WAIT_FAILED);
    CloseHandle(many[0]);
}

TEST(KernelEventTest, DuplicateOutlivesOriginal)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    // A duplicate in the same process is a second handle to the same event.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, event);
    SetEvent(event);
    // The event lives on after the original handle is closed, because the duplicate still refers
    // to it.
    CloseHandle(event);
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
    // A second close of the same handle fails.
    EXPECT_FALSE(CloseHandle(copy));
}

// The sleep lets the test see the thread still running. The parameter is then returned as the exit
// code.
DWORD returnParameter(LPVOID p)
{
    std::this_thread::sleep_for(30ms);
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

TEST(KernelThreadTest, WaitJoinsAndGivesExitCode)
{
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, returnParameter, reinterpret_cast<LPVOID>(uintptr_t{42}), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
    DWORD code = 0;
    // The thread is still sleeping, so its exit code reads STILL_ACTIVE.
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // A finished thread's handle stays signalled for any later wait.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(KernelThreadTest, ClosingRunningThreadDetaches)
{
    // Static so that the captureless lambda, which converts to a thread-start function pointer,
    // can reach it.
    static std::atomic<bool> finished{false};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            std::this_thread::sleep_for(30ms);
            finished = true;
            return 0;
        },
        nullptr, 0, nullptr);
    // Closing the handle of a running thread must not stop it. The loop below waits for it to
    // finish anyway.
    EXPECT_TRUE(CloseHandle(thread));
    for (int i = 0; i < 500 && !finished; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(finished);
}

TEST(KernelThreadTest, BeginThreadAndSuspendedStart)
{
    static std::atomic<int> ran{0};
    unsigned id = 0;
    uintptr_t h = _beginthreadex(
        nullptr, 0,
        [](void*) -> unsigned {
            ++ran;
            return 5;
        },
        nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(h, 0u);
    HANDLE thread = reinterpret_cast<HANDLE>(h);
    // Created suspended, the thread neither runs nor signals within 50 ms.
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ran.load(), 0);
    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    CloseHandle(thread);
}

TEST(KernelCriticalSectionTest, RecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner's third entry succeeds because entries are counted.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    bool otherGot = true;
    // Another thread's try fails while the section is owned.
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs) != FALSE; }).join();
    EXPECT_FALSE(otherGot);
    // Three leaves match the three entries. Only after the last one can another thread take the
    // section.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs) != FALSE;
        if (otherGot)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

} // namespace
