// The tovrane3d program end to end on the test run's X display (skipped without one): it opens a
// window covering the screen, runs frames, and Escape sent through the X server ends it cleanly.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/tests/game_content_support.h"

namespace
{
bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

std::string ReadFile(const std::filesystem::path& _path)
{
    std::ifstream in(_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Shell(const std::string& _command)
{
    return std::system(_command.c_str());
}

std::string Quote(const std::filesystem::path& _path)
{
    return "'" + _path.string() + "'";
}

// Waits up to _seconds for _ready to hold.
template <typename ready_t> bool WaitFor(double _seconds, ready_t _ready)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (_ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return _ready();
}

std::size_t Count(const std::string& _text, const std::string& _part)
{
    std::size_t count = 0;
    for (std::size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1))
        ++count;
    return count;
}

class program_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        folder = std::filesystem::temp_directory_path() /
                 ("tovrane_program_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder / "config");
        InstallContent(folder);
    }

    void TearDown() override
    {
        // A program left running by a failed check goes now.
        std::string pid = ReadFile(folder / "pid.txt");
        if (!pid.empty() && !std::filesystem::exists(folder / "exit_code.txt"))
            Shell("kill " + pid.substr(0, pid.find('\n')) + " 2>/dev/null");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Starts the program in the test folder with its own registry; its exit code lands in
    // exit_code.txt, its output in output.txt.
    void Start(const std::string& _environment = "", const std::string& _arguments = "")
    {
        std::string command = "cd " + Quote(folder) + " && (XDG_CONFIG_HOME=" + Quote(folder / "config") +
                              " TOVRANE_MESSAGE_BOX=stderr " + _environment + " " + TOVRANE3D_BINARY + " " +
                              _arguments +
                              " > output.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > exit_code.txt) &";
        ASSERT_EQ(Shell(command), 0);
    }

    bool Ended(double _seconds)
    {
        return WaitFor(_seconds, [&] { return !ReadFile(folder / "exit_code.txt").empty(); });
    }

    // The program's window, found by its process (the windows of tests running beside this one do
    // not count); empty until it shows.
    std::string FindWindow()
    {
        std::string pid = ReadFile(folder / "pid.txt");
        pid = pid.substr(0, pid.find('\n'));
        if (pid.empty() ||
            Shell("xdotool search --all --onlyvisible --pid " + pid + " --name '^Tovrane3D$' > " +
                  Quote(folder / "window.txt") + " 2>/dev/null") != 0)
            return "";
        std::string window = ReadFile(folder / "window.txt");
        return window.substr(0, window.find('\n'));
    }

    int ExitCode() { return std::atoi(ReadFile(folder / "exit_code.txt").c_str()); }

    std::string Log() { return ReadFile(folder / "CorvisseDebug.txt"); }

    std::filesystem::path folder;
};

TEST_F(program_test_c, CoversTheScreenRunsFramesAndEndsOnEscape)
{
    Start();
    // Found by the program's process, so the windows of tests running beside this one do not count.
    std::string window;
    auto find_window = [&]
    {
        std::string pid = ReadFile(folder / "pid.txt");
        pid = pid.substr(0, pid.find('\n'));
        if (pid.empty() ||
            Shell("xdotool search --all --onlyvisible --pid " + pid + " --name '^Tovrane3D$' > " +
                  Quote(folder / "window.txt") + " 2>/dev/null") != 0)
            return false;
        window = ReadFile(folder / "window.txt");
        window = window.substr(0, window.find('\n'));
        return !window.empty();
    };
    ASSERT_TRUE(WaitFor(60, find_window)) << ReadFile(folder / "output.txt");

    // The frames run: each one in the menu state without a menu writes its line.
    ASSERT_TRUE(WaitFor(60, [&] { return Count(Log(), "Menu Is NULL!!!\n") >= 5; })) << Log();

    ASSERT_EQ(Shell("xdotool getwindowgeometry --shell " + window + " > " + Quote(folder / "geometry.txt")),
              0)
        << ReadFile(folder / "output.txt") << ReadFile(folder / "exit_code.txt")
        << Log().substr(Log().size() - 200);
    std::string geometry = ReadFile(folder / "geometry.txt");
    ASSERT_EQ(Shell("xdotool getdisplaygeometry > " + Quote(folder / "screen.txt")), 0);
    std::istringstream screen(ReadFile(folder / "screen.txt"));
    int screen_width = 0, screen_height = 0;
    screen >> screen_width >> screen_height;
    EXPECT_NE(geometry.find("X=0\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Y=0\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("WIDTH=" + std::to_string(screen_width) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=" + std::to_string(screen_height) + "\n"), std::string::npos) << geometry;

    // Sent to the window itself: the keyboard focus may be elsewhere while other tests run.
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << ReadFile(folder / "output.txt");

    std::string log = Log();
    EXPECT_EQ(log.rfind("- Inicjalizacja Calosci\n", 0), 0u) << log;
    EXPECT_NE(log.find("Key Pressed: 27\nESC Pressed\n"), std::string::npos);
    const std::string last = "App Closed Successfully\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// A request to end (SIGTERM, as a desktop session sends at logout) closes the window like the
// close button does, with the same last log line.
TEST_F(program_test_c, TerminationClosesTheWindow)
{
    Start();
    ASSERT_TRUE(WaitFor(60, [&] { return Count(Log(), "Menu Is NULL!!!\n") >= 1; }))
        << ReadFile(folder / "output.txt");
    std::string pid = ReadFile(folder / "pid.txt");
    ASSERT_EQ(Shell("kill -TERM " + pid.substr(0, pid.find('\n'))), 0);
    ASSERT_TRUE(Ended(30));
    EXPECT_EQ(ExitCode(), 0) << ReadFile(folder / "output.txt");
    std::string log = Log();
    const std::string last = "App Closed Successfully\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// A whole short game: level 1 from the command line with five seconds on the clock and no
// creatures, so the clock runs out without the points; the game-over picture shows for three
// seconds, the high-score screen takes the score until Enter, and the menu follows.
TEST_F(program_test_c, LevelOneRunsOutToGameOverAndTheHighScores)
{
    InstallContent(folder, "short");
    std::filesystem::remove(folder / "highscore");
    Start("", "1");
    std::string window;
    ASSERT_TRUE(WaitFor(60, [&] { return !(window = FindWindow()).empty(); }))
        << ReadFile(folder / "output.txt");
    ASSERT_TRUE(WaitFor(120, [&] { return Log().find("First Level:\n") != std::string::npos; })) << Log();
    const auto loaded = std::chrono::steady_clock::now();

    // Five seconds of level and three of the picture; Enter before the screen opens would be
    // dropped with the messages that waited, so it goes once the screen is surely up.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    EXPECT_FALSE(std::filesystem::exists(folder / "highscore"));
    EXPECT_EQ(Count(Log(), "Menu Is NULL!!!\n"), 0u) << Log();
    ASSERT_EQ(Shell("xdotool key --window " + window + " Return"), 0);
    ASSERT_TRUE(WaitFor(60, [&] { return Count(Log(), "Menu Is NULL!!!\n") >= 1; })) << Log();
    EXPECT_GE(std::chrono::steady_clock::now() - loaded, std::chrono::seconds(8));
    EXPECT_TRUE(std::filesystem::exists(folder / "highscore"));
    EXPECT_EQ(std::filesystem::file_size(folder / "highscore"), 340u);

    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << ReadFile(folder / "output.txt");

    // The game's own lines, in order.
    const std::string log = Log();
    std::size_t at = 0;
    for (const char* line :
         {"- Inicjalizacja Calosci\n", "  - Chyba dziala... :P\n", "Objects In Level1 File: \n",
          "- Reading Starting Locations For Walking Chickens: Level1\\WalkingStartingLocations.zvk\n",
          "- Reading Starting Locations For Flying Chickens: Level1\\FlyingStartingLocations.zvk\n",
          "- Reading Hiding Locations For Walking Chickens: Level1\\WalkingHidingLocations.zvk\n",
          "- Reading Rooster Starting Locations: Level1\\RoosterStartingPositions.zvk\n",
          "- Reading Rooster Destinations: Level1\\RoosterDestinations.zvk\n",
          "First Level:\n  - 0 SlimFastFlying\n  - 1 SlimFastWalking\n  - 1 SlowFatFlying\n  - 2 "
          "SlowFatWalking\n"
          "  - 1 Rooster\n",
          "- LevelTime: 5\n", "- LevelPoints: 1000\n", "Key Pressed: 13\n", "Menu Is NULL!!!\n",
          "Key Pressed: 27\nESC Pressed\n", "App Closed Successfully\n"})
    {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
    EXPECT_EQ(log.find("Can't Load GameOver Pic"), std::string::npos);
}
} // namespace
