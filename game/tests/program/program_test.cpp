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
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();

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
    ASSERT_TRUE(WaitFor(60, [&] { return Log().find("  - Chyba dziala... :P\n") != std::string::npos; }))
        << Output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string pid = ReadFile(folder / "pid.txt");
    ASSERT_EQ(Shell("kill -TERM " + pid.substr(0, pid.find('\n'))), 0);
    ASSERT_TRUE(Ended(30));
    EXPECT_EQ(ExitCode(), 0) << Output();
    ExpectClosedLast();
}

// A request to end while the game-over picture shows (its loop reads no messages) still closes
// the program once the picture is over, instead of being dropped with the keys that waited.
TEST_F(program_test_c, TerminationDuringTheGameOverPictureClosesTheWindow)
{
    InstallContent(folder, "short");
    StartHeld("", "1");
    // Five seconds of level, then the picture, held one second into its three.
    ASSERT_TRUE(PlayUntilALevelShows(120)) << Log();
    ASSERT_TRUE(PlayUntilTheLevelEnds(10)) << Log();
    ASSERT_TRUE(gate->Steps(held_frames_per_second));
    std::string pid = ReadFile(folder / "pid.txt");
    ASSERT_EQ(Shell("kill -TERM " + pid.substr(0, pid.find('\n'))), 0);
    ASSERT_TRUE(gate->RunFree());
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();
    ExpectClosedLast();
}

// A whole short game: level 1 from the command line with five seconds on the clock and no
// creatures, so the clock runs out without the points; the game-over picture shows for three
// seconds, the high-score screen takes the score until Enter, and the menu follows.
TEST_F(program_test_c, LevelOneRunsOutToGameOverAndTheHighScores)
{
    InstallContent(folder, "short");
    std::filesystem::remove(folder / "highscore");
    StartHeld("", "1");
    std::string window;
    ASSERT_TRUE(PlayUntil(120, [&] { return !(window = FindWindow()).empty(); })) << Output();

    // The level, counted in frames of its clock, and three seconds of the picture; Enter before
    // the screen opens would be dropped with the messages that waited, so it goes once the screen
    // is surely up.
    ASSERT_TRUE(PlayUntilALevelShows(120)) << Log();
    const std::uint64_t level_start = gate->Frames();
    ASSERT_TRUE(PlayUntilTheLevelEnds(10)) << Log();
    // The level ends in the frame its clock has no whole second left: four seconds of its five.
    EXPECT_NEAR(static_cast<double>(gate->Frames() - level_start), 4.0 * held_frames_per_second, 3.0);
    ASSERT_TRUE(gate->Steps(held_frames_per_second * 7 / 2));
    EXPECT_FALSE(std::filesystem::exists(folder / "highscore"));
    ASSERT_EQ(Shell("xdotool key --window " + window + " Return"), 0);
    ASSERT_TRUE(PlayUntil(10, [&] { return std::filesystem::exists(folder / "highscore"); })) << Log();
    ASSERT_TRUE(gate->RunFree());
    EXPECT_EQ(std::filesystem::file_size(folder / "highscore"), 340u);
    // Then the menu, made now for the first time.
    if (x_screen_test::HaveScreenTools())
    {
        std::string why;
        EXPECT_TRUE(WaitForPage("main", why)) << why << Log();
    }

    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();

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

// ---- The HUD's digits on the screen ----------------------------------------------------------

// A digit model's outline as the HUD shows it: the axis-aligned boxes of its polygons, in model
// units, read from the content's LightWave object (big-endian IFF: points, then faces).
struct model_box_c
{
    float x0, y0, x1, y1;
};

std::uint32_t BigEndian(const std::string& _bytes, std::size_t _at, int _width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < _width; ++i)
        value = value << 8 | static_cast<std::uint8_t>(_bytes.at(_at + static_cast<std::size_t>(i)));
    return value;
}

