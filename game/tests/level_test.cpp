// The levels on the game object of the test window with generated content, changed per test where a
// case needs other files: the ".zvk" readers, the start pickers on an injected random source and the
// test clock, loading (props, ground, grass, camera, progress, failures), the view and the aim ray,
// and the level frame with stand-in creatures.
#include "game/level.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "game/creature.h"
#include "game/high_score.h"
#include "game/hud.h"
#include "game/scene_object.h"
#include "game/tests/fake_creature.h"
#include "game/tests/game_fixture.h"
#include "game/zvk_file.h"
#include "tools/content/level_content.h"
#include "tools/lws/lws_writer.h"
#include "tools/testing/temp_dir.h"

namespace
{
void Write(const std::filesystem::path& _path, const std::string& _text)
{
    std::ofstream out(_path, std::ios::binary);
    out << _text;
}

// ---- Lines of the data files (no window needed) ----------------------------------------------

TEST(zvk_line_test, ValuesFollowTheFirstBlankWithinTheLine)
{
    struct case_c
    {
        const char* line;
        bool has_value;
        int whole;
        float real;
    };
    const case_c cases[] = {
        {"LevelTime 90\n", true, 90, 90.0f},
        {"leveltime90\n", false, 0, 0.0f},
        {"leveltime90 7\n", true, 7, 7.0f},
        {"levelpointsX 300\r\n", true, 300, 300.0f},
        {"12.5 -3\n", true, -3, -3.0f},
        {" 5\n", false, 0, 0.0f},
        {"", false, 0, 0.0f},
        {"x", false, 0, 0.0f},
    };
    for (const case_c& c : cases)
    {
        int whole = -1;
        float real = -1.0f;
        EXPECT_EQ(ZvkReadInt(c.line, whole), c.has_value) << c.line;
        EXPECT_EQ(ZvkReadFloat(c.line, real), c.has_value) << c.line;
        EXPECT_EQ(whole, c.has_value ? c.whole : -1) << c.line;
        EXPECT_EQ(real, c.has_value ? c.real : -1.0f) << c.line;
    }
    EXPECT_TRUE(ZvkKeyMatches("levelpointsX 300", "levelpoints"));
    EXPECT_FALSE(ZvkKeyMatches("LevelPoints 300", "levelpoints"));
}

TEST(zvk_line_test, CreatureCountsAreCaseSensitiveAndClamped)
{
    temp_dir_c folder("tovrane_zvk");
    const std::string file = folder.File("Chickens.zvk");
    Write(file, "slimflying 4\r\nSlimFlying 3\r\nFatWalking 100000\r\nFatFlying -2\r\nSlimWalking\r\n");
    debug_log_c log(0);
    creature_counts_c counts;
    ASSERT_TRUE(ReadCreatureCounts(file.c_str(), counts, &log));
    EXPECT_EQ(counts.slim_flying, 3u);
    EXPECT_EQ(counts.fat_walking, creature_counts_c::max_per_kind);
    EXPECT_EQ(counts.fat_flying, 0u);
    EXPECT_EQ(counts.slim_walking, 0u);
    EXPECT_FALSE(ReadCreatureCounts(folder.File("absent.zvk").c_str(), counts, &log));
}

// A creature-count file that is empty, names no count, is no text or ends inside a count line is
// refused, saying why; a last count line without its line end that holds its value still counts.
TEST(zvk_line_test, DamagedCreatureCountFilesAreRefused)
{
    struct case_c
    {
        std::string text;
        const char* why; // null: read
        std::uint32_t slim_flying;
    };
    const case_c cases[] = {
        {"", "File is empty!", 0},
        {"F", "File ends inside a line!", 0},
        {"FatWalking 3\r\nFatFl", "File ends inside a line!", 0},
        {"FatWalking 3\r\nSlimFlying", "File ends inside a line!", 0},
        {"FatWalking 3\r\nSlimFlying ", "File ends inside a line!", 0},
        {"# none here\r\n\r\n", "No creature count in the file!", 0},
        {"SlimWalking\r\n", "No creature count in the file!", 0},
        {std::string("SlimFlying 2\r\n\0\x01", 16), "Not a text file!", 0},
        {"SlimFlying 2\r\n\x1b[0m\r\n", "Not a text file!", 0},
        {"SlimFlying 2", nullptr, 2},
        {"FatWalking 0\r\n", nullptr, 0},
        {"FatWalking 3\r\nSlimFlying 4\r\nwhatever", "File ends inside a line!", 4},
        {"\tSlimFlying 5\r\nSlimFlying 6\r\n", nullptr, 6},
    };
    temp_dir_c folder("tovrane_zvk");
    const std::string file = folder.File("Chickens.zvk");
    debug_log_c log(0);
    for (const case_c& c : cases)
    {
        Write(file, c.text);
        creature_counts_c counts;
        std::string why;
        EXPECT_EQ(ReadCreatureCounts(file.c_str(), counts, &log, &why), c.why == nullptr) << c.text;
        EXPECT_EQ(why, c.why != nullptr ? c.why : "") << c.text;
        if (c.why == nullptr)
        {
            EXPECT_EQ(counts.slim_flying, c.slim_flying) << c.text;
        }
    }
}

// The lines of a data file: CR LF read as LF, a line longer than the buffer read as several, and
// what is not a readable text file refused with its reason.
TEST(zvk_line_test, LinesAreReadAsTheGameReadsThemAndDamageIsNamed)
{
    temp_dir_c folder("tovrane_zvk");
    const std::string file = folder.File("List.zvk");
    std::vector<std::string> lines;
    std::string why;

    Write(file, "1 2\r\n" + std::string(300, '7') + "\n3 4");
    ASSERT_TRUE(ReadZvkLines(file.c_str(), lines, why)) << why;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1 2\n");
    EXPECT_EQ(lines[1], std::string(255, '7'));
    EXPECT_EQ(lines[2], std::string(45, '7') + "\n");
    EXPECT_EQ(lines[3], "3 4");
    EXPECT_TRUE(ZvkLineEnded(lines[0]));
    EXPECT_FALSE(ZvkLineEnded(lines[3]));

    struct case_c
    {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    const case_c cases[] = {
        {"missing", [&] { std::filesystem::remove(file); }, "File does not exist!"},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "Not a regular file!"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "Not a regular file!"},
        {"NUL bytes", [&] { Write(file, std::string("1 2\n\0\0\0", 7)); }, "Not a text file!"},
        {"too large", [&] { Write(file, std::string(zvk_max_size + 1, '\n')); }, "File is too large!"},
        {"just large enough", [&] { Write(file, std::string(zvk_max_size, '\n')); }, ""},
    };
    for (const case_c& c : cases)
    {
        std::filesystem::remove_all(file);
        c.make();
        why.clear();
        lines.assign(1, "from before\n");
        EXPECT_EQ(ReadZvkLines(file.c_str(), lines, why), *c.why == 0) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        // A refused file gives no lines.
        EXPECT_EQ(lines.size(), *c.why == 0 ? zvk_max_size : 0u) << c.name;
    }
    std::filesystem::remove_all(file);
}

// A location line: blank (the origin) or a number first; a last line cut short must hold both.
TEST(zvk_line_test, LocationLinesAreNumbersFirst)
{
    struct case_c
    {
        const char* line;
        bool readable; // as a line with its line end
        bool whole;    // as a last line without one
    };
    const case_c cases[] = {
        {"12.5 -3", true, true}, {"7", true, false},      {"", true, false},         {"  \t", true, false},
        {"-4 +5  ", true, true}, {"12.5 -", true, false}, {"12.", true, false},      {"12.5 ", true, false},
        {"abc", false, false},   {"x 1", false, false},   {"1 2 3", true, false},    {"1e3 .5", true, true},
        {"-", false, false},     {"1 z", true, false},    {"+.5 -0.25", true, true},
    };
    for (const case_c& c : cases)
    {
        EXPECT_EQ(ZvkLocationLine(c.line, false), c.readable) << c.line;
        EXPECT_EQ(ZvkLocationLine(c.line, true), c.whole) << c.line;
    }
    // A key line's value: a number after the blank, not the blank alone.
    for (const char* line : {"SlimFlying 3", "a  7", "LevelTime +.5"})
        EXPECT_TRUE(ZvkHasNumber(line)) << line;
    for (const char* line : {"SlimFlying ", "SlimFlying", "SlimFlying -", "LevelTime x"})
        EXPECT_FALSE(ZvkHasNumber(line)) << line;
}

// ---- Levels on the game object ------------------------------------------------------------------

// While it lives, presses Enter in the test window every fifth of a second (through the X server,
// as a player would), so that the high-score screen a level's end opens is closed again. The screen
// runs its own loop, which nothing but a key or a click ends: when xdotool finds no window of this
// program, or the screen is still open after two minutes of presses, the test program fails with
// the reason rather than wait for ever.
class high_score_closer_c
{
public:
    explicit high_score_closer_c(game_c* _game) : worker([this] { Run(); })
    {
        // The window procedure hands keys to the game object it knows.
        the_game = _game;
    }
    ~high_score_closer_c()
    {
        done = true;
        worker.join();
        the_game = nullptr;
    }

private:
    [[noreturn]] static void Fail(const std::string& _reason)
    {
        ADD_FAILURE() << _reason;
        std::fprintf(stderr, "high_score_closer_c: %s\n", _reason.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }

    // The test window's X id, looked for during at most ten seconds; empty when none is found.
    static std::string FindWindow()
    {
        const std::string find = "timeout 5 xdotool search --all --pid " + std::to_string(getpid()) +
                                 " --name '^Tovrane3D$' 2>/dev/null | head -n1";
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up)
        {
            std::string window;
            if (FILE* pipe = popen(find.c_str(), "r"))
            {
                char line[64] = {};
                if (std::fgets(line, sizeof(line), pipe))
                    window = std::string(line).substr(0, std::string(line).find('\n'));
                pclose(pipe);
            }
            if (!window.empty())
                return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "";
    }

    void Run()
    {
        const std::string window = FindWindow();
        if (window.empty())
            Fail("xdotool finds no window of this program: nothing could close the high-score screen");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (done)
                break;
            if (std::chrono::steady_clock::now() > give_up)
                Fail("the high-score screen was still open after two minutes of Return presses in window " +
                     window);
            std::system(("timeout 5 xdotool key --window " + window + " Return >/dev/null 2>&1").c_str());
        }
    }

