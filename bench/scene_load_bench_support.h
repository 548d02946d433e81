// The loop of the scene-loading benchmarks: the scene text as a file of a memory file system,
// loaded whole through LoadScene in every iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/testing/recording_renderer.h"

inline void RunSceneLoad(benchmark::State& _state, const std::string& _text)
{
    memory_file_system_c files;
    files.Add("\\levels\\level.lws", _text);
    recording_renderer_c renderer;
    for (auto _ : _state)
    {
        std::unique_ptr<scene_c> scene(LoadScene("\\levels\\level.lws", &renderer));
        benchmark::DoNotOptimize(scene.get());
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) *
                             static_cast<std::int64_t>(_text.size()));
}
