// A stand-in creature for the level frame's tests: it records what each frame hands it (whether it
// is under the crosshair and whether a shot was fired at it) and how often it is stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/creature.h"
#include "game/level.h"

class fake_creature_c : public creature_c
{
public:
    fake_creature_c(null_object_c* _node, int _kind) : node(_node), kind(_kind) {}
    std::int32_t IsActive() override { return 1; }
    std::int32_t StartAt(const float*) override { return 1; }
    std::int32_t SetStart(const float*) override { return 1; }
    std::int32_t SetDestination(const float*, std::int32_t) override { return 1; }
    std::int32_t FindBarrier(float*, float*, float*) override { return 0; }
    std::int32_t Update(std::int32_t _targeted, std::int32_t _fired) override
    {
        updates.push_back({_targeted, _fired});
        return 1;
    }
    null_object_c* GetNode() override { return node; }
    std::int32_t GetKind() override { return kind; }
    std::int32_t Deactivate() override
    {
        ++deactivations;
        return 1;
    }

    null_object_c* node;
    int kind;
    std::vector<std::pair<int, int>> updates;
    int deactivations = 0;
};

// Makes a stand-in and hands it to the level, which owns it from then on; the stand-in stays
// readable through the pointer returned for the level's life.
template <class creature_t, class... args_t> creature_t* AdoptNew(level_c& _level, args_t&&... _args)
{
    auto made = std::make_unique<creature_t>(std::forward<args_t>(_args)...);
    creature_t* kept = made.get();
    _level.AdoptCreature(std::move(made));
    return kept;
}
