// Engine meshes from the point and polygon lists of one LWO2 layer: every polygon corner becomes a
// vertex (the geometry's welding merges equal ones later, except in a morphing layer; corners of
// one point that are equal bit for bit share theirs from the start), one primitive set per surface
// and kind, one mesh for the base shape and one per morph target.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>

#include "engine/geom_object.h"
#include "engine/geometry_def.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/texture_map.h"
#include "importers/lwo2_reader.h"

namespace
{

// The weights and weight-map indices of one polygon: influence j of corner k is entry 3j + k.
constexpr std::size_t kInfluenceEntries = lwo_polygon_c::max_corners * lwo_polygon_c::max_influences;

template <class MAP> const MAP* FindMap(const std::vector<MAP>& _maps, const string_c& _name)
{
    for (const MAP& map : _maps)
        if (map.name == _name)
            return &map;
    return nullptr;
}

// Corners of the polygon whose point indices are all inside the point list; the others make no
// vertices and take no map values.
bool CornersValid(const lwo_polygon_c& _polygon, std::size_t _point_count)
{
    for (std::uint32_t k = 0; k < _polygon.cornerCount; ++k)
        if (_polygon.indices[k] >= _point_count)
            return false;
    return true;
}

// Fills one value per corner of every polygon that passes _wanted from a vertex map: the
// continuous entries give each point its value, every corner takes its point's value, then the
// per-polygon entries set the corners of their polygon that hold their point. _store(p, k, value)
// writes a value into corner k of polygon p.
template <class ENTRY, class VALUE, class MAKE, class STORE, class WANTED>
const char* ApplyVertexMap(const lwo_vertex_map_c<ENTRY>& _map, const lwo_point_list_c& _points,
                           lwo_polygon_list_c& _polygons, VALUE _zero, MAKE _make, STORE _store,
                           WANTED _wanted)
{
    const char* warning = nullptr;
    const std::size_t point_count = _points.points.size();
    std::vector<VALUE> values(point_count, _zero);
    for (const ENTRY& entry : _map.continuous)
    {
        if (entry.point >= point_count)
        {
            warning = "Point not found!";
            continue;
        }
        values[entry.point] = _make(entry);
    }
    for (std::size_t p = 0; p < _polygons.polygons.size(); ++p)
    {
        const lwo_polygon_c& polygon = _polygons.polygons[p];
        if (!_wanted(polygon) || !CornersValid(polygon, point_count))
            continue;
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k)
            _store(p, k, values[polygon.indices[k]]);
    }
    for (const ENTRY& entry : _map.discontinuous)
    {
        if (entry.point >= point_count || entry.polygon >= _polygons.polygons.size())
        {
            warning = "Polygon not found!";
            continue;
        }
        const lwo_polygon_c& polygon = _polygons.polygons[entry.polygon];
        if (!_wanted(polygon))
            continue;
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k)
            if (polygon.indices[k] == entry.point)
                _store(entry.polygon, k, _make(entry));
    }
    return warning;
}

bool HasPolygons(const lwo_surface_c& _surface)
{
    return _surface.pointCount != 0 || _surface.lineCount != 0 || _surface.triangleCount != 0;
}

// The vertex layout of a layer's meshes.
vertex_format_c LayerFormat(const lwo2_lists_c& _lists, std::uint32_t _influences)
{
    bool color = false;
    std::uint32_t sets = 0;
    for (const auto& surface : _lists.surfaces)
        if (HasPolygons(*surface))
        {
            color = color || !surface->vertexColorMap.IsEmpty();
            sets = std::max(sets, surface->texCoordSetCount);
        }
    const std::uint32_t weights = _influences >= 2 ? _influences - 1 : _influences;
    return vertex_format_c(true, weights, weights != 0 ? weights + 1 : 0, true, color, sets);
}

