/*
 * Paces another program frame by frame over a Unix stream socket, with one-byte messages. The
 * program sends 'f' when a frame shows; the test answers 'g' for one more frame, 'r' to run free
 * and 'h' to stop running free. Step and RunFree both take the connection on first use, and the
 * flags holding and running_free decide which byte is due next.
 */
#include "platform/testing/frame_gate_test.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace frame_gate_test
{
namespace
{
// Waits for _descriptor to be readable until _deadline; false at the deadline.
bool WaitReadable(int _descriptor, std::chrono::steady_clock::time_point _deadline)
{
    // Polls in slices of at most a second, which keeps the value within int: 2500 ms left becomes
    // about 1000, 1000 and 500. An interrupted poll tries again with the time that remains.
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            _deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return false;
        pollfd wanted{_descriptor, POLLIN, 0};
        const int ready = poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::chrono::steady_clock::time_point After(double _seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(_seconds));
}
} // namespace

frame_gate_c::frame_gate_c(std::string _path) : path(std::move(_path))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with 108 bytes in sun_path, a path of 107 passes and one
    // of 108 does not.
    if (path.size() >= sizeof(address.sun_path))
    {
        std::fprintf(stderr, "The frame gate's path %s is too long for a socket.\n", path.c_str());
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // bind fails if the socket file already exists, so a leftover from an earlier run has to go
    // first.
    unlink(path.c_str());
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(listener, 1) == 0)
        return;
    std::fprintf(stderr, "The frame gate cannot listen at %s: %s\n", path.c_str(), std::strerror(errno));
    if (listener >= 0)
        close(listener);
    // Keeps the destructor from closing the descriptor again or unlinking the path.
    listener = -1;
}

frame_gate_c::~frame_gate_c()
{
    if (connection >= 0)
        close(connection);
    if (listener >= 0)
    {
        close(listener);
        unlink(path.c_str());
    }
}

bool frame_gate_c::Accept(double _wall_seconds)
{
    // The first connection is kept for the gate's whole life, so one gate serves one run of a
    // program.
    if (connection >= 0)
        return true;
    if (listener < 0 || !WaitReadable(listener, After(_wall_seconds)))
        return false;
    connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return connection >= 0;
}

bool frame_gate_c::Send(char _byte)
{
    // MSG_NOSIGNAL turns a write to an ended program into an error instead of a SIGPIPE that would
    // kill the test.
    if (connection >= 0 && send(connection, &_byte, 1, MSG_NOSIGNAL) == 1)
        return true;
    holding = false;
    return false;
}

// Reads the program's word that a frame shows.
bool frame_gate_c::ReceiveFrame(double _wall_seconds)
{
    holding = false;
    if (!WaitReadable(connection, After(_wall_seconds)))
        return false;
    char byte = 0;
    ssize_t got = 0;
    do
        got = recv(connection, &byte, 1, 0);
    while (got < 0 && errno == EINTR);
    // A closed connection also counts as readable; recv then gives 0 and the step fails.
    if (got != 1 || byte != 'f')
        return false;
    holding = true;
    ++frames;
    return true;
}

bool frame_gate_c::Step(double _wall_seconds)
{
    if (!Accept(_wall_seconds))
        return false;
    // Nothing is sent before the first frame or after a timed-out wait, as holding is false then;
    // the step just waits for the next 'f'.
    if (holding && !Send('g'))
        return false;
    if (running_free && !Send('h'))
        return false;
    running_free = false;
    return ReceiveFrame(_wall_seconds);
}

bool frame_gate_c::Steps(int _frames, double _wall_seconds)
{
    // Each step starts its time limit afresh.
    for (int frame = 0; frame < _frames; ++frame)
        if (!Step(_wall_seconds))
            return false;
    return true;
}

bool frame_gate_c::RunFree(double _wall_seconds)
{
    if (running_free)
        return true;
    // 'r' is an answer to a frame that shows, so a program not yet connected must first present
    // one.
    if (connection < 0 && !(Accept(_wall_seconds) && ReceiveFrame(_wall_seconds)))
        return false;
    if (!holding || !Send('r'))
        return false;
    holding = false;
    running_free = true;
    return true;
}
} // namespace frame_gate_test
