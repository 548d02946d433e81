/*
 * Streams vertex formats and vertices field by field, compares them, and names the sides of a
 * triangle. The readers rest on ReadItem, which tells success from the movement of the stream
 * position; those above it join the results with the failures so far and still try each later
 * field. The format decides which parts of a vertex pass through the stream, so a vertex has to be
 * read with the format it was written with, or the fields shift against each other.
 */
#include "engine/vertex.h"

#include <cstring>
#include <stdexcept>

#include "base/file.h"
#include "engine/chunk_io.h"

namespace
{
// Every item of the stream that fits moves the read position by at least one byte, and one that
// does not fit leaves it where it was; so a read succeeded exactly when the position moved.
template <class T> bool ReadItem(ifs_file_c& _file, T& _value)
{
    const std::uint32_t before = _file.GetPosition();
    _file >> _value;
    return _file.GetPosition() != before;
}

bool ReadFlag(ifs_file_c& _file, bool& _flag)
{
    // Starts from the current flag, so a byte that does not fit in the stream leaves the flag as
    // it was. Any byte but 0 reads as true.
    std::uint8_t byte = _flag ? 1 : 0;
    const bool read = ReadItem(_file, byte);
    _flag = byte != 0;
    return read;
}

bool ReadVector3(ifs_file_c& _file, vector3_c& _v)
{
    // Each component is read even after a failure, as the stream's own rule would have it.
    bool read = ReadItem(_file, _v.x);
    // The call stands left of the && so that it runs whatever came before; with the operands
    // swapped, a first failure would skip the later reads. The other readers keep the same order.
    read = ReadItem(_file, _v.y) && read;
    read = ReadItem(_file, _v.z) && read;
    return read;
}

std::uint32_t MatrixIndexWord(const std::uint8_t (&_indices)[vertex_c::kMaxMatrixIndices])
{
    // Copying the four bytes into one word lets operator== compare them in a single step without
    // an unaligned access. The value depends on the machine's byte order, so it serves for
    // comparing only and not for storing.
    std::uint32_t word;
    std::memcpy(&word, _indices, sizeof(word));
    return word;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// vertex_format_c

vertex_format_c::vertex_format_c()
    : hasPosition(false), blendWeightCount(0), matrixIndexCount(0), hasNormal(false), hasColor(false),
      texCoordSetCount(0)
{
}

vertex_format_c::vertex_format_c(bool _has_position, std::uint32_t _blend_weight_count,
                                 std::uint32_t _matrix_index_count, bool _has_normal, bool _has_color,
                                 std::uint32_t _tex_coord_set_count)
    : hasPosition(_has_position), blendWeightCount(_blend_weight_count),
      matrixIndexCount(_matrix_index_count), hasNormal(_has_normal), hasColor(_has_color),
      texCoordSetCount(_tex_coord_set_count)
{
}

bool vertex_format_c::IsValid() const
{
    if (blendWeightCount > 3 || matrixIndexCount > 4 || texCoordSetCount > 3)
        return false;
    // Weights may stand without indices, but indices need their exact number of weights: 3 weights
    // with 4 indices pass, as does 0 with 1, while 3 with 3 fail.
    return matrixIndexCount == 0 || matrixIndexCount == blendWeightCount + 1;
}

bool vertex_format_c::FitsRecord() const
{
    // Looks at the array sizes alone and so accepts more than IsValid: 2 weights with 1 index fit
    // the record but are not a valid format. The loops in vertex_c::Write and Read stay inside
    // their arrays because of this test.
    return blendWeightCount <= vertex_c::kMaxBlendWeights &&
           matrixIndexCount <= vertex_c::kMaxMatrixIndices && texCoordSetCount <= vertex_c::kMaxTexCoordSets;
}

bool vertex_format_c::operator==(const vertex_format_c& _format) const
{
    return hasPosition == _format.hasPosition && blendWeightCount == _format.blendWeightCount &&
           matrixIndexCount == _format.matrixIndexCount && hasNormal == _format.hasNormal &&
           hasColor == _format.hasColor && texCoordSetCount == _format.texCoordSetCount;
}

void vertex_format_c::Write(ofs_file_c& _file) const
{
    _file << static_cast<std::uint8_t>(hasPosition ? 1 : 0) << blendWeightCount << matrixIndexCount
          << static_cast<std::uint8_t>(hasNormal ? 1 : 0) << static_cast<std::uint8_t>(hasColor ? 1 : 0)
          << texCoordSetCount;
}

bool vertex_format_c::Read(ifs_file_c& _file)
{
    // The result speaks of the stream only. A weight count of 9 is read with success; FitsRecord
    // or IsValid has to tell whether the format can be used.
    bool read = ReadFlag(_file, hasPosition);
    read = ReadItem(_file, blendWeightCount) && read;
    read = ReadItem(_file, matrixIndexCount) && read;
    read = ReadFlag(_file, hasNormal) && read;
    read = ReadFlag(_file, hasColor) && read;
    read = ReadItem(_file, texCoordSetCount) && read;
    return read;
}

// ---------------------------------------------------------------------------------------------
// Texture-coordinate pairs

void WriteTexCoord(ofs_file_c& _file, const vector2_c& _uv)
{
    _file << _uv.x << _uv.y;
}

bool ReadTexCoord(ifs_file_c& _file, vector2_c& _uv)
{
    bool read = ReadItem(_file, _uv.x);
    read = ReadItem(_file, _uv.y) && read;
    return read;
}

// ---------------------------------------------------------------------------------------------
// vertex_c

vertex_c::vertex_c()
    : position{0.0f, 0.0f, 0.0f}, blendWeights{0.0f, 0.0f, 0.0f}, matrixIndices{0, 0, 0, 0}, normal{0.0f,
                                                                                                    0.0f,
                                                                                                    0.0f},
      color(0), texCoords{{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}
{
}

bool vertex_c::operator==(const vertex_c& _vertex) const
{
    // Because of the tolerance, equality does not carry over: x values 0, 1e-7 and 2e-7 match as
    // neighbours, yet the first and the last differ. The result of welding can therefore depend on
    // the order of the vertices.
    if (!Vector3Equal(position, _vertex.position))
        return false;
    for (int i = 0; i < kMaxBlendWeights; ++i)
        if (blendWeights[i] != _vertex.blendWeights[i])
            return false;
    if (MatrixIndexWord(matrixIndices) != MatrixIndexWord(_vertex.matrixIndices))
        return false;
    if (!Vector3Equal(normal, _vertex.normal))
        return false;
    if (color != _vertex.color)
        return false;
    for (int i = 0; i < kMaxTexCoordSets; ++i)
        if (!Vector2Equal(texCoords[i], _vertex.texCoords[i]))
            return false;
    return true;
}

void vertex_c::Write(ofs_file_c& _file, const vertex_format_c& _format) const
{
    // Tested before the first field goes out, so the exception leaves no partial vertex in the
    // stream.
    if (!_format.FitsRecord())
        throw std::invalid_argument("void vertex_c::Write(ofs_file_c&, const vertex_format_c&) const");
    if (_format.hasPosition)
        WriteVector3(_file, position);
    for (std::uint32_t i = 0; i < _format.blendWeightCount; ++i)
        _file << blendWeights[i];
    for (std::uint32_t i = 0; i < _format.matrixIndexCount; ++i)
        _file << matrixIndices[i];
    if (_format.hasNormal)
        WriteVector3(_file, normal);
    if (_format.hasColor)
        _file << color;
    for (std::uint32_t i = 0; i < _format.texCoordSetCount; ++i)
        WriteTexCoord(_file, texCoords[i]);
}

bool vertex_c::Read(ifs_file_c& _file, const vertex_format_c& _format)
{
    if (!_format.FitsRecord())
        throw std::invalid_argument("bool vertex_c::Read(ifs_file_c&, const vertex_format_c&)");
    // Stays true for a format that selects nothing: such a vertex reads with success and takes no
    // bytes.
    bool read = true;
    if (_format.hasPosition)
        read = ReadVector3(_file, position) && read;
    for (std::uint32_t i = 0; i < _format.blendWeightCount; ++i)
        read = ReadItem(_file, blendWeights[i]) && read;
    for (std::uint32_t i = 0; i < _format.matrixIndexCount; ++i)
        read = ReadItem(_file, matrixIndices[i]) && read;
    if (_format.hasNormal)
        read = ReadVector3(_file, normal) && read;
    if (_format.hasColor)
        read = ReadItem(_file, color) && read;
    for (std::uint32_t i = 0; i < _format.texCoordSetCount; ++i)
        read = ReadTexCoord(_file, texCoords[i]) && read;
    return read;
}

// ---------------------------------------------------------------------------------------------
// triangle_c

line_c triangle_c::GetEdge(int _side) const
{
    // In C++ the remainder of a negative number is not positive, hence the added 3 and the second
    // remainder. Side -1 gives -1, then 2, so (c, a); side 4 gives 1, then 4, then 1, so (b, c).
    switch ((_side % 3 + 3) % 3)
    {
    case 0:
        return line_c(a, b);
    case 1:
        return line_c(b, c);
    default:
        return line_c(c, a);
    }
}
