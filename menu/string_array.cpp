#include "menu/string_array.h"

#include <cerrno>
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

// The reason of the failure just seen, never 0: a caller told 0 would take the file as read.
int Failure()
{
    return errno != 0 ? errno : EIO;
}
} // namespace

int ReadStringTable(string_array_c& _table, const char* _file_name)
{
    _table.Clear();
    _table.SetFileName(_file_name);
    std::FILE* file = win::fopen(_file_name, "rt");
    if (file == nullptr)
        return Failure();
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
    // A folder may open and fail only at its first read; so does a file on a failing disk.
    const int error = std::ferror(file) != 0 ? Failure() : 0;
    std::fclose(file);
    return error;
}

string_c DescribeStringTable(const string_array_c* _table)
{
    if (_table == nullptr || _table->GetFileName().IsEmpty())
        return string_c("(no string table file was read: 0 strings)");
    const std::uint32_t count = _table->GetCount();
    return string_c::Format("(string table \"%s\" holds %u string%s)", _table->GetFileName().c_str(), count,
                            count == 1 ? "" : "s");
}
