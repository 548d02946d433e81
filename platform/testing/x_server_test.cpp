/*
 * Starts an Xvfb of the test's own, publishes its display name and process number in an
 * environment variable, and kills it again. A later object built with the same variable name, in
 * this process or a child, takes both from there and does not own the server, so its destructor
 * leaves it running. The start counts as done once the server has written its display number down
 * a pipe.
 */
#include "platform/testing/x_server_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace x_server_test
{
namespace
{
// Whether the X server of display :_number takes a connection on its local socket.
bool Listening(int _number)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(_number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = connect(socket_fd, reinterpret_cast<const sockaddr*>(&address),
                                  static_cast<socklen_t>(sizeof(address))) == 0;
    close(socket_fd);
    return answered;
}
} // namespace

own_server_c::own_server_c(const char* _variable) : variable(_variable)
{
    if (const char* given = std::getenv(_variable))
    {
        // "display pid", as the parent wrote it.
        const std::string text = given;
        display = text.substr(0, text.find(' '));
        pid = std::atoi(text.c_str() + text.find(' ') + 1);
        return;
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return;
    pid = fork();
    if (pid == 0)
    {
        // The server writes its display number on descriptor 3.
        dup2(pipe_fds[1], 3);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this close the parent would hold the pipe open itself, and the read below would wait
    // for ever if Xvfb died without writing a number.
    close(pipe_fds[1]);
    std::string number;
    char byte = 0;
    while (pid > 0 && read(pipe_fds[0], &byte, 1) == 1 && byte != '\n')
        number += byte;
    close(pipe_fds[0]);
    if (byte != '\n' || number.empty())
    {
        Stop();
        return;
    }
    display = ":" + number;
    owner = true;
    setenv(_variable, (display + " " + std::to_string(pid)).c_str(), 1);
}

own_server_c::~own_server_c()
{
    if (!owner)
        return;
    Stop();
    unsetenv(variable.c_str());
}

void own_server_c::EndAndWait() const
{
    // The server may be the child of another process, which waitpid cannot wait for, so the socket
    // refusing connections is what shows that it is gone.
    kill(pid, SIGKILL);
    const int number = std::atoi(display.c_str() + 1);
    while (Listening(number))
        usleep(10000);
}

void own_server_c::Stop()
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}
} // namespace x_server_test
