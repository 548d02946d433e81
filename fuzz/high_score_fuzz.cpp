// The high-score file: the input read as the table's file image over the default table, as the game
// reads the file "highscore" (at most its first 340 bytes), which must give rows the table can show,
// then written and read back, which must give the same table with no damaged row.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "game/high_score.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    high_score_c::table_c table{};
    high_score_c::FillDefaults(table);
    high_score_c::ReadTable(table, _data, std::min<std::size_t>(_size, high_score_c::file_bytes));
    // Every row shows as the game could have written it: a typed name's length at most, no control
    // characters, and a score that shows as it is.
    for (const high_score_c::entry_c& entry : table)
    {
        const void* end = std::memchr(entry.name, 0, high_score_c::max_name_length + 1);
        if (end == nullptr || entry.score > 0x7FFFFFFFu)
            std::abort();
        for (const char* c = entry.name; *c != 0; ++c)
        {
            const auto code = static_cast<unsigned char>(*c);
            if (code < 0x20 || (code >= 0x7F && code < 0xA0))
                std::abort();
        }
    }
    const auto image = high_score_c::WriteTable(table);
    high_score_c::table_c again{};
    // The table the game writes reads back with no row damaged.
    if (high_score_c::ReadTable(again, image.data(), image.size()) != 0)
        std::abort();
    for (int i = 0; i < high_score_c::entry_count; ++i)
        if (std::strcmp(again[i].name, table[i].name) != 0 || again[i].score != table[i].score)
            std::abort();
    return 0;
}
