// Text-file streams: the input read line by line through GetLine and std::getline, and word by
// word through the string and number extractors.
#include <sstream>
#include <string>

#include "base/path.h"
#include "base/string.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    SetFuzzFile("input.txt", _data, _size);
    ReadCleanly(
        [&]
        {
            text_file_stream_c stream("input.txt");
            string_c line;
            while (GetLine(stream, line, '\n'))
                line.GetLength();
        });
    ReadCleanly(
        [&]
        {
            text_file_stream_c stream("input.txt");
            std::string line;
            while (std::getline(stream, line))
            {
                std::istringstream words(line);
                string_c word;
                float number = 0.0f;
                while (words >> word)
                    words >> number;
            }
        });
    return 0;
}
