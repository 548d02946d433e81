// A menu page's string table: the texts its script refers to by index.
#pragma once

#include <cstdint>

#include "base/string.h"

class string_array_c
{
public:
    string_array_c() = default;
    string_array_c(const string_array_c&) = delete;
    string_array_c& operator=(const string_array_c&) = delete;
    ~string_array_c();

    // Appends a copy; a full array first doubles its capacity (1 when it had none).
    string_c& PushBack(const string_c& _string);
    // Grows the storage to _count elements (never below the count); never shrinks it.
    void Reserve(std::uint32_t _count);
    // Empties every element and sets the count to 0; the storage stays.
    void Clear();

    std::uint32_t GetCount() const { return count; }
    std::uint32_t GetCapacity() const { return capacity; }
    bool IsValidIndex(std::int32_t _index) const { return _index >= 0 && std::uint32_t(_index) < count; }
    string_c& operator[](std::uint32_t _index) { return elements[_index]; }
    const string_c& operator[](std::uint32_t _index) const { return elements[_index]; }
    // The text at _index, or null when the index is outside the table.
    const char* FindText(std::int32_t _index) const
    {
        return IsValidIndex(_index) ? elements[_index].c_str() : nullptr;
    }

private:
    string_c* elements = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
};

// Replaces the table's entries with the lines of a text file, each trimmed of leading and trailing
// blanks (spaces, tabs, carriage returns); lines left empty take no index. Lines longer than 255
// characters are split. A file that cannot be opened, or a read failure, ends the reading: the
// table keeps what was read (nothing, for a missing file).
void ReadStringTable(string_array_c& _table, const char* _file_name);
