// Whole scene files through the scene loader: every format it recognises, the native "SCNE" chunk last.
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "fuzz/fuzz_support.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.scn", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly([&] { std::unique_ptr<scene_c> scene(ReadSceneFile(*file, &renderer)); });
    return 0;
}
