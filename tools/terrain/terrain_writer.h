// Builds quadtree terrains from a regular height field, in memory or as a "TERN" file, for test
// fixtures, benchmarks and the demo levels.
//
// The field is a square of size x size samples, size = nodeCells x 2^levels + 1. The root node's
// mesh covers the whole field with nodeCells x nodeCells cells, sampling every 2^levels-th
// sample; each level below halves the area and the step, so the leaves show every sample. Children
// take the slots 0 (low x, low z), 1 (high x, low z), 2 (low x, high z), 3 (high x, high z), and
// every node keeps the identity transform: all meshes are in the root's frame.
//
//   height_field_c field(33, 1.0f);
//   field.At(16, 16) = 5.0f;
//   terrain_layout_c layout;
//   layout.nodeCells = 8;
//   std::unique_ptr<terrain_c> hill(BuildTerrain("Hill", field, layout, &renderer));
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/maths.h"
#include "engine/texture_def.h"

class renderer_c;
class terrain_c;

class height_field_c
{
public:
    // _size samples on each side, _spacing apart, every height 0.
    height_field_c(std::uint32_t _size, float _spacing);

    std::uint32_t GetSize() const { return size; }
    float GetSpacing() const { return spacing; }
    // Columns run along +x, rows along +z; positions past the field throw std::out_of_range.
    float& At(std::uint32_t _column, std::uint32_t _row);
    float At(std::uint32_t _column, std::uint32_t _row) const;
    // The sample's point, the field centred on the origin: x = (column - (size - 1) / 2) x spacing,
    // y = the height, z likewise from the row.
    vector3_c GetPoint(std::uint32_t _column, std::uint32_t _row) const;
    // The surface normal at a sample from the slopes to its neighbours (one-sided at the border).
    vector3_c GetNormal(std::uint32_t _column, std::uint32_t _row) const;

private:
    std::uint32_t size;
    float spacing;
    std::vector<float> heights;
};

struct terrain_layout_c
{
    // Cells on each side of every node's mesh.
    std::uint32_t nodeCells = 32;
    float accuracy = 0.1f;
    // When given, every node holds a still map of the texture in that colour-map slot. The
    // vertices carry one coordinate set running from 0 to 1 across the whole field.
    std::optional<texture_def_c> colourMaps[2];
};

// The tree for the field, its root named _name and every node below named after its path from the
// root ("Hill 3 0" is child 0 of the root's child 3); the geometry definitions take the node
// names, so terrains on one renderer need names of their own. A field whose size is not
// nodeCells x 2^levels + 1 throws std::invalid_argument; the renderer's errors pass on. The caller
// owns the result.
terrain_c* BuildTerrain(const char* _name, const height_field_c& _field, const terrain_layout_c& _layout,
                        renderer_c* _renderer);

// Builds the tree and writes its "TERN" chunk as the file's whole contents, through the current
// file writer.
void WriteTerrainFile(const char* _file_name, const char* _name, const height_field_c& _field,
                      const terrain_layout_c& _layout, renderer_c* _renderer);
