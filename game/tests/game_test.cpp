// The game object on a real window (the test run's X display; skipped without one) with the
// renderer on the recording Direct3D device and the sound device recording its DirectSound calls:
// the view limits and wrap, the quick turn on the test clock, Escape, the frame in the menu state,
// the sound device's life, and devices that cannot be created.
#include "game/game.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "audio/dsound_audio.h"
#include "game/debug_log.h"
#include "game/tests/game_content_support.h"
#include "game/win_main.h"
#include "image/image.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/testing/dsound_test.h"
#include "platform/tests/registry_store_support.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"

#include "game/tests/game_fixture.h"

namespace
{

TEST_F(game_test_c, ConstructionCoversTheScreenAndLogs)
{
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_GE(rect.right, 1024);
    EXPECT_GE(rect.bottom, 768);
    EXPECT_NE(game->GetRenderer(), nullptr);
    const std::uint32_t* mode = game->GetDisplayMode();
    EXPECT_EQ(mode[0], 1024u);
    EXPECT_EQ(mode[1], 768u);
    EXPECT_EQ(mode[2], 32u);
    EXPECT_EQ(mode[3], 0u);
    const d3d_settings_c& settings = game->GetRendererSettings();
    EXPECT_EQ(settings.maxLights, 4u);
    EXPECT_EQ(settings.maxBones, 20u);
    EXPECT_EQ(settings.flags, (0x2000160u & ~0x41u) | 0x400u);
    EXPECT_EQ(LogText(), "- Inicjalizacja Calosci\n  - Chyba dziala... :P\n");
}

// 16-bit stereo at 44.1 kHz with 3D sound on the game's window, and distances falling off at the
// real rate (applied with the first frame's commit).
TEST_F(game_test_c, CreatesTheSoundDeviceWithTheGameFormatAndRolloff)
{
    game = nullptr;
    sound.Clear();
    Recreate();
    ASSERT_NE(game->GetAudio(), nullptr);
    EXPECT_NE(game->GetAudio()->GetDirectSound(), nullptr);
    std::vector<std::string> expected = {
        "DirectSoundCreate()", "IDirectSound::SetCooperativeLevel(ptr, 3)",
        "IDirectSound::CreateSoundBuffer(" + std::to_string(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D) + ", 0)",
        "IDirectSoundBuffer::SetFormat(2, 44100, 16)", "IDirectSound3DListener::SetRolloffFactor(1, 1)"};
    EXPECT_EQ(sound.Calls(), expected);
}

TEST_F(game_test_c, EachFrameCommitsTheDeferredSoundSettingsOnce)
{
    ASSERT_TRUE(game->Load(game_c::state_menu));
    sound.Clear();
    for (int frame = 1; frame <= 3; ++frame)
    {
        ASSERT_TRUE(game->Frame());
        EXPECT_EQ(sound.CallsOf("IDirectSound3DListener::CommitDeferredSettings()").size(),
                  static_cast<std::size_t>(frame));
    }
    game->SetState(2);
    ASSERT_TRUE(game->Frame());
    EXPECT_EQ(sound.CallsOf("IDirectSound3DListener::CommitDeferredSettings()").size(), 4u);
}

TEST_F(game_test_c, SoundDeviceGoesBeforeTheRenderer)
{
    ASSERT_EQ(d3d->LiveDevices(), 1);
    int renderers_when_sound_went = -1;
    sound.SetObserver(
        [&](const std::string& _line)
        {
            if (_line == "IDirectSound::Release()")
                renderers_when_sound_went = d3d->LiveDevices();
        });
    game.reset();
    sound.SetObserver(nullptr);
    EXPECT_EQ(renderers_when_sound_went, 1);
    EXPECT_EQ(d3d->LiveDevices(), 0);
}

TEST_F(game_test_c, FirstTwoLevelsLimitTheView)
{
    for (std::uint16_t state : {0, 1})
    {
        Recreate();
        game->SetState(state);
        // A long move to the left raises the yaw up to its limit; one to the right lowers it.
        for (int i = 0; i < 3; ++i)
            MoveTo(0.0f, 0.5f);
        EXPECT_FLOAT_EQ(game->GetYaw(), game_c::yaw_leftmost) << state;
        for (int i = 0; i < 3; ++i)
            MoveTo(1.0f, 0.5f);
        EXPECT_FLOAT_EQ(game->GetYaw(), game_c::yaw_rightmost) << state;
        for (int i = 0; i < 3; ++i)
            MoveTo(0.5f, 1.0f);
        EXPECT_FLOAT_EQ(game->GetPitch(), game_c::pitch_highest) << state;
        for (int i = 0; i < 3; ++i)
            MoveTo(0.5f, 0.0f);
        EXPECT_FLOAT_EQ(game->GetPitch(), game_c::pitch_lowest) << state;
    }
}

TEST_F(game_test_c, LastTwoLevelsWrapTheYaw)
{
    for (std::uint16_t state : {2, 3})
    {
        Recreate();
        game->SetState(state);
        // Each move from the left edge adds one radian: 1, 2, 3, then 4 wraps to 4 - 2 pi.
        for (int i = 0; i < 4; ++i)
            MoveTo(0.0f, 0.5f);
        EXPECT_NEAR(game->GetYaw(), 4.0f - 2.0f * pi, 1e-4f) << state;
        // The pitch is not limited here.
        for (int i = 0; i < 3; ++i)
            MoveTo(0.5f, 1.0f);
        EXPECT_NEAR(game->GetPitch(), 3.0f, 1e-4f) << state;
    }
}

// A pointer resting at the centre asks for no recentring and turns nothing.
TEST_F(game_test_c, CentredPointerChangesNothing)
{
    game->SetState(0);
    MoveTo(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(game->GetYaw(), 0.0f);
    EXPECT_FLOAT_EQ(game->GetPitch(), 0.0f);
}

TEST_F(game_test_c, QuickTurnTakesHalfASecondAndIgnoresTheMouse)
{
    win_time_test::SetFakeMilliseconds(100000);
    game->SetState(2);
    game->OnChar(32);
    EXPECT_TRUE(game->IsTurning());

    win_time_test::SetFakeMilliseconds(100250);
    ASSERT_TRUE(game->Frame());
    EXPECT_NEAR(game->GetYaw(), pi / 2.0f, 1e-4f);
    MoveTo(0.0f, 0.5f); // ignored while turning
    EXPECT_NEAR(game->GetYaw(), pi / 2.0f, 1e-4f);

    win_time_test::SetFakeMilliseconds(100500);
    ASSERT_TRUE(game->Frame());
    EXPECT_NEAR(std::fabs(game->GetYaw()), pi, 1e-4f);
    EXPECT_TRUE(game->IsTurning());
    win_time_test::SetFakeMilliseconds(100516);
    ASSERT_TRUE(game->Frame()); // the turn has reached a half turn: it ends without another step
    EXPECT_FALSE(game->IsTurning());
    EXPECT_NEAR(std::fabs(game->GetYaw()), pi, 1e-4f);

    // The mouse turns the view again.
    float before = game->GetYaw();
    MoveTo(0.25f, 0.5f);
    EXPECT_NEAR(game->GetYaw(), game_c::WrapAngle(before + 0.5f), 1e-4f);
}

TEST_F(game_test_c, SpaceTurnsOnlyInTheLastTwoLevels)
{
    for (std::uint16_t state : {std::uint16_t{0}, std::uint16_t{1}, game_c::state_menu})
    {
        game->SetState(state);
        game->OnChar(32);
        EXPECT_FALSE(game->IsTurning()) << state;
    }
    game->SetState(3);
    game->OnChar(32);
    EXPECT_TRUE(game->IsTurning());
}

// The quick turn's clock is the millisecond clock, which wraps after 49.7 days.
TEST_F(game_test_c, QuickTurnRunsAcrossTheClockWrap)
{
    win_time_test::SetFakeMilliseconds(0xFFFFFF80u);
    game->SetState(3);
    game->OnChar(32);
    win_time_test::SetFakeMilliseconds(0xFFFFFF80u + 250u); // 250 ms later, past the wrap
    game->Frame();
    EXPECT_NEAR(game->GetYaw(), pi / 2.0f, 1e-4f);
}

TEST_F(game_test_c, EscapeInTheMenuPostsDestroy)
{
    game->SetState(game_c::state_menu);
    game->OnChar(27);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_NE(LogText().find("Key Pressed: 27\nESC Pressed\n"), std::string::npos);
}

TEST_F(game_test_c, EscapeInALevelGoesToTheMenuWithTheCursorShown)
{
    int count = ShowCursor(FALSE);
    game->SetState(2);
    game->OnChar(27);
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_EQ(ShowCursor(FALSE), count); // Escape raised the count by one
    ShowCursor(TRUE);
    ShowCursor(TRUE);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
}

TEST_F(game_test_c, EscapeOnTheCreditsAndHighScoreScreensDoesNothing)
{
    for (std::uint16_t state : {game_c::state_credits, game_c::state_high_score})
    {
        game->SetState(state);
        game->OnChar(27);
        EXPECT_EQ(game->GetState(), state);
    }
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
    EXPECT_EQ(LogText().find("ESC Pressed"), std::string::npos);
}

// The menu state before a menu was made (as when it cannot be made).
TEST_F(game_test_c, MenuWithoutAMenuLogsEachFrameAndGoesOn)
{
    game->SetState(game_c::state_menu);
    ASSERT_EQ(game->GetMenu(), nullptr);
    d3d->ClearCalls();
    EXPECT_TRUE(game->Frame());
    EXPECT_TRUE(game->Frame());
    EXPECT_EQ(d3d->CallsNamed("Present").size(), 2u); // each frame presents
    game->OnLeftButtonDown(0, 0);
    EXPECT_TRUE(game->IsButtonHeld());
    game->OnLeftButtonUp();
    EXPECT_FALSE(game->IsButtonHeld());
    std::string text = LogText();
    EXPECT_NE(text.find("Menu Is NULL!!!\nMenu Is NULL!!!\nMenu Is NULL\n"), std::string::npos) << text;
}

// Every frame clears the whole screen to black, begins the scene, ends it and presents: a red
// screen turns black.
TEST_F(game_test_c, FrameClearsToBlackBetweenBeginAndEndScene)
{
    // The menu state without a menu draws nothing of its own.
    game->SetState(game_c::state_menu);
    // A red screen first, so that black comes from the frame.
    d3d_fullscreen_renderer_c* renderer = game->GetRenderer();
    renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    renderer->Clear(vector3_c{1.0f, 0.0f, 0.0f}, 0, true, false, false, false);
    renderer->Present();
    image_c capture;
    renderer->CaptureScreen(capture);
    ASSERT_TRUE(capture.IsValid());
    EXPECT_EQ(capture.GetPixels()[2], 255);

    EXPECT_TRUE(game->Frame());
    d3d->ClearCalls();
    EXPECT_TRUE(game->Frame());
    std::vector<std::string> names;
    for (const d3d9_call_c& call : d3d->Calls())
        if (call.name == "Clear" || call.name == "BeginScene" || call.name == "EndScene" ||
            call.name == "Present")
            names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Clear", "BeginScene", "EndScene", "Present"}));
    const auto clears = d3d->CallsNamed("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // No rectangles, target and depth (the game asks for no stencil buffer), black, stencil value 0.
    EXPECT_EQ(clears[0].args, (std::vector<std::uint64_t>{0, 0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0}));
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(d3d->LastDevice()->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, DWORD(renderer->GetScreenWidth()));
    EXPECT_EQ(viewport.Height, DWORD(renderer->GetScreenHeight()));
    EXPECT_FALSE(game->GetRenderer()->IsFrameOpen());

    renderer->CaptureScreen(capture);
    ASSERT_TRUE(capture.IsValid());
    EXPECT_EQ(capture.GetWidth(), game->GetRenderer()->GetScreenWidth());
    EXPECT_EQ(capture.GetHeight(), game->GetRenderer()->GetScreenHeight());
    for (int i = 0; i < capture.ByteSize(); i += 4)
        ASSERT_EQ(capture.GetPixels()[i] | capture.GetPixels()[i + 1] | capture.GetPixels()[i + 2], 0) << i;
}

// Each start loads its level from its folder and enters its state; a level whose creature counts
// cannot be read leaves the state as it was.
TEST_F(game_test_c, StartsEnterTheirLevelsAndFailuresLeaveTheState)
{
    ASSERT_TRUE(game->Load(0));
    EXPECT_EQ(game->GetState(), 0);
    auto start = [this](int _level)
    {
        switch (_level)
        {
        case 0:
            return game->StartLevel1();
        case 1:
            return game->StartLevel2();
        case 2:
            return game->StartLevel3();
        default:
            return game->StartLevel4();
        }
    };
    for (std::uint16_t level : {0, 1, 2, 3})
    {
        ASSERT_TRUE(start(level)) << level;
        EXPECT_EQ(game->GetState(), level);
        EXPECT_NE(game->GetLevel(level), nullptr);
    }
    game->SetState(game_c::state_menu);
    std::filesystem::remove(folder / "Level2" / "Chickens.zvk");
    EXPECT_FALSE(game->StartLevel2());
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    // The level in the slot stays as it was.
    EXPECT_NE(game->GetLevel(1), nullptr);
}

// A content file that is missing fails the load, and the log names it after the failing part's
// own line.
TEST_F(game_test_c, AMissingFileIsNamedInTheLog)
{
    struct case_c
    {
        const char* file;
        std::uint32_t start;
        const char* line;
        const char* named;
    };
    const case_c cases[] = {
        {"hud/uzi_01.lws", game_c::state_menu, "Can't Load Scene: ", "hud\\uzi_01.lws"},
        {"hud/sfx/uzi.wav", game_c::state_menu, "Can't Load HUD's Sounds\n", "hud\\sfx\\uzi.wav"},
        {"sounds/jajko_trafienie2.wav", game_c::state_menu, "Can't Load BrokenEgg's Sounds\n",
         "sounds\\jajko_trafienie2.wav"},
        {"Level1/Level_01.lws", 0, "", "Level1\\Level_01.lws"},
        {"sounds/kura_18.wav", 0, "", "Sounds\\kura_18.wav"},
    };
    for (const case_c& test : cases)
    {
        game.reset();
        log = std::make_unique<debug_log_c>(1);
        Recreate();
        const std::filesystem::path aside = folder / (std::string(test.file) + ".aside");
        std::filesystem::rename(folder / test.file, aside);
        EXPECT_FALSE(game->Load(test.start)) << test.file;
        std::filesystem::rename(aside, folder / test.file);
        const std::string text = LogText();
        const std::string named = "  - Failed File: " + std::string(test.named) + "\n";
        const std::size_t at = text.find(named);
        EXPECT_NE(at, std::string::npos) << test.file << "\n" << text;
        EXPECT_NE(text.rfind(test.line, at), std::string::npos) << test.file << "\n" << text;
    }
}

// Moves recentre the pointer at the end of the frame, a still pointer does not.
TEST_F(game_test_c, FrameRecentresAfterAMove)
{
    game->SetState(0);
    SetCursorPos(10, 10);
    MoveTo(0.1f, 0.1f);
    ASSERT_TRUE(game->Frame());
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, (rect.right - rect.left) / 2);
    EXPECT_EQ(cursor.y, (rect.bottom - rect.top) / 2);

    SetCursorPos(10, 10);
    ASSERT_TRUE(game->Frame());
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 10);
}
// A Direct3D or DirectSound device that cannot be created ends the program with its message, shown
// and logged, and a failure exit code; what was made before it is released. A menu script that
// fails is logged, and the program ends because its data cannot be loaded.
using device_error_test_c = registry_store_test_c<std::vector<std::uint8_t>>;

TEST_F(device_error_test_c, EndsWithTheMessageAndFailure)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X display";
    struct case_c
    {
        const char* d3dCall;
        const char* soundCall;
        // The menu list in place of the tests' own.
        const char* menuList;
        std::string shown;
        // How the log ends.
        std::string logged;
    };
    const case_c cases[] = {
        {"CreateDevice", nullptr, nullptr,
         "App Initialization Error: Can't Initialize Game Engine\nCould not create Direct3D device!",
         "- Inicjalizacja Calosci\nCan't Initialize Game Engine: Could not create Direct3D device!\n"},
        {nullptr, "DirectSoundCreate", nullptr,
         "App Initialization Error: Can't Initialize Game Engine\nCould not initialize sound device!",
         "- Inicjalizacja Calosci\nCan't Initialize Game Engine: Could not initialize sound device!\n"},
        {nullptr, nullptr, "AddMenu main\n", "App Initialization Error: Can't Load Data",
         "Menu sie skisilo: Parameter not found!\n"},
    };
    TheWindow();
    auto saved_directory = std::filesystem::current_path();
    InstallContent(folder);
    WriteTestCredits(folder);
    WriteTestMenu(folder);
    std::filesystem::current_path(folder);
    setenv("TOVRANE_MESSAGE_BOX", "stderr", 1);
    for (const case_c& test : cases)
    {
        if (test.menuList != nullptr)
            std::ofstream("menu/allmenu.txt") << test.menuList;
        // The program's window class is taken by the shared window or the last run: WinMain makes
        // its own.
        UnregisterClassA("_Tovrane", nullptr);
        d3d9_recording_c* d3d = CreateRecordingDirect3D9();
        if (test.d3dCall != nullptr)
            d3d->ScriptResult(test.d3dCall, D3DERR_NOTAVAILABLE, -1);
        InstallRecordingDirect3D9(d3d);
        dsound_test::recorder_c sound;
        if (test.soundCall != nullptr)
            sound.Script(test.soundCall, DSERR_NODRIVER);
        dsound_test::SetManualOutput(true);
        dsound_test::SetRecorder(&sound);

        testing::internal::CaptureStderr();
        char command_line[] = "";
        int result = WinMain(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOW);
        std::string shown = testing::internal::GetCapturedStderr();

        dsound_test::SetRecorder(nullptr);
        dsound_test::SetManualOutput(false);
        EXPECT_EQ(d3d->LiveDevices(), 0) << test.shown; // the renderer made first went too
        InstallRecordingDirect3D9(nullptr);
        d3d->Release();
        HWND own_window = GetForegroundWindow();
        if (own_window != nullptr && own_window != TheWindow())
            ShowWindow(own_window, SW_HIDE); // destroying it would end the process like the close button
        EXPECT_NE(result, 0);
        EXPECT_EQ(the_game, nullptr);
        EXPECT_NE(shown.find(test.shown), std::string::npos) << shown;
        ASSERT_NE(the_debug_log, nullptr);
        the_debug_log->Close();
        the_debug_log.reset();
        std::ifstream in("CorvisseDebug.txt");
        std::string log((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(log.rfind("- Inicjalizacja Calosci\n", 0), 0u) << log;
        EXPECT_TRUE(log.ends_with(test.logged)) << log;
    }
    std::filesystem::current_path(saved_directory);
}
// A start that fails on a damaged or missing file names the file and what is wrong with it in the
// start-up message (stderr, and the box where one can show), not only in the log.
TEST_F(device_error_test_c, AStartThatFailsNamesTheFailingFile)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X display";
    struct case_c
    {
        const char* file;
        const char* text; // null: the file is missing
        char command_line[2];
        std::string shown;
    };
    const case_c cases[] = {
        {"Level1/Chickens.zvk", nullptr, "1",
         "App Initialization Error: Can't Load Data\nLevel1\\Chickens.zvk: File does not exist!\n"},
        {"Level1/Chickens.zvk", "", "1",
         "App Initialization Error: Can't Load Data\nLevel1\\Chickens.zvk: File is empty!\n"},
        {"Level2/RoosterDestinations.zvk", "1 2\n3", "2",
         "App Initialization Error: Can't Load Data\nLevel2\\RoosterDestinations.zvk: File ends inside a "
         "line!\n"},
        {"menu/main.txt", "x", "",
         "App Initialization Error: Can't Load Data\nmenu\\main.txt: The page \"main\" has none of the "
         "game's controls!\n"},
        {"menu/credits/credits.lws", nullptr, "",
         "App Initialization Error: Can't Initialize Game Engine\nmenu\\credits\\credits.lws: "},
        // The HUD's settings are read by a reader of their own.
        {"hud/settings.zvk", nullptr, "",
         "App Initialization Error: Can't Load Data\nhud\\settings.zvk: File does not exist!\n"},
        {"hud/settings.zvk", "TimeBetweenShots \x01\n", "",
         "App Initialization Error: Can't Load Data\nhud\\settings.zvk: "},
        // A control's definition that lacks a parameter, or has no record of a button at all, is
        // the file named; a page script cut inside a file name is named, with the cut name after it.
        {"menu/button.txt", "Action start=5", "",
         "App Initialization Error: Can't Load Data\nmenu\\button.txt: Action "},
        {"menu/button.txt", ";", "",
         "App Initialization Error: Can't Load Data\nmenu\\button.txt: No button records in the "
         "definition!\n"},
        {"menu/res_main.txt", "ButtonControl resolution_back menu\\butto", "",
         "App Initialization Error: Can't Load Data\nmenu\\res_main.txt: menu\\butto: "},
        // A list without the page "main": no file error names what is missing, and the list is where
        // the pages are named.
        {"menu/allmenu.txt", "", "",
         "App Initialization Error: Can't Load Data\nmenu\\allmenu.txt: Could not find item!\n"},
    };
    TheWindow();
    auto saved_directory = std::filesystem::current_path();
    setenv("TOVRANE_MESSAGE_BOX", "stderr", 1);
    for (const case_c& test : cases)
    {
        InstallContent(folder);
        WriteTestCredits(folder);
        WriteTestMenu(folder);
        std::filesystem::remove(std::filesystem::path(folder) / test.file);
        if (test.text != nullptr)
            std::ofstream(std::filesystem::path(folder) / test.file, std::ios::binary) << test.text;
        std::filesystem::current_path(folder);
        UnregisterClassA("_Tovrane", nullptr);
        d3d9_recording_c* d3d = CreateRecordingDirect3D9();
        InstallRecordingDirect3D9(d3d);
        dsound_test::recorder_c sound;
        dsound_test::SetManualOutput(true);
        dsound_test::SetRecorder(&sound);

        testing::internal::CaptureStderr();
        char command_line[2] = {test.command_line[0], 0};
        const int result = WinMain(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOW);
        const std::string shown = testing::internal::GetCapturedStderr();

        dsound_test::SetRecorder(nullptr);
        dsound_test::SetManualOutput(false);
        InstallRecordingDirect3D9(nullptr);
        d3d->Release();
        HWND own_window = GetForegroundWindow();
        if (own_window != nullptr && own_window != TheWindow())
            ShowWindow(own_window, SW_HIDE);
        EXPECT_EQ(result, 1) << test.file;
        EXPECT_NE(shown.find(test.shown), std::string::npos) << test.file << "\n" << shown;
        ASSERT_NE(the_debug_log, nullptr);
        the_debug_log->Close();
        the_debug_log.reset();
        std::filesystem::current_path(saved_directory);
    }
}

} // namespace
