// FIFOs where the game expects a file of its own, for the tests that nothing ever waits on one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Makes a FIFO at _path; false (with a test failure) when it cannot be made.
inline bool MakeFifo(const std::string& _path)
{
    if (mkfifo(_path.c_str(), 0600) == 0)
        return true;
    ADD_FAILURE() << "mkfifo " << _path;
    return false;
}

// Runs _action, which opens the FIFO _fifo in some way, on a thread of its own, and tells whether it
// ended by itself. An action that is still busy after a wait that only a hang outlasts is waiting on
// the FIFO: it is given the partners it waits for (a reader that stays until the action has ended,
// and writers that leave at once, so that its reads end), for as long as it goes on waiting, so that
// the test fails instead of hanging.
inline bool EndsWithoutWaitingOn(const std::string& _fifo, const std::function<void()>& _action)
{
    std::packaged_task<void()> task(_action);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool ended = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended)
    {
        const int reader = open(_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        do
        {
            const int writer = open(_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                close(writer);
        } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        if (reader >= 0)
            close(reader);
    }
    worker.join();
    done.get();
    return ended;
}
