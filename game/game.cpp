#include "game/game.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>

#include "audio/dsound_audio.h"
#include "game/credits.h"
#include "game/debug_log.h"
#include "game/game_menu.h"
#include "game/high_score.h"
#include "game/hud.h"
#include "game/level.h"
#include "game/win_main.h"
#include "game/zvk_file.h"
#include "platform/win/win_time.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
constexpr float pi = std::numbers::pi_v<float>;
// The quick turn runs at two pi radians per second: a half turn takes half a second.
constexpr double turn_speed = 0.006283185307179587;
// How much of the remaining recoil time shows, per second.
constexpr float recoil_scale = 0.15f;
// The sniper rifle's scope slows the view to a twentieth.
constexpr float sniper_view_factor = 0.05f;
constexpr float still_offset = 0.001f;
// How long a shot's recoil lasts, in milliseconds.
constexpr DWORD shotgun_recoil_ms = 80;
constexpr DWORD sniper_recoil_ms = 40;

constexpr std::uint32_t key_space = 32;
constexpr std::uint32_t key_escape = 27;

// Renderer settings of the game: twenty bones, no vertical sync, no DXT preference, skinning on.
constexpr std::uint32_t game_bones = 20;
constexpr std::uint32_t flags_cleared = d3d_settings_c::kVerticalSync | d3d_settings_c::kPreferDxt;
constexpr std::uint32_t flags_set = d3d_settings_c::kSkinning;

// The sound device: 16-bit stereo at 44.1 kHz with 3D sound, distances falling off at the real rate.
constexpr int audio_channels = 2;
constexpr int audio_rate = 44100;
constexpr int audio_bits = 16;
constexpr std::uint32_t audio_flags = audio_c::flag_3d;
constexpr float audio_rolloff = 1.0f;

float Clamp(float _value, float _lowest, float _highest)
{
    if (_value < _lowest)
        return _lowest;
    if (_value > _highest)
        return _highest;
    return _value;
}

// Where a message's pointer (client coordinates in _lparam) lies in window fractions, 0 at the
// left or top and 1 at the right or bottom; false when the window has no size to measure by.
bool PointerFractions(HWND _window, std::uint32_t _lparam, float& _fx, float& _fy)
{
    POINT pointer{LOWORD(_lparam), HIWORD(_lparam)};
    ClientToScreen(_window, &pointer);
    RECT rect{};
    GetWindowRect(_window, &rect);
    const float width = static_cast<float>(rect.right - rect.left);
    const float height = static_cast<float>(rect.bottom - rect.top);
    if (width <= 0.0f || height <= 0.0f)
        return false;
    _fx = static_cast<float>(pointer.x) / width;
    _fy = static_cast<float>(pointer.y) / height;
    return true;
}
} // namespace

game_c::game_c(debug_log_c* _debug_log, HINSTANCE _instance, HWND _window, bool& _ok)
    : instance(_instance), window(_window), debugLog(_debug_log)
{
    _ok = false;
    debugLog->Print("", "- Inicjalizacja Calosci\n");

    displayMode[0] = Width;
    displayMode[1] = Height;
    displayMode[2] = 32;
    displayMode[3] = 0;
    rendererSettings.maxBones = game_bones;
    rendererSettings.flags = (rendererSettings.flags & ~flags_cleared) | flags_set;

    SetWindowPos(window, HWND_TOPMOST, 0, 0, static_cast<int>(Width), static_cast<int>(Height),
                 SWP_SHOWWINDOW);

    renderer = std::make_unique<d3d_fullscreen_renderer_c>(window, rendererSettings, displayMode);

    try
    {
        bool made = false;
        highScore = std::make_unique<high_score_c>(this, made);
        if (!made)
        {
            ReleaseParts();
            return;
        }
        credits = std::make_unique<credits_c>(this, made);
        if (!made)
        {
            ReleaseParts();
            return;
        }
        audio = std::make_unique<dsound_audio_c>(window, audio_channels, audio_rate, audio_bits, audio_flags);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws: what was made goes here in the
        // parts' order, the renderer last, which also puts the display mode back before the caller
        // reports the error.
        ReleaseParts();
        throw;
    }
    audio->SetRolloffFactor(audio_rolloff);

    debugLog->Print("", "  - Chyba dziala... :P\n");
    _ok = true;
}

game_c::~game_c()
{
    ReleaseParts();
}

void game_c::ReleaseParts()
{
    // Everything that holds sounds, scenes or models goes before the sound device and the
    // renderer; the levels' creatures and eggs go before their scenes (the level sees to that).
    menu.reset();
    for (std::unique_ptr<level_c>& level : levels)
        level.reset();
    hud.reset();
    highScore.reset();
    credits.reset();
    // The sound device goes before the renderer, which puts the display mode back.
    audio.reset();
    renderer.reset();
}

