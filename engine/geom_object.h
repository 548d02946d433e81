// The scene item that shows meshes: it owns meshes (one of them the primary mesh that is drawn,
// picked by camera distance when several carry level-of-detail distances), their materials, a
// skeleton of bones that skins the primary mesh through its weight maps, and a shadow volume
// built from the primary mesh. It renders, draws, casts shadows, answers ray tests and travels as
// the native "GEOM" chunk; the object-file loader makes it from LightWave objects or that chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "engine/bone.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/null_object.h"

class ifs_file_c;
class ofs_file_c;
class renderer_c;
class triangle_set_c;
class geometry_def_c;

// Item flags with a meaning of their own in a mesh object: what each update has to redo.
enum geom_object_flag_e : std::uint32_t
{
    GEOM_BOUNDS_DIRTY = 0x2000,
    GEOM_MATERIALS_DIRTY = 0x4000,
    GEOM_BONE_HIERARCHY_DIRTY = 0x10000,
    GEOM_BONE_LIST_DIRTY = 0x20000,
    GEOM_WEIGHT_MAPS_DIRTY = 0x40000,
    GEOM_PRIMARY_MESH_DIRTY = 0x80000,
};

// Channel table of geom_object_c: null_object_c's channels 0-66, then its own fields in order in
// 4-byte slots; a box is its eight corners, eight clip corners and clip code, a list its head, tail
// and count, an array its data, end and capacity. Only reserveDistance can be animated; the rest is
// rebuilt from the meshes, the camera and the clock.
//
//   67-123 bounds         124-126 meshes        127 primary mesh      128 shadow mesh
//   129 reserveDistance   130-132 materials     133-144 box matrix    145 uniform scale flag
//   146-148 bones         149-151 bone order    152-154 bones by weight map
//   155 time              156 renderer
class geom_object_c : public null_object_c
{
public:
    static constexpr std::uint32_t CHANNEL_RESERVE_DISTANCE = 129;
    static constexpr std::uint32_t channel_count = 157;
    static constexpr std::uint32_t tag = MakeTag("GEOM");
    static constexpr std::uint32_t chunk_version = 4;
    // Drawn, ray-testable, "DepthTest" and bit 4.
    static constexpr std::uint32_t default_flags =
        ITEM_DRAWN | ITEM_RAY_TESTABLE | ITEM_DEPTH_TEST | ITEM_FOG;

    // _renderer is kept unowned: the meshes take their geometries and the materials their
    // textures from its caches.
    geom_object_c(const char* _name, renderer_c* _renderer);
    // Copies the item part, the bounds, every mesh (the primary one and the shadow volume at the
    // same places), every material and every bone, and re-links part materials and bone parents to
    // the copies by list index.
    geom_object_c(const geom_object_c& _object);
    ~geom_object_c() override;

    // The object-file loader. A LightWave LWO2 image (any layer) or LWOB image (layer 0) goes to
    // its reader; otherwise the stream holds "GEOM" chunks, of which the first _layer are
    // skipped. Null, with nothing consumed, when the stream holds no such object. A chunk that is
    // cut short or corrupt throws file_error_c; a reference to a mesh, material or bone that is not
    // there throws list_error_c ("Could not find item!").
    static geom_object_c* Read(ifs_file_c& _file, renderer_c* _renderer, std::uint32_t _layer);
    // Reads the whole file and the object from it; a file that holds none throws file_error_c
    // (file name, "Unknown file format!").
    static geom_object_c* LoadFile(const char* _file_name, renderer_c* _renderer, std::uint32_t _layer);

    // Appends the mesh (owned from now on); the first one becomes the primary mesh. Returns it.
    mesh_c* AddMesh(mesh_c* _mesh);
    // The primary mesh becomes _mesh: null, or one of this object's meshes (others are ignored).
    void SetPrimaryMesh(mesh_c* _mesh);
    // Appends the material (owned from now on). Returns it.
    material_c* AddMaterial(material_c* _material);
    // Appends the bone (owned from now on). Returns it.
    bone_c* AddBone(bone_c* _bone);
    void SetBoneParent(bone_c* _bone, bone_c* _parent);
    // Sets the material of one part of one of the meshes.
    void SetMeshMaterial(mesh_c* _mesh, std::uint32_t _part, material_c* _material);

