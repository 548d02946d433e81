// Helpers of the engine tests: expected byte layouts written out field by field, input images
// served from memory, and the checks that chunk readers fail cleanly on cut data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "base/file.h"
#include "base/maths.h"
#include "base/tests/file_test_support.h"
#include "engine/graph.h"

// Builds an expected stream by hand: each call appends one item at the current position, with the
// padding written out explicitly where the layout needs it.
class layout_c
{
public:
    layout_c& U8(int _value)
    {
        bytes.push_back(static_cast<std::uint8_t>(_value));
        return *this;
    }
    layout_c& U32(std::uint32_t _value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(_value >> shift));
        return *this;
    }
    layout_c& F32(float _value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &_value, sizeof(bits));
        return U32(bits);
    }
    layout_c& Text(const char* _text)
    {
        for (const char* c = _text; *c; ++c)
            U8(*c);
        return *this;
    }
    layout_c& Pad(int _count)
    {
        for (int i = 0; i < _count; ++i)
            U8(0);
        return *this;
    }
    layout_c& Append(const bytes_t& _bytes)
    {
        bytes.insert(bytes.end(), _bytes.begin(), _bytes.end());
        return *this;
    }

    bytes_t bytes;
};

// A chunk of the engine's framing: the tag's characters, the version, the block length and the body.
inline bytes_t ChunkLayout(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    layout_c chunk;
    chunk.Text(_tag).U32(_version).U32(static_cast<std::uint32_t>(_body.size())).Append(_body);
    return chunk.bytes;
}

// The start of an item's body: the name with its NUL and padding, then the transform record with
// every field at its default but the start time.
inline layout_c& ItemHeadLayout(layout_c& _body, const char* _name, float _start_time = 0.0f)
{
    const std::size_t length = std::strlen(_name);
    _body.U32(static_cast<std::uint32_t>(length)).Text(_name).U8(0);
    _body.Pad(static_cast<int>((4 - (length + 1) % 4) % 4));
    _body.U32(0);               // no envelopes
    _body.F32(0).F32(0).F32(0); // position
    _body.F32(0).F32(0).F32(0); // rotation
    _body.F32(1).F32(1).F32(1); // scale
    _body.F32(0).F32(0).F32(0); // pivot position
    _body.U8(0).Pad(3);         // pivot position not set
    _body.F32(0).F32(0).F32(0); // pivot rotation
    _body.U8(0).Pad(3);         // pivot rotation not set
    _body.F32(_start_time);     // start time
    return _body;
}

inline std::string Hex(const bytes_t& _bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : _bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
        text += ' ';
    }
    return text;
}

// A memory file system holding one image at a time, opened as an input file.
class input_images_c
{
public:
    std::unique_ptr<ifs_file_c> Open(const bytes_t& _bytes, const char* _name = "image.bin")
    {
        system.files[_name] = _bytes;
        return std::make_unique<ifs_file_c>(_name);
    }

    memory_file_system_c system;
};

// An input image of a stream's bytes, read from the start.
struct input_stream_c
{
    explicit input_stream_c(const bytes_t& _bytes, const char* _name = "stream.bin")
    {
        system.files[_name] = _bytes;
        file = std::make_unique<ifs_file_c>(_name);
    }

    memory_file_system_c system;
    std::unique_ptr<ifs_file_c> file;
};

// Reads _bytes through the reader (ifs_file_c& -> an owned pointer), which must throw file_error_c
// "Unexpected end of file!".
template <class READ> void ExpectReadCutShort(const bytes_t& _bytes, const std::string& _what, READ _read)
{
    input_stream_c input(_bytes);
    try
    {
        std::unique_ptr<std::remove_pointer_t<decltype(_read(*input.file))>> object(_read(*input.file));
        ADD_FAILURE() << _what << ": read without error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Unexpected end of file!") << _what;
    }
}

// Reads the chunk cut short at every size after its tag, and the chunk with its block's first
// _fixed_size bytes (the fields before any sub-chunks) cut short at every size, through the reader;
// each must throw file_error_c "Unexpected end of file!".
template <class READ>
void ExpectCutShortChunksFail(const char* _tag, std::uint32_t _version, const bytes_t& _body,
                              std::size_t _fixed_size, READ _read)
{
    const bytes_t whole = ChunkLayout(_tag, _version, _body);
    for (std::size_t size = 4; size < whole.size(); ++size)
        ExpectReadCutShort(bytes_t(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)),
                           "chunk cut at " + std::to_string(size), _read);
    for (std::size_t size = 0; size < _fixed_size; ++size)
        ExpectReadCutShort(
            ChunkLayout(_tag, _version,
                        bytes_t(_body.begin(), _body.begin() + static_cast<std::ptrdiff_t>(size))),
            "body cut at " + std::to_string(size), _read);
}

// A chunk of another tag or another version, or too short to hold a tag, is left unread: the reader
// gives null and the stream stays at its start.
template <class READ> void ExpectLeftUnread(const bytes_t& _bytes, READ _read)
{
    input_stream_c input(_bytes);
    EXPECT_EQ(_read(*input.file), nullptr) << Hex(_bytes);
    EXPECT_EQ(input.file->GetPosition(), 0u) << Hex(_bytes);
}

// _p carried by the 4x3 matrix as a point.
inline vector3_c ApplyPoint(const matrix4x3_c& _m, const vector3_c& _p)
{
    return {_p.x * _m[0][0] + _p.y * _m[1][0] + _p.z * _m[2][0] + _m[3][0],
            _p.x * _m[0][1] + _p.y * _m[1][1] + _p.z * _m[2][1] + _m[3][1],
            _p.x * _m[0][2] + _p.y * _m[1][2] + _p.z * _m[2][2] + _m[3][2]};
}

inline void ExpectVectorNear(const vector3_c& _actual, const vector3_c& _expected, const std::string& _what,
                             float _tolerance = 1e-5f)
{
    EXPECT_NEAR(_actual.x, _expected.x, _tolerance) << _what;
    EXPECT_NEAR(_actual.y, _expected.y, _tolerance) << _what;
    EXPECT_NEAR(_actual.z, _expected.z, _tolerance) << _what;
}

// A plain entity standing for a target or parent at a fixed world matrix.
class fixed_entity_c : public entity_c
{
public:
    explicit fixed_entity_c(const vector3_c& _position, bool _uniform = true) : uniform(_uniform)
    {
        TranslationMatrix4x3(matrix, _position);
    }
    void UpdateTransform(entity_c*) override {}
    const matrix4x3_c& GetWorldMatrix() const override { return matrix; }
    bool GetMatrixFlag() const override { return uniform; }

    matrix4x3_c matrix;
    bool uniform;
};
