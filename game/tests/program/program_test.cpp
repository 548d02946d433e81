// The tovrane3d program end to end on the test run's X display (skipped without one): it opens a
// window covering the screen in its menu, plays a short game through to the high scores, shows
// the HUD's digits, and Escape sent through the X server ends it cleanly.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/program/hud_digits_support.h"
#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

// The program starts in its menu: a window covering the screen shows the page "main" with every
// button captioned, and Escape sent through the X server ends the program cleanly.
TEST_F(program_test_c, StartsInTheMenuCoveringTheScreenAndEndsOnEscape)
{
    Start();
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();

    ASSERT_EQ(Shell("xdotool getwindowgeometry --shell " + window + " > " + Quote(folder / "geometry.txt")),
              0)
        << Output() << ReadFile(folder / "exit_code.txt");
    std::string geometry = ReadFile(folder / "geometry.txt");
    int screen_width = 0, screen_height = 0;
    ScreenSize(screen_width, screen_height);
    EXPECT_NE(geometry.find("X=0\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Y=0\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("WIDTH=" + std::to_string(screen_width) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=" + std::to_string(screen_height) + "\n"), std::string::npos) << geometry;

    if (x_screen_test::HaveScreenTools())
    {
        std::string why;
        EXPECT_TRUE(WaitForPage("main", why)) << why << Log();
    }

    // Sent to the window itself: the keyboard focus may be elsewhere while other tests run.
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(hang_seconds)) << Log();

    std::string log = Log();
    EXPECT_EQ(log.rfind("- Inicjalizacja Calosci\n", 0), 0u) << log;
    EXPECT_NE(log.find("Key Pressed: 27\nESC Pressed\n"), std::string::npos);
    EXPECT_EQ(log.find("Menu Is NULL"), std::string::npos) << log;
    EXPECT_EQ(log.find("Menu sie skisilo"), std::string::npos) << log;
    ExpectClosedLast();
}

// A request to end (SIGTERM, as a desktop session sends at logout) closes the window like the
// close button does, with the same last log line.
TEST_F(program_test_c, TerminationClosesTheWindow)
{
    Start();
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    ASSERT_TRUE(
        WaitFor(hang_seconds, [&] { return Log().find("  - Chyba dziala... :P\n") != std::string::npos; }))
        << Output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string pid = ReadFile(folder / "pid.txt");
    ASSERT_EQ(Shell("kill -TERM " + pid.substr(0, pid.find('\n'))), 0);
    ASSERT_TRUE(Ended(hang_seconds));
    ExpectClosedLast();
}

// A request to end while the game-over picture shows (its loop reads no messages) still closes
// the program once the picture is over, instead of being dropped with the keys that waited.
TEST_F(program_test_c, TerminationDuringTheGameOverPictureClosesTheWindow)
{
    InstallContent(folder, "short");
    Start("", "1");
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return Log().find("First Level:\n") != std::string::npos; }))
        << Log();
    // Five seconds of level (its clock shows), then three of the picture (it has gone). A frame
    // lasts at least its step in real time, so the picture shows for three seconds or more.
    int width = 0, height = 0;
    ScreenSize(width, height);
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return HudClockShown(ReadScreenNow(width, height)); })) << Log();
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return !HudClockShown(ReadScreenNow(width, height)); })) << Log();
    std::string pid = ReadFile(folder / "pid.txt");
    ASSERT_EQ(Shell("kill -TERM " + pid.substr(0, pid.find('\n'))), 0);
    ASSERT_TRUE(Ended(hang_seconds)) << Log();
    ExpectClosedLast();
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
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return Log().find("First Level:\n") != std::string::npos; }))
        << Log();

    // Five seconds of level (its clock shows until they are over) and three of the picture; Enter
    // during either does nothing, and Enter on the high-score screen saves the table, so it goes
    // once a second from the level's end until the table is there.
    int width = 0, height = 0;
    ScreenSize(width, height);
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return HudClockShown(ReadScreenNow(width, height)); })) << Log();
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return !HudClockShown(ReadScreenNow(width, height)); })) << Log();
    EXPECT_FALSE(std::filesystem::exists(folder / "highscore"));
    ASSERT_TRUE(WaitFor(hang_seconds,
                        [&]
                        {
                            Shell("xdotool key --window " + window + " Return");
                            std::this_thread::sleep_for(std::chrono::seconds(1));
                            return std::filesystem::exists(folder / "highscore");
                        }))
        << Log();
    EXPECT_EQ(std::filesystem::file_size(folder / "highscore"), 340u);
    // Then the menu, made now for the first time.
    if (x_screen_test::HaveScreenTools())
    {
        std::string why;
        EXPECT_TRUE(WaitForPage("main", why)) << why << Log();
    }

    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(hang_seconds)) << Log();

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
          "- LevelTime: 5\n", "- LevelPoints: 600\n", "Key Pressed: 13\n", "Key Pressed: 27\nESC Pressed\n",
          "App Closed Successfully\n"})
    {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
    EXPECT_EQ(log.find("Can't Load GameOver Pic"), std::string::npos);
    EXPECT_EQ(log.find("Menu Is NULL"), std::string::npos) << log;
}

