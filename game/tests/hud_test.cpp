// The HUD on the generated content: what its constructor builds, the layout of the digits, clock,
// popup, shells and radar asserted model by model after each frame, the fire gate and the reload,
// the weapon cycle, the level values and the splats.
#include "game/hud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sample.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "game/egg.h"
#include "game/tests/hud_test_support.h"
#include "game/zvk_file.h"

namespace
{
using hud_test::game_parts_test_c;

// The height at which the HUD keeps digits, blips, scope and crosshair that are not shown. Hiding
// a model means moving it there, so the tests compare this y exactly. The shells have a parking
// height of their own, parked_shell_y.
constexpr float parked = hud_c::parked_y;

// An array has the == and the printing that EXPECT_EQ needs. The comparison is exact, without the
// few units of rounding that EXPECT_FLOAT_EQ lets through.
std::array<float, 3> Triple(const vector3_c& _v)
{
    return {_v.x, _v.y, _v.z};
}

// Gives each test a HUD of its own, built on the parts the base fixture sets up. The Expect
// helpers read the positions the models have at that moment, so a test that changes values calls
// Frame() before it checks the layout.
class hud_test_c : public game_parts_test_c
{
protected:
    void SetUp() override
    {
        game_parts_test_c::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function. Without
        // this check the HUD would be built on parts that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        bool ok = false;
        hud = std::make_unique<hud_c>(game.get(), ok);
        // A fatal failure here keeps the test body from running, so the tests may use hud without
        // checking it for null.
        ASSERT_TRUE(ok) << LogText();
    }

    void TearDown() override
    {
        // The HUD was built with a plain pointer to the game, so it goes before the base fixture
        // takes its parts down. After an early return in SetUp the pointer is null and the reset
        // does nothing.
        hud.reset();
        game_parts_test_c::TearDown();
    }

    // One frame's HUD.
    void Frame() { hud->Process(); }

