// The game's menu and credits on the game object (recording Direct3D device and sound device, the
// tests' own menu scripts and credits scene, the clocks under the test's control): the music, each
// command in the frame after its button's click, the credits' three phases, and menu scripts that
// fail.
#include "game/game_menu.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/dsound_stream.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "game/credits.h"
#include "game/high_score.h"
#include "game/tests/hud_test_support.h"
#include "menu/button_control.h"
#include "menu/menu_manager.h"
#include "menu/tests/placed_access.h"
#include "platform/testing/sdl_input_test.h"

namespace
{
std::string ReadFile(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t CountOf(const std::string& _text, const std::string& _part)
{
    std::size_t count = 0;
    for (std::size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1))
        ++count;
    return count;
}

class game_menu_test_c : public hud_test::game_parts_test_c
{
protected:
    void SetUp() override
    {
        game_parts_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every clock of the game from the test's clock on.
        Recreate();
        saved_cursor = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
    }

    void TearDown() override
    {
        if (the_game == game.get())
            the_game = nullptr;
        // The cursor count as the test found it.
        int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        for (; count < saved_cursor; ++count)
            ShowCursor(TRUE);
        for (; count > saved_cursor; --count)
            ShowCursor(FALSE);
        Width = 1024;
        Height = 768;
        game_parts_test_c::TearDown();
    }

    // The menu made and its first page shown, its fade in over.
    void OpenMenu()
    {
        ASSERT_TRUE(game->Load(game_c::state_menu)) << LogText();
        ASSERT_NE(game->GetMenu(), nullptr);
        RunFrames(1.0);
        ASSERT_EQ(Manager()->GetCurrentMenu(), Manager()->FindMenu("main"));
    }

    menu_manager_c* Manager() const { return game->GetMenu()->GetManager(); }

    // Frames every 0.1 s over _seconds; each must go on.
    void RunFrames(double _seconds)
    {
        const double end = seconds + _seconds;
        while (seconds < end - 1e-9)
        {
            AddSeconds(0.1);
            ASSERT_TRUE(game->Frame());
        }
    }

    button_control_c* Button(const char* _page, const char* _name) const
    {
        any_menu_c* page = Manager()->FindMenu(_page);
        return page != nullptr ? dynamic_cast<button_control_c*>(page->FindControl(_name)) : nullptr;
    }

    // The middle of a button, in window fractions.
    void Middle(const char* _page, const char* _name, float& _fx, float& _fy) const
    {
        button_control_c* button = Button(_page, _name);
        ASSERT_NE(button, nullptr) << _name;
        _fx = (button->GetLeft() + button->GetRight()) / 2.0f;
        _fy = (button->GetTop() + button->GetBottom()) / 2.0f;
    }

    // A press of the left button with the pointer at a fraction of the window, as the window sends
    // it (the place in the message), then its release.
    void PressAt(float _fx, float _fy)
    {
        ASSERT_TRUE(GetWindowRect(window, &rect));
        auto x = static_cast<WORD>(_fx * static_cast<float>(rect.right - rect.left));
        auto y = static_cast<WORD>(_fy * static_cast<float>(rect.bottom - rect.top));
        game->OnLeftButtonDown(0, static_cast<std::uint32_t>(MAKELPARAM(x, y)));
        game->OnLeftButtonUp();
    }

    // Puts the pointer over a button and presses the left button once, as the window does; the
    // release of the button is passed too, as the window passes it, and must change nothing.
    void Click(const char* _page, const char* _name)
    {
        float fx = 0.0f;
        float fy = 0.0f;
        ASSERT_NO_FATAL_FAILURE(Middle(_page, _name, fx, fy));
        MoveTo(fx, fy);
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame()); // the button comes under the pointer
        PressAt(fx, fy);
        clickTime = seconds;
    }