    // By list index; null when there is none.
    material_c* GetMaterial(std::uint32_t _index) const { return materials.At(_index); }
    mesh_c* GetMesh(std::uint32_t _index) const { return meshes.At(_index); }
    // By list index; throws list_error_c ("Could not find item!") when there is none.
    bone_c* GetBone(std::uint32_t _index) const;
    const node_list_c<mesh_c>& GetMeshes() const { return meshes; }
    const node_list_c<material_c>& GetMaterials() const { return materials; }
    const node_list_c<bone_c>& GetBones() const { return bones; }

    mesh_c* GetPrimaryMesh() const { return primary_mesh; }
    mesh_c* GetShadowMesh() const { return shadow_mesh; }
    const bound_box_c& GetBounds() const { return bounds; }
    float GetReserveDistance() const { return reserve_distance; }
    void SetReserveDistance(float _distance) { reserve_distance = _distance; }
    // The object's model-view matrix and whether it and the camera are both scaled uniformly, as
    // the last Render or shadow collection left them.
    bool GetUniformScale() const { return box_uniform_scale; }
    const std::vector<bone_c*>& GetBoneOrder() const { return bone_order; }
    const std::vector<bone_c*>& GetBonesByWeightMap() const { return bones_by_weight_map; }
    float GetTime() const { return time; }
    renderer_c* GetRenderer() const { return renderer; }

    // The lazy updates, each run only while its flag is set.
    // The box of every vertex of every mesh, widened to four times its size for skinned meshes.
    void UpdateBounds();
    // Empties the part-material slots that name a material not in the list.
    void ValidateMaterials();
    // Rebuilds the bone order from the list and puts every parent before its children.
    void UpdateSkeleton();
    // Unbinds bones from weight maps that the primary mesh does not have and binds each of its
    // weight maps to the first bone of that name.
    void BindWeightMaps();
    // Rebuilds the shadow volume of the primary mesh of a shadow-casting object.
    void BuildShadowVolume();
    // Picks the primary mesh by the distance of the box centre from the camera.
    void UpdateLevelOfDetail();

    // null_object_c
    geom_object_c* Clone() const override;
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    void GetBoundingBox(box_extent_c& _box) override;
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    bool CollectShadowCasters(std::vector<null_object_c*>& _shadow_casters, camera_c* _camera) override;
    // _a includes translucent parts, _b tests the mesh instead of the box; the hit vector is the
    // normal of what was hit.
    bool RayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, std::uint32_t _a, std::uint32_t _b,
                 float _max_distance) override;
    void Draw(bool _translucent) override;
    void DrawShadow() override;
    void DrawShadowVolume() override;
    void DrawBones() override;
    void DrawBoundingBox() override;

    // entity_c
    void Rewind() override;
    float Animate(float _time) override;
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    // The box matrix and its uniform-scale flag for the camera.
    void UpdateBoxMatrix(const camera_c& _camera);
    // The envelopes of every mesh and material at the stored time.
    void EvaluateMeshEnvelopes();

    bound_box_c bounds;
    node_list_c<mesh_c> meshes;
    mesh_c* primary_mesh;
    mesh_c* shadow_mesh;
    float reserve_distance;
    node_list_c<material_c> materials;
    matrix4x3_c box_matrix;
    bool box_uniform_scale;
    node_list_c<bone_c> bones;
    std::vector<bone_c*> bone_order;
    std::vector<bone_c*> bones_by_weight_map;
    float time;
    renderer_c* renderer;
};

// The triangles of a shadow volume: every triangle of every indexed triangle set of the
// definition as three vertices of its own carrying the face normal, then, for every two such
// triangles i < j that share an edge in opposite directions (positions equal within FLT_EPSILON),
// two triangles that close the edge with a quad of zero area, in the order of (i, j, edge of i,
// edge of j). Shared edges are found through a hash of position cells, in about linear time.
void BuildShadowTriangles(triangle_set_c& _out, const geometry_def_c& _definition);
// The same result by testing every edge of every triangle against every edge of every later one;
// the yardstick of BuildShadowTriangles.
void BuildShadowTrianglesReference(triangle_set_c& _out, const geometry_def_c& _definition);
