/*
 * Builds a quadtree of terrain nodes over a height field, from the root down. BuildTerrain first
 * checks that the field divides into a power of two of leaves per side; the recursion in builder_c
 * relies on this and does not check again. Each node gets a mesh with the same number of cells,
 * sampled more coarsely the larger its area, and then its four children. Positions and normals
 * come straight from the height field, and WriteTerrainFile saves the finished tree and frees it.
 */
#include "tools/terrain/terrain_writer.h"

#include <memory>
#include <stdexcept>

#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/geometry_def.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/terrain.h"
#include "engine/texture_map.h"

namespace
{
// Carries the inputs that stay the same through the recursion. The field and layout are held by
// reference, so both must outlive the builder.
class builder_c
{
public:
    builder_c(const height_field_c& _field, const terrain_layout_c& _layout, renderer_c* _renderer)
        : field(_field), layout(_layout), renderer(_renderer)
    {
    }

    // The node over the square of _span cells whose low corner is sample (_column, _row).
    std::unique_ptr<terrain_c> Node(const string_c& _name, std::uint32_t _column, std::uint32_t _row,
                                    std::uint32_t _span) const
    {
        auto node = std::make_unique<terrain_c>(_name.c_str(), renderer);
        // The step between samples grows with the area. With 33 samples and 8 cells per node, the
        // root spans 32 and steps by 4, its children span 16 and step by 2, and the leaves span 8
        // and step by 1.
        node->SetMesh(Mesh(_name, _column, _row, _span / layout.nodeCells));
        for (std::uint32_t slot = 0; slot < terrain_c::colour_map_count; ++slot)
            if (layout.colourMaps[slot])
                node->SetColourMap(slot, new still_map_c(*layout.colourMaps[slot], renderer));
        // Halving ends exactly at nodeCells because span / nodeCells is a power of two.
        if (_span > layout.nodeCells)
        {
            const std::uint32_t half = _span / 2;
            // Bit 0 of the slot picks the column half and bit 1 the row half: under a root of span
            // 32, slot 2 starts at column 0, row 16.
            for (std::uint32_t slot = 0; slot < terrain_c::child_count; ++slot)
                node->SetChild(slot, Node(string_c::Format("%s %u", _name.c_str(), slot),
                                          _column + (slot & 1) * half, _row + (slot >> 1) * half, half)
                                         .release());
        }
        // Comes after the mesh and children are in place. The recursion returns finished nodes, so
        // the children have already been through this step.
        node->AddFlags(TERRAIN_BOUNDS_DIRTY);
        node->UpdateBounds();
        return node;
    }

private:
    mesh_c* Mesh(const string_c& _name, std::uint32_t _column, std::uint32_t _row, std::uint32_t _step) const
    {
        const std::uint32_t cells = layout.nodeCells;
        // One more vertex than cells on each side, so neighbouring nodes both hold the samples on
        // their shared border.
        const std::uint32_t side = cells + 1;
        // The divisor for texture coordinates. It cannot be 0, since BuildTerrain rejects fields
        // of fewer than two samples.
        const float last = static_cast<float>(field.GetSize() - 1);
        auto* set = new triangle_set_c;
        geometry_def_c definition(_name.c_str());
        definition.format = vertex_format_c(true, 0, 0, true, false, 1);
        definition.primitiveSets.emplace_back(set);
        set->vertices.reserve(static_cast<std::size_t>(side) * side);
        for (std::uint32_t i = 0; i < side; ++i)
            for (std::uint32_t j = 0; j < side; ++j)
            {
                const std::uint32_t column = _column + j * _step;
                const std::uint32_t row = _row + i * _step;
                vertex_c vertex;
                vertex.position = field.GetPoint(column, row);
                // Taken from the full field and not from this mesh's coarser grid, so a sample has
                // the same normal at every level.
                vertex.normal = field.GetNormal(column, row);
                vertex.texCoords[0] = {static_cast<float>(column) / last, static_cast<float>(row) / last};
                set->vertices.push_back(vertex);
            }
        set->indices.reserve(static_cast<std::size_t>(cells) * cells * 2);
        for (std::uint32_t i = 0; i < cells; ++i)
            for (std::uint32_t j = 0; j < cells; ++j)
            {
                // Wound so that (p1 - p0) x (p2 - p0) points up: a ray from above hits the surface.
                const std::uint32_t low = i * side + j;
                // The vertex one row further on. With 8 cells a row has 9 vertices, so the first
                // cell gives (0, 9, 1) and (1, 9, 10).
                const std::uint32_t high = low + side;
                set->indices.push_back(triangle_c(low, high, low + 1));
                set->indices.push_back(triangle_c(low + 1, high, high + 1));
            }
        return new mesh_c(_name.c_str(), definition, renderer);
    }