    // Frames until the one in which the click's 0.5 s "Action" clip has ended, and the command is
    // still to act: the command acts in the next frame.
    void RunUntilReported()
    {
        for (double at : {0.2, 0.4, 0.5})
        {
            SetSeconds(clickTime + at);
            ASSERT_TRUE(game->Frame());
            ASSERT_EQ(game->GetState(), game_c::state_menu) << at;
        }
    }

    std::size_t CountCalls(const std::string& _prefix) const { return sound.CallsOf(_prefix).size(); }

    int saved_cursor = 0;
    double clickTime = 0.0;
};

// The stream "menu\sfx\muzyka.ogg", fed by its worker, plays from the first menu frame on, once,
// going on from 5.977 s each time it ends.
TEST_F(game_menu_test_c, MusicStartsOnceWithItsLoopStart)
{
    ASSERT_TRUE(game->Load(game_c::state_menu));
    auto* music = dynamic_cast<dsound_ogg_stream_c*>(game->GetMenu()->GetMusic());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetFileName(), "menu\\sfx\\muzyka.ogg");
    EXPECT_TRUE(music->HasWorker());
    EXPECT_TRUE(music->GetFlags() & sample_c::flag_looping);
    EXPECT_FALSE(music->IsPlaying());
    sound.Clear();
    RunFrames(0.5);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_TRUE(game->GetMenu()->IsMusicPlaying());
    EXPECT_FLOAT_EQ(music->GetLoopStart(), 5.977f);
    EXPECT_EQ(CountCalls("IDirectSoundBuffer::Play("), 1u) << ::testing::PrintToString(sound.Calls());
}

// "Startgame" acts in the frame after its click is reported: "Let's Rock", the music stopped and
// rewound, the cursor hidden and level 1 running. Back in the menu the music starts again.
TEST_F(game_menu_test_c, StartgameStopsTheMusicAndStartsLevelOne)
{
    OpenMenu();
    sample_c* music = game->GetMenu()->GetMusic();
    Click("main", "Startgame");
    RunUntilReported();
    EXPECT_EQ(game->GetLevel(0), nullptr);
    sound.Clear();
    const int cursor = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_EQ(game->GetState(), 0);
    EXPECT_NE(game->GetLevel(0), nullptr);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FALSE(game->GetMenu()->IsMusicPlaying());
    const std::vector<std::string> calls = sound.Calls();
    const auto stop = std::find(calls.begin(), calls.end(), "IDirectSoundBuffer::Stop()");
    EXPECT_NE(stop, calls.end()) << ::testing::PrintToString(calls);
    // Rewound: the buffer plays from its start again.
    EXPECT_NE(std::find(stop, calls.end(), "IDirectSoundBuffer::SetCurrentPosition(0)"), calls.end())
        << ::testing::PrintToString(calls);
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor - 1);
    ShowCursor(FALSE);

    // A level frame, then Escape: the menu again, which starts the music in its first frame.
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    game->OnChar(27);
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    sound.Clear();
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(CountCalls("IDirectSoundBuffer::Play("), 1u);

    const std::string text = LogText();
    const std::size_t rock = text.find("Let's Rock\n");
    ASSERT_NE(rock, std::string::npos) << text;
    EXPECT_NE(text.find("First Level:\n", rock), std::string::npos) << text;
}

// "quit" stops the music and posts WM_DESTROY once; the release of the mouse button that follows
// the press makes no second click.
TEST_F(game_menu_test_c, QuitStopsTheMusicAndPostsDestroyOnce)
{
    OpenMenu();
    Click("main", "quit");
    RunUntilReported();
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_NOREMOVE));
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_FALSE(game->GetMenu()->GetMusic()->IsPlaying());
    // The button is under the pointer again; a release there is not passed on.
    game->OnLeftButtonUp();
    RunFrames(1.0);
    ASSERT_TRUE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_FALSE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
    EXPECT_EQ(game->GetState(), game_c::state_menu);
}