    std::atomic<bool> done{false};
    std::thread worker;
};

class level_test_c : public game_test_c
{
protected:
    void SetUp() override
    {
        game_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(game->Load(game_c::state_menu));
    }

    first_level_c* Level1()
    {
        EXPECT_TRUE(game->StartLevel1()) << LogText();
        return static_cast<first_level_c*>(game->GetLevel(0));
    }

    // A level scene of one-unit crates: _before of them, the ground, then _after, with a crate
    // straight ahead 10 units away among the ones after the ground.
    void WriteScene(const char* _level, int _number, int _before, int _after)
    {
        SaveBoxObject((folder / _level / "crate.lwo").string(), {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f},
                      {0.6f, 0.5f, 0.3f});

        lws_scene_c scene;
        scene.cameras.push_back(lws_camera_c{});
        auto add = [&](const char* _file, const vector3_c& _at)
        {
            lws_object_c object;
            object.file = _file;
            object.motion = lws_motion_c::Still(_at);
            scene.objects.push_back(object);
        };
        for (int i = 0; i < _before; ++i)
            add("crate.lwo", {-20.0f - 3.0f * static_cast<float>(i), 0.0f, 5.0f});
        const std::string ground = "ziemia_" + std::to_string(_number) + ".lwo";
        add(ground.c_str(), {0.0f, 0.0f, 0.0f});
        for (int i = 0; i < _after; ++i)
            add("crate.lwo", {0.0f, 0.0f, 10.0f + 30.0f * static_cast<float>(i)});
        SaveLws(scene, (folder / _level / ("Level_0" + std::to_string(_number) + ".lws")).string());
    }
};

TEST_F(level_test_c, LoadWrapsEveryItemInOrderWithTheGroundAndTheGrass)
{
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    scene_c* scene = level->GetScene();
    // The creatures' animations and eggs join the scene after its own items.
    ASSERT_LT(level->GetPropCount(), scene->GetItems().GetCount());
    std::uint32_t index = 0;
    for (null_object_c* item = scene->GetItems().GetHead(); item && index < level->GetPropCount();
         item = node_list_c<null_object_c>::Next(item))
    {
        EXPECT_EQ(level->GetProp(index)->GetNode(), item) << index;
        const bool grass = std::string(item->GetName().c_str()).rfind("trawa", 0) == 0;
        EXPECT_NE(item->GetFlags() & ITEM_DRAWN, 0u);
        if (grass)
        {
            EXPECT_EQ(item->GetFlags() & ITEM_RAY_TESTABLE, 0u) << item->GetName().c_str();
        }
        ++index;
    }
    EXPECT_STREQ(level->GetGroundProp()->GetNode()->GetName().c_str(), "ziemia_1");
    EXPECT_EQ(level->GetGroundProp(), level->GetProp(5));
    EXPECT_NE(level->GetGroundProp()->GetNode()->GetFlags() & ITEM_RAY_TESTABLE, 0u);

    camera_c* camera = level->GetCamera();
    ASSERT_EQ(camera, scene->GetCurrentCamera());
    EXPECT_EQ(camera->GetPosition().x, 0.0f);
    EXPECT_EQ(camera->GetPosition().y, 0.0f);
    EXPECT_EQ(camera->GetPosition().z, 0.0f);
    EXPECT_EQ(camera->entity_c::GetRotation().x, 0.0f);
    EXPECT_NEAR(camera->GetZoom(), 1.0f / std::tan(35.0f * 0.017453292f * 0.5f), 1e-5f);

    EXPECT_EQ(level->GetPickedItem(), nullptr);
    // Level 1's counts: one slim walker, one fat flyer, two fat walkers and the rooster.
    EXPECT_EQ(level->CountCreatures(-1), 5u);
    EXPECT_EQ(level->GetScoreFactor(), 1u);
    const std::string log = LogText();
    EXPECT_NE(log.find(std::to_string(level->GetPropCount()) + " Objects In Level1 File: \n"),
              std::string::npos);
    EXPECT_NE(log.find("First Level:\n  - 0 SlimFastFlying\n  - 1 SlimFastWalking\n  - 1 SlowFatFlying\n"
                       "  - 2 SlowFatWalking\n  - 1 Rooster\n"),
              std::string::npos)
        << log;
    const level_content_info_c& content = LevelContent()[0];
    EXPECT_NE(log.find("- LevelTime: " + std::to_string(content.level_time) + "\n"), std::string::npos);
    EXPECT_EQ(game->GetHud()->GetExactTimeLeft(), static_cast<float>(content.level_time));
    EXPECT_EQ(game->GetHud()->GetPointsNeeded(), content.level_points);
}

// The aim ray passes through the grass in front of the player to the ground behind it.
TEST_F(level_test_c, TheAimRayPassesThroughTheGrass)
{
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    level->GetScene()->SetTime(0.0f, true);
    level->GetScene()->Prepare();
    // The tuft straight ahead stands 12 units away on the ground, 6 units below the eye.
    float angles[3] = {0.0f, -std::atan2(5.5f, 12.0f), 0.0f};
    level->UpdateView(angles, 0.0f);
    ASSERT_NE(level->GetPickedItem(), nullptr);
    EXPECT_EQ(level->GetPickedItem(), level->GetGroundProp()->GetNode());
}

// Escape in a level stops it and releases all of it; the menu follows.
TEST_F(level_test_c, EscapeReleasesTheWholeLevel)
{
    ASSERT_NE(Level1(), nullptr);
    game->OnChar(27);
    EXPECT_EQ(game->GetLevel(0), nullptr);
    EXPECT_EQ(game->GetState(), game_c::state_menu);
}

TEST_F(level_test_c, EachLevelShowsItsProgressInOrderAndFindsItsGround)
{
    const std::vector<float> expected[4] = {
        {0.0f, 0.1f, 0.5f, 0.6f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f},
        {0.0f, 0.1f, 0.5f, 0.6f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f},
        {0.0f, 0.1f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f},
        {0.0f, 0.1f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f},
    };
    const std::uint32_t factors[4] = {1, 1, 2, 3};
    ASSERT_TRUE(game->StartLevel1());
    ASSERT_TRUE(game->StartLevel2());
    ASSERT_TRUE(game->StartLevel3());
    ASSERT_TRUE(game->StartLevel4());
    for (int n = 0; n < 4; ++n)
    {
        level_c* level = game->GetLevel(n);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetProgressShown(), expected[n]) << n;
        EXPECT_EQ(level->GetScoreFactor(), factors[n]);
        EXPECT_EQ(level->GetGroundProp(), level->GetProp(n == 0 ? 5 : 0));
        EXPECT_STREQ(level->GetGroundProp()->GetNode()->GetName().c_str(),
                     ("ziemia_" + std::to_string(n + 1)).c_str())
            << n;
    }
}

