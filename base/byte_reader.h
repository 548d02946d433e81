// The one reader of fixed-width binary fields. Every binary format the program reads (the
// native chunk files, bitmaps, IFF objects, 3D Studio files) decodes its fields here, over a byte
// span held in memory with a read limit. A read that would pass the limit reads nothing and
// throws file_error_c ("Unexpected end of file!") naming the file; nested chunks are read through
// sub-readers whose limit is the chunk's end, so a chunk can never read its neighbour's bytes.
//
// Counts read from a file are checked against the bytes that remain (Require) before anything is
// allocated for them, so that a damaged count cannot ask for more memory than the file could fill.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// A four-character tag as one 32-bit value: the characters in file order, the first in the low
// eight bits, which is how the four bytes read as a little-endian word (and how Tag reads them):
// MakeTag("GEOM") == 'G' | 'E' << 8 | 'O' << 16 | 'M' << 24.
constexpr std::uint32_t MakeTag(const char (&_tag)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[3])) << 24;
}

static_assert(MakeTag("GEOM") == 0x4D4F4547u);

// ---- Fields at a place known to hold them ----------------------------------------------------------

inline std::uint16_t LoadU16Le(const std::uint8_t* _bytes)
{
    return static_cast<std::uint16_t>(_bytes[0] | _bytes[1] << 8);
}

inline std::uint16_t LoadU16Be(const std::uint8_t* _bytes)
{
    return static_cast<std::uint16_t>(_bytes[0] << 8 | _bytes[1]);
}

inline std::uint32_t LoadU32Le(const std::uint8_t* _bytes)
{
    return static_cast<std::uint32_t>(_bytes[0]) | static_cast<std::uint32_t>(_bytes[1]) << 8 |
           static_cast<std::uint32_t>(_bytes[2]) << 16 | static_cast<std::uint32_t>(_bytes[3]) << 24;
}

inline std::uint32_t LoadU32Be(const std::uint8_t* _bytes)
{
    return static_cast<std::uint32_t>(_bytes[0]) << 24 | static_cast<std::uint32_t>(_bytes[1]) << 16 |
           static_cast<std::uint32_t>(_bytes[2]) << 8 | static_cast<std::uint32_t>(_bytes[3]);
}

inline void StoreU16Le(std::uint8_t* _bytes, std::uint16_t _value)
{
    _bytes[0] = static_cast<std::uint8_t>(_value);
    _bytes[1] = static_cast<std::uint8_t>(_value >> 8);
}

inline void StoreU32Le(std::uint8_t* _bytes, std::uint32_t _value)
{
    _bytes[0] = static_cast<std::uint8_t>(_value);
    _bytes[1] = static_cast<std::uint8_t>(_value >> 8);
    _bytes[2] = static_cast<std::uint8_t>(_value >> 16);
    _bytes[3] = static_cast<std::uint8_t>(_value >> 24);
}

// ---- The bounded reader ----------------------------------------------------------------------------

class byte_reader_c
{
public:
    byte_reader_c() = default;
    // Reads _size bytes from _bytes; errors name _file_name, which must outlive the reader.
    byte_reader_c(const char* _file_name, const std::uint8_t* _bytes, std::uint32_t _size)
        : file_name(_file_name), data(_bytes), size(_bytes ? _size : 0)
    {
    }

    std::uint8_t U8() { return *Take(1); }
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::uint16_t U16Le() { return LoadU16Le(Take(2)); }
    std::uint16_t U16Be() { return LoadU16Be(Take(2)); }
    std::int16_t I16Le() { return static_cast<std::int16_t>(U16Le()); }
    std::int16_t I16Be() { return static_cast<std::int16_t>(U16Be()); }
    std::uint32_t U32Le() { return LoadU32Le(Take(4)); }
    std::uint32_t U32Be() { return LoadU32Be(Take(4)); }
    std::int32_t I32Le() { return static_cast<std::int32_t>(U32Le()); }
    std::int32_t I32Be() { return static_cast<std::int32_t>(U32Be()); }
    float F32Le() { return std::bit_cast<float>(U32Le()); }
    float F32Be() { return std::bit_cast<float>(U32Be()); }
    // Four characters in file order, comparable with MakeTag values.
    std::uint32_t Tag() { return U32Le(); }

    // The next _count bytes, moved past.
    const std::uint8_t* Take(std::uint32_t _count)
    {
        if (_count > size - position)
            ThrowUnexpectedEnd();
        const std::uint8_t* taken = data + position;
        position += _count;
        return taken;
    }
    void Skip(std::uint32_t _count) { Take(_count); }
    // A reader of the next _count bytes alone (a nested chunk's body); this one moves past them.
    byte_reader_c Sub(std::uint32_t _count)
    {
        const std::uint8_t* bytes = Take(_count);
        return byte_reader_c(file_name, bytes, _count);
    }
    // Moves to the next multiple of _alignment (a power of two) counted from the span's start;
    // at the limit when that lies past it.
    void Align(std::uint32_t _alignment);
    // Throws unless _count items of _item_size bytes each are left; a count read from the file is
    // checked so before anything is allocated for it.
    void Require(std::uint64_t _count, std::uint64_t _item_size = 1) const
    {
        if (_item_size != 0 && _count > (size - position) / _item_size)
            ThrowUnexpectedEnd();
    }
    // Whether _count more bytes are there, without reading them.
    bool Has(std::uint32_t _count) const { return _count <= size - position; }
    // The next _count bytes without moving, or null when fewer are left.
    const std::uint8_t* Peek(std::uint32_t _count) const { return Has(_count) ? data + position : nullptr; }

    // Moves to _position (clamped to the limit).
    void SeekTo(std::uint32_t _position) { position = _position < size ? _position : size; }
    void Rewind() { position = 0; }

    [[noreturn]] void ThrowUnexpectedEnd() const;
    // Throws file_error_c with _message naming this reader's file.
    [[noreturn]] void Fail(const char* _message) const;

    const char* GetFileName() const { return file_name; }
    const std::uint8_t* GetData() const { return data; }
    const std::uint8_t* GetCursor() const { return data + position; }
    std::uint32_t GetSize() const { return size; }
    std::uint32_t GetPosition() const { return position; }
    std::uint32_t GetRemaining() const { return size - position; }
    bool IsAtEnd() const { return position >= size; }

private:
    const char* file_name = nullptr;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t position = 0;
};
