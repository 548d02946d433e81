// Level 1 played end to end on the test run's X display (skipped without one): the view held by
// mouse moves on the place where the walking chickens stop to throw, the first walker let through,
// then the shotgun fired at each walker that stands there. Chickens fall and score, eggs splat on
// the screen, and the sanitizers report nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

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

// The level time of the test content that starts the walkers on the aim line.
constexpr int level_seconds = 30;

class creature_program_test_c : public screen_program_test_c
{
protected:
    void SetUp() override
    {
        screen_program_test_c::SetUp();
        if (IsSkipped())
            return;
        InstallContent(folder, "aim_line");
        std::filesystem::remove(folder / "highscore");
    }
};

TEST_F(creature_program_test_c, ShootingChickensScoresAndTheirEggsSplat)
{
    StartHeld("", "1");
    ASSERT_TRUE(PlayUntil(120, [&] { return Log().find("First Level:\n") != std::string::npos; })) << Log();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Output();
    int width = 0, height = 0;
    ScreenSize(width, height);
    // The loading picture's progress bar has the yolk's colour: the count starts on the level's
    // own picture, with its clock.
    ASSERT_TRUE(PlayUntilALevelShows(60)) << "the loading picture stayed";
    const std::uint64_t level_start = gate->Frames();
    const std::size_t before = YolkPixels(ReadScreenNow(width, height).pixels);

    // The first walker is let through: it stops on the line and its egg splats on the screen (and
    // takes 5 s off the level's clock). The walkers that follow are shot as they stand on the line.
    std::size_t most = before;
    const int shots =
        ShootHeld(level_start, level_seconds - 10,
                  [&](const screen_c& _screen)
                  {
                      most = std::max(most, YolkPixels(_screen.pixels));
                      return most <= before + 200 &&
                             gate->Frames() - level_start < level_seconds / 2 * held_frames_per_second;
                  });
    EXPECT_GT(shots, 0) << "nothing came to the crosshair";

    // The level ends by its clock, the game-over picture shows for three seconds, and then Enter on
    // the high scores saves the table (Enter during the level or the picture does nothing).
    int frame = 0;
    ASSERT_TRUE(PlayUntil(60,
                          [&]
                          {
                              if (++frame % held_frames_per_second == 0)
                                  Shell("xdotool key --window " + window + " Return");
                              return std::filesystem::exists(folder / "highscore");
                          }))
        << Log();
    ASSERT_TRUE(gate->RunFree());
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(60)) << Log();

    const std::string output = Output();
    EXPECT_EQ(ExitCode(), 0) << output;
    EXPECT_GT(BestScore(ReadFile(folder / "highscore")), 0u) << Log();
    EXPECT_GT(most, before + 200) << "yolk pixels before " << before << ", at most " << most;
}
} // namespace
