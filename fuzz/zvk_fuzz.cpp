// The game's ".zvk" data files: the input is written as a creature-count file of a folder of the
// input's own (fuzz_input_folder.h) and read back, and each of its lines (as fgets cuts them, at
// most 255 characters) goes through the value readers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input_folder.h"
#include "game/zvk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    const fuzz_input_folder_c folder("zvk", false);
    const std::string path = folder.Write("Chickens.zvk", _data, _size);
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