// The vertex of corner _k of polygon _p; the values of a kind that no map filled in are zero.
vertex_c CornerVertex(const lwo_polygon_list_c& _polygons, std::size_t _p, std::uint32_t _k,
                      const std::vector<vector3_c>& _points, bool _tex_coords)
{
    const lwo_polygon_c& polygon = _polygons.polygons[_p];
    const std::size_t corner = lwo_polygon_c::max_corners * _p + _k;
    vertex_c vertex;
    vertex.position = _points[polygon.indices[_k]];
    if (_polygons.blendWeights.size() >= kInfluenceEntries * (_p + 1) &&
        _polygons.boneIndices.size() >= kInfluenceEntries * (_p + 1))
    {
        const std::size_t first = kInfluenceEntries * _p + _k;
        for (std::uint32_t j = 0; j < std::uint32_t(vertex_c::kMaxBlendWeights); ++j)
            vertex.blendWeights[j] = _polygons.blendWeights[first + 3 * j];
        for (std::uint32_t j = 0; j < std::uint32_t(vertex_c::kMaxMatrixIndices); ++j)
            vertex.matrixIndices[j] = _polygons.boneIndices[first + 3 * j];
    }
    vertex.normal = polygon.cornerNormals[_k];
    if (corner < _polygons.cornerColors.size())
        vertex.color = _polygons.cornerColors[corner];
    if (_tex_coords)
        for (std::uint32_t s = 0; s < std::uint32_t(vertex_c::kMaxTexCoordSets); ++s)
            if (corner < _polygons.texCoords[s].size())
                vertex.texCoords[s] = _polygons.texCoords[s][corner];
    return vertex;
}

// Whether the surface's sets may share the vertices of equal corners: only where the geometry's
// welding would merge them anyway (a morphing layer keeps one vertex per corner in every shape)
// and no projected layer computes coordinates per triangle after the set is made.
bool SharesCorners(const geometry_def_c& _definition, const lwo_surface_c& _surface)
{
    if (!_definition.needsWelding)
        return false;
    for (std::uint32_t i = 0; i < _surface.texCoordSetCount && i < lwo_surface_c::max_layers; ++i)
        if (_surface.uvMapNames[i].IsEmpty())
            return false;
    return true;
}

// One set of the polygons of a surface that have _corners corners, one vertex per corner. With
// _share, a corner whose vertex is bit for bit one made before for the same point (and equal to
// it) takes that vertex instead: the welding that follows merges exactly those into the first
// anyway, with the same result, and a vertex never copied costs nothing to weld.
template <class SET, class RECORD>
SET* MakeSet(const lwo_surface_c& _surface, std::uint32_t _corners, const lwo_point_list_c& _points,
             const lwo_polygon_list_c& _polygons, bool _share, RECORD _record)
{
    constexpr std::uint32_t kNone = ~0u;
    auto set = std::make_unique<SET>();
    // The surface counted its polygons of each kind, an upper bound of what the set takes.
    const std::uint32_t counted = _corners == 1   ? _surface.pointCount
                                  : _corners == 2 ? _surface.lineCount
                                                  : _surface.triangleCount;
    set->vertices.reserve(static_cast<std::size_t>(counted) * _corners);
    set->indices.reserve(counted);
    // The vertices made for each point, chained from the last.
    std::vector<std::uint32_t> first_of_point(_share ? _points.points.size() : 0, kNone);
    std::vector<std::uint32_t> next_of_vertex;
    for (std::size_t p = 0; p < _polygons.polygons.size(); ++p)
    {
        const lwo_polygon_c& polygon = _polygons.polygons[p];
        if (polygon.surface != &_surface || polygon.cornerCount != _corners ||
            !CornersValid(polygon, _points.points.size()))
            continue;
        std::uint32_t ids[lwo_polygon_c::max_corners] = {0, 0, 0};
        for (std::uint32_t k = 0; k < _corners; ++k)
        {
            const vertex_c vertex = CornerVertex(_polygons, p, k, _points.points, _corners == 3);
            std::uint32_t id = kNone;
            if (_share)
                for (std::uint32_t j = first_of_point[polygon.indices[k]]; j != kNone; j = next_of_vertex[j])
                    if (std::memcmp(&set->vertices[j], &vertex, sizeof(vertex_c)) == 0 &&
                        set->vertices[j] == vertex)
                    {
                        id = j;
                        break;
                    }
            if (id == kNone)
            {
                id = static_cast<std::uint32_t>(set->vertices.size());
                set->vertices.push_back(vertex);
                if (_share)
                {
                    next_of_vertex.push_back(first_of_point[polygon.indices[k]]);
                    first_of_point[polygon.indices[k]] = id;
                }
            }
            ids[k] = id;
        }
        set->indices.push_back(_record(ids));
    }
    return set.release();
}

