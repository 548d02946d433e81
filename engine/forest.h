// The forest: a wood of billboard trees over a square of the item's local x-z plane (y up, centred
// on the item's origin). A grey density image laid over the square says how thickly each cell is
// wooded; each tree is two crossed textured quads cut from a strip of tree pictures in the map.
// Trees are never stored: every cell has a random seed and its trees are drawn again from it
// whenever they are needed, so the same trees always come back. A dynamic forest plants only the
// trees around the camera, a slice of the cells per frame; a fixed one ("Fix") plants them all once
// into one mesh. Travels as the native "FRST" chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "engine/bound_box.h"
#include "engine/bounded_item.h"
#include "engine/chunk.h"
#include "engine/mesh.h"
#include "engine/null_object.h"
#include "image/image.h"

class ifs_file_c;
class map_c;
class ofs_file_c;
class renderer_c;
class triangle_set_c;

// Item flags with a meaning of their own in a forest.
enum forest_flag_e : std::uint32_t
{
    FOREST_FIXED = 0x1000,
    FOREST_BOUNDS_DIRTY = 0x2000,
    FOREST_MESH_DIRTY = 0x4000,
};

// Channel table of forest_c: null_object_c's channels 0-66, then its own fields in order in 4-byte
// slots (a box is its corners, clip corners and clip code; an image its table pointer, sizes,
// format and pixels; an array or list three slots). None of them can be animated: each change of
// what is planted has to go through its setter.
//
//   67-123 bounds          124 extent             125 visibilityRange    126 speciesCount
//   127 treeDensity        128-133 density        134-136 cellSeeds      137-139 gridHeights
//   140-142 treeHeights    143-144 ground range   145-146 tree widths    147-148 tree heights
//   149-154 tree colours   155-157 meshes         158 rayTrees           159 map
//   160-171 boxMatrix      172-183 plantedMatrix  184 passCursor         185 passTreeCount
//   186 time               187 renderer
class forest_c : public bounded_item_c
{
public:
    static constexpr std::uint32_t channel_count = 188;
    static constexpr std::uint32_t tag = MakeTag("FRST");
    static constexpr std::uint32_t chunk_version = 4;
    // Drawn, ray-testable, "DepthTest" and bit 4.
    static constexpr std::uint32_t default_flags =
        ITEM_DRAWN | ITEM_RAY_TESTABLE | ITEM_DEPTH_TEST | ITEM_FOG;
    // A tree mesh holds at most this many trees (eight vertices each).
    static constexpr std::uint32_t trees_per_mesh = 8000;
    static constexpr std::uint32_t vertices_per_mesh = 8 * trees_per_mesh;
    // Below this many trees per cell a forest plants nothing.
    static constexpr std::uint32_t min_trees_per_cell = 10;
    // Bounds on what settings or a stored chunk can ask for: the trees a whole forest may hold (one
    // ground height each) and the trees a dynamic forest keeps meshes for. Beyond the first the
    // forest plants nothing; the second caps the dynamic capacity.
    static constexpr std::uint64_t max_possible_trees = std::uint64_t{1} << 24;
    static constexpr std::uint32_t max_dynamic_trees = 1u << 18;

    // The renderer is kept unowned; meshes take their geometries and the map its texture from it.
    forest_c(const char* _name, renderer_c* _renderer);
    // Copies every setting, the density image, the seeds and heights, each mesh, rayTrees, the map,
    // both matrices and the running pass. A copied dynamic mesh gets vertex arrays of its own, so
    // that the two forests never plant into each other's trees.
    forest_c(const forest_c& _forest);
    ~forest_c() override;

    // Reads a "FRST" chunk into a new forest; null, with nothing consumed, for any other chunk or
    // version. A chunk that is cut short or corrupt throws file_error_c.
    static forest_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // Setters behind the keyword table; each one that changes what is planted marks the meshes for
    // rebuilding.
    void SetExtent(float _extent);
    void SetVisibilityRange(float _range);
    void SetSpeciesCount(std::int32_t _count);
    void SetTreeDensity(float _density);
    // A grey copy of the image, scaled to a square of its smaller side; new seeds when the seed
    // count no longer matches.
    void SetDensityMap(const image_c& _image);
    void SetTreeWidth(float _a, float _b);
    void SetTreeHeight(float _a, float _b);
    void SetTreeColor(const vector3_c& _a, const vector3_c& _b);
    // A still map of the image with these options, or none without a name.
    void SetMap(const char* _file_name, bool _mipmapping, bool _high_quality);