// "res" switches to "res_main" in 0.5 s of hiding and 0.5 s of showing; "resolution_back" goes
// back the same way.
TEST_F(game_menu_test_c, ResAndBackSwitchPagesWithHalfSecondFades)
{
    OpenMenu();
    Click("main", "res");
    RunUntilReported();
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_EQ(Manager()->GetSwitchState(), menu_manager_c::switch_hide_then_show);
    EXPECT_EQ(Manager()->GetNextMenu(), Manager()->FindMenu("res_main"));
    EXPECT_FLOAT_EQ(Manager()->GetSwitchDuration(), 0.5f);
    RunFrames(1.1);
    EXPECT_EQ(Manager()->GetCurrentMenu(), Manager()->FindMenu("res_main"));
    EXPECT_FALSE(Manager()->FindMenu("main")->IsVisible());

    Click("res_main", "resolution_back");
    RunUntilReported();
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_EQ(Manager()->GetNextMenu(), Manager()->FindMenu("main"));
    EXPECT_FLOAT_EQ(Manager()->GetSwitchDuration(), 0.5f);
    RunFrames(1.1);
    EXPECT_EQ(Manager()->GetCurrentMenu(), Manager()->FindMenu("main"));
}

// Each screen size is stored for the next game and ends the frame loop in the frame it acts,
// with nothing drawn or shown in that frame.
TEST_F(game_menu_test_c, ScreenSizesAreStoredAndEndTheLoopUndrawn)
{
    struct case_c
    {
        const char* control;
        DWORD width, height;
    };
    for (const case_c& test : {case_c{"resolution_640", 640, 480}, case_c{"resolution_800", 800, 600},
                               case_c{"resolution_1024", 1024, 768}})
    {
        Width = 1280;
        Height = 1024;
        d3d->displayMode.Width = Width;
        d3d->displayMode.Height = Height;
        Recreate();
        OpenMenu();
        Click("main", "res");
        RunUntilReported();
        RunFrames(1.2);
        ASSERT_EQ(Manager()->GetCurrentMenu(), Manager()->FindMenu("res_main")) << test.control;
        Click("res_main", test.control);
        RunUntilReported();
        EXPECT_EQ(Width, 1280u);
        d3d->ClearCalls();
        AddSeconds(0.1);
        EXPECT_FALSE(game->Frame()) << test.control;
        EXPECT_EQ(Width, test.width);
        EXPECT_EQ(Height, test.height);
        EXPECT_TRUE(d3d->CallsNamed("EndScene").empty());
        EXPECT_TRUE(d3d->CallsNamed("Present").empty());
        EXPECT_TRUE(d3d->CallsNamed("DrawIndexedPrimitive").empty());
        EXPECT_TRUE(d3d->CallsNamed("DrawPrimitive").empty());

        // The game built again, as the program's outer loop does, draws at the new size (the
        // recording adapter reporting the display mode the game switched to).
        d3d->displayMode.Width = test.width;
        d3d->displayMode.Height = test.height;
        Recreate();
        ASSERT_TRUE(game->Load(game_c::state_menu));
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame());
        image_c capture;
        game->GetRenderer()->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        game->GetRenderer()->CaptureScreen(capture);
        ASSERT_TRUE(capture.IsValid());
        EXPECT_EQ(capture.GetWidth(), static_cast<int>(test.width));
        EXPECT_EQ(capture.GetHeight(), static_cast<int>(test.height));
    }
}

// "credits" runs the credits screen in the game's credits state until a click and the closing
// second; the menu then goes on, on the same page.
TEST_F(game_menu_test_c, CreditsRunUntilAClickAndTheClosingSecond)
{
    OpenMenu();
    Click("main", "credits");
    RunUntilReported();
    // The credits keep their own message loop on the real clock; the window's click reaches the
    // game while they run.
    the_game = game.get();
    ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, 0, 0));
    win_time_test::Restore();
    const auto start = std::chrono::steady_clock::now();
    d3d->ClearCalls();
    ASSERT_TRUE(game->Frame());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_EQ(game->GetCredits()->GetPhase(), credits_c::phase_closing);
    // The closing second played after the click.
    EXPECT_GE(took, 0.9);
    EXPECT_GT(d3d->CallsNamed("Present").size(), 2u);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
    EXPECT_EQ(Manager()->GetCurrentMenu(), Manager()->FindMenu("main"));
}

