// Loading a 100,000-triangle LWO2 object: a rolling grid of 250 x 200 quads split into triangles,
// one smoothed surface, a UV map and a weight map, served from memory.
//
// BM_LoadLwo2Object is the whole object-file load as a level sees it: the chunk walk, the smoothed
// normals, the vertex maps, the primitive sets and the mesh, whose geometry the renderer welds on
// creation (a fresh renderer each time, so that the geometry cache never answers from an earlier
// round). BM_ReadLwo2WithoutRenderer leaves the mesh and its welding out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "bench/lwo2_bench_support.h"
#include "engine/geom_object.h"
#include "tools/testing/recording_renderer.h"

namespace
{

constexpr int kColumns = 250;
constexpr int kRows = 200;

void Load(benchmark::State& _state, bool _with_renderer)
{
    memory_file_system_c files;
    files.Add("\\levels\\ground.lwo", Lwo2GridObject(kColumns, kRows));
    ifs_file_c file("\\levels\\ground.lwo");
    for (auto _ : _state)
    {
        auto renderer = _with_renderer ? std::make_unique<recording_renderer_c>() : nullptr;
        std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, renderer.get(), 0));
        benchmark::DoNotOptimize(object.get());
        object.reset();
    }
    _state.SetItemsProcessed(_state.iterations() * 2 * kColumns * kRows);
}

void BM_LoadLwo2Object(benchmark::State& _state)
{
    Load(_state, true);
}

void BM_ReadLwo2WithoutRenderer(benchmark::State& _state)
{
    Load(_state, false);
}

} // namespace

BENCHMARK(BM_LoadLwo2Object)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLwo2WithoutRenderer)->Unit(benchmark::kMillisecond);
