// Water built from a geography image of a lake: the grid of a 512 x 512 image (about 200,000
// vertices where the lake is wet) and precise ray tests against the wet part of its plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "base/vector_helpers.h"
#include "engine/water.h"
#include "image/image.h"
#include "tools/testing/recording_renderer.h"

namespace
{
constexpr int kSide = 512;

// A round lake in the middle of the image: wet inside a circle of 0.45 of the side.
image_c LakeImage()
{
    image_c image;
    image.Create(kSide, kSide, FORMAT_GREY);
    const float centre = kSide / 2.0f;
    const float radius = kSide * 0.45f;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            const float x = column + 0.5f - centre;
            const float y = row + 0.5f - centre;
            image.GetPixels()[row * image.RowBytes() + column] = x * x + y * y < radius * radius ? 255 : 0;
        }
    return image;
}

void BM_BuildWaterGrid(benchmark::State& _state)
{
    recording_renderer_c renderer;
    water_c water("Lake", &renderer);
    water.SetExtent(1000.0f);
    water.SetGeographyMap(LakeImage());
    for (auto _ : _state)
    {
        // Every build is a new cache entry; the unused ones are dropped so the cache stays small.
        water.SetBorder(0.05f);
        water.BuildMesh();
        benchmark::DoNotOptimize(water.GetMesh());
        renderer.geometry_cache_c::ReleaseUnused();
    }
    _state.SetItemsProcessed(_state.iterations() * (kSide + 1) * (kSide + 1));
}
BENCHMARK(BM_BuildWaterGrid)->Unit(benchmark::kMillisecond);

void BM_PreciseWaterRayTest(benchmark::State& _state)
{
    recording_renderer_c renderer;
    water_c water("Lake", &renderer);
    water.SetExtent(1000.0f);
    water.SetGeographyMap(LakeImage());
    water.SetPosition({0.0f, -2.0f, 0.0f});
    water.UpdateTransform(nullptr);
    random_c random;
    random.SetSeed(7);
    std::int64_t hits = 0;
    for (auto _ : _state)
    {
        // Rays from a viewer's height towards points all over the square and a little beyond.
        const ray_c ray{{0.0f, 10.0f, 0.0f},
                        {random.Range(-550.0f, 550.0f), -12.0f, random.Range(-550.0f, 550.0f)}};
        float distance = 0.0f;
        vector3_c normal;
        hits += water.RayTest(distance, normal, ray, 0, 1, 10000.0f) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
    _state.SetItemsProcessed(_state.iterations());
}
BENCHMARK(BM_PreciseWaterRayTest);
} // namespace
