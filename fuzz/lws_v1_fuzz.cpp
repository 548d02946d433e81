// First-generation LightWave scenes with the objects they load.
#include "fuzz/lws_fuzz_support.h"
#include "importers/lws_v1_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    // The second lambda runs only if the first accepts "input.lws"; both run inside FuzzLwsScene's
    // ReadCleanly, so a reported error in either ends the input.
    FuzzLwsScene(
        _data, _size, [](const ifs_file_c& _file) { return IsLwsV1File(_file); },
        [](ifs_file_c& _file, scene_c& _scene, recording_renderer_c& _renderer)
        {
            lws_v1_reader_c reader(_file);
            LoadLwsSceneV1(reader, &_scene, &_renderer);
        });
    return 0;
}
