/*
 * Runs a one-byte handshake over a Unix stream socket as frames are presented. Pass connects on
 * first use, then either polls for a byte without blocking or sends one and blocks in Receive for
 * the answer. A failure closes the socket but leaves tried set, so nothing reconnects until Forget
 * clears it.
 */
#include "platform/win/win_frame_gate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/win_time.h"
#include "platform/win/win_window.h"

bool frame_gate_c::Holds()
{
    if (!tried)
        Connect();
    return connection >= 0 && !running_free;
}

void frame_gate_c::Forget()
{
    Close();
    tried = false;
    running_free = false;
}

void frame_gate_c::Pass()
{
    if (!tried)
        Connect();
    if (connection < 0)
        return;
    if (running_free)
    {
        char byte = 0;
        const ssize_t got = recv(connection, &byte, 1, MSG_DONTWAIT);
        // Zero means the peer closed; EAGAIN only means no byte has come yet, so the connection
        // stays.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            Close();
        if (got != 1 || byte != 'h')
            return;
        running_free = false;
    }
    // The test reads the screen through its own connection to the display: the picture must
    // have reached the server before the test hears of it.
    SyncWithDisplay();
    char byte = 'f';
    // MSG_NOSIGNAL makes a vanished peer an error return here instead of a SIGPIPE, which by
    // default ends the process.
    if (send(connection, &byte, 1, MSG_NOSIGNAL) != 1 || !Receive(byte))
    {
        Close();
        return;
    }
    // Any answer other than 'r' keeps the next frame held.
    running_free = byte == 'r';
}

void frame_gate_c::Connect()
{
    tried = true;
    const char* path = std::getenv(frame_gate_variable);
    if (path == nullptr || *path == 0)
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, since the terminating zero needs a byte.
    if (std::strlen(path) >= sizeof(address.sun_path))
    {
        std::fprintf(stderr, "%s=%s: the path is too long for a socket; frames are not held.\n",
                     frame_gate_variable, path);
        return;
    }
    std::memcpy(address.sun_path, path, std::strlen(path) + 1);
    connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection >= 0 &&
        connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return;
    std::fprintf(stderr, "%s=%s: %s; frames are not held.\n", frame_gate_variable, path,
                 std::strerror(errno));
    // Comes after the message because close may change errno.
    Close();
}

bool frame_gate_c::Receive(char& _byte) const
{
    for (;;)
    {
        const ssize_t got = recv(connection, &_byte, 1, 0);
        if (got == 1)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        return false;
    }
}

void frame_gate_c::Close()
{
    if (connection >= 0)
        close(connection);
    connection = -1;
}

frame_gate_c& FrameGate()
{
    static frame_gate_c gate;
    return gate;
}
