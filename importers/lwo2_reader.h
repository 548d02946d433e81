// The LightWave object reader for the LWO2 form of IFF: one layer of an object file becomes the
// meshes, materials and geometry definitions of a mesh object.
//
// The file is one "FORM" chunk whose body holds chunks with 32-bit sizes; surface, clip and
// envelope chunks hold sub-chunks with 16-bit sizes. Every number is big-endian. The reader
// walks the chunks into working lists (points, polygons, tags, vertex maps, surfaces, clips,
// envelopes), works out the normals and hands the lists to AssembleLayer, which builds the
// engine meshes. The records and the assembly are shared with the older LWOB reader.
//
// Faults in the data are warnings: each chunk reader returns a text, which goes to the
// renderer's message text as "[file] text", and the read goes on. A chunk cut short, or a chunk
// that runs past its parent, throws file_error_c ("Unexpected end of file!"); no index read from
// the file is used before it is checked against what is there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/path.h"
#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/chunk_reader.h"
#include "engine/envelope.h"
#include "engine/material.h"
#include "engine/texture_layer_def.h"
#include "importers/importer_common.h"

class geom_object_c;
class ifs_file_c;
class renderer_c;

// ---- Big-endian values of IFF bodies -------------------------------------------------------------

inline std::uint16_t SwapBytes16(std::uint16_t _value)
{
    return static_cast<std::uint16_t>(_value >> 8 | _value << 8);
}

inline std::uint32_t SwapBytes32(std::uint32_t _value)
{
    return _value >> 24 | (_value >> 8 & 0xFF00u) | (_value << 8 & 0xFF0000u) | _value << 24;
}

// Each reads through the chunk body's bounded reader; too few bytes left throws file_error_c
// ("Unexpected end of file!") and moves nothing.
inline std::uint8_t TakeU1(chunk_reader_c& _chunk)
{
    return _chunk.Body().U8();
}
inline std::uint16_t TakeU2(chunk_reader_c& _chunk)
{
    return _chunk.Body().U16Be();
}
inline std::int16_t TakeI2(chunk_reader_c& _chunk)
{
    return _chunk.Body().I16Be();
}
inline std::uint32_t TakeU4(chunk_reader_c& _chunk)
{
    return _chunk.Body().U32Be();
}
// Four identifier bytes, compared with MakeTag values.
inline std::uint32_t TakeId(chunk_reader_c& _chunk)
{
    return _chunk.Body().Tag();
}
inline float TakeF4(chunk_reader_c& _chunk)
{
    return _chunk.Body().F32Be();
}
// x, y, z as they stand.
vector3_c TakeVec12(chunk_reader_c& _chunk);
// An index: two bytes below 0xFF00, else four bytes of which the low 24 bits are the index.
std::uint32_t TakeVx(chunk_reader_c& _chunk);
// A zero-terminated text padded to an even length. A text without its terminator inside the
// chunk throws.
string_c TakeS0(chunk_reader_c& _chunk);
// A file name: an S0 of which a device prefix up to the first ':' is dropped and whose '/'
// become '\'. With _drop_separator, one '/' or '\' right behind the ':' goes too, as the older
// object form writes "device:/folder/file" for a name below the device's root.
string_c TakeFileName(chunk_reader_c& _chunk, bool _drop_separator = false);

// Whether _form is a "FORM" chunk whose body starts with the form type _type (a MakeTag
// value). Rewinds _form and moves nothing.
bool IsIffForm(chunk_reader_c& _form, std::uint32_t _type);

// The next chunk of _parent's body into _child; false at the end of the body. A chunk that does
// not fit in what is left of its parent throws file_error_c ("Unexpected end of file!").
bool NextChunkOf(chunk_reader_c& _parent, chunk_reader_c& _child, int _width);

// ---- Working records -----------------------------------------------------------------------------

class lwo_surface_c;

class lwo_point_list_c
{
public:
    string_c name;
    std::vector<vector3_c> points;
};

// One polygon of one, two or three corners, or a passed-over polygon (corner count 0) that only
// keeps its place so that later polygon indices stay right. What the vertex maps give its corners
// is kept beside the records, in the list, so that the records every step walks over stay small.
class lwo_polygon_c
{
public:
    static constexpr std::uint32_t max_corners = 3;
    static constexpr std::uint32_t tex_coord_sets = 3;
    static constexpr std::uint32_t max_influences = 4;

    lwo_polygon_c() = default;
    // Zero but for the corners given and the smoothing group -1.
    lwo_polygon_c(std::uint32_t _corner_count, const std::uint32_t* _indices);

    std::uint32_t indices[max_corners] = {0, 0, 0};
    std::uint32_t cornerCount = 0;
    vector3_c faceNormal{0.0f, 0.0f, 0.0f};
    vector3_c cornerNormals[max_corners] = {};
    std::int32_t smoothingGroup = -1;
    lwo_surface_c* surface = nullptr;
};

