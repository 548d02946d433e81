// In-memory file system and writer for the tests and benchmarks: files are served from and
// collected in maps, so the file shell can be exercised without the disk. Constructing either
// makes it current.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"

using bytes_t = std::vector<std::uint8_t>;

inline bytes_t Bytes(std::initializer_list<int> _values)
{
    bytes_t bytes;
    for (int value : _values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

inline bytes_t Bytes(const std::string& _text)
{
    return bytes_t(_text.begin(), _text.end());
}

inline bytes_t Contents(const ofs_file_c& _file)
{
    if (!_file.GetData())
        return {};
    return bytes_t(_file.GetData(), _file.GetData() + _file.GetSize());
}

inline bytes_t Contents(const ifs_file_c& _file)
{
    if (!_file.GetData())
        return {};
    return bytes_t(_file.GetData(), _file.GetData() + _file.GetSize());
}

// Files are keyed by the full path the file shell asks for; Add folds a name the way the shell
// does, so a test can name its files as it opens them.
class memory_file_system_c : public file_system_c
{
public:
    void Add(const std::string& _name, const bytes_t& _bytes)
    {
        files[MakeFullPath(_name.c_str()).c_str()] = _bytes;
    }
    void Add(const std::string& _name, const std::string& _text) { Add(_name, Bytes(_text)); }

    std::uint32_t FileSize(const char* _name) override
    {
        requests.push_back(_name);
        if (out_of_memory.count(_name))
            throw std::bad_alloc();
        return static_cast<std::uint32_t>(Find(_name).size());
    }

    std::uint32_t ReadFile(const char* _name, void* _buffer, std::uint32_t _buffer_size) override
    {
        const bytes_t& bytes = Find(_name);
        if (_buffer_size < bytes.size())
            throw file_error_c(_name, "Out of buffer!");
        if (!bytes.empty())
            std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(_buffer));
        return static_cast<std::uint32_t>(bytes.size());
    }

    std::map<std::string, bytes_t> files;
    // Every name asked for, in order.
    std::vector<std::string> requests;
    // Full paths whose loading fails as if memory had run out.
    std::set<std::string> out_of_memory;

private:
    const bytes_t& Find(const char* _name)
    {
        auto it = files.find(_name);
        if (it == files.end())
            throw file_error_c(_name, "File does not exist!");
        return it->second;
    }
};

class memory_file_writer_c : public file_writer_c
{
public:
    void WriteFile(const char* _name, const void* _data, std::uint32_t _size) override
    {
        if (fail_with)
            throw file_error_c(_name, fail_with);
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(_data);
        files[_name] = _size ? bytes_t(bytes, bytes + _size) : bytes_t();
        ++writes;
    }

    std::map<std::string, bytes_t> files;
    int writes = 0;
    const char* fail_with = nullptr;
};
