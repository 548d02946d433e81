// The game's small data files (".zvk"): one setting or record per line, read with fgets into a
// 256-byte buffer (a longer line reads as several). A key is a prefix of the line; its value
// follows the first blank found from the line's second character on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t zvk_line_size = 256;
// The game's data files are a few hundred bytes; one far larger is not one of them.
constexpr std::size_t zvk_max_size = 1 << 20;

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

// The lines of a ".zvk" file as the game reads them (fgets into a zvk_line_size buffer, so that a
// longer line reads as several; CR LF reads as LF), each with its "\n" when it has one. False, with
// _why saying what is wrong (zvk_missing_file when it is not there), when the file cannot be opened, is not a
// regular file, or holds bytes that no text has (NUL and the control characters other than tab, LF and CR):
// random bytes in place of the data are refused rather than read as zeros.
constexpr const char* zvk_missing_file = "File does not exist!";
// What a reader says of a file with no line, and of one whose last line was cut short.
constexpr const char* zvk_empty_file = "File is empty!";
constexpr const char* zvk_cut_file = "File ends inside a line!";
bool ReadZvkLines(const char* _file, std::vector<std::string>& _lines, std::string& _why);

// Whether a line ends with its line end. The last line of a file cut short ends inside the line.
bool ZvkLineEnded(const std::string& _line);

// Whether a settings file's last line is whole: it ends with its line end, or it is a setting the
// reader took (_read) whose value begins with a number. Any other last line may be a setting cut
// short, and which setting it held is not known.
bool ZvkLastSettingWhole(const std::string& _line, bool _read);

// Whether the line's value (SkipToValue) begins with a number: a key line cut after its blank has
// a value that reads as 0, but no number.
bool ZvkHasNumber(const char* _line);

// Whether a line of a location list reads as a location: blank (the origin), or a number first.
// With _whole, also its z: a second number after the first blank, and nothing after it.
bool ZvkLocationLine(const char* _line, bool _whole);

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
// missing). A count below 0 is 0; one above the limit is clamped, with a log line. False, with
// _why (when given) saying what is wrong, when the file cannot be read (ReadZvkLines), is empty, names none
// of the counts, or ends inside a count line (cut short).
bool ReadCreatureCounts(const char* _file, creature_counts_c& _counts, debug_log_c* _log,
                        std::string* _why = nullptr);
