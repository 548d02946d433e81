/*
 * Implements a renderable object made of meshes, materials and bones, filled by the Add and Set
 * calls, by an importer or from a chunk in a stream. Items link to each other by pointer in memory
 * and by list index in the file. Changes to the content set bits in flags; the update methods
 * rebuild the bounds, material links, bone order, weight map table and shadow mesh when their bit
 * is set, then clear it. In a frame, Animate stores the time, Render culls, picks a level of
 * detail, poses the bones and queues the object, and Draw submits its parts. Shadows take their
 * own path, from CollectShadowCasters through BuildShadowVolume to the shadow drawing calls.
 */
#include "engine/geom_object.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "base/file.h"
#include "base/path.h"
#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/importer_registry.h"
#include "engine/object_ray.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "platform/win/win_string.h"

namespace
{
// Its block holds three words: mesh index, part, material index. Mesh 1, part 0, material 2 is
// stored as 1, 0, 2.
constexpr std::uint32_t kMaterialRecordTag = MakeTag("mtrl");
// Its block holds two words: the index of a bone and the index of its parent, both counted in list
// order.
constexpr std::uint32_t kParentRecordTag = MakeTag("prnt");
// Write stores neither the shadow mesh, the bone order nor the weight map table, so an object that
// was read has to rebuild them. The bounds and material bits are absent because AddMesh sets them.
constexpr std::uint32_t kDirtyOnRead =
    GEOM_PRIMARY_MESH_DIRTY | GEOM_BONE_HIERARCHY_DIRTY | GEOM_BONE_LIST_DIRTY | GEOM_WEIGHT_MAPS_DIRTY;

const char kCouldNotFind[] = "Could not find item!";

// Empties a list that owns its items. Each element is unlinked before it is deleted, so the list
// never holds a pointer to a dead element.
template <class T> void DeleteAll(node_list_c<T>& _list)
{
    while (T* element = _list.GetHead())
    {
        _list.Remove(element);
        delete element;
    }
}

// Turns an index with no element behind it into a list_error_c that carries the index as text.
// Indices from a file go through here, so a bad one ends the load instead of yielding null.
template <class T> T* ItemAt(const node_list_c<T>& _list, std::uint32_t _index)
{
    T* element = _list.At(_index);
    if (!element)
        throw list_error_c(string_c(static_cast<unsigned>(_index)).c_str(), kCouldNotFind);
    return element;
}

// Puts the stream back at a position it had before.
void Restore(ifs_file_c& _file, std::uint32_t _position)
{
    // Seek takes a signed int, so a position above INT_MAX is reached by going to the start and
    // then forward in steps. Position 3000000000 takes a step of 2147483647 and one of 852516353.
    _file.Seek(0, 0);
    while (_position > 0)
    {
        const std::uint32_t step = _position > INT_MAX ? INT_MAX : _position;
        _file.Seek(static_cast<int>(step), 1);
        _position -= step;
    }
}

// ---- Shadow volumes ------------------------------------------------------------------------------

// The face triangles of a shadow volume, each with three vertices of its own and its face normal.
void AppendFaceTriangles(triangle_set_c& _out, const geometry_def_c& _definition)
{
    // An upper bound for the reservations, since triangles with a bad index are counted here but
    // skipped below. Primitive sets that are not triangle sets add nothing to a shadow volume.
    std::size_t faces = 0;
    for (const shared_ref_c<primitive_set_c>& reference : _definition.primitiveSets)
        if (const triangle_set_c* set = dynamic_cast<const triangle_set_c*>(reference.Get()))
            faces += set->indices.size();
    _out.vertices.reserve(_out.vertices.size() + 3 * faces);
    _out.indices.reserve(_out.indices.size() + faces);
    for (const shared_ref_c<primitive_set_c>& reference : _definition.primitiveSets)
    {
        const triangle_set_c* set = dynamic_cast<const triangle_set_c*>(reference.Get());
        if (!set)
            continue;
        const std::size_t n = set->vertices.size();
        for (const triangle_c& triangle : set->indices)
        {
            // A set read from a file may point past its vertices; such a triangle has no place.
            if (triangle.a >= n || triangle.b >= n || triangle.c >= n)
                continue;
            const vector3_c& p0 = set->vertices[triangle.a].position;
            const vector3_c& p1 = set->vertices[triangle.b].position;
            const vector3_c& p2 = set->vertices[triangle.c].position;
            vector3_c e1;
            vector3_c e2;
            vector3_c normal;
            SubtractVector3(e1, p1, p0);
            SubtractVector3(e2, p2, p0);
            // A face without area keeps its zero normal.
            NormalizeVector3(CrossVector3(normal, e1, e2));
            // Vertices are not shared between faces, because each carries the normal of its own
            // face. With _out empty at the start, face i owns vertices 3i, 3i + 1 and 3i + 2; face
            // 4 has 12, 13 and 14.
            const std::uint32_t base = static_cast<std::uint32_t>(_out.vertices.size());
            for (const vector3_c* position : {&p0, &p1, &p2})
            {
                vertex_c vertex;
                vertex.position = *position;
                vertex.normal = normal;
                _out.vertices.push_back(vertex);
            }
            _out.indices.push_back(triangle_c(base, base + 1, base + 2));
        }
    }
}

// Two face triangles i < j whose edges (a0, a1) of i and (b0, b1) of j run over the same points
// in opposite directions.
struct shared_edge_c
{
    // Both count triangles in the output set, whose face triangles stand in front of the edge
    // quads.
    std::uint32_t i;
    std::uint32_t j;
    std::uint32_t side_i;
    std::uint32_t side_j;

