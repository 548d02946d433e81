/*
 * Moves a creature along straight legs, steers it round barriers and plays out its death. A leg is
 * a start point, a velocity and a clock: SetStart restarts the clock, SetDestination derives
 * velocity and heading from the start, and the placing methods compute the position from the
 * elapsed seconds. FindBarrier yields points for a detour, which DetourStep walks as further legs
 * before it turns back to the final destination. Animation slots are filled from a script or from
 * defaults, and animationIndex selects the current one. The timer and the animations must exist
 * before a frame is placed.
 */
#include "game/creature.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "audio/sample.h"
#include "base/timer.h"
#include "base/vector_helpers.h"
#include "engine/bound_box.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/level.h"
#include "game/scene_object.h"
#include "game/zvk_file.h"
#include "platform/win/win_crt.h"

namespace
{
constexpr float pi = std::numbers::pi_v<float>;
// The sounds' value argument, which the device does not read.
constexpr float sound_value = 0.5f;

// Measured in the ground plane only, so differences in height never count towards reaching a point
// or meeting a barrier.
float Distance(float _ax, float _az, float _bx, float _bz)
{
    const float dx = _ax - _bx;
    const float dz = _az - _bz;
    return std::sqrt(dx * dx + dz * dz);
}
} // namespace

creature_c::creature_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground)
    : game(_game), level(_level), scene(_scene), ground(_ground)
{
}

// Out of line, with the destructor: the parts are complete types only here.
creature_c::creature_c() = default;

creature_c::~creature_c() = default;

// ---- Behaviour script -----------------------------------------------------------------------------

bool creature_c::ReadScript(game_c* _game, const char* _file, const char* _acting_key, char* _moving,
                            char* _dying, char* _acting, char* _scared, char* _hit, std::string* _why)
{
    (void)_scared; // a "scared" line is recognised and changes nothing
    std::vector<std::string> lines;
    std::string why;
    const bool read = ReadZvkLines(_file, lines, why);
    if (read && lines.empty())
        why = zvk_empty_file;
    // Every value of a key line loses its last character, so a last line cut short names a file
    // that is not there: its value is read as always, and the damage is said.
    else if (read && !ZvkLineEnded(lines.back()))
        why = zvk_cut_file;
    if (_why)
        *_why = why;
    if (!read)
        return false;
    for (std::string& text : lines)
    {
        // As fgets into a script_value_size buffer gives it: ReadZvkLines splits lines alike.
        char line[script_value_size] = {};
        // The buffer starts zeroed and at most 255 bytes are copied, so the line is terminated
        // even when the text is longer.
        std::memcpy(line, text.data(), std::min(text.size(), sizeof(line) - 1));
        if (_game)
            _game->GetDebugLog()->Print("", "- Processing: %s", line);
        // The whole line is lowered, value included, so the keys below and _acting_key have to be
        // given in lower case.
        for (char* c = line; *c; ++c)
            if (*c >= 'A' && *c <= 'Z')
                *c = static_cast<char>(*c - 'A' + 'a');

        char* target = nullptr;
        // Keys are matched as prefixes and the first match wins. When a key occurs on several
        // lines, the last one with a value part overwrites the earlier ones.
        if (std::strncmp(line, "moving", 6) == 0)
            target = _moving;
        else if (std::strncmp(line, "shot", 4) == 0)
            target = _dying;
        else if (std::strncmp(line, _acting_key, std::strlen(_acting_key)) == 0)
            target = _acting;
        else if (std::strncmp(line, "scared", 6) == 0)
            continue;
        else if (std::strncmp(line, "hit", 3) == 0)
            target = _hit;
        if (!target)
            continue;

        // The value follows the first blank from the second character on, less the line's last
        // character (its newline). A line without a blank has no value.
        const std::size_t length = std::strlen(line);
        if (length < 2)
            continue;
        const char* blank = std::strchr(line + 1, ' ');
        if (!blank)
            continue;
        const char* value = blank + 1;
        // For "hit hit.lws" plus its newline the length is 12, so end is 11, begin is 4 and the 7
        // characters "hit.lws" are taken. Without the newline the same line would yield "hit.lw".
        const std::size_t end = length - 1; // index of the dropped last character
        const std::size_t begin = static_cast<std::size_t>(value - line);
        // A blank that is the line's last character puts begin past end. The test keeps the
        // unsigned subtraction from wrapping and gives an empty value instead.
        std::size_t count = end > begin ? end - begin : 0;
        if (count >= script_value_size)
            count = script_value_size - 1;
        std::memcpy(target, value, count);
        target[count] = 0;
    }
    return true;
}

