// The tovrane3d program on an X server of its own that goes away while a level runs, and the
// program's end on a server that went away unseen: the program must end by itself with the code of
// a lost display, not hang on the dead connection or end as if the player had closed it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "game/tests/game_content_support.h"
#include "game/tests/program/program_test_support.h"
#include "game/win_main.h"
#include "platform/testing/frame_gate_test.h"
#include "platform/testing/x_server_test.h"
#include "tools/testing/run_command.h"

namespace
{
using program_test::HeldEnvironment;
using program_test::Quote;
using program_test::ReadFile;
using program_test::WaitFor;

class display_loss_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (RunCommand("command -v Xvfb").empty() || RunCommand("command -v xdotool").empty())
            GTEST_SKIP() << "Xvfb or xdotool missing";
        folder = std::filesystem::temp_directory_path() /
                 ("tovrane_display_loss_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder / "config");
        InstallContent(folder);
    }

    void TearDown() override
    {
        for (const char* file : {"pid.txt", "xvfb_pid.txt"})
        {
            const std::string pid = ReadFile(folder / file);
            if (!pid.empty() && std::atoi(pid.c_str()) > 0)
                kill(std::atoi(pid.c_str()), SIGKILL);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A server of the test's own, on a display number the server picks itself.
    bool StartServer()
    {
        const std::string command = "cd " + Quote(folder) +
                                    " && (Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "
                                    "3> display.txt > xvfb.txt 2>&1 & echo $! > xvfb_pid.txt) ";
        if (std::system(command.c_str()) != 0)
            return false;
        return WaitFor(10.0,
                       [&] { return ReadFile(folder / "display.txt").find('\n') != std::string::npos; });
    }

    std::string Display() const
    {
        const std::string number = ReadFile(folder / "display.txt");
        return ":" + number.substr(0, number.find('\n'));
    }

    void StartGame()
    {
        const std::string command =
            "cd " + Quote(folder) + " && (DISPLAY=" + Display() +
            " XDG_CONFIG_HOME=" + Quote(folder / "config") +
            " LIBGL_ALWAYS_SOFTWARE=1 TOVRANE_MESSAGE_BOX=stderr " + HeldEnvironment(gate.Path()) + " " +
            TOVRANE3D_BINARY +
            " 1 > output.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > exit_code.txt) &";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    bool WindowShown() const
    {
        const std::string pid = ReadFile(folder / "pid.txt");
        return !pid.empty() && !RunCommand("DISPLAY=" + Display() + " xdotool search --onlyvisible --pid " +
                                           pid.substr(0, pid.find('\n')) + " --name '^Tovrane3D$'")
                                    .empty();
    }

    std::filesystem::path folder;
    // The program's frames, held by the test so that the server goes while the level runs, however
    // slow the machine.
    frame_gate_test::frame_gate_c gate{
        (std::filesystem::temp_directory_path() / ("tovrane_display_loss_gate_" + std::to_string(getpid())))
            .string()};
};

TEST_F(display_loss_test_c, TheProgramEndsWithAnErrorWhenItsServerGoesAway)
{
    ASSERT_TRUE(StartServer()) << ReadFile(folder / "xvfb.txt");
    StartGame();
    // The level loaded (its creatures listed), then a second of it.
    for (int frame = 0;
         ReadFile(folder / "CorvisseDebug.txt").find("First Level:\n  - ") == std::string::npos; ++frame)
        ASSERT_TRUE(frame < 3000 && gate.Step()) << ReadFile(folder / "output.txt");
    ASSERT_TRUE(gate.Steps(program_test::held_frames_per_second)) << ReadFile(folder / "output.txt");
    ASSERT_TRUE(WindowShown());

    kill(std::atoi(ReadFile(folder / "xvfb_pid.txt").c_str()), SIGTERM);
    ASSERT_TRUE(gate.RunFree());
    ASSERT_TRUE(WaitFor(30.0, [&] { return !ReadFile(folder / "exit_code.txt").empty(); }))
        << "the program still runs without its display";
    // The program's own code for a lost display, and no sanitizer report: the game's parts went
    // before the window system they use.
    EXPECT_EQ(std::atoi(ReadFile(folder / "exit_code.txt").c_str()), display_lost_exit_code)
        << ReadFile(folder / "output.txt");
    EXPECT_EQ(ReadFile(folder / "output.txt").find("Sanitizer"), std::string::npos)
        << ReadFile(folder / "output.txt");
    EXPECT_NE(ReadFile(folder / "output.txt").find("The connection to the display was lost."),
              std::string::npos)
        << ReadFile(folder / "output.txt");
    // It ended its own way: the game released, then its last line in the log, written only after
    // that. A process ended from inside the display's error handler never writes it, and its parts
    // would go after the window system they use.
    const std::string log = ReadFile(folder / "CorvisseDebug.txt");
    const std::string last = "The connection to the display was lost.\n";
    ASSERT_GE(log.size(), last.size()) << log;
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}

// Opens the game's window on the server, ends the server without anything noticing, and closes the
// window as the player would.
[[noreturn]] void CloseAfterUnseenLoss(const x_server_test::own_server_c& _server)
{
    setenv("DISPLAY", _server.Display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    HWND window = nullptr;
    if (!InitWindow(GetModuleHandleA(nullptr), SW_SHOW, window))
        std::_Exit(5);
    SyncWithDisplay();
    _server.EndAndWait();
    WindowProc(window, WM_CLOSE, 0, 0);
    std::_Exit(6);
}

// The display may go while the program takes the game down, after the last message came in: the
// program still ends with the code of a lost display.
TEST(display_loss_end_test, ALossFirstSeenWhileEndingEndsWithItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    x_server_test::own_server_c server("TOVRANE_TEST_ENDING_SERVER");
    if (!server.Running())
        GTEST_SKIP() << "no Xvfb";
    EXPECT_EXIT(CloseAfterUnseenLoss(server), testing::ExitedWithCode(display_lost_exit_code),
                "The connection to the display was lost");
}
} // namespace
