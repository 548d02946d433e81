// The HUD in its colours at every heading, on the test run's X display (skipped without one or
// without xwd and ImageMagick): each level started on its own, the view turned as a player's mouse
// turns it, in steps over the level's whole heading range (levels 3 and 4 the whole circle, and
// again after the quick turn round). At each step the radar's ring, the last shell, the clock's
// dial and the weapon show as they did at the starting heading, in their own colours; in level 1,
// whose walking chickens come straight at the player, an egg's splat shows its yolk at each step.
// The HUD light turns against the view, and the HUD's models are shown at small scales: neither
// may dim them. Level 1's series is kept in the build tree (hud/level1_*.png).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "game/game.h"
#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

// Where a point of the HUD scene (its camera at the origin, unturned, with the default zoom) shows
// on a 4:3 screen.
struct hud_point_c
{
    float x, y, z;

    int X(int _width) const
    {
        return static_cast<int>(std::lround(_width / 2.0 * (1.0 + 0.75 * camera_c::default_zoom * x / z)));
    }
    int Y(int _height) const
    {
        return static_cast<int>(std::lround(_height / 2.0 * (1.0 - camera_c::default_zoom * y / z)));
    }
    // A length of the HUD scene at this depth, in pixels of the screen's height.
    double Pixels(float _length, int _height) const
    {
        return _height / 2.0 * camera_c::default_zoom * _length / z;
    }
};

// A splat's yolk: strong orange-yellow, unlike the sky, grass, hay, chickens and the brass of the
// shells.
bool Yolk(const std::array<int, 3>& _colour)
{
    return _colour[0] > 240 && _colour[1] > 170 && _colour[1] < 215 && _colour[2] < 60;
}

// A pixel of a splat over the HUD: its yolk or its full white.
bool Splat(const std::array<int, 3>& _colour)
{
    return Yolk(_colour) || std::min({_colour[0], _colour[1], _colour[2]}) > 235;
}

// A colour read where a splat covers too much of a part to read it.
constexpr std::array<int, 3> covered = {-1000, -1000, -1000};

// The median colour, channel by channel, of the pixels of a rectangle that lie at a distance of
// _inner to _outer pixels from (_x, _y), leaving out a splat's pixels; covered when a splat takes
// more than half of them.
std::array<int, 3> PartColour(const screen_c& _screen, int _left, int _top, int _right, int _bottom, int _x,
                              int _y, double _inner, double _outer)
{
    std::array<std::vector<int>, 3> channels;
    std::size_t all = 0;
    for (int y = std::max(_top, 0); y < std::min(_bottom, _screen.height); ++y)
        for (int x = std::max(_left, 0); x < std::min(_right, _screen.width); ++x)
        {
            const double distance = std::hypot(x - _x, y - _y);
            if (distance < _inner || distance > _outer)
                continue;
            ++all;
            const auto colour = _screen.At(x, y);
            if (Splat(colour))
                continue;
            for (int c = 0; c < 3; ++c)
                channels[c].push_back(colour[c]);
        }
    if (all == 0 || channels[0].size() * 2 < all)
        return covered;
    std::array<int, 3> median{};
    for (int c = 0; c < 3; ++c)
    {
        std::nth_element(channels[c].begin(), channels[c].begin() + channels[c].size() / 2,
                         channels[c].end());
        median[c] = channels[c][channels[c].size() / 2];
    }
    return median;
}

// A ring of _inner to _outer pixels around (_x, _y).
std::array<int, 3> RingColour(const screen_c& _screen, int _x, int _y, double _inner, double _outer)
{
    const int reach = static_cast<int>(std::ceil(_outer));
    return PartColour(_screen, _x - reach, _y - reach, _x + reach + 1, _y + reach + 1, _x, _y, _inner,
                      _outer);
}

// A rectangle.
std::array<int, 3> BoxColour(const screen_c& _screen, int _left, int _top, int _right, int _bottom)
{
    return PartColour(_screen, _left, _top, _right, _bottom, _left, _top, 0.0, 1e9);
}

