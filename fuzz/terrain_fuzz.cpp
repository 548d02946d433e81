// Native terrain: a "TERN" chunk and the tree of nodes, meshes and colour maps inside it.
#include "engine/terrain.h"
#include "fuzz/fuzz_support.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.ter", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly([&] { std::unique_ptr<terrain_c> terrain(terrain_c::Read(*file, &renderer)); });
    return 0;
}
