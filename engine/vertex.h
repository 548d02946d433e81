// The engine's one vertex record, the format that says which of its parts a mesh uses, and the
// index records of the point, line and triangle sets.
//
// Every mesh carries the full 68-byte vertex whatever it needs; the format selects the parts that
// the native file stores and that a renderer copies, in record order, into its vertex buffers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/maths.h"
#include "base/vector_helpers.h"

class ifs_file_c;
class ofs_file_c;

class vertex_format_c
{
public:
    // Nothing selected: no position, no weights, no normal, no colour, no coordinates.
    vertex_format_c();
    vertex_format_c(bool _has_position, std::uint32_t _blend_weight_count, std::uint32_t _matrix_index_count,
                    bool _has_normal, bool _has_color, std::uint32_t _tex_coord_set_count);

    // Weights 0..3; matrix indices 0 or exactly one more than the weights; coordinate sets 0..3.
    // A format without a position is allowed.
    bool IsValid() const;
    // True when the counts fit the vertex record, so that the format can be streamed.
    bool FitsRecord() const;

    bool operator==(const vertex_format_c& _format) const;
    bool operator!=(const vertex_format_c& _format) const { return !(*this == _format); }

    // hasPosition as one unaligned byte, the two counts as aligned u32, hasNormal and hasColor as
    // one unaligned byte each, texCoordSetCount as an aligned u32.
    void Write(ofs_file_c& _file) const;
    // The mirror of Write. A field that does not fit in the stream is left as it was; the result
    // is true only when every field was read.
    bool Read(ifs_file_c& _file);

    bool hasPosition;
    std::uint32_t blendWeightCount;
    std::uint32_t matrixIndexCount;
    bool hasNormal;
    bool hasColor;
    std::uint32_t texCoordSetCount;
};

// One texture-coordinate pair: u then v, each an aligned 32-bit float.
void WriteTexCoord(ofs_file_c& _file, const vector2_c& _uv);
bool ReadTexCoord(ifs_file_c& _file, vector2_c& _uv);

class vertex_c
{
public:
    static constexpr int kMaxBlendWeights = 3;
    static constexpr int kMaxMatrixIndices = 4;
    static constexpr int kMaxTexCoordSets = 3;

    // Every field zero.
    vertex_c();

    // Welding equality: positions, normals and texture coordinates within FLT_EPSILON per
    // component; weights, matrix indices and colour exactly. Parts the format does not select
    // take part too, so builders keep them at zero.
    bool operator==(const vertex_c& _vertex) const;
    bool operator!=(const vertex_c& _vertex) const { return !(*this == _vertex); }

    // Only the parts the format selects, in record order: position, weights, matrix indices (one
    // unaligned byte each), normal, colour (aligned u32), coordinate pairs. A format whose counts
    // do not fit the record throws std::invalid_argument.
    void Write(ofs_file_c& _file, const vertex_format_c& _format) const;
    // Fills the same parts and leaves the others as they are; true only when every selected part
    // was in the stream.
    bool Read(ifs_file_c& _file, const vertex_format_c& _format);

    vector3_c position;
    float blendWeights[kMaxBlendWeights];
    std::uint8_t matrixIndices[kMaxMatrixIndices];
    vector3_c normal;
    // 0xAARRGGBB: bytes B, G, R, A in memory.
    std::uint32_t color;
    vector2_c texCoords[kMaxTexCoordSets];
};

static_assert(sizeof(vertex_c) == 68 && std::is_standard_layout_v<vertex_c>);

// Index record of a line set.
struct line_c
{
    line_c() : a(0), b(0) {}
    line_c(std::uint32_t _a, std::uint32_t _b) : a(_a), b(_b) {}

    bool operator==(const line_c& _line) const { return a == _line.a && b == _line.b; }

    std::uint32_t a;
    std::uint32_t b;
};

// Index record of a triangle set.
struct triangle_c
{
    triangle_c() : a(0), b(0), c(0) {}
    triangle_c(std::uint32_t _a, std::uint32_t _b, std::uint32_t _c) : a(_a), b(_b), c(_c) {}

    bool operator==(const triangle_c& _triangle) const
    {
        return a == _triangle.a && b == _triangle.b && c == _triangle.c;
    }

    // Side 0 is (a, b), 1 is (b, c), 2 is (c, a); any other number, negative ones included, is
    // taken modulo 3 first.
    line_c GetEdge(int _side) const;

    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
};

// The index arrays are handed to renderers as packed u32 words.
static_assert(sizeof(line_c) == 2 * sizeof(std::uint32_t) && std::is_standard_layout_v<line_c>);
static_assert(sizeof(triangle_c) == 3 * sizeof(std::uint32_t) && std::is_standard_layout_v<triangle_c>);
