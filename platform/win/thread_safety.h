// Locks whose rules the compiler checks. Clang's thread-safety analysis (-Wthread-safety) reads
// the attributes below: a member marked GUARDED_BY(lock) may only be touched while `lock` is held,
// a function marked REQUIRES(lock) only be called with it held, and so on. Other compilers see
// nothing; the locks behave the same either way.
//
// Rules of use: take a lock only through scoped_lock_c, never by hand, so that every path out of
// a scope releases it (an owner that keeps its lock private gives a class derived from it that
// names the lock, as the sound device does); name the lock in GUARDED_BY on what it guards and in
// REQUIRES on the helpers that expect it taken; wait for another thread's change through
// condition_c.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win/win_thread.h"

#if defined(__clang__)
#define TOVRANE_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TOVRANE_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TOVRANE_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TOVRANE_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TOVRANE_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) TOVRANE_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) TOVRANE_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TOVRANE_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TOVRANE_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TOVRANE_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TOVRANE_THREAD_ATTRIBUTE(assert_capability(x))
#define RETURN_CAPABILITY(x) TOVRANE_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TOVRANE_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// A plain mutex. Taking it again on the thread that holds it deadlocks.
class CAPABILITY("mutex") mutex_c
{
public:
    void Lock() ACQUIRE() { mutex.lock(); }
    void Unlock() RELEASE() { mutex.unlock(); }

private:
    std::mutex mutex;
};

// A recursive critical section that exists only while a second thread shares what it guards:
// until Create, and after Destroy, taking it does nothing, so that state owned by one thread costs
// no locking. Create and Destroy run while no other thread can take it. The thread that holds it
// may take it again (the calls back through a stream's own virtual functions do).
class CAPABILITY("mutex") shared_section_c
{
public:
    shared_section_c() = default;
    shared_section_c(const shared_section_c&) = delete;
    shared_section_c& operator=(const shared_section_c&) = delete;
    ~shared_section_c() { Destroy(); }

    void Create()
    {
        if (!exists)
        {
            InitializeCriticalSection(&section);
            exists = true;
        }
    }
    void Destroy()
    {
        if (exists)
        {
            DeleteCriticalSection(&section);
            exists = false;
        }
    }
    bool Exists() const { return exists; }

    void Lock() ACQUIRE()
    {
        if (exists)
        {
            EnterCriticalSection(&section);
        }
    }
    void Unlock() RELEASE()
    {
        if (exists)
        {
            LeaveCriticalSection(&section);
        }
    }

private:
    CRITICAL_SECTION section{};
    bool exists = false;
};

// What threads wait for under a mutex_c. A wait gives the mutex up while it sleeps and holds it
// again when it returns, so the caller reads its condition under the lock before and after; a
// wake-up may come with nothing changed, so a caller waits in a loop on its own condition.
class condition_c
{
public:
    // Sleeps until notified.
    void Wait(mutex_c& _mutex) REQUIRES(_mutex)
    {
        relock_c relock{_mutex};
        condition.wait(relock);
    }
    // As Wait; false when _deadline came first.
    bool WaitUntil(mutex_c& _mutex, std::chrono::steady_clock::time_point _deadline) REQUIRES(_mutex)
    {
        relock_c relock{_mutex};
        return condition.wait_until(relock, _deadline) == std::cv_status::no_timeout;
    }
    void NotifyAll() { condition.notify_all(); }

private:
    // The mutex as the standard condition takes it: released inside the wait and taken again before
    // the wait returns, which the analysis cannot follow but the caller's REQUIRES states.
    struct relock_c
    {
        mutex_c& mutex;
        void lock() NO_THREAD_SAFETY_ANALYSIS { mutex.Lock(); }
        void unlock() NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
    };
    std::condition_variable_any condition;
};

// Holds a lock from its construction to the end of its scope.
template <class M> class SCOPED_CAPABILITY scoped_lock_c
{
public:
    explicit scoped_lock_c(M& _mutex) ACQUIRE(_mutex) : mutex(_mutex) { mutex.Lock(); }
    ~scoped_lock_c() RELEASE() { mutex.Unlock(); }

    scoped_lock_c(const scoped_lock_c&) = delete;
    scoped_lock_c& operator=(const scoped_lock_c&) = delete;

private:
    M& mutex;
};