// The primitive sets of one point and polygon list, surface by surface and kind by kind. With
// _materials, each set's material copy is added to the object and remembered, and the projected
// texture layers fill their coordinate sets.
void MakeSets(geometry_def_c& _definition, const lwo2_lists_c& _lists, const lwo_point_list_c& _points,
              const lwo_polygon_list_c& _polygons, geom_object_c* _object,
              std::vector<material_c*>* _materials)
{
    for (const auto& surface_pointer : _lists.surfaces)
    {
        const lwo_surface_c& surface = *surface_pointer;
        if (!HasPolygons(surface))
            continue;
        const bool share = SharesCorners(_definition, surface);
        if (surface.pointCount != 0)
        {
            _definition.primitiveSets.emplace_back(MakeSet<point_set_c>(
                surface, 1, _points, _polygons, share, [](const std::uint32_t* _ids) { return _ids[0]; }));
            if (_materials)
            {
                material_c* material = _object->AddMaterial(new material_c(*surface.material));
                material->SetBumpMap(nullptr, false);
                material->SetReflectionMap(nullptr, false);
                material->SetColorMap(1, nullptr, false, false);
                material->SetFlags(MATERIAL_SMOOTH, false);
                material->SetFlags(MATERIAL_TWO_SIDED, true);
                _materials->push_back(material);
            }
        }
        if (surface.lineCount != 0)
        {
            _definition.primitiveSets.emplace_back(MakeSet<line_set_c>(surface, 2, _points, _polygons, share,
                                                                       [](const std::uint32_t* _ids)
                                                                       { return line_c(_ids[0], _ids[1]); }));
            if (_materials)
            {
                material_c* material = _object->AddMaterial(new material_c(*surface.material));
                material->SetColorMap(0, nullptr, false, false);
                material->SetColorMap(1, nullptr, false, false);
                material->SetReflectionMap(nullptr, false);
                material->SetBumpMap(nullptr, false);
                material->SetFlags(MATERIAL_TWO_SIDED, true);
                _materials->push_back(material);
            }
        }
        if (surface.triangleCount != 0)
        {
            triangle_set_c* set = MakeSet<triangle_set_c>(surface, 3, _points, _polygons, share,
                                                          [](const std::uint32_t* _ids)
                                                          { return triangle_c(_ids[0], _ids[1], _ids[2]); });
            _definition.primitiveSets.emplace_back(set);
            if (_materials)
            {
                _materials->push_back(_object->AddMaterial(new material_c(*surface.material)));
                for (std::uint32_t i = 0; i < surface.texCoordSetCount && i < lwo_surface_c::max_layers; ++i)
                    if (surface.uvMapNames[i].IsEmpty())
                        set->ProjectTexCoords(i, surface.layers[i]);
            }
        }
    }
}

string_c MeshName(const geom_object_c& _object, const char* _layer_name, const char* _shape)
{
    return string_c::Format("%s:%s:%s", _object.GetName().c_str(), _layer_name ? _layer_name : "", _shape);
}

