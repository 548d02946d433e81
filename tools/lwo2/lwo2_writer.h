// Writes LightWave objects in the LWO2 form of IFF, for test fixtures and demo content.
//
// Two levels: iff_builder_c appends big-endian values and frames chunks (4-byte sizes) and
// sub-chunks (2-byte sizes) with their pad bytes; lwo2_writer_c writes whole LWO2 chunks from
// the in-memory model below into a "FORM" ... "LWO2" image. BuildLwo2 writes a complete model in
// the usual order (tags, then each layer's geometry, then envelopes, clips and surfaces), so
// that every surface follows the polygon tags and the envelopes and clips it names. Fixtures
// that need another order, repeated or broken chunks call the writer's chunk writers one by
// one, or frame chunks by hand through Builder().
//
// The writer checks only what it cannot encode (identifiers that are not four characters, an
// index beyond 24 bits, more than 1023 corners, a sub-chunk beyond 65535 bytes, a map entry
// whose value count differs from its map's dimension) and throws std::invalid_argument or
// std::length_error for it. It does not check that indices point at anything: fixtures write
// dangling point, polygon, tag, clip and envelope indices on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/maths.h"

class iff_builder_c
{
public:
    // A chunk with a 32-bit size; its body is everything written until the matching EndChunk.
    void BeginChunk(const char* _id);
    // A sub-chunk with a 16-bit size.
    void BeginSubChunk(const char* _id);
    // Fills in the size of the innermost open chunk and adds its pad byte when the size is odd.
    void EndChunk();

    // Exactly four characters ("RGB " keeps its space).
    void WriteId(const char* _id);
    void WriteU1(std::uint8_t _value);
    void WriteU2(std::uint16_t _value);
    void WriteU4(std::uint32_t _value);
    void WriteI2(std::int16_t _value);
    void WriteF4(float _value);
    void WriteVec12(const vector3_c& _value);
    // An index: two bytes below 0xFF00, else four bytes 0xFF and the 24-bit index.
    void WriteVx(std::uint32_t _index);
    // A name: the text, a terminating NUL and a pad byte when that makes the length odd.
    void WriteS0(const std::string& _text);
    void WriteBytes(const void* _bytes, std::size_t _count);

    std::size_t GetOpenChunks() const { return open.size(); }
    // The bytes so far; throws std::logic_error while a chunk is open.
    const std::vector<std::uint8_t>& GetBytes() const;

private:
    struct open_chunk_c
    {
        std::size_t start;
        int width;
    };

    void Begin(const char* _id, int _width);

    std::vector<std::uint8_t> bytes;
    std::vector<open_chunk_c> open;
};

// A chunk or sub-chunk given as its identifier and body bytes, for whatever the model lacks.
struct lwo2_raw_chunk_c
{
    std::string id;
    std::vector<std::uint8_t> body;
};

// A value and the index of the envelope that animates it (0: none).
struct lwo2_value_c
{
    float value = 0.0f;
    std::uint32_t envelope = 0;
};

struct lwo2_vector_value_c
{
    vector3_c value{0.0f, 0.0f, 0.0f};
    std::uint32_t envelope = 0;
};

struct lwo2_polygon_c
{
    std::vector<std::uint32_t> points;
    // The six flag bits above the 10-bit corner count.
    std::uint16_t flags = 0;
};

struct lwo2_polygon_tag_c
{
    std::uint32_t polygon = 0;
    std::uint16_t tag = 0;
};

// One PTAG chunk: "SURF" maps polygons to surface names, "SMGP" to smoothing groups, "PART"...
struct lwo2_polygon_tags_c
{
    std::string kind = "SURF";
    std::vector<lwo2_polygon_tag_c> entries;
};

struct lwo2_map_entry_c
{
    std::uint32_t point = 0;
    // Written only in discontinuous maps (VMAD).
    std::uint32_t polygon = 0;
    std::vector<float> values;
};

// A VMAP or VMAD chunk: "TXUV" (2), "WGHT" (1), "MORF" and "SPOT" (3), "RGB " (3), "RGBA" (4)...
struct lwo2_vertex_map_c
{
    std::string type;
    std::uint16_t dimension = 0;
    std::string name;
    std::vector<lwo2_map_entry_c> entries;
};

// A POLS chunk with the PTAG and VMAD chunks that refer to its polygons.
struct lwo2_polygon_chunk_c
{
    std::string type = "FACE";
    std::vector<lwo2_polygon_c> polygons;
    std::vector<lwo2_polygon_tags_c> tags;
    std::vector<lwo2_vertex_map_c> discontinuous_maps;

