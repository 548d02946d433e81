// Loading a 100,000-triangle LWOB object: a rolling grid of 250 x 200 quads split into triangles
// (50,451 points, within the form's 16-bit point indices), one smoothed surface with a planar
// colour texture, served from memory.
//
// BM_LoadLwobObject is the whole object-file load as a level sees it: the chunk walk, the smoothed
// normals, the projected texture coordinates, the primitive sets and the mesh, whose geometry the
// renderer welds on creation (a fresh renderer each time, so that the geometry cache never answers
// from an earlier round). BM_ReadLwobWithoutRenderer leaves the mesh, its welding and the maps out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/geom_object.h"
#include "image/image.h"
#include "tools/lwo2/lwob_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{

constexpr int kColumns = 250;
constexpr int kRows = 200;

std::vector<std::uint8_t> GridObject()
{
    lwob_object_c object;
    object.surface_names = {"Ground"};
    for (int z = 0; z <= kRows; ++z)
        for (int x = 0; x <= kColumns; ++x)
            object.points.push_back({x * 0.5f, 0.25f * std::sin(x * 0.1f + z * 0.07f), z * 0.5f});
    const auto at = [](int _x, int _z) { return static_cast<std::uint16_t>(_z * (kColumns + 1) + _x); };
    for (int z = 0; z < kRows; ++z)
        for (int x = 0; x < kColumns; ++x)
        {
            object.polygons.push_back({{at(x, z), at(x, z + 1), at(x + 1, z)}, 1});
            object.polygons.push_back({{at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}, 1});
        }

    lwob_surface_c& surface = object.surfaces.emplace_back();
    surface.name = "Ground";
    surface.flags = 4; // smoothing
    surface.smoothing_angle = 1.0f;
    lwob_texture_c& texture = surface.textures.emplace_back();
    texture.image = "grass.bmp";
    texture.flags = 2; // along y
    texture.size = vector3_c{kColumns * 0.5f, 1.0f, kRows * 0.5f};
    return BuildLwob(object);
}

void Load(benchmark::State& _state, bool _with_renderer)
{
    memory_file_system_c files;
    files.Add("\\levels\\ground.lwo", GridObject());
    image_c grass;
    grass.Create(4, 4, FORMAT_BGR);
    ofs_file_c image_file;
    grass.Save(image_file, IMAGE_FILE_BMP);
    files.Add("\\levels\\grass.bmp", Contents(image_file));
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

void BM_LoadLwobObject(benchmark::State& _state)
{
    Load(_state, true);
}

void BM_ReadLwobWithoutRenderer(benchmark::State& _state)
{
    Load(_state, false);
}

} // namespace

BENCHMARK(BM_LoadLwobObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLwobWithoutRenderer)->Unit(benchmark::kMillisecond);