    // Sorts by i, j, side_i and side_j, which is the nesting of the loops in
    // BuildShadowTrianglesReference.
    bool operator<(const shared_edge_c& _edge) const
    {
        return std::tie(i, j, side_i, side_j) < std::tie(_edge.i, _edge.j, _edge.side_i, _edge.side_j);
    }
};

// The zero-area quad that closes a shared edge: (a1, a0, b0) and (b1, b0, a0).
void AppendEdgeQuads(triangle_set_c& _out, const std::vector<shared_edge_c>& _edges)
{
    // Vertices 1 and 2 on one face and 3 and 4 on the other, with a = (1, 2) and b = (3, 4), give
    // triangles (2, 1, 3) and (4, 3, 1). Points 2 and 3 coincide, as do 1 and 4, so both have no
    // area while the faces stay together. Opposite sides of the quad carry the normals of
    // different faces.
    _out.indices.reserve(_out.indices.size() + 2 * _edges.size());
    for (const shared_edge_c& edge : _edges)
    {
        const line_c a = _out.indices[edge.i].GetEdge(static_cast<int>(edge.side_i));
        const line_c b = _out.indices[edge.j].GetEdge(static_cast<int>(edge.side_j));
        _out.indices.push_back(triangle_c(a.b, a.a, b.a));
        _out.indices.push_back(triangle_c(b.b, b.a, a.a));
    }
}

// Compares positions, not indices, because no two face triangles share a vertex. The ends must
// match crosswise: neighbours wound the same way run along their common edge in opposite
// directions, and an edge run in the same direction by both is no match.
bool SharesEdge(const std::vector<vertex_c>& _vertices, const line_c& _a, const line_c& _b)
{
    return Vector3Equal(_vertices[_b.b].position, _vertices[_a.a].position) &&
           Vector3Equal(_vertices[_b.a].position, _vertices[_a.b].position);
}

} // namespace

// Finds shared edges by testing each pair of faces with all nine combinations of sides. The pairs
// come out already ordered, so no sort is needed, but the cost grows with the square of the face
// count: 1000 faces make 499500 pairs and 4495500 edge tests.
void BuildShadowTrianglesReference(triangle_set_c& _out, const geometry_def_c& _definition)
{
    _out.vertices.clear();
    _out.indices.clear();
    AppendFaceTriangles(_out, _definition);
    const std::uint32_t faces = static_cast<std::uint32_t>(_out.indices.size());
    std::vector<shared_edge_c> edges;
    for (std::uint32_t i = 0; i < faces; ++i)
        for (std::uint32_t j = i + 1; j < faces; ++j)
            for (std::uint32_t side_i = 0; side_i < 3; ++side_i)
                for (std::uint32_t side_j = 0; side_j < 3; ++side_j)
                    if (SharesEdge(_out.vertices, _out.indices[i].GetEdge(static_cast<int>(side_i)),
                                   _out.indices[j].GetEdge(static_cast<int>(side_j))))
                        edges.push_back({i, j, side_i, side_j});
    AppendEdgeQuads(_out, edges);
}

// Does the work of BuildShadowTrianglesReference without comparing all pairs: edges are indexed by
// their starting point, and each side then looks only at edges starting near its own end. Keep the
// edge test and output order of the two in step when changing either.
void BuildShadowTriangles(triangle_set_c& _out, const geometry_def_c& _definition)
{
    _out.vertices.clear();
    _out.indices.clear();
    AppendFaceTriangles(_out, _definition);
    const std::uint32_t faces = static_cast<std::uint32_t>(_out.indices.size());
    const std::vector<vertex_c>& vertices = _out.vertices;

    // Every edge, by the cell of the point it starts at; edge 3i + s is side s of face i, so within
    // a cell the edges stand in the order in which the full search meets them. An edge starting at
    // a point that is not finite equals no other and stays out.
    position_cells_c cells;
    for (std::uint32_t i = 0; i < faces; ++i)
        for (std::uint32_t side = 0; side < 3; ++side)
            cells.Add(vertices[_out.indices[i].GetEdge(static_cast<int>(side)).a].position, 3 * i + side);
    cells.Finish();

    // Side s of face j runs from b0 to b1; an earlier face shares it when one of its sides starts
    // at b1 and ends at b0. Such sides start in b1's cell or in a neighbour it leans to.
    std::vector<shared_edge_c> edges;
    // Face 0 has no earlier face to pair with. Looking only at faces before j also records a pair
    // once, not once from each side.
    for (std::uint32_t j = 1; j < faces; ++j)
        for (std::uint32_t side_j = 0; side_j < 3; ++side_j)
        {
            const line_c b = _out.indices[j].GetEdge(static_cast<int>(side_j));
            cells.Visit(vertices[b.b].position,
                        [&](std::uint32_t _edge)
                        {
                            // Undoes the numbering 3i + s used when the cells were filled: edge 14
                            // is side 2 of face 4.
                            const std::uint32_t i = _edge / 3;
                            // Ascending edges: the faces from j on come last.
                            if (i >= j)
                                return false;
                            const std::uint32_t side_i = _edge % 3;
                            if (SharesEdge(vertices, _out.indices[i].GetEdge(static_cast<int>(side_i)), b))
                                edges.push_back({i, j, side_i, side_j});
                            return true;
                        });
        }
    // The search runs by the later face first, so pair (1, 2) is found before (0, 5). Sorting
    // brings (0, 5) to the front, as the nested loops of the full search would.
    std::sort(edges.begin(), edges.end());
    AppendEdgeQuads(_out, edges);
}

