// LightWave LWOB objects.
#include "engine/geom_object.h"
#include "fuzz/fuzz_support.h"
#include "importers/lwob_reader.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.lwo", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            // The file and renderer are declared outside the lambda, so they outlive the reader
            // and the object even when an exception unwinds it; ReadCleanly swallows that
            // exception unless it is std::bad_alloc.
            lwob_reader_c reader(*file);
            if (!reader.IsLwob())
                return;
            geom_object_c object("input", &renderer);
            reader.Read(object, &renderer);
        });
    return 0;
}
