// LightWave LWO2 objects: the layer names, then the object of layer 0 and of layer 1.
#include "engine/geom_object.h"
#include "fuzz/fuzz_support.h"
#include "importers/lwo2_reader.h"
#include "tools/testing/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.lwo", _data, _size);
    recording_renderer_c renderer;
    ReadCleanly(
        [&]
        {
            lwo2_reader_c reader(*file);
            if (!reader.IsLwo2())
                return;
            string_c name;
            // Stops at the first layer ReadLayer turns down, and after layers 0 to 2 at the
            // latest.
            for (int layer = 0; layer < 3 && reader.ReadLayer(name, layer); ++layer)
                name.GetLength();
        });
    // Each layer gets its own ReadCleanly, so an error thrown while reading layer 0 does not keep
    // layer 1 from being tried.
    for (int layer = 0; layer < 2; ++layer)
        ReadCleanly(
            [&]
            {
                lwo2_reader_c reader(*file);
                if (!reader.IsLwo2())
                    return;
                // Declared inside the lambda, so it is destroyed before the renderer it was built
                // on, also when Read throws.
                geom_object_c object("input", &renderer);
                reader.Read(object, layer, &renderer);
            });
    return 0;
}
