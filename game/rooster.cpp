/*
 * Loads the rooster's animations and sounds once, then runs the walk, the shot and the fall as
 * steps of a per-frame Update. The steps share active and animationIndex: a route from the level
 * sets the first, and a shot moves the second from walking to anim_hit. Deactivate ends a walk and
 * puts the index back, so one object serves route after route.
 */
#include "game/rooster.h"

#include <cmath>

#include "audio/sample.h"
#include "base/timer.h"
#include "engine/null_object.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/level.h"
#include "game/scene_object.h"

namespace
{
const char* const defaults[4] = {"kogut_idzie.lws", "kogut_smierc.lws", "kogut_pieje.lws",
                                 "kogut_smierc.lws"};
} // namespace

rooster_c::rooster_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground,
                     const char* _directory, bool& _ok)
    : creature_c(_game, _level, _scene, _ground)
{
    // Stays false through both early returns below, so the caller sees true only once the
    // animations, the sounds and the timer all exist.
    _ok = false;
    speed = rooster_speed;
    height = 0.0f;
    barrierPickFlag = 0;
    if (!LoadAnimations(_directory, "Rooster.zvk", "crowing", "ERROR - Can't Open Script File For Rooster\n",
                        defaults))
        return;
    // The order matters: Update picks its sounds by position, sound_scratching being 0 and
    // sound_shot 1.
    const sound_def_c defs[5] = {
        {"Sounds\\drapanie_01.wav", 0x108, 20.0f, 50.0f},
        {"Sounds\\kogut_odchodzi_alternatywnie.wav", 8, 80.0f, 200.0f},
        {"Sounds\\kogut_pieje.wav", 8, 80.0f, 200.0f},
        {"Sounds\\kogut_do_ataku_2.wav", 8, 80.0f, 200.0f},
        {"Sounds\\kogut_odchodzi.wav", 8, 80.0f, 200.0f},
    };
    if (!CreateSounds(defs, 5))
    {
        // A rooster without its sounds and timer cannot be run: the level does not load.
        game->GetDebugLog()->Print("", "Can't Load Sound : Rooster\n");
        return;
    }
    StopSounds();
    timer = std::make_unique<timer_c>();
    timer->Pause();
    _ok = true;
}

// One call can pass through several steps. A route picked in step 1 is walked in the same frame if
// the index is anim_moving, and a shot in step 2 reaches step 3 at once because the index is
// already anim_hit. A rooster already hit or dying fails the test in step 2, so it scores once per
// fall.
std::int32_t rooster_c::Update(std::int32_t _targeted, std::int32_t _fired)
{
    // 1. A new walk along one of the level's routes.
    if (!active)
    {
        float start[2];
        float destination[2];
        if (level->PickRoosterRoute(start, destination))
        {
            detouring = 0;
            SetStart(start);
            SetDestination(destination, 1);
            active = 1;
            stateTime = 0.0f;
            sounds[sound_scratching]->Play();
            sounds[sound_shot]->Stop();
        }
    }

    // 2. Shot.
    if (_targeted == 1 && _fired == 1 && animationIndex != anim_hit && animationIndex != anim_dying)
    {
        // The sound and the points use this position before Park() below moves the model away;
        // read afterwards, z would be 0 and the shot would earn nothing.
        const float* p = animations[animationIndex]->GetPosition();
        sounds[sound_scratching]->Stop();
        sounds[sound_shot]->Play();
        MoveSound(sound_shot, p);
        if (hud_c* hud = game->GetHud())
        {
            hud->AddPoints(p[2]);
            hud->SetUziAvailable(1, 0);
        }
        animations[animationIndex]->Park();
        animationIndex = anim_hit;
    }

    // 3. Hit and dying, on the ground.
    if (active && (animationIndex == anim_hit || animationIndex == anim_dying))
        HitAndDying(0.0f, 0.0f);

    // 4. Walking.
    if (active && animationIndex == anim_moving)
    {
        stateTime = Seconds();
        if (FindBarrier(detourA, detourM, detourB))
            StartDetour();
        DetourStep();
        float placed[3];
        PlaceMoving(placed);
        MoveSound(sound_scratching, placed);
        // Distance on the ground plane, with legDestination[1] holding z. For a destination of
        // (10, 40) and a rooster at x 10.6, z 40.5 it is about 0.78, under 1, so the walk ends.
        if (std::hypot(legDestination[0] - placed[0], legDestination[1] - placed[2]) < arrival_distance)
            Deactivate();
        if (placed[2] < 0.0f)
            Deactivate();
    }
    return 1;
}

std::int32_t rooster_c::Deactivate()
{
    Park();
    StopSounds();
    // Step 4 of Update walks only in anim_moving and step 2 ignores a rooster that is hit or
    // dying, so the next route needs this reset.
    animationIndex = anim_moving;
    return 1;
}