// Calls the virtual GetKind, which is pure in this class, so a kind may call this from its own
// constructor but the base constructor must not.
bool creature_c::LoadAnimations(const char* _directory, const char* _script, const char* _acting_key,
                                const char* _failure, const char* const _defaults[4])
{
    debug_log_c* log = game->GetDebugLog();
    // Zeroed so that a key the script never names reads as an empty string, which is the sign for
    // taking the default further down.
    char values[anim_count][script_value_size] = {};
    char path[2 * script_value_size + 8];
    std::snprintf(path, sizeof(path), "%s\\%s", _directory, _script);
    const std::string script = path;
    std::string why;
    const bool read = ReadScript(game, path, _acting_key, values[anim_moving], values[anim_dying],
                                 values[anim_acting], values[anim_scared], values[anim_hit], &why);
    if (!read)
        log->Print("", "%s", _failure);
    if (why == zvk_missing_file || why == zvk_empty_file)
    {
        // Without a script the kind's own animations are used. The creatures of a kind share the
        // script: the first of them in the level tells the player.
        if (level == nullptr || level->CountCreatures(GetKind()) == 0)
            TellPlayer(log, "%s: %s, its creatures take their default animations\n", script.c_str(),
                       read ? "empty" : "missing");
    }
    else if (!why.empty())
    {
        // A script that is there but cannot be read whole would give the creature animations the
        // file never named: the creature is not made, and the level does not load.
        log->Print("", "Can't Read Script File: %s\n", script.c_str());
        LogFailedFile(log, script.c_str(), why.c_str());
        return false;
    }

    // Pairs each entry of _defaults with its animation index, which differ: _defaults[3] belongs
    // to anim_hit, index 4. The scared slot has no default and is not loaded, so its pointer stays
    // null and loops over the slots must test for that.
    const int filled[4] = {anim_moving, anim_dying, anim_acting, anim_hit};
    for (int i = 0; i < 4; ++i)
        if (values[filled[i]][0] == 0)
            std::snprintf(values[filled[i]], script_value_size, "%s", _defaults[i]);

    const int order[4] = {anim_moving, anim_hit, anim_acting, anim_dying};
    for (int index : order)
    {
        std::snprintf(path, sizeof(path), "%s\\%s", _directory, values[index]);
        // The slot owns the scene at once, so when a later one fails, those already loaded are
        // released with the creature.
        animations[index] = LoadSceneObject(game, scene, path);
        if (!animations[index])
            return false;
    }
    return true;
}

bool creature_c::CreateSounds(const sound_def_c* _defs, std::size_t _count)
{
    dsound_audio_c* audio = game->GetAudio();
    if (!audio || _count > sounds.size())
        return false;
    try
    {
        for (std::size_t i = 0; i < _count; ++i)
        {
            std::unique_ptr<sample_c> sound(audio->CreateSource(_defs[i].file, sound_value, _defs[i].flags));
            if (!sound)
                return false;
            sound->SetDistances(_defs[i].minimum, _defs[i].maximum);
            // The count grows only once a sound exists and has its distances, so after a failure
            // partway StopSounds and MoveSound still meet only finished entries.
            sounds[soundCount++] = std::move(sound);
        }
    }
    catch (const std::exception& error)
    {
        LogFailedFile(game->GetDebugLog(), error);
        return false;
    }
    return true;
}

