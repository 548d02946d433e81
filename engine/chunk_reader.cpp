#include "engine/chunk_reader.h"

#include "base/file.h"

chunk_reader_c::chunk_reader_c()
    : file_name(nullptr), id(0), data(nullptr), size(0), cursor(nullptr), remaining(0)
{
}

void chunk_reader_c::ReadHeader(const char* _file_name, const std::uint8_t* _bytes, std::uint32_t _available,
                                std::uint32_t& _consumed, int _width)
{
    file_name = _file_name;
    id = 0;
    data = nullptr;
    size = 0;
    cursor = nullptr;
    remaining = 0;
    _consumed = 0;

    const std::uint32_t width = _width == 4 ? 4 : 2;
    const std::uint32_t header = 4 + width;
    if (!_bytes || _available < header)
        return;

    std::uint32_t body = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        body = (body << 8) | _bytes[4 + i];

    // Counted in 64 bits: a size near 4 GiB must not wrap around and look small.
    const std::uint64_t occupied = std::uint64_t(header) + body + (body & 1);
    if (occupied > _available)
        return;

    id = std::uint32_t(_bytes[0]) | std::uint32_t(_bytes[1]) << 8 | std::uint32_t(_bytes[2]) << 16 |
         std::uint32_t(_bytes[3]) << 24;
    data = _bytes + header;
    size = body;
    cursor = data;
    remaining = size;
    _consumed = static_cast<std::uint32_t>(occupied);
}

void chunk_reader_c::Rewind()
{
    cursor = data;
    remaining = size;
}

void chunk_reader_c::NextChunk(chunk_reader_c& _child, int _width)
{
    std::uint32_t consumed = 0;
    _child.ReadHeader(file_name, cursor, remaining, consumed, _width);
    cursor += consumed;
    remaining -= consumed;
}

const std::uint8_t* chunk_reader_c::Take(std::uint32_t _count)
{
    if (_count > remaining)
        throw file_error_c(file_name, "Unexpected end of file!");
    const std::uint8_t* taken = cursor;
    cursor += _count;
    remaining -= _count;
    return taken;
}
