// Shadow-volume building for a level-sized mesh: the hashed shared-edge search against the search
// that tests every edge of every triangle against every edge of every later triangle.
//
// The mesh is an indexed grid of quads over a gently rolling surface, as a terrain or a large
// building mesh would be: every inner edge is shared by two triangles. The full search is
// quadratic in the triangles (about 4.5e9 edge pairs at 10,000 triangles), so it runs on the two
// smaller sizes only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "engine/geom_object.h"
#include "engine/geometry_def.h"
#include "engine/primitive_set.h"

namespace
{
// A grid of about _triangle_count triangles over shared, indexed vertices.
geometry_def_c MakeGrid(std::int64_t _triangle_count)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(_triangle_count) / 2.0)));
    auto* set = new triangle_set_c;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
        {
            vertex_c vertex;
            vertex.position = {x * 0.5f, 0.25f * std::sin(x * 0.1f + z * 0.07f), z * 0.5f};
            set->vertices.push_back(vertex);
        }
    const auto at = [side](int _x, int _z) { return static_cast<std::uint32_t>(_z * (side + 1) + _x); };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            set->indices.push_back(triangle_c(at(x, z), at(x, z + 1), at(x + 1, z)));
            set->indices.push_back(triangle_c(at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)));
        }
    geometry_def_c definition("Grid");
    definition.format = vertex_format_c(true, 0, 0, true, false, 0);
    definition.primitiveSets.emplace_back(set);
    return definition;
}

void BM_HashedEdgeSearch(benchmark::State& _state)
{
    const geometry_def_c definition = MakeGrid(_state.range(0));
    for (auto _ : _state)
    {
        triangle_set_c volume;
        BuildShadowTriangles(volume, definition);
        benchmark::DoNotOptimize(volume.indices.data());
    }
    _state.SetItemsProcessed(_state.iterations() * _state.range(0));
}

void BM_FullEdgeSearch(benchmark::State& _state)
{
    const geometry_def_c definition = MakeGrid(_state.range(0));
    for (auto _ : _state)
    {
        triangle_set_c volume;
        BuildShadowTrianglesReference(volume, definition);
        benchmark::DoNotOptimize(volume.indices.data());
    }
    _state.SetItemsProcessed(_state.iterations() * _state.range(0));
}
} // namespace

BENCHMARK(BM_HashedEdgeSearch)->Arg(2000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullEdgeSearch)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