TEST_F(level_test_c, SettingsLinesAndTheirDefaults)
{
    // Mixed case, a prefix key, a key without a value, CR LF and a line longer than the buffer whose
    // tail reads as a line of its own.
    Write(folder / "Level1" / "Settings.zvk", "NormalFOV 45\r\nsniperfov 12.5\r\nlevelpointsX 300\r\n"
                                              "leveltime90\r\n" +
                                                  std::string(255, 'x') + "leveltime 77\r\n");
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetNormalFov(), 45.0f);
    EXPECT_EQ(level->GetSniperFov(), 12.5f);
    EXPECT_EQ(level->GetLevelPoints(), 300u);
    EXPECT_EQ(level->GetLevelTime(), 77u);
    EXPECT_EQ(level->GetWalkingInterval(), 3.0f);
    EXPECT_EQ(level->GetFlyingInterval(), 2.0f);
    EXPECT_NE(LogText().find(
                  "- NormalFOV: 45.000000\n- SniperFOV: 12.500000\n- LevelPoints: 300\n- LevelTime: 77\n"),
              std::string::npos);

    // Without the file, or with an empty one, the defaults hold.
    for (const char* text : {static_cast<const char*>(nullptr), ""})
    {
        if (text)
            Write(folder / "Level1" / "Settings.zvk", text);
        else
            std::filesystem::remove(folder / "Level1" / "Settings.zvk");
        level = Level1();
        ASSERT_NE(level, nullptr);
        EXPECT_FALSE(level->ReadLevelSettings("Level1\\Settings.zvk"));
        EXPECT_EQ(level->GetNormalFov(), 35.0f);
        EXPECT_EQ(level->GetSniperFov(), 10.0f);
        EXPECT_EQ(level->GetLevelTime(), 180u);
        EXPECT_EQ(level->GetLevelPoints(), 2000u);
    }
}