std::string Text(const std::array<int, 3>& _colour)
{
    return std::to_string(_colour[0]) + "," + std::to_string(_colour[1]) + "," + std::to_string(_colour[2]);
}

// One part of the HUD: where its colour is read, and whether the colour is its own.
struct hud_part_c
{
    const char* name;
    std::function<std::array<int, 3>(const screen_c&)> read;
    std::function<bool(const std::array<int, 3>&)> own;
};

std::vector<hud_part_c> HudParts()
{
    // The radar: a ring of 0.045 to 0.049 HUD units around its centre, 0.62 ahead (the layout of
    // the HUD and of its content).
    const hud_point_c radar{-0.173f, -0.113f, 0.62f};
    // The last of the six shells, loaded with the shotgun in hand: its red body 0.015 wide.
    const hud_point_c shell{0.225f, -0.15f, 0.6f};
    // The clock's dial: its rim, 0.04 across, 1.9 ahead.
    const hud_point_c clock{0.44f, 0.54f, 1.9f};
    return {
        {"radar ring",
         [=](const screen_c& _s)
         {
             return RingColour(_s, radar.X(_s.width), radar.Y(_s.height), radar.Pixels(0.0459f, _s.height),
                               radar.Pixels(0.0481f, _s.height));
         },
         [](const std::array<int, 3>& _c) { return _c[1] > _c[0] + 60 && _c[1] > _c[2] + 40; }},
        {"shell",
         [=](const screen_c& _s)
         {
             const int x = shell.X(_s.width), y = shell.Y(_s.height);
             const int half = static_cast<int>(shell.Pixels(0.006f, _s.height));
             return BoxColour(_s, x - half, y - 2 * half, x + half, y + half);
         },
         [](const std::array<int, 3>& _c)
         { return _c[0] > 150 && _c[0] > _c[1] + 100 && _c[0] > _c[2] + 100; }},
        {"clock dial",
         [=](const screen_c& _s)
         {
             return RingColour(_s, clock.X(_s.width), clock.Y(_s.height), clock.Pixels(0.033f, _s.height),
                               clock.Pixels(0.039f, _s.height));
         },
         [](const std::array<int, 3>& _c) { return _c[2] > 150 && _c[2] > _c[0] + 60; }},
        // The shotgun's right barrel, held low on the right; it sways a little while idle.
        {"weapon",
         [](const screen_c& _s)
         {
             return BoxColour(_s, _s.width * 552 / 1024, _s.height * 600 / 768, _s.width * 592 / 1024,
                              _s.height * 630 / 768);
         },
         [](const std::array<int, 3>& _c) {
             return std::max({_c[0], _c[1], _c[2]}) > 50 && _c[2] >= _c[0] && _c[2] >= _c[1];
         }},
    };
}

// How far a part may stray from its colour at the starting heading (the largest channel
// difference): the weapon sways and the backgrounds show through the edges of the rings.
constexpr int tolerance = 45;

class hud_program_test_c : public screen_program_test_c
{
protected:
    void SetUp() override
    {
        screen_program_test_c::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(shots);
    }

