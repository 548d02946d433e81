/*
 * Drives a chicken as a state machine: animationIndex says whether it is moving, throwing, hit or
 * dying, and active, fleeing, eggThrown and clucking refine that. Update tests the states in a
 * fixed order, so a change made by one step is acted on by later steps of the same call. Throwing
 * and Moving share throwStart, which Moving refreshes on every pass and Throwing then measures
 * from. Deactivate ends a run, and the same object is reused when the level hands out another
 * start. The constant tables supply what differs between the kinds.
 */
#include "game/chicken.h"

#include <cmath>
#include <cstdio>

#include "audio/sample.h"
#include "base/timer.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "game/debug_log.h"
#include "game/egg.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/level.h"
#include "game/scene_object.h"
#include "platform/win/win_crt.h"

namespace
{
constexpr std::uint32_t flag_3d = 8;
// Contains the bit of flag_3d as well: 0x108 is 0x100 + 8.
constexpr std::uint32_t flag_3d_looping = 0x108;
constexpr std::size_t dying_sounds = 4;
constexpr std::size_t cluck_sounds = 6;

// Both ends are included: the result is exactly 1 when rand returns rand_max, so code that scales
// it to an index must allow for the top value.
float RandomFraction()
{
    return static_cast<float>(win::rand()) / static_cast<float>(win::rand_max);
}

// The initialisers are positional, so reordering the fields of chicken_kind_c would silently shift
// the floats. Each chicken keeps a reference to its table, which therefore has to outlive it;
// static storage ensures that.
const chicken_kind_c slim_fast_flying = {
    creature_c::kind_slim_fast_flying,
    "SlimFastChickenFlying.zvk",
    "ERROR - Can't Open Script File For SlimFastFlyingChicken\n",
    {"kura_chuda_fruwa.lws", "kura_chuda_smierc.lws", "kura_chuda_rzuca.lws", "kura_chuda_hit_idacy.lws"},
    5.0f,
    10.0f,
    true,
    10.0f,
    1.5f,
    0.0f,
    "Can't Load Sound : Slim Fast Flying Chicken\n",
    false};

const chicken_kind_c slim_fast_walking = {
    creature_c::kind_slim_fast_walking,
    "SlimFastChickenWalking.zvk",
    "ERROR - Can't Open Script File For SlimFastWalkingChicken\n",
    {"kura_chuda_biegnie.lws", "kura_chuda_smierc.lws", "kura_chuda_rzuca.lws", "kura_chuda_hit_idacy.lws"},
    6.0f,
    1.05f,
    false,
    1.05f,
    1.05f,
    0.5f,
    "Can't Load Sound : Slim Fast Walking Chicken\n",
    false};

// Shares height and hit offset 10 with the other flying kind but has a dying offset of 0 instead
// of 1.5. Only this table turns on the log lines in Deactivate.
const chicken_kind_c slow_fat_flying = {creature_c::kind_slow_fat_flying,
                                        "SlowFatChickenFlying.zvk",
                                        "ERROR - Can't Open Script File For SlowFatChickenFlying\n",
                                        {"kura_gruba1_fruwa.lws", "kura_gruba1_smierc.lws",
                                         "kura_gruba1_rzuca.lws", "kura_gruba1_hit_fruwajacy.lws"},
                                        5.0f,
                                        10.0f,
                                        true,
                                        10.0f,
                                        0.0f,
                                        0.0f,
                                        "Can't Load Sound : Slow Fat Flying Chicken\n",
                                        true};

const chicken_kind_c slow_fat_walking = {
    creature_c::kind_slow_fat_walking,
    "SlowFatChickenWalking.zvk",
    "ERROR - Can't Open Script File For SlowFatChickenWalking\n",
    {"kura_gruba1_idzie.lws", "kura_gruba1_smierc.lws", "kura_gruba1_rzuca.lws", "kura_gruba1_hit_idacy.lws"},
    5.0f,
    1.2f,
    false,
    1.2f,
    0.0f,
    0.0f,
    "Can't Load Sound : Slow Fat Walking Chicken\n",
    false};
} // namespace