// The clock's whole range, 0:00 to 9:59, loads.
TEST_F(level_test_c, LevelTimesFromZeroToTheClocksLargestLoad)
{
    for (std::uint32_t seconds : {0u, 599u})
    {
        Write(folder / "Level1" / "Settings.zvk", "LevelTime " + std::to_string(seconds) + "\n");
        first_level_c* level = Level1();
        ASSERT_NE(level, nullptr) << seconds;
        EXPECT_EQ(level->GetLevelTime(), seconds);
        EXPECT_FALSE(level->HasBadSettings());
        EXPECT_EQ(game->GetHud()->GetTimeLeft(), static_cast<int>(seconds));
    }
}

TEST_F(level_test_c, LocationListsReadTwoRealsAndMayBeEmpty)
{
    Write(folder / "Level1" / "WalkingStartingLocations.zvk", "12.5 -3\r\n7\r\n");
    Write(folder / "Level1" / "FlyingStartingLocations.zvk", "");
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetWalkingStarts().size(), 2u);
    EXPECT_EQ(level->GetWalkingStarts()[0].x, 12.5f);
    EXPECT_EQ(level->GetWalkingStarts()[0].z, -3.0f);
    EXPECT_EQ(level->GetWalkingStarts()[1].x, 7.0f);
    EXPECT_EQ(level->GetWalkingStarts()[1].z, 0.0f);
    EXPECT_TRUE(level->GetFlyingStarts().empty());
    float out[2] = {5.0f, 5.0f};
    EXPECT_FALSE(level->PickFlyingStart(out));
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_NE(LogText().find("  - Number Of Locations: 2\n    - 12.500000, -3.000000\n"), std::string::npos);
}

int fake_random = 0;
int FakeRandom()
{
    return fake_random;
}

TEST_F(level_test_c, StartPickersSkipLocationsUsedWithinTheInterval)
{
    Write(folder / "Level1" / "WalkingStartingLocations.zvk", "1 2\n3 4\n");
    Write(folder / "Level1" / "Settings.zvk", "TimeBetweenStartingWalkingChickens 3\n");
    Write(folder / "Level1" / "RoosterStartingPositions.zvk", "");
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    level->SetRandomSource(FakeRandom);
    float out[2] = {0.0f, 0.0f};
    auto pick = [&](DWORD _ms, int _random)
    {
        win_time_test::SetFakeMilliseconds(_ms);
        fake_random = _random;
        out[0] = out[1] = -1.0f;
        return level->PickWalkingStart(out);
    };
    // rand 0 starts at the first location.
    ASSERT_TRUE(pick(100000, 0));
    EXPECT_EQ(out[0], 1.0f);
    // Used 2 s ago: the next one.
    ASSERT_TRUE(pick(102000, 0));
    EXPECT_EQ(out[0], 3.0f);
    // Exactly the interval later is still too soon; the other was used 1 s ago.
    EXPECT_FALSE(pick(103000, 0));
    EXPECT_EQ(out[0], -1.0f);
    // rand 32767 starts past the end: the second pass from the first location.
    ASSERT_TRUE(pick(103500, 32767));
    EXPECT_EQ(out[0], 1.0f);
    // rand in the upper half starts at the second location; it is free again 3.5 s later.
    ASSERT_TRUE(pick(105500, 16384));
    EXPECT_EQ(out[0], 3.0f);
    // Both used within the interval.
    EXPECT_FALSE(pick(106000, 16384));
}

TEST_F(level_test_c, RoosterListsDecideWhetherTheLevelLoads)
{
    // More starts than destinations: the level does not load.
    Write(folder / "Level1" / "RoosterStartingPositions.zvk", "1 1\n2 2\n3 3\n");
    Write(folder / "Level1" / "RoosterDestinations.zvk", "4 4\n5 5\n");
    EXPECT_FALSE(game->StartLevel1());
    EXPECT_EQ(game->GetLevel(0), nullptr);
    EXPECT_EQ(game->GetState(), game_c::state_menu);

    // No starts: no rooster, and the level plays.
    Write(folder / "Level1" / "RoosterStartingPositions.zvk", "");
    Write(folder / "Level1" / "RoosterDestinations.zvk", "1 1\n");
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->CountCreatures(creature_c::kind_rooster), 0u);
    float start[2], destination[2];
    EXPECT_FALSE(level->PickRoosterRoute(start, destination));
}

