// The game's levels on the recording Direct3D device and the silent sound device, with the generated
// content: loading each level next to loading its scene alone ("ratio": the whole load over the scene's),
// and the aim pick of one frame among 300 props next to the scene's own pick of the same ray. They
// need a window: without an X display they are skipped.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/game_bench_support.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "game/level.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
using namespace bench_support;

void BM_LevelLoadOverItsScene(benchmark::State& _state)
{
    bench_game_c& bench = Game();
    if (!bench.game)
    {
        _state.SkipWithError("no X display");
        return;
    }
    bool (game_c::*const starts[4])() = {&game_c::StartLevel1, &game_c::StartLevel2, &game_c::StartLevel3,
                                         &game_c::StartLevel4};
    const int level = static_cast<int>(_state.range(0));
    const std::string scene_file =
        "Level" + std::to_string(level) + "\\Level_0" + std::to_string(level) + ".lws";
    std::vector<double> whole, alone;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        if (!((*bench.game).*starts[level - 1])())
        {
            _state.SkipWithError("the level did not load");
            return;
        }
        const auto middle = clock_type::now();
        std::unique_ptr<scene_c> scene(LoadScene(scene_file.c_str(), bench.game->GetRenderer()));
        const auto end = clock_type::now();
        whole.push_back(std::chrono::duration<double>(middle - start).count());
        alone.push_back(std::chrono::duration<double>(end - middle).count());
    }
    _state.counters["ratio"] = Median(whole) / Median(alone);
    _state.counters["level_ms"] = Median(whole) * 1000.0;
    _state.counters["scene_ms"] = Median(alone) * 1000.0;
}
BENCHMARK(BM_LevelLoadOverItsScene)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AimPickAmong300Props(benchmark::State& _state)
{
    bench_game_c& bench = Game();
    if (!bench.game)
    {
        _state.SkipWithError("no X display");
        return;
    }
    // The crowd stands in for level 1's scene.
    std::filesystem::copy(bench.root + "/Crowd/Level_01.lws", bench.root + "/Level1/Level_01.lws",
                          std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(bench.root + "/Crowd/crate.lwo", bench.root + "/Level1/crate.lwo",
                          std::filesystem::copy_options::overwrite_existing);
    if (!bench.game->StartLevel1())
    {
        _state.SkipWithError("the crowd did not load");
        return;
    }
    level_c* level = bench.game->GetLevel(0);
    scene_c* scene = level->GetScene();
    scene->SetTime(0.0f, true);
    scene->Prepare();
    std::vector<double> aim, pick;
    float yaw = -0.5f;
    for (auto _ : _state)
    {
        yaw = yaw > 0.5f ? -0.5f : yaw + 0.01f;
        float angles[3] = {yaw, -0.1f, 0.0f};
        const auto start = clock_type::now();
        level->UpdateView(angles, 0.0f);
        const auto middle = clock_type::now();
        float distance = 0.0f;
        vector3_c hit{};
        const float* a = level->GetAim();
        ray_c ray{{0.0f, 0.0f, 0.0f}, {-a[0], -a[1], a[2]}};
        benchmark::DoNotOptimize(scene->Pick(distance, hit, ray, 1, 1, FLT_MAX));
        const auto end = clock_type::now();
        aim.push_back(std::chrono::duration<double>(middle - start).count());
        pick.push_back(std::chrono::duration<double>(end - middle).count());
    }
    _state.counters["ratio"] = Median(aim) / Median(pick);
    _state.counters["aim_us"] = Median(aim) * 1e6;
    _state.counters["pick_us"] = Median(pick) * 1e6;
}
BENCHMARK(BM_AimPickAmong300Props)->Unit(benchmark::kMicrosecond);
} // namespace