void creature_c::StopSounds()
{
    for (std::size_t i = 0; i < soundCount; ++i)
        sounds[i]->Stop();
}

void creature_c::MoveSound(std::size_t _index, const float _position[3])
{
    if (_index < soundCount)
        sounds[_index]->SetPosition(vector3_c{_position[0], _position[1], _position[2]});
}

// ---- Legs -----------------------------------------------------------------------------------------

float creature_c::Seconds() const
{
    // Reads the timer without a null test, so it must be created before the first leg starts.
    return static_cast<float>(timer->GetSeconds());
}

// The position comes from the time since the leg began, not from adding up frame steps, so the
// frame rate does not alter the path. From (2, 3) with velocity (3, 4), two seconds give (8, 11).
// Passing a fixed time instead of the clock's holds the creature at one spot.
void creature_c::LegPosition(float _seconds, float& _x, float& _z) const
{
    _x = legStart[0] + velocity[0] * _seconds;
    _z = legStart[1] + velocity[1] * _seconds;
}

std::int32_t creature_c::StartAt(const float _point[3])
{
    const float position[2] = {_point[0], _point[2]};
    return SetStart(position);
}

std::int32_t creature_c::SetStart(const float _position[2])
{
    legStart[0] = _position[0];
    legStart[1] = _position[1];
    // Park leaves the clock paused, so it has to be resumed as well as reset; otherwise a creature
    // put back into play would stay at its leg start. The velocity of the last leg remains until
    // SetDestination replaces it.
    timer->Resume();
    timer->Reset();
    active = 1;
    return 1;
}

std::int32_t creature_c::SetDestination(const float _destination[2], std::int32_t _final)
{
    legDestination[0] = _destination[0];
    legDestination[1] = _destination[1];
    // Detour legs pass 0 here, which keeps the final destination intact for the return after the
    // detour.
    if (_final == 1)
    {
        finalDestination[0] = _destination[0];
        finalDestination[1] = _destination[1];
    }
    const float dx = _destination[0] - legStart[0];
    const float dz = _destination[1] - legStart[1];
    const float length = std::sqrt(dx * dx + dz * dz);
    // Written as a negation so that a length that is not a number is turned away too, before it
    // can reach the velocity. Otherwise the offset is scaled to the speed: (3, 4) at speed 10 has
    // length 5 and gives velocity (6, 8).
    if (!(length > 0.0f))
        return 1; // no direction: keep the old velocity and heading
    velocity[0] = dx / length * speed;
    velocity[1] = dz / length * speed;
    // The angle is taken from the z axis, hence dx before dz, and half a turn is added. Heading
    // along +z gives pi, along +x one and a half pi.
    rotation[0] = pi + std::atan2(dx, dz);
    rotation[1] = 0.0f;
    rotation[2] = 0.0f;
    // The slot may still be empty when a destination is set. Place and PlaceMoving apply the
    // stored rotation again.
    if (scene_object_c* current = animations[animationIndex].get())
        current->SetRotation(rotation);
    return 1;
}

null_object_c* creature_c::GetNode()
{
    scene_object_c* current = animations[animationIndex].get();
    return current ? current->GetNode() : nullptr;
}

float creature_c::GroundHeight(float _x, float _z)
{
    ray_c ray{{_x, ground_ray_height, _z}, {0.0f, -1000.0f, 0.0f}};
    // Only the direction of the ray matters. Unit length lets the returned distance be subtracted
    // as a height: a hit 8 units down from 10 means ground at 2.
    NormalizeVector3(ray.direction);
    float distance = 0.0f;
    try
    {
        vector3_c hit{};
        // A lack of ground is thrown so that it ends in the same handler as a failed ray test.
        if (null_object_c* node = ground ? ground->GetNode() : nullptr)
            node->RayTest(distance, hit, ray, 1, 1, FLT_MAX);
        else
            throw std::runtime_error("no ground");
    }
    catch (const std::exception&)
    {
        game->GetDebugLog()->Print("", "Can't Find Intersection\n");
        // The test may have written a distance before it threw. Zero makes the result the ray's
        // starting height, 10, and not 0.
        distance = 0.0f;
    }
    return ground_ray_height - distance;
}

