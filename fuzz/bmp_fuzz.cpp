// The BMP reader, asked for the file's own layout and for 32-bit BGRA.
#include "fuzz/fuzz_support.h"
#include "image/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    std::unique_ptr<ifs_file_c> file = OpenFuzzFile("input.bmp", _data, _size);
    for (format_e format : {FORMAT_NONE, FORMAT_BGRA})
    {
        file->Seek(0, 0);
        ReadCleanly(
            [&]
            {
                image_c image;
                LoadBmp(image, *file, format);
            });
    }
    return 0;
}
