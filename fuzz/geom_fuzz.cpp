// The object-file loader over native "GEOM" chunks (and whatever LightWave image it recognises first).
#include "engine/geom_object.h"
#include "fuzz/fuzz_support.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.geo", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly([&] { std::unique_ptr<geom_object_c> object(geom_object_c::Read(*file, &renderer, 0)); });
    return 0;
}
