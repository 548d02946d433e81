// One frame of the HUD: hud_c::Process (fire gate, the layout of every digit, shell, blip and splat,
// the weapon scene and the HUD scene drawn) on the generated content, with the renderer on the
// recording Direct3D device. Its baseline, timed in the same loop, is the HUD scene's own SetTime,
// Prepare and Draw; "ratio" is the median of the first over the median of the second, so what the
// HUD adds to drawing its scene shows whatever else the machine is doing.
//
// The game object needs a window: the benchmark skips without an X display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/scene.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/win_main.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/testing/dsound_test.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "tools/content/hud_content.h"
#include "tools/content/menu_content.h"
#include "tools/content/sounds.h"
#include "tools/testing/temp_dir.h"

namespace
{
double Median(std::vector<double> _values)
{
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

void BM_HudProcess(benchmark::State& _state)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        _state.SkipWithError("no X display");
        return;
    }
    temp_dir_c folder("tovrane_hud_bench");
    std::filesystem::path root = folder.File("content");
    MakeSounds(root.string());
    MakeHudContent(root.string());
    // The game object loads the credits scene.
    MakeMenuContent(root.string());
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(root);

    WNDCLASSA window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "_TovraneHudBench";
    RegisterClassA(&window_class);
    HWND window = CreateWindowExA(0, "_TovraneHudBench", "HUD", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    d3d9_recording_c* d3d = CreateRecordingDirect3D9();
    InstallRecordingDirect3D9(d3d);
    dsound_test::SetManualOutput(true);
    {
        debug_log_c log(0);
        bool ok = false;
        auto game = std::make_unique<game_c>(&log, GetModuleHandleA(nullptr), window, ok);
        auto hud = ok ? std::make_unique<hud_c>(game.get(), ok) : nullptr;
        if (!ok)
        {
            _state.SkipWithError("the game or its HUD could not be made");
        }
        else
        {
            renderer_c* renderer = game->GetRenderer();
            hud->StartLevel(2000, 180, 1);
            hud->StartClock();
            hud->SetUziAvailable(1, 0);
            std::vector<double> ours, baseline;
            int frame = 0;
            for (auto _ : _state)
            {
                using clock_type = std::chrono::steady_clock;
                hud->ClearRadar();
                for (int i = 0; i < 20; ++i)
                    hud->AddRadarPoint(static_cast<float>(i * 2 - 20), static_cast<float>(frame % 40 - 20));
                if (frame % 30 == 0)
                {
                    hud->AddPoints(50.0f);
                    hud->ShowBrokenEgg(0.1f, 0.2f);
                    hud->Fire();
                }
                ++frame;
                renderer->BeginScene();
                auto start = clock_type::now();
                hud->Process();
                auto middle = clock_type::now();
                scene_c* scene = hud->GetScene();
                scene->SetTime(static_cast<float>(frame) * 0.02f, true);
                scene->Prepare();
                scene->Draw();
                auto end = clock_type::now();
                renderer->EndScene();
                ours.push_back(std::chrono::duration<double>(middle - start).count());
                baseline.push_back(std::chrono::duration<double>(end - middle).count());
            }
            _state.counters["ratio"] = Median(ours) / Median(baseline);
            _state.counters["process_us"] = Median(ours) * 1e6;
            _state.counters["scene_us"] = Median(baseline) * 1e6;
        }
        hud.reset();
        game.reset();
    }
    dsound_test::SetManualOutput(false);
    InstallRecordingDirect3D9(nullptr);
    d3d->Release();
    std::filesystem::current_path(saved);
}
BENCHMARK(BM_HudProcess)->Unit(benchmark::kMicrosecond);
} // namespace
