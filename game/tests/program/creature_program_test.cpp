// Level 1 played end to end on the test run's X display (skipped without one): the view held by
// mouse moves on the line where the walking chickens come, the shotgun fired about once a second
// for the level's twenty seconds. Chickens fall and score, eggs splat on the screen, and the
// sanitizers report nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/game_content_support.h"
#include "platform/x_screen_test.h"

namespace
{
std::string ReadFile(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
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

// The pixels of a splat's yolk: strong orange-yellow, unlike the sky, grass, hay, chickens and the
// brass of the shells.
std::size_t YolkPixels(const std::vector<BYTE>& _rgb)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 2 < _rgb.size(); i += 3)
    {
        const int r = _rgb[i], g = _rgb[i + 1], b = _rgb[i + 2];
        count += r > 240 && g > 170 && g < 215 && b < 60;
    }
    return count;
}

// The best score in a high-score file: five entries of a 64-byte name and a 32-bit score.
std::uint32_t BestScore(const std::string& _table)
{
    std::uint32_t best = 0;
    for (std::size_t at = 64; at + 4 <= _table.size(); at += 68)
    {
        std::uint32_t score = 0;
        for (int b = 3; b >= 0; --b)
            score = score << 8 | static_cast<std::uint8_t>(_table[at + static_cast<std::size_t>(b)]);
        best = std::max(best, score);
    }
    return best;
}

class creature_program_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "no X display";
        if (!x_screen_test::HaveScreenTools())
            GTEST_SKIP() << "no xwd or ImageMagick";
        folder = std::filesystem::temp_directory_path() /
                 ("tovrane_creatures_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder / "config");
        InstallContent(folder, "aim_line");
        std::filesystem::remove(folder / "highscore");
    }

    void TearDown() override
    {
        if (folder.empty())
            return;
        std::string pid = ReadFile(folder / "pid.txt");
        if (!pid.empty() && !std::filesystem::exists(folder / "exit_code.txt"))
            Shell("kill " + pid.substr(0, pid.find('\n')) + " 2>/dev/null");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Log() { return ReadFile(folder / "CorvisseDebug.txt"); }

    std::filesystem::path folder;
};

TEST_F(creature_program_test_c, ShootingChickensScoresAndTheirEggsSplat)
{
    const std::string command =
        "cd " + Quote(folder) + " && (XDG_CONFIG_HOME=" + Quote(folder / "config") +
        " TOVRANE_MESSAGE_BOX=stderr " + TOVRANE3D_BINARY +
        " 1 > output.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > exit_code.txt) &";
    ASSERT_EQ(Shell(command), 0);
    std::string window;
    ASSERT_TRUE(WaitFor(60,
                        [&]
                        {
                            std::string pid = ReadFile(folder / "pid.txt");
                            pid = pid.substr(0, pid.find('\n'));
                            if (pid.empty() || Shell("xdotool search --all --onlyvisible --pid " + pid +
                                                     " --name '^Tovrane3D$' > " +
                                                     Quote(folder / "window.txt") + " 2>/dev/null") != 0)
                                return false;
                            window = ReadFile(folder / "window.txt");
                            window = window.substr(0, window.find('\n'));
                            return !window.empty();
                        }))
        << ReadFile(folder / "output.txt");
    ASSERT_TRUE(WaitFor(120, [&] { return Log().find("First Level:\n") != std::string::npos; })) << Log();
    const auto loaded = std::chrono::steady_clock::now();

    ASSERT_EQ(Shell("xdotool getdisplaygeometry > " + Quote(folder / "screen.txt")), 0);
    std::istringstream screen(ReadFile(folder / "screen.txt"));
    int width = 0, height = 0;
    screen >> width >> height;
    ASSERT_GT(width, 0);
    const RECT whole{0, 0, width, height};
    const std::size_t before = YolkPixels(x_screen_test::ScreenPixels(whole));

    // Each move turns the view by twice the pointer's offset from the centre over the screen's
    // size, and the game puts the pointer back: one move down aims below the horizon, at the bodies
    // of the walkers that come straight at the player and stop to throw about 19.4 units out,
    // standing on the ground 6 units below the view.
    const int down = static_cast<int>(std::lround(0.26 * height / 2.0));
    ASSERT_EQ(
        Shell("xdotool mousemove " + std::to_string(width / 2) + " " + std::to_string(height / 2 + down)), 0);

    // The shotgun's six shells, then a reload: about a shot a second, stopping before the clock
    // runs out so that no click reaches the high-score screen.
    std::size_t most = before;
    while (std::chrono::steady_clock::now() - loaded < std::chrono::seconds(18))
    {
        Shell("xdotool click 1");
        most = std::max(most, YolkPixels(x_screen_test::ScreenPixels(whole)));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }

    // Twenty seconds of level, three of the game-over picture, then Enter on the high scores.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    ASSERT_EQ(Shell("xdotool key --window " + window + " Return"), 0);
    ASSERT_TRUE(WaitFor(60, [&] { return std::filesystem::exists(folder / "highscore"); })) << Log();
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(WaitFor(60, [&] { return !ReadFile(folder / "exit_code.txt").empty(); })) << Log();

    const std::string output = ReadFile(folder / "output.txt");
    EXPECT_EQ(std::atoi(ReadFile(folder / "exit_code.txt").c_str()), 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_GT(BestScore(ReadFile(folder / "highscore")), 0u) << Log();
    EXPECT_GT(most, before + 200) << "yolk pixels before " << before << ", at most " << most;
}
} // namespace
