/*
 * Drives a thrown egg and the splat it leaves through a small set of states, each advanced once
 * per frame from its own timer. An egg needs Start before Throw, because Throw derives the
 * velocity from the start point that Start stores. Update then computes the position from the
 * flight time until the egg comes near the origin, which hands the hit to the HUD, or is shot,
 * which swaps in the broken model. Models that are not in play stay in their scene, parked far
 * below the view.
 */
#include "game/egg.h"

#include <cmath>
#include <exception>

#include "audio/dsound_audio.h"
#include "audio/sample.h"
#include "base/timer.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/scene_object.h"
#include "platform/win/win_crt.h"
#include "platform/win/win_time.h"

namespace
{
// A broken egg shows for a quarter second per unit of distance from the player, a second at most.
constexpr float broken_seconds_per_unit = 0.25f;
constexpr float longest_broken_seconds = 1.0f;

const char* const splat_file = "Hud\\jajecznica.lwo";
const char* const hit_sound_files[2] = {"sounds\\jajko_trafienie.wav", "sounds\\jajko_trafienie2.wav"};
constexpr float hit_sound_value = 0.5f;

float Length(const float _v[3])
{
    return std::sqrt(_v[0] * _v[0] + _v[1] * _v[1] + _v[2] * _v[2]);
}

// The multimedia clock in seconds: the tumbling of eggs follows the wall clock.
float WallSeconds()
{
    return static_cast<float>(timeGetTime()) * 0.001f;
}

void Park(scene_object_c& _model, float _y)
{
    const float parked[3] = {0.0f, _y, 0.0f};
    _model.SetPosition(parked, 0);
}
} // namespace

// ---- egg_c -----------------------------------------------------------------------------------

egg_c::egg_c(game_c* _game, aggregate_c* _scene, const char* _egg_file, const char* _broken_file, bool& _ok)
    : game(_game)
{
    // Stays false through each early return; the members not yet made are then null, which is why
    // Reset tests its pointers.
    _ok = false;
    eggModel = LoadSceneObject(game, _scene, _egg_file);
    if (!eggModel)
        return;
    brokenModel = LoadSceneObject(game, _scene, _broken_file);
    if (!brokenModel)
        return;
    timer = std::make_unique<timer_c>();
    _ok = true;
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them.
egg_c::~egg_c() = default;

void egg_c::Reset()
{
    active = 0;
    for (int i = 0; i < 3; ++i)
    {
        target[i] = 0.0f;
        velocity[i] = 0.0f;
    }
    if (timer)
        timer->Pause();
    if (eggModel)
        Park(*eggModel, parked_y);
    if (brokenModel)
        Park(*brokenModel, parked_y);
}

void egg_c::Start(const float _start[3])
{
    for (int i = 0; i < 3; ++i)
        start[i] = _start[i];
    timer->Resume();
    timer->Reset();
    active = 1;
}

void egg_c::Throw(const float _target[3])
{
    // Reset leaves the break time as it was, so it is cleared here; otherwise an egg shot on its
    // last flight would begin this one broken.
    brokenTime = 0.0f;
    float direction[3];
    for (int i = 0; i < 3; ++i)
    {
        target[i] = _target[i];
        direction[i] = _target[i] - start[i];
    }
    float length = Length(direction);
    // Written as a negation so that a NaN length is turned away as well as zero.
    if (!(length > 0.0f))
    {
        // No direction to fly in: the egg would stand in the air with an undefined velocity.
        Reset();
        return;
    }
    // From (0, 0, 10) to the origin at speed 10 the velocity is (0, 0, -10), and the egg comes
    // within the hit distance after 0.95 seconds.
    for (int i = 0; i < 3; ++i)
        velocity[i] = direction[i] / length * speed;
}

void egg_c::PositionAt(float _seconds, float _out[3]) const
{
    for (int i = 0; i < 3; ++i)
        _out[i] = start[i] + velocity[i] * _seconds;
}

void egg_c::Update(bool _shot)
{
    float now = static_cast<float>(timer->GetSeconds());
    float wall = WallSeconds();
    if (!_shot && brokenTime == 0.0f)
    {
        float position[3];
        PositionAt(now, position);
        eggModel->SetPosition(position, 0);
        const float tumble[3] = {wall, wall, wall};
        eggModel->SetRotation(tumble);
        if (Length(position) < hit_distance)
        {
            if (hud_c* hud = game->GetHud())
            {
                hud->ShowBrokenEgg(position[0], position[1]);
                hud->SubtractTime(hit_penalty);
            }
            Reset();
        }
        return;
    }

    // Only the first frame of the hit records the time and angle; later frames come here whatever
    // _shot says, because brokenTime is no longer 0.
    if (brokenTime == 0.0f)
    {
        brokenTime = now;
        brokenSpin = wall;
    }
    float position[3];
    PositionAt(brokenTime, position);
    // An egg shot 2 units away shows for 0.5 seconds; from 4 units on it is the full second.
    float shown = broken_seconds_per_unit * Length(position);
    if (shown > longest_broken_seconds)
        shown = longest_broken_seconds;
    if (shown > now - brokenTime)
    {
        Park(*eggModel, parked_y);
        brokenModel->SetPosition(position, 0);
        const float spin[3] = {brokenSpin, brokenSpin, brokenSpin};
        brokenModel->SetRotation(spin);
        return;
    }
    Reset();
}

// ---- broken_egg_c ----------------------------------------------------------------------------

broken_egg_c::broken_egg_c(game_c* _game, aggregate_c* _scene, bool& _ok) : game(_game), scene(_scene)
{
    _ok = false;
    model = LoadSceneObject(game, scene, splat_file);
    if (!model)
        return;
    timer = std::make_unique<timer_c>();
    try
    {
        // A source that cannot be created throws, which leaves _ok false.
        for (int i = 0; i < 2; ++i)
            sounds[i].reset(game->GetAudio()->CreateSource(hit_sound_files[i], hit_sound_value, 0));
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "Can't Load BrokenEgg's Sounds\n");
        LogFailedFile(game->GetDebugLog(), error);
        return;
    }
    Reset();
    _ok = true;
}

broken_egg_c::~broken_egg_c() = default;

void broken_egg_c::Reset()
{
    active = 0;
    soundPlayed = 0;
    for (const auto& sound : sounds)
        if (sound)
            sound->Stop();
    if (model)
        Park(*model, parked_y);
}

void broken_egg_c::Start(float _x, float _y)
{
    // The sound flag is not touched here: Reset clears it, so a splat restarted while still active
    // does not play its sound again.
    timer->Reset();
    x = _x;
    y = _y;
    active = 1;
}

void broken_egg_c::Update()
{
    if (active == 0)
        return;
    if (soundPlayed == 0)
    {
        // One of the two sounds, as the game draws its random choices: held below the count.
        auto index = static_cast<int>(static_cast<float>(win::rand()) * (1.0f / win::rand_max) * 2.0f);
        // A draw equal to rand_max gives exactly 2, one past the last sound.
        if (index > 1)
            index = 1;
        if (sounds[index])
            sounds[index]->Play();
        soundPlayed = 1;
    }
    // Measured from the starting height and the elapsed time, so the frame rate does not matter:
    // from y = 1 the splat passes -2 after 15 seconds.
    float slid = y - slide_speed * static_cast<float>(timer->GetSeconds());
    const float size[3] = {scale, scale, scale};
    const float position[3] = {x, slid, depth};
    model->SetScale(size);
    model->SetPosition(position, 0);
    if (slid < lowest_y)
        Reset();
}
