// A mesh binds one geometry definition to the renderer: it holds the renderer geometry (shared
// through the geometry cache, or its own for a dynamic definition), one material slot per
// primitive set, one name per weight map and its envelopes. Mesh objects own meshes; the native
// files carry them as "MESH" chunks.
#pragma once

#include <cstdint>
#include <vector>

#include "base/node_list.h"
#include "base/string.h"
#include "engine/chunk.h"
#include "engine/geometry_def.h"
#include "engine/graph.h"

class ifs_file_c;
class material_c;
class ofs_file_c;
class renderer_c;

// A mesh is its own envelope owner. Channel table, in the order and 4-byte slots of the fields after
// the name; arrays take three slots (data, end, capacity). Only the two distances can be animated.
//
//   0 envelope list   1 morphKey   2 lodDistance   3 geometry   4 renderer
//   5-7 materials     8-10 weight-map names
class mesh_c : public named_node_c<mesh_c>, public graph_c
{
public:
    static constexpr std::uint32_t CHANNEL_MORPH_KEY = 1;
    static constexpr std::uint32_t CHANNEL_LOD_DISTANCE = 2;
    static constexpr std::uint32_t channel_count = 11;
    static constexpr std::uint32_t tag = MakeTag("MESH");
    static constexpr std::uint32_t chunk_version = 3;
    // A vertex names its bone matrices by one byte each, matrix 0 being the object's own, so no
    // more weight maps than this can be told apart. A stream claiming more is corrupt.
    static constexpr std::uint32_t max_weight_maps = 255;

    // Takes the geometry of the definition: found (or made) in the renderer's geometry cache and
    // held with one use, or, for a dynamic definition, made by the renderer for this mesh alone.
    // The factory's errors pass to the caller. The renderer is kept unowned.
    mesh_c(const char* _name, const geometry_def_c& _definition, renderer_c* _renderer);
    // Copies the name, the envelopes, both distances and the weight-map names; the material slots
    // start empty. A cached geometry is held once more, a dynamic one is made anew.
    mesh_c(const mesh_c& _mesh);
    mesh_c& operator=(const mesh_c&) = delete;
    ~mesh_c() override;

    // Reads a "MESH" chunk of this version into a new mesh on the renderer; null, with nothing
    // consumed, for any other chunk. A chunk that is cut short or corrupt throws file_error_c.
    static mesh_c* Read(ifs_file_c& _file, renderer_c* _renderer);
    // Name, the geometry's definition, envelopes, morphKey, lodDistance, then a "wmap" record
    // (index, name) for every weight map with a name.
    void Write(ofs_file_c& _file) const;

    // Sets the material of one primitive set; an index past the sets is ignored. The mesh does not
    // own its materials.
    void SetMaterial(std::uint32_t _part, material_c* _material);
    // Null for an index past the sets.
    material_c* GetMaterial(std::uint32_t _part) const
    {
        return _part < materials.size() ? materials[_part] : nullptr;
    }
    std::uint32_t GetPartCount() const { return static_cast<std::uint32_t>(materials.size()); }

    // An index past the weight maps is ignored.
    void SetWeightMapName(std::uint32_t _index, const char* _name);
    // The empty name for an index past the weight maps.
    const string_c& GetWeightMapName(std::uint32_t _index) const;
    std::uint32_t GetWeightMapCount() const { return static_cast<std::uint32_t>(weight_map_names.size()); }

    float GetMorphKey() const { return morph_key; }
    void SetMorphKey(float _key) { morph_key = _key; }
    float GetLodDistance() const { return lod_distance; }
    void SetLodDistance(float _distance) { lod_distance = _distance; }

    geometry_c* GetGeometry() const { return geometry; }
    // The geometry's own copy of the definition it was built from.
    const geometry_def_c& GetDefinition() const { return geometry->GetDefinition(); }
    bool IsDynamic() const { return geometry->GetDefinition().dynamic; }
    renderer_c* GetRenderer() const { return renderer; }

    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    float morph_key;
    float lod_distance;
    geometry_c* geometry;
    renderer_c* renderer;
    std::vector<material_c*> materials;
    std::vector<string_c> weight_map_names;
};
