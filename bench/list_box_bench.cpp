// One frame (Process, then Render) of a list box holding 10,000 items next to one holding 10, on the
// recording renderer, both with the same eight visible rows and scrolled to their middle; and the
// same for an open combo box of five lines. Each iteration times both boxes; "ratio" is the median
// frame of the long box over the median frame of the short one, and stays near 1 as long as a frame
// costs what the visible rows cost, whatever the number of items.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "menu/combo_box_control.h"
#include "menu/list_box_control.h"
#include "menu/slider_control.h"
#include "menu/string_array.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
constexpr int long_count = 10000;
constexpr int short_count = 10;

double Median(std::vector<double> _values)
{
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

// Definitions of a list box and a combo box whose scenes are one empty scene.
struct definitions_c
{
    explicit definitions_c(renderer_c* _renderer)
    {
        {
            scene_c body("body", _renderer);
            body.Save(folder.File("body.scn").c_str());
        }
        const std::string body = "\"" + folder.File("body.scn") + "\"";
        std::ofstream(folder.File("slider.txt"))
            << "ArrowUpFile " << body << "\nArrowDownFile " << body << "\nBarFile " << body
            << "\nArrow_Enabled start=1 end=2 loop=1\nBar_Action start=0 end=10 loop=0\nSpeed 1\n";
        const std::string shared =
            "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=0\n"
            "DefaultCharsetColor {1 1 1}\nSelectedCharsetColor {1 0 0}\nSliderFile \"" +
            folder.File("slider.txt") + "\"\nLeftMargin 0.01\nRightMargin 0.01\n";
        std::ofstream(folder.File("list.txt")) << "BorderFile " << body << "\nMarkFile " << body << "\n"
                                               << shared << "Enabled start=1 end=2 loop=1\n";
        std::ofstream(folder.File("combo.txt"))
            << "MainBorderFile " << body << "\nSelectBorderFile " << body << "\n"
            << shared << "MaxItems 5\nMainBorder_Enabled start=1 end=2 loop=1\n";
    }

    temp_dir_c folder{"tovrane_list_bench"};
};

std::string ItemName(int _index)
{
    return "Saved game number " + std::to_string(_index) + " of the long campaign";
}

// A list box of _count items, eight rows high, scrolled to the middle with the middle item selected.
std::unique_ptr<list_box_control_c> MakeList(const definitions_c& _definitions, renderer_c* _renderer,
                                             string_array_c* _table, int _count)
{
    auto list = std::make_unique<list_box_control_c>("list", _definitions.folder.File("list.txt").c_str(),
                                                     _renderer, nullptr, _table);
    list->SetRectangle(0.1f, 0.1f, 0.6f, 0.1f + 8.5f * 20.0f / 768.0f);
    for (int i = 0; i < _count; ++i)
    {
        std::string name = ItemName(i);
        list->AddItem(name.data());
    }
    list->GetParts().slider->SetValue(0.5f);
    menu_ret_c middle;
    middle.state = static_cast<std::uint32_t>(_count / 2);
    list->SetState(&middle);
    return list;
}

// A combo box of _count items with its list open and scrolled to the middle.
std::unique_ptr<combo_box_control_c> MakeOpenCombo(const definitions_c& _definitions, renderer_c* _renderer,
                                                   string_array_c* _table, int _count)
{
    auto combo = std::make_unique<combo_box_control_c>("combo", _definitions.folder.File("combo.txt").c_str(),
                                                       _renderer, nullptr, _table);
    combo->SetRectangle(0.1f, 0.1f, 0.5f, 0.15f);
    for (int i = 0; i < _count; ++i)
    {
        std::string name = ItemName(i);
        combo->AddItem(name.data());
    }
    combo->GetParts().slider->SetValue(0.5f);
    combo->OnMouseMove(0.2f, 0.12f, 0, 0);
    combo->Process(0.0f);
    combo->OnButtonRelease();
    return combo;
}

// Times Process and Render of the long and the short control in turn, each frame.
template <class control_t>
void TimeFrames(benchmark::State& _state, recording_renderer_c& _renderer, control_t& _long,
                control_t& _short)
{
    using clock_type = std::chrono::steady_clock;
    std::vector<double> long_process, long_render, short_process, short_render;
    float time = 1.0f;
    for (auto _ : _state)
    {
        time += 0.02f;
        for (int which = 0; which < 2; ++which)
        {
            control_t& control = which == 0 ? _long : _short;
            _renderer.ClearCalls();
            control.SetNow(time);
            auto start = clock_type::now();
            control.Process(time);
            auto middle = clock_type::now();
            control.Render();
            auto end = clock_type::now();
            (which == 0 ? long_process : short_process)
                .push_back(std::chrono::duration<double>(middle - start).count());
            (which == 0 ? long_render : short_render)
                .push_back(std::chrono::duration<double>(end - middle).count());
        }
    }
    _state.counters["ratio"] =
        (Median(long_process) + Median(long_render)) / (Median(short_process) + Median(short_render));
    _state.counters["process_ratio"] = Median(long_process) / Median(short_process);
    _state.counters["render_ratio"] = Median(long_render) / Median(short_render);
    _state.counters["long_us"] = (Median(long_process) + Median(long_render)) * 1e6;
    _state.counters["short_us"] = (Median(short_process) + Median(short_render)) * 1e6;
}

// A long and a short box made by _make, timed frame by frame.
template <class make_t> void RunBoxes(benchmark::State& _state, make_t _make)
{
    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    definitions_c definitions(&renderer);
    string_array_c table;
    auto long_box = _make(definitions, &renderer, &table, long_count);
    auto short_box = _make(definitions, &renderer, &table, short_count);
    TimeFrames(_state, renderer, *long_box, *short_box);
}

void BM_ListBoxFrame(benchmark::State& _state)
{
    RunBoxes(_state, MakeList);
}
BENCHMARK(BM_ListBoxFrame)->Unit(benchmark::kMicrosecond);

void BM_OpenComboBoxFrame(benchmark::State& _state)
{
    RunBoxes(_state, MakeOpenCombo);
}
BENCHMARK(BM_OpenComboBoxFrame)->Unit(benchmark::kMicrosecond);
} // namespace
