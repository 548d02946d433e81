// Every level of the shipped content can be won by a person. A bot plays each level through the game
// object's own input handlers and frames, on the content as the generator writes it, with a player's
// limits: it turns the view at most 300 degrees a second, holds the crosshair on a target for 0.3 s
// before each shot, and one shot in every three goes wide. It aims at chickens and at eggs in flight
// and keeps to the shotgun; it must reach the level's points while the clock still runs.
//
// The clocks are the test's: every frame they move on by a fixed step, so minutes of a level play in
// far less. A level is left as soon as its points are reached, or a few seconds before its clock
// would run out (an egg hit takes five seconds at once, and the end of a level shows its pictures in
// loops of their own, where these clocks, moved only between the bot's frames, would never run),
// so the bot has a little less time than a player.
//
// By default each level is played once, each with a seed of its own (the seed drives the chickens'
// and the bot's random choices). TOVRANE_BOT_SEEDS=n plays each level with n seeds;
// TOVRANE_BOT_LEVELS=34 plays only the levels named; TOVRANE_BOT_WHOLE_LEVEL plays on to the end of
// the clock for the final score; TOVRANE_BOT_ROOSTER lets the bot shoot the rooster and take the
// uzi. The scores go to the test's output.
//
// With the uzi in hand the bot no longer clicks: it holds the left button down and only turns the
// view, as a player sprays the uzi. A shorter default test plays level 1 that way until the rooster
// has been shot and the uzi has hit a few creatures on frames after the press.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/maths_bodies.h"
#include "engine/bound_box.h"
#include "engine/null_object.h"
#include "game/chicken.h"
#include "game/creature.h"
#include "game/egg.h"
#include "game/hud.h"
#include "game/level.h"
#include "game/rooster.h"
#include "game/scene_object.h"
#include "game/tests/hud_test_support.h"
#include "platform/win/win_crt.h"

namespace
{
// A player's limits.
constexpr float turn_rate = 300.0f * pi / 180.0f; // radians a second
constexpr double reaction = 0.3;                  // seconds on the target before a shot
constexpr int shots_per_miss = 3;                 // one shot in this many goes wide
// How far a wide shot passes beside the target, in radians (about 6 degrees): more than a chicken
// or an egg covers at any distance it can be shot from.
constexpr float miss_angle = 0.1f;

// Between two clicks of the right button.
constexpr double switch_pause = 0.15;

constexpr double frame_seconds = 1.0 / 20.0;
// The level is left with this much on the clock: one more egg hit could end it within a frame.
constexpr float clock_reserve = static_cast<float>(egg_c::hit_penalty) + 1.0f;
// A target the crosshair is on but the aim ray does not reach (something stands in front) for this
// long is given up for a while.
constexpr double blocked_limit = 0.5;
constexpr double blocked_pause = 1.5;

struct view_c
{
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// The view angles that put a point in the middle of the view: the aim ray of (yaw, pitch) runs
// along (-cos p sin y, -sin p, cos p cos y).
view_c ViewOnto(const vector3_c& _point)
{
    return {std::atan2(-_point.x, _point.z), std::atan2(-_point.y, std::hypot(_point.x, _point.z))};
}

vector3_c Direction(const view_c& _view)
{
    return {-std::cos(_view.pitch) * std::sin(_view.yaw), -std::sin(_view.pitch),
            std::cos(_view.pitch) * std::cos(_view.yaw)};
}

float AngleBetween(const view_c& _a, const view_c& _b)
{
    const vector3_c a = Direction(_a), b = Direction(_b);
    const float dot = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
    return std::acos(dot);
}

float Length(const vector3_c& _v)
{
    return std::sqrt(_v.x * _v.x + _v.y * _v.y + _v.z * _v.z);
}

// What the bot shoots at: a creature or an egg in flight, by its place in the level's tables.
struct target_c
{
    enum kind_e
    {
        none,
        creature,
        egg,
    };
    kind_e kind = none;
    std::uint32_t index = 0;
    bool operator==(const target_c&) const = default;
};

struct level_result_c
{
    int level = 0;
    unsigned seed = 0;
    std::uint32_t points = 0;
    std::uint32_t score = 0;
    // Seconds of play when the score reached the points; negative when it never did.
    double reached = -1.0;
    double played = 0.0;
    // Seconds left on the level's clock when the bot left the level.
    float clock_left = 0.0f;
    std::uint32_t level_time = 0;
    int shots = 0;
    int wide = 0;
    int creatures_hit = 0;
    int eggs_shot = 0;
    int eggs_taken = 0;
    // Seconds of play when the uzi came to hand; negative when it never did.
    double uzi_from = -1.0;
    // Whether a rooster was seen hit or dying.
    bool rooster_shot = false;
    // The score when the uzi came to hand.
    std::uint32_t uzi_score = 0;
    // Frames on which the score rose with the uzi in hand and the button held since an earlier
    // frame: shots that no press of their own fired.
    int uzi_held_hits = 0;
    // Frames played with the uzi's button held, and of them those that showed the uzi firing.
    int uzi_held_frames = 0;
    int uzi_firing_frames = 0;
};

class level_bot_test_c : public hud_test::game_parts_test_c
{
protected:
    void SetUp() override
    {
        game_parts_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A smaller screen: each frame clears and presents fewer pixels of the recording device,
        // and a pointer step (2 radians a width) still turns the view by a third of a chicken's
        // width at sixty units.
        Width = 640;
        Height = 480;
        Recreate();
        ASSERT_TRUE(game->Load(game_c::state_menu));
    }

