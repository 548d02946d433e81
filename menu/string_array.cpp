#include "menu/string_array.h"

#include <cstdio>
#include <cstring>

#include "platform/win/win_crt.h"

string_array_c::~string_array_c()
{
    delete[] elements;
}

string_c& string_array_c::PushBack(const string_c& _string)
{
    if (count == capacity)
        Reserve(capacity == 0 ? 1 : capacity * 2);
    elements[count] = _string;
    return elements[count++];
}

void string_array_c::Reserve(std::uint32_t _count)
{
    if (_count < count)
        _count = count;
    if (_count <= capacity)
        return;
    string_c* grown = new string_c[_count];
    for (std::uint32_t i = 0; i < count; ++i)
        grown[i] = elements[i];
    delete[] elements;
    elements = grown;
    capacity = _count;
}

void string_array_c::Clear()
{
    for (std::uint32_t i = 0; i < count; ++i)
        elements[i].Clear();
    count = 0;
}

namespace
{
bool IsBlank(char _c)
{
    return _c == ' ' || _c == '\t' || _c == '\r' || _c == '\n';
}
} // namespace

void ReadStringTable(string_array_c& _table, const char* _file_name)
{
    _table.Clear();
    std::FILE* file = win::fopen(_file_name, "rt");
    if (file == nullptr)
        return;
    // 255 characters of a line and its terminator; the rest of a longer line comes with the next read.
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        char* begin = line;
        while (IsBlank(*begin))
            ++begin;
        char* end = begin + std::strlen(begin);
        while (end > begin && IsBlank(end[-1]))
            --end;
        if (end == begin)
            continue;
        *end = '\0';
        _table.PushBack(string_c(begin));
    }
    std::fclose(file);
}
