// Threads, events, critical sections and sleeping with their Win32 shapes, over the C++ standard
// library.
//
// Suspension is a gate, never an asynchronous stop: SuspendThread raises the thread's suspend
// count and the thread halts at its next Sleep (or before its routine
// starts, for a thread created suspended) until ResumeThread brings the count back to 0. A thread
// therefore never stops while it holds a critical section in the middle of its work.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

using HANDLE = void*;
using LPDWORD = DWORD*;
using SIZE_T = std::size_t;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID _parameter);

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Events. An auto-reset event releases one waiter and clears itself.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES _attributes, BOOL _manual_reset, BOOL _initial_state, LPCSTR _name);
BOOL SetEvent(HANDLE _event);
BOOL ResetEvent(HANDLE _event);

// Threads. The thread id may be null. The handle is signalled once the routine has returned.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES _attributes, SIZE_T _stack_size, LPTHREAD_START_ROUTINE _routine,
                    LPVOID _parameter, DWORD _creation_flags, LPDWORD _thread_id);
// Both return the previous suspend count, or 0xFFFFFFFF for a handle that is not a thread.
DWORD ResumeThread(HANDLE _thread);
DWORD SuspendThread(HANDLE _thread);
// Scheduling priority is best effort: it is recorded, and the request succeeds for valid values.
BOOL SetThreadPriority(HANDLE _thread, int _priority);
int GetThreadPriority(HANDLE _thread);
BOOL GetExitCodeThread(HANDLE _thread, LPDWORD _exit_code);

// Waits for an event or the end of a thread; a time-out of 0 only tests.
DWORD WaitForSingleObject(HANDLE _handle, DWORD _milliseconds);
BOOL CloseHandle(HANDLE _handle);
void Sleep(DWORD _milliseconds);

// Recursive critical sections: the owning thread may enter again and must leave as often.
struct CRITICAL_SECTION
{
    void* implementation;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION _section);
void DeleteCriticalSection(LPCRITICAL_SECTION _section);
void EnterCriticalSection(LPCRITICAL_SECTION _section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION _section);
void LeaveCriticalSection(LPCRITICAL_SECTION _section);
