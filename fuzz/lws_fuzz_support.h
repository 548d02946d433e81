#pragma once

// Both LightWave scene generations are fuzzed alike: the input's parts (see SplitFuzzInput) are the
// scene "input.lws" and the objects "1.lwo", "2.lwo", ... it may load.
#include <string>

#include "engine/scene.h"
#include "fuzz/fuzz_support.h"
#include "tools/testing/recording_renderer.h"

// Serves the parts from memory, then hands the scene file, an empty scene and the renderer to
// LOAD when IS_SCENE claims the file.
template <class IS_SCENE, class LOAD>
void FuzzLwsScene(const std::uint8_t* _data, std::size_t _size, IS_SCENE _is_scene, LOAD _load)
{
    const std::vector<bytes_t> parts = SplitFuzzInput(_data, _size);
    memory_file_system_c& files = FuzzFiles();
    files.files.clear();
    files.Add("input.lws", parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i)
        files.Add(std::to_string(i) + ".lwo", parts[i]);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            ifs_file_c file("input.lws");
            if (!_is_scene(file))
                return;
            scene_c scene("input", &renderer);
            _load(file, scene, renderer);
        });
}