    // Starts the game in a level and waits until it runs with the shotgun in hand: the HUD's clock
    // shows. The look at the starting heading is the reference. The levels last long enough for
    // every step whatever the eggs take off their clocks, and their walking chickens come straight
    // at the player (in level 1 an egg is waited for at every step).
    void StartLevel(int _level)
    {
        prefix = "level" + std::to_string(_level) + "_";
        // The pictures of an earlier run of this level go.
        for (const auto& entry : std::filesystem::directory_iterator(shots))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                std::filesystem::remove(entry.path());
        InstallContent(folder, "hud");
        StartHeld("", std::to_string(_level));
        ScreenSize(width, height);
        ASSERT_TRUE(PlayUntilALevelShows(120)) << Log();
        ASSERT_TRUE(gate->Steps(held_frames_per_second * 3 / 2));
        parts = HudParts();
        // A look where no splat covers a part.
        EXPECT_TRUE(PlayUntil(30,
                              [&]
                              {
                                  reference = ReadScreenNow(width, height);
                                  return std::none_of(parts.begin(), parts.end(),
                                                      [&](const hud_part_c& _part)
                                                      { return _part.read(reference) == covered; });
                              }));
        seenParts.assign(parts.size(), 0);
        for (const hud_part_c& part : parts)
        {
            const auto colour = part.read(reference);
            EXPECT_TRUE(part.own(colour))
                << "level " << _level << ", " << part.name << " at the starting heading: " << Text(colour);
        }
    }

    // Turns the view by _pixels of pointer motion to the right of the middle (negative: left): the
    // next frame turns it and the one after puts the pointer back in the middle.
    screen_c TurnBy(int _pixels)
    {
        MovePointer(_pixels, 0, width, height);
        EXPECT_TRUE(gate->Steps(2));
        return ReadScreenNow(width, height);
    }

    // Checks each part against the reference; _where says where the view looks.
    void CheckParts(const screen_c& _screen, const std::string& _where)
    {
        ASSERT_FALSE(_screen.pixels.empty()) << _where;
        ++looks;
        bool failed = false;
        for (std::size_t i = 0; i < parts.size(); ++i)
        {
            const auto seen = parts[i].read(_screen), expected = parts[i].read(reference);
            if (seen == covered)
                continue;
            ++seenParts[i];
            failed = failed || Distance(seen, expected) > tolerance;
            EXPECT_LE(Distance(seen, expected), tolerance)
                << _where << ", " << parts[i].name << ": " << Text(seen) << ", at the start "
                << Text(expected);
        }
        // A look that fails is kept for a person to see.
        if (failed)
            Keep(prefix + "failed_" + std::to_string(looks), _screen);
    }

    // Each part was seen, not covered by a splat, at a good share of the looks (the walkers coming
    // straight at the player throw often, and a splat may lie over the weapon for a second or two).
    void ExpectPartsSeen(const std::string& _name)
    {
        for (std::size_t i = 0; i < parts.size(); ++i)
            EXPECT_GT(seenParts[i] * 3, looks) << _name << ", " << parts[i].name << ": seen at "
                                               << seenParts[i] << " of " << looks << " looks";
    }

    // Whether the view looks the same way in two looks: the band of the horizon, where the level's
    // trees stand, barely changes.
    static bool Still(const screen_c& _before, const screen_c& _after)
    {
        if (_before.pixels.empty() || _after.pixels.size() != _before.pixels.size())
            return false;
        std::size_t changed = 0, all = 0;
        for (int y = _after.height * 2 / 5; y < _after.height * 3 / 5; y += 2)
            for (int x = 0; x < _after.width; x += 2, ++all)
                changed += Distance(_before.At(x, y), _after.At(x, y)) > 40;
        return changed * 20 < all;
    }

    std::size_t YolkPixels(const screen_c& _screen) { return CountPixels(_screen, 0.0, 0.0, 1.0, 1.0, Yolk); }

    // Keeps a screen as shots/<_name>.png.
    void Keep(const std::string& _name, const screen_c& _screen)
    {
        KeepScreen(_screen, shots / (_name + ".png"));
    }

    // Ends the game from the level: Escape to the menu, Escape again to quit.
    void Quit()
    {
        ASSERT_TRUE(gate->RunFree());
        Shell("xdotool key Escape");
        std::string why;
        EXPECT_TRUE(WaitForPage("main", why)) << why << Log();
        Shell("xdotool key Escape");
        ASSERT_TRUE(Ended(60)) << Log();
        EXPECT_EQ(ExitCode(), 0) << Output();
        ExpectClosedLast();
        const std::string output = Output();
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }

    const std::filesystem::path shots =
        std::filesystem::path(TOVRANE_PLAYTHROUGH_SHOTS).parent_path() / "hud";
    int width = 0, height = 0;
    screen_c reference;
    std::vector<hud_part_c> parts;
    std::vector<std::size_t> seenParts;
    std::size_t looks = 0;
    // The names of this level's pictures begin so.
    std::string prefix;
};

// A turn of the view by one pixel of pointer motion: two radians over the window's width.
double Radians(int _pixels, int _width)
{
    return 2.0 * _pixels / _width;
}

// Levels 1 and 2: the view turns from its right limit to its left one.
class hud_limited_level_test_c : public hud_program_test_c, public ::testing::WithParamInterface<int>
{
};

TEST_P(hud_limited_level_test_c, TheHudKeepsItsColoursFromTheRightLimitToTheLeft)
{
    const int level = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLevel(level));
    const std::string name = "level " + std::to_string(level);
    // Far to the right, past the limit where the view stops.
    screen_c screen;
    for (int i = 0; i < 4; ++i)
        screen = TurnBy(width / 3);
    const screen_c right = screen;
    // Steps of a sixth of a radian to the left, from the right limit to the left one and a step on.
    const int step = width / 12;
    const int steps =
        static_cast<int>(std::ceil((game_c::yaw_leftmost - game_c::yaw_rightmost) / Radians(step, width))) +
        1;
    for (int i = 0; i <= steps; ++i)
    {
        const std::string where =
            name + ", " + std::to_string(Radians(step, width) * i) + " rad left of the right limit";
        if (level == 1)
        {
            // An egg's splat at every step: it shows its yolk until it slides off the screen, and
            // the walkers keep throwing.
            EXPECT_TRUE(PlayUntil(30,
                                  [&]
                                  {
                                      screen = ReadScreenNow(width, height);
                                      return YolkPixels(screen) > 150;
                                  }))
                << where << ": no splat showed its yolk";
            Keep(prefix + (i < 10 ? "0" : "") + std::to_string(i), screen);
        }
        ASSERT_NO_FATAL_FAILURE(CheckParts(screen, where));
        if (i < steps)
            screen = TurnBy(-step);
    }
    // The view has turned: the horizon looks otherwise at the left limit.
    EXPECT_FALSE(Still(right, screen)) << name;
    ExpectPartsSeen(name);
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Levels, hud_limited_level_test_c, ::testing::Values(1, 2));

// Levels 3 and 4: the view turns the whole circle, and again after the quick turn round.
class hud_open_level_test_c : public hud_program_test_c, public ::testing::WithParamInterface<int>
{
};

TEST_P(hud_open_level_test_c, TheHudKeepsItsColoursAllRoundAndAfterTheTurnRound)
{
    const int level = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLevel(level));
    const std::string name = "level " + std::to_string(level);
    const int step = width / 8;
    const int steps = static_cast<int>(std::ceil(2.0 * M_PI / Radians(step, width)));
    screen_c screen = ReadScreenNow(width, height);
    int turns = 0;
    for (const char* phase : {"", " after the turn round"})
    {
        for (int i = 0; i <= steps; ++i)
        {
            const screen_c before = screen;
            screen = TurnBy(step);
            turns += Still(before, screen) ? 0 : 1;
            ASSERT_NO_FATAL_FAILURE(CheckParts(
                screen, name + phase + ", " + std::to_string(Radians(step, width) * (i + 1)) + " rad right"));
        }
        if (*phase == 0)
        {
            // The quick turn round: half a turn in half a second.
            Shell("xdotool key space");
            ASSERT_TRUE(gate->Steps(held_frames_per_second * 3 / 2));
        }
    }
    // The view turned at most steps (where it looks over an even sky or ground it may not seem to).
    EXPECT_GT(turns, steps) << name;
    ExpectPartsSeen(name);
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Levels, hud_open_level_test_c, ::testing::Values(3, 4));
} // namespace