// "highscore" shows the table without entering the pending score; a click closes it and the menu
// resumes on the same page.
TEST_F(game_menu_test_c, HighscoreShowsTheTableOnlyAndTheMenuResumes)
{
    OpenMenu();
    game->GetHighScore()->SetPendingScore(999999);
    Click("main", "highscore");
    RunUntilReported();
    the_game = game.get();
    ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, 0, 0));
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_EQ(game->GetState(), game_c::state_menu);
    EXPECT_FALSE(game->GetHighScore()->IsRunning());
    for (const high_score_c::entry_c& entry : game->GetHighScore()->GetEntries())
        EXPECT_NE(entry.score, 999999u);
    EXPECT_EQ(Manager()->GetCurrentMenu(), Manager()->FindMenu("main"));
    RunFrames(0.3);
    EXPECT_TRUE(Manager()->FindMenu("main")->IsVisible());
}

// A click made of window events (the pointer's move, the press and the release, put into SDL's
// queue) travels through the window's messages to the menu, as in the program's message pump, and
// starts level 1.
TEST_F(game_menu_test_c, ClickFromTheWindowStartsLevelOne)
{
    OpenMenu();
    the_game = game.get();
    auto pump = []
    {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    };
    button_control_c* button = Button("main", "Startgame");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(GetWindowRect(window, &rect));
    const int x = static_cast<int>((button->GetLeft() + button->GetRight()) / 2.0f *
                                   static_cast<float>(rect.right - rect.left));
    const int y = static_cast<int>((button->GetTop() + button->GetBottom()) / 2.0f *
                                   static_cast<float>(rect.bottom - rect.top));
    // The real pointer goes there first: the window's own events (entering, the focus) report where
    // it is.
    SetCursorPos(rect.left + x, rect.top + y);
    pump();
    ASSERT_TRUE(sdl_input_test::PushMouseMotion(window, x, y));
    pump();
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    ASSERT_TRUE(sdl_input_test::PushMouseButton(window, sdl_input_test::button_left, true, x, y));
    ASSERT_TRUE(sdl_input_test::PushMouseButton(window, sdl_input_test::button_left, false, x, y));
    pump();
    EXPECT_FALSE(game->IsButtonHeld());
    EXPECT_EQ(button->GetStateValue(), any_menu_control_c::state_active);
    for (int frame = 0; frame < 10 && game->GetState() == game_c::state_menu; ++frame)
    {
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame());
    }
    EXPECT_EQ(game->GetState(), 0);
    EXPECT_NE(game->GetLevel(0), nullptr);
}

