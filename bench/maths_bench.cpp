// Scalar against SSE bodies of the maths operations that run per node or per vertex each frame.
// The argument picks the bodies: 0 scalar, 1 SSE.
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/maths.h"

namespace
{

// Times three matrix and vector products over arrays of COUNT elements. Each benchmark selects the
// bodies, fills its inputs before the timed loop, and runs the whole array in each iteration,
// counting one item per product. The selection outlasts the function that makes it, so each
// benchmark ends by setting the bodies to stubs.
constexpr std::size_t COUNT = 256;

// Must run before the timed loop. Any argument other than 0 selects SSE.
void UseBodies(const benchmark::State& _state)
{
    SetMathsBodiesForTesting(_state.range(0) == 0 ? maths_bodies_e::scalar : maths_bodies_e::sse);
}

// 16-byte aligned storage, so the SSE 4x4 bodies take their aligned paths.
template <typename object_t> struct alignas(16) aligned_c
{
    object_t value;
};

matrix4x4_c Sample4x4(std::size_t _i)
{
    // The remainder keeps f between 0 and 0.16, so entries vary but stay small: element 20 gets
    // 0.03.
    const float f = static_cast<float>(_i % 17) * 0.01f;
    return matrix4x4_c{{{1.0f + f, 0.1f, -0.2f, 0.0f},
                        {0.05f, 1.0f - f, 0.3f, 0.0f},
                        {-0.1f, 0.2f, 1.0f, 0.0f},
                        {f, 2.0f * f, -f, 1.0f}}};
}

matrix4x3_c Sample4x3(std::size_t _i)
{
    matrix4x3_c m;
    // The first angle grows with the index, from 0 to 2.55 at element 255, so the matrices differ
    // in rotation as well as in the last row.
    RotationMatrix4x3(m, 0.01f * static_cast<float>(_i), 0.2f, -0.1f);
    m.m[3][0] = static_cast<float>(_i);
    return m;
}

void BM_MultiplyMatrix4x4(benchmark::State& _state)
{
    UseBodies(_state);
    std::vector<aligned_c<matrix4x4_c>> a(COUNT), out(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i)
    {
        a[i].value = Sample4x4(i);
    }
    aligned_c<matrix4x4_c> b{Sample4x4(3)};
    for (auto _ : _state)
    {
        for (std::size_t i = 0; i < COUNT; ++i)
        {
            MultiplyMatrix4x4(out[i].value, a[i].value, b.value);
        }
        // Makes the compiler treat the results as read, so it cannot drop the stores to out, which
        // nothing else uses.
        benchmark::ClobberMemory();
    }
    _state.SetItemsProcessed(_state.iterations() * static_cast<std::int64_t>(COUNT));
    SetMathsBodiesForTesting(maths_bodies_e::stubs);
}

void BM_TransformVector4x4(benchmark::State& _state)
{
    UseBodies(_state);
    std::vector<aligned_c<vector4_c>> v(COUNT), out(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i)
    {
        const float f = static_cast<float>(i);
        v[i].value = {f, -f, 0.5f * f, 1.0f};
    }
    aligned_c<matrix4x4_c> m{Sample4x4(5)};
    for (auto _ : _state)
    {
        for (std::size_t i = 0; i < COUNT; ++i)
        {
            TransformVector4x4(out[i].value, v[i].value, m.value);
        }
        benchmark::ClobberMemory();
    }
    _state.SetItemsProcessed(_state.iterations() * static_cast<std::int64_t>(COUNT));
    SetMathsBodiesForTesting(maths_bodies_e::stubs);
}

// The scene graph's per-node product, parent world matrix on the right.
void BM_MultiplyMatrix4x3InPlace(benchmark::State& _state)
{
    UseBodies(_state);
    std::vector<matrix4x3_c> local(COUNT), world(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i)
    {
        local[i] = Sample4x3(i);
    }
    const matrix4x3_c parent = Sample4x3(7);
    for (auto _ : _state)
    {
        for (std::size_t i = 0; i < COUNT; ++i)
        {
            // The product overwrites its left operand, so the local matrix is copied in afresh
            // each time. Without the copy, the parent would be multiplied in again on every
            // iteration and the values would drift. The copy is part of the measured time.
            world[i] = local[i];
            MultiplyMatrix4x3InPlace(world[i], world[i], parent);
        }
        benchmark::ClobberMemory();
    }
    _state.SetItemsProcessed(_state.iterations() * static_cast<std::int64_t>(COUNT));
    SetMathsBodiesForTesting(maths_bodies_e::stubs);
}

BENCHMARK(BM_MultiplyMatrix4x4)->Arg(0)->Arg(1);
BENCHMARK(BM_TransformVector4x4)->Arg(0)->Arg(1);
BENCHMARK(BM_MultiplyMatrix4x3InPlace)->Arg(0)->Arg(1);

} // namespace
