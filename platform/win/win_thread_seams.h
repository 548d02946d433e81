// The thread layer's hook for the programs that check it: a race between the thread that signals
// an event and a waiter that closes the event as soon as it sees it signalled happens only now and
// then, and a test needs the signalling thread stopped at the one point where the waiter can act.
// A program that installs nothing runs as usual.
#pragma once

namespace win_thread_seams
{
// _hook (null: none) is called on the thread that signals an event or ends a thread, once the
// object's new state can be seen by waiters and its lock is given up, before the signalling call
// returns. It must outlive its use.
void SetSignalHook(void (*_hook)());
} // namespace win_thread_seams
