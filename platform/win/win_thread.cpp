/*
 * Hands out opaque handles to heap objects that carry a lock, a condition and a signalled flag; a
 * wait sleeps on the condition until the flag is set or its time runs out. Events change the flag
 * on request, while a thread object sets it once its routine has returned. Suspension uses a
 * second lock and condition, checked before the routine starts and at the end of each Sleep.
 * Closing a handle deletes an event at once but only drops one of a thread's two references.
 * Critical sections stand apart and wrap a recursive mutex.
 */
#include "platform/win/win_thread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/win/thread_safety.h"
#include "platform/win/win_thread_seams.h"

namespace
{
std::atomic<void (*)()> signal_hook{nullptr};

// Every handle points to one of these; the kind tells what the handle may do.
class kernel_object_c
{
public:
    kernel_object_c(bool _manual_reset, bool _signalled) : signalled(_signalled), manual_reset(_manual_reset)
    {
    }
    virtual ~kernel_object_c() = default;

    // Blocks until signalled or the time-out ends; true when signalled (and consumed for an
    // auto-reset event).
    bool Wait(DWORD _milliseconds)
    {
        scoped_lock_c<mutex_c> guard(lock);
        if (_milliseconds == INFINITE)
        {
            while (!signalled)
                changed.Wait(lock);
        }
        else
        {
            // The deadline is fixed once, so a wake-up that finds the flag already taken by
            // another waiter does not lengthen the wait.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_milliseconds);
            while (!signalled && changed.WaitUntil(lock, deadline))
            {
            }
            // The flag decides, not the time-out: a signal that arrives just as time runs out
            // still counts.
            if (!signalled)
                return false;
        }
        // Signal wakes all waiters, but the first to get the lock clears the flag here, so the
        // others find it false and wait on.
        if (!manual_reset)
        {
            signalled = false;
        }
        return true;
    }

    void Signal(bool _state)
    {
        {
            scoped_lock_c<mutex_c> guard(lock);
            signalled = _state;
            // Waiters are told while the lock is held: one that sees the new state may close the
            // handle as soon as it has the lock, and nothing of the object may be used after that.
            if (_state)
            {
                changed.NotifyAll();
            }
        }
        // Only the global hook is read from here on, since a waiter may already have deleted this
        // object.
        if (auto hook = signal_hook.load())
        {
            hook();
        }
    }

protected:
    // Shared with thread_c, which guards its exit code and priority with it.
    mutex_c lock;

private:
    condition_c changed;
    bool signalled GUARDED_BY(lock);
    const bool manual_reset;
};

class event_c : public kernel_object_c
{
public:
    event_c(bool _manual_reset, bool _initial) : kernel_object_c(_manual_reset, _initial) {}
};

class thread_c;
// Set by Run alone, so it stays null on threads that CreateThread did not start, and their Sleep
// has no gate to pass.
thread_local thread_c* current_thread = nullptr;

class thread_c : public kernel_object_c
{
public:
    // The object lives until both its handle is closed and its routine has returned, so a thread
    // whose handle is closed early runs on safely, as a Windows thread does.
    thread_c(LPTHREAD_START_ROUTINE _routine, LPVOID _parameter, bool _suspended)
        : kernel_object_c(true, false), routine(_routine), parameter(_parameter),
          suspend_count(_suspended ? 1 : 0)
    {
        // Started in the body, when all members are initialised, because Run may use them before
        // the constructor returns.
        std::thread([this] { Run(); }).detach();
    }

    // The atomic decrement lets just one caller see 0 and delete; callers must not touch the
    // object afterwards.
    void Unreference()
    {
        if (--references == 0)
        {
            delete this;
        }
    }

    // Lowers the count and opens the gate only on reaching 0: from 2 it returns 2 and the thread
    // stays halted, from 1 it returns 1 and frees it, from 0 it changes nothing.
    DWORD Resume()
    {
        scoped_lock_c<mutex_c> guard(gate_lock);
        DWORD previous = suspend_count;
        if (suspend_count > 0 && --suspend_count == 0)
        {
            gate.NotifyAll();
        }
        return previous;
    }

    DWORD Suspend()
    {
        scoped_lock_c<mutex_c> guard(gate_lock);
        return suspend_count++;
    }

    // Halts the calling thread while its suspend count is above 0.
    void PassGate()
    {
        scoped_lock_c<mutex_c> guard(gate_lock);
        // Tested again after each wake-up, as another Suspend may have raised the count before
        // this thread regained the lock.
        while (suspend_count != 0)
            gate.Wait(gate_lock);
    }

    DWORD ExitCode()
    {
        scoped_lock_c<mutex_c> guard(lock);
        return exit_code;
    }

    int Priority()
    {
        scoped_lock_c<mutex_c> guard(lock);
        return priority;
    }

    void SetPriority(int _priority)
    {
        scoped_lock_c<mutex_c> guard(lock);
        priority = _priority;
    }

private:
    void Run()
    {
        // Must precede the routine, whose Sleep calls find their gate through it.
        current_thread = this;
        PassGate();
        DWORD result = routine(parameter);
        {
            scoped_lock_c<mutex_c> guard(lock);
            // Stored before Signal, so whoever has seen the thread end reads its result and not
            // 259.
            exit_code = result;
        }
        Signal(true);
        // Comes last: this reference keeps the object alive through Signal even if a waiter closes
        // the handle meanwhile.
        Unreference();
    }

