#include "game/zvk_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/debug_log.h"
#include "platform/win/win_crt.h"
#include "platform/win/win_io.h"

char* SkipToValue(char* _line)
{
    return const_cast<char*>(SkipToValue(static_cast<const char*>(_line)));
}

const char* SkipToValue(const char* _line)
{
    if (!_line || _line[0] == 0)
        return nullptr;
    // The value's blank is looked for within the line only: a key line without one has no value.
    const char* blank = std::strchr(_line + 1, ' ');
    return blank;
}

bool ZvkKeyMatches(const char* _line, const char* _key)
{
    return std::strncmp(_line, _key, std::strlen(_key)) == 0;
}

bool ZvkReadInt(const char* _line, int& _value)
{
    const char* value = SkipToValue(_line);
    if (!value)
        return false;
    _value = win::atoi(value);
    return true;
}

bool ZvkReadFloat(const char* _line, float& _value)
{
    const char* value = SkipToValue(_line);
    if (!value)
        return false;
    _value = static_cast<float>(win::atof(value));
    return true;
}

bool ReadZvkLines(const char* _file, std::vector<std::string>& _lines, std::string& _why)
{
    _lines.clear();
    // A FIFO or a device in place of the file would block the read or never end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(ResolveDiskPath(_file), error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    {
        _why = "Not a regular file!";
        return false;
    }
    std::FILE* file = win::fopen(_file, "rt");
    if (!file)
    {
        _why = std::filesystem::exists(status) ? "Could not open the file!" : zvk_missing_file;
        return false;
    }
    bool text = true;
    // fgets stops at a NUL without saying so: the bytes are read one by one.
    std::string current;
    std::size_t size = 0;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    {
        if (++size > zvk_max_size)
        {
            std::fclose(file);
            _lines.clear();
            _why = "File is too large!";
            return false;
        }
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F)
            text = false;
        current += static_cast<char>(byte);
        // As fgets into a zvk_line_size buffer: at most zvk_line_size - 1 characters a line.
        if (byte == '\n' || current.size() == zvk_line_size - 1)
        {
            _lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        _lines.push_back(current);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // A refused file gives no lines: nothing of it may be taken for data.
    if (failed || !text)
    {
        _lines.clear();
        _why = failed ? "Could not read the file!" : "Not a text file!";
        return false;
    }
    return true;
}

bool ZvkLineEnded(const std::string& _line)
{
    return !_line.empty() && _line.back() == '\n';
}

bool ZvkLastSettingWhole(const std::string& _line, bool _read)
{
    return ZvkLineEnded(_line) || (_read && ZvkHasNumber(_line.c_str()));
}

namespace
{
bool Blank(char _c)
{
    return _c == ' ' || _c == '\t' || _c == '\r' || _c == '\n';
}

// The number at the start of _text (after blanks, an optional sign as atof takes it); null when
// there is none, else the character after it.
const char* SkipNumber(const char* _text)
{
    while (*_text == ' ' || *_text == '\t')
        ++_text;
    if (*_text == '+')
        ++_text;
    double value = 0.0;
    const char* end = _text + std::strlen(_text);
    const std::from_chars_result result = std::from_chars(_text, end, value);
    if (result.ec == std::errc::invalid_argument)
        return nullptr;
    // Out of range is still a number (atof saturates it).
    return result.ptr;
}
} // namespace

bool ZvkHasNumber(const char* _line)
{
    const char* value = SkipToValue(_line);
    return value != nullptr && SkipNumber(value) != nullptr;
}

bool ZvkLocationLine(const char* _line, bool _whole)
{
    const char* at = _line;
    while (Blank(*at))
        ++at;
    if (*at == 0)
        return !_whole;
    const char* after_x = SkipNumber(_line);
    if (after_x == nullptr)
        return false;
    if (!_whole)
        return true;
    const char* value = SkipToValue(_line);
    if (value == nullptr || value < after_x)
        return false;
    const char* after_z = SkipNumber(value);
    if (after_z == nullptr)
        return false;
    while (Blank(*after_z))
        ++after_z;
    return *after_z == 0;
}

namespace
{
constexpr const char* count_keys[4] = {"FatWalking", "FatFlying", "SlimWalking", "SlimFlying"};

void ReadCount(const char* _line, const char* _key, std::uint32_t& _count, debug_log_c* _log)
{
    int value = 0;
    if (!ZvkReadInt(_line, value))
        return;
    if (value < 0)
        value = 0;
    auto count = static_cast<std::uint32_t>(value);
    if (count > creature_counts_c::max_per_kind)
    {
        if (_log)
            _log->Print("", "- %s: %u Is Too Many, Taking %u\n", _key, count,
                        creature_counts_c::max_per_kind);
        count = creature_counts_c::max_per_kind;
    }
    _count = count;
}

bool ReadCounts(const char* _file, creature_counts_c& _counts, debug_log_c* _log, std::string& _why)
{
    std::vector<std::string> lines;
    if (!ReadZvkLines(_file, lines, _why))
        return false;
    if (lines.empty())
    {
        _why = zvk_empty_file;
        return false;
    }
    std::uint32_t* const counts[4] = {&_counts.fat_walking, &_counts.fat_flying, &_counts.slim_walking,
                                      &_counts.slim_flying};
    // A level whose file names none of its creatures would run without any: the file is damaged.
    bool named = false;
    bool complete = true;
    for (const std::string& line : lines)
    {
        bool counted = false;
        for (int k = 0; k < 4; ++k)
            if (ZvkKeyMatches(line.c_str(), count_keys[k]))
            {
                int value = 0;
                counted = ZvkReadInt(line.c_str(), value);
                ReadCount(line.c_str(), count_keys[k], *counts[k], _log);
                break;
            }
        named = named || counted;
        // Only the last line can end without its line end: a count line cut there lost its value
        // or its key.
        complete = ZvkLastSettingWhole(line, counted);
    }
    if (!complete)
    {
        _why = zvk_cut_file;
        return false;
    }
    if (!named)
    {
        _why = "No creature count in the file!";
        return false;
    }
    return true;
}
} // namespace

bool ReadCreatureCounts(const char* _file, creature_counts_c& _counts, debug_log_c* _log, std::string* _why)
{
    std::string why;
    const bool read = ReadCounts(_file, _counts, _log, why);
    if (!read && _why != nullptr)
        *_why = why;
    return read;
}
