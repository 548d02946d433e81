// Planting a forest of 10,000 trees: 100 cells of 10 x 10 units with 100 trees each.
//
// The fixed planter plants every tree into one set; the dynamic planter plants them around the
// camera into the forest's meshes, about one thirtieth of the cells per call (four cells here, so
// a pass is 25 Render calls on the recording renderer, the camera moving between passes so that
// each pass plants again, from 60 units above the middle of the square, looking down, near enough
// for every cell to be planted at full density); the ray planter plants the trees along a ray across
// the forest for a precise ray test.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/forest.h"
#include "engine/primitive_set.h"
#include "image/image.h"
#include "tools/testing/recording_renderer.h"

namespace
{
constexpr std::uint32_t kSide = 10;

// 204 / 255 x 1.25 trees per unit x 100 units per cell: 100 trees in every cell, of 125 possible.
std::unique_ptr<forest_c> MakeForest(renderer_c* _renderer)
{
    auto forest = std::make_unique<forest_c>("Bench", _renderer);
    forest->SetExtent(100.0f);
    forest->SetTreeDensity(1.25f);
    forest->SetSpeciesCount(4);
    forest->SetTreeWidth(2.0f, 4.0f);
    forest->SetTreeHeight(6.0f, 10.0f);
    forest->SetTreeColor({0.2f, 0.4f, 0.1f}, {0.4f, 0.8f, 0.3f});
    // Every corner within half the range of the camera above the middle: no cell fades.
    forest->SetVisibilityRange(190.0f);
    image_c density;
    density.Create(kSide, kSide, FORMAT_GREY);
    density.Fill(0xcccccc);
    SetRandomStateForTesting(1234);
    forest->SetDensityMap(density);
    forest->UpdateTransform(nullptr);
    return forest;
}

void BM_PlantAll(benchmark::State& _state)
{
    recording_renderer_c renderer;
    std::unique_ptr<forest_c> forest = MakeForest(&renderer);
    triangle_set_c set;
    forest->PlantAll(set);
    if (set.vertices.size() != 8 * 10000)
        _state.SkipWithError("the forest does not hold 10,000 trees");
    for (auto _ : _state)
    {
        forest->PlantAll(set);
        benchmark::DoNotOptimize(set.vertices.data());
    }
    _state.SetItemsProcessed(_state.iterations() * 10000);
}

void BM_DynamicPass(benchmark::State& _state)
{
    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<forest_c> forest = MakeForest(&renderer);
    camera_c camera;
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    float step = 0.0f;
    for (auto _ : _state)
    {
        // A new camera place makes the next pass plant everything again.
        step = step > 0.0f ? 0.0f : 0.5f;
        camera.SetPosition({step, 60.0f, 0.0f});
        camera.SetRotation({0.0f, 1.5707964f, 0.0f});
        camera.UpdateTransform(nullptr);
        camera.UpdateAspect(renderer);
        camera.UpdateProjection(0.5f, 10000.0f);
        do
        {
            opaque.clear();
            forest->Render(opaque, translucent, nullptr, &camera, 0.0f, 0, 0);
        } while (forest->GetPassCursor() != 0);
        benchmark::DoNotOptimize(forest->GetPlantedMatrix());
    }
    std::size_t planted = 0;
    for (const mesh_c* mesh = forest->GetMeshes().GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        planted += mesh->GetDefinition().GetVertexCount() / 8;
    if (planted != 10000)
        _state.SkipWithError("a pass does not plant 10,000 trees");
    _state.SetItemsProcessed(_state.iterations() * 10000);
}

void BM_RayPlanting(benchmark::State& _state)
{
    recording_renderer_c renderer;
    std::unique_ptr<forest_c> forest = MakeForest(&renderer);
    const ray_c ray{{-60.0f, 3.0f, -60.0f}, vector3_c{1.0f, 0.0f, 1.0f}.Normalized()};
    float distance = 0.0f;
    vector3_c normal{0.0f, 0.0f, 0.0f};
    for (auto _ : _state)
        benchmark::DoNotOptimize(forest->RayTest(distance, normal, ray, 0, 1, FLT_MAX));
}
} // namespace

BENCHMARK(BM_PlantAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayPlanting)->Unit(benchmark::kMillisecond);