// A click acts on the button under the place it carries, whatever was under the pointer at the
// last frame: the pointer's last move and the click come between two frames, or the click comes
// without a move to where it is.
TEST_F(game_menu_test_c, AClickActsOnTheButtonUnderItBeforeAnyFrame)
{
    struct case_c
    {
        const char* from; // the button under the pointer at the last frame; null: none
        const char* to;   // the button the click lands on; null: none
        bool moved;       // a move to the click's place comes first
    };
    const case_c cases[] = {
        {nullptr, "res", true},     {"highscore", "quit", true}, {"highscore", nullptr, true},
        {"Startgame", "res", true}, {nullptr, "res", false},     {"highscore", "quit", false},
        {"quit", nullptr, false},
    };
    // Below every button of the page "main".
    const float off_x = 0.25f;
    const float off_y = 0.9f;
    for (const case_c& test : cases)
    {
        const std::string name = std::string(test.from ? test.from : "none") + " to " +
                                 (test.to ? test.to : "none") + (test.moved ? ", moved" : ", not moved");
        Recreate();
        OpenMenu();
        float from_x = off_x;
        float from_y = off_y;
        float to_x = off_x;
        float to_y = off_y;
        if (test.from != nullptr)
        {
            ASSERT_NO_FATAL_FAILURE(Middle("main", test.from, from_x, from_y));
        }
        if (test.to != nullptr)
        {
            ASSERT_NO_FATAL_FAILURE(Middle("main", test.to, to_x, to_y));
        }
        MoveTo(from_x, from_y);
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame());
        if (test.from != nullptr)
        {
            ASSERT_EQ(Button("main", test.from)->GetStateValue(), any_menu_control_c::state_over) << name;
        }

        if (test.moved)
            MoveTo(to_x, to_y);
        PressAt(to_x, to_y);
        clickTime = seconds;
        // Only the button under the click took it (a button taken by mistake would run its
        // command, the high scores waiting for a click of their own).
        for (const test_button_c& button : TestMainButtons())
        {
            const bool clicked = test.to != nullptr && std::string(button.name) == test.to;
            ASSERT_EQ(Button("main", button.name)->GetStateValue() == any_menu_control_c::state_active,
                      clicked)
                << name << ": " << button.name;
        }
        RunUntilReported();
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame());
        const bool switching = Manager()->GetNextMenu() == Manager()->FindMenu("res_main");
        EXPECT_EQ(switching, test.to != nullptr && std::string(test.to) == "res") << name;
        MSG message{};
        EXPECT_EQ(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE) != FALSE,
                  test.to != nullptr && std::string(test.to) == "quit")
            << name;
    }
}

// The pointer reaches the pages as window fractions.
TEST_F(game_menu_test_c, PointerReachesThePagesAsWindowFractions)
{
    OpenMenu();
    MoveTo(0.25f, 0.75f);
    button_control_c* button = Button("main", "res");
    ASSERT_NE(button, nullptr);
    EXPECT_NEAR(placed_access_c::PointerX(*button), 0.25f, 0.002f);
    EXPECT_NEAR(placed_access_c::PointerY(*button), 0.75f, 0.002f);
    AddSeconds(0.1);
    ASSERT_TRUE(game->Frame());
    EXPECT_EQ(button->GetStateValue(), any_menu_control_c::state_over);
}

// Menu scripts are outside data: what they lack is logged and the game does not start its menu.
TEST_F(game_menu_test_c, FailuresAreLoggedAndTheMenuIsNotMade)
{
    struct case_c
    {
        const char* file;
        const char* text; // null: the file is missing
        const char* logged;
        // The file the log names as the one that failed; null: the error names none.
        const char* failed;
    };
    const case_c cases[] = {
        {"menu/allmenu.txt", nullptr, "Menu sie skisilo: ", "menu\\allmenu.txt"},
        {"menu/allmenu.txt", "AddMenu main\n", "Menu sie skisilo: ", nullptr},
        {"menu/main.txt", "ButtonControl Startgame\n",
         "Menu sie skisilo: ButtonControl 2: Parameter not found!\n", "menu\\main.txt"},
        {"menu/main.txt", "", "Menu sie skisilo: Empty page script!\n", "menu\\main.txt"},
        {"menu/main.txt", nullptr, "Menu sie skisilo: ", "menu\\main.txt"},
        {"menu/allmenu.txt", "AddMenu res_main \"menu\\res_main.txt\"\n",
         "Menu sie skisilo: Could not find item!", "menu\\allmenu.txt"},
        {"menu/button.txt", "BodyFile \"menu\\nothing.lws\"\n", "Menu sie skisilo: ", "menu\\nothing.lws"},
        {"menu/sfx/muzyka.ogg", nullptr, "Can't Load Music\n", "menu\\sfx\\muzyka.ogg"},
    };
    for (const case_c& test : cases)
    {
        game.reset();
        log = std::make_unique<debug_log_c>(1);
        {
            std::unique_ptr<hud_test::hidden_file_c> hidden;
            std::unique_ptr<hud_test::replaced_file_c> replaced;
            if (test.text != nullptr)
                replaced = std::make_unique<hud_test::replaced_file_c>(test.file, test.text);
            else
                hidden = std::make_unique<hud_test::hidden_file_c>(test.file);
            Recreate();
            EXPECT_FALSE(game->Load(game_c::state_menu)) << test.file;
        }
        EXPECT_EQ(game->GetMenu(), nullptr);
        // The menu state goes on without a menu, saying so, and Escape still ends the program.
        EXPECT_EQ(game->GetState(), game_c::state_menu);
        EXPECT_TRUE(game->Frame());
        const std::string text = LogText();
        EXPECT_NE(text.find(test.logged), std::string::npos) << test.file << "\n" << text;
        EXPECT_NE(text.find("Menu Is NULL!!!\n"), std::string::npos);
        if (test.failed != nullptr)
        {
            EXPECT_NE(text.find("  - Failed File: " + std::string(test.failed) + "\n"), std::string::npos)
                << test.file << "\n"
                << text;
        }
        else
        {
            EXPECT_EQ(text.find("  - Failed File: "), std::string::npos) << test.file << "\n" << text;
        }
    }
}