    const height_field_c& field;
    const terrain_layout_c& layout;
    renderer_c* renderer;
};
} // namespace

// The size is widened before multiplying, as the square of 65536 would already overflow 32 bits.
height_field_c::height_field_c(std::uint32_t _size, float _spacing)
    : size(_size), spacing(_spacing), heights(static_cast<std::size_t>(_size) * _size, 0.0f)
{
}

float& height_field_c::At(std::uint32_t _column, std::uint32_t _row)
{
    // The indices are unsigned, so a negative one arrives as a huge value and is caught here as
    // well.
    if (_column >= size || _row >= size)
        throw std::out_of_range("float& height_field_c::At(std::uint32_t _column, std::uint32_t _row)");
    return heights[static_cast<std::size_t>(_row) * size + _column];
}

float height_field_c::At(std::uint32_t _column, std::uint32_t _row) const
{
    // Shares the range check with the other overload. The height is returned by value, so the cast
    // lets nothing change the field.
    return const_cast<height_field_c&>(*this).At(_column, _row);
}

vector3_c height_field_c::GetPoint(std::uint32_t _column, std::uint32_t _row) const
{
    // Half the cell count, in samples: 33 samples give 16, so column 0 at spacing 1 lies at x =
    // -16. An even size puts the origin between samples.
    const float centre = static_cast<float>(size - 1) * 0.5f;
    return {(static_cast<float>(_column) - centre) * spacing, At(_column, _row),
            (static_cast<float>(_row) - centre) * spacing};
}

vector3_c height_field_c::GetNormal(std::uint32_t _column, std::uint32_t _row) const
{
    // At the border the missing neighbour is replaced by the sample itself, which makes the
    // distance below one spacing instead of two.
    const std::uint32_t left = _column > 0 ? _column - 1 : _column;
    const std::uint32_t right = _column + 1 < size ? _column + 1 : _column;
    const std::uint32_t back = _row > 0 ? _row - 1 : _row;
    const std::uint32_t front = _row + 1 < size ? _row + 1 : _row;
    const float dx = static_cast<float>(right - left) * spacing;
    const float dz = static_cast<float>(front - back) * spacing;
    // The slopes are negated by taking the low side minus the high side. Heights 0 and 2 across a
    // distance of 2 give (-1, 1, 0) before normalising, leaning away from the rise. A distance of
    // 0, as in a field of one sample, counts as flat.
    vector3_c normal{dx > 0.0f ? (At(left, _row) - At(right, _row)) / dx : 0.0f, 1.0f,
                     dz > 0.0f ? (At(_column, back) - At(_column, front)) / dz : 0.0f};
    return NormalizeVector3(normal);
}

terrain_c* BuildTerrain(const char* _name, const height_field_c& _field, const terrain_layout_c& _layout,
                        renderer_c* _renderer)
{
    const std::uint32_t cells = _field.GetSize() - 1;
    // 0 stands for "cannot be divided" and also avoids dividing by zero. With nodeCells 8, 33
    // samples give 4 leaves and pass; 34 leave a remainder and 25 give 3 leaves, so both throw.
    const std::uint32_t leaves =
        _layout.nodeCells > 0 && _field.GetSize() > 1 ? cells / _layout.nodeCells : 0;
    // A power of two of leaves on each side, each leaf exactly nodeCells wide.
    if (leaves == 0 || leaves * _layout.nodeCells != cells || (leaves & (leaves - 1)) != 0)
        throw std::invalid_argument(
            "terrain_c* BuildTerrain(const char* _name, const height_field_c& _field, "
            "const terrain_layout_c& _layout, renderer_c* _renderer)");
    builder_c builder(_field, _layout, _renderer);
    std::unique_ptr<terrain_c> root = builder.Node(string_c(_name), 0, 0, cells);
    // Set on the root only; the nodes below are not given the layout's accuracy here.
    root->SetAccuracy(_layout.accuracy);
    return root.release();
}

void WriteTerrainFile(const char* _file_name, const char* _name, const height_field_c& _field,
                      const terrain_layout_c& _layout, renderer_c* _renderer)
{
    // Owns the tree, so it is freed after saving and also if Save throws.
    std::unique_ptr<terrain_c> terrain(BuildTerrain(_name, _field, _layout, _renderer));
    terrain->Save(_file_name);
}
