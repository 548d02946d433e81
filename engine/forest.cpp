/*
 * Keeps a forest's settings and serves its copying, storage, drawing and ray tests. Setters store
 * values and plant nothing; the dirty flags they raise, and the height arrays they empty, tell
 * later calls what to redo. Render and PreciseRayTest then start the work: BuildMesh renews the
 * meshes, UpdateBounds renews the box, and a dynamic forest calls a planter to fill in trees for
 * the camera or the ray. The forest owns its meshes, ray_trees and map through raw pointers, so
 * construction, copying and destruction free them by hand, while the renderer is only borrowed.
 */
#include "engine/forest.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <stdexcept>

#include "base/file.h"
#include "base/script.h"
#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/object_ray.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

namespace
{
constexpr std::uint32_t kDensityTag = MakeTag("dens");
constexpr std::uint32_t kMapTag = MakeTag("colr");

// NaN also gives 0 here, because any comparison with NaN is false and the false branch returns 0.
float NotNegative(float _value)
{
    return _value > 0.0f ? _value : 0.0f;
}

template <class T> void WriteArray(ofs_file_c& _file, const std::vector<T>& _values)
{
    // Elements must be 4 bytes wide in the file, since ReadArray checks the count against the
    // bytes left at 4 bytes each.
    _file << static_cast<std::uint32_t>(_values.size());
    for (const T& value : _values)
        _file << value;
}

// A count word and that many 32-bit values; a count the block cannot hold is a corrupt chunk,
// found out before anything is allocated for it.
template <class T> void ReadArray(ifs_file_c& _file, std::vector<T>& _values)
{
    std::uint32_t count = 0;
    ReadChecked(_file, count);
    // Dividing the bytes left avoids an overflow that multiplying the count could cause:
    // 0x40000001 * 4 wraps to 4 in 32 bits and would pass. With 11 bytes left, 11 / 4 is 2, so a
    // count of 3 is refused.
    if (count > _file.GetRemaining() / 4)
        ThrowUnexpectedEnd(_file);
    // The values are gathered in a local vector and swapped in at the end, so a read that throws
    // halfway leaves the caller's array as it was.
    std::vector<T> values(count);
    for (T& value : values)
        ReadChecked(_file, value);
    _values.swap(values);
}

// A dynamic mesh's definition with primitive sets of its own: a plain mesh copy would share them
// with the source, and the two forests would plant into the same vertex arrays.
mesh_c* CopyTreeMesh(const mesh_c& _mesh)
{
    // A fixed mesh may go on sharing its set, because BuildMesh never refills one: it deletes the
    // mesh and plants into a new set.
    if (!_mesh.IsDynamic())
        return new mesh_c(_mesh);
    geometry_def_c definition(_mesh.GetDefinition());
    // The copied definition still refers to the source's sets, so each reference is replaced by a
    // clone before the new mesh is built from it.
    for (shared_ref_c<primitive_set_c>& set : definition.primitiveSets)
        set = shared_ref_c<primitive_set_c>(set->Clone());
    return new mesh_c(_mesh.GetName().c_str(), definition, _mesh.GetRenderer());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

forest_c::forest_c(const char* _name, renderer_c* _renderer)
    : bounded_item_c(_name, _renderer), extent(0.0f), visibility_range(0.0f), species_count(1),
      tree_density(0.0f), ground_min(0.0f), ground_max(0.0f), tree_width_min(1.0f), tree_width_max(1.0f),
      tree_height_min(1.0f),
      tree_height_max(1.0f), tree_colour_min{1.0f, 1.0f, 1.0f}, tree_colour_max{1.0f, 1.0f, 1.0f},
      ray_trees(new triangle_set_c), map(nullptr), pass_finished(false), pass_cursor(0), pass_tree_count(0)
{
    planted_matrix.SetIdentity();
    // No dirty flag is among these, so BuildMesh returns at once until something raises
    // FOREST_MESH_DIRTY.
    AddFlags(default_flags);
}

// The virtual base is initialised here because C++ leaves that to the most derived class. Both
// owning pointers start as null, so the catch block can delete them whichever step failed. The
// pass state is copied along with the meshes, so a copy taken in the middle of a pass carries on
// at the same cell.
forest_c::forest_c(const forest_c& _forest)
    : virtual_node_c<null_object_c>(), bounded_item_c(_forest), extent(_forest.extent),
      visibility_range(_forest.visibility_range), species_count(_forest.species_count),
      tree_density(_forest.tree_density), density(_forest.density), cell_seeds(_forest.cell_seeds),
      grid_heights(_forest.grid_heights), tree_heights(_forest.tree_heights), ground_min(_forest.ground_min),
      ground_max(_forest.ground_max), tree_width_min(_forest.tree_width_min),
      tree_width_max(_forest.tree_width_max), tree_height_min(_forest.tree_height_min),
      tree_height_max(_forest.tree_height_max), tree_colour_min(_forest.tree_colour_min),
      tree_colour_max(_forest.tree_colour_max), ray_trees(nullptr), map(nullptr),
      planted_matrix(_forest.planted_matrix), pass_finished(_forest.pass_finished),
      pass_cursor(_forest.pass_cursor), pass_tree_count(_forest.pass_tree_count)
{
    try
    {
        ray_trees = _forest.ray_trees->Clone();
        if (_forest.map)
            map = _forest.map->Clone();
        for (mesh_c* mesh = _forest.meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
            meshes.PushBack(CopyTreeMesh(*mesh));
    }
    catch (...)
    {
        // No destructor runs for an object whose construction failed.
        DeleteMeshes();
        delete map;
        delete ray_trees;
        throw;
    }
}

forest_c::~forest_c()
{
    delete map;
    delete ray_trees;
    DeleteMeshes();
}

void forest_c::DeleteMeshes()
{
    while (mesh_c* mesh = meshes.GetHead())
    {
        // A mesh leaves the list before it is deleted, so the list never holds a freed node.
        meshes.Remove(mesh);
        delete mesh;
    }
}

forest_c* forest_c::Clone() const
{
    return new forest_c(*this);
}

// ---------------------------------------------------------------------------------------------
// The "FRST" chunk

forest_c* forest_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    // The unique_ptr destroys the half-filled forest if a later read throws; release() hands it to
    // the caller once everything has been read.
    std::unique_ptr<forest_c> forest(new forest_c("(Unnamed)", _renderer));
    forest->ReadBody(body);
    vector3_c low;
    vector3_c high;
    // These values carry no tags, so from here to ground_max the order must match Write field by
    // field. A change on one side needs the same change on the other, or every later value is
    // misread.
    for (float* value : {&low.x, &low.y, &low.z, &high.x, &high.y, &high.z})
        ReadChecked(body, *value);
    forest->bounds.Set(low, high);
    ReadChecked(body, forest->extent);
    ReadChecked(body, forest->visibility_range);
    ReadChecked(body, forest->species_count);
    ReadChecked(body, forest->tree_density);
    for (float* value : {&forest->tree_width_min, &forest->tree_width_max, &forest->tree_height_min,
                         &forest->tree_height_max})
        ReadChecked(body, *value);
    for (vector3_c* colour : {&forest->tree_colour_min, &forest->tree_colour_max})
        for (float* value : {&colour->x, &colour->y, &colour->z})
            ReadChecked(body, *value);
    ReadArray(body, forest->cell_seeds);
    ReadArray(body, forest->grid_heights);
    ReadArray(body, forest->tree_heights);
    ReadChecked(body, forest->ground_min);
    ReadChecked(body, forest->ground_max);

    // Records to the end of the block; fewer than four bytes left end it.
    std::uint32_t record_tag = 0;
    while (PeekTag(body, record_tag))
    {
        // Peeking left the tag in place, so it is read again to step past it. The block is taken
        // out before the tag is examined, which means that a record with an unknown tag is simply
        // skipped.
        ReadChecked(body, record_tag);
        ifs_file_c block;
        ReadChecked(body, block);
        if (record_tag == kMapTag)
        {
            if (!_renderer)
                throw std::invalid_argument("forest_c* forest_c::Read(ifs_file_c& _file, renderer_c* "
                                            "_renderer): a map needs a renderer");
            // A block without a map this build reads leaves the forest without one.
            if (map_c* map = LoadMapFile(block, _renderer))
            {
                // A later map record replaces an earlier one, which has to be freed first.
                delete forest->map;
                forest->map = map;
            }
        }
        else if (record_tag == kDensityTag)
            forest->density.Load(block, FORMAT_NONE);
    }
    // The mesh list of a new forest is empty, so a rebuild is requested. Stored heights stay in
    // use as long as HeightsFit accepts them.
    forest->AddFlags(FOREST_MESH_DIRTY);
    return forest.release();
}

void forest_c::Write(ofs_file_c& _file)
{
    // The box is stored as it stands and Read does not mark it dirty, so it has to be current
    // before it is written.
    UpdateBounds();
    ofs_file_c body;
    WriteBody(body);
    body << bounds << extent << visibility_range << species_count << tree_density;
    body << tree_width_min << tree_width_max << tree_height_min << tree_height_max;
    for (const vector3_c* colour : {&tree_colour_min, &tree_colour_max})
        body << colour->x << colour->y << colour->z;
    WriteArray(body, cell_seeds);
    WriteArray(body, grid_heights);
    WriteArray(body, tree_heights);
    body << ground_min << ground_max;
    // The density image and the map are optional records. Each is first written to a block of its
    // own, which lets Read take it out as one unit.
    if (density.IsValid())
    {
        ofs_file_c block;
        density.Save(block, IMAGE_FILE_BMP);
        body << kDensityTag << block;
    }
    if (map)
    {
        ofs_file_c block;
        map->Write(block);
        body << kMapTag << block;
    }
    WriteChunk(_file, tag, chunk_version, body);
}

// ---------------------------------------------------------------------------------------------
// Settings

bool forest_c::ReadParameters(const script_record_c& _record)
{
    // The base class sees the record first, so a keyword it accepts never reaches the chain below.
    // False means that neither of them knows the keyword.
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    auto is = [keyword](const char* _word) { return _stricmp(keyword, _word) == 0; };

    if (is("Extent"))
        SetExtent(_record.GetTokenFloat(1));
    else if (is("Fix"))
        // The meshes change their kind, so they are built anew.
        AddFlags(FOREST_FIXED | FOREST_MESH_DIRTY);
    else if (is("VisibilityRange"))
        SetVisibilityRange(_record.GetTokenFloat(1));
    else if (is("SpeciesCount"))
        SetSpeciesCount(_record.GetTokenInt(1));
    else if (is("TreeDensity"))
    {
        // Everything is looked up and loaded before anything changes, so that a record that fails
        // leaves the forest as it was.
        const float value = _record.GetTokenFloat(1);
        const image_c image(_record.GetParameter("MAP"), FORMAT_GREY);
        SetTreeDensity(value);
        SetDensityMap(image);
    }
    else if (is("TreeWidth"))
        SetTreeWidth(_record.FindEitherParameterFloat("MAXIMUM", "MAX", 1.0f),
                     _record.FindEitherParameterFloat("MINIMUM", "MIN", 1.0f));
    else if (is("TreeHeight"))
        SetTreeHeight(_record.FindEitherParameterFloat("MAXIMUM", "MAX", 1.0f),
                      _record.FindEitherParameterFloat("MINIMUM", "MIN", 1.0f));
    else if (is("TreeColor"))
    {
        const vector3_c white{1.0f, 1.0f, 1.0f};
        SetTreeColor(_record.FindEitherParameterVector("MAXIMUM", "MAX", white),
                     _record.FindEitherParameterVector("MINIMUM", "MIN", white));
    }
    else if (is("Map"))
    {
        const char* file_name = _record.GetToken(1);
        SetMap(file_name, _record.FindEitherParameterInt("MIPMAPPING", "MIP", 1) != 0,
               _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0);
    }
    else
        return false;
    return true;
}

void forest_c::SetExtent(float _extent)
{
    // The extent decides the cell size and the trees per cell, and with them the length of
    // tree_heights, as well as the box.
    extent = NotNegative(_extent);
    AddFlags(FOREST_BOUNDS_DIRTY | FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetVisibilityRange(float _range)
{
    // The heights are kept, as neither their number nor their place depends on the range. The
    // meshes are not, because GetMaxTrees sizes the dynamic ones from it.
    visibility_range = NotNegative(_range);
    AddFlags(FOREST_MESH_DIRTY);
}

void forest_c::SetSpeciesCount(std::int32_t _count)
{
    const std::uint32_t count = static_cast<std::uint32_t>(_count);
    // A count of 0 becomes 1, because ForEachTree divides by it and subtracts 1 from it to get the
    // last index.
    species_count = count < 2 ? 1 : count;
    AddFlags(FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetTreeDensity(float _density)
{
    // Zero, negative values and NaN all end up as FLT_EPSILON, so the density is above zero after
    // this call.
    tree_density = _density > FLT_EPSILON ? _density : FLT_EPSILON;
    AddFlags(FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetDensityMap(const image_c& _image)
{
    image_c grey(_image, FORMAT_GREY);
    if (grey.IsValid())
    {
        // GetCellsPerSide accepts square images only, so a 64 x 48 image becomes 48 x 48, which
        // makes 2304 cells.
        const int side = std::min(grey.GetWidth(), grey.GetHeight());
        grey.Scale(side, side, RESAMPLE_BICUBIC);
    }
    density = grey;
    const std::uint64_t cells =
        density.IsValid() ? static_cast<std::uint64_t>(density.GetWidth()) * density.GetHeight() : 0;
    // When the cell count stays the same the seeds are kept, so a repainted image does not
    // reshuffle the trees. For an invalid image NewSeeds returns without touching the old seeds;
    // GetCellsPerSide then gives 0 and nothing is planted.
    if (cell_seeds.size() != cells)
        NewSeeds();
    AddFlags(FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::NewSeeds()
{
    if (!density.IsValid())
        return;
    cell_seeds.resize(static_cast<std::size_t>(density.GetWidth()) * density.GetHeight());
    for (std::uint32_t& seed : cell_seeds)
        seed = static_cast<std::uint32_t>(RandomInt(0, 0x7fffffff));
    AddFlags(FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetTreeWidth(float _a, float _b)
{
    // The arguments may come in either order. A record that gives only MAX 0.5 arrives as (0.5,
    // 1.0), since the missing minimum defaults to 1, and is stored as 0.5 to 1.0.
    tree_width_min = NotNegative(std::min(_a, _b));
    tree_width_max = NotNegative(std::max(_a, _b));
    AddFlags(FOREST_BOUNDS_DIRTY | FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetTreeHeight(float _a, float _b)
{
    tree_height_min = NotNegative(std::min(_a, _b));
    tree_height_max = NotNegative(std::max(_a, _b));
    AddFlags(FOREST_BOUNDS_DIRTY | FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetTreeColor(const vector3_c& _a, const vector3_c& _b)
{
    // Each channel is sorted on its own: (1, 0.2, 0.5) and (0.4, 0.8, 0.5) give a minimum of (0.4,
    // 0.2, 0.5) and a maximum of (1, 0.8, 0.5). The box does not depend on colour, so its flag is
    // left alone.
    tree_colour_min = {std::min(_a.x, _b.x), std::min(_a.y, _b.y), std::min(_a.z, _b.z)};
    tree_colour_max = {std::max(_a.x, _b.x), std::max(_a.y, _b.y), std::max(_a.z, _b.z)};
    AddFlags(FOREST_MESH_DIRTY);
    DiscardHeights();
}

void forest_c::SetMap(const char* _file_name, bool _mipmapping, bool _high_quality)
{
    // The new map is complete before the old one is deleted, so an exception leaves the forest
    // with its old map. A null or empty name removes the map. No rebuild is needed, as the
    // vertices do not depend on the map.
    map_c* new_map = nullptr;
    if (_file_name && *_file_name)
    {
        if (!renderer)
            throw std::logic_error("void forest_c::SetMap(const char* _file_name, bool _mipmapping, bool "
                                   "_high_quality): the forest has no renderer");
        new_map =
            new still_map_c(texture_def_c(TEXTURE_IMAGE, _file_name, _mipmapping, _high_quality), renderer);
        // The tree strip must not repeat into the neighbouring species at the quad edges.
        new_map->SetWrap(false);
    }
    delete map;
    map = new_map;
}

void forest_c::DiscardHeights()
{
    // The empty arrays make HeightsFit fail for a grid that can be planted, so the next planter
    // calls PrepareHeights, which also marks the box dirty.
    grid_heights.clear();
    tree_heights.clear();
    ground_min = 0.0f;
    ground_max = 0.0f;
}

void forest_c::UpdateBounds()
{
    if (!(flags & FOREST_BOUNDS_DIRTY))
        return;
    // A tree on the edge of the square reaches half its width beyond it. With an extent of 100 and
    // a largest width of 4, the box runs from -52 to 52 in x and z.
    const float h = extent * 0.5f + tree_width_max * 0.5f;
    bounds.Set({-h, ground_min, -h}, {h, ground_max + tree_height_max, h});
    flags &= ~FOREST_BOUNDS_DIRTY;
}

// ---------------------------------------------------------------------------------------------
// The frame

void forest_c::PrepareMaps()
{
    if (map)
        map->Prepare();
}

void forest_c::GetBoundingBox(box_extent_c& _box)
{
    UpdateBounds();
    _box.SetFromBoundBox(bounds);
}

bool forest_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>&, scene_c*,
                      camera_c* _camera, float, std::uint32_t _parent_clip_code, int)
{
    // A pending rebuild comes before the early exits, since the emptiness of the mesh list is one
    // of the things they test.
    BuildMesh();
    if (meshes.IsEmpty() || !(flags & ITEM_DRAWN) || !_camera)
        return false;
    UpdateBounds();
    const matrix4x3_c& eye = _camera->GetWorldMatrix();
    const float distance = Vector3Distance({eye[3][0], eye[3][1], eye[3][2]},
                                           {world_matrix[3][0], world_matrix[3][1], world_matrix[3][2]});
    // Half the box diagonal serves as a radius around the item's origin, so a forest is dropped
    // only when the camera is farther away than the visibility range plus that radius. This
    // applies to fixed forests too.
    const float radius = Vector3Distance(bounds.GetCorner(0), bounds.GetCorner(7)) * 0.5f;
    if (distance - radius > visibility_range)
        return false;
    if (!IsBoxInView(bounds, box_matrix, world_matrix, *_camera, _parent_clip_code))
        return false;
    // Planting comes after the culling tests, so a dynamic forest that is out of range or out of
    // view does not advance its pass.
    if (!(flags & FOREST_FIXED))
        PlantTrees(*_camera);
    _opaque.push_back(this);
    return true;
}

bool forest_c::PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                              std::uint32_t, std::uint32_t, float _max_distance)
{
    const primitive_set_c* trees = nullptr;
    if (flags & FOREST_FIXED)
    {
        // The ray test serves a pending rebuild as Render does, so that it never tests stale trees.
        BuildMesh();
        if (const mesh_c* mesh = meshes.GetHead())
            if (!mesh->GetDefinition().primitiveSets.empty())
                trees = mesh->GetDefinition().primitiveSets[0].Get();
    }
    else
    {
        // The trees in the meshes depend on the camera and may be half planted, so a dynamic
        // forest plants a separate set for each ray.
        PlantTreesForRay(_local, _max_distance);
        trees = ray_trees;
    }
    if (!trees)
        return false;
    // The caller's distance and normal stay untouched on a miss, because the search works on local
    // variables.
    float distance = FLT_MAX;
    vector3_c normal{0.0f, 0.0f, 0.0f};
    // Trees behind the ray's origin are not in its way.
    if (!NearestHitAhead(*trees, _local, true, distance, normal))
        return false;
    TriangleHit(_distance, _normal, _local, distance, normal, world_matrix, GetWorldRotation(), _ray.origin);
    return true;
}

void forest_c::Draw(bool)
{
    if (renderer)
        renderer->DrawForest(this, bounds.NeedsClipping());
}