    static int SeedCount()
    {
        const char* text = std::getenv("TOVRANE_BOT_SEEDS");
        const int count = text ? std::atoi(text) : 1;
        return std::max(count, 1);
    }

    // With _rooster the bot also shoots the rooster and takes the uzi it brings; without, it keeps
    // to the chickens, their eggs and the shotgun.
    level_result_c Play(int _number, unsigned _seed, bool _rooster);

    // When above 0, Play leaves the level once the uzi has made this many held hits.
    int stopAfterHeldHits = 0;

private:
    bool StartLevel(int _number)
    {
        switch (_number)
        {
        case 1:
            return game->StartLevel1();
        case 2:
            return game->StartLevel2();
        case 3:
            return game->StartLevel3();
        default:
            return game->StartLevel4();
        }
    }

    // The point the crosshair goes for, in world space; false when the target is no longer there.
    bool AimPoint(const target_c& _target, vector3_c& _point) const;
    // Whether the target is still worth a shot.
    bool Alive(const target_c& _target) const;
    null_object_c* Node(const target_c& _target) const;
    // The best target from the current view, or none.
    target_c Choose(const view_c& _view, double _ready_in) const;
    // Whether a view can be reached in this level (the first two hold the view within limits).
    bool Reachable(const view_c& _view) const;

    // Turns the view towards _wanted by at most _limit radians, through the pointer as a player does.
    void TurnTowards(const view_c& _wanted, float _limit);