// Level 1 with fifty seconds on the clock and no chickens (no egg takes time off it): a screenshot
// while it runs shows the score as six red zeros and the clock as 0 0 : t s in blue, ts the seconds
// left when the picture was taken.
TEST_F(program_test_c, TheHudShowsTheScoreAndTheClockAsItsDigitModels)
{
    if (!x_screen_test::HaveScreenTools())
        GTEST_SKIP() << "no xwd or ImageMagick";
    InstallContent(folder, "short");
    constexpr int level_seconds = 50;
    {
        // A later line of a key replaces what an earlier one set.
        std::ofstream settings(folder / "Level1" / "Settings.zvk", std::ios::app);
        settings << "LevelTime " << level_seconds << "\r\n";
        std::ofstream counts(folder / "Level1" / "Chickens.zvk");
        counts << "FatWalking 0\r\nFatFlying 0\r\nSlimWalking 0\r\nSlimFlying 0\r\n";
    }
    std::vector<std::vector<model_box_c>> red;
    for (int digit = 0; digit < 10; ++digit)
    {
        red.push_back(ReadModelBoxes(folder / "hud" / "numbers" / "red" / (std::to_string(digit) + ".lwo")));
        ASSERT_FALSE(red.back().empty());
    }
    const std::vector<std::vector<model_box_c>> blue = BlueDigitModels(folder);
    ASSERT_EQ(blue.size(), 10u);
    Start("", "1");
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return Log().find("First Level:\n") != std::string::npos; }))
        << Log();
    int width = 0, height = 0;
    ScreenSize(width, height);
    ASSERT_GT(width, 0);
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return HudClockShown(ReadScreenNow(width, height)); })) << Log();
    WaitForFrames(30);
    // The top quarter of the screen, where the numbers are.
    const int strip = height / 4;
    const std::vector<BYTE> pixels = x_screen_test::ScreenPixels({0, 0, width, strip});
    ASSERT_FALSE(pixels.empty());
    // The level still ran when the picture was taken.
    const bool running = HudClockShown(ReadScreenNow(width, height));
    // Another program's window shown meanwhile may cover the numbers.
    Shell("xdotool search --onlyvisible --name . > " + Quote(folder / "shown.txt") + " 2>/dev/null");
    const std::string shown = ReadFile(folder / "shown.txt");
    const bool covered = shown != window + "\n";

    // Escape to the menu, and Escape there ends the program.
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(WaitFor(hang_seconds, [&] { return Count(Log(), "ESC Pressed\n") >= 1; })) << Log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(hang_seconds)) << Log();
    // A picture that cannot show the numbers is no pass: the test fails and says why.
    ASSERT_FALSE(covered) << "another window is on the screen, over the numbers: " << shown;
    ASSERT_TRUE(running) << "the level had ended when the screen was read";

    const float score_x[6] = {-0.75f, -0.68f, -0.61f, -0.54f, -0.47f, -0.40f};
    for (float x : score_x)
    {
        const digit_match_c match = ReadDigit(pixels, strip, width, height, red, {x, 0.55f, 0.7f, false});
        EXPECT_EQ(match.digit, 0) << "score place at " << x;
        EXPECT_GT(match.overlap, 0.9) << "score place at " << x;
        EXPECT_GT(match.overlap, match.runner_up + 0.15) << "score place at " << x;
    }
    const float clock_x[4] = {0.52f, 0.59f, 0.68f, 0.75f};
    int clock[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        const digit_match_c match =
            ReadDigit(pixels, strip, width, height, blue, {clock_x[i], 0.55f, 0.7f, true});
        clock[i] = match.digit;
        EXPECT_GT(match.overlap, 0.9) << "clock place " << i;
        EXPECT_GT(match.overlap, match.runner_up + 0.15) << "clock place " << i;
    }
    EXPECT_EQ(clock[0], 0);
    EXPECT_EQ(clock[1], 0);
    // Whole seconds left of fifty: the picture came before the level's end.
    const int seconds_left = clock[2] * 10 + clock[3];
    EXPECT_LE(seconds_left, level_seconds);
    EXPECT_GT(seconds_left, 0);
}
} // namespace