geometry_def_c LayerDefinition(const char* _name, const lwo2_lists_c& _lists, std::uint32_t _influences)
{
    geometry_def_c definition(_name);
    definition.format = LayerFormat(_lists, _influences);
    definition.morph = _lists.pointLists.size() > 1 || _lists.polygonLists.size() > 1;
    definition.weightMapCount = std::min<std::uint32_t>(static_cast<std::uint32_t>(_lists.weightMaps.size()),
                                                        mesh_c::max_weight_maps);
    // Welding merges equal vertices of each shape on its own, and the shapes of a morphing layer
    // differ in which of their vertices are equal: the base and its targets are left unwelded so
    // that they keep matching vertex for vertex.
    definition.needsWelding = !definition.morph;
    return definition;
}

// The largest number of influences a corner of the base shape kept, recovered from its records.
std::uint32_t KeptInfluences(const lwo_polygon_list_c& _polygons)
{
    // No weight map filled the indices in: none.
    const std::size_t filled =
        std::min(_polygons.polygons.size(), _polygons.boneIndices.size() / kInfluenceEntries);
    std::uint32_t influences = 0;
    for (std::size_t p = 0; p < filled; ++p)
        for (std::uint32_t k = 0; k < _polygons.polygons[p].cornerCount; ++k)
            for (std::uint32_t j = 0; j < lwo_polygon_c::max_influences; ++j)
                if (_polygons.boneIndices[kInfluenceEntries * p + 3 * j + k] != 0)
                    influences = std::max(influences, j + 1);
    return influences;
}

} // namespace

const char* ApplyUvMaps(const lwo_surface_c& _surface, const lwo_point_list_c& _points,
                        lwo_polygon_list_c& _polygons, const std::vector<lwo_uv_map_c>& _maps)
{
    const char* warning = nullptr;
    for (std::uint32_t s = 0; s < _surface.texCoordSetCount && s < lwo_surface_c::max_layers; ++s)
    {
        if (_surface.uvMapNames[s].IsEmpty())
            continue;
        const lwo_uv_map_c* map = FindMap(_maps, _surface.uvMapNames[s]);
        if (!map)
        {
            warning = "UV mapping coordinates not found!";
            continue;
        }
        std::vector<vector2_c>& set = _polygons.texCoords[s];
        set.resize(_polygons.polygons.size() * lwo_polygon_c::max_corners, vector2_c{0.0f, 0.0f});
        if (const char* map_warning = ApplyVertexMap(
                *map, _points, _polygons, vector2_c{0.0f, 0.0f},
                [](const lwo_uv_entry_c& _entry) {
                    return vector2_c{_entry.u, _entry.v};
                },
                [&set](std::size_t _p, std::uint32_t _k, const vector2_c& _value)
                { set[lwo_polygon_c::max_corners * _p + _k] = _value; },
                [&_surface](const lwo_polygon_c& _polygon) { return _polygon.surface == &_surface; }))
            warning = map_warning;
    }
    return warning;
}

const char* ApplyColorMaps(const lwo_surface_c& _surface, const lwo_point_list_c& _points,
                           lwo_polygon_list_c& _polygons, const std::vector<lwo_color_map_c>& _maps)
{
    if (_surface.vertexColorMap.IsEmpty())
        return nullptr;
    const lwo_color_map_c* map = FindMap(_maps, _surface.vertexColorMap);
    if (!map)
        return "Color mapping coordinates not found!";
    std::vector<std::uint32_t>& colors = _polygons.cornerColors;
    colors.resize(_polygons.polygons.size() * lwo_polygon_c::max_corners, 0);
    return ApplyVertexMap(
        *map, _points, _polygons, std::uint32_t(0),
        [](const lwo_color_entry_c& _entry)
        {
            std::uint32_t packed = 0;
            return PackColorRgba(packed, {_entry.red, _entry.green, _entry.blue}, _entry.alpha);
        },
        [&colors](std::size_t _p, std::uint32_t _k, std::uint32_t _value)
        { colors[lwo_polygon_c::max_corners * _p + _k] = _value; },
        [&_surface](const lwo_polygon_c& _polygon) { return _polygon.surface == &_surface; });
}

