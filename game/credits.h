// The credits screen: one animated scene, "menu\credits\credits.lws", played in three phases. It
// plays its opening second, holds the picture at 1.5 s until the player clicks, then plays its
// closing second and returns. Run keeps its own message loop meanwhile, so the click reaches the
// game's input handlers, which call SetPhase(3).
#pragma once

#include <cstdint>
#include <memory>

class game_c;
class renderer_c;
class scene_c;
class timer_c;

class credits_c
{
public:
    static constexpr std::uint32_t phase_idle = 0;
    static constexpr std::uint32_t phase_opening = 1;
    static constexpr std::uint32_t phase_holding = 2;
    static constexpr std::uint32_t phase_closing = 3;

    // Loads the scene with the game's renderer and makes the clock; _ok is false when the scene
    // cannot be loaded (logged).
    credits_c(game_c* _game, bool& _ok);
    credits_c(const credits_c&) = delete;
    credits_c& operator=(const credits_c&) = delete;
    ~credits_c();

    // Enters a phase from now on.
    void SetPhase(std::uint32_t _phase);
    // Pumps the window's messages and draws the credits until the closing second has played.
    void Run();
    // One drawn frame of Run; false (with the frame left open and nothing shown) once the closing
    // second is over.
    bool DrawFrame();

    std::uint32_t GetPhase() const { return phase; }
    scene_c* GetScene() const { return scene.get(); }

private:
    float Now() const;
    void DrawAt(float _time);

    game_c* game;
    std::unique_ptr<scene_c> scene;
    std::unique_ptr<timer_c> timer;
    renderer_c* renderer;
    float phaseStart = 0.0f;
    std::uint32_t phase = phase_idle;
};
