/*
 * Builds, stores, culls and ray-tests a quadtree of landscape nodes, each with a mesh, colour maps
 * and four child slots. Reading and writing recurse through nested chunks, with the child nodes as
 * chunks inside their parent's body. In a frame, a node brings its box up to date, tests it
 * against the camera, and then either lists itself or places and renders its four children. A
 * precise ray test goes down the same tree, following the child whose box is hit nearest. Boxes
 * are rebuilt only while the dirty flag is set, and a child's world matrix has to be rebuilt from
 * its parent before the child is used.
 */
#include "engine/terrain.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "base/file.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/engine_object.h"
#include "engine/mesh.h"
#include "engine/object_ray.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

namespace
{
constexpr std::uint32_t kColourMapTags[terrain_c::colour_map_count] = {MakeTag("col0"), MakeTag("col1")};

// Maps and child nodes are copied through their own Clone, so the dynamic type of a map survives;
// an empty slot stays empty.
template <class T> std::unique_ptr<T> CloneOf(const std::unique_ptr<T>& _source)
{
    return _source ? std::unique_ptr<T>(_source->Clone()) : nullptr;
}

std::unique_ptr<mesh_c> CopyOf(const std::unique_ptr<mesh_c>& _mesh)
{
    return _mesh ? std::make_unique<mesh_c>(*_mesh) : nullptr;
}

// Grows the box by one point. The caller starts from SetEmpty, so the first point becomes both
// corners.
void Include(box_extent_c& _extent, const vector3_c& _point)
{
    _extent.minimum = {std::min(_extent.minimum.x, _point.x), std::min(_extent.minimum.y, _point.y),
                       std::min(_extent.minimum.z, _point.z)};
    _extent.maximum = {std::max(_extent.maximum.x, _point.x), std::max(_extent.maximum.y, _point.y),
                       std::max(_extent.maximum.z, _point.z)};
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

terrain_c::terrain_c(const char* _name, renderer_c* _renderer)
    : bounded_item_c(_name, _renderer), reserved{0, 0, 0}, accuracy(default_accuracy)
{
    null_object_c::AddFlags(default_flags);
}

// The list node is a virtual base, so this constructor must construct it itself; it is
// default-constructed and takes nothing from the source. Cloning a child runs this constructor
// again, which copies the whole subtree.
terrain_c::terrain_c(const terrain_c& _terrain)
    : virtual_node_c<null_object_c>(),
      bounded_item_c(_terrain), reserved{_terrain.reserved[0], _terrain.reserved[1], _terrain.reserved[2]},
      mesh(CopyOf(_terrain.mesh)), colour_maps{CloneOf(_terrain.colour_maps[0]),
                                               CloneOf(_terrain.colour_maps[1])},
      children{CloneOf(_terrain.children[0]), CloneOf(_terrain.children[1]), CloneOf(_terrain.children[2]),
               CloneOf(_terrain.children[3])},
      accuracy(_terrain.accuracy)
{
}

terrain_c::~terrain_c() {}

terrain_c* terrain_c::Clone() const
{
    return new terrain_c(*this);
}

void terrain_c::SetMesh(mesh_c* _mesh)
{
    mesh.reset(_mesh);
}

void terrain_c::SetColourMap(std::uint32_t _slot, map_c* _map)
{
    // Ownership is taken before the slot is checked, so a map for a slot out of range is destroyed
    // on return.
    std::unique_ptr<map_c> map(_map);
    if (_slot < colour_map_count)
        colour_maps[_slot] = std::move(map);
}

void terrain_c::SetChild(std::uint32_t _slot, terrain_c* _child)
{
    std::unique_ptr<terrain_c> child(_child);
    if (_slot < child_count)
        children[_slot] = std::move(child);
}

void terrain_c::SetAccuracy(float _accuracy)
{
    // The negated comparison also catches NaN, for which every comparison is false. So 0, -3 and
    // NaN give FLT_EPSILON and 2 gives 1; ShouldRefine can then divide by the accuracy.
    if (!(_accuracy > FLT_EPSILON))
        accuracy = FLT_EPSILON;
    else if (_accuracy >= 1.0f)
        accuracy = 1.0f;
    else
        accuracy = _accuracy;
    // Overwrites whatever accuracy the nodes below had, down to the leaves.
    for (const std::unique_ptr<terrain_c>& child : children)
        if (child)
            child->SetAccuracy(accuracy);
}

void terrain_c::SetReserved(std::uint32_t _index, std::uint32_t _value)
{
    if (_index < 3)
        reserved[_index] = _value;
}

std::uint32_t terrain_c::GetChildCount() const
{
    std::uint32_t count = 0;
    for (const std::unique_ptr<terrain_c>& child : children)
        if (child)
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// The "TERN" chunk

terrain_c* terrain_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    return ReadNode(_file, _renderer, 0);
}

terrain_c* terrain_c::ReadNode(ifs_file_c& _file, renderer_c* _renderer, int _depth)
{
    ifs_file_c body;
    // This test comes before the depth limit because ReadNode is also tried on mesh and map
    // records; at the deepest permitted level those must be declined, not reported as nesting.
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    // Every level of the tree is a nested chunk read by a nested call.
    if (_depth >= max_object_nesting)
        throw file_error_c(_file.GetName().c_str(), "Objects nested too deeply!");

    // Owns the half-built node, so an exception further down frees it with the children already
    // attached.
    std::unique_ptr<terrain_c> node(new terrain_c("(Unnamed)", _renderer));
    node->ReadBody(body);
    vector3_c low;
    vector3_c high;
    // The fields follow in the order Write stores them: the two box corners, the three reserved
    // words, the accuracy.
    for (float* value : {&low.x, &low.y, &low.z, &high.x, &high.y, &high.z})
        ReadChecked(body, *value);
    node->bounds.Set(low, high);
    for (std::uint32_t& word : node->reserved)
        ReadChecked(body, word);
    // Stored as it was written: the clamp belongs to the setter.
    ReadChecked(body, node->accuracy);

    // Sub-chunks and records to the end of the block; fewer than four bytes left end it.
    std::uint32_t next_child = 0;
    std::uint32_t record_tag = 0;
    // The tag is only peeked at, so the mesh and node readers below still find their chunk from
    // its first byte.
    while (PeekTag(body, record_tag))
    {
        if (mesh_c* mesh = mesh_c::Read(body, _renderer))
        {
            node->mesh.reset(mesh);
            continue;
        }
        if (terrain_c* child = ReadNode(body, _renderer, _depth + 1))
        {
            std::unique_ptr<terrain_c> owned(child);
            // A quadtree node has four children; a fifth means the file is corrupt.
            if (next_child >= child_count)
                throw file_error_c(body.GetName().c_str(), "Too many terrain nodes!");
            // Children take slots in file order. Write leaves out empty slots, so children saved
            // from slots 1 and 3 come back in 0 and 1.
            node->children[next_child++] = std::move(owned);
            continue;
        }
        // Neither reader took the record, so the peeked tag is now consumed for real.
        ReadChecked(body, record_tag);
        // A mesh or node of another version has a version word before its block.
        if (record_tag == mesh_c::tag || record_tag == tag)
        {
            std::uint32_t version = 0;
            ReadChecked(body, version);
        }
        // Taking the whole block moves past the record whatever it holds, which is how unknown
        // tags are skipped.
        ifs_file_c block;
        ReadChecked(body, block);
        for (std::uint32_t slot = 0; slot < colour_map_count; ++slot)
            if (record_tag == kColourMapTags[slot])
            {
                if (!_renderer)
                    throw std::invalid_argument(
                        "terrain_c* terrain_c::Read(ifs_file_c& _file, renderer_c* _renderer): a map needs a "
                        "renderer");
                // A block without a map this build reads empties the slot.
                node->colour_maps[slot].reset(LoadMapFile(block, _renderer));
            }
    }
    return node.release();
}

void terrain_c::Save(const char* _file_name)
{
    ofs_file_c file(_file_name);
    Write(file);
}

void terrain_c::Write(ofs_file_c& _file)
{
    // Must come before WriteBody, because the item flags go into the chunk: the stored box is then
    // current and the dirty bit is not stored with it.
    UpdateBounds();
    ofs_file_c body;
    WriteBody(body);
    body << bounds << reserved[0] << reserved[1] << reserved[2] << accuracy;
    if (mesh)
        mesh->Write(body);
    for (std::uint32_t slot = 0; slot < colour_map_count; ++slot)
        if (colour_maps[slot])
        {
            ofs_file_c block;
            colour_maps[slot]->Write(block);
            // A colour map record has no version word, only a tag and a block, and ReadNode relies
            // on that.
            body << kColourMapTags[slot] << block;
        }
    for (const std::unique_ptr<terrain_c>& child : children)
        if (child)
            child->Write(body);
    WriteChunk(_file, tag, chunk_version, body);
}

// ---------------------------------------------------------------------------------------------
// Parameters and maps

bool terrain_c::ReadParameters(const script_record_c& _record)
{
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    if (_stricmp(keyword, "Accuracy") == 0)
    {
        // Going through the setter clamps the scripted value and hands it to the children already
        // attached.
        SetAccuracy(_record.GetTokenFloat(1));
        return true;
    }
    return false;
}

// Prepares the maps of the whole tree, since the nodes that get drawn change with the camera.
void terrain_c::PrepareMaps()
{
    for (const std::unique_ptr<map_c>& map : colour_maps)
        if (map)
            map->Prepare();
    for (const std::unique_ptr<terrain_c>& child : children)
        if (child)
            child->PrepareMaps();
}

// ---------------------------------------------------------------------------------------------
// Bounds and detail

void terrain_c::UpdateBounds()
{
    if (!(flags & TERRAIN_BOUNDS_DIRTY))
        return;
    // Starts empty, so that a node with neither a mesh nor a child with a valid box contributes no
    // point at all.
    box_extent_c extent;
    extent.SetEmpty();
    if (mesh)
        for (const shared_ref_c<primitive_set_c>& set : mesh->GetDefinition().primitiveSets)
            for (const vertex_c& vertex : set->vertices)
                Include(extent, vertex.position);
    for (const std::unique_ptr<terrain_c>& child : children)
    {
        if (!child)
            continue;
        // The child's box in this node's frame: its own transform only.
        child->Animate(time);
        // Animate has to run first, because the matrix is built from the animated values. The
        // child's world matrix is now relative to this node, and PlaceChild must rebuild it before
        // the child is drawn or hit.
        child->UpdateTransform(nullptr);
        box_extent_c child_box;
        child->GetBoundingBox(child_box);
        // An empty child box has no real corners and would spoil the union.
        if (!child_box.IsValid())
            continue;
        box_extent_c carried;
        TransformBoxExtent(carried, child_box, child->GetWorldMatrix());
        Include(extent, carried.minimum);
        Include(extent, carried.maximum);
    }
    bounds.Set(extent.minimum, extent.maximum);
    RemoveFlags(TERRAIN_BOUNDS_DIRTY);
}

void terrain_c::GetBoundingBox(box_extent_c& _box)
{
    UpdateBounds();
    _box.SetFromBoundBox(bounds);
}

void terrain_c::UpdateBoxMatrix(const camera_c& _camera)
{
    MultiplyMatrix4x3(box_matrix, world_matrix, _camera.GetViewMatrix());
}

// Decides by size over distance in the node's own space. With accuracy 0.1 and a box 100 long, the
// limit is 10: at distance 5 the ratio is 20 and the children take over, at distance 50 it is 2
// and the node is drawn itself. Since true implies four children, Render uses them without null
// tests.
bool terrain_c::ShouldRefine(const camera_c& _camera)
{
    if (!HasAllChildren())
        return false;
    UpdateBounds();
    const matrix4x3_c& camera_world = _camera.GetWorldMatrix();
    const vector3_c camera_position{camera_world[3][0], camera_world[3][1], camera_world[3][2]};
    vector3_c local;
    // The camera is brought into the node's space so that distance and box size are in the same
    // units, whatever the node's scale.
    MulVector3Matrix4x3(local, camera_position, GetWorldToLocal());
    vector3_c offset;
    const float distance = Vector3Length(SubtractVector3(offset, local, bounds.ClosestPoint(local)));
    const vector3_c& low = bounds.GetCorner(0);
    const vector3_c& high = bounds.GetCorner(bound_box_c::kCornerCount - 1);
    const float size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    // Nearer than accuracy times the size; a camera inside the box always refines.
    return distance == 0.0f || size / distance > 1.0f / accuracy;
}

// Needs this node's world matrix to be final, and has to follow UpdateBounds, which leaves
// children placed relative to this node.
void terrain_c::PlaceChild(terrain_c& _child)
{
    _child.Animate(time);
    _child.UpdateTransform(this);
}

// ---------------------------------------------------------------------------------------------
// The frame

bool terrain_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                       scene_c* _scene, camera_c* _camera, float, std::uint32_t _parent_clip_code, int _depth)
{
    // A node does not fade with its parents: the terrain pass draws it opaque.
    if (!mesh || !(flags & ITEM_DRAWN) || !_camera)
        return false;
    // The order matters: the projection needs the current box and matrix, and the clip code is
    // derived from the projection. A node without a mesh has already returned, so its children are
    // not reached either.
    UpdateBounds();
    UpdateBoxMatrix(*_camera);
    bounds.Project(box_matrix, _camera->GetProjection());
    if (bounds.UpdateClipCode(_parent_clip_code) == 0)
        return false;
    if (!ShouldRefine(*_camera))
    {
        _opaque.push_back(this);
        return true;
    }
    bool listed = false;
    for (const std::unique_ptr<terrain_c>& child : children)
    {
        PlaceChild(*child);
        // The child is tested against this node's clip code; the node counts as rendered if at
        // least one child was listed.
        if (child->Render(_opaque, _translucent, _scene, _camera, transparency, bounds.GetClipCode(),
                          _depth + 1))
            listed = true;
    }
    return listed;
}

bool terrain_c::RayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, std::uint32_t _pass_on,
                        std::uint32_t _precise, float _max_distance)
{
    // The mesh test also lets PreciseRayTest use the mesh without checking it.
    return mesh && bounded_item_c::RayTest(_distance, _normal, _ray, _pass_on, _precise, _max_distance);
}