// ---------------------------------------------------------------------------------------------
// Construction

geom_object_c::geom_object_c(const char* _name, renderer_c* _renderer)
    : null_object_c(_name), primary_mesh(nullptr), shadow_mesh(nullptr), reserve_distance(FLT_MAX),
      box_uniform_scale(true), time(0.0f), renderer(_renderer)
{
    // Added to the flags that the base class has already set, so those are kept.
    flags |= default_flags;
    box_matrix.SetIdentity();
}

// Makes a deep copy in two passes. Meshes, materials and bones are copied first in list order, so
// that equal indices mean matching items; the links between them are then set again by index. Both
// mesh pointers start as null, which lets the handler below delete shadow_mesh at whatever point a
// copy throws.
geom_object_c::geom_object_c(const geom_object_c& _object)
    : virtual_node_c<null_object_c>(), null_object_c(_object), bounds(_object.bounds), primary_mesh(nullptr),
      shadow_mesh(nullptr), reserve_distance(_object.reserve_distance), box_matrix(_object.box_matrix),
      box_uniform_scale(_object.box_uniform_scale), time(_object.time), renderer(_object.renderer)
{
    try
    {
        for (mesh_c* mesh = _object.meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        {
            mesh_c* copy = new mesh_c(*mesh);
            meshes.PushBack(copy);
            // The source's pointer names a mesh in the source's list, so the copy has to point at
            // the mesh made from it.
            if (mesh == _object.primary_mesh)
                primary_mesh = copy;
        }
        if (_object.shadow_mesh)
            shadow_mesh = new mesh_c(*_object.shadow_mesh);
        for (material_c* material = _object.materials.GetHead(); material;
             material = node_list_c<material_c>::Next(material))
            materials.PushBack(new material_c(*material));
        for (bone_c* bone = _object.bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
            bones.PushBack(new bone_c(*bone));

        // Part materials and bone parents lead to the copies at the same list places; links to
        // anything outside the source's lists are dropped.
        mesh_c* mesh_copy = meshes.GetHead();
        for (mesh_c* mesh = _object.meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        {
            for (std::uint32_t part = 0; part < mesh->GetPartCount(); ++part)
            {
                const int index = _object.materials.IndexOf(mesh->GetMaterial(part));
                mesh_copy->SetMaterial(part, index >= 0 ? materials.At(index) : nullptr);
            }
            mesh_copy = node_list_c<mesh_c>::Next(mesh_copy);
        }
        bone_c* bone_copy = bones.GetHead();
        for (bone_c* bone = _object.bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
        {
            // A parent is an entity_c and need not be a bone. The cast gives null for other kinds,
            // which then count as outside the list.
            const int index = _object.bones.IndexOf(dynamic_cast<const bone_c*>(bone->GetParent()));
            bone_copy->SetParent(index >= 0 ? bones.At(index) : nullptr);
            bone_copy = node_list_c<bone_c>::Next(bone_copy);
        }

        // The bone order and weight map table are not taken from the source, where they point at
        // the source's bones. These bits make the calls below build them from the copied lists.
        // GEOM_PRIMARY_MESH_DIRTY is not added, because the shadow mesh was copied along with the
        // mesh it belongs to.
        flags |=
            GEOM_BOUNDS_DIRTY | GEOM_BONE_HIERARCHY_DIRTY | GEOM_BONE_LIST_DIRTY | GEOM_WEIGHT_MAPS_DIRTY;
        UpdateSkeleton();
        BindWeightMaps();
        UpdateBounds();
    }
    catch (...)
    {
        // No destructor runs for an object whose construction failed.
        delete shadow_mesh;
        DeleteAll(meshes);
        DeleteAll(materials);
        DeleteAll(bones);
        throw;
    }
}

geom_object_c::~geom_object_c()
{
    // The shadow mesh is in no list and needs its own delete. The primary mesh is one of meshes
    // and goes with them, so it must not be deleted separately.
    delete shadow_mesh;
    DeleteAll(meshes);
    DeleteAll(materials);
    DeleteAll(bones);
}

geom_object_c* geom_object_c::Clone() const
{
    return new geom_object_c(*this);
}

// ---------------------------------------------------------------------------------------------
// The object-file loader and the "GEOM" chunk

geom_object_c* geom_object_c::Read(ifs_file_c& _file, renderer_c* _renderer, std::uint32_t _layer)
{
    // A foreign object (the importers register LWO2 for any layer and LWOB, which has no layers,
    // for layer 0 only) fills a new object named after the stream's file name without directory
    // and extension.
    for (const object_importer_c& importer : GetObjectImporters())
    {
        if (!importer.can_read(_file, _layer))
            continue;
        // Held by a smart pointer while the importer fills it, so an exception from load frees the
        // half-built object. The caller owns what is released.
        std::unique_ptr<geom_object_c> object(
            new geom_object_c(StripPath(_file.GetName().c_str(), true).c_str(), _renderer));
        importer.load(_file, *object, _layer, _renderer);
        return object.release();
    }

    // The engine's own form: one "GEOM" chunk per layer.
    const std::uint32_t start = _file.GetPosition();
    // Layers are found by opening the chunks one after another and dropping those before the
    // wanted one: layer 2 opens three chunks and keeps the last.
    ifs_file_c body;
    for (std::uint32_t layer = 0;; ++layer)
    {
        if (!OpenChunk(_file, tag, chunk_version, body))
        {
            // Reached both when the stream holds no such chunk and when it has fewer layers than
            // asked for. Either way the caller gets null and the stream stands where it did.
            Restore(_file, start);
            return nullptr;
        }
        if (layer == _layer)
            break;
    }

    std::unique_ptr<geom_object_c> object(new geom_object_c("(Unnamed)", _renderer));
    // From here the reads mirror Write: the base data, the two corners of the box as six floats,
    // then the reserve distance. A change to one side needs the same change in the other.
    object->ReadBody(body);
    vector3_c low;
    vector3_c high;
    for (float* value : {&low.x, &low.y, &low.z, &high.x, &high.y, &high.z})
        ReadChecked(body, *value);
    // This box stands only while the object has no mesh. AddMesh marks the bounds dirty, and the
    // next UpdateBounds computes them from the vertices.
    object->bounds.Set(low, high);
    ReadChecked(body, object->reserve_distance);

    // Chunks and records to the end of the block; fewer than four bytes left end it.
    std::uint32_t record_tag = 0;
    // The tag is only looked at here, so that each reader can try the record from its start. A
    // null from one of them means that the next kind is tried.
    while (PeekTag(body, record_tag))
    {
        if (material_c* material = material_c::Read(body, _renderer))
        {
            object->AddMaterial(material);
            continue;
        }
        if (mesh_c* mesh = mesh_c::Read(body, _renderer))
        {
            object->AddMesh(mesh);
            continue;
        }
        if (bone_c* bone = bone_c::Read(body))
        {
            object->AddBone(bone);
            continue;
        }
        ReadChecked(body, record_tag);
        // A chunk of a kind read above but of another version has a version word before its block.
        if (record_tag == material_c::tag || record_tag == mesh_c::tag || record_tag == bone_c::tag)
        {
            std::uint32_t version = 0;
            ReadChecked(body, version);
        }
        // The whole block is taken from the body before its tag is examined, so an unknown record
        // is skipped and reading goes on with the next one.
        ifs_file_c block;
        ReadChecked(body, block);
        if (record_tag == kMaterialRecordTag)
        {
            std::uint32_t mesh_index = 0;
            std::uint32_t part = 0;
            std::uint32_t material_index = 0;
            ReadChecked(block, mesh_index);
            ReadChecked(block, part);
            ReadChecked(block, material_index);
            // The indices refer to what has been read so far, so the mesh and the material must
            // come earlier in the body than this record. Write keeps to that order; an index with
            // no item throws.
            object->SetMeshMaterial(ItemAt(object->meshes, mesh_index), part,
                                    ItemAt(object->materials, material_index));
        }
        else if (record_tag == kParentRecordTag)
        {
            std::uint32_t bone_index = 0;
            std::uint32_t parent_index = 0;
            ReadChecked(block, bone_index);
            ReadChecked(block, parent_index);
            // Both bones must already be read, or GetBone throws. Links that form a loop are
            // accepted here and cut later by UpdateSkeleton.
            object->SetBoneParent(object->GetBone(bone_index), object->GetBone(parent_index));
        }
    }
    object->flags |= kDirtyOnRead;
    return object.release();
}

// Turns the null that Read gives for an unknown form or a missing layer into a file_error_c, so
// the caller receives an object or an exception.
geom_object_c* geom_object_c::LoadFile(const char* _file_name, renderer_c* _renderer, std::uint32_t _layer)
{
    ifs_file_c file(_file_name);
    geom_object_c* object = Read(file, _renderer, _layer);
    if (!object)
        throw file_error_c(file.GetName().c_str(), "Unknown file format!");
    return object;
}

// Brings the object up to date before writing, which is why it is not const. Material links that
// lead outside the list are cleared and loops of bone parents are cut first, so neither reaches
// the file.
void geom_object_c::Write(ofs_file_c& _file)
{
    UpdateBounds();
    ValidateMaterials();
    UpdateSkeleton();
    BindWeightMaps();

    // Collects the contents in a stream of their own, which WriteChunk then puts into the file as
    // one chunk.
    ofs_file_c body;
    WriteBody(body);
    body << bounds << reserve_distance;
    for (material_c* material = materials.GetHead(); material;
         material = node_list_c<material_c>::Next(material))
        material->Write(body);
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        mesh->Write(body);
    std::uint32_t mesh_index = 0;
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh), ++mesh_index)
        for (std::uint32_t part = 0; part < mesh->GetPartCount(); ++part)
        {
            const int material_index = materials.IndexOf(mesh->GetMaterial(part));
            // A part without a material gets no record. The reader finds nothing to set for it.
            if (material_index < 0)
                continue;
            ofs_file_c block;
            block << mesh_index << part << static_cast<std::uint32_t>(material_index);
            body << kMaterialRecordTag << block;
        }
    for (bone_c* bone = bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
        bone->Write(body);
    // Parent records follow after all the bones, because a parent may stand later in the list than
    // its child. The reader adds bones in the same order, so the indices keep their meaning.
    std::uint32_t bone_index = 0;
    for (bone_c* bone = bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone), ++bone_index)
    {
        const int parent_index = bones.IndexOf(dynamic_cast<const bone_c*>(bone->GetParent()));
        if (parent_index < 0)
            continue;
        ofs_file_c block;
        block << bone_index << static_cast<std::uint32_t>(parent_index);
        body << kParentRecordTag << block;
    }
    WriteChunk(_file, tag, chunk_version, body);
}

// ---------------------------------------------------------------------------------------------
// Building

mesh_c* geom_object_c::AddMesh(mesh_c* _mesh)
{
    if (!_mesh)
        return nullptr;
    // The object owns the mesh from here on, and its destructor deletes it. The first mesh added
    // becomes the primary one.
    meshes.PushBack(_mesh);
    if (!primary_mesh)
    {
        primary_mesh = _mesh;
        flags |= GEOM_PRIMARY_MESH_DIRTY;
    }
    // A mesh can arrive with materials that are not in this object's list, so the material links
    // need checking as well as the bounds and weight maps.
    flags |= GEOM_BOUNDS_DIRTY | GEOM_MATERIALS_DIRTY | GEOM_WEIGHT_MAPS_DIRTY;
    return _mesh;
}

// Ignores a mesh that is not in the list. Null is accepted and leaves the object with nothing to
// draw. Setting the same mesh again changes nothing, so the level of detail can be chosen in each
// frame without rebuilding the shadow mesh each time.
void geom_object_c::SetPrimaryMesh(mesh_c* _mesh)
{
    if (_mesh == primary_mesh || (_mesh && meshes.IndexOf(_mesh) < 0))
        return;
    primary_mesh = _mesh;
    flags |= GEOM_PRIMARY_MESH_DIRTY | GEOM_WEIGHT_MAPS_DIRTY;
}

material_c* geom_object_c::AddMaterial(material_c* _material)
{
    materials.PushBack(_material);
    return _material;
}

bone_c* geom_object_c::AddBone(bone_c* _bone)
{
    if (!_bone)
        return nullptr;
    bones.PushBack(_bone);
    // The hierarchy bit has to go with the list bit: refilling bone_order puts the bones back in
    // list order, and only the hierarchy step then moves parents in front of children.
    flags |= GEOM_BONE_HIERARCHY_DIRTY | GEOM_BONE_LIST_DIRTY | GEOM_WEIGHT_MAPS_DIRTY;
    return _bone;
}

// Does not look for loops or for parents outside the list. UpdateSkeleton clears such links the
// next time it runs.
void geom_object_c::SetBoneParent(bone_c* _bone, bone_c* _parent)
{
    if (!_bone || _bone->GetParent() == _parent)
        return;
    _bone->SetParent(_parent);
    flags |= GEOM_BONE_HIERARCHY_DIRTY;
}

// Ignores a null mesh and a part out of range. A material from outside the list is stored, but the
// dirty bit makes the next ValidateMaterials clear it, so call AddMaterial before that.
void geom_object_c::SetMeshMaterial(mesh_c* _mesh, std::uint32_t _part, material_c* _material)
{
    if (!_mesh || _part >= _mesh->GetPartCount() || _mesh->GetMaterial(_part) == _material)
        return;
    _mesh->SetMaterial(_part, _material);
    flags |= GEOM_MATERIALS_DIRTY;
}

bone_c* geom_object_c::GetBone(std::uint32_t _index) const
{
    return ItemAt(bones, _index);
}

// ---------------------------------------------------------------------------------------------
// Updates

void geom_object_c::UpdateBounds()
{
    if (!(flags & GEOM_BOUNDS_DIRTY))
        return;
    // The corners start inverted, so the first vertex sets both of them.
    vector3_c low{FLT_MAX, FLT_MAX, FLT_MAX};
    vector3_c high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any_vertex = false;
    bool skinned = false;
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
    {
        if (mesh->GetWeightMapCount() > 0)
            skinned = true;
        // Takes in the meshes of all levels, not just the primary one, so the box need not change
        // when another level is chosen.
        for (const shared_ref_c<primitive_set_c>& set : mesh->GetDefinition().primitiveSets)
            for (const vertex_c& vertex : set->vertices)
            {
                const vector3_c& p = vertex.position;
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
                any_vertex = true;
            }
    }
    if (!any_vertex)
        bounds = bound_box_c();
    else if (skinned)
    {
        // Bones may carry the skin well beyond its rest pose.
        const vector3_c centre{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
        const vector3_c size{high.x - low.x, high.y - low.y, high.z - low.z};
        // The box reaches twice the size to each side of the centre, four times the original
        // width. With x from 1 to 3, the centre is 2 and the size 2, which gives -2 to 6.
        bounds.Set({centre.x - 2.0f * size.x, centre.y - 2.0f * size.y, centre.z - 2.0f * size.z},
                   {centre.x + 2.0f * size.x, centre.y + 2.0f * size.y, centre.z + 2.0f * size.z});
    }
    else
        bounds.Set(low, high);
    flags &= ~GEOM_BOUNDS_DIRTY;
}

// Clears part materials that are not in this object's list. It runs before parts are drawn, ray
// tested or written, so those steps meet either null or a material the object owns.
void geom_object_c::ValidateMaterials()
{
    if (!(flags & GEOM_MATERIALS_DIRTY))
        return;
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        for (std::uint32_t part = 0; part < mesh->GetPartCount(); ++part)
        {
            material_c* material = mesh->GetMaterial(part);
            if (material && materials.IndexOf(material) < 0)
                mesh->SetMaterial(part, nullptr);
        }
    flags &= ~GEOM_MATERIALS_DIRTY;
}

// Works in two stages: bone_order is refilled from the list if bones were added, then sorted so
// that a parent stands before its children. Render relies on this when it updates the bones in one
// pass.
void geom_object_c::UpdateSkeleton()
{
    if (flags & GEOM_BONE_LIST_DIRTY)
    {
        bone_order.clear();
        bone_order.reserve(bones.GetCount());
        for (bone_c* bone = bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
            bone_order.push_back(bone);
        flags &= ~GEOM_BONE_LIST_DIRTY;
    }
    if (!(flags & GEOM_BONE_HIERARCHY_DIRTY))
        return;

    // A depth-first walk from each bone in the current order puts its parent in front of it, so
    // that bones without a relation keep their order. It settles in one pass whatever the links
    // say: a parent that is not one of the bones, the bone itself, or a bone whose walk is still in
    // progress (the link that closes a loop of parents) is cleared where it is met.
    enum : std::uint8_t
    {
        unvisited,
        in_progress,
        placed,
    };
    std::unordered_map<const entity_c*, std::uint8_t> state;
    state.reserve(bone_order.size());
    for (const bone_c* bone : bone_order)
        state[bone] = unvisited;
    std::vector<bone_c*> ordered;
    ordered.reserve(bone_order.size());
    std::vector<bone_c*> walk;
    // With bones A, B and C, where C is the parent of A, the walk from A pushes C, places C, then
    // A, and B follows: C, A, B. If A and B are each other's parent, the walk from A pushes B,
    // clears B's link back to A, and places B before A.
    for (bone_c* root : bone_order)
    {
        if (state[root] != unvisited)
            continue;
        state[root] = in_progress;
        walk.push_back(root);
        while (!walk.empty())
        {
            bone_c* bone = walk.back();
            entity_c* parent = bone->GetParent();
            if (parent)
            {
                auto found = state.find(parent);
                if (found == state.end() || found->second == in_progress)
                {
                    // The bone stays on the stack. The next round finds it without a parent and
                    // places it.
                    bone->SetParent(nullptr);
                    continue;
                }
                if (found->second == unvisited)
                {
                    found->second = in_progress;
                    // Found in the state table, so it is one of the bones.
                    walk.push_back(static_cast<bone_c*>(parent));
                    continue;
                }
            }
            // Reached when the bone has no parent or its parent is already placed, so whatever it
            // depends on is in front of it.
            state[bone] = placed;
            ordered.push_back(bone);
            walk.pop_back();
        }
    }
    bone_order.swap(ordered);
    flags &= ~GEOM_BONE_HIERARCHY_DIRTY;
}

void geom_object_c::BindWeightMaps()
{
    if (!(flags & GEOM_WEIGHT_MAPS_DIRTY))
        return;
    // Cleared even when there is no primary mesh. SetPrimaryMesh sets the bit again as soon as a
    // mesh is chosen.
    flags &= ~GEOM_WEIGHT_MAPS_DIRTY;
    if (!primary_mesh)
        return;
    // A bone whose weight map the primary mesh lacks stays unbound. Its name is kept: another
    // level of detail may have that map, and the name goes into the file.
    const std::uint32_t count = primary_mesh->GetWeightMapCount();
    // Holds one entry for each weight map of the primary mesh, in the mesh's own order, with null
    // where no bone matches. Names are compared without regard to case, and the first matching
    // bone in the list wins.
    bones_by_weight_map.assign(count, nullptr);
    for (std::uint32_t index = 0; index < count; ++index)
    {
        const string_c& weight_map = primary_mesh->GetWeightMapName(index);
        // A weight map without a name is no bone's, even of a bone without a weight map.
        if (!weight_map.IsEmpty())
            for (bone_c* bone = bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
                if (_stricmp(bone->GetWeightMapName().c_str(), weight_map.c_str()) == 0)
                {
                    bones_by_weight_map[index] = bone;
                    break;
                }
        // Reported once per binding, not once per frame, because the dirty bit is already clear.
        if (!bones_by_weight_map[index] && renderer)
            renderer->AddMessage(string_c::Format("[%s] [%s] [%s] Unused weight map!", name.c_str(),
                                                  primary_mesh->GetName().c_str(), weight_map.c_str())
                                     .c_str());
    }
}

void geom_object_c::BuildShadowVolume()
{
    // This bit tells that the shadow mesh no longer fits the primary mesh, whether through a new
    // primary or a fresh load.
    if (!(flags & GEOM_PRIMARY_MESH_DIRTY))
        return;
    delete shadow_mesh;
    shadow_mesh = nullptr;
    // An object that casts no shadow ends up without a shadow mesh. CollectShadowCasters turns
    // such objects away before calling here, so on that path the bit stays set until casting is
    // switched on.
    if (primary_mesh && (flags & ITEM_SHADOW_CASTING))
    {
        geometry_def_c definition(
            string_c::Format("%s:%s:(Shadow Volume)", name.c_str(), primary_mesh->GetName().c_str()).c_str());
        definition.format = vertex_format_c(true, 0, 0, true, false, 0);
        triangle_set_c* set = new triangle_set_c;
        definition.primitiveSets.emplace_back(set);
        BuildShadowTriangles(*set, primary_mesh->GetDefinition());
        shadow_mesh = new mesh_c(definition.name.c_str(), definition, renderer);
    }
    flags &= ~GEOM_PRIMARY_MESH_DIRTY;
}

void geom_object_c::UpdateLevelOfDetail()
{
    if (meshes.GetCount() < 2)
        return;
    const vector3_c& low = bounds.GetCorner(0);
    const vector3_c& high = bounds.GetCorner(7);
    // box_matrix leads from object space to the camera's space, so the length of the transformed
    // centre is its distance from the camera. UpdateBoxMatrix must therefore run first in the
    // frame.
    vector3_c centre{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    MulVector3Matrix4x3(centre, centre, box_matrix);
    const float distance = Vector3Length(centre);

    mesh_c* nearest = nullptr;
    bool any_level = false;
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
    {
        const float level = mesh->GetLodDistance();
        if (!(level > 0.0f))
            continue;
        any_level = true;
        // Picks the smallest level that still covers the distance. With levels 10, 50 and 200,
        // distance 30 gives 50, and distance 300 gives none. Meshes without a positive level take
        // no part, and if no mesh has one, the primary mesh stays as it is.
        if (level >= distance && (!nearest || level < nearest->GetLodDistance()))
            nearest = mesh;
    }
    // Beyond its farthest level the object disappears.
    if (nearest || any_level)
        SetPrimaryMesh(nearest);
}

// ---------------------------------------------------------------------------------------------
// The frame

void geom_object_c::UpdateBoxMatrix(const camera_c& _camera)
{
    // World comes first, then view: points go from object space through the world to the camera.
    // The combined scale is uniform only if both steps are.
    MultiplyMatrix4x3(box_matrix, world_matrix, _camera.GetViewMatrix());
    box_uniform_scale = uniform_scale && _camera.GetMatrixFlag();
}

// Uses the time stored by Animate and covers all meshes and materials, so the result does not
// depend on which level is primary.
void geom_object_c::EvaluateMeshEnvelopes()
{
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        mesh->GetEnvelopes().Evaluate(*mesh, time);
    for (material_c* material = materials.GetHead(); material;
         material = node_list_c<material_c>::Next(material))
        material->GetEnvelopes().Evaluate(*material, time);
}

void geom_object_c::PrepareMaps()
{
    for (material_c* material = materials.GetHead(); material;
         material = node_list_c<material_c>::Next(material))
        material->PrepareMaps();
}

void geom_object_c::GetBoundingBox(box_extent_c& _box)
{
    UpdateBounds();
    _box.SetFromBoundBox(bounds);
}

// Draws nothing itself: it prepares the object and puts it into the lists from which it is drawn
// later. True means that it was queued in at least one of them. The early exits come before the
// costly work on envelopes and bones.
bool geom_object_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                           scene_c*, camera_c* _camera, float _parent_transparency,
                           std::uint32_t _parent_clip_code, int)
{
    if (meshes.IsEmpty())
        return false;
    SetTransparency(_parent_transparency);
    if (!(flags & ITEM_DRAWN) || effective_transparency >= 1.0f || !_camera)
        return false;

    // The order matters: projecting the box needs the current bounds and matrix, and the clip code
    // comes from the projected box. The level of detail is chosen only for an object that passes
    // this test.
    UpdateBounds();
    UpdateBoxMatrix(*_camera);
    bounds.Project(box_matrix, _camera->GetProjection());
    if (bounds.UpdateClipCode(_parent_clip_code) == 0)
        return false;

    UpdateLevelOfDetail();
    if (!primary_mesh)
        return false;

    ValidateMaterials();
    EvaluateMeshEnvelopes();
    // Comes after the level of detail, since a new primary mesh has other weight maps and marks
    // the table dirty.
    BindWeightMaps();
    UpdateSkeleton();
    for (bone_c* bone : bone_order)
        bone->Animate(time);
    // Returns at once unless animating the bones has marked the skeleton dirty again. The loop
    // below needs each parent updated before its children.
    UpdateSkeleton();
    for (bone_c* bone : bone_order)
    {
        bone->UpdateRest();
        bone->UpdateTransform(this);
        bone->UpdateView(*_camera);
        bone->UpdateSkin();
    }

    bool any_material = false;
    bool any_opaque = false;
    bool any_translucent = false;
    for (std::uint32_t part = 0; part < primary_mesh->GetPartCount(); ++part)
        if (const material_c* material = primary_mesh->GetMaterial(part))
        {
            any_material = true;
            if (material->IsOpaque())
                any_opaque = true;
            else
                any_translucent = true;
        }
    // Parts without a material are not drawn.
    if (!any_material)
        return false;
    // A fully opaque object can stand in both lists, once for its opaque parts and once for its
    // translucent ones. As soon as the object itself is partly transparent, it goes only into the
    // translucent list, and Draw submits the opaque parts there too.
    if (effective_transparency <= 0.0f)
    {
        if (any_opaque)
            _opaque.push_back(this);
        if (!any_translucent)
            return true;
    }
    _translucent.push_back(this);
    return true;
}

// Makes no visibility test, since an object outside the view can still cast a shadow into it. For
// the same reason it computes the box matrix itself and does not rely on Render having got that
// far.
bool geom_object_c::CollectShadowCasters(std::vector<null_object_c*>& _shadow_casters, camera_c* _camera)
{
    if (!(flags & ITEM_SHADOW_CASTING) || meshes.IsEmpty() || !_camera)
        return false;
    BuildShadowVolume();
    if (!shadow_mesh)
        return false;
    UpdateBoxMatrix(*_camera);
    _shadow_casters.push_back(this);
    return true;
}

// Tests the box first and the triangles only if _b is set. A nonzero _a lets parts that are not
// opaque be hit as well. The distance and normal are written only when the result is true.
bool geom_object_c::RayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, std::uint32_t _a,
                            std::uint32_t _b, float _max_distance)
{
    if (!(flags & ITEM_RAY_TESTABLE) || meshes.IsEmpty())
        return false;
    UpdateBounds();

    ray_c local;
    float box_distance = FLT_MAX;
    if (!RayMeetsObjectBox(local, box_distance, _ray, bounds, GetWorldToLocal(), _max_distance))
        return false;

    if (!_b)
    {
        _distance = WorldHitDistance(local, box_distance, world_matrix, _ray.origin);
        // A hit on the box alone has no surface normal, so the object's own y axis in the world,
        // the second row of the matrix, is given instead.
        _normal = {world_matrix[1][0], world_matrix[1][1], world_matrix[1][2]};
        NormalizeVector3(_normal);
        return true;
    }

    // The cheapest level of detail stands in for all of them.
    mesh_c* tested = primary_mesh;
    if (meshes.GetCount() > 1)
    {
        tested = nullptr;
        std::uint32_t fewest = UINT32_MAX;
        for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        {
            const std::uint32_t count = mesh->GetDefinition().GetPrimitiveCount(0);
            if (count < fewest)
            {
                fewest = count;
                tested = mesh;
            }
        }
    }
    if (!tested)
        return false;
    // A ray may be cast without a Render before it, so the material links and envelopes are
    // brought up to date here before the materials are asked about opacity.
    ValidateMaterials();
    EvaluateMeshEnvelopes();

    float nearest = FLT_MAX;
    vector3_c nearest_normal{0.0f, 0.0f, 0.0f};
    const std::vector<shared_ref_c<primitive_set_c>>& sets = tested->GetDefinition().primitiveSets;
    for (std::uint32_t part = 0; part < sets.size(); ++part)
    {
        const material_c* material = tested->GetMaterial(part);
        if (material && !material->IsOpaque() && !_a)
            continue;
        const bool two_sided = material && (material->GetFlags() & MATERIAL_TWO_SIDED);
        float distance = FLT_MAX;
        vector3_c normal{0.0f, 0.0f, 0.0f};
        if (NearestHitAhead(*sets[part], local, two_sided, distance, normal) && distance < nearest)
        {
            // Distances are compared along the one local ray, so they agree between parts. Only
            // the final hit is converted to world space.
            nearest = distance;
            nearest_normal = normal;
        }
    }
    if (!(nearest < FLT_MAX))
        return false;
    TriangleHit(_distance, _normal, local, nearest, nearest_normal, world_matrix, GetWorldRotation(),
                _ray.origin);
    return true;
}

void geom_object_c::Draw(bool _translucent)
{
    if (!primary_mesh || !renderer)
        return;
    // The bone table is indexed by the weight maps of the primary mesh, so it must be the one that
    // BindWeightMaps built for this mesh. Render sees to that before it queues the object.
    renderer->BeginMeshObject(this, bones_by_weight_map, bounds.NeedsClipping());
    for (std::uint32_t part = 0; part < primary_mesh->GetPartCount(); ++part)
    {
        material_c* material = primary_mesh->GetMaterial(part);
        if (!material)
            continue;
        // The counterpart to the lists filled by Render. Each part with a material is drawn in
        // exactly one of the two passes: at transparency 0 its material decides, and above 0 every
        // part belongs to the translucent pass.
        const bool drawn = _translucent ? effective_transparency > 0.0f || !material->IsOpaque()
                                        : effective_transparency <= 0.0f && material->IsOpaque();
        if (drawn)
            renderer->DrawMesh(part, material, time);
    }
    renderer->ResetPendingMesh();
}

void geom_object_c::DrawShadow()
{
    // The renderer draws the shadow volume; an object without one has nothing to give it.
    if (renderer && shadow_mesh)
        renderer->DrawShadow(this, {0.0f, 0.0f, 0.0f}, 1.0f);
}

void geom_object_c::DrawShadowVolume()
{
    if (renderer && shadow_mesh)
        renderer->DrawShadow(this, {0.5f, 0.5f, 0.5f}, 0.75f);
}

void geom_object_c::DrawBones()
{
    if (!renderer)
        return;
    for (bone_c* bone = bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
        renderer->DrawBone(bone, {0.75f, 0.5f, 0.75f}, 0.75f);
}

void geom_object_c::DrawBoundingBox()
{
    // Uses the matrix of the last UpdateBoxMatrix call, so the box appears as seen by the camera
    // last passed to Render or CollectShadowCasters.
    DrawItemBox(renderer, bounds, box_matrix);
}

// ---------------------------------------------------------------------------------------------
// Animation

void geom_object_c::Rewind()
{
    null_object_c::Rewind();
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        mesh->GetEnvelopes().Rewind(*mesh);
    for (material_c* material = materials.GetHead(); material;
         material = node_list_c<material_c>::Next(material))
        material->GetEnvelopes().Rewind(*material);
    for (bone_c* bone = bones.GetHead(); bone; bone = node_list_c<bone_c>::Next(bone))
        bone->Rewind();
}

float geom_object_c::Animate(float _time)
{
    const float local = null_object_c::Animate(_time);
    // Keeps the time as passed in, not the local time the base class returns. Meshes, materials
    // and bones are not touched here; Render evaluates them with this value.
    time = _time;
    return local;
}

float* geom_object_c::GetChannel(std::uint32_t _channel)
{
    // Must be tested first, because the range check below leaves only the channels of the base
    // class. The pointer leads into the object, so it is valid only as long as the object lives.
    if (_channel == CHANNEL_RESERVE_DISTANCE)
        return &reserve_distance;
    // The bounds, lists, matrices, clock and renderer are rebuilt or set by the object itself.
    if (_channel >= null_object_c::channel_count)
        return nullptr;
    return null_object_c::GetChannel(_channel);
}
