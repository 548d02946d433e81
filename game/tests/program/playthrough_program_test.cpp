// The whole game played through on the test run's X display (skipped without one or without xwd
// and ImageMagick), as a player would with the real pointer and keyboard through xdotool, on
// twenty-second levels that ask for no points: the menu, "Startgame", shots at the chickens that
// come straight ahead in level 1, the four levels each ended by its clock, the congratulations, a
// typed name in the high scores, the credits, the high-score table, a smaller screen and "quit".
// The screen is kept at each step in the build tree (playthrough/*.png) for a person to look at.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

constexpr double level_seconds = 20.0;
constexpr const char* typed_name = "Konstantyn";

bool Yellow(const std::array<int, 3>& _colour)
{
    return _colour[0] > 200 && _colour[1] > 140 && _colour[2] < 100;
}

// The score's digits: strong red, unlike any sky behind them (the clock's are HudBlue).
bool HudRed(const std::array<int, 3>& _colour)
{
    return _colour[0] > 180 && _colour[1] < 90 && _colour[2] < 90;
}

// How far to the right white text reaches in a band of the screen, from its left edge (pixels).
int WhiteExtent(const screen_c& _screen, double _left, double _top, double _right, double _bottom)
{
    int extent = 0;
    for (int y = static_cast<int>(_top * _screen.height); y < static_cast<int>(_bottom * _screen.height); ++y)
        for (int x = static_cast<int>(_left * _screen.width); x < static_cast<int>(_right * _screen.width);
             ++x)
            if (White(_screen.At(x, y)))
                extent = std::max(extent, x - static_cast<int>(_left * _screen.width) + 1);
    return extent;
}

class playthrough_program_test_c : public screen_program_test_c
{
protected:
    void SetUp() override
    {
        screen_program_test_c::SetUp();
        if (IsSkipped())
            return;
        InstallContent(folder, "playthrough");
        std::filesystem::remove(folder / "highscore");
        std::filesystem::create_directories(shots);
    }

    // Reads the screen and keeps it as shots/<_name>.png.
    screen_c Keep(const std::string& _name) { return Keep(_name, ReadScreen()); }

    // Keeps a screen read before as shots/<_name>.png.
    screen_c Keep(const std::string& _name, const screen_c& screen)
    {
        KeepScreen(screen, shots / (_name + ".png"));
        return screen;
    }

    // A picture of the content as RGB rows (ImageMagick reads it).
    screen_c ReadPicture(const std::filesystem::path& _path)
    {
        screen_c picture;
        const std::filesystem::path raw = folder / "picture.ppm";
        if (Shell("convert " + Quote(_path) + " -depth 8 ppm:" + Quote(raw)) != 0)
            return picture;
        std::ifstream in(raw, std::ios::binary);
        std::string magic;
        int top = 0;
        in >> magic >> picture.width >> picture.height >> top;
        in.get();
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
        in.read(reinterpret_cast<char*>(picture.pixels.data()),
                static_cast<std::streamsize>(picture.pixels.size()));
        if (magic != "P6" || top != 255 || !in)
            picture.pixels.clear();
        return picture;
    }

    // A level while it runs, looking level: its sky at the top, between the score's red digits at
    // the top left and the clock's blue digits at the top right.
    void CheckLevel(const screen_c& _screen, int _level)
    {
        const std::string name = "level " + std::to_string(_level);
        ASSERT_FALSE(_screen.pixels.empty()) << name;
        // The top of the view looks about twenty degrees up, into the upper half of the sky box's
        // front face: the colour there, give or take its clouds and the scene's light.
        const screen_c face = ReadPicture(folder / ("Level" + std::to_string(_level)) /
                                          ("niebo_przod_" + std::to_string(_level) + ".png"));
        ASSERT_FALSE(face.pixels.empty()) << name;
        const auto expected = MedianColour(face, 0, 0, face.width, face.height / 2);
        const auto sky =
            MedianColour(_screen, _screen.width * 2 / 5, 0, _screen.width * 3 / 5, _screen.height / 20);
        EXPECT_LE(Distance(sky, expected), 60)
            << name << ": sky " << sky[0] << "," << sky[1] << "," << sky[2] << ", the sky box's "
            << expected[0] << "," << expected[1] << "," << expected[2];
        // Six digits of score in a strip of a tenth of the height over the left third, four of the
        // clock (and its dial) over the right fifth.
        const std::size_t area = static_cast<std::size_t>(_screen.width * _screen.height / 30);
        const std::size_t red = CountPixels(_screen, 0.0, 0.0, 1.0 / 3.0, 0.1, HudRed);
        const std::size_t blue = CountPixels(_screen, 0.75, 0.0, 1.0, 0.1, HudBlue);
        EXPECT_GT(red, area / 20) << name;
        EXPECT_LT(red, area / 2) << name;
        EXPECT_GT(blue, area / 40) << name;
        EXPECT_LT(blue, area / 2) << name;
        // Nowhere else: the middle of the top strip has neither.
        EXPECT_LT(CountPixels(_screen, 0.4, 0.0, 0.6, 0.1, HudRed), area / 200) << name;
    }

