// A view of one chunk of an IFF-style file that is held whole in memory: a four-character
// identifier, a big-endian size and a body read from the front through a bounded byte reader
// whose limit is the chunk's end. The object readers derive from it.
//
// Chunks are padded to an even length: a chunk of odd size is followed by one pad byte that
// belongs to it. A header that is cut short or a size that runs past the bytes at hand gives
// an empty view (identifier 0), which is also how the end of a body shows; only the body's reads
// report a short body as an error.
#pragma once

#include <cstdint>

#include "base/byte_reader.h"

class chunk_reader_c
{
public:
    chunk_reader_c() = default;

    // Frames the chunk at _bytes; _width is the size field's width (4 for a 32-bit size, any
    // other value for a 16-bit size). _consumed receives the bytes the chunk occupies with its
    // header and pad byte, or 0 when the view is empty.
    void ReadHeader(const char* _file_name, const std::uint8_t* _bytes, std::uint32_t _available,
                    std::uint32_t& _consumed, int _width);
    void Rewind() { body.Rewind(); }
    // Frames the next chunk of the body; an empty child marks the end of the body and moves
    // nothing.
    void NextChunk(chunk_reader_c& _child, int _width);
    // The next _count body bytes; throws file_error_c ("Unexpected end of file!") and moves
    // nothing when fewer are left.
    const std::uint8_t* Take(std::uint32_t _count) { return body.Take(_count); }
    // The body's bounded reader, at the cursor; every field of the body is read through it.
    byte_reader_c& Body() { return body; }

    const char* GetFileName() const { return body.GetFileName(); }
    std::uint32_t GetId() const { return id; }
    const std::uint8_t* GetData() const { return body.GetData(); }
    std::uint32_t GetSize() const { return body.GetSize(); }
    const std::uint8_t* GetCursor() const { return body.GetCursor(); }
    std::uint32_t GetRemaining() const { return body.GetRemaining(); }

protected:
    std::uint32_t id = 0;
    byte_reader_c body;
};
