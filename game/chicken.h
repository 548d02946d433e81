// The four chickens: they run or fly straight at the player, stop within twenty units to throw an
// egg, then turn off past the player and vanish; shot on the way they fall and score. The four kinds
// differ only in their table (speed, height, offsets, files, log lines); chicken_c does the rest.
#pragma once

#include <cstdint>
#include <memory>

#include "game/creature.h"

class egg_c;

struct chicken_kind_c
{
    int kind;
    const char* script;
    const char* scriptFailure;
    // moving, dying, acting (throwing), hit
    const char* defaults[4];
    float speed;
    float height;
    bool flying;
    float hitOffset;
    float dyingOffset;
    float eggLift;
    const char* soundFailure;
    bool logsDeactivate;
};

class chicken_c : public creature_c
{
public:
    static constexpr float throw_time = 1.5f;
    static constexpr float egg_release = 0.8f;
    static constexpr float throw_distance = 20.0f;
    static constexpr float exit_distance = 5.0f;
    static constexpr float exit_offset = 10.0f;
    static constexpr float egg_side_offset = 1.5f;
    static constexpr float cluck_chance = 0.005f;
    // A second barrier within this time of the last one of the kind starts no detour.
    static constexpr float detour_interval = 0.1f;

    // Sound indices.
    static constexpr std::size_t sound_scratching = 0;
    static constexpr std::size_t sound_dying = 1; // four
    static constexpr std::size_t sound_cluck = 7; // six
    static constexpr std::size_t sound_total = 13;

    // _ok is false when an animation, a sound, the egg or the timer could not be made.
    chicken_c(const chicken_kind_c& _kind, game_c* _game, level_c* _level, scene_c* _scene,
              level_prop_c* _ground, const char* _directory, egg_c** _eggs, std::uint32_t& _egg_count,
              bool& _ok);
    // The chicken's egg goes with it.
    ~chicken_c() override;

    std::int32_t Update(std::int32_t _targeted, std::int32_t _fired) override;
    std::int32_t GetKind() override { return kind.kind; }
    std::int32_t Deactivate() override;

    egg_c* GetEgg() const { return egg.get(); }
    bool IsFleeing() const { return fleeing != 0; }
    bool IsEggThrown() const { return eggThrown != 0; }
    bool IsClucking() const { return clucking != 0; }
    // The last detour time of a kind (all chickens of it share one).
    static float& LastDetourTime(int _kind);

private:
    void Throwing();
    void Moving();

    const chicken_kind_c& kind;
    std::unique_ptr<egg_c> egg;
    float throwStart = 0.0f;
    std::int32_t fleeing = 0;
    std::int32_t eggThrown = 0;
    std::int32_t clucking = 0;
};

class slim_fast_flying_chicken_c : public chicken_c
{
public:
    slim_fast_flying_chicken_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground,
                               const char* _directory, egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok);
};

class slim_fast_walking_chicken_c : public chicken_c
{
public:
    slim_fast_walking_chicken_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground,
                                const char* _directory, egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok);
};

class slow_fat_flying_chicken_c : public chicken_c
{
public:
    slow_fat_flying_chicken_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground,
                              const char* _directory, egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok);
};

class slow_fat_walking_chicken_c : public chicken_c
{
public:
    slow_fat_walking_chicken_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground,
                               const char* _directory, egg_c** _eggs, std::uint32_t& _egg_count, bool& _ok);
};
