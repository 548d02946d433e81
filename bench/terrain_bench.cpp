// A level-sized terrain of 513 x 513 samples (1,024 units across, rolling hills up to 60 high) in
// nodes of 32 x 32 cells: 341 nodes in five levels. Reading its "TERN" file on a fresh renderer,
// one frame of Render and Draw from a camera low over the hills looking across them, and precise
// ray tests straight down and slanting into the hills.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/terrain.h"
#include "tools/terrain/terrain_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{
// 512 cells make 16 leaf nodes of 32 cells a side, and each level above halves that: 256 + 64 + 16
// + 4 + 1 = 341 nodes. The extra sample closes the last cell.
constexpr std::uint32_t kSamples = 513;
constexpr float kSpacing = 2.0f;

// The sines are bounded, so heights stay within 30 - 20 - 10 = 0 and 30 + 20 + 10 = 60; the sample
// at column 0, row 0 is exactly 30. No random input is used, so each benchmark measures the same
// ground.
height_field_c Hills()
{
    height_field_c field(kSamples, kSpacing);
    for (std::uint32_t row = 0; row < kSamples; ++row)
        for (std::uint32_t column = 0; column < kSamples; ++column)
        {
            const float x = static_cast<float>(column) * 0.03f;
            const float z = static_cast<float>(row) * 0.021f;
            field.At(column, row) =
                30.0f + 20.0f * std::sin(x) * std::cos(z) + 10.0f * std::sin(0.37f * x + z);
        }
    return field;
}

// The caller owns the terrain, and the renderer must outlive it: each benchmark creates the
// renderer first and lets the terrain go first.
std::unique_ptr<terrain_c> BuildHills(renderer_c* _renderer)
{
    terrain_layout_c layout;
    layout.nodeCells = 32;
    layout.accuracy = 0.5f;
    return std::unique_ptr<terrain_c>(BuildTerrain("Hills", Hills(), layout, _renderer));
}

void BM_TerrainLoad(benchmark::State& _state)
{
    bytes_t bytes;
    {
        recording_renderer_c renderer;
        std::unique_ptr<terrain_c> terrain = BuildHills(&renderer);
        ofs_file_c out;
        terrain->Write(out);
        // The bytes are copied out because the writer, the terrain and its renderer all end with
        // this block, before any timing starts.
        bytes.assign(out.GetData(), out.GetData() + out.GetSize());
    }
    memory_file_system_c files;
    files.files["hills.ter"] = bytes;
    for (auto _ : _state)
    {
        // Every load makes its geometries afresh, as a level load on a new device does.
        _state.PauseTiming();
        auto renderer = std::make_unique<recording_renderer_c>();
        _state.ResumeTiming();
        // The name must match the key under which the bytes were stored above. Opening the file is
        // part of the measured time.
        ifs_file_c file("hills.ter");
        std::unique_ptr<terrain_c> terrain(terrain_c::Read(file, renderer.get()));
        benchmark::DoNotOptimize(terrain.get());
        _state.PauseTiming();
        // Tearing down is left out of the timing. The terrain goes before the renderer it was read
        // with.
        terrain.reset();
        renderer.reset();
        _state.ResumeTiming();
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) *
                             static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond);

void BM_TerrainRender(benchmark::State& _state)
{
    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<terrain_c> terrain = BuildHills(&renderer);
    camera_c camera;
    // At height 90 the camera is 30 above the highest possible hill, and its view drops 0.25 for
    // about 1.28 across, some 11 degrees.
    camera.SetPosition({-400.0f, 90.0f, -300.0f});
    const angles_c view(vector3_c{1.0f, -0.25f, 0.8f});
    camera.SetRotation({view.heading, view.pitch, view.roll});
    camera.UpdateTransform(nullptr);
    camera.UpdateAspect(renderer);
    camera.UpdateProjection(0.5f, 10000.0f);
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    std::size_t drawn = 0;
    for (auto _ : _state)
    {
        // Recorded calls and both lists would otherwise grow with every iteration. Clearing a
        // vector keeps its capacity, so later frames measure no regrowth.
        renderer.ClearCalls();
        opaque.clear();
        translucent.clear();
        terrain->Animate(0.0f);
        terrain->UpdateTransform(nullptr);
        terrain->Render(opaque, translucent, nullptr, &camera, 0.0f, 0, 0);
        // Render gathers the visible nodes and drawing them is a second step; both are in the
        // timed frame.
        for (null_object_c* node : opaque)
            node->Draw(false);
        drawn = opaque.size();
    }
    _state.counters["nodes"] = static_cast<double>(drawn);
}
BENCHMARK(BM_TerrainRender)->Unit(benchmark::kMicrosecond);

void BM_TerrainRayTest(benchmark::State& _state)
{
    recording_renderer_c renderer;
    std::unique_ptr<terrain_c> terrain = BuildHills(&renderer);
    terrain->UpdateTransform(nullptr);
    // 256 rays over the whole terrain: half straight down, half slanting in from above the hills.
    std::vector<ray_c> rays;
    random_c random;
    // The fixed seed gives the same rays on each run, so results can be compared.
    random.SetSeed(12345);
    for (int i = 0; i < 256; ++i)
    {
        const vector3_c origin{random.Range(-500.0f, 500.0f), 150.0f, random.Range(-500.0f, 500.0f)};
        // Odd rays get y = -0.5 before normalizing, so they all go downwards: (1, -0.5, 1) has
        // length 1.5 and becomes about (0.67, -0.33, 0.67). Such a ray moves 180 units along each
        // axis while falling from 150 to 60, so one that starts near an edge can leave the terrain
        // without a hit.
        const vector3_c direction =
            i % 2 == 0 ? vector3_c{0.0f, -1.0f, 0.0f}
                       : vector3_c{random.Range(-1.0f, 1.0f), -0.5f, random.Range(-1.0f, 1.0f)}.Normalized();
        rays.push_back({origin, direction});
    }
    std::int64_t hits = 0;
    for (auto _ : _state)
        for (const ray_c& ray : rays)
        {
            // Both results start afresh for each ray, so none begins with the distance of the one
            // before.
            float distance = FLT_MAX;
            vector3_c normal{0.0f, 0.0f, 0.0f};
            if (terrain->RayTest(distance, normal, ray, 0, 1, FLT_MAX))
                ++hits;
            benchmark::DoNotOptimize(distance);
        }
    // One iteration is all 256 rays, so the time shown is for the batch and the item rate is per
    // ray.
    _state.SetItemsProcessed(static_cast<std::int64_t>(_state.iterations()) *
                             static_cast<std::int64_t>(rays.size()));
    // Hits add up over all iterations, hence the division by iterations times rays.
    _state.counters["hit share"] =
        static_cast<double>(hits) /
        static_cast<double>(_state.iterations() * static_cast<std::int64_t>(rays.size()));
}
BENCHMARK(BM_TerrainRayTest)->Unit(benchmark::kMicrosecond);
} // namespace