    std::atomic<int> references{2};
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    mutex_c gate_lock;
    condition_c gate;
    DWORD suspend_count GUARDED_BY(gate_lock);
    DWORD exit_code GUARDED_BY(lock) = 259; // STILL_ACTIVE
    int priority GUARDED_BY(lock) = THREAD_PRIORITY_NORMAL;
};

kernel_object_c* Object(HANDLE _handle)
{
    return static_cast<kernel_object_c*>(_handle);
}

// Gives null for an event, which is how the thread calls refuse one; the handle must still be
// open, as the cast reads the object.
thread_c* Thread(HANDLE _handle)
{
    return dynamic_cast<thread_c*>(Object(_handle));
}

void PassOwnGate()
{
    if (current_thread != nullptr)
    {
        current_thread->PassGate();
    }
}
} // namespace

void win_thread_seams::SetSignalHook(void (*_hook)())
{
    signal_hook = _hook;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL _manual_reset, BOOL _initial_state, LPCSTR)
{
    // Converted to the base pointer first, because Object casts the void pointer back to exactly
    // that type.
    return static_cast<kernel_object_c*>(new event_c(_manual_reset != FALSE, _initial_state != FALSE));
}

BOOL SetEvent(HANDLE _event)
{
    // Null for a thread handle, so only the thread's own end can signal it.
    auto* event = dynamic_cast<event_c*>(Object(_event));
    if (event == nullptr)
    {
        return FALSE;
    }
    event->Signal(true);
    return TRUE;
}

BOOL ResetEvent(HANDLE _event)
{
    auto* event = dynamic_cast<event_c*>(Object(_event));
    if (event == nullptr)
    {
        return FALSE;
    }
    event->Signal(false);
    return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE _routine, LPVOID _parameter,
                    DWORD _creation_flags, LPDWORD _thread_id)
{
    if (_routine == nullptr)
    {
        return nullptr;
    }
    static std::atomic<DWORD> next_id{1};
    if (_thread_id != nullptr)
    {
        *_thread_id = next_id++;
    }
    return static_cast<kernel_object_c*>(
        new thread_c(_routine, _parameter, (_creation_flags & CREATE_SUSPENDED) != 0));
}

DWORD ResumeThread(HANDLE _thread)
{
    thread_c* thread = _thread != nullptr ? Thread(_thread) : nullptr;
    return thread != nullptr ? thread->Resume() : 0xFFFFFFFF;
}

DWORD SuspendThread(HANDLE _thread)
{
    thread_c* thread = _thread != nullptr ? Thread(_thread) : nullptr;
    return thread != nullptr ? thread->Suspend() : 0xFFFFFFFF;
}

BOOL SetThreadPriority(HANDLE _thread, int _priority)
{
    thread_c* thread = _thread != nullptr ? Thread(_thread) : nullptr;
    // Besides -2 to 2 only 15 and -15 pass; 3 returns FALSE and leaves the recorded priority
    // alone.
    bool valid = (_priority >= THREAD_PRIORITY_LOWEST && _priority <= THREAD_PRIORITY_HIGHEST) ||
                 _priority == THREAD_PRIORITY_TIME_CRITICAL || _priority == -15;
    if (thread == nullptr || !valid)
    {
        return FALSE;
    }
    thread->SetPriority(_priority);
    return TRUE;
}

int GetThreadPriority(HANDLE _thread)
{
    thread_c* thread = _thread != nullptr ? Thread(_thread) : nullptr;
    return thread != nullptr ? thread->Priority() : 0x7FFFFFFF;
}

BOOL GetExitCodeThread(HANDLE _thread, LPDWORD _exit_code)
{
    thread_c* thread = _thread != nullptr ? Thread(_thread) : nullptr;
    if (thread == nullptr || _exit_code == nullptr)
    {
        return FALSE;
    }
    *_exit_code = thread->ExitCode();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE _handle, DWORD _milliseconds)
{
    if (_handle == nullptr)
    {
        return WAIT_FAILED;
    }
    // Uses up the signal of an auto-reset event; a thread object is manual-reset, so waits after
    // its end keep succeeding.
    bool signalled = Object(_handle)->Wait(_milliseconds);
    return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE _handle)
{
    if (_handle == nullptr)
    {
        return FALSE;
    }
    if (thread_c* thread = Thread(_handle))
    {
        thread->Unreference();
    }
    else
    {
        // The event goes at once, so no other thread may still be waiting on it.
        delete Object(_handle);
    }
    return TRUE;
}

void Sleep(DWORD _milliseconds)
{
    if (_milliseconds > 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(_milliseconds));
    }
    else
    {
        std::this_thread::yield();
    }
    // Checked after the pause, so a suspension made during it takes hold before Sleep returns.
    PassOwnGate();
}

void InitializeCriticalSection(LPCRITICAL_SECTION _section)
{
    // Must run before any other call on the section; DeleteCriticalSection frees this mutex.
    _section->implementation = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION _section)
{
    // No thread may own the section at this point.
    delete static_cast<std::recursive_mutex*>(_section->implementation);
    _section->implementation = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION _section)
{
    static_cast<std::recursive_mutex*>(_section->implementation)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION _section)
{
    // Also succeeds for the owning thread, and each success needs its own LeaveCriticalSection.
    return static_cast<std::recursive_mutex*>(_section->implementation)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION _section)
{
    static_cast<std::recursive_mutex*>(_section->implementation)->unlock();
}
