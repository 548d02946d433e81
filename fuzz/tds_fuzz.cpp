// 3D Studio binary files.
#include "engine/scene.h"
#include "fuzz/fuzz_support.h"
#include "importers/reader_3ds.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.3ds", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            // Input that fails the format check ends here, before a scene is built. File and
            // renderer are declared outside the lambda, so they outlast the scene and reader given
            // them.
            if (!Is3dsFile(*file))
                return;
            scene_c scene("input", &renderer);
            reader_3ds_c reader(*file);
            Load3dsFile(reader, scene, &renderer);
        });
    return 0;
}
