// The game on the OpenGL device (llvmpipe under Xvfb) at 1024 x 768 with the silent sound device and
// the generated content. They need an X display of at least 1024 x 768; without one they are skipped.
//
// BM_StartToMenuOverRenderer: the game object made with the shipped content until the menu's first
// frame is presented and OpenGL has finished, against its baseline in the same loop: the game's own
// renderer alone on the same window, started and presenting one empty cleared frame. "ratio" is the
// median of the first over the median of the second.
//
// BM_LevelFrameOverEmptyFrame/N: level N started from the menu ("load_ms"), then its frames
// (game_c::Frame with OpenGL finished) next to the empty cleared frame of the same renderer:
// "ratio" is the median level frame over the median empty frame, "fps" and "empty_fps" their rates;
// "cpu_ms" and "empty_cpu_ms" the median processor time of the whole process (every thread, the
// software rasteriser's among them) in a level frame and an empty one, and "cpu_ratio" the first
// over the second: the wall clock of a frame also counts its waits for the X server and, on a
// shared machine, for other programs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/game_bench_support.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/win_main.h"
#include "platform/gl/gl_raw.h"
#include "platform/testing/dsound_test.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
using namespace bench_support;

constexpr int kWarmUpFrames = 5;
constexpr int kEmptyFrames = 30;

double Since(clock_type::time_point _start)
{
    return std::chrono::duration<double>(clock_type::now() - _start).count();
}

// Processor seconds of every thread of the process since _start (a std::clock value).
double CpuSince(std::clock_t _start)
{
    return double(std::clock() - _start) / double(CLOCKS_PER_SEC);
}

// The frame the game draws around every state, with nothing in it.
void EmptyFrame(d3d_renderer_c& _renderer)
{
    _renderer.Clear({0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    _renderer.BeginScene();
    _renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    _renderer.EndScene();
    _renderer.Present();
    GLFinish(_renderer.GetDevice());
}

// The median wall and processor seconds of the empty frame.
void MedianEmptyFrame(d3d_renderer_c& _renderer, double& _seconds, double& _cpu_seconds)
{
    for (int i = 0; i < kWarmUpFrames; ++i)
        EmptyFrame(_renderer);
    std::vector<double> times, cpu_times;
    for (int i = 0; i < kEmptyFrames; ++i)
    {
        const auto start = clock_type::now();
        const std::clock_t cpu_start = std::clock();
        EmptyFrame(_renderer);
        times.push_back(Since(start));
        cpu_times.push_back(CpuSince(cpu_start));
    }
    _seconds = Median(times);
    _cpu_seconds = Median(cpu_times);
}

// The content in a folder of its own (the working folder), the game's window and log, made once.
class gl_game_bench_c
{
public:
    gl_game_bench_c()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !folder.IsValid())
            return;
        root = folder.File("content");
        MakeGameContent(root);
        std::filesystem::current_path(root);
        Width = 1024;
        Height = 768;
        if (!InitWindow(GetModuleHandleA(nullptr), SW_SHOW, window))
            window = nullptr;
        dsound_test::SetManualOutput(true);
        log = std::make_unique<debug_log_c>(0);
    }

    ~gl_game_bench_c()
    {
        game.reset();
        log.reset();
        dsound_test::SetManualOutput(false);
    }

    bool IsValid() const { return window != nullptr; }

    // A new game object on the OpenGL device; null when it cannot be made.
    std::unique_ptr<game_c> MakeGame()
    {
        try
        {
            bool ok = false;
            auto made = std::make_unique<game_c>(log.get(), GetModuleHandleA(nullptr), window, ok);
            if (ok)
                return made;
        }
        catch (const std::exception&)
        {
        }
        return nullptr;
    }

    // The game in its menu, kept for the level benchmarks.
    game_c* MenuGame()
    {
        if (!game && IsValid())
        {
            game = MakeGame();
            if (game && !game->Load(game_c::state_menu))
                game.reset();
        }
        return game.get();
    }

    temp_dir_c folder{"tovrane_game_gl_bench"};
    std::string root;
    HWND window = nullptr;
    std::unique_ptr<debug_log_c> log;
    std::unique_ptr<game_c> game;
};

