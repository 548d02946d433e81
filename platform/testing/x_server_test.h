// An X server of a test's own (Xvfb on a display number it picks itself), for tests that end the
// server under a program. A test that runs a case in a process of its own (a death test that runs
// the test again) finds the server in the environment instead of starting another.
#pragma once

#include <string>
#include <sys/types.h>

namespace x_server_test
{
class own_server_c
{
public:
    // Starts the server, or takes the one a parent process named in the variable _variable.
    explicit own_server_c(const char* _variable);
    // Ends the server this object started.
    ~own_server_c();
    own_server_c(const own_server_c&) = delete;
    own_server_c& operator=(const own_server_c&) = delete;

    // False when Xvfb could not be started.
    bool Running() const { return !display.empty(); }
    // The display name (":N").
    const std::string& Display() const { return display; }
    // Ends the server and returns once its socket takes no more connections.
    void EndAndWait() const;

private:
    void Stop();

    std::string variable;
    std::string display;
    pid_t pid = -1;
    bool owner = false;
};
} // namespace x_server_test