const char* ApplyWeightMaps(const lwo_point_list_c& _points, lwo_polygon_list_c& _polygons,
                            const std::vector<lwo_weight_map_c>& _maps, std::uint32_t& _influences)
{
    _influences = 0;
    const char* warning = nullptr;
    const std::size_t corners = _polygons.polygons.size() * lwo_polygon_c::max_corners;
    // A vertex names a weight map by one byte, 0 meaning none.
    const std::size_t usable = std::min<std::size_t>(_maps.size(), mesh_c::max_weight_maps);
    if (usable < _maps.size())
        warning = "Too many weight maps!";
    // The four largest weights of each corner so far (no more than there are maps), largest first,
    // with their maps; a later map only displaces a strictly smaller weight, so ties go to the
    // earlier map.
    const std::uint32_t kPicks =
        static_cast<std::uint32_t>(std::min<std::size_t>(lwo_polygon_c::max_influences, usable));
    std::vector<float> best_weights(corners * kPicks, 0.0f);
    std::vector<std::uint8_t> best_maps(corners * kPicks, 0);
    std::vector<std::uint8_t> picked(corners, 0);
    std::vector<float> weights(corners);
    for (std::uint32_t m = 0; m < usable; ++m)
    {
        std::fill(weights.begin(), weights.end(), 0.0f);
        if (const char* map_warning = ApplyVertexMap(
                _maps[m], _points, _polygons, 0.0f,
                [](const lwo_weight_entry_c& _entry) { return _entry.weight; },
                [&](std::size_t _p, std::uint32_t _k, float _value)
                { weights[_p * lwo_polygon_c::max_corners + _k] = _value; },
                [](const lwo_polygon_c&) { return true; }))
            warning = map_warning;
        for (std::size_t c = 0; c < corners; ++c)
        {
            const float weight = weights[c];
            if (!(weight > 0.0f))
                continue;
            float* best = &best_weights[c * kPicks];
            std::uint8_t* maps = &best_maps[c * kPicks];
            const std::uint32_t count = picked[c];
            std::uint32_t at = 0;
            while (at < count && best[at] >= weight)
                ++at;
            if (at >= kPicks)
                continue;
            for (std::uint32_t i = std::min(count, kPicks - 1); i > at; --i)
            {
                best[i] = best[i - 1];
                maps[i] = maps[i - 1];
            }
            best[at] = weight;
            maps[at] = static_cast<std::uint8_t>(m);
            picked[c] = static_cast<std::uint8_t>(std::min(count + 1, kPicks));
        }
    }

    _polygons.blendWeights.resize(_polygons.polygons.size() * kInfluenceEntries, 0.0f);
    _polygons.boneIndices.resize(_polygons.polygons.size() * kInfluenceEntries, 0);
    for (std::size_t p = 0; p < _polygons.polygons.size(); ++p)
    {
        const lwo_polygon_c& polygon = _polygons.polygons[p];
        float* polygon_weights = &_polygons.blendWeights[kInfluenceEntries * p];
        std::uint8_t* polygon_bones = &_polygons.boneIndices[kInfluenceEntries * p];
        for (std::uint32_t k = 0; k < lwo_polygon_c::max_corners; ++k)
        {
            const std::size_t c = p * lwo_polygon_c::max_corners + k;
            const float* best = &best_weights[c * kPicks];
            float sum = 0.0f;
            for (std::uint32_t i = 0; i < picked[c]; ++i)
                sum += best[i];
            std::uint32_t kept = 0;
            for (std::uint32_t i = 0; i < picked[c]; ++i)
            {
                const float share = best[i] / sum;
                if (share > FLT_EPSILON)
                {
                    polygon_weights[3 * kept + k] = share;
                    polygon_bones[3 * kept + k] = static_cast<std::uint8_t>(best_maps[c * kPicks + i] + 1);
                    ++kept;
                }
            }
            if (k < polygon.cornerCount)
                _influences = std::max(_influences, kept);
        }
    }
    return warning;
}

