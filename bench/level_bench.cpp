// The game's levels on the recording Direct3D device and the silent sound device, with the generated
// content: loading level 1 next to loading its scene alone ("ratio": the whole load over the scene's),
// and the aim pick of one frame among 300 props next to the scene's own pick of the same ray. They
// need a window: without an X display they are skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/scene_file.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/level.h"
#include "game/win_main.h"
#include "platform/d3d9_recording.h"
#include "platform/dsound_test.h"
#include "platform/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "tools/content/hud_content.h"
#include "tools/content/level_content.h"
#include "tools/content/sounds.h"
#include "tools/lws/lws_writer.h"
#include "tools/testing/temp_dir.h"

namespace
{
using clock_type = std::chrono::steady_clock;

double Median(std::vector<double> _values)
{
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

// The content, the window and the game object, made once.
class bench_game_c
{
public:
    bench_game_c()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !folder.IsValid())
            return;
        root = folder.File("content");
        MakeSounds(root);
        MakeHudContent(root);
        MakeLevelContent(root);
        MakeCrowd(root + "/Crowd");
        std::filesystem::current_path(root);
        HWND window = nullptr;
        if (!InitWindow(GetModuleHandleA(nullptr), SW_SHOW, window))
            return;
        d3d = CreateRecordingDirect3D9();
        InstallRecordingDirect3D9(d3d);
        dsound_test::SetManualOutput(true);
        log = std::make_unique<debug_log_c>(0);
        bool ok = false;
        game = std::make_unique<game_c>(log.get(), GetModuleHandleA(nullptr), window, ok);
        if (!ok || !game->Load(game_c::state_menu))
            game.reset();
    }

    // 300 crates in front of the player around a ground, as a level scene of its own.
    static void MakeCrowd(const std::string& _folder)
    {
        std::filesystem::create_directories(_folder);
        SaveBoxObject(_folder + "/crate.lwo", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {0.6f, 0.5f, 0.3f});

        lws_scene_c scene;
        scene.cameras.push_back(lws_camera_c{});
        for (int i = 0; i < 300; ++i)
        {
            lws_object_c object;
            object.file = "crate.lwo";
            object.motion = lws_motion_c::Still({static_cast<float>(i % 20) * 4.0f - 40.0f, -4.0f,
                                                 10.0f + static_cast<float>(i / 20) * 5.0f});
            scene.objects.push_back(object);
        }
        SaveLws(scene, _folder + "/Level_01.lws");
    }

    ~bench_game_c()
    {
        game.reset();
        log.reset();
        dsound_test::SetManualOutput(false);
        if (d3d)
        {
            InstallRecordingDirect3D9(nullptr);
            d3d->Release();
        }
    }

    temp_dir_c folder{"tovrane_level_bench"};
    std::string root;
    d3d9_recording_c* d3d = nullptr;
    std::unique_ptr<debug_log_c> log;
    std::unique_ptr<game_c> game;
};

bench_game_c& Game()
{
    static bench_game_c game;
    return game;
}

void BM_Level1LoadOverItsScene(benchmark::State& _state)
{
    bench_game_c& bench = Game();
    if (!bench.game)
    {
        _state.SkipWithError("no X display");
        return;
    }
    std::vector<double> whole, alone;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        if (!bench.game->StartLevel1())
        {
            _state.SkipWithError("level 1 did not load");
            return;
        }
        const auto middle = clock_type::now();
        std::unique_ptr<scene_c> scene(LoadScene("Level1\\Level_01.lws", bench.game->GetRenderer()));
        const auto end = clock_type::now();
        whole.push_back(std::chrono::duration<double>(middle - start).count());
        alone.push_back(std::chrono::duration<double>(end - middle).count());
    }
    _state.counters["ratio"] = Median(whole) / Median(alone);
    _state.counters["level_ms"] = Median(whole) * 1000.0;
    _state.counters["scene_ms"] = Median(alone) * 1000.0;
}
BENCHMARK(BM_Level1LoadOverItsScene)->Unit(benchmark::kMillisecond)->Iterations(10);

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
