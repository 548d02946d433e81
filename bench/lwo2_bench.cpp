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
#include "engine/geom_object.h"
#include "tools/lwo2/lwo2_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{

constexpr int kColumns = 250;
constexpr int kRows = 200;

std::vector<std::uint8_t> GridObject()
{
    lwo2_object_c object;
    const std::uint16_t tag = object.AddTag("Ground");
    lwo2_layer_c layer;
    layer.name = "Ground";
    lwo2_vertex_map_c uv{"TXUV", 2, "Ground", {}};
    lwo2_vertex_map_c weight{"WGHT", 1, "Root", {}};
    for (int z = 0; z <= kRows; ++z)
        for (int x = 0; x <= kColumns; ++x)
        {
            const std::uint32_t point =
                layer.AddPoint({x * 0.5f, 0.25f * std::sin(x * 0.1f + z * 0.07f), z * 0.5f});
            uv.entries.push_back({point, 0, {float(x) / kColumns, float(z) / kRows}});
            if (x % 2 == 0)
                weight.entries.push_back({point, 0, {1.0f}});
        }
    layer.vertex_maps = {uv, weight};
    const auto at = [](int _x, int _z) { return static_cast<std::uint32_t>(_z * (kColumns + 1) + _x); };
    for (int z = 0; z < kRows; ++z)
        for (int x = 0; x < kColumns; ++x)
        {
            layer.Faces().AddPolygon({at(x, z), at(x, z + 1), at(x + 1, z)}, tag);
            layer.Faces().AddPolygon({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}, tag);
        }
    object.layers.push_back(layer);

    lwo2_surface_c surface;
    surface.name = "Ground";
    surface.smoothing_angle = 1.0f;
    object.surfaces.push_back(surface);
    return BuildLwo2(object);
}

void Load(benchmark::State& _state, bool _with_renderer)
{
    memory_file_system_c files;
    files.Add("\\levels\\ground.lwo", GridObject());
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