// A page script cut short loads without its last controls: the menu runs, and each control the
// game reads that the page lacks is told once, naming the page, in the log and on stderr, however
// many frames run.
TEST_F(game_menu_test_c, AControlAPageLacksIsToldOnce)
{
    std::string main = ReadFile(folder / "menu" / "main.txt");
    // The string table and the first button, "Startgame".
    main = main.substr(0, main.find('\n', main.find('\n') + 1) + 1);
    hud_test::replaced_file_c cut("menu/main.txt", main);
    testing::internal::CaptureStderr();
    OpenMenu();
    RunFrames(2.0);
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string text = LogText();
    for (const char* control : {"quit", "credits", "highscore", "res"})
    {
        const std::string line = std::string(control) + " Not found! - menu page main (menu\\main.txt)";
        EXPECT_EQ(CountOf(text, line + "\n"), 1u) << text;
        EXPECT_EQ(CountOf(told, line), 1u) << told;
    }
    EXPECT_EQ(CountOf(told, "Not found!"), 4u) << told;
    EXPECT_EQ(text.find("Startgame Not found"), std::string::npos) << text;
}

// A page "main" with none of the game's controls (a script cut to a byte, bytes that are no
// script, a page of other controls) is a damaged install: the menu is not made, and the page's
// script is the failed file. One of the game's controls is enough to run the menu.
TEST_F(game_menu_test_c, AMainPageWithoutTheGamesControlsIsRefused)
{
    struct case_c
    {
        std::string text;
        bool made;
    };
    const std::string other = "ButtonControl other \"menu\\button.txt\" x1=0.1 y1=0.1 x2=0.2 y2=0.2\n";
    const case_c cases[] = {
        {"x", false},
        {std::string("\x01\x02\xfe\xff\x7f\n\x03", 7), false},
        {other, false},
        {other + "ButtonControl quit \"menu\\button.txt\" x1=0.1 y1=0.3 x2=0.2 y2=0.4\n", true},
    };
    for (const case_c& test : cases)
    {
        game.reset();
        log = std::make_unique<debug_log_c>(1);
        {
            hud_test::replaced_file_c replaced("menu/main.txt", test.text);
            Recreate();
            EXPECT_EQ(game->Load(game_c::state_menu), test.made) << test.text;
        }
        EXPECT_EQ(game->GetMenu() != nullptr, test.made);
        if (test.made)
        {
            EXPECT_EQ(log->GetFailedFile(), "") << test.text;
            continue;
        }
        EXPECT_EQ(log->GetFailedFile(), "menu\\main.txt") << test.text << "\n" << LogText();
        EXPECT_EQ(log->GetFailedReason(), "The page \"main\" has none of the game's controls!") << test.text;
        EXPECT_NE(LogText().find("Menu sie skisilo: The page \"main\" has none of the game's controls!\n"
                                 "  - Failed File: menu\\main.txt\n"),
                  std::string::npos)
            << LogText();
    }
}

