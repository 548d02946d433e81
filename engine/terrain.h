// The landscape drawn with distance-dependent detail: a quadtree of nodes, each node a terrain_c
// of its own holding one pre-built mesh of its area, up to two colour maps, and either no children
// or four children that cover its area in finer detail. Each frame a visible node near the camera
// (against its size) hands the frame to its children; otherwise it is drawn itself. The tree, its
// meshes and maps live only in "TERN" chunks; a terrain made from a scene item starts empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "engine/bound_box.h"
#include "engine/bounded_item.h"
#include "engine/chunk.h"
#include "engine/null_object.h"

class camera_c;
class ifs_file_c;
class map_c;
class mesh_c;
class ofs_file_c;
class renderer_c;

// Item flags with a meaning of their own in a terrain node.
enum terrain_flag_e : std::uint32_t
{
    // The box is rebuilt from the mesh and the children at the next use. The terrain never sets it
    // itself: a box read from a file stands unless the stored flags carry this bit.
    TERRAIN_BOUNDS_DIRTY = 0x2000,
};

// Channel table of terrain_c: null_object_c's channels 0-66, then its own fields in order in
// 4-byte slots; a box is its eight corners, eight clip corners and clip code, an owned pointer one
// slot. None of them can be animated: the box and the matrix are rebuilt, the rest is structure.
//
//   67-123 bounds        124-126 reserved words   127 mesh            128-129 colour maps
//   130-141 box matrix   142-145 children          146 accuracy        147 time
//   148 renderer
class terrain_c : public bounded_item_c
{
public:
    static constexpr std::uint32_t channel_count = 149;
    static constexpr std::uint32_t tag = MakeTag("TERN");
    static constexpr std::uint32_t chunk_version = 4;
    static constexpr std::uint32_t child_count = 4;
    static constexpr std::uint32_t colour_map_count = 2;
    static constexpr float default_accuracy = 0.1f;
    // Drawn, ray-testable, depth-tested, and bit 4, which the renderer's terrain pass reads.
    static constexpr std::uint32_t default_flags =
        ITEM_DRAWN | ITEM_RAY_TESTABLE | ITEM_DEPTH_TEST | ITEM_FOG;

    // _renderer is kept unowned: it draws the nodes and its texture cache serves the maps.
    terrain_c(const char* _name, renderer_c* _renderer);
    // Deep: copies of the mesh, the maps (each by its own Clone) and every child, recursively.
    terrain_c(const terrain_c& _terrain);
    ~terrain_c() override;

    // Reads a "TERN" chunk and the tree inside it into a new node; null, with nothing consumed,
    // when the next chunk is not "TERN" of this version. A chunk that is cut short or corrupt throws
    // file_error_c, so does a node with more than four children ("Too many terrain nodes!") or a tree
    // deeper than max_object_nesting ("Objects nested too deeply!"). Colour maps need a renderer:
    // without one a chunk holding a map throws std::invalid_argument.
    static terrain_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // Building a tree. Each setter takes ownership of what it is given and destroys what the slot
    // held; an index out of range is ignored (and the object given is destroyed). None of them
    // marks the box: raise TERRAIN_BOUNDS_DIRTY when the box should follow.
    void SetMesh(mesh_c* _mesh);
    void SetColourMap(std::uint32_t _slot, map_c* _map);
    void SetChild(std::uint32_t _slot, terrain_c* _child);
    // Clamps into [FLT_EPSILON, 1] (NaN gives FLT_EPSILON) and passes the value down the subtree.
    void SetAccuracy(float _accuracy);
    void SetReserved(std::uint32_t _index, std::uint32_t _value);

    mesh_c* GetMesh() const { return mesh.get(); }
    map_c* GetColourMap(std::uint32_t _slot) const
    {
        return _slot < colour_map_count ? colour_maps[_slot].get() : nullptr;
    }
    terrain_c* GetChild(std::uint32_t _slot) const
    {
        return _slot < child_count ? children[_slot].get() : nullptr;
    }
    // The number of children present, 0 to 4; only a node with all four is ever refined.
    std::uint32_t GetChildCount() const;
    std::uint32_t GetReserved(std::uint32_t _index) const { return _index < 3 ? reserved[_index] : 0; }
    float GetAccuracy() const { return accuracy; }

    // While TERRAIN_BOUNDS_DIRTY is set: the box of the mesh's vertices and of every child's box
    // carried by the child's own transform, then the flag is removed.
    void UpdateBounds() override;
    // boxMatrix = world matrix x the camera's view matrix.
    void UpdateBoxMatrix(const camera_c& _camera);
    // Whether the node hands the frame to its children: it has all four, and the camera is nearer
    // to its box than accuracy times the box's largest edge (or inside the box).
    bool ShouldRefine(const camera_c& _camera);

    // null_object_c
    terrain_c* Clone() const override;
    void Save(const char* _file_name) override;
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    // "Accuracy" (token 1, a float) after the keywords of every item.
    bool ReadParameters(const script_record_c& _record) override;
    void GetBoundingBox(box_extent_c& _box) override;
    // Lists this node as opaque, or, when it is refined, renders its children in its place.
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    // A node without a mesh is never hit. _pass_on is handed to the children unchanged; _precise
    // tests the triangles instead of the box. The hit vector is the normal of what was hit.
    bool RayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, std::uint32_t _pass_on,
                 std::uint32_t _precise, float _max_distance) override;
    void Draw(bool _translucent) override;

    // entity_c
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    bool PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                        std::uint32_t _pass_on, std::uint32_t _precise, float _max_distance) override;
    static terrain_c* ReadNode(ifs_file_c& _file, renderer_c* _renderer, int _depth);
    // Animates the child with this node's time and places it below this node.
    void PlaceChild(terrain_c& _child);
    bool HasAllChildren() const { return GetChildCount() == child_count; }

    std::uint32_t reserved[3];
    // Members are destroyed in reverse order: the children first, then the maps and the mesh.
    std::unique_ptr<mesh_c> mesh;
    std::unique_ptr<map_c> colour_maps[colour_map_count];
    std::unique_ptr<terrain_c> children[child_count];
    float accuracy;
};
