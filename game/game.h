// The one game object: it owns the renderer and the game's parts, holds the game state, turns mouse
// and keyboard input into view angles, shots and commands, and runs one frame whenever the message
// pump is idle. Every other game part reaches the shared services through its accessors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/win/win_types.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_settings.h"

class debug_log_c;
class d3d_fullscreen_renderer_c;
class dsound_audio_c;
class game_menu_c;
class hud_c;
class high_score_c;
class credits_c;
class level_c;

class game_c
{
public:
    // Game states: 0 to 3 are the four levels.
    static constexpr int level_count = 4;
    static constexpr std::uint16_t state_credits = 65533;
    static constexpr std::uint16_t state_high_score = 65534;
    static constexpr std::uint16_t state_menu = 65535;

    // Weapon codes of the HUD.
    static constexpr std::uint32_t weapon_none = 0;
    static constexpr std::uint32_t weapon_shotgun = 1;
    static constexpr std::uint32_t weapon_sniper_rifle = 2;
    static constexpr std::uint32_t weapon_uzi = 4;

    // The view limits of the first two levels, in radians.
    static constexpr float pitch_lowest = -0.308542f;
    static constexpr float pitch_highest = 1.20052f;
    static constexpr float yaw_rightmost = -0.85957f;
    static constexpr float yaw_leftmost = 0.974609f;

    // Switches the display to Width x Height and creates the renderer, the high-score table, the
    // credits and the sound device on _window; _ok is true only when everything was created. A renderer that
    // cannot start throws its d3d_error_c, a sound device its dsound_error_c (with the renderer already
    // released).
    game_c(debug_log_c* _debug_log, HINSTANCE _instance, HWND _window, bool& _ok);
    game_c(const game_c&) = delete;
    game_c& operator=(const game_c&) = delete;
    // Releases the menu, the levels, the HUD, the high-score table and the credits, then the sound
    // device, then the renderer, which puts the display mode back.
    ~game_c();

    // Creates the HUD and enters the start state: 0 to 3 a level, anything else the menu.
    bool Load(std::uint32_t _start);
    // One frame of the current state; false ends this game object's lifetime.
    bool Frame();

    bool OnMouseMove(std::uint32_t _wparam, std::uint32_t _lparam);
    bool OnLeftButtonDown(std::uint32_t _wparam, std::uint32_t _lparam);
    bool OnLeftButtonUp();
    bool OnRightButtonDown();
    bool OnChar(std::uint32_t _code);

    bool StartLevel1();
    bool StartLevel2();
    bool StartLevel3();
    bool StartLevel4();
    // Enters the menu state, making the menu the first time; false when the menu cannot be made
    // (the menu state then runs without one).
    bool GoToMenu();
    // The end of a game: the high-score screen, then the menu.
    void EnterHighScore();
    bool RecentreCursor();

    debug_log_c* GetDebugLog() const { return debugLog; }
    dsound_audio_c* GetAudio() const { return audio.get(); }
    HWND GetWindow() const { return window; }
    d3d_fullscreen_renderer_c* GetRenderer() const { return renderer.get(); }
    hud_c* GetHud() const { return hud.get(); }
    high_score_c* GetHighScore() const { return highScore.get(); }
    credits_c* GetCredits() const { return credits.get(); }
    game_menu_c* GetMenu() const { return menu.get(); }
    void SetState(std::uint16_t _state) { state = _state; }

    std::uint16_t GetState() const { return state; }
    // The level of a state (0 to 3), null when it is not loaded.
    level_c* GetLevel(int _index) const;
    float GetYaw() const { return yaw; }
    float GetPitch() const { return pitch; }
    bool IsTurning() const { return turning != 0; }
    bool IsFiring() const { return fire != 0; }
    bool IsButtonHeld() const { return buttonHeld != 0; }
    // The recoil of the last shot that is still to be seen, 0 once it is over.
    float GetRecoil() const;
    const d3d_settings_c& GetRendererSettings() const { return rendererSettings; }
    const std::uint32_t* GetDisplayMode() const { return displayMode; }

    // Wraps an angle that has gone past a half turn back into [-pi, pi].
    static float WrapAngle(float _angle);

private:
    // The weapon in hand: the HUD's, none while there is no HUD.
    std::uint32_t CurrentWeapon() const;
    bool IsLevelState() const { return state < level_count; }
    // The quick turn, advanced to the clock's present.
    void AdvanceQuickTurn();
    // Ends the level being played: its creatures stop, the whole level goes, the cursor shows.
    void LeaveLevel();
    // Reads the level's creature counts and loads it into its slot; the state becomes the level's.
    template <class level_t> bool StartLevel(int _number);
    // Every part the game object owns, in the order they must go.
    void ReleaseParts();

    std::uint32_t displayMode[4] = {};
    d3d_settings_c rendererSettings;
    // The parts go in ReleaseParts' order, not in the members' order.
    std::unique_ptr<d3d_fullscreen_renderer_c> renderer;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    debug_log_c* debugLog = nullptr;
    // The level of each level state, null while it is not loaded.
    std::array<std::unique_ptr<level_c>, level_count> levels;
    std::unique_ptr<dsound_audio_c> audio;
    std::unique_ptr<game_menu_c> menu;
    std::unique_ptr<hud_c> hud;
    std::unique_ptr<high_score_c> highScore;
    std::unique_ptr<credits_c> credits;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float turned = 0.0f;
    // Millisecond readings of timeGetTime. Kept whole (not as float seconds) so that differences
    // stay exact however long the machine has been up, and across the clock's wrap.
    DWORD recoilEnd = 0;
    float turnStartYaw = 0.0f;
    DWORD turnStartTime = 0;
    std::uint16_t state = state_menu;
    std::uint32_t fire = 0;
    std::uint32_t recentre = 0;
    std::uint32_t buttonHeld = 0;
    std::uint32_t turning = 0;
};
