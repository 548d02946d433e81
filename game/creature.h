// What a level knows of the things the player shoots at: four kinds of chicken and the rooster all
// answer these operations. The level calls Update on every creature once a frame, finds the one under
// the crosshair by its current animation's scene node, counts them by kind and stops them all when
// the level ends.
#pragma once

#include <cstdint>

class null_object_c;

class creature_c
{
public:
    // Kind codes (GetKind).
    static constexpr int kind_slow_fat_flying = 0;
    static constexpr int kind_slow_fat_walking = 1;
    static constexpr int kind_slim_fast_flying = 2;
    static constexpr int kind_slim_fast_walking = 3;
    static constexpr int kind_rooster = 4;

    creature_c() = default;
    creature_c(const creature_c&) = delete;
    creature_c& operator=(const creature_c&) = delete;
    virtual ~creature_c() = default;

    virtual std::int32_t IsActive() = 0;
    // SetStart with (x, z) of the point.
    virtual std::int32_t StartAt(const float _point[3]) = 0;
    // The leg begins at (x, z); the leg clock runs from 0 and the creature is active.
    virtual std::int32_t SetStart(const float _position[2]) = 0;
    // Heads for the destination at the creature's speed; with _final = 1 it is also where the
    // creature is ultimately going.
    virtual std::int32_t SetDestination(const float _destination[2], std::int32_t _final) = 0;
    // 1 when a barrier lies ahead, with the detour points A, M and B.
    virtual std::int32_t FindBarrier(float _a[2], float _m[2], float _b[2]) = 0;
    // One frame; _targeted when the creature is under the crosshair, _fired when it was shot at.
    virtual std::int32_t Update(std::int32_t _targeted, std::int32_t _fired) = 0;
    // The scene node of the current animation.
    virtual null_object_c* GetNode() = 0;
    virtual std::int32_t GetKind() = 0;
    // Out of play: clock paused, animation parked, sounds stopped.
    virtual std::int32_t Deactivate() = 0;
};
