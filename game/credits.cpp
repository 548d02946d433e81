/*
 * Plays a scene by mapping the time since the last SetPhase to a scene time. Run alternates
 * between window messages and DrawFrame, and the phase is the state they share: a handler reached
 * through a dispatched message can change it between two frames. The opening moves on to the still
 * by itself, but only SetPhase leads to the closing, whose end is the one way out of Run.
 */
#include "game/credits.h"

#include <exception>

#include "base/timer.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
const char* const scene_file = "menu\\credits\\credits.lws";
// The scene's three parts, in seconds: the opening [0, 1), the still at 1.5 and the closing [2, 3).
constexpr float part_length = 1.0f;
constexpr float still_time = 1.5f;
constexpr float closing_start = 2.0f;
} // namespace

credits_c::credits_c(game_c* _game, bool& _ok) : game(_game), renderer(_game->GetRenderer())
{
    // Set first so that the early return reports failure. The timer is not made in that case, so
    // neither SetPhase nor DrawFrame may be called on the object.
    _ok = false;
    try
    {
        scene.reset(LoadScene(scene_file, renderer));
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "Can't Load Scene: %s\n", error.what());
        LogFailedFile(game->GetDebugLog(), error, scene_file);
        return;
    }
    timer = std::make_unique<timer_c>();
    _ok = scene != nullptr;
}

credits_c::~credits_c() = default;

float credits_c::Now() const
{
    return static_cast<float>(timer->GetSeconds());
}

// Restarts the phase's time, so the closing plays from its beginning however long the still was
// held.
void credits_c::SetPhase(std::uint32_t _phase)
{
    phase = _phase;
    phaseStart = Now();
}

void credits_c::Run()
{
    for (;;)
    {
        MSG message{};
        // A frame is drawn only when no message is waiting, so pending input takes effect before
        // the next picture.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        else if (!DrawFrame())
        {
            return;
        }
    }
}

void credits_c::DrawAt(float _time)
{
    scene->SetTime(_time, true);
    scene->Prepare();
    scene->Draw();
}

bool credits_c::DrawFrame()
{
    renderer->Clear(vector3_c{0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    renderer->BeginScene();
    renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // Read once, so all phase tests of a frame use the same time.
    const float elapsed = Now() - phaseStart;
    if (phase == phase_opening)
    {
        if (elapsed < part_length)
            DrawAt(elapsed);
        else
            phase = phase_holding;
    }
    // A separate test, not an else, so the frame that ends the opening draws the still at once
    // instead of staying black.
    if (phase == phase_holding)
        DrawAt(still_time);
    if (phase == phase_closing)
    {
        // The scene stays open: the menu frame that ran the credits draws into it and ends it.
        if (elapsed >= part_length)
            return false;
        // A quarter of a second into the closing, this shows the scene at 2.25.
        DrawAt(elapsed + closing_start);
    }
    renderer->EndScene();
    renderer->Present();
    return true;
}
