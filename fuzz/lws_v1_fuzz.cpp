// First-generation LightWave scenes. The input's parts (see SplitFuzzInput) are the scene
// "input.lws" and the objects "1.lwo", "2.lwo", ... it may load.
#include <string>

#include "engine/scene.h"
#include "fuzz/fuzz_support.h"
#include "importers/lws_v1_reader.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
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
            if (!IsLwsV1File(file))
                return;
            scene_c scene("input", &renderer);
            lws_v1_reader_c reader(file);
            LoadLwsSceneV1(reader, &scene, &renderer);
        });
    return 0;
}
