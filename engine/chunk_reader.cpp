/*
 * Walks chunks without copying their bytes: NextChunk gives the unread part of the body to the
 * child's ReadHeader, then skips what that consumed, so repeated calls step from sibling to
 * sibling.
 */
#include "engine/chunk_reader.h"

void chunk_reader_c::ReadHeader(const char* _file_name, const std::uint8_t* _bytes, std::uint32_t _available,
                                std::uint32_t& _consumed, int _width)
{
    // Emptied before any check, so both early returns leave the empty view and nothing consumed.
    id = 0;
    body = byte_reader_c(_file_name, nullptr, 0);
    _consumed = 0;

    const std::uint32_t width = _width == 4 ? 4 : 2;
    const std::uint32_t header = 4 + width;
    if (!_bytes || _available < header)
        return;

    byte_reader_c reader(_file_name, _bytes, _available);
    const std::uint32_t chunk_id = reader.Tag();
    const std::uint32_t size = width == 4 ? reader.U32Be() : reader.U16Be();

    // Counted in 64 bits: a size near 4 GiB must not wrap around and look small.
    const std::uint64_t occupied = std::uint64_t(header) + size + (size & 1);
    if (occupied > _available)
        return;

    id = chunk_id;
    // The pad byte stays outside the body: with a 4-byte width, a size of 5 consumes 8 + 5 + 1 =
    // 14 bytes but gives a body of 5.
    body = byte_reader_c(_file_name, _bytes + header, size);
    _consumed = static_cast<std::uint32_t>(occupied);
}

void chunk_reader_c::NextChunk(chunk_reader_c& _child, int _width)
{
    std::uint32_t consumed = 0;
    _child.ReadHeader(GetFileName(), body.Peek(0), body.GetRemaining(), consumed, _width);
    body.Skip(consumed);
}