gl_game_bench_c& Bench()
{
    static gl_game_bench_c bench;
    return bench;
}

void BM_StartToMenuOverRenderer(benchmark::State& _state)
{
    gl_game_bench_c& bench = Bench();
    if (!bench.IsValid())
    {
        _state.SkipWithError("no X display");
        return;
    }
    std::vector<double> game_times, renderer_times;
    for (auto _ : _state)
    {
        d3d_settings_c settings;
        std::uint32_t mode[4] = {};
        {
            const auto start = clock_type::now();
            std::unique_ptr<game_c> game = bench.MakeGame();
            if (!game || !game->Load(game_c::state_menu) || !game->Frame())
            {
                _state.SkipWithError("the game did not reach its menu");
                return;
            }
            GLFinish(game->GetRenderer()->GetDevice());
            game_times.push_back(Since(start));
            settings = game->GetRendererSettings();
            for (int i = 0; i < 4; ++i)
                mode[i] = game->GetDisplayMode()[i];
        }
        {
            const auto start = clock_type::now();
            d3d_fullscreen_renderer_c renderer(bench.window, settings, mode);
            EmptyFrame(renderer);
            renderer_times.push_back(Since(start));
        }
    }
    _state.counters["ratio"] = Median(game_times) / Median(renderer_times);
    _state.counters["menu_ms"] = Median(game_times) * 1e3;
    _state.counters["renderer_ms"] = Median(renderer_times) * 1e3;
}
BENCHMARK(BM_StartToMenuOverRenderer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LevelFrameOverEmptyFrame(benchmark::State& _state)
{
    gl_game_bench_c& bench = Bench();
    game_c* game = bench.MenuGame();
    if (!game)
    {
        _state.SkipWithError("no X display, or the game did not reach its menu");
        return;
    }
    bool (game_c::*const starts[4])() = {&game_c::StartLevel1, &game_c::StartLevel2, &game_c::StartLevel3,
                                         &game_c::StartLevel4};
    const int level = static_cast<int>(_state.range(0));
    d3d_renderer_c& renderer = *game->GetRenderer();
    const auto load_start = clock_type::now();
    if (!(game->*starts[level - 1])())
    {
        _state.SkipWithError("the level did not load");
        return;
    }
    const double load = Since(load_start);
    for (int i = 0; i < kWarmUpFrames; ++i)
    {
        game->Frame();
        GLFinish(renderer.GetDevice());
    }
    double empty = 0.0, empty_cpu = 0.0;
    MedianEmptyFrame(renderer, empty, empty_cpu);
    std::vector<double> frames, cpu_frames;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        const std::clock_t cpu_start = std::clock();
        game->Frame();
        GLFinish(renderer.GetDevice());
        frames.push_back(Since(start));
        cpu_frames.push_back(CpuSince(cpu_start));
    }
    const double frame = Median(frames);
    const double cpu_frame = Median(cpu_frames);
    _state.counters["ratio"] = frame / empty;
    _state.counters["cpu_ms"] = cpu_frame * 1e3;
    _state.counters["empty_cpu_ms"] = empty_cpu * 1e3;
    _state.counters["cpu_ratio"] = empty_cpu > 0.0 ? cpu_frame / empty_cpu : 0.0;
    _state.counters["fps"] = 1.0 / frame;
    _state.counters["empty_fps"] = 1.0 / empty;
    _state.counters["load_ms"] = load * 1e3;
    _state.counters["width"] = renderer.GetScreenWidth();
    _state.counters["height"] = renderer.GetScreenHeight();
}
BENCHMARK(BM_LevelFrameOverEmptyFrame)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->Iterations(40);
} // namespace