    // The "SURF" polygon tags, made when there are none yet.
    lwo2_polygon_tags_c& SurfaceTags();
    // Appends a polygon, tagged with the surface tag when one is given; returns its index.
    std::uint32_t AddPolygon(const std::vector<std::uint32_t>& _points,
                             std::optional<std::uint16_t> _surface_tag = {});
};

struct lwo2_layer_c
{
    std::uint16_t number = 0;
    std::uint16_t flags = 0;
    vector3_c pivot{0.0f, 0.0f, 0.0f};
    std::string name;
    std::optional<std::uint16_t> parent;
    // False leaves the LAYR chunk out, as in files that have only one layer.
    bool write_header = true;
    std::vector<vector3_c> points;
    std::vector<lwo2_vertex_map_c> vertex_maps;
    std::vector<lwo2_polygon_chunk_c> polygon_chunks;

    // The first "FACE" polygon chunk, made when there is none yet.
    lwo2_polygon_chunk_c& Faces();
    std::uint32_t AddPoint(const vector3_c& _point);
};

struct lwo2_opacity_c
{
    // 0 normal, 1 subtractive, 2 difference, 3 multiply, 4 divide, 5 alpha, 6 displacement, 7 additive.
    std::uint16_t type = 0;
    float value = 1.0f;
    std::uint32_t envelope = 0;
};

struct lwo2_texture_map_c
{
    std::optional<lwo2_vector_value_c> center;
    std::optional<lwo2_vector_value_c> size;
    std::optional<lwo2_vector_value_c> rotation;
    // The reference object ("(none)" for none).
    std::optional<std::string> reference_object;
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwo2_wrap_c
{
    // 0 reset, 1 repeat, 2 mirror, 3 edge.
    std::uint16_t width = 1;
    std::uint16_t height = 1;
};

struct lwo2_antialiasing_c
{
    std::uint16_t flags = 1;
    float strength = 1.0f;
};

// A BLOK sub-chunk. Its header sub-chunk (normally "IMAP") holds the ordinal, the channel, the
// enable flag and the opacity; the sub-chunks after the header describe an image map.
struct lwo2_block_c
{
    std::string header = "IMAP";
    std::string ordinal = "\x80";
    // "COLR", "BUMP", "DIFF"...; empty leaves CHAN out.
    std::string channel = "COLR";
    std::optional<std::uint16_t> enabled;
    std::optional<lwo2_opacity_c> opacity;
    std::vector<lwo2_raw_chunk_c> header_extra;