    level_c* level = nullptr;
    hud_c* hud = nullptr;
    int number = 0;
    bool withRooster = false;
    bool wholeLevel = std::getenv("TOVRANE_BOT_WHOLE_LEVEL") != nullptr;
    std::vector<double> blockedUntil;
};

null_object_c* level_bot_test_c::Node(const target_c& _target) const
{
    if (_target.kind == target_c::creature)
        return level->GetCreature(_target.index)->GetNode();
    if (_target.kind == target_c::egg)
        return level->GetEggs()[_target.index]->GetEggModel()->GetNode();
    return nullptr;
}

bool level_bot_test_c::Alive(const target_c& _target) const
{
    if (_target.kind == target_c::creature)
    {
        creature_c* creature = level->GetCreature(_target.index);
        const int index = creature ? creature->GetAnimationIndex() : -1;
        return creature && creature->IsActive() &&
               (index == creature_c::anim_moving || index == creature_c::anim_acting);
    }
    if (_target.kind == target_c::egg)
    {
        egg_c* egg = level->GetEggs()[_target.index];
        return egg && egg->IsActive() && egg->GetBrokenTime() == 0.0f;
    }
    return false;
}

bool level_bot_test_c::AimPoint(const target_c& _target, vector3_c& _point) const
{
    if (!Alive(_target))
        return false;
    if (_target.kind == target_c::egg)
    {
        const float* p = level->GetEggs()[_target.index]->GetEggModel()->GetPosition();
        _point = {p[0], p[1], p[2]};
        return true;
    }
    // The middle of what is drawn: the animation's box in the world.
    null_object_c* node = Node(_target);
    box_extent_c box;
    node->GetBoundingBox(box);
    if (!box.IsValid())
    {
        const float* p = level->GetCreature(_target.index)
                             ->GetAnimation(level->GetCreature(_target.index)->GetAnimationIndex())
                             ->GetPosition();
        _point = {p[0], p[1], p[2]};
        return true;
    }
    const vector3_c middle{(box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
                           (box.minimum.z + box.maximum.z) * 0.5f};
    TransformVector4x3(_point, middle, node->GetWorldMatrix());
    return true;
}

bool level_bot_test_c::Reachable(const view_c& _view) const
{
    if (number > 2)
        return true;
    return _view.yaw >= game_c::yaw_rightmost && _view.yaw <= game_c::yaw_leftmost &&
           _view.pitch >= game_c::pitch_lowest && _view.pitch <= game_c::pitch_highest;
}

// A person's choice: an egg that can still be shot before it lands comes first (each costs five
// seconds); then whatever the crosshair reaches soonest, chickens that have yet to throw before
// those that already did.
target_c level_bot_test_c::Choose(const view_c& _view, double _ready_in) const
{
    const double now = seconds;
    target_c best;
    double bestCost = 1e9;
    auto consider = [&](const target_c& _candidate, double _penalty)
    {
        vector3_c point;
        if (!AimPoint(_candidate, point))
            return;
        const view_c wanted = ViewOnto(point);
        if (!Reachable(wanted))
            return;
        const double ready = std::max(AngleBetween(_view, wanted) / turn_rate + reaction, _ready_in);
        if (_candidate.kind == target_c::egg)
        {
            // Too late for this one: the shot would come after it lands.
            const double landing = Length(point) / egg_c::default_speed;
            if (ready + 3.0 * frame_seconds >= landing)
                return;
        }
        const double cost = ready + _penalty;
        if (cost < bestCost)
        {
            bestCost = cost;
            best = _candidate;
        }
    };
    for (std::uint32_t i = 0; i < level->GetEggCount(); ++i)
        consider({target_c::egg, i}, -10.0);
    for (std::uint32_t i = 0; i < level->CountCreatures(-1); ++i)
    {
        creature_c* creature = level->GetCreature(i);
        if (!creature || (i < blockedUntil.size() && blockedUntil[i] > now))
            continue;
        double penalty = 0.0;
        if (auto* chicken = dynamic_cast<chicken_c*>(creature))
            penalty = chicken->IsFleeing() || chicken->IsEggThrown() ? 1.0 : 0.0;
        else if (!withRooster)
            continue;
        else if (!hud->IsUziAvailable())
            penalty = -1.0; // the rooster brings the uzi

        consider({target_c::creature, i}, penalty);
    }
    return best;
}

void level_bot_test_c::TurnTowards(const view_c& _wanted, float _limit)
{
    float yaw = game_c::WrapAngle(_wanted.yaw - game->GetYaw());
    float pitch = _wanted.pitch - game->GetPitch();
    const float step = std::hypot(yaw, pitch);
    if (step > _limit)
    {
        yaw *= _limit / step;
        pitch *= _limit / step;
    }
    // The game turns by the pointer's offset from the middle of the window: 2 radians a width (or
    // height), to the left for a larger yaw, downwards for a larger pitch.
    MoveTo(0.5f - yaw / 2.0f, 0.5f + pitch / 2.0f);
}

level_result_c level_bot_test_c::Play(int _number, unsigned _seed, bool _rooster)
{
    withRooster = _rooster;
    level_result_c result;
    result.level = _number;
    result.seed = _seed;
    number = _number;
    win::srand(_seed);
    std::mt19937 random(_seed);
    if (!StartLevel(_number))
    {
        ADD_FAILURE() << "level " << _number << " does not load\n" << LogText();
        return result;
    }
    level = game->GetLevel(_number - 1);
    hud = game->GetHud();
    result.points = level->GetLevelPoints();
    result.level_time = level->GetLevelTime();
    blockedUntil.assign(level->CountCreatures(-1), 0.0);

    const double start = seconds;
    target_c target;
    double onTargetSince = -1.0;
    double blockedSince = -1.0;
    double lastShot = -100.0;
    double lastSwitch = -100.0;
    int shotInRound = 0;
    int wideInRound = static_cast<int>(random() % shots_per_miss);
    std::vector<bool> eggFlying(level->GetEggCount(), false);
    std::uint64_t frames = 0;

    while (hud->GetExactTimeLeft() > clock_reserve && (wholeLevel || result.reached < 0.0) &&
           (stopAfterHeldHits <= 0 || result.uzi_held_hits < stopAfterHeldHits))
    {
        AddSeconds(frame_seconds);
        const double now = seconds;
        const view_c view{game->GetYaw(), game->GetPitch()};

        // The uzi, once the rooster has brought it: two clicks of the right button (the sniper
        // rifle comes between), a little apart.
        if (withRooster && hud->IsUziAvailable() && hud->GetWeapon() != hud_c::weapon_uzi &&
            now - lastSwitch >= switch_pause)
        {
            game->OnRightButtonDown();
            lastSwitch = now;
            if (hud->GetWeapon() == hud_c::weapon_uzi && result.uzi_from < 0.0)
            {
                result.uzi_from = now - start;
                result.uzi_score = hud->GetScore();
            }
        }
        const bool uzi = hud->GetWeapon() == hud_c::weapon_uzi;

        // When the weapon lets the next shot go.
        double gate = 0.0;
        if (!hud->CanFire())
            gate = lastShot + (hud->IsReloading() ? hud->GetReloadTime() : hud->GetTimeBetweenShots()) - now;
        const double readyIn = std::max(gate, lastShot + reaction - now);

        // An egg that can still be stopped takes over from anything else.
        const target_c choice = Choose(view, readyIn);
        if (!Alive(target) || (choice.kind == target_c::egg && target.kind != target_c::egg))
        {
            if (!(choice == target))
                onTargetSince = -1.0;
            target = choice;
            blockedSince = -1.0;
        }

        bool fire = false;
        vector3_c point;
        if (AimPoint(target, point))
        {
            view_c wanted = ViewOnto(point);
            const bool onTarget = level->GetPickedItem() == Node(target);
            if (onTarget && onTargetSince < 0.0)
                onTargetSince = now;
            if (!onTarget)
                onTargetSince = -1.0;

            // Something in front of the target: give it up for a while.
            if (!onTarget && AngleBetween(view, wanted) < 0.01f)
            {
                if (blockedSince < 0.0)
                    blockedSince = now;
                if (now - blockedSince > blocked_limit && target.kind == target_c::creature)
                {
                    blockedUntil[target.index] = now + blocked_pause;
                    target = {};
                    blockedSince = -1.0;
                }
            }
            else
                blockedSince = -1.0;

            if (!uzi && onTarget && now - onTargetSince >= reaction && now - lastShot >= reaction &&
                hud->CanFire())
            {
                fire = true;
                if (shotInRound == wideInRound)
                {
                    // This one goes wide: the view jerks aside as the button goes down.
                    const float side = std::uniform_real_distribution<float>(0.0f, 2.0f * pi)(random);
                    wanted.yaw += miss_angle * std::cos(side);
                    wanted.pitch += miss_angle * std::sin(side);
                    ++result.wide;
                }
                if (++shotInRound == shots_per_miss)
                {
                    shotInRound = 0;
                    wideInRound = static_cast<int>(random() % shots_per_miss);
                }
            }
            TurnTowards(wanted, turn_rate * static_cast<float>(frame_seconds));
        }

        // Which eggs fly, to tell afterwards those that reached the player.
        for (std::uint32_t i = 0; i < level->GetEggCount(); ++i)
        {
            egg_c* egg = level->GetEggs()[i];
            eggFlying[i] = egg->IsActive() && egg->GetBrokenTime() == 0.0f;
        }
        const std::uint32_t scoreBefore = hud->GetScore();
        // The uzi's button goes down once and stays down.
        const bool heldBefore = uzi && game->IsButtonHeld();
        if (fire || (uzi && !heldBefore))
        {
            game->OnLeftButtonDown(0, 0);
            lastShot = now;
            ++result.shots;
            onTargetSince = -1.0;
        }
        if (!game->Frame())
        {
            ADD_FAILURE() << "the frame failed in level " << _number;
            break;
        }
        if (fire)
            game->OnLeftButtonUp();
        if (heldBefore)
        {
            ++result.uzi_held_frames;
            if (hud->GetUziScene() == hud->GetUziFiring())
                ++result.uzi_firing_frames;
            if (hud->GetScore() > scoreBefore)
                ++result.uzi_held_hits;
        }
        for (std::uint32_t i = 0; i < level->CountCreatures(-1); ++i)
            if (auto* rooster = dynamic_cast<rooster_c*>(level->GetCreature(i)))
                result.rooster_shot = result.rooster_shot ||
                                      rooster->GetAnimationIndex() == creature_c::anim_hit ||
                                      rooster->GetAnimationIndex() == creature_c::anim_dying;
        if (game->GetState() != _number - 1)
        {
            ADD_FAILURE() << "level " << _number << " ended with " << hud->GetExactTimeLeft() << " s left";
            break;
        }

        if (hud->GetScore() > scoreBefore)
            ++result.creatures_hit;
        for (std::uint32_t i = 0; i < level->GetEggCount(); ++i)
        {
            egg_c* egg = level->GetEggs()[i];
            if (!eggFlying[i])
                continue;
            if (egg->GetBrokenTime() != 0.0f)
                ++result.eggs_shot;
            else if (!egg->IsActive())
                ++result.eggs_taken;
        }
        if (result.reached < 0.0 && hud->GetScore() >= result.points)
            result.reached = now - start;
        // The recording devices keep every call: let them forget.
        if (++frames % 256 == 0)
        {
            d3d->ClearCalls();
            sound.Clear();
        }
    }
    result.score = hud->GetScore();
    result.played = seconds - start;
    result.clock_left = hud->GetExactTimeLeft();
    if (game->IsButtonHeld())
        game->OnLeftButtonUp();
    // Out of the level, as Escape leaves it, for the next one.
    game->OnChar(27);
    return result;
}

TEST_F(level_bot_test_c, EveryLevelCanBeWonWithinHumanLimits)
{
    const int seeds = SeedCount();
    const char* only = std::getenv("TOVRANE_BOT_LEVELS");
    const bool rooster = std::getenv("TOVRANE_BOT_ROOSTER") != nullptr;
    for (int number = 1; number <= 4; ++number)
        for (int s = 0; s < seeds; ++s)
        {
            if (only && !std::strchr(only, '0' + number))
                continue;
            const unsigned seed = 1000u * static_cast<unsigned>(number) + static_cast<unsigned>(s) + 1u;
            const level_result_c r = Play(number, seed, rooster);
            if (HasFatalFailure())
                return;
            std::printf(
                "level %d seed %u: %u of %u points (reached after %.1f s; %.1f s played, %.1f s of %u s "
                "left); "
                "%d shots, %d wide, %d creatures hit, %d eggs shot, %d eggs took time, uzi from %.1f s\n",
                r.level, r.seed, r.score, r.points, r.reached, r.played, r.clock_left, r.level_time, r.shots,
                r.wide, r.creatures_hit, r.eggs_shot, r.eggs_taken, r.uzi_from);
            std::fflush(stdout);
            EXPECT_GE(r.score, r.points) << "level " << number << " seed " << seed;
        }
}

// The rooster, once shot, brings the uzi; held down, the uzi fires every frame, so creatures fall on
// frames that no press fired, and each adds to the score.
TEST_F(level_bot_test_c, TheRoosterShotBringsTheUziThatFiresWhileTheButtonIsHeld)
{
    stopAfterHeldHits = 3;
    const level_result_c r = Play(1, 1001u, true);
    if (HasFatalFailure())
        return;
    std::printf("rooster shot %d; uzi from %.1f s at %u points; %d held hits in %d held frames (%d firing); "
                "%u points "
                "after %.1f s\n",
                r.rooster_shot, r.uzi_from, r.uzi_score, r.uzi_held_hits, r.uzi_held_frames,
                r.uzi_firing_frames, r.score, r.played);
    EXPECT_TRUE(r.rooster_shot);
    ASSERT_GE(r.uzi_from, 0.0) << "the uzi never came to hand";
    EXPECT_GE(r.uzi_held_hits, stopAfterHeldHits);
    EXPECT_GT(r.score, r.uzi_score);
    EXPECT_EQ(r.uzi_firing_frames, r.uzi_held_frames);
}
} // namespace
