#include "game/game_menu.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

#include "audio/dsound_audio.h"
#include "base/file.h"
#include "base/string.h"
#include "base/timer.h"
#include "game/credits.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/high_score.h"
#include "game/win_main.h"
#include "menu/menu_manager.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
// The music's ring buffer: one second in 128 blocks, looping and fed by a worker thread.
constexpr float music_buffer_seconds = 1.0f;
constexpr int music_blocks = 128;
constexpr std::uint32_t music_flags = sample_c::flag_worker | sample_c::flag_looping;

constexpr float switch_seconds = 0.5f;
// The controls of the page "main" that the game acts on.
constexpr const char* main_controls[] = {"Startgame", "quit", "credits", "highscore", "res"};
constexpr std::uint32_t clicked = 2;

struct screen_size_c
{
    const char* control;
    DWORD width;
    DWORD height;
};
// Tested in this order: the first one clicked wins.
constexpr screen_size_c screen_sizes[] = {
    {"resolution_640", 640, 480},
    {"resolution_800", 800, 600},
    {"resolution_1024", 1024, 768},
};
} // namespace

game_menu_c::game_menu_c(game_c* _game, bool& _ok) : game(_game)
{
    _ok = false;
    debug_log_c* log = game->GetDebugLog();
    try
    {
        music.reset(
            game->GetAudio()->CreateOggStream(music_file, music_buffer_seconds, music_blocks, music_flags));
    }
    catch (const std::exception& error)
    {
        log->Print("", "Can't Load Music\n");
        LogFailedFile(log, error, music_file);
        return;
    }
    // A copy of the music cut short opens and plays up to the cut, then goes on from its loop start
    // (or stops, when the cut comes before that): the music is short, and nothing else says why.
    if (const auto* stream = dynamic_cast<const stream_sample_c*>(music.get());
        stream && stream->IsCutShort())
    {
        if (music->GetLength() > 0.0)
            TellPlayer(log, "Music \"%s\" is cut short: the menu plays the %.1f s it holds\n", music_file,
                       music->GetLength());
        else
            TellPlayer(log, "Music \"%s\" is cut short before its first sound: the menu plays no music\n",
                       music_file);
    }
    try
    {
        manager = std::make_unique<menu_manager_c>(game->GetRenderer(), game->GetAudio());
        timer = std::make_unique<timer_c>();
        manager->LoadMenus(list_file, 0);
        manager->SetActiveMenu(nullptr);
        timer->Reset();
        timer->Resume();
        manager->Process(Now());
        manager->ShowMenu("main", switch_seconds);
        // "main" is the only way into the game: a page with none of its controls (a script cut to
        // a byte, or bytes that are no script) would be a menu that only Escape leaves.
        any_menu_c* main = manager->FindMenu("main");
        if (std::none_of(std::begin(main_controls), std::end(main_controls),
                         [&](const char* _control) { return main->FindControl(_control) != nullptr; }))
            throw file_error_c(main->GetScriptFile().c_str(),
                               "The page \"main\" has none of the game's controls!");
    }
    catch (const std::exception& error)
    {
        // A menu script is outside data: what it lacks is reported, and the game does not start
        // its menu.
        log->Print("", "Menu sie skisilo: %s\n", error.what());
        // A page that is not in the list (an empty or damaged list has no "main") is the list's
        // fault, which no file error names.
        LogFailedFile(log, error, dynamic_cast<const list_error_c*>(&error) != nullptr ? list_file : nullptr);
        return;
    }
    _ok = true;
}

game_menu_c::~game_menu_c()
{
    if (musicPlaying != 0)
        StopMusic();
    music.reset();
    manager.reset();
    timer.reset();
}

float game_menu_c::Now() const
{
    return static_cast<float>(timer->GetSeconds());
}

void game_menu_c::StopMusic()
{
    music->Stop();
    musicPlaying = 0;
}

bool game_menu_c::Clicked(any_menu_c* _page, const char* _control)
{
    if (_page == nullptr)
        return false;
    if (_page->FindControl(_control) == nullptr)
    {
        // A page script cut short lacks its last controls: said once, not at every frame.
        if (missingControls.insert(std::string(_page->GetName().c_str()) + "/" + _control).second)
        {
            const string_c text = string_c::Format("%s Not found! - menu page %s (%s)", _control,
                                                   _page->GetName().c_str(), _page->GetScriptFile().c_str());
            game->GetDebugLog()->Print("", "%s\n", text.c_str());
            any_menu_control_c::ShowVirtualError(text.c_str());
        }
        return false;
    }
    menu_ret_c ret;
    _page->ControlGetState(_control, ret);
    return ret.state == clicked;
}

void game_menu_c::ShowPage(const char* _name)
{
    if (manager->FindMenu(_name) != nullptr)
        manager->ShowMenu(_name, switch_seconds);
}

bool game_menu_c::Process()
{
    if (musicPlaying == 0)
    {
        music->Play();
        music->SetLoopStart(music_loop_start);
        musicPlaying = 1;
    }

    any_menu_c* resolutions = manager->FindMenu("res_main");
    if (Clicked(resolutions, "resolution_back"))
        ShowPage("main");
    for (const screen_size_c& size : screen_sizes)
    {
        if (Clicked(resolutions, size.control))
        {
            // The program's outer loop saves the size and builds the game again with it.
            Width = size.width;
            Height = size.height;
            return false;
        }
    }

    any_menu_c* main = manager->FindMenu("main");
    if (Clicked(main, "Startgame"))
    {
        game->GetDebugLog()->Print("", "Let's Rock\n");
        StopMusic();
        music->Seek(0.0f);
        ShowCursor(FALSE);
        game->GetDebugLog()->ForgetFailedFile();
        if (!game->StartLevel1())
            TellLevelNotStarted();
    }
    if (Clicked(main, "quit"))
    {
        StopMusic();
        PostMessageA(game->GetWindow(), WM_DESTROY, 0, 0);
    }
    if (Clicked(main, "credits"))
    {
        game->SetState(game_c::state_credits);
        game->GetCredits()->SetPhase(credits_c::phase_opening);
        game->GetCredits()->Run();
        game->SetState(game_c::state_menu);
    }
    if (Clicked(main, "highscore"))
    {
        game->SetState(game_c::state_high_score);
        game->GetHighScore()->Run(0);
        game->SetState(game_c::state_menu);
    }
    if (Clicked(main, "res"))
        ShowPage("res_main");

    manager->Process(Now());
    game->GetRenderer()->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    manager->Render();
    return true;
}

void game_menu_c::TellLevelNotStarted()
{
    // The menu stays on: the pointer comes back, the music plays again from the next frame, and
    // the player learns what failed.
    ShowCursor(TRUE);
    std::string text = "Can't Load Level 1";
    const std::string failed = game->GetDebugLog()->FailedFileText();
    if (!failed.empty())
        text += "\n" + failed;
    game->GetDebugLog()->Print("", "%s\n", text.c_str());
    MessageBoxA(game->GetWindow(), text.c_str(), "Tovrane3D", MB_ICONHAND);
}

void game_menu_c::OnMouseMove(float _x, float _y)
{
    manager->OnMouseMove(_x, _y, 0, 0);
}

void game_menu_c::OnClick(float _x, float _y)
{
    manager->OnMouseMove(_x, _y, 0, 0);
    manager->OnButtonPress();
    manager->OnButtonRelease();
}