    std::optional<lwo2_texture_map_c> texture_map;
    // 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 4 front, 5 UV.
    std::optional<std::uint16_t> projection;
    // 0 x, 1 y, 2 z.
    std::optional<std::uint16_t> axis;
    // The clip index (IMAG).
    std::optional<std::uint32_t> image;
    std::optional<lwo2_wrap_c> wrap;
    std::optional<lwo2_value_c> wrap_width;
    std::optional<lwo2_value_c> wrap_height;
    // The UV map's name (VMAP).
    std::optional<std::string> uv_map;
    std::optional<lwo2_antialiasing_c> antialiasing;
    std::optional<std::uint16_t> pixel_blending;
    std::optional<lwo2_value_c> amplitude;
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwo2_glow_c
{
    std::uint16_t type = 0;
    float intensity = 1.0f;
    std::uint32_t intensity_envelope = 0;
    float size = 0.0f;
    std::uint32_t size_envelope = 0;
};

struct lwo2_vertex_color_c
{
    float intensity = 1.0f;
    std::uint32_t envelope = 0;
    std::string type = "RGB ";
    std::string map;
};

struct lwo2_surface_c
{
    std::string name;
    std::string source;
    std::optional<lwo2_vector_value_c> color;
    std::optional<lwo2_value_c> diffuse;
    std::optional<lwo2_value_c> luminosity;
    std::optional<lwo2_value_c> specularity;
    std::optional<lwo2_value_c> glossiness;
    std::optional<lwo2_value_c> reflection;
    std::optional<lwo2_value_c> transparency;
    std::optional<lwo2_value_c> bump;
    // The smoothing angle in radians (SMAN).
    std::optional<float> smoothing_angle;
    // 1 front, 3 both sides (SIDE).
    std::optional<std::uint16_t> sidedness;
    std::optional<lwo2_value_c> additive_transparency;
    std::optional<lwo2_glow_c> glow;
    std::optional<lwo2_value_c> glow_value;
    std::optional<lwo2_value_c> color_highlights;
    std::optional<lwo2_vertex_color_c> vertex_color;
    // The reflection clip index (RIMG) and options (RFOP).
    std::optional<std::uint32_t> reflection_image;
    std::optional<std::uint16_t> reflection_options;
    std::optional<std::string> comment;
    std::vector<lwo2_block_c> blocks;
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwo2_image_sequence_c
{
    std::uint8_t digits = 3;
    std::uint8_t flags = 0;
    std::int16_t offset = 0;
    std::uint16_t reserved = 0;
    std::int16_t start = 0;
    std::int16_t end = 0;
    std::string prefix;
    std::string suffix;
};

struct lwo2_clip_reference_c
{
    std::uint32_t index = 0;
    std::string name;
};

struct lwo2_clip_time_c
{
    float start = 0.0f;
    float duration = 1.0f;
    float frame_rate = 30.0f;
};

struct lwo2_clip_c
{
    std::uint32_t index = 1;
    // The still image's file name (STIL).
    std::optional<std::string> still;
    std::optional<lwo2_image_sequence_c> sequence;
    std::optional<lwo2_clip_reference_c> reference;
    std::optional<lwo2_clip_time_c> time;
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwo2_span_c
{
    // "TCB ", "HERM", "BEZI", "BEZ2", "LINE", "STEP".
    std::string type = "TCB ";
    std::vector<float> parameters;
};

struct lwo2_key_c
{
    float time = 0.0f;
    float value = 0.0f;
    // Written right after the key.
    std::optional<lwo2_span_c> span;
};

struct lwo2_envelope_c
{
    std::uint32_t index = 1;
    // 0 reset, 1 constant, 2 repeat, 3 oscillate, 4 offset repeat, 5 linear.
    std::optional<std::uint16_t> pre;
    std::optional<std::uint16_t> post;
    std::vector<lwo2_key_c> keys;
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwo2_object_c
{
    std::vector<std::string> tags;
    std::vector<lwo2_layer_c> layers;
    std::vector<lwo2_envelope_c> envelopes;
    std::vector<lwo2_clip_c> clips;
    std::vector<lwo2_surface_c> surfaces;

    // The index of the tag, appended when it is not there yet.
    std::uint16_t AddTag(const std::string& _tag);
};

// A "FORM" image of some form type: top-level chunks as they are given, or framed by hand.
class iff_form_writer_c
{
public:
    // Opens the "FORM" chunk and writes the form type.
    explicit iff_form_writer_c(const char* _form_type);

    // Any top-level chunk as it is given.
    void WriteChunk(const lwo2_raw_chunk_c& _chunk);

    // For chunks framed by hand; they must be closed before Finish.
    iff_builder_c& Builder() { return builder; }
    // Closes the "FORM" chunk and hands out the file image; the writer is spent afterwards.
    std::vector<std::uint8_t> Finish();

protected:
    // Any sub-chunk as it is given.
    void WriteSubChunk(const lwo2_raw_chunk_c& _chunk);

    iff_builder_c builder;

private:
    bool finished = false;
};

class lwo2_writer_c : public iff_form_writer_c
{
public:
    // Opens the "FORM" chunk and writes the form type "LWO2".
    lwo2_writer_c();

    void WriteTags(const std::vector<std::string>& _tags);
    // LAYR (unless left out), PNTS (when there are points), the VMAP chunks, then each polygon chunk with its
    // PTAG and VMAD chunks.
    void WriteLayer(const lwo2_layer_c& _layer);
    void WriteLayerHeader(const lwo2_layer_c& _layer);
    void WritePoints(const std::vector<vector3_c>& _points);
    void WriteVertexMap(const lwo2_vertex_map_c& _map, bool _discontinuous);
    // POLS only.
    void WritePolygons(const lwo2_polygon_chunk_c& _chunk);
    void WritePolygonTags(const lwo2_polygon_tags_c& _tags);
    void WriteEnvelope(const lwo2_envelope_c& _envelope);
    void WriteClip(const lwo2_clip_c& _clip);
    void WriteSurface(const lwo2_surface_c& _surface);

private:
    void WriteValueSubChunk(const char* _id, const lwo2_value_c& _value);
    void WriteVectorSubChunk(const char* _id, const lwo2_vector_value_c& _value);
    void WriteBlock(const lwo2_block_c& _block);
};

// The whole object in the usual order: TAGS; per layer LAYR, PNTS, VMAP, POLS, PTAG, VMAD;
// then ENVL, CLIP and SURF chunks.
std::vector<std::uint8_t> BuildLwo2(const lwo2_object_c& _object);
// Writes the bytes to the file; throws std::runtime_error naming the path when that fails.
void SaveBytes(const std::vector<std::uint8_t>& _bytes, const std::string& _path);
void SaveLwo2(const lwo2_object_c& _object, const std::string& _path);