// "Startgame" whose level cannot load leaves the menu on: the player is told which file failed (on
// stderr and in the message box), the pointer shows again and the music plays from the next frame.
TEST_F(game_menu_test_c, AStartgameThatFailsIsToldAndGivesThePointerAndTheMusicBack)
{
    struct case_c
    {
        const char* file;
        const char* told;
    };
    const case_c cases[] = {
        {"Level1/Chickens.zvk",
         "Tovrane3D: Can't Load Level 1\nLevel1\\Chickens.zvk: File does not exist!\n"},
        {"Level1/Level_01.lws", "Tovrane3D: Can't Load Level 1\nLevel1\\Level_01.lws: "},
    };
    for (const case_c& test : cases)
    {
        OpenMenu();
        sample_c* music = game->GetMenu()->GetMusic();
        hud_test::hidden_file_c hidden(test.file);
        Click("main", "Startgame");
        RunUntilReported();
        const int cursor = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        testing::internal::CaptureStderr();
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame());
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(game->GetState(), game_c::state_menu) << test.file;
        EXPECT_EQ(game->GetLevel(0), nullptr) << test.file;
        EXPECT_NE(told.find(test.told), std::string::npos) << told;
        EXPECT_NE(LogText().find(std::string("Let's Rock\n")), std::string::npos);
        // The pointer as it was before the click.
        EXPECT_EQ(ShowCursor(TRUE) - 1, cursor) << test.file;
        ShowCursor(FALSE);
        AddSeconds(0.1);
        ASSERT_TRUE(game->Frame());
        EXPECT_TRUE(music->IsPlaying()) << test.file;
        EXPECT_TRUE(game->GetMenu()->IsMusicPlaying()) << test.file;
        game.reset();
        log = std::make_unique<debug_log_c>(1);
        Recreate();
    }
}

// A copy of the music cut short is told once, on stderr and in the log, naming the file and what
// the menu plays; the menu runs, its music playing what there is. A whole file is not told.
TEST_F(game_menu_test_c, MusicCutShortIsToldOnceAndTheMenuRuns)
{
    const std::string whole = ReadFile(folder / "menu" / "sfx" / "muzyka.ogg");
    // The pages of sound start at the third capture pattern, after the three headers.
    std::size_t sound = 0;
    for (int page = 0; page < 3 && sound != std::string::npos; ++page)
        sound = whole.find("OggS", page == 0 ? 0 : sound + 1);
    ASSERT_NE(sound, std::string::npos);
    struct case_c
    {
        const char* what;
        std::string bytes;
        const char* told; // null: nothing is told
    };
    const case_c cases[] = {
        {"whole", whole, nullptr},
        {"cut in half", whole.substr(0, whole.size() / 2),
         "Music \"menu\\sfx\\muzyka.ogg\" is cut short: the menu plays the "},
        {"cut after its headers", whole.substr(0, sound),
         "Music \"menu\\sfx\\muzyka.ogg\" is cut short before its first sound: the menu plays no music\n"},
    };
    for (const case_c& test : cases)
    {
        game.reset();
        log = std::make_unique<debug_log_c>(1);
        hud_test::replaced_file_c replaced("menu/sfx/muzyka.ogg", test.bytes);
        Recreate();
        testing::internal::CaptureStderr();
        OpenMenu();
        RunFrames(1.0);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountOf(told, "muzyka.ogg"), test.told != nullptr ? 1u : 0u) << test.what << "\n" << told;
        EXPECT_EQ(CountOf(LogText(), "muzyka.ogg"), test.told != nullptr ? 1u : 0u) << test.what;
        if (test.told != nullptr)
        {
            EXPECT_EQ(CountOf(told, test.told), 1u) << test.what << "\n" << told;
            EXPECT_EQ(CountOf(LogText(), test.told), 1u) << test.what;
        }
        EXPECT_TRUE(game->GetMenu()->IsMusicPlaying()) << test.what;
        game.reset();
    }
    log = std::make_unique<debug_log_c>(1);
    Recreate();
}