std::vector<model_box_c> ReadModelBoxes(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<model_box_c> boxes;
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "LWO2") != 0)
        return boxes;
    std::vector<std::array<float, 2>> points;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = BigEndian(bytes, at + 4, 4), body = at + 8, end = body + size;
        if (end > bytes.size())
            break;
        if (id == "PNTS")
            for (std::size_t p = body; p + 12 <= end; p += 12)
            {
                std::array<float, 2> point;
                for (int axis = 0; axis < 2; ++axis)
                {
                    const std::uint32_t bits = BigEndian(bytes, p + 4 * static_cast<std::size_t>(axis), 4);
                    std::memcpy(&point[static_cast<std::size_t>(axis)], &bits, 4);
                }
                points.push_back(point);
            }
        else if (id == "POLS" && bytes.compare(body, 4, "FACE") == 0)
            for (std::size_t p = body + 4; p + 2 <= end;)
            {
                const std::uint32_t count = BigEndian(bytes, p, 2) & 0x3FF;
                p += 2;
                model_box_c box = {1e9f, 1e9f, -1e9f, -1e9f};
                for (std::uint32_t v = 0; v < count && p < end; ++v)
                {
                    std::uint32_t index = 0;
                    if (static_cast<std::uint8_t>(bytes[p]) == 0xFF)
                        index = BigEndian(bytes, p, 4) & 0xFFFFFF, p += 4;
                    else
                        index = BigEndian(bytes, p, 2), p += 2;
                    const auto& point = points.at(index);
                    box = {std::min(box.x0, point[0]), std::min(box.y0, point[1]), std::max(box.x1, point[0]),
                           std::max(box.y1, point[1])};
                }
                boxes.push_back(box);
            }
        at = end + (size & 1);
    }
    return boxes;
}

// Where the HUD camera (at the origin, looking along +z with the engine's default zoom of 3.2 and
// square pixels) puts a point of its view on a screen of _width by _height pixels.
constexpr float hud_zoom = 3.2f;

float ScreenX(float _x, float _z, int _width)
{
    const float aspect = 4.0f / (3.0f * hud_zoom);
    return (1.0f + _x / (aspect * _z)) * 0.5f * static_cast<float>(_width);
}

float ScreenY(float _y, float _z, int _height)
{
    return (1.0f - _y * hud_zoom / _z) * 0.5f * static_cast<float>(_height);
}

// One place of a HUD number: its digit models' centre in the HUD's view, their scale and colour.
struct digit_place_c
{
    float x, y, scale;
    bool blue;
};

// The screen pixels of one colour of digit: the lit digits stand out of the level behind them.
// The digits are drawn unlit in their full colours; the blue ones in a blue of full strength that a
// blue sky behind them never reaches.
bool DigitColoured(const BYTE* _rgb, bool _blue)
{
    const int r = _rgb[0], g = _rgb[1], b = _rgb[2];
    return _blue ? (b > 240 && r < 120 && g > r + 40 && g < 200) : (r > 150 && r > g + 80 && r > b + 80);
}

// Which digit a place shows: each of the ten models' outlines, drawn where the place is, against
// the coloured pixels around it, shifted by half pixels up to four either way for rounding; the best overlap
// wins.
struct digit_match_c
{
    int digit = -1;
    double overlap = 0.0;
    // The best overlap of any other digit.
    double runner_up = 0.0;
};

