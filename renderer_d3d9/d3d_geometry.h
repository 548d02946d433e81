// Device geometry: one vertex buffer and one index buffer holding every primitive set of a geometry
// definition, and a table of draw ranges, one per set.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry_def.h"
#include "platform/d3d9/d3d9.h"

class d3d_geometry_c : public geometry_c
{
public:
    // The primitive type of a set that draws nothing.
    static constexpr std::uint32_t kEmptyRange = 0x7FFFFFFF;

    struct range_c
    {
        std::uint32_t type;
        std::uint32_t verticesPerPrimitive;
        std::uint32_t firstVertex;
        std::uint32_t vertexCount;
        std::uint32_t firstPrimitive;
        std::uint32_t primitiveCount;
        std::uint32_t firstIndex;
        // 0 for sets drawn without indices.
        std::uint32_t indexCount;

        bool operator==(const range_c&) const = default;
    };

    // Builds the ranges and the buffers: write-only, dynamic in the default pool for a dynamic
    // definition, else managed; software-processed when asked. Throws d3d_error_c "Could not create
    // vertex buffer!", "Could not fill vertex buffer up!", "Could not create index buffer!" or
    // "Could not fill index buffer up!".
    d3d_geometry_c(IDirect3DDevice9* _device, const char* _name, const geometry_def_c& _definition,
                   bool _software);
    ~d3d_geometry_c() override;

    // Refills a dynamic geometry from a definition of the same format within the counts it was made
    // with; other geometries ignore it. Another format throws std::invalid_argument, more vertices or
    // indices than at creation d3d_error_c.
    void Update(const geometry_def_c& _definition) override;
    // Vertex count x stride + index count x index size.
    std::uint32_t GetMemorySize() const override;

    // Draws range _range from primitive _offset on, at most what the range holds. Nothing without
    // buffers, for a range beyond the table, an empty range or one without primitives left.
    void Draw(std::uint32_t _range, std::uint32_t _offset) const;

    // Bytes of one vertex of a format: position, weights, indices, normal, colour, coordinate pairs.
    static std::uint32_t GetStride(const vertex_format_c& _format);
    // Writes the vertices in the buffer layout of the format.
    static void PackVertices(std::uint8_t* _out, const vertex_c* _vertices, std::size_t _count,
                             const vertex_format_c& _format);

    IDirect3DVertexBuffer9* GetVertexBuffer() const { return vertexBuffer; }
    IDirect3DIndexBuffer9* GetIndexBuffer() const { return indexBuffer; }
    std::uint32_t GetStride() const { return stride; }
    std::uint32_t GetIndexSize() const { return indexSize; }
    std::uint32_t GetVertexCount() const { return vertexCount; }
    std::uint32_t GetIndexCount() const { return indexCount; }
    std::uint32_t GetPrimitiveCount() const { return primitiveCount; }
    const std::vector<range_c>& GetRanges() const { return ranges; }
    const vertex_format_c& GetFormat() const { return format; }

private:
    // Fills the range table and the totals from the definition's sets.
    void BuildRanges(const geometry_def_c& _definition);
    bool FillVertices(const geometry_def_c& _definition);
    bool FillIndices(const geometry_def_c& _definition);
    void ReleaseBuffers();

    IDirect3DDevice9* device;
    bool dynamic;
    std::vector<range_c> ranges;
    std::uint32_t primitiveCount;
    IDirect3DVertexBuffer9* vertexBuffer;
    std::uint32_t stride;
    std::uint32_t vertexCount;
    std::uint32_t vertexLimit;
    IDirect3DIndexBuffer9* indexBuffer;
    std::uint32_t indexSize;
    std::uint32_t indexCount;
    std::uint32_t indexLimit;
    std::uint32_t totalVertices;
    bool points;
    vertex_format_c format;
};
