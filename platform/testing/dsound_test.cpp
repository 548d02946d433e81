/*
 * Gives tests two holds on the software mixer: a recorder that logs calls and answers them with
 * scripted results, and a hold that stops one mixing pass until a buffer leaves. Both reach the
 * mixer as plain pointers through the dsound_seams hooks. The recorder's log, script and observer
 * share one lock; the hold passes control between threads with two events and an atomic flag.
 */
#include "platform/testing/dsound_test.h"

#include <utility>

#include "platform/win/win_thread.h"

namespace dsound_test
{
void SetRecorder(recorder_c* _recorder)
{
    dsound_seams::SetCallRecorder(_recorder);
}

void SetMixHold(mix_hold_c* _hold)
{
    dsound_seams::SetMixHolder(_hold);
}

// Both events are manual-reset and start unsignalled, so a signal given before the other side
// waits is not lost.
mix_hold_c::mix_hold_c()
    : held(CreateEventA(nullptr, TRUE, FALSE, nullptr)), left(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

mix_hold_c::~mix_hold_c()
{
    CloseHandle(held);
    CloseHandle(left);
}

void mix_hold_c::WaitUntilHeld() const
{
    WaitForSingleObject(held, INFINITE);
}

void mix_hold_c::Hold()
{
    // The exchange lets a single pass go on to the wait, even if several arrive together.
    if (taken.exchange(true))
    {
        return;
    }
    SetEvent(held);
    WaitForSingleObject(left, INFINITE);
}

void mix_hold_c::Leave()
{
    // Without this check an early Leave would signal the event for good, and the first Hold would
    // not stop.
    if (taken)
    {
        SetEvent(left);
    }
}

void recorder_c::Script(const std::string& _call, HRESULT _result, int _count)
{
    scoped_lock_c<mutex_c> guard(lock);
    // Results queue behind earlier ones: scripting A twice and then B for one name gives A, A, B.
    for (int i = 0; i < _count; ++i)
    {
        scripted[_call].push_back(_result);
    }
}

void recorder_c::SetSupport(ULONG _support)
{
    scoped_lock_c<mutex_c> guard(lock);
    support = _support;
}

ULONG recorder_c::Support() const
{
    scoped_lock_c<mutex_c> guard(lock);
    return support;
}

std::vector<std::string> recorder_c::Calls() const
{
    scoped_lock_c<mutex_c> guard(lock);
    return calls;
}

std::vector<std::string> recorder_c::CallsOf(const std::string& _prefix) const
{
    scoped_lock_c<mutex_c> guard(lock);
    std::vector<std::string> found;
    for (const std::string& call : calls)
    {
        if (call.compare(0, _prefix.size(), _prefix) == 0)
        {
            found.push_back(call);
        }
    }
    return found;
}

void recorder_c::Clear()
{
    scoped_lock_c<mutex_c> guard(lock);
    // The observer stays installed.
    calls.clear();
    scripted.clear();
    support = 0;
}

void recorder_c::SetObserver(std::function<void(const std::string&)> _observer)
{
    scoped_lock_c<mutex_c> guard(lock);
    observer = std::move(_observer);
}

bool recorder_c::Record(const std::string& _call, const std::string& _line, HRESULT& _result)
{
    std::function<void(const std::string&)> observe;
    bool found_result = false;
    {
        scoped_lock_c<mutex_c> guard(lock);
        calls.push_back(_line);
        observe = observer;
        auto found = scripted.find(_call);
        // A drained queue stays in the map, so finding the name is not enough. With nothing
        // queued, _result is left untouched.
        if (found != scripted.end() && !found->second.empty())
        {
            _result = found->second.front();
            found->second.pop_front();
            found_result = true;
        }
    }
    // Outside the lock: the observer may ask the recorder or other test doubles.
    if (observe)
    {
        observe(_line);
    }
    return found_result;
}
} // namespace dsound_test