// _pixels are the top _rows of a screen of _width by _height pixels.
digit_match_c ReadDigit(const std::vector<BYTE>& _pixels, int _rows, int _width, int _height,
                        const std::vector<std::vector<model_box_c>>& _models, const digit_place_c& _place)
{
    constexpr float digit_z = 1.9f;
    constexpr int margin = 8, shift = 8;
    // The area every model of the place may cover.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& model : _models)
        for (const model_box_c& box : model)
        {
            x0 = std::min(x0, ScreenX(_place.x + _place.scale * box.x0, digit_z, _width));
            x1 = std::max(x1, ScreenX(_place.x + _place.scale * box.x1, digit_z, _width));
            y0 = std::min(y0, ScreenY(_place.y + _place.scale * box.y1, digit_z, _height));
            y1 = std::max(y1, ScreenY(_place.y + _place.scale * box.y0, digit_z, _height));
        }
    const int left = std::max(0, static_cast<int>(x0) - margin),
              right = std::min(_width, static_cast<int>(x1) + margin);
    const int top = std::max(0, static_cast<int>(y0) - margin),
              bottom = std::min(_rows, static_cast<int>(y1) + margin);
    auto seen = [&](int _x, int _y)
    { return DigitColoured(&_pixels[(static_cast<std::size_t>(_y) * _width + _x) * 3], _place.blue); };
    digit_match_c best;
    for (int digit = 0; digit < static_cast<int>(_models.size()); ++digit)
    {
        double overlap = 0.0;
        for (int dy = -shift; dy <= shift; ++dy)
            for (int dx = -shift; dx <= shift; ++dx)
            {
                std::size_t both = 0, either = 0;
                for (int y = top; y < bottom; ++y)
                    for (int x = left; x < right; ++x)
                    {
                        // The pixel's centre against the model's boxes.
                        const float px = static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(dx),
                                    py = static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(dy);
                        bool drawn = false;
                        for (const model_box_c& box : _models[static_cast<std::size_t>(digit)])
                            drawn =
                                drawn || (px >= ScreenX(_place.x + _place.scale * box.x0, digit_z, _width) &&
                                          px < ScreenX(_place.x + _place.scale * box.x1, digit_z, _width) &&
                                          py >= ScreenY(_place.y + _place.scale * box.y1, digit_z, _height) &&
                                          py < ScreenY(_place.y + _place.scale * box.y0, digit_z, _height));
                        const bool shown = seen(x, y);
                        both += drawn && shown;
                        either += drawn || shown;
                    }
                if (either)
                    overlap = std::max(overlap, static_cast<double>(both) / static_cast<double>(either));
            }
        if (overlap > best.overlap)
            best = {digit, overlap, best.overlap};
        else
            best.runner_up = std::max(best.runner_up, overlap);
    }
    return best;
}

// Level 1 with fifty seconds on the clock and no chickens (no egg takes time off it): a screenshot
// while it runs shows the score as six red zeros and the clock as 0 0 : t s in blue, ts the whole
// seconds left when the picture was taken.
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
    std::vector<std::vector<model_box_c>> red, blue;
    for (int digit = 0; digit < 10; ++digit)
    {
        red.push_back(ReadModelBoxes(folder / "hud" / "numbers" / "red" / (std::to_string(digit) + ".lwo")));
        blue.push_back(
            ReadModelBoxes(folder / "hud" / "numbers" / "blue" / (std::to_string(digit) + ".lwo")));
        ASSERT_FALSE(red.back().empty());
        ASSERT_FALSE(blue.back().empty());
    }
    StartHeld("", "1");
    std::string window;
    ASSERT_TRUE(PlayUntil(120, [&] { return !(window = FindWindow()).empty(); })) << Output();
    int width = 0, height = 0;
    ScreenSize(width, height);
    ASSERT_GT(width, 0);
    // The clock starts with the level's first picture; 37 frames of it later, 1.48 s have run.
    ASSERT_TRUE(PlayUntilALevelShows(120)) << Log();
    constexpr int frames_run = 37;
    ASSERT_TRUE(gate->Steps(frames_run));

    // The top quarter of the screen, where the numbers are.
    const int strip = height / 4;
    const std::vector<BYTE> pixels = x_screen_test::ScreenPixels({0, 0, width, strip});
    ASSERT_FALSE(pixels.empty());
    ASSERT_TRUE(gate->RunFree());
    // Another program's window shown meanwhile may cover the numbers.
    Shell("xdotool search --onlyvisible --name . > " + Quote(folder / "shown.txt") + " 2>/dev/null");
    const std::string shown = ReadFile(folder / "shown.txt");
    const bool covered = shown != window + "\n";

    // Escape to the menu, and Escape there ends the program.
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(WaitFor(60, [&] { return Count(Log(), "ESC Pressed\n") >= 1; })) << Log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << ReadFile(folder / "output.txt");
    // A picture that cannot show the numbers is no pass: the test fails and says why.
    ASSERT_FALSE(covered) << "another window is on the screen, over the numbers: " << shown;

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
    // The whole seconds left of fifty after 1.48 s.
    EXPECT_EQ(clock[2] * 10 + clock[3], level_seconds - 2);
}
} // namespace