TEST_F(level_test_c, LoadFailuresAreLoggedAndLeaveTheSlotEmpty)
{
    struct case_c
    {
        const char* name;
        std::function<void()> damage;
        const char* logged;
    };
    const std::filesystem::path level = folder / "Level1";
    const case_c cases[] = {
        {"loading picture", [&] { std::filesystem::remove(level / "loading_level_1.lws"); },
         "Can't Load Level1 Loading Picture: "},
        // The device lost while the loading picture shows: what the level had made goes with it.
        {"device lost", [&] { d3d->ScriptResult("Present", D3DERR_DEVICELOST); },
         "Can't Load Level1 Loading Picture: Direct3D device lost!\n"},
        {"scene", [&] { std::filesystem::remove(level / "Level_01.lws"); }, "Can't Load First Level Scene\n"},
        {"too few items", [&] { WriteScene("Level1", 1, 2, 1); }, "Level1 File Has No Ground Object 5\n"},
        {"location list", [&] { std::filesystem::remove(level / "WalkingHidingLocations.zvk"); },
         "Can't Open Location File: Level1\\WalkingHidingLocations.zvk\n"},
        // Level times the clock cannot show, below it, above its 9:59 and beyond an int.
        {"negative level time", [&] { Write(level / "Settings.zvk", "LevelTime -1\n"); },
         "- LevelTime: -1\nLevelTime -1 Is Not A Time The Clock Can Show (0 To 599): Level1\\Settings.zvk\n"},
        {"level time of ten minutes",
         [&] { Write(level / "Settings.zvk", "leveltime 600\nlevelpoints 5\n"); },
         "LevelTime 600 Is Not A Time The Clock Can Show (0 To 599): Level1\\Settings.zvk\n"},
        {"level time of 2^31 s", [&] { Write(level / "Settings.zvk", "LevelTime 2147483648\n"); },
         "LevelTime 2147483647 Is Not A Time The Clock Can Show (0 To 599)"},
    };
    for (const case_c& c : cases)
    {
        InstallContent(folder);
        c.damage();
        EXPECT_FALSE(game->StartLevel1()) << c.name;
        EXPECT_EQ(game->GetLevel(0), nullptr) << c.name;
        EXPECT_EQ(game->GetState(), game_c::state_menu) << c.name;
        const std::string text = LogText();
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << "\n" << text;
        game = nullptr;
        log = std::make_unique<debug_log_c>(1);
        Recreate();
        ASSERT_TRUE(game->Load(game_c::state_menu));
    }
}

