// Native maps: "STIL" and "SQNT" chunks with their texture descriptors, read one after another.
#include "engine/effect_item.h"
#include "engine/texture_map.h"
#include "fuzz/fuzz_support.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.map", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            while (std::unique_ptr<map_c> map{LoadMapFile(*file, TextureCacheOf(&renderer))})
                map->GetFrameCount();
        });
    return 0;
}