// Returns a reference so that Moving can both read and overwrite the time. The mask keeps any
// index within 0 to 3; kinds equal in their low two bits would share a slot. The times are static
// and outlive the chickens.
float& chicken_c::LastDetourTime(int _kind)
{
    static float times[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return times[_kind & 3];
}

chicken_c::chicken_c(const chicken_kind_c& _kind, game_c* _game, level_c* _level, scene_c* _scene,
                     level_prop_c* _ground, const char* _directory, egg_c** _eggs, std::uint32_t& _egg_count,
                     bool& _ok)
    : creature_c(_game, _level, _scene, _ground), kind(_kind)
{
    // Cleared first so that every early return below reports failure; it becomes true only on the
    // last line.
    _ok = false;
    speed = kind.speed;
    height = kind.height;
    barrierPickFlag = 1;
    if (!LoadAnimations(_directory, kind.script, "attacking", kind.scriptFailure, kind.defaults))
        return;

    // A walking chicken starts this sound once per run in Update, so it has to loop; flying kinds
    // do not start it there.
    const std::uint32_t scratchingFlags = kind.flying ? flag_3d : flag_3d_looping;
    // The order must match the sound indices in the header: 0 is scratching, 1 to 4 dying, 7 to 12
    // clucks.
    const sound_def_c defs[sound_total] = {
        {"Sounds\\drapanie_01.wav", scratchingFlags, 20.0f, 50.0f},
        {"Sounds\\kura_09_odchodzi.wav", flag_3d, 80.0f, 200.0f},
        {"Sounds\\kura_22.wav", flag_3d, 80.0f, 200.0f},
        {"Sounds\\kura_18.wav", flag_3d, 80.0f, 200.0f},
        {"Sounds\\kura_19.wav", flag_3d, 80.0f, 200.0f},
        {"Sounds\\kura_03.wav", flag_3d, 20.0f, 50.0f},
        {"Sounds\\kura_04_strach.wav", flag_3d, 20.0f, 50.0f},
        {"Sounds\\kura_01.wav", flag_3d, 20.0f, 60.0f},
        {"Sounds\\kura_01_2.wav", flag_3d, 20.0f, 60.0f},
        {"Sounds\\kura_02.wav", flag_3d, 20.0f, 60.0f},
        {"Sounds\\kura_06.wav", flag_3d, 20.0f, 60.0f},
        {"Sounds\\kura_17.wav", flag_3d, 20.0f, 60.0f},
        {"Sounds\\kura_24.wav", flag_3d, 20.0f, 60.0f},
    };
    if (!CreateSounds(defs, sound_total))
    {
        // A chicken without its sounds, egg and timer cannot be run: the level does not load.
        game->GetDebugLog()->Print("", "%s", kind.soundFailure);
        return;
    }

    char eggPath[2 * script_value_size];
    char brokenPath[2 * script_value_size];
    std::snprintf(eggPath, sizeof(eggPath), "%s\\jajko.lwo", _directory);
    std::snprintf(brokenPath, sizeof(brokenPath), "%s\\jajko_zbite.lwo", _directory);
    bool eggOk = false;
    auto made = std::make_unique<egg_c>(game, scene, eggPath, brokenPath, eggOk);
    if (!eggOk)
        return;
    egg = std::move(made);
    egg->Reset();
    // The caller's array gets a plain pointer while the chicken keeps ownership, so the entry is
    // valid only as long as the chicken lives. The array needs a free slot at _egg_count, which is
    // not checked here.
    _eggs[_egg_count] = egg.get();
    ++_egg_count;

    timer = std::make_unique<timer_c>();
    timer->Pause();
    _ok = true;
}

// Defined here because destroying the unique_ptr needs the full egg_c, which the header only
// declares.
chicken_c::~chicken_c() = default;

std::int32_t chicken_c::Update(std::int32_t _targeted, std::int32_t _fired)
{
    // 1-2. Clucks.
    bool anyCluck = false;
    for (std::size_t i = 0; i < cluck_sounds; ++i)
        anyCluck = anyCluck || sounds[sound_cluck + i]->IsPlaying();
    if (!anyCluck)
        clucking = 0;
    // The random number is drawn first, so every call consumes one even while a cluck is playing.
    // At a chance of 0.005 a silent moving chicken clucks about once in 200 calls, whatever time
    // they span.
    if (RandomFraction() < cluck_chance && clucking == 0 && animationIndex == anim_moving)
    {
        // Gives 0 to 4, and 5 only for a fraction of exactly 1, so the index stays within 7 to 12.
        // A fraction of 0.5 gives 2, hence sound 9.
        const auto i = static_cast<std::size_t>(RandomFraction() * 5.0f);
        sounds[sound_cluck + i]->Play();
        clucking = 1;
    }

    // 3. Close enough to throw.
    if (active && animationIndex == anim_moving && !fleeing)
    {
        const float* p = animations[anim_moving]->GetPosition();
        // The player is at the origin, so the vector's length is the distance. Height counts: at y
        // = 10 a flying chicken must come within about 17.3 units horizontally, since 17.3² + 10²
        // is roughly 20².
        if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) < throw_distance)
        {
            animations[anim_moving]->Park();
            animationIndex = anim_acting;
        }
    }

    // 4. The throw.
    if (active && animationIndex == anim_acting && !fleeing)
        Throwing();

    // 5. A new run from a start the level hands out.
    if (!active)
    {
        float start[2];
        // When no start is given the chicken stays inactive and asks again on the next call.
        const bool given = kind.flying ? level->PickFlyingStart(start) : level->PickWalkingStart(start);
        if (given)
        {
            // These flags still hold the previous run's values; a leftover fleeing would prevent
            // this run's throw.
            eggThrown = 0;
            fleeing = 0;
            detouring = 0;
            SetStart(start);
            const float player[2] = {0.0f, 0.0f};
            SetDestination(player, 1);
            active = 1;
            stateTime = 0.0f;
            if (!kind.flying)
                sounds[sound_scratching]->Play();
            for (std::size_t i = 0; i < dying_sounds; ++i)
                sounds[sound_dying + i]->Stop();
        }
    }

    // 6. Shot while moving or throwing.
    if (_targeted == 1 && _fired == 1 && animationIndex != anim_hit && animationIndex != anim_dying)
    {
        // Gives 0 to 2, or 3 for a fraction of exactly 1, which still falls on the last dying
        // sound, index 4.
        const auto i = static_cast<std::size_t>(RandomFraction() * 3.0f);
        sounds[sound_scratching]->Stop();
        const float* p = animations[animationIndex]->GetPosition();
        sounds[sound_dying + i]->Play();
        MoveSound(sound_dying + i, p);
        // Points grow with the chicken's z: a factor of 2 at z = 30 adds 60. The position is read
        // before the animation is parked below.
        if (hud_c* hud = game->GetHud())
            hud->AddPoints(static_cast<float>(level->GetScoreFactor()) * p[2]);
        // Must precede the index change, which would otherwise park the hit animation instead of
        // the current one.
        animations[animationIndex]->Park();
        animationIndex = anim_hit;
    }

    // 7. Hit and dying.
    if (active && (animationIndex == anim_hit || animationIndex == anim_dying))
    {
        HitAndDying(kind.hitOffset, kind.dyingOffset);
        // Returning here keeps Moving out of this call, whatever animation HitAndDying leaves
        // selected.
        return 1;
    }

    // 8. On the way.
    if (active && animationIndex == anim_moving)
        Moving();
    return 1;
}