class lwo_polygon_list_c
{
public:
    string_c name;
    std::vector<lwo_polygon_c> polygons;
    // The corner values the vertex maps fill, each array empty (all zero) until a map of its kind
    // is applied. Corner k of polygon p is entry 3p + k; 0xAARRGGBB.
    std::vector<std::uint32_t> cornerColors;
    // Set s: corner k of polygon p is entry 3p + k of texCoords[s].
    std::vector<vector2_c> texCoords[lwo_polygon_c::tex_coord_sets];
    // Weight j of corner k of polygon p is entry 12p + 3j + k.
    std::vector<float> blendWeights;
    // Index j of corner k of polygon p is entry 12p + 3j + k; 0 means none, m + 1 weight map m (a
    // vertex names at most 255 maps, so a byte holds it).
    std::vector<std::uint8_t> boneIndices;
};

class lwo_tag_c
{
public:
    string_c text;
    // Found or made by the first polygon-tag chunk that needs it.
    lwo_surface_c* surface = nullptr;
};

// Vertex-map entries. The polygon index is 0 in continuous maps.
struct lwo_uv_entry_c
{
    std::uint32_t point;
    std::uint32_t polygon;
    float u;
    // 1 minus the file's value.
    float v;
};

struct lwo_color_entry_c
{
    std::uint32_t point;
    std::uint32_t polygon;
    float red, green, blue, alpha;
};

struct lwo_weight_entry_c
{
    std::uint32_t point;
    std::uint32_t polygon;
    float weight;
};

// A vertex map of one kind: continuous entries from VMAP chunks, per-polygon entries from VMAD.
template <class ENTRY> class lwo_vertex_map_c
{
public:
    string_c name;
    std::vector<ENTRY> continuous;
    std::vector<ENTRY> discontinuous;
};

using lwo_uv_map_c = lwo_vertex_map_c<lwo_uv_entry_c>;
using lwo_color_map_c = lwo_vertex_map_c<lwo_color_entry_c>;
using lwo_weight_map_c = lwo_vertex_map_c<lwo_weight_entry_c>;

struct lwo_morph_entry_c
{
    std::uint32_t point;
    float x, y, z;
};

class lwo_morph_map_c
{
public:
    string_c name;
    std::vector<lwo_morph_entry_c> entries;
    // MORF adds its offsets to the points; SPOT puts the points where it says.
    bool relative = true;
};

class lwo_surface_c
{
public:
    static constexpr std::uint32_t max_layers = 3;

    // The material is made with the name and the renderer (which may be null).
    lwo_surface_c(const char* _name, renderer_c* _renderer);

    string_c name;
    std::unique_ptr<material_c> material;
    // Filled in the order in which the surface's maps are made.
    texture_layer_def_c layers[max_layers];
    // The UV map each layer takes its coordinates from; empty for a projected layer.
    string_c uvMapNames[max_layers];
    std::uint32_t texCoordSetCount = 0;
    string_c vertexColorMap;
    std::uint32_t pointCount = 0;
    std::uint32_t lineCount = 0;
    std::uint32_t triangleCount = 0;
    float smoothingCosine = 1.0f;
};

// The image block being read.
class lwo_block_c
{
public:
    lwo_block_c();

    std::uint32_t clipIndex = 0;
    texture_layer_def_c layer;
    string_c uvMap;
    bool antialiasing = false;
    bool noWrap = false;
    // 1 multiply, 3 additive, 0 anything else.
    std::uint32_t blendMode = 0;
    float amplitude = 1.0f;
    // The reference object.
    string_c referenceObject;
    // From the block header.
    std::uint32_t channel = 0;
};

class lwo_clip_c
{
public:
    std::uint32_t index = 0;
    string_c still;
    std::uint8_t digits = 0;
    std::uint8_t flags = 0;
    std::int16_t offset = 0;
    std::int16_t start = 0;
    std::int16_t end = 0;
    string_c prefix;
    string_c suffix;
    std::uint32_t reference = 0;
    float startTime = 0.0f;
    float duration = 3.402823466e+38f;
    float frameRate = 30.0f;
};

class lwo_envelope_c
{
public:
    // Read as an index of either length, so that a long one cannot throw the framing off.
    std::uint32_t index = 0;
    envelope_c envelope;
};

// Everything one read collects, freed together when the read ends.
class lwo2_lists_c
{
public:
    lwo2_lists_c();

    // The first pair is the base shape, each further pair a morph target.
    std::vector<std::unique_ptr<lwo_point_list_c>> pointLists;
    std::vector<std::unique_ptr<lwo_polygon_list_c>> polygonLists;
    std::vector<lwo_tag_c> tags;
    std::vector<std::unique_ptr<lwo_surface_c>> surfaces;
    std::vector<lwo_clip_c> clips;
    std::vector<lwo_envelope_c> envelopes;
    std::vector<lwo_uv_map_c> uvMaps;
    std::vector<lwo_color_map_c> colorMaps;
    std::vector<lwo_weight_map_c> weightMaps;
    std::vector<lwo_morph_map_c> morphMaps;
};

// ---- The reader ----------------------------------------------------------------------------------