bool game_c::Load(std::uint32_t _start)
{
    bool made = false;
    // The old HUD goes before the new one loads.
    hud.reset();
    hud = std::make_unique<hud_c>(this, made);
    if (!made)
    {
        hud.reset();
        return false;
    }
    switch (_start)
    {
    case 0:
        return StartLevel1();
    case 1:
        return StartLevel2();
    case 2:
        return StartLevel3();
    case 3:
        return StartLevel4();
    default:
        return GoToMenu();
    }
}

template <class level_t> bool game_c::StartLevel(int _number)
{
    char file[32];
    std::snprintf(file, sizeof(file), "Level%d\\Chickens.zvk", _number);
    creature_counts_c counts;
    std::string why;
    if (!ReadCreatureCounts(file, counts, debugLog, &why))
    {
        debugLog->Print("", "Can't Read Creature Counts: %s\n", file);
        LogFailedFile(debugLog, file, why.c_str());
        return false;
    }

    // The level in the slot goes whole (its creatures, eggs, props and scene) before the new one
    // loads.
    std::unique_ptr<level_c>& slot = levels[static_cast<std::size_t>(_number - 1)];
    slot.reset();

    bool made = false;
    try
    {
        slot = std::make_unique<level_t>(this, made, counts.slim_flying, counts.slim_walking,
                                         counts.fat_flying, counts.fat_walking);
    }
    catch (const std::exception& _error)
    {
        // Only the loading picture throws out of a level's loader.
        debugLog->Print("", "Can't Load Level%d Loading Picture: %s\n", _number, _error.what());
        LogFailedFile(debugLog, _error);
        return false;
    }
    if (!made)
    {
        slot.reset();
        return false;
    }
    state = static_cast<std::uint16_t>(_number - 1);
    return true;
}

bool game_c::StartLevel1()
{
    return StartLevel<first_level_c>(1);
}

bool game_c::StartLevel2()
{
    return StartLevel<second_level_c>(2);
}

bool game_c::StartLevel3()
{
    return StartLevel<third_level_c>(3);
}

bool game_c::StartLevel4()
{
    return StartLevel<fourth_level_c>(4);
}

level_c* game_c::GetLevel(int _index) const
{
    if (_index < 0 || _index >= level_count)
        return nullptr;
    return levels[static_cast<std::size_t>(_index)].get();
}

void game_c::EnterHighScore()
{
    // What waited during the level's end (a key pressed over the game-over picture) is dropped,
    // but not a request to close: the picture's loop reads no messages, and a close dropped here
    // would leave the high-score screen deaf to it for good.
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_CLOSE || message.message == WM_DESTROY)
            DispatchMessageA(&message);
    }
    ShowCursor(TRUE);
    state = state_high_score;
    if (highScore)
        highScore->Run(1);
    state = state_menu;
    GoToMenu();
}

bool game_c::GoToMenu()
{
    bool made = true;
    if (menu == nullptr)
    {
        menu = std::make_unique<game_menu_c>(this, made);
        // A menu that failed half-way is never run.
        if (!made)
            menu.reset();
    }
    // Without a menu the menu state still runs, saying so each frame, and Escape still ends the
    // program: a level left for a menu that cannot load does not stay on without its level.
    state = state_menu;
    return made;
}