// Holds the chicken at the spot it had reached at throwStart, releases the egg after 0.8 seconds
// and turns to flight after 1.5.
void chicken_c::Throwing()
{
    stateTime = Seconds();
    scene_object_c* throwing = animations[anim_acting].get();
    if (Seconds() - throwStart >= throw_time)
    {
        const float* q = throwing->GetPosition();
        // Copied before Park, so the flight starts from the throwing spot whatever Park does to
        // the object's position.
        const float p[3] = {q[0], q[1], q[2]};
        throwing->Park();
        animationIndex = anim_moving;
        StartAt(p);
        // Keeps the side in x and crosses over in z, so the chicken passes the player: from x = 4,
        // z = 15 the exit is (10, -10), from x = -4 it is (-10, -10).
        const float exit[2] = {p[0] >= 0.0f ? exit_offset : -exit_offset,
                               p[2] >= 0.0f ? -exit_offset : exit_offset};
        SetDestination(exit, 1);
        fleeing = 1;
        return;
    }

    float x, z;
    LegPosition(throwStart, x, z);
    const float groundY = GroundHeight(x, z);
    const float position[3] = {x, groundY + height, z};
    throwing->SetRotation(rotation);
    throwing->SetPosition(position, 1);
    if (null_object_c* node = throwing->GetNode())
        node->Animate(Seconds() - throwStart);

    if (Seconds() - throwStart > egg_release && !eggThrown)
    {
        // Set before the null check, so a missing egg is also logged just once per run.
        eggThrown = 1;
        if (!egg)
        {
            game->GetDebugLog()->Print("", "EGG IS NULL!!!\n");
            return;
        }
        const float start[3] = {x - egg_side_offset, groundY + height + kind.eggLift, z};
        const float player[3] = {0.0f, 0.0f, 0.0f};
        egg->Start(start);
        egg->Throw(player);
    }
}