    // One HUD frame inside the renderer's frame, opened as the game's frame opens it (the viewport
    // set before the first frame gives the renderer its size, else nothing draws); for each draw
    // call of the HUD frame, the device's depth-test state when it was made.
    std::vector<DWORD> DepthTestAtDraws()
    {
        renderer_c* renderer = game->GetRenderer();
        d3d9_recording_device_c* device = d3d->LastDevice();
        if (device == nullptr)
        {
            // The ASSERT macros return without a value and don't compile in a function that
            // returns one. The failure is recorded instead, and the empty list then stops the
            // caller at its own ASSERT_FALSE.
            ADD_FAILURE() << "no recording device";
            return {};
        }
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        renderer->BeginScene();
        // The recorded calls show only changes, so the state in force before the first of them is
        // read from the device. It is read after BeginScene and before the calls are cleared, so
        // what BeginScene set is counted in it and its own calls are left out.
        DWORD depth = D3DZB_TRUE;
        EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, &depth), D3D_OK);
        d3d->ClearCalls();
        Frame();
        renderer->EndScene();
        std::vector<DWORD> at_draws;
        // Replays the calls in order with depth as the running state. The calls ZENABLE 1, draw,
        // ZENABLE 0, draw, draw give {1, 0, 0}: one entry for each draw, none for a state change.
        for (const d3d9_call_c& call : d3d->Calls())
        {
            if (call.name == "SetRenderState" && call.args[0] == D3DRS_ZENABLE)
                depth = static_cast<DWORD>(call.args[1]);
            else if (call.name.starts_with("Draw"))
                at_draws.push_back(depth);
        }
        return at_draws;
    }

    // The model must have the same scale on all three axes. The checks are not fatal, so one wrong
    // model is reported with the name in _what and the rest are still looked at.
    void ExpectShown(const scene_object_c* _model, float _x, float _y, float _z, float _scale,
                     const std::string& _what)
    {
        vector3_c p = Position(_model);
        EXPECT_FLOAT_EQ(p.x, _x) << _what;
        EXPECT_FLOAT_EQ(p.y, _y) << _what;
        EXPECT_FLOAT_EQ(p.z, _z) << _what;
        vector3_c s = Scale(_model);
        EXPECT_FLOAT_EQ(s.x, _scale) << _what;
        EXPECT_FLOAT_EQ(s.y, _scale) << _what;
        EXPECT_FLOAT_EQ(s.z, _scale) << _what;
    }

    // Only the model of _digit is in front of the camera at the place, the others are parked.
    void ExpectPlace(int _place, int _digit, float _x, float _y, float _scale)
    {
        // A place holds one model for every digit, and the shown one is picked by position alone.
        // Checking the others too catches a digit left over from the frame before.
        for (int digit = 0; digit < hud_c::digit_count; ++digit)
        {
            const scene_object_c* model = hud->GetDigit(_place, digit);
            std::string what = "place " + std::to_string(_place) + " digit " + std::to_string(digit);
            if (digit == _digit)
                ExpectShown(model, _x, _y, 1.9f, _scale, what);
            else
                EXPECT_EQ(Position(model).y, parked) << what;
        }
    }

    void ExpectPlaceHidden(int _place)
    {
        for (int digit = 0; digit < hud_c::digit_count; ++digit)
            EXPECT_EQ(Position(hud->GetDigit(_place, digit)).y, parked) << _place << " " << digit;
    }

    // The clock's four places: tens of minutes, minutes, tens of seconds, seconds.
    void ExpectClock(int _a, int _b, int _c, int _d)
    {
        // The step from the second place to the third is 0.09 instead of 0.07, which leaves room
        // for the colon. A time of 75 seconds is expected as 0, 1, 1, 5.
        const int digits[4] = {_a, _b, _c, _d};
        const float x[4] = {0.52f, 0.59f, 0.68f, 0.75f};
        for (int i = 0; i < 4; ++i)
            ExpectPlace(hud_c::first_clock_place + i, digits[i], x[i], 0.55f, 0.7f);
    }

    void ExpectScore(std::uint32_t _value)
    {
        // The divisor falls from 100000 to 1, so the digits come from the left and leading zeros
        // are expected as well: 523 gives 0, 0, 0, 5, 2, 3. A value above 999999 would lose its
        // upper digits here, so callers pass what the display should show, not the raw score.
        const float x[6] = {-0.75f, -0.68f, -0.61f, -0.54f, -0.47f, -0.40f};
        std::uint32_t divisor = 100000;
        for (int i = 0; i < 6; ++i, divisor /= 10)
            ExpectPlace(hud_c::first_score_place + i, static_cast<int>(_value / divisor % 10), x[i], 0.55f,
                        0.7f);
    }

    void ExpectNeeded(std::uint32_t _value)
    {
        // Same digits as the score, but in a smaller row just under it: scale 0.4 and steps of
        // 0.04 against 0.7 and 0.07.
        const float x[6] = {-0.76f, -0.72f, -0.68f, -0.64f, -0.60f, -0.56f};
        std::uint32_t divisor = 100000;
        for (int i = 0; i < 6; ++i, divisor /= 10)
            ExpectPlace(hud_c::first_needed_place + i, static_cast<int>(_value / divisor % 10), x[i], 0.48f,
                        0.4f);
    }

    void ExpectPopup(int _hundreds, int _tens, int _ones)
    {
        // Three digits centred on x = 0, leading zeros included, so 50 points are expected as 0,
        // 5, 0.
        const int digits[3] = {_hundreds, _tens, _ones};
        const float x[3] = {-0.09f, 0.0f, 0.09f};
        for (int i = 0; i < 3; ++i)
            ExpectPlace(hud_c::first_popup_place + i, digits[i], x[i], 0.55f, 0.9f);
    }

    void ExpectPopupHidden()
    {
        for (int i = 0; i < hud_c::popup_places; ++i)
            ExpectPlaceHidden(hud_c::first_popup_place + i);
    }

    // Slot by slot: the first _spent slots show spent shells, the rest loaded ones.
    void ExpectShells(int _spent)
    {
        // Both models of a slot are checked, since a slot showing the two at once would otherwise
        // pass. With _spent = 2 the slots at x 0.025 and 0.065 hold spent shells and those from
        // 0.105 on hold loaded ones; 0 means a full gun and 6 an empty one.
        for (int slot = 0; slot < hud_c::shell_count; ++slot)
        {
            const scene_object_c* shown =
                slot < _spent ? hud->GetSpentShell(slot) : hud->GetLoadedShell(slot);
            const scene_object_c* hidden =
                slot < _spent ? hud->GetLoadedShell(slot) : hud->GetSpentShell(slot);
            ExpectShown(shown, 0.025f + 0.04f * static_cast<float>(slot), -0.15f, 0.6f, 0.03f,
                        "shell slot " + std::to_string(slot));
            EXPECT_EQ(Position(hidden).y, hud_c::parked_shell_y) << slot;
        }
    }

    void ExpectShellsHidden()
    {
        for (int slot = 0; slot < hud_c::shell_count; ++slot)
        {
            EXPECT_EQ(Position(hud->GetSpentShell(slot)).y, hud_c::parked_shell_y);
            EXPECT_EQ(Position(hud->GetLoadedShell(slot)).y, hud_c::parked_shell_y);
        }
    }

    std::unique_ptr<hud_c> hud;
};

