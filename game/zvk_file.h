// The game's small data files (".zvk"): one setting or record per line, read with fgets into a
// 256-byte buffer (a longer line reads as several). A key is a prefix of the line; its value
// follows the first blank found from the line's second character on.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t zvk_line_size = 256;

// The line's value: from the first blank at position 1 or later (the blank included; the number
// readers skip it). Null when the line has no blank before its end: such a line has no value.
char* SkipToValue(char* _line);
const char* SkipToValue(const char* _line);

// Whether the line begins with the key (compared over the key's own length, case-sensitively).
bool ZvkKeyMatches(const char* _line, const char* _key);

// The value of a key line read as an integer (atoi) or a real (atof) in the C number format.
// False, with _value untouched, when the line has no value.
bool ZvkReadInt(const char* _line, int& _value);
bool ZvkReadFloat(const char* _line, float& _value);

// The creature counts of a level ("LevelN\Chickens.zvk").
struct creature_counts_c
{
    // More than this many of one kind is taken as this many.
    static constexpr std::uint32_t max_per_kind = 256;

    std::uint32_t fat_walking = 0;
    std::uint32_t fat_flying = 0;
    std::uint32_t slim_walking = 0;
    std::uint32_t slim_flying = 0;
};

class debug_log_c;

// Reads the four counts ("FatWalking", "FatFlying", "SlimWalking", "SlimFlying", each 0 when
// missing). A count below 0 is 0; one above the limit is clamped, with a log line. False when the
// file cannot be opened.
bool ReadCreatureCounts(const char* _file, creature_counts_c& _counts, debug_log_c* _log);
