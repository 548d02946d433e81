// A view of one chunk of an IFF-style file that is held whole in memory: a four-character
// identifier, a big-endian size and a body handed out from the front. The object readers
// derive from it; turning the body's values around is their business, this class only frames
// chunks and hands out bytes.
//
// Chunks are padded to an even length: a chunk of odd size is followed by one pad byte that
// belongs to it. A header that is cut short or a size that runs past the bytes at hand gives
// an empty view (identifier 0), which is also how the end of a body shows; only Take reports
// a short body as an error.
#pragma once

#include <cstdint>

// The identifier of a chunk as chunk_reader_c::GetId gives it: the four bytes as they stand in
// the file, the first in the low eight bits (their order in memory on this little-endian build).
constexpr std::uint32_t MakeChunkId(const char (&_id)[5])
{
    return std::uint32_t(std::uint8_t(_id[0])) | std::uint32_t(std::uint8_t(_id[1])) << 8 |
           std::uint32_t(std::uint8_t(_id[2])) << 16 | std::uint32_t(std::uint8_t(_id[3])) << 24;
}

class chunk_reader_c
{
public:
    chunk_reader_c();

    // Frames the chunk at _bytes; _width is the size field's width (4 for a 32-bit size, any
    // other value for a 16-bit size). _consumed receives the bytes the chunk occupies with its
    // header and pad byte, or 0 when the view is empty.
    void ReadHeader(const char* _file_name, const std::uint8_t* _bytes, std::uint32_t _available,
                    std::uint32_t& _consumed, int _width);
    void Rewind();
    // Frames the next chunk of the body; an empty child marks the end of the body and moves
    // nothing.
    void NextChunk(chunk_reader_c& _child, int _width);
    // The next _count body bytes; throws file_error_c ("Unexpected end of file!") and moves
    // nothing when fewer are left.
    const std::uint8_t* Take(std::uint32_t _count);

    const char* GetFileName() const { return file_name; }
    std::uint32_t GetId() const { return id; }
    const std::uint8_t* GetData() const { return data; }
    std::uint32_t GetSize() const { return size; }
    const std::uint8_t* GetCursor() const { return cursor; }
    std::uint32_t GetRemaining() const { return remaining; }

protected:
    const char* file_name;
    std::uint32_t id;
    const std::uint8_t* data;
    std::uint32_t size;
    const std::uint8_t* cursor;
    std::uint32_t remaining;
};
