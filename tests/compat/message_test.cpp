/*
 * Tests the compat message queue and MsgWaitForMultipleObjects. It covers how a wait ends on a
 * signalled handle, a posted message or a timeout, and the order in which these are reported. It
 * also covers PeekMessage filtering and removal, WM_QUIT handling and bad arguments. The queue is
 * per thread and earlier tests may leave messages in it, so most tests drain it first.
 */
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Removes every queued message without dispatching it.
void drain()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(MessageQueueTest, SetEventFromAnotherThreadEndsMsgWait)
{
    drain();
    HANDLE events[3];
    for (HANDLE& h : events)
        h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([&] {
        std::this_thread::sleep_for(50ms);
        SetEvent(events[2]);
    });
    auto start = Clock::now();
    // The third handle is reported as WAIT_OBJECT_0 + 2. The 10 s timeout only bounds a failure.
    DWORD r = MsgWaitForMultipleObjects(3, events, FALSE, 10000, QS_ALLINPUT);
    auto elapsed = Clock::now() - start;
    setter.join();
    EXPECT_EQ(r, WAIT_OBJECT_0 + 2);
    // Under 2 s shows that the set, not the timeout, woke the wait.
    EXPECT_LT(elapsed, 2s);
    // Consumed: the auto-reset event is clear again.
    EXPECT_EQ(MsgWaitForMultipleObjects(3, events, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    for (HANDLE h : events)
        CloseHandle(h);
}

TEST(MessageQueueTest, HandlesComeBeforeQueuedMessages)
{
    drain();
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE b = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE handles[] = {a, b};
    // A message is queued and b is signalled. The handle wins and is reported as index 1.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    ResetEvent(b);
    // Level-triggered: reported again while the message stays queued.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    drain();
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(MessageQueueTest, PostFromAnotherThreadWakesTheWait)
{
    drain();
    const DWORD self = GetCurrentThreadId();
    // Peeking with PM_NOREMOVE gives this thread a queue before the other thread posts to it.
    PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE);
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(PostThreadMessageA(self, WM_USER + 1, 3, 4));
    });
    auto start = Clock::now();
    // With no handles, only the post can end the wait early. It is reported as WAIT_OBJECT_0.
    DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT);
    auto elapsed = Clock::now() - start;
    poster.join();
    EXPECT_EQ(r, WAIT_OBJECT_0);
    EXPECT_LT(elapsed, 2s);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(m.lParam, 4);
}

TEST(MessageQueueTest, TimesOutAfterTheTimeout)
{
    drain();
    auto start = Clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 40, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    auto elapsed = Clock::now() - start;
    // 39 ms rather than 40 allows for the clock's millisecond rounding.
    EXPECT_GE(elapsed, 39ms);
    EXPECT_LT(elapsed, 2s);
}

TEST(MessageQueueTest, TooManyHandlesFail)
{
    // There are 64 copies of one event. The message queue takes one more wait slot, so 64 handles
    // go over the limit while 63 fit.
    std::vector<HANDLE> handles(64, CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(MsgWaitForMultipleObjects(64, handles.data(), FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjects(63, handles.data(), FALSE, 0, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(handles[0]);
}

TEST(MessageQueueTest, PeekRemovesOnlyWithRemoveAndFilters)
{
    drain();
    const DWORD self = GetCurrentThreadId();
    PostThreadMessageA(self, WM_USER + 1, 1, 0);
    PostThreadMessageA(self, WM_USER + 2, 2, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    // The filter removes WM_USER + 2 from behind WM_USER + 1, which stays queued.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueueTest, QuitComesAfterPostedMessagesWithItsCode)
{
    drain();
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    // The quit comes only after the message posted before it, and GetMessage returns 0 for it.
    PostQuitMessage(7);
    MSG m{};
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    // Once taken, the quit is not delivered again.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueueTest, PostToUnknownThreadFails)
{
    // An id no thread has.
    EXPECT_FALSE(PostThreadMessageA(0xFFFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueueTest, NonMainThreadWaitsWithoutSdl)
{
    drain(); // the main thread owns SDL's queue
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD result = 0, threadId = 0;
    std::thread waiter([&] {
        threadId = GetCurrentThreadId();
        // The wait runs on a thread other than the main one, and the event set below is expected
        // to end it.
        result = MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_ALLINPUT);
    });
    std::this_thread::sleep_for(50ms);
    SetEvent(event);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    CloseHandle(event);
}

} // namespace
