// 3ds Max ASCII exports.
#include "engine/scene.h"
#include "fuzz/fuzz_support.h"
#include "importers/ase_reader.h"
#include "tools/testing/recording_renderer.h"

// Opens the input bytes as "input.ase" and, if IsAseFile accepts them, lets LoadAseFile build a
// scene on a recording renderer, all inside ReadCleanly; other inputs end there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.ase", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            if (!IsAseFile(*file))
                return;
            scene_c scene("input", &renderer);
            ase_reader_c reader(*file);
            LoadAseFile(reader, &scene, &renderer);
        });
    return 0;
}