// A damaged data file of the level refuses the level, and the file and what is wrong with it are
// kept for the player's message; the damage just beside each case still loads.
TEST_F(level_test_c, DamagedDataFilesRefuseTheLevelNamingTheFile)
{
    struct case_c
    {
        const char* file;
        std::string text; // "/": a folder in its place; "-": no file
        const char* why;  // null: the level loads
    };
    const std::string binary("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10);
    const case_c cases[] = {
        {"Chickens.zvk", "", "File is empty!"},
        {"Chickens.zvk", "-", "File does not exist!"},
        {"Chickens.zvk", "S", "File ends inside a line!"},
        {"Chickens.zvk", binary, "Not a text file!"},
        {"Chickens.zvk", "SlimFlying 1", nullptr},
        {"WalkingStartingLocations.zvk", "1 2\r\n3 -", "File ends inside a line!"},
        {"WalkingStartingLocations.zvk", "1 2\r\n3 4", nullptr},
        {"FlyingStartingLocations.zvk", "1 2\r\nabc\r\n", "Line 2 is not a location!"},
        {"FlyingStartingLocations.zvk", "1 2\r\n\r\n", nullptr},
        {"RoosterDestinations.zvk", binary, "Not a text file!"},
        {"WalkingHidingLocations.zvk", "/", "Not a regular file!"},
        {"Settings.zvk", "LevelTime 90\r\nLevelPoi", "File ends inside a line!"},
        {"Settings.zvk", "LevelTime 90\r\nLevelPoints", "File ends inside a line!"},
        {"Settings.zvk", "LevelTime 90\r\nLevelPoints ", "File ends inside a line!"},
        {"Settings.zvk", "LevelTime 90\r\nLevelPoints 300", nullptr},
        // Each setting whole on a last line without its line end.
        {"Settings.zvk", "LevelTime 90\r\nNormalFOV 40", nullptr},
        {"Settings.zvk", "LevelTime 90\r\nSniperFOV 8", nullptr},
        {"Settings.zvk", "LevelTime 90\r\nTimeBetweenStartingWalkingChickens 2", nullptr},
        {"Settings.zvk", "LevelTime 90\r\nTimeBetweenStartingFlyingChickens 1", nullptr},
        {"Settings.zvk", "LevelPoints 300\r\nLevelTime 90", nullptr},
        {"Settings.zvk", binary, "Not a text file!"},
        {"Settings.zvk", "LevelTime 600\r\n", "LevelTime is not a time the clock can show!"},
        {"Settings.zvk", "/", "Not a regular file!"},
        // A creature's script: one there but not read whole refuses the level; without one, or
        // with an empty one, the creature takes its default animations.
        {"SlowFatChickenWalking.zvk", "Moving kura_gruba1_idzie.lws\r\nAt", zvk_cut_file},
        {"SlowFatChickenWalking.zvk", binary, "Not a text file!"},
        {"SlowFatChickenWalking.zvk", "Moving kura_gruba1_idzie.lws\r\n", nullptr},
        {"SlowFatChickenWalking.zvk", "", nullptr},
        {"SlowFatChickenWalking.zvk", "-", nullptr},
        {"Rooster.zvk", "/", "Not a regular file!"},
        {"Rooster.zvk", "Moving kogut_idzie.lws", zvk_cut_file},
        {"Rooster.zvk", "Moving kogut_idzie.lws\n", nullptr},
    };
    for (const case_c& c : cases)
    {
        const std::filesystem::path path = folder / "Level1" / c.file;
        std::filesystem::remove_all(path);
        if (c.text == "/")
            std::filesystem::create_directory(path);
        else if (c.text != "-")
            Write(path, c.text);
        log->ForgetFailedFile();
        EXPECT_EQ(game->StartLevel1(), c.why == nullptr) << c.file << " " << c.text;
        if (c.why != nullptr)
        {
            EXPECT_EQ(game->GetLevel(0), nullptr) << c.file;
            EXPECT_EQ(game->GetState(), game_c::state_menu) << c.file;
            EXPECT_EQ(log->GetFailedFile(), std::string("Level1\\") + c.file) << c.text;
            EXPECT_EQ(log->GetFailedReason(), c.why) << c.file << " " << c.text;
        }
        else
        {
            EXPECT_EQ(log->GetFailedFile(), "") << c.file << " " << c.text;
        }
        std::filesystem::remove_all(path);
        InstallContent(folder);
        game->SetState(game_c::state_menu);
    }
    // The log names each of them after the failing part's own line.
    const std::string text = LogText();
    for (const char* logged : {"Can't Read Creature Counts: Level1\\Chickens.zvk\n",
                               "Can't Read Location File: Level1\\WalkingStartingLocations.zvk\n",
                               "Can't Open Location File: Level1\\WalkingHidingLocations.zvk\n",
                               "Can't Read Level Settings: Level1\\Settings.zvk\n",
                               "Can't Read Script File: Level1\\SlowFatChickenWalking.zvk\n",
                               "Can't Read Script File: Level1\\Rooster.zvk\n"})
        EXPECT_NE(text.find(std::string(logged) + "  - Failed File: "), std::string::npos) << logged;
    for (const case_c& c : cases)
    {
        if (c.why != nullptr)
        {
            EXPECT_NE(text.find("  - Failed File: Level1\\" + std::string(c.file) + "\n"), std::string::npos)
                << c.file;
        }
    }
}

// A level scene that cannot be loaded is kept as the failed file, with the loader's reason.
TEST_F(level_test_c, AMissingSceneIsKeptAsTheFailedFile)
{
    std::filesystem::remove(folder / "Level1" / "Level_01.lws");
    EXPECT_FALSE(game->StartLevel1());
    EXPECT_EQ(log->GetFailedFile(), "Level1\\Level_01.lws");
    EXPECT_FALSE(log->GetFailedReason().empty());
    EXPECT_EQ(log->FailedFileText(), "Level1\\Level_01.lws: " + log->GetFailedReason());
}

// A LightWave scene cut short at a line's end still reads, as a scene with fewer items (down to
// none): a level scene without its camera or its ground, or a loading picture without its camera,
// refuses the level, and the scene file is what the player hears of, with what it lacks; the cases
// just beside them load.
TEST_F(level_test_c, AShortSceneRefusesTheLevelNamingTheScene)
{
    const std::filesystem::path level = folder / "Level1";
    auto shipped = [&](const char* _file)
    {
        std::ifstream in(level / _file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Cut just before the camera's first line, or just after the line that names it.
    auto cut = [&](const char* _file, bool _after)
    {
        const std::string text = shipped(_file);
        const std::size_t camera = text.find("\nAddCamera");
        EXPECT_NE(camera, std::string::npos) << _file;
        const std::size_t named = text.find('\n', text.find("\nCameraName", camera) + 1);
        EXPECT_NE(named, std::string::npos) << _file;
        Write(level / _file, text.substr(0, _after ? named + 1 : camera + 1));
    };
    struct case_c
    {
        const char* what;
        std::function<void()> damage;
        const char* file; // null: the level loads
        const char* why;
    };
    const char* scene = "Level_01.lws";
    const char* loading = "loading_level_1.lws";
    const case_c cases[] = {
        {"one byte", [&] { Write(level / scene, shipped(scene).substr(0, 1)); }, scene,
         "Unknown file format!"},
        {"the header alone", [&] { Write(level / scene, "LWSC\n3\n"); }, scene, "The scene has no camera!"},
        {"the header without its line end", [&] { Write(level / scene, "LWSC\r\n3"); }, scene,
         "The scene has no camera!"},
        {"cut before the camera", [&] { cut(scene, false); }, scene, "The scene has no camera!"},
        {"cut after the camera's name", [&] { cut(scene, true); }, nullptr, nullptr},
        {"the ground missing", [&] { WriteScene("Level1", 1, 2, 1); }, scene,
         "The scene has no ground object!"},
        {"the ground last", [&] { WriteScene("Level1", 1, 5, 0); }, nullptr, nullptr},
        {"a loading picture of the header alone", [&] { Write(level / loading, "LWSC\n3\n"); }, loading,
         "The scene has no camera!"},
        {"a loading picture cut before the camera", [&] { cut(loading, false); }, loading,
         "The scene has no camera!"},
        {"a loading picture cut after the camera's name", [&] { cut(loading, true); }, nullptr, nullptr},
    };
    for (const case_c& c : cases)
    {
        InstallContent(folder);
        c.damage();
        log->ForgetFailedFile();
        EXPECT_EQ(game->StartLevel1(), c.file == nullptr) << c.what << "\n" << LogText();
        if (c.file != nullptr)
        {
            EXPECT_EQ(game->GetLevel(0), nullptr) << c.what;
            EXPECT_EQ(game->GetState(), game_c::state_menu) << c.what;
            EXPECT_EQ(log->GetFailedFile(), std::string("Level1\\") + c.file) << c.what;
            EXPECT_EQ(log->GetFailedReason(), c.why) << c.what;
        }
        else
        {
            EXPECT_EQ(log->GetFailedFile(), "") << c.what;
        }
        game->SetState(game_c::state_menu);
    }
    InstallContent(folder);
}

// Without its settings file, or with an empty one, a level plays with the defaults and says so on
// stderr, naming the file.
TEST_F(level_test_c, ALevelWithoutSettingsSaysItPlaysWithTheDefaults)
{
    for (const char* text : {static_cast<const char*>(nullptr), ""})
    {
        if (text)
            Write(folder / "Level1" / "Settings.zvk", text);
        else
            std::filesystem::remove(folder / "Level1" / "Settings.zvk");
        testing::internal::CaptureStderr();
        first_level_c* level = Level1();
        const std::string told = testing::internal::GetCapturedStderr();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetLevelPoints(), 2000u);
        EXPECT_NE(LogText().find("No Level Settings In Level1\\Settings.zvk, Playing With The Defaults\n"),
                  std::string::npos);
        game = nullptr;
        log = std::make_unique<debug_log_c>(1);
        Recreate();
        ASSERT_TRUE(game->Load(game_c::state_menu));
        EXPECT_NE(told.find(std::string("Level1\\Settings.zvk: ") + (text ? "empty" : "missing") +
                            ", playing level 1 with the default settings\n"),
                  std::string::npos)
            << told;
    }
}

// A start list left empty while the level has chickens of its kind, and a creature script missing
// or empty: the level plays on, and stderr says once what it plays without.
TEST_F(level_test_c, WhatALevelPlaysWithoutIsToldOnce)
{
    struct case_c
    {
        const char* file;
        const char* text; // null: no file
        const char* counts;
        const char* told; // empty: nothing
    };
    const case_c cases[] = {
        {"WalkingStartingLocations.zvk", "", "FatWalking 2\nSlimWalking 1\n",
         "Level1\\WalkingStartingLocations.zvk: empty, no walking chicken comes in level 1\n"},
        {"WalkingStartingLocations.zvk", "", "SlimWalking 1\n",
         "Level1\\WalkingStartingLocations.zvk: empty, no walking chicken comes in level 1\n"},
        {"WalkingStartingLocations.zvk", "", "FatFlying 1\nSlimFlying 1\n", ""},
        {"WalkingStartingLocations.zvk", "1 2\n", "FatWalking 2\n", ""},
        {"FlyingStartingLocations.zvk", "", "FatFlying 1\n",
         "Level1\\FlyingStartingLocations.zvk: empty, no flying chicken comes in level 1\n"},
        {"FlyingStartingLocations.zvk", "", "SlimFlying 1\n",
         "Level1\\FlyingStartingLocations.zvk: empty, no flying chicken comes in level 1\n"},
        {"FlyingStartingLocations.zvk", "", "FatWalking 1\n", ""},
        // Two chickens share the script: one line for both.
        {"SlowFatChickenWalking.zvk", nullptr, "FatWalking 2\n",
         "Level1\\SlowFatChickenWalking.zvk: missing, its creatures take their default animations\n"},
        {"SlowFatChickenWalking.zvk", "", "FatWalking 2\n",
         "Level1\\SlowFatChickenWalking.zvk: empty, its creatures take their default animations\n"},
        {"SlowFatChickenWalking.zvk", nullptr, "FatFlying 2\n", ""},
        {"Rooster.zvk", nullptr, "FatFlying 2\n",
         "Level1\\Rooster.zvk: missing, its creatures take their default animations\n"},
    };
    for (const case_c& c : cases)
    {
        const std::filesystem::path path = folder / "Level1" / c.file;
        std::filesystem::remove(path);
        if (c.text != nullptr)
            Write(path, c.text);
        Write(folder / "Level1" / "Chickens.zvk", c.counts);
        testing::internal::CaptureStderr();
        const bool started = game->StartLevel1();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started) << c.file << " " << c.counts << LogText();
        EXPECT_EQ(told, c.told) << c.file << " " << c.counts;
        InstallContent(folder);
        game->SetState(game_c::state_menu);
    }
}

// ---- View and aim -------------------------------------------------------------------------------

class aim_test_c : public level_test_c
{
protected:
    void SetUp() override
    {
        level_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Five crates to the side, the ground, one crate straight ahead.
        WriteScene("Level1", 1, 5, 1);
        level = Level1();
        ASSERT_NE(level, nullptr);
        level->GetScene()->SetTime(0.0f, true);
        level->GetScene()->Prepare();
    }

    void Look(float _yaw, float _pitch, float _recoil = 0.0f)
    {
        float angles[3] = {_yaw, -_pitch, 0.0f};
        level->UpdateView(angles, _recoil);
    }

    first_level_c* level = nullptr;
};

TEST_F(aim_test_c, TheViewTurnsTheCameraAndTheHudLight)
{
    Look(0.0f, 0.0f);
    EXPECT_NEAR(level->GetAim()[0], 0.0f, 1e-6f);
    EXPECT_NEAR(level->GetAim()[1], 0.0f, 1e-6f);
    EXPECT_NEAR(level->GetAim()[2], 1.0f, 1e-6f);
    EXPECT_NEAR(level->GetCamera()->entity_c::GetRotation().x, 0.0f, 1e-6f);

    Look(0.5f, 0.0f);
    EXPECT_NEAR(level->GetCamera()->entity_c::GetRotation().x, -0.5f, 1e-6f);
    EXPECT_NEAR(level->GetCamera()->entity_c::GetRotation().y, 0.0f, 1e-6f);
    EXPECT_NEAR(game->GetHud()->GetPlayerLight()->GetRotation().x, 6.283185307f + 0.5f, 1e-5f);

    // Moving the mouse down (a positive pitch) lowers the view: a positive camera pitch.
    Look(0.0f, 0.3f);
    EXPECT_NEAR(level->GetCamera()->entity_c::GetRotation().y, 0.3f, 1e-6f);
    // The recoil moves nothing that shows.
    Look(0.0f, 0.3f, 0.2f);
    EXPECT_NEAR(level->GetCamera()->entity_c::GetRotation().y, 0.3f, 1e-6f);
}

TEST_F(aim_test_c, TheAimRayPicksWhatIsUnderTheCrosshair)
{
    Look(0.0f, 0.0f);
    null_object_c* ahead = level->GetProp(6)->GetNode();
    EXPECT_EQ(level->GetPickedItem(), ahead);
    // Looking up there is only sky.
    Look(0.0f, -0.5f);
    EXPECT_EQ(level->GetPickedItem(), nullptr);
    // Turned away from the crate and down to the ground.
    Look(0.6f, 0.4f);
    EXPECT_EQ(level->GetPickedItem(), level->GetGroundProp()->GetNode());
}

// ---- The level frame ----------------------------------------------------------------------------

TEST_F(aim_test_c, OnlyTheCreatureUnderTheCrosshairIsShot)
{
    // The level's own creatures stay out of play: the level clock is stopped at 0 and none is
    // under the crosshair of these tests.
    const std::uint32_t walkers = level->CountCreatures(creature_c::kind_slim_fast_walking);
    const std::uint32_t roosters = level->CountCreatures(creature_c::kind_rooster);
    auto* ahead =
        AdoptNew<fake_creature_c>(*level, level->GetProp(6)->GetNode(), creature_c::kind_slim_fast_walking);
    auto* aside =
        AdoptNew<fake_creature_c>(*level, level->GetProp(0)->GetNode(), creature_c::kind_slim_fast_walking);
    auto* other = AdoptNew<fake_creature_c>(*level, level->GetProp(1)->GetNode(), creature_c::kind_rooster);
    EXPECT_EQ(level->CountCreatures(creature_c::kind_slim_fast_walking), walkers + 2u);
    EXPECT_EQ(level->CountCreatures(creature_c::kind_rooster), roosters + 1u);

    Look(0.0f, 0.0f);
    ASSERT_TRUE(level->Process(1));
    ASSERT_TRUE(level->Process(0));
    Look(0.0f, -0.5f);
    ASSERT_TRUE(level->Process(1));
    EXPECT_EQ(ahead->updates, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(aside->updates, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(other->updates, aside->updates);

    level->StopCreatures();
    EXPECT_EQ(ahead->deactivations, 1);
    EXPECT_EQ(other->deactivations, 1);
}

TEST_F(level_test_c, TheSniperRifleNarrowsTheView)
{
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    hud_c* hud = game->GetHud();
    ASSERT_TRUE(hud->SelectSniper(true));
    level->Process(0);
    EXPECT_NEAR(level->GetCamera()->GetZoom(), 1.0f / std::tan(10.0f * 0.017453292f * 0.5f), 1e-4f);
    ASSERT_TRUE(hud->SelectShotgun(true));
    level->Process(0);
    EXPECT_NEAR(level->GetCamera()->GetZoom(), 1.0f / std::tan(35.0f * 0.017453292f * 0.5f), 1e-4f);
    EXPECT_TRUE(hud->IsClockRunning());
}

TEST_F(level_test_c, ExactlyTheLevelPointsWhenTheClockEndsStartsTheNextLevel)
{
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    hud_c* hud = game->GetHud();
    auto* creature =
        AdoptNew<fake_creature_c>(*level, level->GetProp(0)->GetNode(), creature_c::kind_slow_fat_flying);
    hud->AddPoints(static_cast<float>(level->GetLevelPoints()));
    hud->SubtractTime(1000);
    ASSERT_TRUE(level->Process(0));
    EXPECT_EQ(creature->deactivations, 1);
    EXPECT_EQ(game->GetState(), 1);
    ASSERT_NE(game->GetLevel(1), nullptr);
    // The finished level stays; the next one starts its own score.
    EXPECT_EQ(game->GetLevel(0), level);
    EXPECT_EQ(game->GetHighScore()->GetPendingScore(), level->GetLevelPoints());
    EXPECT_EQ(hud->GetScore(), 0u);
}

TEST_F(level_test_c, ANextLevelThatCannotLoadEndsTheGame)
{
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    std::filesystem::remove(folder / "Level2" / "Level_02.lws");
    hud_c* hud = game->GetHud();
    hud->AddPoints(static_cast<float>(level->GetLevelPoints()));
    hud->SubtractTime(1000);
    // The high-score screen runs until Enter.
    {
        high_score_closer_c closer(game.get());
        ASSERT_TRUE(level->Process(0));
    }
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_EQ(game->GetLevel(1), nullptr);
    EXPECT_NE(LogText().find("Can't Load Second Level Scene\n"), std::string::npos);
}

// Too few points when the clock ends: the game-over picture for three seconds, then the high-score
// screen with the level's score, then the menu.
TEST_F(level_test_c, GameOverShowsItsPictureThenTheHighScores)
{
    first_level_c* level = Level1();
    ASSERT_NE(level, nullptr);
    hud_c* hud = game->GetHud();
    hud->AddPoints(static_cast<float>(level->GetLevelPoints() - 1));
    hud->SubtractTime(1000);
    d3d->ClearCalls();
    const auto start = std::chrono::steady_clock::now();
    {
        high_score_closer_c closer(game.get());
        ASSERT_TRUE(level->Process(0));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_GE(d3d->CallsNamed("Present").size(), 10u);
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_EQ(game->GetHighScore()->GetPendingScore(), level->GetLevelPoints() - 1);
    const std::string log = LogText();
    EXPECT_EQ(log.find("Can't Load GameOver Pic"), std::string::npos);
}

TEST_F(level_test_c, TheLastLevelEndsWithTheCongratulations)
{
    ASSERT_TRUE(game->StartLevel4());
    level_c* level = game->GetLevel(3);
    ASSERT_NE(level, nullptr);
    hud_c* hud = game->GetHud();
    hud->AddPoints(static_cast<float>(level->GetLevelPoints() + 5));
    hud->SubtractTime(1000);
    std::filesystem::remove(folder / "hud" / "gratulacje.lws");
    {
        high_score_closer_c closer(game.get());
        ASSERT_TRUE(level->Process(0));
    }
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_EQ(game->GetHighScore()->GetPendingScore(), level->GetLevelPoints() + 5);
    EXPECT_NE(LogText().find("Can't Load Congratulations Pic\n"), std::string::npos);
}
} // namespace
