// Loading a 50 KB text file into a menu text window half the screen wide: reading the file, running
// its lines together into paragraphs and wrapping them on the font's print widths. Its baseline,
// timed in the same loop over the same text and the same measure, is a plain greedy wrap that
// measures the growing line at every character. "ratio" is the median time of the load over the
// baseline's; "measure_ratio" compares the width measurements of the two, counted on the
// recording renderer's font.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/font.h"
#include "menu/string_array.h"
#include "menu/tests/greedy_wrap.h"
#include "menu/text_window_control.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
double Median(std::vector<double> _values)
{
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

// File lines of words of 1 to 12 letters, about 60 characters each, with an empty line after every
// eighth, up to _bytes; and the text they make once run together.
void MakeText(std::size_t _bytes, std::string& _file, std::string& _joined)
{
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t _range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % _range;
    };
    for (int line = 1; _file.size() < _bytes; ++line)
    {
        std::string text;
        while (text.size() < 60)
        {
            if (!text.empty())
                text += ' ';
            const std::uint32_t length = 1 + next(12);
            for (std::uint32_t c = 0; c < length; ++c)
                text += static_cast<char>('a' + next(26));
        }
        _file += text + "\r\n";
        _joined += text + ' ';
        if (line % 8 == 0)
        {
            _file += "\r\n";
            _joined += '\n';
        }
    }
}

void BM_LoadTextOverGreedyWrap(benchmark::State& _state)
{
    temp_dir_c folder("tovrane_text_window_bench");
    std::string file_text;
    std::string joined;
    MakeText(50 * 1024, file_text, joined);
    const std::string path = folder.File("text.txt");
    std::ofstream(path, std::ios::binary) << file_text;
    const std::string definition = folder.File("window.txt");
    std::ofstream(definition) << "Charset name=Sans height=16 bold=0 italic=0 underline=0 strikeout=0 "
                                 "antialiasing=1\n";

    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    string_array_c table;
    text_window_control_c window("Help", definition.c_str(), &renderer, nullptr, &table);
    window.SetRectangle(0.25f, 0.1f, 0.75f, 0.9f);
    screen_font_c* font = window.GetFont();
    auto* counted = dynamic_cast<recording_font_c*>(font->GetFont());
    auto measure = [font](const char* _text) { return font->GetPrintTextWidth(_text); };

    std::vector<double> load;
    std::vector<double> greedy;
    std::uint32_t load_measures = 0;
    std::uint32_t greedy_measures = 0;
    std::vector<std::string> reference;
    for (auto _ : _state)
    {
        const std::uint32_t before = counted->GetPrintMeasureCount();
        const auto start = std::chrono::steady_clock::now();
        window.LoadText(path.c_str());
        const auto middle = std::chrono::steady_clock::now();
        const std::uint32_t between = counted->GetPrintMeasureCount();
        reference = GreedyWrap(joined, 0.5f, measure);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reference.data());
        load_measures = between - before;
        greedy_measures = counted->GetPrintMeasureCount() - between;
        load.push_back(std::chrono::duration<double>(middle - start).count());
        greedy.push_back(std::chrono::duration<double>(end - middle).count());
    }
    _state.counters["ratio"] = Median(load) / Median(greedy);
    _state.counters["load_ms"] = Median(load) * 1000.0;
    _state.counters["greedy_ms"] = Median(greedy) * 1000.0;
    _state.counters["load_measures"] = load_measures;
    _state.counters["greedy_measures"] = greedy_measures;
    _state.counters["measure_ratio"] =
        greedy_measures != 0 ? static_cast<double>(load_measures) / greedy_measures : 0.0;
    // The two wraps must agree, or the comparison means nothing.
    const std::vector<mb_string_c>& lines = window.GetLines();
    bool same = lines.size() == reference.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i)
        same = reference[i] == lines[i].c_str();
    if (!same)
        _state.SkipWithError("the two wraps differ");
    _state.counters["lines"] = static_cast<double>(lines.size());
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * file_text.size()));
}
BENCHMARK(BM_LoadTextOverGreedyWrap)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
