// Vertex welding of a level-sized mesh: the hashed search against the full earlier-vertex scan.
//
// The mesh is built the way the object readers build one: every triangle corner is a vertex of
// its own, so a grid of quads has six vertices per quad that weld down to about one, with
// positions jittered by 1e-8 so that the equality's tolerance is exercised.
//
// The full scan is quadratic: on the 200,000-vertex mesh it needs about 2e10 comparisons (tens of
// seconds per run), so it is measured on 20,000 and 50,000 vertices only; the hashed search runs on
// all sizes, 200,000 included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/geometry_def.h"

namespace
{
// A grid of quads with about _vertex_count corner vertices (six per quad).
triangle_set_c MakeGrid(std::int64_t _vertex_count)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(_vertex_count) / 6.0)));
    triangle_set_c set;
    set.vertices.reserve(static_cast<std::size_t>(side) * side * 6);
    std::uint32_t jitter = 12345;
    const auto corner = [&](int _x, int _z)
    {
        jitter = jitter * 1664525u + 1013904223u;
        vertex_c v;
        v.position = {_x * 0.5f + ((jitter >> 16) & 1 ? 1e-8f : 0.0f),
                      0.25f * std::sin(_x * 0.1f + _z * 0.07f), _z * 0.5f};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.texCoords[0] = {_x / 16.0f, _z / 16.0f};
        return v;
    };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            const std::uint32_t base = static_cast<std::uint32_t>(set.vertices.size());
            for (const auto& [cx, cz] :
                 {std::pair{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z}, {x + 1, z + 1}, {x, z + 1}})
                set.vertices.push_back(corner(cx, cz));
            set.indices.push_back(triangle_c(base, base + 1, base + 2));
            set.indices.push_back(triangle_c(base + 3, base + 4, base + 5));
        }
    return set;
}

void BM_FindFirstEqualHashed(benchmark::State& _state)
{
    const triangle_set_c mesh = MakeGrid(_state.range(0));
    for (auto _ : _state)
        benchmark::DoNotOptimize(FindFirstEqualVertices(mesh.vertices));
    _state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}

void BM_FindFirstEqualFullScan(benchmark::State& _state)
{
    const triangle_set_c mesh = MakeGrid(_state.range(0));
    for (auto _ : _state)
        benchmark::DoNotOptimize(FindFirstEqualVerticesReference(mesh.vertices));
    _state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}

// The whole weld: search, new vertex array and index remapping.
void BM_WeldHashed(benchmark::State& _state)
{
    const triangle_set_c mesh = MakeGrid(_state.range(0));
    for (auto _ : _state)
    {
        _state.PauseTiming();
        triangle_set_c set = mesh;
        _state.ResumeTiming();
        WeldVertices(set);
        benchmark::DoNotOptimize(set.vertices.data());
    }
    _state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}

void BM_WeldFullScan(benchmark::State& _state)
{
    const triangle_set_c mesh = MakeGrid(_state.range(0));
    for (auto _ : _state)
    {
        _state.PauseTiming();
        triangle_set_c set = mesh;
        _state.ResumeTiming();
        WeldVerticesReference(set);
        benchmark::DoNotOptimize(set.vertices.data());
    }
    _state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}
} // namespace

BENCHMARK(BM_FindFirstEqualHashed)->Arg(20000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFirstEqualFullScan)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldHashed)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldFullScan)->Arg(20000)->Unit(benchmark::kMillisecond);
