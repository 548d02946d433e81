// The native object chunks ("GEOM", "AGGR", "EMIT", "FLRE", "SPRT", "TERN", "WATR", ... and "CMRA",
// "LGHT"), read one after another from the input through the engine-object reader.
#include "engine/engine_object.h"
#include "engine/null_object.h"
#include "fuzz/fuzz_support.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.obj", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            while (std::unique_ptr<null_object_c> object{ReadEngineObject(*file, &renderer, false)})
                object->GetName();
        });
    return 0;
}
