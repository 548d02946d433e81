#include "engine/chunk_io.h"

namespace
{
std::uint32_t LoadDword(const std::uint8_t* _bytes)
{
    return static_cast<std::uint32_t>(_bytes[0]) | static_cast<std::uint32_t>(_bytes[1]) << 8 |
           static_cast<std::uint32_t>(_bytes[2]) << 16 | static_cast<std::uint32_t>(_bytes[3]) << 24;
}

// The length word of a string or block at the position, when its body of _length + _extra bytes
// fits in what is left after the word.
bool PeekLength(const ifs_file_c& _file, std::uint32_t _extra, std::uint32_t& _length)
{
    const std::uint8_t* word = _file.PeekDword();
    if (!word)
        return false;
    _length = LoadDword(word);
    std::uint64_t end = static_cast<std::uint64_t>(word - _file.GetData()) + 4;
    if (_length > 0)
        end += static_cast<std::uint64_t>(_length) + _extra;
    return end <= _file.GetSize();
}
} // namespace

void ThrowUnexpectedEnd(const ifs_file_c& _file)
{
    throw file_error_c(_file.GetName().c_str(), "Unexpected end of file!");
}

void ReadChecked(ifs_file_c& _file, std::uint8_t& _value)
{
    if (!_file.PeekByte())
        ThrowUnexpectedEnd(_file);
    _file >> _value;
}

void ReadChecked(ifs_file_c& _file, std::uint32_t& _value)
{
    if (!_file.PeekDword())
        ThrowUnexpectedEnd(_file);
    _file >> _value;
}

void ReadChecked(ifs_file_c& _file, std::int32_t& _value)
{
    if (!_file.PeekDword())
        ThrowUnexpectedEnd(_file);
    _file >> _value;
}

void ReadChecked(ifs_file_c& _file, float& _value)
{
    if (!_file.PeekDword())
        ThrowUnexpectedEnd(_file);
    _file >> _value;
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
    std::uint32_t length = 0;
    // A string carries a NUL after its characters.
    if (!PeekLength(_file, 1, length))
        ThrowUnexpectedEnd(_file);
    _file >> _string;
}

void ReadChecked(ifs_file_c& _file, ifs_file_c& _block)
{
    std::uint32_t length = 0;
    if (!PeekLength(_file, 0, length))
        ThrowUnexpectedEnd(_file);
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
    _tag = LoadDword(word);
    return true;
}

void WriteChunk(ofs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, const ofs_file_c& _body)
{
    _file << _tag << _version << _body;
}

bool OpenChunk(ifs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, ifs_file_c& _body)
{
    const std::uint8_t* word = _file.PeekDword();
    if (!word || LoadDword(word) != _tag)
        return false;
    // The version is looked at before anything is consumed, so that a chunk of another version
    // leaves the stream as it found it.
    std::uint64_t version_at = static_cast<std::uint64_t>(word - _file.GetData()) + 4;
    if (version_at + 4 > _file.GetSize())
        ThrowUnexpectedEnd(_file);
    if (LoadDword(_file.GetData() + version_at) != _version)
        return false;
    std::uint32_t tag = 0;
    std::uint32_t version = 0;
    _file >> tag >> version;
    ReadChecked(_file, _body);
    return true;
}