    // One random seed per density pixel from the global generator (only with a valid image).
    void NewSeeds();
    // Empties both height arrays and the ground range, so that the next planting rebuilds them.
    void DiscardHeights();
    // Flat ground heights sized for the density image and treesPerCell.
    void PrepareHeights();
    // The local box from the extent, the ground range and the largest tree.
    void UpdateBounds() override;
    // Rebuilds the tree meshes (only while FOREST_MESH_DIRTY is set).
    void BuildMesh();
    // The fixed planter: every tree of every cell into the set.
    void PlantAll(triangle_set_c& _set);
    // The dynamic planter: the next slice of cells around the camera into the meshes.
    void PlantTrees(const camera_c& _camera);
    // The ray planter: the trees of the cells along a local ray, within _max_distance of its
    // origin, into rayTrees.
    void PlantTreesForRay(const ray_c& _ray, float _max_distance);
    // Writes one tree's 8 vertices from vertex _first and its 4 triangles from triangle _first / 2
    // into space already reserved in the set.
    static void AddTree(triangle_set_c& _set, std::uint32_t _first, const vector3_c& _position, float _angle,
                        float _width, float _height, const vector3_c& _colour, float _u0, float _u1);

    // Derived quantities of the planting grid.
    // The density image's side, or 0 when it cannot be planted from.
    std::uint32_t GetCellsPerSide() const;
    std::uint32_t GetTreesPerCell() const;
    std::uint32_t GetMaxTrees() const;

    float GetExtent() const { return extent; }
    float GetVisibilityRange() const { return visibility_range; }
    std::uint32_t GetSpeciesCount() const { return species_count; }
    float GetTreeDensity() const { return tree_density; }
    const image_c& GetDensity() const { return density; }
    const std::vector<std::uint32_t>& GetCellSeeds() const { return cell_seeds; }
    const std::vector<float>& GetGridHeights() const { return grid_heights; }
    const std::vector<float>& GetTreeHeights() const { return tree_heights; }
    float GetGroundMin() const { return ground_min; }
    float GetGroundMax() const { return ground_max; }
    float GetTreeWidthMin() const { return tree_width_min; }
    float GetTreeWidthMax() const { return tree_width_max; }
    float GetTreeHeightMin() const { return tree_height_min; }
    float GetTreeHeightMax() const { return tree_height_max; }
    const vector3_c& GetTreeColorMin() const { return tree_colour_min; }
    const vector3_c& GetTreeColorMax() const { return tree_colour_max; }
    const node_list_c<mesh_c>& GetMeshes() const { return meshes; }
    const triangle_set_c& GetRayTrees() const { return *ray_trees; }
    map_c* GetMap() const { return map; }
    const matrix4x3_c& GetPlantedMatrix() const { return planted_matrix; }
    std::uint32_t GetPassCursor() const { return pass_cursor; }
    std::uint32_t GetPassTreeCount() const { return pass_tree_count; }

    // null_object_c
    forest_c* Clone() const override;
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    bool ReadParameters(const script_record_c& _record) override;
    void GetBoundingBox(box_extent_c& _box) override;
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    // The ray test's _pass_on is not used; _precise tests the trees instead of the box. The hit
    // vector is the normal.
    void Draw(bool _translucent) override;

    // entity_c
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    bool PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                        std::uint32_t _pass_on, std::uint32_t _precise, float _max_distance) override;
    // The number of trees cell _cell holds at the fade.
    std::uint32_t CellTreeCount(std::uint32_t _cell, float _fade) const;
    // Calls _place (position, angle, width, height, colour, u0, u1) for every tree of cell _cell at
    // the fade, drawing them from the cell's seed in their fixed order.
    template <class F> void ForEachTree(std::uint32_t _cell, float _fade, F&& _place) const;
    // Whether the cell's four corners pass the view test from _eye along _direction within _range;
    // _fade gets the cell's fade.
    bool CellInView(std::uint32_t _cell, const vector3_c& _eye, const vector3_c& _direction, float _range,
                    float& _fade) const;
    // Valid density, matching seeds, enough and not too many trees per cell.
    bool CanPlant() const;
    bool HeightsFit() const;
    void DeleteMeshes();

    float extent;
    float visibility_range;
    std::uint32_t species_count;
    float tree_density;
    image_c density;
    std::vector<std::uint32_t> cell_seeds;
    std::vector<float> grid_heights;
    std::vector<float> tree_heights;
    float ground_min;
    float ground_max;
    float tree_width_min;
    float tree_width_max;
    float tree_height_min;
    float tree_height_max;
    vector3_c tree_colour_min;
    vector3_c tree_colour_max;
    node_list_c<mesh_c> meshes;
    triangle_set_c* ray_trees;
    map_c* map;
    matrix4x3_c planted_matrix;
    // Whether planted_matrix belongs to a pass finished into the current meshes: freshly built
    // meshes hold no trees yet, however still the camera stands.
    bool pass_finished;
    std::uint32_t pass_cursor;
    std::uint32_t pass_tree_count;
};
