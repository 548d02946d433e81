// The tovrane3d program on an X server of its own that goes away while a level runs: the program
// must end by itself with an error, not hang on the dead connection.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/tests/game_content_support.h"
#include "game/win_main.h"
#include "platform/testing/frame_gate_test.h"
#include "tools/testing/run_command.h"

namespace
{
std::string ReadText(const std::filesystem::path& _path)
{
    std::ifstream in(_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quoted(const std::filesystem::path& _path)
{
    return "'" + _path.string() + "'";
}

bool Wait(double _seconds, const auto& _ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (_ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return _ready();
}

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
            const std::string pid = ReadText(folder / file);
            if (!pid.empty() && std::atoi(pid.c_str()) > 0)
                kill(std::atoi(pid.c_str()), SIGKILL);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A server of the test's own, on a display number the server picks itself.
    bool StartServer()
    {
        const std::string command = "cd " + Quoted(folder) +
                                    " && (Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "
                                    "3> display.txt > xvfb.txt 2>&1 & echo $! > xvfb_pid.txt) ";
        if (std::system(command.c_str()) != 0)
            return false;
        return Wait(10.0, [&] { return ReadText(folder / "display.txt").find('\n') != std::string::npos; });
    }

    std::string Display() const
    {
        const std::string number = ReadText(folder / "display.txt");
        return ":" + number.substr(0, number.find('\n'));
    }

    void StartGame()
    {
        const std::string command =
            "cd " + Quoted(folder) + " && (DISPLAY=" + Display() +
            " XDG_CONFIG_HOME=" + Quoted(folder / "config") +
            " LIBGL_ALWAYS_SOFTWARE=1 TOVRANE_MESSAGE_BOX=stderr TOVRANE_FRAME_STEP_MS=40 "
            "TOVRANE_FRAME_GATE=" +
            Quoted(gate.Path()) + " " + TOVRANE3D_BINARY +
            " 1 > output.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > exit_code.txt) &";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    bool WindowShown() const
    {
        const std::string pid = ReadText(folder / "pid.txt");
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
    ASSERT_TRUE(StartServer()) << ReadText(folder / "xvfb.txt");
    StartGame();
    // The level loaded (its creatures listed), then a second of it.
    for (int frame = 0;
         ReadText(folder / "CorvisseDebug.txt").find("First Level:\n  - ") == std::string::npos; ++frame)
        ASSERT_TRUE(frame < 3000 && gate.Step()) << ReadText(folder / "output.txt");
    ASSERT_TRUE(gate.Steps(25)) << ReadText(folder / "output.txt");
    ASSERT_TRUE(WindowShown());

    kill(std::atoi(ReadText(folder / "xvfb_pid.txt").c_str()), SIGTERM);
    ASSERT_TRUE(gate.RunFree());
    ASSERT_TRUE(Wait(30.0, [&] { return !ReadText(folder / "exit_code.txt").empty(); }))
        << "the program still runs without its display";
    // The program's own code for a lost display, and no sanitizer report: the game's parts went
    // before the window system they use.
    EXPECT_EQ(std::atoi(ReadText(folder / "exit_code.txt").c_str()), display_lost_exit_code)
        << ReadText(folder / "output.txt");
    EXPECT_EQ(ReadText(folder / "output.txt").find("Sanitizer"), std::string::npos)
        << ReadText(folder / "output.txt");
    EXPECT_NE(ReadText(folder / "output.txt").find("The connection to the display was lost."),
              std::string::npos)
        << ReadText(folder / "output.txt");
}
} // namespace