// Does not test the slot, so the animation at animationIndex must be loaded.
void creature_c::Place(float _x, float _z, float _offset, std::uint32_t _radar)
{
    scene_object_c* current = animations[animationIndex].get();
    const float position[3] = {_x, GroundHeight(_x, _z) + _offset, _z};
    current->SetRotation(rotation);
    current->SetPosition(position, _radar);
}

// Uses the moving slot whatever animationIndex says. DetourStep reads its position back from this
// same animation, so the creature must have been placed here before the detour is judged.
void creature_c::PlaceMoving(float _out[3])
{
    float x, z;
    LegPosition(Seconds(), x, z);
    const float y = GroundHeight(x, z) + height;
    scene_object_c* moving = animations[anim_moving].get();
    const float position[3] = {x, y, z};
    moving->SetRotation(rotation);
    moving->SetPosition(position, 1);
    _out[0] = x;
    _out[1] = y;
    _out[2] = z;
}

// ---- Barriers -------------------------------------------------------------------------------------

std::int32_t creature_c::FindBarrier(float _a[2], float _m[2], float _b[2])
{
    // The search ray runs level from where the current animation was last placed, along the leg's
    // velocity.
    scene_object_c* current = animations[animationIndex].get();
    const float* origin = current->GetPosition();
    ray_c ray{{origin[0], origin[1], origin[2]}, {velocity[0], 0.0f, velocity[1]}};
    NormalizeVector3(ray.direction);

    auto enable = [&](bool _ray_testable)
    {
        for (const auto& animation : animations)
            if (animation && animation->GetNode())
                animation->GetNode()->SetEnabled(true, _ray_testable);
        if (ground && ground->GetNode())
            ground->GetNode()->SetEnabled(true, _ray_testable);
    };
    // The creature's own animations and the ground are taken out of ray testing for the pick, or
    // the ray could stop at the creature itself or at the ground.
    enable(false);
    null_object_c* item = nullptr;
    float distance = 0.0f;
    try
    {
        vector3_c hit{};
        item = scene->Pick(distance, hit, ray, 0, barrierPickFlag, FLT_MAX);
    }
    catch (const std::exception&)
    {
        game->GetDebugLog()->Print("", "Can't FindNearestObject When Looking For Barrier");
        item = nullptr;
    }
    // Reached after a failed pick as well, because the handler does not return. Leaving early
    // would keep the ground out of later ray tests, including GroundHeight.
    enable(true);

    if (!item || std::strncmp(item->GetName().c_str(), "trawa", 5) == 0)
        return 0;
    if (ground && item == ground->GetNode())
        return 0;

    // The reach is measured from the leg position at this moment, which can be ahead of the ray's
    // origin, since the animation still stands where it was last placed. A hit exactly 5 units
    // away counts as met.
    float px, pz;
    LegPosition(Seconds(), px, pz);
    const float hx = ray.origin.x + distance * ray.direction.x;
    const float hz = ray.origin.z + distance * ray.direction.z;
    if (Distance(hx, hz, px, pz) > barrier_distance)
        return 0;

    const vector3_c& itemPosition = item->GetPosition();
    float bx = itemPosition.x;
    float bz = itemPosition.z;
    _a[0] = px;
    _a[1] = pz;
    // Drawn once before the loop, so that all steps go to the same side; drawing per step could
    // send the point back and forth.
    const float r = static_cast<float>(win::rand()) / static_cast<float>(win::rand_max);
    box_extent_c box{};
    item->GetBoundingBox(box);
    // The largest edge counts, height included, so a tall thin item is passed as widely as it is
    // high.
    const float extent = std::fmax(box.maximum.x - box.minimum.x,
                                   std::fmax(box.maximum.y - box.minimum.y, box.maximum.z - box.minimum.z));
    const float half = extent / 2.0f;
    const float dx = ray.direction.x;
    const float dz = ray.direction.z;
    int steps = 0;
    // Steps sideways from the item's position, one unit at a time as the ray is level and of unit
    // length. With a 6 by 2 by 3 box half is 3; heading along +z with r below 0.5, three steps put
    // B 3 units towards -x. Giving up leaves _a already written, so the points count only when 1
    // is returned.
    while (Distance(bx, bz, itemPosition.x, itemPosition.z) < half)
    {
        if (++steps > longest_side_step)
            return 0; // nothing this large can be walked round
        if (r < 0.5f)
        {
            bx -= dz;
            bz += dx;
        }
        else
        {
            bx += dz;
            bz -= dx;
        }
    }
    _b[0] = bx;
    _b[1] = bz;
    _m[0] = (_a[0] + bx) / 2.0f;
    _m[1] = (_a[1] + bz) / 2.0f;
    return 1;
}