bool game_c::Frame()
{
    renderer->Clear(vector3_c{0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    renderer->BeginScene();
    renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    if (hud)
        hud->ClearRadar();

    if (buttonHeld != 0 && CurrentWeapon() == weapon_uzi)
        fire = 1;

    if (state == state_menu)
    {
        if (menu != nullptr)
        {
            // A new screen size: the frame ends here, undrawn, and the game is built again.
            if (!menu->Process())
                return false;
        }
        else
        {
            debugLog->Print("", "Menu Is NULL!!!\n");
        }
    }
    else
    {
        AdvanceQuickTurn();
        const float recoil = GetRecoil();
        if (level_c* level = GetLevel(state))
        {
            float angles[3] = {yaw, -pitch, 0.0f};
            level->UpdateView(angles, recoil);
            level->Process(fire);
        }
        if (hud)
            hud->Process();
    }

    renderer->EndScene();
    renderer->Present();
    RecentreCursor();
    fire = 0;
    // The listener and 3D sources moved during the frame take effect together.
    audio->CommitDeferredSettings();
    return true;
}

void game_c::AdvanceQuickTurn()
{
    if (turning == 0)
        return;
    if (turned < pi)
    {
        DWORD elapsed = timeGetTime() - turnStartTime;
        turned = static_cast<float>(elapsed * turn_speed);
        yaw = WrapAngle(turnStartYaw + turned);
    }
    else
    {
        turning = 0;
    }
}

float game_c::GetRecoil() const
{
    auto remaining = static_cast<std::int32_t>(recoilEnd - timeGetTime());
    return remaining > 0 ? static_cast<float>(remaining) / 1000.0f * recoil_scale : 0.0f;
}

float game_c::WrapAngle(float _angle)
{
    if (_angle > pi)
        return _angle - 2.0f * pi;
    if (_angle < -pi)
        return _angle + 2.0f * pi;
    return _angle;
}

std::uint32_t game_c::CurrentWeapon() const
{
    return hud ? static_cast<std::uint32_t>(hud->GetWeapon()) : weapon_none;
}

bool game_c::OnMouseMove(std::uint32_t _wparam, std::uint32_t _lparam)
{
    float fx = 0.0f;
    float fy = 0.0f;
    if (!PointerFractions(window, _lparam, fx, fy))
        return true; // no window to measure against
    float dx = (fx - 0.5f) * -2.0f;
    float dy = (fy - 0.5f) * 2.0f;

    if (state == state_menu)
    {
        if (menu != nullptr)
            menu->OnMouseMove(fx, fy);
        else
            debugLog->Print("", "Menu Is NULL!!!\n");
        return true;
    }

    if (std::fabs(dx) > still_offset || std::fabs(dy) > still_offset)
        recentre = 1;

    if (turning == 0)
    {
        float factor = CurrentWeapon() == weapon_sniper_rifle ? sniper_view_factor : 1.0f;
        yaw += dx * factor;
        pitch += dy * factor;
    }

    if (state == 0 || state == 1)
    {
        pitch = Clamp(pitch, pitch_lowest, pitch_highest);
        yaw = Clamp(yaw, yaw_rightmost, yaw_leftmost);
    }
    else if (state == 2 || state == 3)
    {
        yaw = WrapAngle(yaw);
    }
    return true;
}

bool game_c::OnLeftButtonDown(std::uint32_t _wparam, std::uint32_t _lparam)
{
    buttonHeld = 1;

    if (state == state_high_score && highScore)
        highScore->Close();
    if (state == state_credits && credits)
        credits->SetPhase(credits_c::phase_closing);

    if (state == state_menu)
    {
        // The press is a whole click, at the place it carries; the release that follows is not
        // passed on. A window that cannot be measured takes no pointer: no moves, no clicks.
        float fx = 0.0f;
        float fy = 0.0f;
        if (menu == nullptr)
            debugLog->Print("", "Menu Is NULL\n");
        else if (PointerFractions(window, _lparam, fx, fy))
            menu->OnClick(fx, fy);
        return true;
    }

    const bool canFire = hud && hud->CanFire() != 0;
    DWORD now = timeGetTime();
    switch (CurrentWeapon())
    {
    case weapon_uzi:
        fire = 1;
        recoilEnd = now;
        break;
    case weapon_shotgun:
        if (canFire)
        {
            fire = 1;
            recoilEnd = now + shotgun_recoil_ms;
        }
        break;
    case weapon_sniper_rifle:
        if (canFire)
        {
            fire = 1;
            recoilEnd = now + sniper_recoil_ms;
        }
        break;
    default:
        break;
    }
    if (canFire)
        hud->Fire();
    return true;
}

bool game_c::OnLeftButtonUp()
{
    buttonHeld = 0;
    if (hud)
        hud->StopFiring();
    return true;
}

bool game_c::OnRightButtonDown()
{
    if (state == state_high_score && highScore)
        highScore->Close();
    if (state != state_menu && hud)
        hud->NextWeapon();
    return true;
}

bool game_c::OnChar(std::uint32_t _code)
{
    debugLog->Print("", "Key Pressed: %i\n", static_cast<int>(_code));

    if (state == state_high_score && _code != key_escape)
    {
        if (highScore)
            highScore->OnChar(_code);
        return true;
    }

    if (_code == key_space)
    {
        if (state == 2 || state == 3)
        {
            turned = 0.0f;
            turnStartYaw = yaw;
            turnStartTime = timeGetTime();
            turning = 1;
        }
    }
    else if (_code == key_escape)
    {
        if (state == state_credits || state == state_high_score)
            return true;
        debugLog->Print("", "ESC Pressed\n");
        if (state == state_menu)
        {
            PostMessageA(window, WM_DESTROY, 0, 0);
        }
        else if (IsLevelState())
        {
            LeaveLevel();
            GoToMenu();
        }
    }
    return true;
}

void game_c::LeaveLevel()
{
    if (IsLevelState())
    {
        std::unique_ptr<level_c>& level = levels[state];
        if (level)
            level->StopCreatures();
        // The whole level goes, not only its scene.
        level.reset();
    }
    ShowCursor(TRUE);
}

bool game_c::RecentreCursor()
{
    if (recentre == 1)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        SetCursorPos((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
        recentre = 0;
    }
    return true;
}
