// The menu on the recording renderer and the silent sound device, with the generated content.
//
// BM_LoadMenus: the shipped menu list loaded all at once by a menu manager (scripts, string
// tables, button definitions, their sounds and scenes), against its baseline in the same loop:
// the same scene files loaded with LoadScene alone (the background and one body scene for each
// button, as the pages make them). "ratio" is the median of the first over the median of the
// second: what reading the menu adds to loading its scenes.
//
// BM_MenuFrame30Controls: one menu frame (the manager's Process and Render) of a page of 30 buttons
// of the shipped definition over the shipped background, with the pointer over one of them; the
// time reported is the frame's CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "base/script.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "menu/menu_manager.h"
#include "platform/testing/dsound_test.h"
#include "platform/win/win_string.h"
#include "tools/content/menu_content.h"
#include "tools/content/sounds.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
using clock_type = std::chrono::steady_clock;

double Median(std::vector<double> _values)
{
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

std::string Backslashed(std::string _path)
{
    std::replace(_path.begin(), _path.end(), '/', '\\');
    return _path;
}

// The generated menu in a folder of its own, which becomes the working folder; the silent sound
// device. Made once for the program.
class menu_content_c
{
public:
    menu_content_c()
    {
        if (!folder.IsValid())
            return;
        root = folder.File("content");
        MakeSounds(root);
        MakeMenuContent(root);
        std::filesystem::current_path(root);
        dsound_test::SetManualOutput(true);
        audio = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, audio_c::flag_3d);
    }

    ~menu_content_c()
    {
        audio.reset();
        dsound_test::SetManualOutput(false);
    }

    temp_dir_c folder{"tovrane_menu_bench"};
    std::string root;
    std::unique_ptr<dsound_audio_c> audio;
};

menu_content_c& Content()
{
    static menu_content_c content;
    return content;
}

// The scene files that loading the list makes scenes of: its background, and the body of each
// button's definition, once per button.
std::vector<std::string> MenuSceneFiles(const char* _list)
{
    std::vector<std::string> files;
    script_c list(_list);
    while (list.NextRecord() != nullptr)
    {
        const script_record_c& record = list.GetRecord();
        const char* keyword = record.GetKeyword();
        if (keyword == nullptr)
            continue;
        if (_stricmp(keyword, "BackgroundScene") == 0)
            files.push_back(record.GetToken(1));
        if (_stricmp(keyword, "AddMenu") != 0)
            continue;
        script_c page(record.GetToken(2));
        while (page.NextRecord() != nullptr)
        {
            const script_record_c& control = page.GetRecord();
            if (control.GetKeyword() == nullptr || _stricmp(control.GetKeyword(), "ButtonControl") != 0)
                continue;
            script_c definition(control.GetToken(2));
            while (definition.NextRecord() != nullptr)
            {
                const script_record_c& line = definition.GetRecord();
                if (line.GetKeyword() != nullptr && _stricmp(line.GetKeyword(), "BodyFile") == 0)
                    files.push_back(line.GetToken(1));
            }
        }
    }
    return files;
}

void BM_LoadMenus(benchmark::State& _state)
{
    menu_content_c& content = Content();
    if (content.root.empty())
    {
        _state.SkipWithError("no content folder");
        return;
    }
    const std::string list = Backslashed(menu_list_file);
    const std::vector<std::string> scenes = MenuSceneFiles(list.c_str());
    std::vector<double> ours, baseline;
    for (auto _ : _state)
    {
        // A renderer of its own for each side, so that neither finds the other's textures made.
        {
            recording_renderer_c renderer;
            renderer.SetResolution(1024, 768);
            const auto start = clock_type::now();
            menu_manager_c manager(&renderer, content.audio.get());
            manager.LoadMenus(list.c_str(), 0);
            ours.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
        }
        {
            recording_renderer_c renderer;
            renderer.SetResolution(1024, 768);
            const auto start = clock_type::now();
            for (const std::string& file : scenes)
                delete LoadScene(file.c_str(), &renderer);
            baseline.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
        }
    }
    _state.counters["ratio"] = Median(ours) / Median(baseline);
    _state.counters["menus_ms"] = Median(ours) * 1e3;
    _state.counters["scenes_ms"] = Median(baseline) * 1e3;
    _state.counters["scene_files"] = static_cast<double>(scenes.size());
}
BENCHMARK(BM_LoadMenus)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MenuFrame30Controls(benchmark::State& _state)
{
    menu_content_c& content = Content();
    if (content.root.empty())
    {
        _state.SkipWithError("no content folder");
        return;
    }
    // Six rows of five buttons of the shipped main-page definition.
    std::string page;
    for (int i = 0; i < 30; ++i)
        page += "ButtonControl button" + std::to_string(i) +
                " menu\\buttons\\przycisk_main.txt x=" + std::to_string(0.02 + 0.196 * (i % 5)) +
                " y=" + std::to_string(0.05 + 0.15 * (i / 5)) + " w=0.18 h=0.1\n";
    std::ofstream("bench_page.txt") << page;
    std::ofstream("bench_list.txt") << "BackgroundScene menu\\tlo\\tlo.lws\nAddMenu grid bench_page.txt\n";

    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    menu_manager_c manager(&renderer, content.audio.get());
    manager.LoadMenus("bench_list.txt", 0);
    manager.SetActiveMenu("grid");
    manager.OnMouseMove(0.1f, 0.1f, 0, 0);
    float now = 0.0f;
    for (auto _ : _state)
    {
        now += 1.0f / 60.0f;
        manager.Process(now);
        manager.Render();
        renderer.ClearCalls();
    }
    _state.counters["controls"] = static_cast<double>(manager.FindMenu("grid")->GetControls().GetCount());
}
BENCHMARK(BM_MenuFrame30Controls)->Unit(benchmark::kMicrosecond);
} // namespace
