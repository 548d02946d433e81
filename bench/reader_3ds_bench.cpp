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
#include "engine/scene.h"
#include "importers/reader_3ds.h"
#include "tools/testing/recording_renderer.h"
#include "tools/tds/tds_writer.h"

namespace
{
tds_file_c SmoothFile(tds_mesh_c _mesh)
{
    tds_file_c file;
    tds_material_c material;
    material.name = "Smooth";
    material.shading = 3;
    file.materials.push_back(material);
    _mesh.groups = {{"Smooth", {}}};
    for (std::size_t face = 0; face < _mesh.faces.size(); ++face)
        _mesh.groups[0].faces.push_back(static_cast<std::uint16_t>(face));
    _mesh.smoothing.assign(_mesh.faces.size(), 1);
    tds_object_c object;
    object.name = "Mesh";
    object.mesh = std::move(_mesh);
    file.objects.push_back(object);
    return file;
}

// A height field of about _faces triangles.
std::vector<std::uint8_t> GridFile(std::int64_t _faces)
{
    const int side = static_cast<int>(std::sqrt(static_cast<double>(_faces) / 2.0));
    tds_mesh_c mesh;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            mesh.points.push_back({x * 1.0f, std::sin(x * 0.3f) * std::cos(z * 0.2f), z * 1.0f});
    const auto point = [side](int _x, int _z) { return static_cast<std::uint16_t>(_z * (side + 1) + _x); };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            mesh.faces.push_back({point(x, z), point(x + 1, z), point(x, z + 1), 7});
            mesh.faces.push_back({point(x + 1, z), point(x + 1, z + 1), point(x, z + 1), 7});
        }
    return BuildTds(SmoothFile(std::move(mesh)));
}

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
    return BuildTds(SmoothFile(std::move(mesh)));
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
    Load(_state, GridFile(_state.range(0)));
}

void BM_Load3dsFan(benchmark::State& _state)
{
    Load(_state, FanFile(_state.range(0)));
}

BENCHMARK(BM_Load3dsGrid)->Arg(2000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3dsFan)->Arg(2000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond);
} // namespace
