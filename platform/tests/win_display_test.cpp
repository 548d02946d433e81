// The window layer against displays that fail it: one that is not named, one where nothing listens,
// one that takes each connection and closes it, one that takes the connection and never answers,
// and an X server that goes away under open windows. Each case runs in a process of its own (SDL's
// video starts once per process); the displays are the test's own, so every outcome is forced.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/x_server_test.h"
#include "platform/win/win_entry.h"
#include "platform/win/win_window.h"

namespace
{
LRESULT CALLBACK_Plain(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    return DefWindowProcA(_window, _message, _wparam, _lparam);
}

// A small window of a class of its own (registered on first use).
HWND SmallWindow()
{
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = CALLBACK_Plain;
    window_class.lpszClassName = "display test";
    RegisterClassA(&window_class);
    return CreateWindowExA(0, "display test", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
}

// The abstract socket name the X library tries first for display :_number.
sockaddr_un DisplayAddress(int _number, socklen_t& _length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(_number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    _length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

bool AnswersOn(int _number)
{
    socklen_t length = 0;
    const sockaddr_un address = DisplayAddress(_number, length);
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(socket_fd);
    return answered;
}

// A display of the test's own on the first free number from _first: it listens, and takes each
// connection and closes it at once when _close_each is set. A test process that re-runs the test
// for a case in a process of its own finds the number in the environment and serves nothing.
class fake_display_c
{
public:
    fake_display_c(const char* _variable, int _first, bool _close_each)
    {
        if (const char* given = std::getenv(_variable))
        {
            number = std::atoi(given);
            return;
        }
        for (int candidate = _first; candidate < _first + 100 && number < 0; ++candidate)
        {
            listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = 0;
            const sockaddr_un address = DisplayAddress(candidate, length);
            if (bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                listen(listener, 8) == 0)
                number = candidate;
            else
                close(listener);
        }
        if (number < 0)
            return;
        setenv(_variable, std::to_string(number).c_str(), 1);
        variable = _variable;
        if (_close_each)
            server = std::thread(
                [this]
                {
                    for (int connection; (connection = accept(listener, nullptr, nullptr)) >= 0;)
                        close(connection);
                });
    }

    ~fake_display_c()
    {
        if (variable.empty())
            return;
        // Wakes the accepting thread.
        shutdown(listener, SHUT_RDWR);
        if (server.joinable())
            server.join();
        close(listener);
        unsetenv(variable.c_str());
    }

    std::string Name() const { return ":" + std::to_string(number); }

    int number = -1;

private:
    int listener = -1;
    std::string variable;
    std::thread server;
};

// Starts the window on _display (null: none named) in this process and ends it: 0 with a window,
// 1 without one, 2 without one and with the start left waiting for the display.
[[noreturn]] void ExitWithStartOutcome(const char* _display)
{
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    if (_display != nullptr)
        setenv("DISPLAY", _display, 1);
    else
        unsetenv("DISPLAY");
    const HWND window = SmallWindow();
    std::fflush(nullptr);
    std::_Exit(window != nullptr ? 0 : VideoStartLeftWaiting() ? 2 : 1);
}

// The video start says what the display did; only a display that never answered leaves the start
// waiting.
TEST(win_display_test, TheStartSaysWhatTheDisplayDid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithStartOutcome(nullptr), testing::ExitedWithCode(1),
                "Video start failed: no display is named");

    fake_display_c closing("TOVRANE_TEST_CLOSING_DISPLAY", 4200, true);
    ASSERT_GE(closing.number, 0) << "no display number free";
    // An attempt begun just before the time is up, however slow the machine, is waited for: only a
    // display that never answers leaves the start waiting.
    EXPECT_EXIT(ExitWithStartOutcome(closing.Name().c_str()), testing::ExitedWithCode(1),
                "Video start failed: the display " + closing.Name() + " refused or closed the connection");

    fake_display_c silent("TOVRANE_TEST_SILENT_DISPLAY", 4300, false);
    ASSERT_GE(silent.number, 0) << "no display number free";
    EXPECT_EXIT(ExitWithStartOutcome(silent.Name().c_str()), testing::ExitedWithCode(2),
                "Video start failed: the display " + silent.Name() + " did not answer within 5 seconds");

    // The first number above the silent one where nothing listens.
    int nobody = silent.number + 1;
    while (AnswersOn(nobody))
        ++nobody;
    const std::string nobody_name = ":" + std::to_string(nobody);
    EXPECT_EXIT(ExitWithStartOutcome(nobody_name.c_str()), testing::ExitedWithCode(1),
                "Video start failed: nothing listens on the display " + nobody_name);
}

// Writes to a connection whose other end is closed after the video system was asked to start, and
// ends with 0 when the write only failed.
[[noreturn]] void ExitAfterWriteToClosedConnection()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    SmallWindow();
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        std::_Exit(3);
    close(pair[1]);
    const char byte = 0;
    const bool failed = write(pair[0], &byte, 1) < 0 && errno == EPIPE;
    std::_Exit(failed ? 0 : 4);
}

// A display connection the server closed must not end the program when the X library writes to it.
TEST(win_display_test, AWriteToAClosedConnectionDoesNotEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitAfterWriteToClosedConnection(), testing::ExitedWithCode(0), "");
}

int WinMainThatOpensAWindow(HINSTANCE, HINSTANCE, char*, int)
{
    return SmallWindow() != nullptr ? 0 : 1;
}

// Runs the program entry on _display and ends the process as a program does after it returns; an
// exit handler that runs turns the code into 3.
[[noreturn]] void ExitThroughTheEntry(const char* _display)
{
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", _display, 1);
    std::atexit([] { std::_Exit(3); });
    char name[] = "display test";
    char* arguments[] = {name, nullptr};
    std::exit(CallWinMain(1, arguments, WinMainThatOpensAWindow));
}

// A video start left waiting inside the X library must not meet the libraries' exit handlers: the
// program ends with its code and without them.
TEST(win_display_test, NoExitHandlerRunsWhileAStartWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake_display_c silent("TOVRANE_TEST_SILENT_ENTRY_DISPLAY", 4400, false);
    ASSERT_GE(silent.number, 0) << "no display number free";
    EXPECT_EXIT(ExitThroughTheEntry(silent.Name().c_str()), testing::ExitedWithCode(1), "did not answer");
}

enum class loss_case_e
{
    // The loss is seen by the message pump; then every window call that can wait is made.
    SEEN_BY_THE_PUMP,
    // Nothing notices the loss before the program ends: tearing the windows down does.
    SEEN_WHILE_ENDING,
};

// Opens two shown windows on the server, ends the server, and goes on as the case says; ends the
// process with 0 when every call returned. A call that waits for the lost server for ever is ended
// by the alarm (a bound no working call comes near).
[[noreturn]] void ExitAfterLoss(const x_server_test::own_server_c& _server, loss_case_e _case)
{
    alarm(60);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", _server.Display().c_str(), 1);
    HWND first = SmallWindow(), second = SmallWindow();
    if (first == nullptr || second == nullptr)
        std::_Exit(5);
    ShowWindow(first, SW_SHOW);
    ShowWindow(second, SW_SHOW);
    SyncWithDisplay();
    _server.EndAndWait();
    if (_case == loss_case_e::SEEN_WHILE_ENDING)
        std::exit(DisplayConnectionLost() ? 6 : 0);
    // The pump finds the loss and asks the windows to close; what came before is passed over.
    MSG message{};
    for (bool closing = false; !closing;)
    {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE)
            closing = message.message == WM_CLOSE;
        else
            SyncWithDisplay();
    }
    if (!DisplayConnectionLost())
        std::_Exit(7);
    ShowWindow(first, SW_HIDE);
    ShowWindow(first, SW_SHOW);
    SetWindowPos(first, HWND_TOPMOST, 10, 10, 100, 100, SWP_SHOWWINDOW);
    SetWindowPos(first, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 32;
    ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    ChangeDisplaySettingsA(nullptr, 0);
    DefWindowProcA(first, WM_CLOSE, 0, 0);
    if (IsWindow(first) || CreateWindowExA(0, "display test", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                           nullptr, nullptr) != nullptr)
        std::_Exit(8);
    DestroyWindow(second);
    std::exit(IsWindow(second) ? 9 : 0);
}

// Runs the case in a process of its own on a server of the test's own.
void ExpectNoWaitAfterLoss(loss_case_e _case)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    x_server_test::own_server_c server("TOVRANE_TEST_LOST_SERVER");
    if (!server.Running())
        GTEST_SKIP() << "no Xvfb";
    EXPECT_EXIT(ExitAfterLoss(server, _case), testing::ExitedWithCode(0),
                "The connection to the display was lost");
}

// Once the X server is gone, no window call waits for it, whichever call first finds it gone.
TEST(win_display_test, NoWindowCallWaitsForALostServer)
{
    ExpectNoWaitAfterLoss(loss_case_e::SEEN_BY_THE_PUMP);
}

TEST(win_display_test, EndingAfterAnUnseenLossDoesNotWaitForTheServer)
{
    ExpectNoWaitAfterLoss(loss_case_e::SEEN_WHILE_ENDING);
}
} // namespace
