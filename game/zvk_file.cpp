#include "game/zvk_file.h"

#include <cstdio>
#include <cstring>

#include "game/debug_log.h"
#include "platform/win/win_crt.h"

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

namespace
{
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
} // namespace

bool ReadCreatureCounts(const char* _file, creature_counts_c& _counts, debug_log_c* _log)
{
    std::FILE* file = win::fopen(_file, "rt");
    if (!file)
        return false;
    char line[zvk_line_size];
    while (std::fgets(line, sizeof(line), file))
    {
        if (ZvkKeyMatches(line, "FatWalking"))
            ReadCount(line, "FatWalking", _counts.fat_walking, _log);
        else if (ZvkKeyMatches(line, "FatFlying"))
            ReadCount(line, "FatFlying", _counts.fat_flying, _log);
        else if (ZvkKeyMatches(line, "SlimWalking"))
            ReadCount(line, "SlimWalking", _counts.slim_walking, _log);
        else if (ZvkKeyMatches(line, "SlimFlying"))
            ReadCount(line, "SlimFlying", _counts.slim_flying, _log);
    }
    std::fclose(file);
    return true;
}
