// What a level knows of the things the player shoots at: four kinds of chicken and the rooster all
// answer these operations. The level calls Update on every creature once a frame, finds the one under
// the crosshair by its current animation's scene node, counts them by kind and stops them all when
// the level ends.
//
// Beside the operations, creature_c holds what every kind shares: straight legs at constant speed
// timed by the creature's own clock and kept on the ground by a downward ray on the ground prop, the
// barrier search with its three-leg detour, the hit-and-dying sequence and the behaviour script that
// names the animation scenes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class game_c;
class level_c;
class level_prop_c;
class null_object_c;
class sample_c;
class scene_c;
class scene_object_c;
class timer_c;

class creature_c
{
public:
    // Kind codes (GetKind).
    static constexpr int kind_slow_fat_flying = 0;
    static constexpr int kind_slow_fat_walking = 1;
    static constexpr int kind_slim_fast_flying = 2;
    static constexpr int kind_slim_fast_walking = 3;
    static constexpr int kind_rooster = 4;

    // Animation indices.
    static constexpr int anim_moving = 0;
    static constexpr int anim_dying = 1;
    static constexpr int anim_acting = 2;
    static constexpr int anim_scared = 3;
    static constexpr int anim_hit = 4;
    static constexpr int anim_count = 5;

    static constexpr float default_dying_time = 5.0f;
    static constexpr float default_hit_time = 0.32f;
    // A barrier further along the heading than this is not met yet.
    static constexpr float barrier_distance = 5.0f;
    // The side-step gives up after this many units: an item as large as the sky is no barrier.
    static constexpr int longest_side_step = 1000;
    // The ground ray starts this high and looks down.
    static constexpr float ground_ray_height = 10.0f;
    static constexpr std::size_t script_value_size = 256;

    creature_c();
    creature_c(const creature_c&) = delete;
    creature_c& operator=(const creature_c&) = delete;
    // The animations, sounds and timer the creature made go with it.
    virtual ~creature_c();

    virtual std::int32_t IsActive() { return active; }
    // SetStart with (x, z) of the point.
    virtual std::int32_t StartAt(const float _point[3]);
    // The leg begins at (x, z); the leg clock runs from 0 and the creature is active.
    virtual std::int32_t SetStart(const float _position[2]);
    // Heads for the destination at the creature's speed; with _final = 1 it is also where the
    // creature is ultimately going. A destination at the leg start keeps the old velocity and
    // heading: there is no direction to take.
    virtual std::int32_t SetDestination(const float _destination[2], std::int32_t _final);
    // 1 when a barrier lies ahead, with the detour points A, M and B.
    virtual std::int32_t FindBarrier(float _a[2], float _m[2], float _b[2]);
    // One frame; _targeted when the creature is under the crosshair, _fired when it was shot at.
    virtual std::int32_t Update(std::int32_t _targeted, std::int32_t _fired) = 0;
    // The scene node of the current animation.
    virtual null_object_c* GetNode();
    virtual std::int32_t GetKind() = 0;
    // Out of play: clock paused, animation parked, sounds stopped.
    virtual std::int32_t Deactivate() = 0;

    // ---- For the level's tests ------------------------------------------------------------------
    int GetAnimationIndex() const { return animationIndex; }
    scene_object_c* GetAnimation(int _index) const { return animations[_index].get(); }
    const float* GetVelocity() const { return velocity; }
    const float* GetLegStart() const { return legStart; }
    const float* GetLegDestination() const { return legDestination; }
    const float* GetFinalDestination() const { return finalDestination; }
    float GetHeading() const { return rotation[0]; }
    float GetSpeed() const { return speed; }
    float GetHeight() const { return height; }
    int GetDetourStage() const { return detourStage; }
    bool IsDetouring() const { return detouring != 0; }
    timer_c* GetTimer() const { return timer.get(); }
    sample_c* GetSound(std::size_t _index) const
    {
        return _index < sounds.size() ? sounds[_index].get() : nullptr;
    }