// ---- Credits --------------------------------------------------------------------------------------

class credits_test_c : public game_menu_test_c
{
protected:
    // The scene time drawn: the camera's x.
    float DrawnTime() const
    {
        return game->GetCredits()->GetScene()->GetCurrentCamera()->GetWorldMatrix()[3][0];
    }
    bool DrawAt(double _seconds)
    {
        SetSeconds(_seconds);
        return game->GetCredits()->DrawFrame();
    }
};

// The opening second plays, the picture at 1.5 s holds for as long as the player waits, and after
// a click the closing second plays and the loop ends without showing its last frame.
TEST_F(credits_test_c, OpeningHoldAndClosing)
{
    credits_c* credits = game->GetCredits();
    ASSERT_NE(credits, nullptr);
    SetSeconds(10.0);
    credits->SetPhase(credits_c::phase_opening);
    ASSERT_TRUE(DrawAt(10.25));
    EXPECT_NEAR(DrawnTime(), 0.25f, 1e-3f);
    ASSERT_TRUE(DrawAt(10.9));
    EXPECT_NEAR(DrawnTime(), 0.9f, 1e-3f);
    ASSERT_TRUE(DrawAt(11.0));
    EXPECT_EQ(credits->GetPhase(), credits_c::phase_holding);
    EXPECT_NEAR(DrawnTime(), 1.5f, 1e-3f);
    ASSERT_TRUE(DrawAt(500.0));
    EXPECT_NEAR(DrawnTime(), 1.5f, 1e-3f);

    game->SetState(game_c::state_credits);
    game->OnLeftButtonDown(0, 0);
    game->OnLeftButtonUp();
    EXPECT_EQ(credits->GetPhase(), credits_c::phase_closing);
    ASSERT_TRUE(DrawAt(500.5));
    EXPECT_NEAR(DrawnTime(), 2.5f, 1e-3f);
    d3d->ClearCalls();
    EXPECT_FALSE(DrawAt(501.0));
    // That frame stays open for the menu frame that ran the credits.
    EXPECT_TRUE(d3d->CallsNamed("Present").empty());
    EXPECT_TRUE(game->GetRenderer()->IsFrameOpen());
    game->GetRenderer()->EndScene();
    game->GetRenderer()->Present();
}

// A click during the opening second jumps to the closing second at once.
TEST_F(credits_test_c, ClickDuringTheOpeningJumpsToTheClosing)
{
    credits_c* credits = game->GetCredits();
    credits->SetPhase(credits_c::phase_opening);
    ASSERT_TRUE(DrawAt(0.3));
    EXPECT_NEAR(DrawnTime(), 0.3f, 1e-3f);
    game->SetState(game_c::state_credits);
    game->OnLeftButtonDown(0, 0);
    ASSERT_TRUE(DrawAt(0.3));
    EXPECT_NEAR(DrawnTime(), 2.0f, 1e-3f);
}

// Without its scene the game cannot be made.
TEST_F(credits_test_c, MissingSceneFailsTheGame)
{
    game.reset();
    hud_test::hidden_file_c hidden("menu/credits/credits.lws");
    bool ok = true;
    game = std::make_unique<game_c>(log.get(), GetModuleHandleA(nullptr), window, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(LogText().find("Can't Load Scene: "), std::string::npos);
}
} // namespace
