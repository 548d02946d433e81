// The game's ".zvk" data files: the input is written as a creature-count file and read back, and
// each of its lines (as fgets cuts them, at most 255 characters) goes through the value readers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/zvk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    static const std::string path = []
    {
        char pattern[] = "/tmp/tovrane_zvk_fuzz_XXXXXX";
        const int handle = mkstemp(pattern);
        if (handle >= 0)
            close(handle);
        return std::string(pattern);
    }();
    if (std::FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(_data, 1, _size, out);
        std::fclose(out);
    }
    creature_counts_c counts;
    ReadCreatureCounts(path.c_str(), counts, nullptr);
    if (counts.fat_walking > creature_counts_c::max_per_kind ||
        counts.fat_flying > creature_counts_c::max_per_kind ||
        counts.slim_walking > creature_counts_c::max_per_kind ||
        counts.slim_flying > creature_counts_c::max_per_kind)
        std::abort();

    std::size_t at = 0;
    while (at < _size)
    {
        char line[zvk_line_size] = {};
        std::size_t length = 0;
        while (at < _size && length < zvk_line_size - 1)
        {
            const char c = static_cast<char>(_data[at++]);
            line[length++] = c;
            if (c == '\n')
                break;
        }
        int whole = 0;
        float real = 0.0f;
        ZvkReadInt(line, whole);
        ZvkReadFloat(line, real);
        ZvkKeyMatches(line, "levelpoints");
    }
    return 0;
}