// A, M and B must be filled before the next DetourStep. Both leg flags are cleared here because a
// finished detour leaves them set.
void creature_c::StartDetour()
{
    detouring = 1;
    detourStage = 0;
    firstLegBegun = 0;
    secondLegBegun = 0;
}

// Each leg takes one call to begin and later calls to watch for its end; turning back to the final
// destination takes a call of its own.
void creature_c::DetourStep()
{
    if (!detouring)
        return;
    const float* q = animations[anim_moving]->GetPosition();
    const float qx = q[0];
    const float qz = q[2];
    const float here[2] = {qx, qz};
    switch (detourStage)
    {
    case 0:
        if (!firstLegBegun)
        {
            SetStart(here);
            SetDestination(detourM, 0);
            firstLegBegun = 1;
        }
        else if (Distance(qx, qz, detourA[0], detourA[1]) >=
                 Distance(detourM[0], detourM[1], detourA[0], detourA[1]))
            detourStage = 1;
        break;
    case 1:
        if (!secondLegBegun)
        {
            // Starts from where the creature really is, so an overshoot is not pulled back to M.
            SetStart(here);
            SetDestination(detourB, 0);
            secondLegBegun = 1;
        }
        else if (Distance(qx, qz, detourM[0], detourM[1]) >=
                 Distance(detourB[0], detourB[1], detourM[0], detourM[1]))
            detourStage = 2;
        break;
    default:
        SetStart(here);
        SetDestination(finalDestination, 0);
        detourStage = 0;
        detouring = 0;
        break;
    }
}

// ---- Hit, dying and parking -----------------------------------------------------------------------

void creature_c::ParkCurrent()
{
    if (scene_object_c* current = animations[animationIndex].get())
        current->Park();
}

// stateTime is the clock reading at the hit, and the clock runs on from the leg's start, so
// calling SetStart during this sequence would upset both time and place. With the default times, a
// hit at 12 s shows the hit animation until just past 12.32 s and the dying one until 17 s.
void creature_c::HitAndDying(float _hit_offset, float _dying_offset)
{
    const float since = Seconds() - stateTime;
    if (since >= dyingTime)
    {
        ParkCurrent();
        Deactivate();
        return;
    }
    float x, z;
    // Evaluated at the time of the hit, not the current time, which keeps the body where it was
    // struck.
    LegPosition(stateTime, x, z);
    Place(x, z, animationIndex == anim_hit ? _hit_offset : _dying_offset, 0);
    // Both animations are driven by the time since the hit, so the dying one does not begin at 0
    // but at about hitTime.
    if (null_object_c* node = animations[animationIndex]->GetNode())
        node->Animate(since);
    if (since > hitTime && animationIndex == anim_hit)
    {
        // Parks before the index changes, because ParkCurrent acts on the slot the index names.
        // The dying animation is first placed on the next call.
        ParkCurrent();
        animationIndex = anim_dying;
    }
}

// With the clock paused, Seconds stands still until SetStart resumes it. The timer is tested so
// that a creature without one can also be parked.
void creature_c::Park()
{
    if (timer)
        timer->Pause();
    ParkCurrent();
    active = 0;
}