const char* BuildLayerMesh(geom_object_c& _object, const char* _layer_name, lwo2_lists_c& _lists,
                           renderer_c* _renderer)
{
    const char* warning = nullptr;
    lwo_point_list_c& points = *_lists.pointLists.front();
    lwo_polygon_list_c& polygons = *_lists.polygonLists.front();

    std::uint32_t influences = 0;
    if (!_lists.weightMaps.empty())
        warning = ApplyWeightMaps(points, polygons, _lists.weightMaps, influences);
    for (const auto& surface : _lists.surfaces)
    {
        if (!HasPolygons(*surface))
            continue;
        if (const char* uv_warning = ApplyUvMaps(*surface, points, polygons, _lists.uvMaps))
            warning = uv_warning;
        if (const char* color_warning = ApplyColorMaps(*surface, points, polygons, _lists.colorMaps))
            warning = color_warning;
    }

    AddBaseMesh(_object, MeshName(_object, _layer_name, "(Base)").c_str(), _lists, influences, _renderer);
    return warning;
}

void AddBaseMesh(geom_object_c& _object, const char* _name, const lwo2_lists_c& _lists,
                 std::uint32_t _influences, renderer_c* _renderer)
{
    geometry_def_c definition = LayerDefinition(_name, _lists, _influences);
    std::vector<material_c*> materials;
    MakeSets(definition, _lists, *_lists.pointLists.front(), *_lists.polygonLists.front(), &_object,
             &materials);
    // The geometry lives in the renderer's cache: without a renderer there is no mesh.
    if (!_renderer)
        return;

    auto mesh = std::make_unique<mesh_c>(_name, definition, _renderer);
    for (std::uint32_t i = 0; i < materials.size(); ++i)
        mesh->SetMaterial(i, materials[i]);
    for (std::uint32_t i = 0; i < definition.weightMapCount; ++i)
        mesh->SetWeightMapName(i, _lists.weightMaps[i].name.c_str());
    _object.AddMesh(mesh.release());
}

void AddMorphTarget(geom_object_c& _object, const char* _layer_name, const lwo2_lists_c& _lists,
                    std::uint32_t _pair, renderer_c* _renderer)
{
    if (!_renderer)
        return;
    const lwo_point_list_c& points = *_lists.pointLists[_pair];
    const lwo_polygon_list_c& polygons = *_lists.polygonLists[_pair];
    const string_c name = MeshName(_object, _layer_name, points.name.c_str());
    // The same layout as the base mesh, so that the two blend vertex by vertex.
    geometry_def_c definition =
        LayerDefinition(name.c_str(), _lists, KeptInfluences(*_lists.polygonLists.front()));
    MakeSets(definition, _lists, points, polygons, nullptr, nullptr);
    _object.AddMesh(new mesh_c(name.c_str(), definition, _renderer));
}

const char* AssembleLayer(geom_object_c& _object, const char* _layer_name, lwo2_lists_c& _lists,
                          renderer_c* _renderer)
{
    const char* warning = BuildLayerMesh(_object, _layer_name, _lists, _renderer);
    const std::size_t pairs = std::min(_lists.pointLists.size(), _lists.polygonLists.size());
    for (std::size_t pair = 1; pair < pairs; ++pair)
        if (!_lists.pointLists[pair]->points.empty() && !_lists.polygonLists[pair]->polygons.empty())
            AddMorphTarget(_object, _layer_name, _lists, static_cast<std::uint32_t>(pair), _renderer);
    return warning;
}
