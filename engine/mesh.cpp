/*
 * Ties a geometry definition to a renderer geometry and keeps per-part materials and weight-map
 * names beside it. Whether the definition is dynamic decides ownership throughout: a dynamic
 * geometry is created and deleted by its mesh, any other is acquired from and released to the
 * renderer's cache. Constructors and destructor must agree on that choice, and the renderer must
 * outlive the mesh. Reading checks the definition before building the mesh, because the arrays are
 * sized from it once and later calls only fill their slots.
 */
#include "engine/mesh.h"

#include <memory>
#include <stdexcept>

#include "base/file.h"
#include "engine/chunk_io.h"
#include "engine/renderer.h"

namespace
{
constexpr std::uint32_t kWeightMapTag = MakeTag("wmap");

// A static object, because GetWeightMapName returns a reference that must outlive the call.
const string_c& EmptyName()
{
    static const string_c empty;
    return empty;
}
} // namespace

mesh_c::mesh_c(const char* _name, const geometry_def_c& _definition, renderer_c* _renderer)
    : named_node_c<mesh_c>(_name ? _name : ""), morph_key(0.0f), lod_distance(0.0f), geometry(nullptr),
      renderer(_renderer), materials(_definition.primitiveSets.size(), nullptr),
      weight_map_names(_definition.weightMapCount)
{
    // Tested before either branch below uses the renderer.
    if (!renderer)
        throw std::logic_error(
            "mesh_c::mesh_c(const char* _name, const geometry_def_c& _definition, renderer_c* _renderer)");
    // The arrays are made first, so that nothing can fail once the geometry is held.
    if (_definition.dynamic)
        geometry = renderer->CreateGeometry(_definition.ToString().c_str(), _definition);
    else
    {
        // Find yields the shared geometry, and Acquire takes the use that the destructor gives
        // back.
        geometry = renderer->geometry_cache_c::Find(_definition);
        renderer->geometry_cache_c::Acquire(geometry);
    }
}

mesh_c::mesh_c(const mesh_c& _mesh)
    : node_c<mesh_c>(), named_node_c<mesh_c>(_mesh.GetName().c_str()), graph_c(_mesh),
      morph_key(_mesh.morph_key), lod_distance(_mesh.lod_distance), geometry(nullptr),
      renderer(_mesh.renderer), materials(_mesh.materials.size(), nullptr),
      weight_map_names(_mesh.weight_map_names)
{
    // A dynamic geometry has a single owner, so the copy gets its own, made from the source's
    // definition under the same name. Sharing the pointer would delete it twice.
    if (_mesh.IsDynamic())
        geometry =
            renderer->CreateGeometry(_mesh.geometry->GetName().c_str(), _mesh.geometry->GetDefinition());
    else
    {
        geometry = _mesh.geometry;
        renderer->geometry_cache_c::Acquire(geometry);
    }
}

mesh_c::~mesh_c()
{
    // The choice is read from the geometry's own definition, so it must be made while the geometry
    // is still held. Materials are left alone.
    if (IsDynamic())
        delete geometry;
    else
        renderer->geometry_cache_c::Release(geometry);
}

mesh_c* mesh_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    string_c name;
    ReadChecked(body, name);
    geometry_def_c definition;
    definition.Read(body);
    // Checked here rather than left to the renderer: what a stream holds is the file's fault.
    if (definition.weightMapCount > max_weight_maps)
        throw file_error_c(body.GetName().c_str(), "Too many weight maps!");
    if (!definition.IsValid())
        throw file_error_c(body.GetName().c_str(), "Non integral geometry!");

    // From here the unique_ptr owns the mesh, so a later read that throws also gives back its
    // geometry.
    std::unique_ptr<mesh_c> mesh(new mesh_c(name.c_str(), definition, _renderer));
    mesh->envelopes.Read(body);
    ReadChecked(body, mesh->morph_key);
    ReadChecked(body, mesh->lod_distance);

    // Records to the end of the block; fewer than four bytes left end it.
    std::uint32_t record_tag = 0;
    while (PeekTag(body, record_tag))
    {
        ReadChecked(body, record_tag);
        ifs_file_c block;
        // Taking the block out whole lets unknown records be skipped.
        ReadChecked(body, block);
        if (record_tag != kWeightMapTag)
            continue;
        std::uint32_t index = 0;
        string_c weight_map_name;
        ReadChecked(block, index);
        ReadChecked(block, weight_map_name);
        // An index at or past the count is dropped silently: with three weight maps, index 3 has
        // no effect. A repeated index keeps the last name.
        mesh->SetWeightMapName(index, weight_map_name.c_str());
    }
    return mesh.release();
}

void mesh_c::Write(ofs_file_c& _file) const
{
    ofs_file_c body;
    body << name;
    GetDefinition().Write(body);
    envelopes.Write(body);
    body << morph_key << lod_distance;
    for (std::uint32_t index = 0; index < weight_map_names.size(); ++index)
    {
        // Unnamed maps are left out, which is why each record carries its index. Names "a", "",
        // "b" give records 0 and 2, and Read leaves slot 1 empty.
        if (weight_map_names[index].IsEmpty())
            continue;
        ofs_file_c block;
        block << index << weight_map_names[index];
        body << kWeightMapTag << block;
    }
    WriteChunk(_file, tag, chunk_version, body);
}

void mesh_c::SetMaterial(std::uint32_t _part, material_c* _material)
{
    if (_part < materials.size())
        materials[_part] = _material;
}

void mesh_c::SetWeightMapName(std::uint32_t _index, const char* _name)
{
    // A null name clears the slot, and Write then omits its record.
    if (_index < weight_map_names.size())
        weight_map_names[_index] = _name ? _name : "";
}

const string_c& mesh_c::GetWeightMapName(std::uint32_t _index) const
{
    return _index < weight_map_names.size() ? weight_map_names[_index] : EmptyName();
}

float* mesh_c::GetChannel(std::uint32_t _channel)
{
    if (_channel == CHANNEL_MORPH_KEY)
        return &morph_key;
    if (_channel == CHANNEL_LOD_DISTANCE)
        return &lod_distance;
    // The envelope list, the geometry, the renderer and the arrays.
    return nullptr;
}