    bool WaitForHighScores(double _seconds)
    {
        return WaitFor(_seconds, [&] { return HighScoresShown(ReadScreen()); });
    }

    // How far the name of a row of the table reaches to the right.
    static int NameExtent(const screen_c& _screen, int _row)
    {
        const double y = 0.3 + 0.1 * _row;
        return WhiteExtent(_screen, 0.4, y, 0.645, y + 0.08);
    }

    const std::filesystem::path shots = TOVRANE_PLAYTHROUGH_SHOTS;
    std::string window;
};

TEST_F(playthrough_program_test_c, TheWholeGameFromTheMenuToQuit)
{
    // The menus run free; the levels are played a frame at a time, so that the level's clock
    // counts the same frames however busy the machine is.
    StartHeld();
    ASSERT_TRUE(gate->RunFree());
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    std::string why;
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    const screen_c menu = Keep("menu");
    // Every button of the page wears the same egg: their faces agree.
    {
        std::vector<std::array<int, 3>> faces;
        for (const page_button_c& button : PageButtons("main"))
            faces.push_back(ButtonFace(button));
        ASSERT_FALSE(faces.empty());
        for (const auto& face : faces)
            EXPECT_LE(Distance(face, faces.front()), 40) << face[0] << "," << face[1] << "," << face[2];
    }

    // Level 1, whose walking chickens come straight at the player: shots at them, and the score.
    ASSERT_TRUE(ClickButton("main", "Startgame"));
    ASSERT_TRUE(PlayUntil(120, [&] { return Log().find("First Level:\n") != std::string::npos; })) << Log();
    int width = 0, height = 0;
    ScreenSize(width, height);
    ASSERT_GT(width, 0);
    // The loading picture goes before the level's own picture, with its clock, shows.
    ASSERT_TRUE(PlayUntilALevelShows(60)) << "the loading picture stayed";
    const std::uint64_t loaded = gate->Frames();
    ASSERT_TRUE(gate->Steps(held_frames_per_second));
    const screen_c level_one = Keep("level1");
    EXPECT_GT(ShootHeld(loaded, level_seconds - 8), 0) << "nothing came to the crosshair";
    // The score's digits changed from the zeros they showed.
    const screen_c& scored = last_level_screen;
    ASSERT_FALSE(scored.pixels.empty());
    std::size_t changed = 0;
    for (int y = 0; y < height / 14; ++y)
        for (int x = 0; x < width * 27 / 100; ++x)
            changed += HudRed(level_one.At(x, y)) != HudRed(scored.At(x, y));
    EXPECT_GT(changed, 30u) << "the score did not change";
    Keep("level1_scored", scored);
    CheckLevel(level_one, 1);

    // Each level ends by its clock and the next one loads.
    const char* next_levels[] = {"Second Level:\n", "Third Level:\n", "Fourth Level:\n"};
    for (int level = 2; level <= 4; ++level)
    {
        const char* header = next_levels[level - 2];
        ASSERT_TRUE(PlayUntil(level_seconds + 120, [&] { return Log().find(header) != std::string::npos; }))
            << header << Log();
        ASSERT_TRUE(PlayUntilALevelShows(60)) << header << "the loading picture stayed";
        const std::uint64_t started = gate->Frames();
        ASSERT_TRUE(gate->Steps(held_frames_per_second * 3 / 2));
        CheckLevel(Keep("level" + std::to_string(level)), level);
        // Each level starts the score again: the last one's is the game's, which the table takes.
        if (level == 4)
        {
            EXPECT_GT(ShootHeld(started, level_seconds - 8), 0) << "nothing came to the crosshair";
        }
    }

    // After level 4 the congratulations picture for three seconds: big yellow letters across the
    // middle of the screen and no HUD, before the table.
    screen_c congratulations;
    EXPECT_TRUE(PlayUntil(level_seconds + 30,
                          [&]
                          {
                              congratulations = ReadScreenNow(width, height);
                              return !congratulations.pixels.empty() &&
                                     CountPixels(congratulations, 0.0, 0.0, 1.0 / 3.0, 0.1, HudRed) == 0 &&
                                     CountPixels(congratulations, 0.0, 0.4, 1.0, 0.6, Yellow) >
                                         static_cast<std::size_t>(congratulations.width) *
                                             congratulations.height / 100 &&
                                     !HighScoresShown(congratulations);
                          }))
        << Log();
    Keep("congratulations", congratulations);
    ASSERT_TRUE(PlayUntil(60, [&] { return HighScoresShown(ReadScreenNow(width, height)); })) << Log();
    ASSERT_TRUE(gate->RunFree());
    Keep("highscore_entry");
    EXPECT_FALSE(std::filesystem::exists(folder / "highscore"));
    ASSERT_EQ(Shell(std::string("xdotool type --window ") + window + " --delay 60 " + typed_name), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Keep("highscore_typed");
    ASSERT_EQ(Shell("xdotool key --window " + window + " Return"), 0);
    ASSERT_TRUE(WaitFor(60, [&] { return std::filesystem::exists(folder / "highscore"); })) << Log();
    const std::string table = ReadFile(folder / "highscore");
    ASSERT_EQ(table.size(), 340u);
    EXPECT_EQ(std::string(table.c_str()), typed_name);
    std::uint32_t score = 0;
    for (int b = 3; b >= 0; --b)
        score = score << 8 | static_cast<std::uint8_t>(table[64 + static_cast<std::size_t>(b)]);
    EXPECT_GT(score, 0u) << "no shot scored\n" << Log();
    EXPECT_EQ(std::string(table.c_str() + 68), "NoBody");

    // Back in the menu: the credits run and close on a click.
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    ASSERT_TRUE(ClickButton("main", "credits"));
    // The credits hold their still frame until the click; a loaded machine takes longer to show it.
    screen_c credits;
    std::string ignored;
    EXPECT_TRUE(WaitFor(60,
                        [&]
                        {
                            credits = ReadScreen();
                            return !credits.pixels.empty() && credits.pixels != menu.pixels &&
                                   !CaptionedButtonShown(credits, PageButtons("main").front(), ignored);
                        }))
        << ignored;
    Keep("credits", credits);
    ASSERT_EQ(Shell("xdotool click 1"), 0);
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();

    // The high scores show the typed name, wider than the "NoBody" of the rows below it.
    ASSERT_TRUE(ClickButton("main", "highscore"));
    ASSERT_TRUE(WaitForHighScores(60)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const screen_c scores = Keep("highscores");
    EXPECT_GT(NameExtent(scores, 0), NameExtent(scores, 1) * 13 / 10)
        << NameExtent(scores, 0) << " against " << NameExtent(scores, 1);
    EXPECT_GT(NameExtent(scores, 1), 0);
    for (int row = 2; row < 5; ++row)
        EXPECT_NEAR(NameExtent(scores, row), NameExtent(scores, 1), 3) << row;
    ASSERT_EQ(Shell("xdotool key --window " + window + " Return"), 0);
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();

    // A smaller screen: the game is built again at 800 x 600 and its menu shows.
    ASSERT_NO_FATAL_FAILURE(ChooseScreenSize800());
    Keep("menu_800");

    ASSERT_TRUE(ClickButton("main", "quit"));
    ASSERT_TRUE(Ended(30)) << Log();
    const std::string output = Output();
    EXPECT_EQ(ExitCode(), 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    ExpectClosedLast();
    const std::string log = Log();
    EXPECT_EQ(log.find("Can't"), std::string::npos) << log;
    // The game's steps, in order.
    std::size_t at = 0;
    for (const char* line :
         {"Let's Rock\n", "First Level:\n", "- LevelPoints: 0\n", "Second Level:\n", "Third Level:\n",
          "Fourth Level:\n", "- Inicjalizacja Calosci\n", "App Closed Successfully\n"})
    {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
}
} // namespace
