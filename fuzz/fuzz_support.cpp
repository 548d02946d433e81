/*
 * Keeps one in-memory file set for the whole process, refills it for each input, and cuts
 * multi-part inputs at their separator lines.
 */
#include "fuzz/fuzz_support.h"

#include <cstring>

memory_file_system_c& FuzzFiles()
{
    static memory_file_system_c files;
    return files;
}

void SetFuzzFile(const char* _name, const std::uint8_t* _data, std::size_t _size)
{
    memory_file_system_c& files = FuzzFiles();
    files.files.clear();
    files.requests.clear();
    files.Add(_name, _size ? bytes_t(_data, _data + _size) : bytes_t());
}

std::unique_ptr<ifs_file_c> OpenFuzzFile(const char* _name, const std::uint8_t* _data, std::size_t _size)
{
    SetFuzzFile(_name, _data, _size);
    return std::make_unique<ifs_file_c>(_name);
}

std::vector<bytes_t> SplitFuzzInput(const std::uint8_t* _data, std::size_t _size)
{
    static const char separator[] = "\n%%\n";
    const std::size_t separator_size = sizeof(separator) - 1;
    // Starting with one part means an empty input still yields parts[0], which FuzzLwsScene takes
    // as the scene.
    std::vector<bytes_t> parts(1);
    std::size_t i = 0;
    while (i < _size)
    {
        if (_size - i >= separator_size && std::memcmp(_data + i, separator, separator_size) == 0)
        {
            // The separator's first newline stays as the end of the part's last line: "a\n%%\nb"
            // gives "a\n" and "b".
            parts.back().push_back('\n');
            parts.emplace_back();
            i += separator_size;
            continue;
        }
        parts.back().push_back(_data[i]);
        ++i;
    }
    return parts;
}
