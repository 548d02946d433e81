// The game on the recording Direct3D device and the silent sound device with the generated content,
// made once for a benchmark program; without an X display there is no game and the benchmarks skip.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/debug_log.h"
#include "game/game.h"
#include "game/win_main.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/testing/dsound_test.h"
#include "platform/win/win_window.h"
#include "tools/content/game_content.h"
#include "tools/lws/lws_writer.h"
#include "tools/testing/temp_dir.h"

namespace bench_support
{
using clock_type = std::chrono::steady_clock;

inline double Median(std::vector<double> _values)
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
        MakeGameContent(root);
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

inline bench_game_c& Game()
{
    static bench_game_c game;
    return game;
}

} // namespace bench_support