bool terrain_c::PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                               std::uint32_t _pass_on, std::uint32_t _precise, float)
{
    if (HasAllChildren())
    {
        // Only the child whose box the ray meets first is searched; a miss there is a miss.
        terrain_c* nearest = nullptr;
        float nearest_distance = FLT_MAX;
        for (const std::unique_ptr<terrain_c>& child : children)
        {
            PlaceChild(*child);
            float distance = FLT_MAX;
            vector3_c normal{0.0f, 0.0f, 0.0f};
            // This pass tests boxes only, with precise set to 0, and writes to local variables so
            // that the caller's outputs stay untouched.
            if (child->RayTest(distance, normal, _ray, _pass_on, 0, FLT_MAX) &&
                (!nearest || distance < nearest_distance))
            {
                nearest = child.get();
                nearest_distance = distance;
            }
        }
        return nearest && nearest->RayTest(_distance, _normal, _ray, _pass_on, _precise, FLT_MAX);
    }

    float nearest = FLT_MAX;
    vector3_c nearest_normal{0.0f, 0.0f, 0.0f};
    for (const shared_ref_c<primitive_set_c>& set : mesh->GetDefinition().primitiveSets)
    {
        float distance = FLT_MAX;
        vector3_c normal{0.0f, 0.0f, 0.0f};
        // The ray and the distances are in local space here, so hits from different primitive sets
        // compare directly.
        if (NearestHitAhead(*set, _local, false, distance, normal) && distance < nearest)
        {
            nearest = distance;
            nearest_normal = normal;
        }
    }
    if (!(nearest < FLT_MAX))
        return false;
    TriangleHit(_distance, _normal, _local, nearest, nearest_normal, world_matrix, GetWorldRotation(),
                _ray.origin);
    return true;
}

void terrain_c::Draw(bool)
{
    // The clipping state is the one Render left in the box during this frame. Without a renderer
    // nothing is drawn.
    if (renderer)
        renderer->DrawTerrain(this, bounds.NeedsClipping());
}
