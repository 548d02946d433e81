// The tovrane3d program on an X server of its own that goes away while a level runs: the program
// must end by itself with an error, not hang on the dead connection, and not touch the window
// system after it is gone.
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

#include "game/tests/program/program_test_support.h"
#include "tools/testing/run_command.h"

namespace
{
using namespace program_test;

class display_loss_test_c : public program_run_c
{
protected:
    void SetUp() override
    {
        if (RunCommand("command -v Xvfb").empty() || RunCommand("command -v xdotool").empty())
            GTEST_SKIP() << "Xvfb or xdotool missing";
        program_run_c::SetUp();
    }

    void TearDown() override
    {
        const std::string server = ReadFile(folder / "xvfb_pid.txt");
        program_run_c::TearDown();
        if (std::atoi(server.c_str()) > 0)
            kill(std::atoi(server.c_str()), SIGKILL);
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

    bool WindowShown() const
    {
        const std::string pid = ReadFile(folder / "pid.txt");
        return !pid.empty() && !RunCommand("DISPLAY=" + Display() + " xdotool search --onlyvisible --pid " +
                                           pid.substr(0, pid.find('\n')) + " --name '^Tovrane3D$'")
                                    .empty();
    }
};

// The program ends its own way, with its code for a lost display, after taking its parts down; the
// player is told why.
TEST_F(display_loss_test_c, TheProgramEndsWithAnErrorWhenItsServerGoesAway)
{
    ASSERT_TRUE(StartServer()) << ReadFile(folder / "xvfb.txt");
    expectedExitCode = display_lost_exit_code;
    Launch("DISPLAY=" + Display() + " LIBGL_ALWAYS_SOFTWARE=1", "1");
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return WindowShown(); })) << Output();
    // Some frames of the level first.
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return Log().find("First Level:\n") != std::string::npos; }))
        << Log();

    kill(std::atoi(ReadFile(folder / "xvfb_pid.txt").c_str()), SIGTERM);
    ASSERT_TRUE(Ended(hang_seconds)) << "the program still runs without its display";
    EXPECT_NE(Output().find("The connection to the display was lost."), std::string::npos) << Output();
    const std::string log = Log();
    EXPECT_EQ(log.find("App Closed Successfully"), std::string::npos) << log;
    const std::string last = "The connection to the display was lost.\n";
    ASSERT_GE(log.size(), last.size()) << log;
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}
} // namespace