TEST_F(hud_test_c, BuildsItsSceneCameraAndLight)
{
    scene_c* scene = hud->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetName().c_str(), "HUD");
    camera_c* camera = scene->GetCurrentCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName().c_str(), "Player");
    EXPECT_EQ(Triple(camera->GetPosition()), Triple(vector3_c{0.0f, 0.0f, 0.0f}));
    // The cast makes the compiler look GetRotation up in entity_c instead of camera_c.
    EXPECT_EQ(Triple(static_cast<const entity_c*>(camera)->GetRotation()),
              Triple(vector3_c{0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(scene->GetNearClipPlane(), 0.5f);
    EXPECT_FLOAT_EQ(scene->GetFarClipPlane(), 400.0f);
    EXPECT_EQ(Triple(scene->GetAmbientColor()), Triple(vector3_c{1.0f, 1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(scene->GetAmbientIntensity(), 0.75f);

    light_c* light = hud->GetPlayerLight();
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->GetName().c_str(), "PlayerLight");
    EXPECT_EQ(Triple(light->GetColor()), Triple(vector3_c{1.0f, 1.0f, 1.0f}));
    // The first angle is pi/4, so 45 degrees in radians.
    EXPECT_EQ(Triple(light->GetRotation()), Triple(vector3_c{0.7853982f, 0.0043633f, 0.0f}));
    EXPECT_EQ(Triple(light->GetPosition()), Triple(vector3_c{0.0f, 0.0f, 0.0f}));
    // The mask keeps only the type bits, so other flags set on the light don't matter here.
    EXPECT_EQ(light->GetFlags() & LIGHT_TYPES, static_cast<std::uint32_t>(LIGHT_DIRECTIONAL));
    const float turned[3] = {1.0f, 2.0f, 3.0f};
    hud->SetLightRotation(turned);
    EXPECT_EQ(Triple(light->GetRotation()), Triple(vector3_c{1.0f, 2.0f, 3.0f}));

    // The shotgun in hand with its crosshair, the idle weapon scenes current, ten splats off screen.
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    EXPECT_EQ(Triple(Position(hud->GetCrosshair())), Triple(vector3_c{0.0f, 0.0f, 1.0f}));
    // The getters for the idle, shot and reload scenes name fixed scenes, while GetShotgunScene
    // tells which one is current. Comparing pointers is therefore enough to see the weapon's
    // state.
    EXPECT_EQ(hud->GetShotgunScene(), hud->GetShotgunIdle());
    EXPECT_EQ(hud->GetUziScene(), hud->GetUziIdle());
    for (int i = 0; i < hud_c::splat_count; ++i)
    {
        ASSERT_NE(hud->GetSplat(i), nullptr);
        EXPECT_FALSE(hud->GetSplat(i)->IsActive());
    }
    EXPECT_EQ(hud->CanFire(), 1u);
    EXPECT_EQ(hud->GetShells(), 6);
    EXPECT_FLOAT_EQ(hud->GetTimeBetweenShots(), 1.5f);
    EXPECT_FLOAT_EQ(hud->GetReloadTime(), 2.0f);
    for (sample_c* sound :
         {hud->GetShotgunSound(), hud->GetUziSound(), hud->GetReloadSound(), hud->GetSniperSound()})
        EXPECT_NE(sound, nullptr);
    EXPECT_NE(LogText().find("Loading Broken Eggs\nBroken Eggs Loaded\n"), std::string::npos);
}

TEST_F(hud_test_c, ReadsItsTwoSettingsByPrefixAndIgnoresOtherLines)
{
    // The settings are read during construction, so the fixture's HUD is dropped and another one
    // built while the replaced file is in place.
    hud.reset();
    // The lower-case key must not match, or the time between shots would be 9. The key with an X
    // after it must match, since only the prefix counts, and gives 0.75. The order of the keys is
    // free, and both kinds of line end are accepted.
    hud_test::replaced_file_c settings("hud/settings.zvk", "ReloadingTime 3.25\r\n"
                                                           "shotguntimebetweenshoots 9\n"
                                                           "ShotgunTimeBetweenShootsX 0.75\n"
                                                           "Something 12\n");
    bool ok = false;
    hud = std::make_unique<hud_c>(game.get(), ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(hud->GetReloadTime(), 3.25f);
    EXPECT_FLOAT_EQ(hud->GetTimeBetweenShots(), 0.75f);
}

// An empty settings file leaves the usual times, and the player is told; one cut inside its last
// setting (its key or its value lost) stops the HUD, naming the file.
TEST_F(hud_test_c, AnEmptySettingsFileIsToldAndACutOneRefused)
{
    hud.reset();
    // One settings text and its outcome. The fields between and reload are compared only when made
    // is true; told is the exact text expected on stderr.
    struct case_c
    {
        std::string text;
        bool made;
        const char* told;
        float between;
        float reload;
    };
    // A last line without a line end passes only if it holds a known key and its value:
    // "ReloadingTime 3" is accepted, "Something" is refused, and "Something" followed by a line
    // end is skipped as unknown. A setting that is absent keeps its usual time, 1.5 or 2.0. A lone
    // line end is not an empty file, so nothing is told.
    const case_c cases[] = {
        {"", true, "hud\\settings.zvk: empty, the shotgun waits 1.5 s between shots and reloads in 2.0 s\n",
         1.5f, 2.0f},
        {"\n", true, "", 1.5f, 2.0f},
        {"S", false, "", 0.0f, 0.0f},
        {"ShotgunTimeBetweenShoot", false, "", 0.0f, 0.0f},
        {"ShotgunTimeBetweenShoots 0.5\nReloadingTime", false, "", 0.0f, 0.0f},
        {"ShotgunTimeBetweenShoots 0.5\nReloadingTime ", false, "", 0.0f, 0.0f},
        {"ShotgunTimeBetweenShoots 0.5\nReloadingTime 3", true, "", 0.5f, 3.0f},
        {"ShotgunTimeBetweenShoots 0.5\n", true, "", 0.5f, 2.0f},
        {"ReloadingTime 3\nShotgunTimeBetweenShoots 0.5", true, "", 0.5f, 3.0f},
        {"ReloadingTime 3\nSomething", false, "", 0.0f, 0.0f},
        {"ReloadingTime 3\nSomething\n", true, "", 1.5f, 3.0f},
    };
    for (const case_c& c : cases)
    {
        hud_test::replaced_file_c settings("hud/settings.zvk", c.text);
        // The log outlives the rows. A failure kept from a refused row would spoil the check for
        // an empty text in the next accepted one.
        log->ForgetFailedFile();
        // Starts as the opposite of the expected result, so the row passes only if the constructor
        // really writes the flag.
        bool ok = !c.made;
        // GoogleTest allows one stderr capture at a time, so each one is closed by
        // GetCapturedStderr before the next row begins.
        testing::internal::CaptureStderr();
        auto made = std::make_unique<hud_c>(game.get(), ok);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.made) << c.text;
        // Refused rows expect nothing on stderr; their reason is looked for in the log below.
        EXPECT_EQ(told, c.told) << c.text;
        if (c.made)
        {
            EXPECT_FLOAT_EQ(made->GetTimeBetweenShots(), c.between) << c.text;
            EXPECT_FLOAT_EQ(made->GetReloadTime(), c.reload) << c.text;
            EXPECT_EQ(log->FailedFileText(), "") << c.text;
        }
        else
        {
            EXPECT_EQ(log->FailedFileText(), std::string("hud\\settings.zvk: ") + zvk_cut_file) << c.text;
        }
    }
    // Looked at once after the loop, because the log text gathers what the refused rows wrote.
    const std::string text = LogText();
    EXPECT_NE(text.find("Can't Read HUD Settings\n  - Failed File: hud\\settings.zvk\n"), std::string::npos)
        << text;
}

// A file for each point at which the constructor gives up: the HUD it leaves half built goes
// without a leak or a second release (the sanitizers of the test build watch that).
TEST_F(hud_test_c, AMissingFileFailsConstruction)
{
    hud.reset();
    const char* const files[] = {"hud/settings.zvk",
                                 "hud/celownik.lwo",
                                 "hud/radar.lwo",
                                 "hud/zegar.lwo",
                                 "hud/uzi_02anim.lws",
                                 "hud/sniper.lwo",
                                 "hud/numbers/blue/dwukropek.lwo",
                                 "hud/element.lwo",
                                 "hud/pocisk2.lwo",
                                 "hud/pocisk1.lwo",
                                 "hud/numbers/red/0.lwo",
                                 "hud/numbers/blue/7.lwo",
                                 "hud/jajecznica.lwo"};
    for (const char* file : files)
    {
        // Locals go in reverse order, so the half-built HUD is destroyed while its file is still
        // hidden.
        hud_test::hidden_file_c hidden(file);
        // Starts true, so the constructor has to clear it. Failure is reported through this flag
        // and not by an exception, which means the object exists and its destructor runs on
        // whatever had been built by then.
        bool ok = true;
        std::unique_ptr<hud_c> broken = std::make_unique<hud_c>(game.get(), ok);
        EXPECT_FALSE(ok) << file;
    }
}

TEST_F(hud_test_c, ClockOf75SecondsShows0115AndRunsDownOnceStarted)
{
    // The arguments are the points needed, the seconds on the clock, and whether the score is
    // cleared (nonzero clears it). The clock stands still until StartClock.
    hud->StartLevel(2000, 75, 1);
    Frame();
    ExpectClock(0, 1, 1, 5);
    ExpectShown(hud->GetColon(), 0.636f, 0.54f, 1.9f, 0.7f, "colon");
    ExpectShown(hud->GetClockFace(), 0.44f, 0.54f, 1.9f, 0.04f, "clock face");

    // A stopped clock keeps its time; once started it counts from the level's start.
    AddSeconds(5.0);
    Frame();
    ExpectClock(0, 1, 1, 5);

    hud->StartClock();
    AddSeconds(5.5);
    Frame();
    // The level began 10.5 seconds ago: 5 before StartClock and 5.5 after it. 75 - 10.5 = 64.5,
    // and the part of a second is dropped. Counting from StartClock would give 69.
    EXPECT_EQ(hud->GetTimeLeft(), 64);
    ExpectClock(0, 1, 0, 4);

    // At zero the clock stops by itself.
    AddSeconds(100.0);
    // By now 110.5 seconds have passed since the start, more than the 75 given, so this frame must
    // hold the time at 0 instead of letting it go negative.
    Frame();
    EXPECT_EQ(hud->GetTimeLeft(), 0);
    EXPECT_FALSE(hud->IsClockRunning());
    ExpectClock(0, 0, 0, 0);
}

TEST_F(hud_test_c, ValuesBeyondTheDisplayShowItsLargest)
{
    hud->StartLevel(1234567, 700, 1);
    // The sum is 1002500, which leaves 1234567 - 1002500 = 232067 points needed. Each of the three
    // additions is above 999, the most the popup can show.
    hud->AddPoints(1500.0f);
    hud->AddPoints(1000000.0f);
    hud->AddPoints(1000.0f);
    Frame();
    // Only the display is limited: the score itself keeps its full value while its digits stop at
    // 999999. The clock does the same with 700 seconds, which would be 11:40.
    EXPECT_EQ(hud->GetScore(), 1002500u);
    ExpectScore(999999);
    ExpectNeeded(232067);
    ExpectPopup(9, 9, 9);
    ExpectClock(0, 9, 5, 9);

    // A time beyond what an int holds reads as its largest and shows as 9:59.
    hud->StartLevel(2000, 0xFFFFFFFFu, 1);
    // The time is given unsigned but read back as an int. A plain conversion of 0xFFFFFFFF would
    // come out as -1, so the value has to be limited first.
    EXPECT_EQ(hud->GetTimeLeft(), std::numeric_limits<int>::max());
    Frame();
    ExpectClock(0, 9, 5, 9);
}

TEST_F(hud_test_c, ScoreAndPointsNeededShowTheirSixDigits)
{
    hud->StartLevel(2000, 180, 1);
    // The fraction is cut off and the sign ignored: 123 + 400 = 523, and 2000 - 523 = 1477 are
    // left.
    hud->AddPoints(123.9f);
    hud->AddPoints(-400.0f);
    Frame();
    EXPECT_EQ(hud->GetScore(), 523u);
    EXPECT_EQ(hud->GetPointsNeeded(), 1477u);
    ExpectScore(523);
    ExpectNeeded(1477);
    ExpectClock(0, 3, 0, 0);

    // A new level keeps the score unless told to clear it.
    hud->StartLevel(3000, 120, 0);
    EXPECT_EQ(hud->GetScore(), 523u);
    hud->StartLevel(3000, 120, 1);
    EXPECT_EQ(hud->GetScore(), 0u);
}

TEST_F(hud_test_c, PointsCreditTheirWholeAbsoluteValue)
{
    struct case_c
    {
        std::uint32_t needed;
        float points;
        std::uint32_t score;
        std::uint32_t left;
        std::uint32_t last;
    };
    // The points are cut to a whole number, not rounded: 99.5 credits 99 and leaves 1, and 0.5
    // credits nothing. With 150 points against 100 needed the rest stops at 0, where an unsigned
    // subtraction would wrap to a huge number, yet the score keeps all 150.
    const case_c cases[] = {
        {100, -40.0f, 40, 60, 40},  {100, 40.9f, 40, 60, 40}, {100, 150.0f, 150, 0, 150},
        {100, 100.0f, 100, 0, 100}, {100, 99.5f, 99, 1, 99},  {100, 0.5f, 0, 100, 0},
    };
    for (const case_c& test : cases)
    {
        // The last argument clears the score, so the rows don't add up.
        hud->StartLevel(test.needed, 60, 1);
        hud->AddPoints(test.points);
        EXPECT_EQ(hud->GetScore(), test.score) << test.points;
        EXPECT_EQ(hud->GetPointsNeeded(), test.left) << test.points;
        EXPECT_EQ(hud->GetLastPoints(), test.last) << test.points;
    }
}

TEST_F(hud_test_c, PopupShows050AndVanishesOneAndAHalfSecondsLater)
{
    hud->StartLevel(2000, 60, 1);
    Frame();
    ExpectPopupHidden();

    // Three seconds pass before the points come, so a popup timed from the start of the level
    // would already be over at the next frame.
    AddSeconds(3.0);
    hud->AddPoints(50.0f);
    Frame();
    ExpectPopup(0, 5, 0);
    // The two steps reach 1.49 and 1.51 seconds after the points, just before and just after the
    // limit of 1.5.
    AddSeconds(1.49);
    Frame();
    ExpectPopup(0, 5, 0);
    AddSeconds(0.02);
    Frame();
    ExpectPopupHidden();
}

TEST_F(hud_test_c, SubtractTimeStopsAtZero)
{
    hud->StartLevel(2000, 3, 1);
    // 3 - 5 would be negative, so the time is held at 0. The clock is never started in this test,
    // so nothing but SubtractTime changes the time.
    hud->SubtractTime(5);
    EXPECT_EQ(hud->GetTimeLeft(), 0);
    hud->StartLevel(2000, 30, 1);
    hud->SubtractTime(5);
    EXPECT_EQ(hud->GetTimeLeft(), 25);
    hud->SubtractTime(25);
    EXPECT_EQ(hud->GetTimeLeft(), 0);
}

TEST_F(hud_test_c, SixthShotgunShellStartsTheReload)
{
    hud->StartLevel(2000, 60, 1);
    Frame();
    ExpectShells(0);
    for (int shot = 1; shot <= 5; ++shot)
    {
        ASSERT_EQ(hud->CanFire(), 1u) << shot;
        // The scene, the sound and the fire gate change inside Fire itself, before any frame. The
        // shell row follows only with the next Frame.
        hud->Fire();
        EXPECT_EQ(hud->GetShotgunScene(), hud->GetShotgunShot());
        EXPECT_TRUE(hud->GetShotgunSound()->IsPlaying());
        EXPECT_EQ(hud->CanFire(), 0u);
        // Held back until the time between shots has passed.
        AddSeconds(1.4);
        Frame();
        EXPECT_EQ(hud->CanFire(), 0u) << shot;
        ExpectShells(shot);
        AddSeconds(0.2);
        Frame();
        EXPECT_EQ(hud->CanFire(), 1u) << shot;
        EXPECT_EQ(hud->GetShotgunScene(), hud->GetShotgunIdle());
    }

    // The loop left the gun armed with one shell. Firing it starts the reload at once, without a
    // frame in between.
    hud->Fire();
    EXPECT_EQ(hud->GetShells(), 0);
    EXPECT_TRUE(hud->IsReloading());
    EXPECT_EQ(hud->GetShotgunScene(), hud->GetShotgunReload());
    EXPECT_TRUE(hud->GetReloadSound()->IsPlaying());
    // 1.9 and then 2.1 seconds, on either side of the reload time of 2.0. Until the end the row
    // shows six spent shells; the frame that ends the reload fills it again, stops the sound and
    // opens the gate.
    AddSeconds(1.9);
    Frame();
    EXPECT_EQ(hud->CanFire(), 0u);
    EXPECT_EQ(hud->GetShotgunScene(), hud->GetShotgunReload());
    ExpectShells(6);
    AddSeconds(0.2);
    Frame();
    EXPECT_EQ(hud->CanFire(), 1u);
    EXPECT_FALSE(hud->IsReloading());
    EXPECT_EQ(hud->GetShells(), 6);
    EXPECT_EQ(hud->GetShotgunScene(), hud->GetShotgunIdle());
    EXPECT_FALSE(hud->GetReloadSound()->IsPlaying());
    ExpectShells(0);
}

TEST_F(hud_test_c, ShotDuringTheReloadKeepsTheShellRowWithinSix)
{
    hud->StartLevel(2000, 60, 1);
    for (int shot = 0; shot < 6; ++shot)
    {
        hud->Fire();
        // No time passes after the sixth shot, so the reload it starts is still running below. The
        // 1.6 seconds after each earlier shot are just enough to arm the gun again.
        if (shot < 5)
        {
            AddSeconds(1.6);
            Frame();
        }
    }
    ASSERT_TRUE(hud->IsReloading());
    // Two switches re-arm the gun in the middle of the reload.
    hud->NextWeapon();
    // Without the uzi the cycle has two weapons, so two steps come back to the shotgun.
    hud->NextWeapon();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    hud->Fire();
    // This seventh shot takes the count from 0 to -1. Six minus -1 would be seven spent shells,
    // one more than the row has, so the count of spent ones must be held at six when the row is
    // laid out.
    EXPECT_EQ(hud->GetShells(), -1);
    AddSeconds(0.1);
    Frame();
    ExpectShells(6);
}

TEST_F(hud_test_c, WeaponCycleWithAndWithoutTheUzi)
{
    const scene_object_c* crosshair = hud->GetCrosshair();
    const scene_object_c* scope = hud->GetScope();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    // The uzi isn't available yet, so the cycle goes from the shotgun to the sniper rifle and
    // back.
    hud->NextWeapon();
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    // The scope and the crosshair trade places: one is in view while the other is parked. Both
    // happen inside NextWeapon, with no frame needed. The crosshair changes its z as well, 1 in
    // view and 75 parked, while the scope stays at 2.
    EXPECT_EQ(Triple(Position(scope)), Triple(vector3_c{0.0f, 0.0f, 2.0f}));
    EXPECT_EQ(Triple(Position(crosshair)), Triple(vector3_c{0.0f, parked, 75.0f}));
    hud->NextWeapon();
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    EXPECT_EQ(Triple(Position(scope)), Triple(vector3_c{0.0f, parked, 2.0f}));
    EXPECT_EQ(Triple(Position(crosshair)), Triple(vector3_c{0.0f, 0.0f, 1.0f}));

    // The first argument makes the uzi available; the second, when nonzero, resets to the shotgun.
    // The uzi comes after the sniper rifle in the cycle.
    hud->SetUziAvailable(1, 0);
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    hud->NextWeapon();
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    hud->NextWeapon();
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_uzi);
    EXPECT_EQ(Triple(Position(crosshair)), Triple(vector3_c{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Triple(Position(scope)), Triple(vector3_c{0.0f, parked, 2.0f}));
    hud->NextWeapon();
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);

    // A reset takes the shotgun whatever is in hand.
    hud->NextWeapon();
    hud->NextWeapon();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_uzi);
    hud->SetUziAvailable(0, 1);
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    EXPECT_FALSE(hud->IsUziAvailable());
}

TEST_F(hud_test_c, SwitchingReArmsAndTheUziIsNeverHeldBack)
{
    hud->StartLevel(2000, 60, 1);
    hud->Fire();
    ASSERT_EQ(hud->CanFire(), 0u);
    hud->NextWeapon();
    // No time has passed since the shotgun was fired, so it is the switch alone that opened the
    // gate.
    EXPECT_EQ(hud->CanFire(), 1u);
    hud->Fire(); // the sniper rifle
    EXPECT_TRUE(hud->GetSniperSound()->IsPlaying());
    EXPECT_EQ(hud->CanFire(), 0u);
    AddSeconds(1.6);
    Frame();
    EXPECT_EQ(hud->CanFire(), 1u);

    hud->SetUziAvailable(1, 0);
    hud->NextWeapon();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_uzi);
    // The shots are 0.02 seconds apart, far inside the 1.5 that hold the shotgun back, and the
    // gate is checked straight after each Fire.
    for (int frame = 0; frame < 3; ++frame)
    {
        hud->Fire();
        EXPECT_EQ(hud->CanFire(), 1u);
        EXPECT_EQ(hud->GetUziScene(), hud->GetUziFiring());
        AddSeconds(0.02);
        Frame();
    }
    EXPECT_TRUE(hud->GetUziSound()->IsPlaying());
    // The uzi shows no shells.
    ExpectShellsHidden();
    // Takes effect at once: the idle scene and the silence are there without another frame.
    hud->StopFiring();
    EXPECT_EQ(hud->GetUziScene(), hud->GetUziIdle());
    EXPECT_FALSE(hud->GetUziSound()->IsPlaying());
}

TEST_F(hud_test_c, RadarBlipsFollowTheHeading)
{
    struct case_c
    {
        float heading;
        float x;
        float z;
        float blip_x;
        float blip_y;
    };
    // The value is pi/2, a quarter of a full circle.
    const float half_turn = std::numbers::pi_v<float> / 2.0f;
    // The point (10, 20) is (0.2, 0.4) of the radar's range of 50; 0.045 HUD units per range.
    const case_c cases[] = {
        {0.0f, 10.0f, 20.0f, 0.2f * 0.045f - 0.173f, 0.4f * 0.045f - 0.113f},
        {half_turn, 10.0f, 20.0f, -0.4f * 0.045f - 0.173f, 0.2f * 0.045f - 0.113f},
        {0.0f, -25.0f, 0.0f, -0.5f * 0.045f - 0.173f, -0.113f},
        {half_turn, -25.0f, 0.0f, -0.173f, -0.5f * 0.045f - 0.113f},
    };
    for (const case_c& test : cases)
    {
        hud->ClearRadar();
        hud->SetRadarHeading(test.heading);
        // Added first, so it must be blip 0. The two points after it are to be left out.
        hud->AddRadarPoint(test.x, test.z);
        // Beyond the range on one axis, and inside both ranges but off the round radar.
        hud->AddRadarPoint(60.0f, 0.0f);
        // Each coordinate is below 50, but the distance is the root of 3200, about 56.6, which is
        // outside the circle.
        hud->AddRadarPoint(40.0f, 40.0f);
        Frame();
        const scene_object_c* blip = hud->GetRadarBlip(0);
        // A tolerance is used because the sine and cosine of a float pi/2 are not exactly 1 and 0.
        EXPECT_NEAR(Position(blip).x, test.blip_x, 1e-6f) << test.heading << " " << test.x;
        EXPECT_NEAR(Position(blip).y, test.blip_y, 1e-6f) << test.heading << " " << test.x;
        EXPECT_FLOAT_EQ(Position(blip).z, 0.6f);
        EXPECT_FLOAT_EQ(Scale(blip).x, 0.15f);
        // All other blips parked means the two points left out took up no model.
        for (int i = 1; i < hud_c::radar_capacity; ++i)
            EXPECT_EQ(Position(hud->GetRadarBlip(i)).y, parked) << i;
    }
    ExpectShown(hud->GetRadar(), -0.18f, -0.12f, 0.62f, 0.16f, "radar");

    // The next frame without points shows no blip.
    hud->ClearRadar();
    Frame();
    EXPECT_EQ(Position(hud->GetRadarBlip(0)).y, parked);
}

TEST_F(hud_test_c, SixtyFifthRadarPointIsDropped)
{
    // The points form a grid with coordinates from 0 to 8, well within the range of 50. A missing
    // one can therefore only be due to the capacity, not the distance.
    for (int i = 0; i < 65; ++i)
        hud->AddRadarPoint(static_cast<float>(i % 8), static_cast<float>(i / 8));
    EXPECT_EQ(hud->GetRadarPointCount(), 64u);
    Frame();
    for (int i = 0; i < hud_c::radar_capacity; ++i)
        EXPECT_NE(Position(hud->GetRadarBlip(i)).y, parked) << i;
}

TEST_F(hud_test_c, EleventhSplatIsNotShownAndEachSlidesAway)
{
    // The eleventh egg would lie at x = 0.10. Had it taken over a used splat, that splat would
    // fail the position check below, which expects 0.00 to 0.09 in order.
    for (int i = 0; i < 11; ++i)
        hud->ShowBrokenEgg(0.01f * static_cast<float>(i), 0.2f);
    for (int i = 0; i < hud_c::splat_count; ++i)
        EXPECT_TRUE(hud->GetSplat(i)->IsActive()) << i;
    // No time has passed since the eggs were shown, so the splats must still be exactly where they
    // were placed.
    Frame();
    for (int i = 0; i < hud_c::splat_count; ++i)
        ExpectShown(hud->GetSplat(i)->GetModel(), 0.01f * static_cast<float>(i), 0.2f, 2.0f, 0.1f,
                    "splat " + std::to_string(i));

    // Once one has gone, the next egg takes its place.
    AddSeconds(11.1);
    Frame();
    for (int i = 0; i < hud_c::splat_count; ++i)
        EXPECT_FALSE(hud->GetSplat(i)->IsActive()) << i;
    // With all slots free the first one is taken and the second stays idle.
    hud->ShowBrokenEgg(0.3f, 0.1f);
    EXPECT_TRUE(hud->GetSplat(0)->IsActive());
    EXPECT_FALSE(hud->GetSplat(1)->IsActive());
}

TEST_F(hud_test_c, FrameDrawsWithoutDepthTestingAndRestoresTheFlag)
{
    hud->StartLevel(2000, 60, 1);

    // The shotgun's scene draws first with its own depth test, then the HUD's models over it
    // without; the sniper rifle has no weapon scene, so every draw of its frame is the HUD's.
    std::vector<DWORD> shotgun = DepthTestAtDraws();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(shotgun.empty());
    EXPECT_NE(shotgun.front(), static_cast<DWORD>(D3DZB_FALSE)) << "the weapon is depth-tested";
    // From the first draw without depth test to the end, every draw must be without it. For {1, 1,
    // 0, 0, 0} three zeros match a tail of three; for {1, 0, 1, 0} two zeros against a tail of
    // three fail. If no zero were found both sides would be 0 and agree, so the end is ruled out
    // first.
    const auto hud_start = std::find(shotgun.begin(), shotgun.end(), static_cast<DWORD>(D3DZB_FALSE));
    EXPECT_TRUE(hud_start != shotgun.end()) << "the HUD drew with depth testing";
    EXPECT_EQ(std::count(hud_start, shotgun.end(), static_cast<DWORD>(D3DZB_FALSE)),
              shotgun.end() - hud_start)
        << "a HUD model drew with depth testing";
    // The HUD's scene must have its depth-test flag set again after the frame, whatever was done
    // to it while drawing.
    EXPECT_NE(hud->GetScene()->GetFlags() & ITEM_DEPTH_TEST, 0u);

    hud->NextWeapon();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    std::vector<DWORD> sniper = DepthTestAtDraws();
    ASSERT_FALSE(sniper.empty());
    for (std::size_t i = 0; i < sniper.size(); ++i)
        EXPECT_EQ(sniper[i], static_cast<DWORD>(D3DZB_FALSE)) << "draw " << i;
    EXPECT_NE(hud->GetScene()->GetFlags() & ITEM_DEPTH_TEST, 0u);

    hud->StopSounds();
    EXPECT_FALSE(hud->GetShotgunSound()->IsPlaying());
}
} // namespace
