// The creatures in level 1 with the 300 crates for its scene, on the recording Direct3D device: one
// frame of 200 walking chickens' Update, each looking for barriers among the crates ("frame_ms"), and
// one level frame with 40 more creatures next to the same frame with only the level's own ("ratio").
// They need a window: without an X display they are skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/game_bench_support.h"
#include "engine/scene.h"
#include "game/chicken.h"
#include "game/level.h"

namespace
{
using namespace bench_support;

// Swaps the crate scene into the running game's Level1 folder and starts that level. Null means
// the state is already marked as skipped, so a caller only has to return. The level returned stays
// the game's own.
level_c* CrowdLevel(benchmark::State& _state)
{
    bench_game_c& bench = Game();
    if (!bench.game)
    {
        _state.SkipWithError("no X display");
        return nullptr;
    }
    // Both copies come before StartLevel1 so that the files are in place when the level starts.
    // Each benchmark here copies them again into the same folder, and without overwrite_existing
    // the second copy would throw.
    std::filesystem::copy(bench.root + "/Crowd/Level_01.lws", bench.root + "/Level1/Level_01.lws",
                          std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(bench.root + "/Crowd/crate.lwo", bench.root + "/Level1/crate.lwo",
                          std::filesystem::copy_options::overwrite_existing);
    if (!bench.game->StartLevel1())
    {
        _state.SkipWithError("the crowd did not load");
        return nullptr;
    }
    return bench.game->GetLevel(0);
}

// _count walking chickens on legs from a ring 90 units out, through the crates, to the player.
std::vector<std::unique_ptr<chicken_c>> MakeChickens(level_c* _level, std::size_t _count,
                                                     std::vector<egg_c*>& _eggs, std::uint32_t& _egg_count)
{
    std::vector<std::unique_ptr<chicken_c>> chickens;
    // Sized once before the loop, because every chicken is handed _eggs.data() and a later
    // reallocation would move the array away from that pointer. The callers declare the eggs and
    // their count ahead of the chickens, so both outlive them.
    _eggs.assign(_count, nullptr);
    _egg_count = 0;
    for (std::size_t i = 0; i < _count; ++i)
    {
        bool ok = false;
        auto chicken = std::make_unique<slim_fast_walking_chicken_c>(
            Game().game.get(), _level, _level->GetScene(), _level->GetGroundProp(), "Level1", _eggs.data(),
            _egg_count, ok);
        // A failed chicken ends the loop and leaves the result short, which the callers detect by
        // comparing its size with the count they asked for.
        if (!ok)
            break;
        // The angle runs from -0.6 to just under 0.6 radians around +z, where the crates stand.
        // With 200 chickens, number 0 starts near (-50.8, 74.3) and number 100 at (0, 90).
        const float angle = -0.6f + 1.2f * static_cast<float>(i) / static_cast<float>(_count);
        const float start[2] = {90.0f * std::sin(angle), 90.0f * std::cos(angle)};
        const float player[2] = {0.0f, 0.0f};
        chicken->SetStart(start);
        chicken->SetDestination(player, 1);
        chickens.push_back(std::move(chicken));
    }
    return chickens;
}

void BM_TwoHundredChickensAmong300Props(benchmark::State& _state)
{
    level_c* level = CrowdLevel(_state);
    if (!level)
        return;
    std::vector<egg_c*> eggs;
    std::uint32_t eggCount = 0;
    auto chickens = MakeChickens(level, 200, eggs, eggCount);
    if (chickens.size() != 200)
    {
        _state.SkipWithError("a chicken could not be made");
        return;
    }
    // Done once, outside the timing: the loop below runs only the chickens' Update.
    level->GetScene()->SetTime(0.0f, true);
    level->GetScene()->Prepare();
    std::vector<double> frames;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        for (auto& chicken : chickens)
            chicken->Update(0, 0);
        // One sample covers the whole flock, not a single chicken.
        frames.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    _state.counters["frame_ms"] = Median(frames) * 1000.0;
}
BENCHMARK(BM_TwoHundredChickensAmong300Props)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LevelFrameWithFortyCreatures(benchmark::State& _state)
{
    level_c* level = CrowdLevel(_state);
    if (!level)
        return;
    level->GetScene()->SetTime(0.0f, true);
    level->GetScene()->Prepare();
    std::vector<egg_c*> eggs;
    std::uint32_t eggCount = 0;
    auto chickens = MakeChickens(level, 40, eggs, eggCount);
    if (chickens.size() != 40)
    {
        _state.SkipWithError("a chicken could not be made");
        return;
    }
    std::vector<double> with, without;
    for (auto _ : _state)
    {
        // Both variants are timed in the same iteration, so a slow spell of the machine tends to
        // touch both medians.
        auto start = clock_type::now();
        level->Process(0);
        without.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
        start = clock_type::now();
        level->Process(0);
        for (auto& chicken : chickens)
            chicken->Update(0, 0);
        with.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    // With medians of 2.0 ms without and 2.5 ms with the chickens, this gives 1.25.
    _state.counters["ratio"] = Median(with) / Median(without);
    _state.counters["with_ms"] = Median(with) * 1000.0;
    _state.counters["without_ms"] = Median(without) * 1000.0;
}
BENCHMARK(BM_LevelFrameWithFortyCreatures)->Unit(benchmark::kMillisecond)->Iterations(30);
} // namespace
