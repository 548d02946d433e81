// The rooster, a level's bonus target: it walks from one of the level's rooster starts to the
// destination paired with it, round the obstacles, and leaves on arrival or once it is behind the
// player (z < 0). Shot, it gives its distance along z as points and makes the uzi available.
#pragma once

#include "game/creature.h"

class rooster_c : public creature_c
{
public:
    static constexpr float rooster_speed = 4.0f;
    static constexpr float arrival_distance = 1.0f;
    static constexpr std::size_t sound_scratching = 0;
    static constexpr std::size_t sound_shot = 1;

    // _ok is false when an animation, a sound or the timer could not be made.
    rooster_c(game_c* _game, level_c* _level, scene_c* _scene, level_prop_c* _ground, const char* _directory,
              bool& _ok);

    std::int32_t Update(std::int32_t _targeted, std::int32_t _fired) override;
    std::int32_t GetKind() override { return kind_rooster; }
    std::int32_t Deactivate() override;
};
