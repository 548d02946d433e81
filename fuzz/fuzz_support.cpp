#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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
    std::vector<bytes_t> parts(1);
    std::size_t i = 0;
    while (i < _size)
    {
        if (_size - i >= separator_size && std::memcmp(_data + i, separator, separator_size) == 0)
        {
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

namespace
{
void RemoveFuzzFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(FuzzFolder(), ignored);
}
} // namespace

const std::string& FuzzFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/tovrane_fuzz_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    // The folder goes with the process; registered after the name, so run before it is destroyed.
    static const bool removed_at_exit = std::atexit(RemoveFuzzFolder) == 0;
    (void)removed_at_exit;
    return folder;
}

std::string WriteFuzzDiskFile(const std::string& _name, const std::uint8_t* _data, std::size_t _size)
{
    const std::string path = FuzzFolder() + "/" + _name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(_data), static_cast<std::streamsize>(_size));
    if (!out)
        std::abort();
    return path;
}

fuzz_folder_scope_c::fuzz_folder_scope_c() : before(std::filesystem::current_path().string())
{
    std::filesystem::current_path(FuzzFolder());
}

fuzz_folder_scope_c::~fuzz_folder_scope_c()
{
    std::filesystem::current_path(before);
}