void chicken_c::Moving()
{
    const float t = Seconds();
    stateTime = t;
    // Renewed on every moving pass, so when Update switches to the throw this holds the last
    // moving time and the chicken stops where it was then.
    throwStart = t;
    if (FindBarrier(detourA, detourM, detourB))
    {
        float& last = LastDetourTime(kind.kind);
        // The time may come from another chicken of the kind. A barrier inside the interval is
        // ignored but resets the time to 0: after a detour at 2.0, one at 2.05 is skipped and one
        // at 2.08 starts a detour.
        if (t - last > detour_interval)
        {
            last = t;
            StartDetour();
        }
        else
            last = 0.0f;
    }
    DetourStep();

    float placed[3];
    PlaceMoving(placed);
    MoveSound(sound_scratching, placed);
    // Element 1 of the destination is z, so it is compared with placed[2] and height is ignored.
    // For the exit (10, -10), a chicken at x = 7, z = -7 is about 4.2 away and leaves.
    if (fleeing && std::hypot(legDestination[0] - placed[0], legDestination[1] - placed[2]) < exit_distance)
    {
        Deactivate();
        return;
    }
    if (clucking)
        for (std::size_t i = 0; i < cluck_sounds; ++i)
            MoveSound(sound_cluck + i, placed);
}

// Parks while animationIndex still names the animation in use, then selects moving, which the next
// run needs. fleeing and eggThrown keep their values until Update assigns a new start.
std::int32_t chicken_c::Deactivate()
{
    Park();
    if (kind.logsDeactivate)
        game->GetDebugLog()->Print("", "1a\n");
    StopSounds();
    if (kind.logsDeactivate)
        game->GetDebugLog()->Print("", "2a\n");
    animationIndex = anim_moving;
    return 1;
}

// Like the three constructors below, only binds its table; loading and the result in _ok come from
// chicken_c.
slim_fast_flying_chicken_c::slim_fast_flying_chicken_c(game_c* _game, level_c* _level, scene_c* _scene,
                                                       level_prop_c* _ground, const char* _directory,
                                                       egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok)
    : chicken_c(slim_fast_flying, _game, _level, _scene, _ground, _directory, _eggs, _egg_count, _ok)
{
}

slim_fast_walking_chicken_c::slim_fast_walking_chicken_c(game_c* _game, level_c* _level, scene_c* _scene,
                                                         level_prop_c* _ground, const char* _directory,
                                                         egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok)
    : chicken_c(slim_fast_walking, _game, _level, _scene, _ground, _directory, _eggs, _egg_count, _ok)
{
}

slow_fat_flying_chicken_c::slow_fat_flying_chicken_c(game_c* _game, level_c* _level, scene_c* _scene,
                                                     level_prop_c* _ground, const char* _directory,
                                                     egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok)
    : chicken_c(slow_fat_flying, _game, _level, _scene, _ground, _directory, _eggs, _egg_count, _ok)
{
}

slow_fat_walking_chicken_c::slow_fat_walking_chicken_c(game_c* _game, level_c* _level, scene_c* _scene,
                                                       level_prop_c* _ground, const char* _directory,
                                                       egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok)
    : chicken_c(slow_fat_walking, _game, _level, _scene, _ground, _directory, _eggs, _egg_count, _ok)
{
}
