// The level's creature data files: the input read as a creature's behaviour script (with the
// chickens' and the rooster's acting keys) and as a creature-count file.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input_folder.h"
#include "game/creature.h"
#include "game/zvk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    const fuzz_input_folder_c folder("level_data", false);
    const std::string file = folder.Write("Creature.zvk", _data, _size);
    for (const char* acting_key : {"attacking", "crowing"})
    {
        char values[creature_c::anim_count][creature_c::script_value_size];
        std::memset(values, 'x', sizeof(values));
        for (auto& value : values)
            value[creature_c::script_value_size - 1] = 0;
        // A damaged script is refused (false); read or refused, every value stays a terminated string.
        creature_c::ReadScript(nullptr, file.c_str(), acting_key, values[creature_c::anim_moving],
                               values[creature_c::anim_dying], values[creature_c::anim_acting],
                               values[creature_c::anim_scared], values[creature_c::anim_hit]);
        for (const auto& value : values)
            if (std::memchr(value, 0, sizeof(value)) == nullptr)
                std::abort();
    }
    creature_counts_c counts;
    ReadCreatureCounts(file.c_str(), counts, nullptr);
    return 0;
}
