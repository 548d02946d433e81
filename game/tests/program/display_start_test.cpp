// The tovrane3d program started where it cannot show its window: with no display named, on a
// display that takes each connection and closes it, and on a display that takes the connection but
// never answers. Every time it must say "Can't Create Window" and what the display did, and end
// with exit code 1 by itself: not run unseen, wait for the display for ever, or die on the way out.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/tests/game_content_support.h"
#include "game/tests/program/program_test_support.h"

namespace
{
using program_test::Quote;
using program_test::ReadFile;
using program_test::WaitFor;

class display_start_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("tovrane_display_start_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder / "config");
        InstallContent(folder);
    }

    void TearDown() override
    {
        const std::string pid = ReadFile(folder / "pid.txt");
        if (!pid.empty() && std::atoi(pid.c_str()) > 0 && ReadFile(folder / "exit_code.txt").empty())
        {
            kill(std::atoi(pid.c_str()), SIGKILL);
            // The shell that waits for it writes its exit code into the folder: the folder goes after.
            WaitFor(30.0, [&] { return !ReadFile(folder / "exit_code.txt").empty(); });
        }
        if (listener >= 0)
        {
            // Wakes a thread that takes connections.
            shutdown(listener, SHUT_RDWR);
            if (server.joinable())
                server.join();
            close(listener);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Starts the program in the test folder with no display named but by _set (words for env: more
    // variables to unset, then to set) and waits for it to end, with a bound that only a
    // program that hangs or runs on unseen reaches.
    bool RunToTheEnd(const std::string& _unset, const std::string& _set)
    {
        const std::string command =
            "cd " + Quote(folder) + " && (env -u DISPLAY -u WAYLAND_DISPLAY " + "-u SDL_VIDEODRIVER " +
            _unset + " XDG_CONFIG_HOME=" + Quote(folder / "config") + " " + _set + " " + TOVRANE3D_BINARY +
            " > output.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > exit_code.txt) &";
        if (std::system(command.c_str()) != 0)
            return false;
        return WaitFor(60.0, [&] { return !ReadFile(folder / "exit_code.txt").empty(); });
    }

    // A display of the test's own that takes connections and never answers: a listening socket in
    // the abstract namespace where the X library looks first for display :N, on the first number
    // that nothing else holds. It leaves no file behind, and it goes when the test closes it.
    int SilentDisplay()
    {
        for (int number = 4000; number < 4100; ++number)
        {
            listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (listener < 0)
                return -1;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                listen(listener, 4) == 0)
                return number;
            close(listener);
            listener = -1;
        }
        return -1;
    }

    // The silent display, made to take every connection and close it at once.
    int ClosingDisplay()
    {
        const int number = SilentDisplay();
        if (number >= 0)
            server = std::thread(
                [this]
                {
                    for (int connection; (connection = accept(listener, nullptr, nullptr)) >= 0;)
                        close(connection);
                });
        return number;
    }

    // Starts the program on display :_number of the test's own and expects it to end by itself with
    // exit code 1, saying that it cannot create its window and what the display did (_said).
    void ExpectEndOnDisplay(int _number, const std::string& _said)
    {
        ASSERT_GE(_number, 0) << "no display number free";
        const std::string display = ":" + std::to_string(_number);
        ASSERT_TRUE(RunToTheEnd("-u TOVRANE_MESSAGE_BOX", "DISPLAY=" + display)) << "the program still runs\n"
                                                                                 << Output();
        EXPECT_EQ(ExitCode(), 1) << Output();
        EXPECT_NE(Output().find("Can't Create Window"), std::string::npos) << Output();
        EXPECT_NE(Output().find("the display " + display + " " + _said), std::string::npos) << Output();
        EXPECT_EQ(Output().find("Sanitizer"), std::string::npos) << Output();
    }

    std::string Output() { return ReadFile(folder / "output.txt"); }
    int ExitCode() { return std::atoi(ReadFile(folder / "exit_code.txt").c_str()); }

    std::filesystem::path folder;
    int listener = -1;
    std::thread server;
};

TEST_F(display_start_test_c, NoDisplayNamedSaysSoAndEnds)
{
    ASSERT_TRUE(RunToTheEnd("", "")) << "the program still runs with no display named\n" << Output();
    EXPECT_EQ(ExitCode(), 1) << Output();
    EXPECT_NE(Output().find("Can't Create Window"), std::string::npos) << Output();
    EXPECT_NE(Output().find("no display is named"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Sanitizer"), std::string::npos) << Output();
}

// The message box must not wait for the silent display either: no TOVRANE_MESSAGE_BOX here.
TEST_F(display_start_test_c, ADisplayThatNeverAnswersSaysSoAndEnds)
{
    ExpectEndOnDisplay(SilentDisplay(), "did not answer within 5 seconds");
}

// The start is asked again for a few seconds; the last attempt may still be under way when they are
// up, and its thread must not meet the libraries' exit handlers.
TEST_F(display_start_test_c, ADisplayThatClosesEachConnectionSaysSoAndEnds)
{
    ExpectEndOnDisplay(ClosingDisplay(), "refused or closed the connection");
}
} // namespace
