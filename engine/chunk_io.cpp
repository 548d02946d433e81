#include "engine/chunk_io.h"

#include <bit>

#include "base/byte_reader.h"

namespace
{
// A bounded reader over the whole image, standing at the image's position.
byte_reader_c ReaderAt(const ifs_file_c& _file)
{
    byte_reader_c reader(_file.GetName().c_str(), _file.GetData(), _file.GetSize());
    reader.SeekTo(_file.GetPosition());
    return reader;
}

// The aligned 32-bit word at the position; the reader stands behind it.
std::uint32_t ReadWord(byte_reader_c& _reader)
{
    _reader.Align(4);
    return _reader.U32Le();
}

// Throws unless the length word of a string or block at the position and its body of
// _length + _extra bytes fit in what is left.
void RequireLengthPrefixed(const ifs_file_c& _file, std::uint32_t _extra)
{
    byte_reader_c reader = ReaderAt(_file);
    const std::uint32_t length = ReadWord(reader);
    if (length > 0)
        reader.Require(static_cast<std::uint64_t>(length) + _extra);
}

// Reads one aligned word through the bounded reader and moves the image behind it.
std::uint32_t TakeWord(ifs_file_c& _file)
{
    byte_reader_c reader = ReaderAt(_file);
    const std::uint32_t value = ReadWord(reader);
    _file.Seek(static_cast<int>(reader.GetPosition()), 0);
    return value;
}
} // namespace

void ThrowUnexpectedEnd(const ifs_file_c& _file)
{
    throw file_error_c(_file.GetName().c_str(), "Unexpected end of file!");
}

void ReadChecked(ifs_file_c& _file, std::uint8_t& _value)
{
    byte_reader_c reader = ReaderAt(_file);
    _value = reader.U8();
    _file.Seek(1, 1);
}

void ReadChecked(ifs_file_c& _file, std::uint32_t& _value)
{
    _value = TakeWord(_file);
}

void ReadChecked(ifs_file_c& _file, std::int32_t& _value)
{
    _value = static_cast<std::int32_t>(TakeWord(_file));
}

void ReadChecked(ifs_file_c& _file, float& _value)
{
    _value = std::bit_cast<float>(TakeWord(_file));
}

void ReadChecked(ifs_file_c& _file, vector3_c& _vector)
{
    ReadChecked(_file, _vector.x);
    ReadChecked(_file, _vector.y);
    ReadChecked(_file, _vector.z);
}

void WriteVector3(ofs_file_c& _file, const vector3_c& _vector)
{
    _file << _vector.x << _vector.y << _vector.z;
}

void ReadChecked(ifs_file_c& _file, string_c& _string)
{
    // A string carries a NUL after its characters.
    RequireLengthPrefixed(_file, 1);
    _file >> _string;
}

void ReadChecked(ifs_file_c& _file, ifs_file_c& _block)
{
    RequireLengthPrefixed(_file, 0);
    _file >> _block;
}

bool ReadCheckedFlag(ifs_file_c& _file)
{
    std::uint8_t value = 0;
    ReadChecked(_file, value);
    return value != 0;
}

bool PeekTag(const ifs_file_c& _file, std::uint32_t& _tag)
{
    const std::uint8_t* word = _file.PeekDword();
    if (!word)
        return false;
    _tag = LoadU32Le(word);
    return true;
}

void WriteChunk(ofs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, const ofs_file_c& _body)
{
    _file << _tag << _version << _body;
}

bool OpenChunk(ifs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, ifs_file_c& _body)
{
    // Tag and version are looked at on a copy before anything is consumed, so that a chunk of
    // another tag or version leaves the stream as it found it.
    byte_reader_c reader = ReaderAt(_file);
    reader.Align(4);
    if (!reader.Has(4) || reader.U32Le() != _tag)
        return false;
    if (reader.U32Le() != _version)
        return false;
    _file.Seek(static_cast<int>(reader.GetPosition()), 0);
    ReadChecked(_file, _body);
    return true;
}
