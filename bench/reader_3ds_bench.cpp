// Loading 3D Studio meshes of up to the format's 65535 faces, all in one smoothing group of a
// smooth material: the corner normals come from sums kept per point and group, so the load stays
// about linear even for a fan whose centre point every face shares (where comparing each corner
// with every face of its point would take billions of steps).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "bench/tds_bench_support.h"
#include "engine/scene.h"
#include "importers/reader_3ds.h"
#include "tools/testing/recording_renderer.h"

namespace
{
// _faces triangles around one centre point.
std::vector<std::uint8_t> FanFile(std::int64_t _faces)
{
    tds_mesh_c mesh;
    mesh.points.push_back({0.0f, 1.0f, 0.0f});
    for (std::int64_t i = 0; i <= _faces; ++i)
    {
        const float angle = static_cast<float>(i) * 6.2831853f / static_cast<float>(_faces);
        mesh.points.push_back({std::cos(angle), 0.0f, std::sin(angle)});
    }
    for (std::int64_t i = 0; i < _faces; ++i)
        mesh.faces.push_back({0, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 2), 7});
    return BuildTds(TdsSmoothFile(std::move(mesh)));
}

void Load(benchmark::State& _state, const std::vector<std::uint8_t>& _bytes)
{
    memory_file_system_c files;
    files.Add("mesh.3ds", _bytes);
    recording_renderer_c renderer;
    ifs_file_c file("mesh.3ds");
    for (auto _ : _state)
    {
        reader_3ds_c reader(file);
        scene_c scene("mesh", &renderer);
        Load3dsFile(reader, scene, &renderer);
        benchmark::DoNotOptimize(scene.GetItems().GetHead());
    }
}

void BM_Load3dsGrid(benchmark::State& _state)
{
    Load(_state, TdsGridFile(_state.range(0)));
}

void BM_Load3dsFan(benchmark::State& _state)
{
    Load(_state, FanFile(_state.range(0)));
}

BENCHMARK(BM_Load3dsGrid)->Arg(2000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3dsFan)->Arg(2000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond);
} // namespace
