/*
 * Exercises Win32-style threads, events and critical sections with real threads, mostly by what a
 * wait returns. Worker routines receive a pointer to a struct on the test's side, so that struct
 * has to outlive the thread, and the tests stop a looping worker by clearing its flag before they
 * wait on its handle. One test instead hooks the signalling call itself, to run a second thread in
 * the middle of SetEvent.
 */
#include "platform/win/win_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/win_thread_seams.h"

namespace
{
// Shared by a test and its running thread without a lock, hence the atomics. The handle is a plain
// field, so it must be set before CreateThread.
struct counter_c
{
    std::atomic<int> ticks{0};
    std::atomic<bool> running{true};
    HANDLE started = nullptr;
};

DWORD CountingRoutine(LPVOID _parameter)
{
    auto* counter = static_cast<counter_c*>(_parameter);
    if (counter->started != nullptr)
    {
        SetEvent(counter->started);
    }
    while (counter->running)
    {
        ++counter->ticks;
        Sleep(1);
    }
    // A value other than 0, so that the exit code read back is known to come from here.
    return 7;
}

TEST(win_thread_test, SuspendedThreadStartsOnResumeAndItsHandleSignalsTheEnd)
{
    counter_c counter;
    counter.started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 65536, CountingRoutine, &counter, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), TRUE);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);
    // The timeout is the expected result: a suspended thread has not reached its SetEvent, and the
    // tick count is still 0.
    EXPECT_EQ(WaitForSingleObject(counter.started, 30), WAIT_TIMEOUT);
    EXPECT_EQ(counter.ticks, 0);
    // ResumeThread returns the suspend count from before the call: 1 here, as the thread was
    // created suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(counter.started, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    counter.running = false;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // A finished thread's handle stays signalled, so a second wait succeeds too.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    CloseHandle(counter.started);
}

TEST(win_thread_test, SuspensionHaltsTheThreadAtItsNextSleep)
{
    counter_c counter;
    HANDLE thread = CreateThread(nullptr, 0, CountingRoutine, &counter, 0, nullptr);
    while (counter.ticks < 3)
    {
        Sleep(1);
    }
    EXPECT_EQ(SuspendThread(thread), 0u);
    // Gives the thread time to come to its halt before the count is read; one late tick is still
    // tolerated below.
    Sleep(20);
    int halted = counter.ticks;
    Sleep(30);
    EXPECT_LE(counter.ticks - halted, 1);
    EXPECT_EQ(ResumeThread(thread), 1u);
    // With halted at 10 and one late tick making 11, reaching 13 still takes two ticks after the
    // resume.
    while (counter.ticks < halted + 3)
    {
        Sleep(1);
    }
    counter.running = false;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
}

TEST(win_thread_test, AutoResetEventReleasesOneWaitAndManualResetStays)
{
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    // The first wait consumed the initial signal, so the event is already reset.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(SetEvent(automatic), TRUE);
    EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT);

    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(SetEvent(manual), TRUE);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ResetEvent(manual), TRUE);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST(win_thread_test, ThreadRunsOnAfterItsHandleIsClosed)
{
    // Static: the routine may still be returning when the test ends.
    static counter_c counter;
    HANDLE thread = CreateThread(nullptr, 0, CountingRoutine, &counter, 0, nullptr);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    while (counter.ticks < 5)
    {
        Sleep(1);
    }
    counter.running = false;
}

// The event a waiter closes from inside the signalling call, and the thread that signals it.
HANDLE closed_by_waiter = nullptr;
// Per thread, so the hook acts only in the thread that armed it and returns at once in others.
thread_local bool signalling_closed_event = false;
std::atomic<int> waiters_done{0};

// Runs on the signalling thread at the point where the event's new state can be seen: a waiter on
// another thread sees it, takes it and closes the handle before the signalling call goes on.
void WaiterClosesTheEvent()
{
    if (!signalling_closed_event)
        return;
    // Disarmed first, so the hook acts once for each arming.
    signalling_closed_event = false;
    std::thread(
        []
        {
            EXPECT_EQ(WaitForSingleObject(closed_by_waiter, INFINITE), WAIT_OBJECT_0);
            EXPECT_EQ(CloseHandle(closed_by_waiter), TRUE);
            ++waiters_done;
        })
        .join();
}

// A waiter may free the event as soon as it has seen it signalled; the signalling call must not
// use the event after that (the sanitizer reports a use after free otherwise).
TEST(win_thread_test, AWaiterMayCloseTheEventAsSoonAsItIsSignalled)
{
    for (const BOOL manual_reset : {FALSE, TRUE})
    {
        closed_by_waiter = CreateEventA(nullptr, manual_reset, FALSE, nullptr);
        win_thread_seams::SetSignalHook(WaiterClosesTheEvent);
        signalling_closed_event = true;
        // The count carries over between the two rounds, so each compares with its own start: 0 to
        // 1, then 1 to 2.
        const int before = waiters_done;
        EXPECT_EQ(SetEvent(closed_by_waiter), TRUE);
        win_thread_seams::SetSignalHook(nullptr);
        EXPECT_EQ(waiters_done, before + 1) << "the waiter never ran while the event was signalled";
    }
}

struct shared_c
{
    CRITICAL_SECTION section;
    int value = 0;
};

DWORD AddRoutine(LPVOID _parameter)
{
    auto* shared = static_cast<shared_c*>(_parameter);
    for (int i = 0; i < 10000; ++i)
    {
        EnterCriticalSection(&shared->section);
        // The second entry by the owning thread would deadlock if the section were not recursive;
        // each entry needs its own leave.
        EnterCriticalSection(&shared->section);
        ++shared->value;
        LeaveCriticalSection(&shared->section);
        LeaveCriticalSection(&shared->section);
    }
    return 0;
}

TEST(win_thread_test, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    shared_c shared;
    InitializeCriticalSection(&shared.section);
    HANDLE first = CreateThread(nullptr, 0, AddRoutine, &shared, 0, nullptr);
    HANDLE second = CreateThread(nullptr, 0, AddRoutine, &shared, 0, nullptr);
    WaitForSingleObject(first, INFINITE);
    WaitForSingleObject(second, INFINITE);
    // Two threads add 10000 each; an update lost through missing exclusion would leave less.
    EXPECT_EQ(shared.value, 20000);
    // Succeeds only if the workers' leaves balanced their entries; trying avoids a hang if they
    // did not.
    EXPECT_EQ(TryEnterCriticalSection(&shared.section), TRUE);
    LeaveCriticalSection(&shared.section);
    CloseHandle(first);
    CloseHandle(second);
    DeleteCriticalSection(&shared.section);
}
} // namespace
