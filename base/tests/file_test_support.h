// In-memory file system and writer for the base tests: files are served from and collected in
// maps, so the file shell can be tested without the disk. Constructing either makes it current.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/file.h"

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

class memory_file_system_c : public file_system_c
{
public:
    std::uint32_t FileSize(const char* _name) override
    {
        requests.push_back(_name);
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
    std::vector<std::string> requests;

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
