// Parameter-script throughput: splitting 10,000 record lines, and reading a whole script of
// 10,000 records (with comments, continued lines and an include) from memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/script.h"
#include "base/tests/file_test_support.h"

namespace
{
// Record lines are generated from their index alone, so every run parses the same text. One
// benchmark splits the lines singly into a reused record; the other lays them out over two
// in-memory files and reads them back through script_c, checking that none is lost or added.
constexpr int record_count = 10000;

// One record line in the shape the menu and scene objects write.
std::string MakeLine(int _i)
{
    // The shapes rotate so that quoted, braced and angle-bracketed values containing spaces are
    // mixed evenly with bare words and numbers.
    switch (_i % 4)
    {
    case 0:
        return "GfxButtonControl button" + std::to_string(_i) +
               " \"menu\\controls\\button.txt\" x=" + std::to_string(_i % 640) +
               " y=" + std::to_string(_i % 480) + " tooltiptext=\"Start a new game\"";
    case 1:
        return "Sprite Size=2.5 Color={255 128 0} Image=<textures\\flare " + std::to_string(_i) +
               ".bmp> MIP=1";
    case 2:
        return "Emitter " + std::to_string(_i) + " 0.25 Speed=\"1 2 3\" Gravity=-9.81 HQ=1";
    default:
        return "TextBoxControl name" + std::to_string(_i) + " left=10 top=20 right=200 bottom=40 text=Hello";
    }
}

std::vector<std::string> MakeLines()
{
    std::vector<std::string> lines;
    lines.reserve(record_count);
    for (int i = 0; i < record_count; ++i)
        lines.push_back(MakeLine(i));
    return lines;
}

void BM_ParseRecords(benchmark::State& _state)
{
    const std::vector<std::string> lines = MakeLines();
    // One record serves all lines, so its construction is not part of the measured cost.
    script_record_c record;
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size();
    for (auto _ : _state)
    {
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(record.Parse(line.c_str()));
        benchmark::ClobberMemory();
    }
    _state.SetItemsProcessed(_state.iterations() * record_count);
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * bytes));
}
BENCHMARK(BM_ParseRecords);

void BM_ReadScript(benchmark::State& _state)
{
    memory_file_system_c files;
    const std::vector<std::string> lines = MakeLines();
    std::string main_text = "// generated script\n";
    std::string included_text;
    for (int i = 0; i < record_count; ++i)
    {
        // Every tenth record sits in the included file; every seventh line is continued.
        std::string& text = (i % 10 == 9) ? included_text : main_text;
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (i % 7 == 0)
        {
            const std::size_t cut = line.find(' ');
            text += line.substr(0, cut) + " \\ ; continued\r\n\t" + line.substr(cut + 1) + "\r\n";
        }
        else
            text += line + "  ; note\n";
        if (i % 100 == 0)
            text += "\n// section\n";
    }
    // The include comes last, so the 9,000 records of the main file are read before the 1,000
    // included ones.
    main_text += "#include included.txt\n";
    files.Add("main.txt", main_text);
    files.Add("included.txt", included_text);

    std::int64_t bytes = 0;
    for (auto _ : _state)
    {
        script_c script("main.txt");
        int records = 0;
        while (script.GetProgress() < 1.0)
        {
            // Progress can still be below 1 when only comments or blank lines remain, so a failed
            // read must end the loop too.
            if (!script.NextRecord())
                break;
            ++records;
        }
        // A continued line read as two records, or a skipped include, would change the total and
        // fail the benchmark instead of giving a misleading time.
        if (records != record_count)
            _state.SkipWithError("wrong record count");
        bytes += static_cast<std::int64_t>(main_text.size() + included_text.size());
    }
    _state.SetItemsProcessed(_state.iterations() * record_count);
    _state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadScript);
} // namespace