class lwo2_reader_c : public chunk_reader_c
{
public:
    // A view of the file's outer chunk; file names inside the object resolve in the object file's
    // directory while the reader lives.
    explicit lwo2_reader_c(const ifs_file_c& _file);
    ~lwo2_reader_c() noexcept(false);

    lwo2_reader_c(const lwo2_reader_c&) = delete;
    lwo2_reader_c& operator=(const lwo2_reader_c&) = delete;

    // Whether the outer chunk is a "FORM" of type "LWO2".
    bool IsLwo2();
    // Reads one layer into the object: its pivot, meshes, materials and geometry definitions.
    // Warnings go to the renderer's message text; with no renderer they are dropped and no maps
    // or meshes can be made (their textures and geometries live in the renderer's caches).
    void Read(geom_object_c& _object, int _layer, renderer_c* _renderer);
    // The name of a layer; false when no "LAYR" chunk has that number or a higher one.
    bool ReadLayer(string_c& _name, int _layer);

    // The chunk readers, each at the chunk's cursor, each returning a warning or null.
    static const char* ReadLayerHeader(chunk_reader_c& _chunk, std::uint32_t& _number, vector3_c& _pivot,
                                       string_c& _name);
    static const char* ReadPoints(chunk_reader_c& _chunk, lwo_point_list_c& _points);
    // _type receives the polygon type; only "FACE" polygons are read.
    static const char* ReadPolygons(chunk_reader_c& _chunk, lwo_polygon_list_c& _polygons,
                                    std::uint32_t& _type);
    static const char* ReadTags(chunk_reader_c& _chunk, std::vector<lwo_tag_c>& _tags);
    static const char* ReadPolygonTags(chunk_reader_c& _chunk, lwo2_lists_c& _lists, renderer_c* _renderer);
    static const char* ReadVertexMap(chunk_reader_c& _chunk, lwo2_lists_c& _lists, bool _discontinuous);
    static const char* ReadSurface(chunk_reader_c& _chunk, lwo2_lists_c& _lists);
    // Reads a BLOK sub-chunk; _taken tells whether it is an enabled image map with a clip.
    static const char* ReadImageMap(chunk_reader_c& _chunk, lwo_block_c& _block, bool& _taken);
    static const char* ReadClip(chunk_reader_c& _chunk, std::vector<lwo_clip_c>& _clips);
    static const char* ReadEnvelope(chunk_reader_c& _chunk, std::vector<lwo_envelope_c>& _envelopes);

private:
    // Reports "[file] text" when there is a text and a renderer.
    void Report(renderer_c* _renderer, const char* _text) const;

    string_c file_name;
    directory_cache_c directory;
};

// ---- Steps after the chunk walk (shared with the LWOB reader) ------------------------------------

// A copy of the base point and polygon lists per morph map, moved as the map says.
const char* ApplyMorphMaps(lwo2_lists_c& _lists);
// Face and corner normals of every polygon of one point and polygon list.
const char* ComputeNormals(const lwo_point_list_c& _points, lwo_polygon_list_c& _polygons);

// The base mesh and one mesh per morph target, added to the object. The mesh names are
// "object:layer:(Base)" and "object:layer:morph map".
const char* AssembleLayer(geom_object_c& _object, const char* _layer_name, lwo2_lists_c& _lists,
                          renderer_c* _renderer);
const char* BuildLayerMesh(geom_object_c& _object, const char* _layer_name, lwo2_lists_c& _lists,
                           renderer_c* _renderer);
// The mesh _name of the first point and polygon list, one primitive set per surface and kind in
// surface order, each set with its own copy of the surface's material added to the object, the
// projected texture layers filling the triangle sets' coordinate sets. The materials are added
// even without a renderer; the mesh, whose geometry lives in the renderer's cache, only with one.
void AddBaseMesh(geom_object_c& _object, const char* _name, const lwo2_lists_c& _lists,
                 std::uint32_t _influences, renderer_c* _renderer);
void AddMorphTarget(geom_object_c& _object, const char* _layer_name, const lwo2_lists_c& _lists,
                    std::uint32_t _pair, renderer_c* _renderer);
// The vertex maps into the polygons' corner fields. Each returns its last warning.
const char* ApplyUvMaps(const lwo_surface_c& _surface, const lwo_point_list_c& _points,
                        lwo_polygon_list_c& _polygons, const std::vector<lwo_uv_map_c>& _maps);
const char* ApplyColorMaps(const lwo_surface_c& _surface, const lwo_point_list_c& _points,
                           lwo_polygon_list_c& _polygons, const std::vector<lwo_color_map_c>& _maps);
// _influences receives the largest number of weights any corner kept.
const char* ApplyWeightMaps(const lwo_point_list_c& _points, lwo_polygon_list_c& _polygons,
                            const std::vector<lwo_weight_map_c>& _maps, std::uint32_t& _influences);

// The values every surface chunk starts from (colour 0.784314, diffuse 1, specular colour white,
// specular power 64, bump 1, the rest 0), with the flags _cleared_flags cleared and no maps.
void StartSurface(material_c& _material, std::uint32_t _cleared_flags);
