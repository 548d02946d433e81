// One million redundant state sets through the render-state cache next to the same sets sent
// straight to the recording device. Both report ns per set; the cache also reports "ratio", its
// time over the straight path's best time, and "device_calls", what reached the device (0: every
// set was dropped as unchanged).
#include <algorithm>
#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/testing/d3d9_recording.h"
#include "renderer_d3d9/d3d_state_cache.h"

namespace
{
using clock_type = std::chrono::steady_clock;

constexpr std::int64_t kSets = 1000000;
// Eight render states a round, each at the value the cache already holds.
constexpr std::int64_t kSetsPerRound = 8;
// The recording device keeps a log entry per call; it is emptied this often so that the straight
// path measures a call and not a growing log.
constexpr std::int64_t kClearEvery = 8192;

struct device_s
{
    d3d9_recording_c* d3d = CreateRecordingDirect3D9();
    IDirect3DDevice9* device = nullptr;
    d3d_state_cache_c cache;

    device_s()
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 640;
        parameters.BackBufferHeight = 480;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                          &device);
        cache.Create(device, 2, false, false, 20, 4, false, true, 1);
        d3d->ClearCalls();
    }

    ~device_s()
    {
        cache.Release();
        device->Release();
        d3d->Release();
    }
};

void RoundThroughCache(d3d_state_cache_c& _cache)
{
    const vector3_c black = {0.0f, 0.0f, 0.0f};
    _cache.SetCullMode(D3DCULL_NONE);
    _cache.SetFillMode(D3DFILL_SOLID);
    _cache.SetDepthState(false, false, D3DCMP_LESS); // ZENABLE and ZWRITEENABLE
    _cache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    _cache.SetAlphaTest(false, 0.0f);
    _cache.SetShadeMode(false);
    _cache.SetFog(false, D3DFOG_LINEAR, black, 0.0f, 1.0f, 1.0f);
}

void RoundStraight(IDirect3DDevice9* _device)
{
    _device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    _device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    _device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    _device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    _device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    _device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    _device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    _device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// One million sets straight to the device, in seconds.
double StraightOnce(device_s& _device)
{
    const auto start = clock_type::now();
    for (std::int64_t round = 0; round < kSets / kSetsPerRound; ++round)
    {
        RoundStraight(_device.device);
        if ((round * kSetsPerRound) % kClearEvery == 0)
            _device.d3d->ClearCalls();
    }
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double StraightBaseline()
{
    static const double best = []
    {
        device_s device;
        double fastest = StraightOnce(device);
        for (int i = 0; i < 4; ++i)
            fastest = std::min(fastest, StraightOnce(device));
        return fastest;
    }();
    return best;
}

void BM_RedundantSetsStraightToDevice(benchmark::State& _state)
{
    device_s device;
    for (auto _ : _state)
        StraightOnce(device);
    _state.counters["ns_per_set"] =
        benchmark::Counter(static_cast<double>(kSets) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RedundantSetsStraightToDevice)->Unit(benchmark::kMillisecond);

void BM_RedundantSetsThroughCache(benchmark::State& _state)
{
    const double baseline = StraightBaseline();
    device_s device;
    double total = 0.0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        for (std::int64_t round = 0; round < kSets / kSetsPerRound; ++round)
            RoundThroughCache(device.cache);
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(clock_type::now() - start).count();
    }
    _state.counters["ns_per_set"] =
        benchmark::Counter(static_cast<double>(kSets) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / baseline;
    _state.counters["device_calls"] = static_cast<double>(device.d3d->Calls().size());
}
BENCHMARK(BM_RedundantSetsThroughCache)->Unit(benchmark::kMillisecond);
} // namespace
