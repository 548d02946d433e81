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
    // The file the entries were last read from (empty when none was), so that a message about an
    // entry the table lacks can say which file lacks it.
    const string_c& GetFileName() const { return fileName; }
    void SetFileName(const char* _file_name) { fileName = _file_name ? _file_name : ""; }

private:
    string_c* elements = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    string_c fileName;
};

// Replaces the table's entries with the lines of a text file, each trimmed of leading and trailing
// blanks (spaces, tabs, carriage returns); lines left empty take no index. Lines longer than 255
// characters are split. A file that cannot be opened, or a read failure, ends the reading: the
// table keeps what was read (nothing, for a missing file). The table remembers the file's name.
// Returns 0 when the file was read to its end, else the errno of the failure (never 0), which the
// caller tells: the table alone cannot say what a page does without its texts.
int ReadStringTable(string_array_c& _table, const char* _file_name);

// What a message about an index the table lacks adds after its own text: the table's file and how
// many entries it holds, e.g. (string table "menu\teksty.txt" holds 2 strings). A null table is
// one that was never read.
string_c DescribeStringTable(const string_array_c* _table);
