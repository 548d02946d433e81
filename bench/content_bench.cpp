// The content generator's whole run (sounds, HUD, levels, creatures, menu) into a fresh temporary
// folder, against its baseline in the same loop: copying the tree it wrote, file by file, to another
// fresh folder. "ratio" is the median of the first over the median of the second: what making the
// content costs over only writing its bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/game_bench_support.h"
#include "tools/testing/temp_dir.h"

namespace
{
using namespace bench_support;

void BM_ContentGenerationOverCopy(benchmark::State& _state)
{
    std::vector<double> made, copied;
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
    for (auto _ : _state)
    {
        temp_dir_c folder("tovrane_content_bench");
        if (!folder.IsValid())
        {
            _state.SkipWithError("no temporary folder");
            return;
        }
        const std::string root = folder.File("content");
        const auto start = clock_type::now();
        MakeGameContent(root);
        const auto middle = clock_type::now();
        std::filesystem::copy(root, folder.File("copy"), std::filesystem::copy_options::recursive);
        const auto end = clock_type::now();
        made.push_back(std::chrono::duration<double>(middle - start).count());
        copied.push_back(std::chrono::duration<double>(end - middle).count());

        bytes = 0;
        files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file())
            {
                bytes += entry.file_size();
                ++files;
            }
    }
    _state.counters["ratio"] = Median(made) / Median(copied);
    _state.counters["generate_s"] = Median(made);
    _state.counters["copy_ms"] = Median(copied) * 1e3;
    _state.counters["files"] = static_cast<double>(files);
    _state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ContentGenerationOverCopy)->Unit(benchmark::kSecond)->Iterations(3);
} // namespace