    // Reads the behaviour script: every line logged, lower-cased and sorted by its key into the
    // buffers (moving, dying, acting, scared, hit; each script_value_size bytes). _acting_key is
    // "attacking" or "crowing". False when the file cannot be read (ReadZvkLines). _why (when
    // given) says what is wrong: why it could not be read (zvk_missing_file when it is not there),
    // or of a file that was read, zvk_empty_file or zvk_cut_file (its last line has no line end);
    // empty for a whole script.
    static bool ReadScript(game_c* _game, const char* _file, const char* _acting_key, char* _moving,
                           char* _dying, char* _acting, char* _scared, char* _hit,
                           std::string* _why = nullptr);

protected:
    // Sets the shared fields; the kind sets its speed and height.
    creature_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground);

    // Reads "<directory>\<script>" (a file it cannot read logged with _failure), fills what it left
    // empty with the defaults (moving, dying, acting, hit) and loads the four animations in the
    // order moving, hit, acting, dying. A script missing or empty is told on stderr (the defaults
    // stand in for it); one there but not read whole (not a text file, cut short) is the failed
    // file. False then, or at the first animation that does not load.
    bool LoadAnimations(const char* _directory, const char* _script, const char* _acting_key,
                        const char* _failure, const char* const _defaults[4]);
    // Creates the sounds in order, each with its distances; false (nothing logged) when one throws.
    struct sound_def_c
    {
        const char* file;
        std::uint32_t flags;
        float minimum;
        float maximum;
    };
    bool CreateSounds(const sound_def_c* _defs, std::size_t _count);
    void StopSounds();
    // The sound at the point (x, y, z).
    void MoveSound(std::size_t _index, const float _position[3]);

    float Seconds() const;
    // leg start + velocity x _seconds.
    void LegPosition(float _seconds, float& _x, float& _z) const;
    // The ground height under (x, z): 10 - the downward ray's distance to the ground prop.
    float GroundHeight(float _x, float _z);
    // Places the current animation at (x, ground + _offset, z) with the current heading.
    void Place(float _x, float _z, float _offset, std::uint32_t _radar);
    // The moving animation at the leg position of the clock, its height over the ground, on the
    // radar. Returns the point placed.
    void PlaceMoving(float _out[3]);
    // One frame of the detour towards A, M and B; runs while detouring.
    void DetourStep();
    void StartDetour();
    // The hit and dying frames; false once the body is gone (deactivated).
    void HitAndDying(float _hit_offset, float _dying_offset);
    // Shared part of Deactivate: clock paused, current animation parked, not active, index 0. The
    // sounds stop through the kind.
    void Park();
    void ParkCurrent();

    game_c* game = nullptr;
    level_c* level = nullptr;
    scene_c* scene = nullptr;
    level_prop_c* ground = nullptr;
    std::unique_ptr<timer_c> timer;
    std::array<std::unique_ptr<scene_object_c>, anim_count> animations;
    std::array<std::unique_ptr<sample_c>, 16> sounds;
    std::size_t soundCount = 0;
    float stateTime = 0.0f;
    float height = 0.0f;
    float legStart[2] = {0.0f, 0.0f};
    float legDestination[2] = {0.0f, 0.0f};
    float velocity[2] = {0.0f, 0.0f};
    float finalDestination[2] = {0.0f, 0.0f};
    float detourA[2] = {0.0f, 0.0f};
    float detourM[2] = {0.0f, 0.0f};
    float detourB[2] = {0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    std::uint16_t detourStage = 0;
    std::int32_t firstLegBegun = 0;
    std::int32_t secondLegBegun = 0;
    std::int32_t detouring = 0;
    float speed = 0.0f;
    float dyingTime = default_dying_time;
    float hitTime = default_hit_time;
    std::uint16_t animationIndex = 0;
    std::int32_t active = 0;
    // The pick flag of the barrier search: 1 for the chickens, 0 for the rooster.
    std::uint32_t barrierPickFlag = 1;
};
