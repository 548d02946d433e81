// Helpers of the vertex, primitive-set and geometry tests: read back what an output file holds
// through an in-memory file system, and spell expected stream bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/tests/file_test_support.h"

// An input image over the given bytes.
struct stream_image_c
{
    explicit stream_image_c(const bytes_t& _bytes)
    {
        system.files["stream.bin"] = _bytes;
        file = std::make_unique<ifs_file_c>("stream.bin");
    }
    explicit stream_image_c(const ofs_file_c& _output) : stream_image_c(Contents(_output)) {}

    memory_file_system_c system;
    std::unique_ptr<ifs_file_c> file;
};

// Expected stream bytes, appended item by item in little-endian order.
struct expected_bytes_c
{
    expected_bytes_c& Byte(std::uint8_t _value)
    {
        bytes.push_back(_value);
        return *this;
    }
    expected_bytes_c& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    expected_bytes_c& Word(std::uint32_t _value)
    {
        Pad();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(_value >> (8 * i)));
        return *this;
    }
    expected_bytes_c& Float(float _value)
    {
        std::uint32_t word;
        std::memcpy(&word, &_value, sizeof(word));
        return Word(word);
    }
    expected_bytes_c& Text(const char* _text)
    {
        const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(_text));
        Word(length);
        if (length == 0)
            return *this;
        for (std::uint32_t i = 0; i <= length; ++i)
            bytes.push_back(static_cast<std::uint8_t>(_text[i]));
        return *this;
    }

    bytes_t bytes;
};
