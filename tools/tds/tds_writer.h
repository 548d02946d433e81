// Writes 3D Studio files (a tree of little-endian chunks) for test fixtures.
//
// Two levels: tds_builder_c appends little-endian values and frames chunks (a u16 id and a u32
// length that counts the 6-byte header); BuildTds writes a whole file from the in-memory model
// below in the usual order: main chunk, file version, editor chunk with mesh version, materials,
// background and ambient colours, then the named objects. Fixtures that need another order, a
// broken length or a chunk the model lacks frame it by hand through the builder, or add raw
// chunks (whose body bytes are written as given) at any level the model offers them.
//
// The writer checks only what it cannot encode (more than 65535 points, faces, coordinates or
// group entries, a chunk longer than 4 GiB) and throws std::length_error. It does not check that
// indices point at anything: fixtures write dangling face and point indices on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/maths.h"

class tds_builder_c
{
public:
    // Opens a chunk; its length is filled in by the matching EndChunk.
    void BeginChunk(std::uint16_t _id);
    void EndChunk();

    void WriteU8(std::uint8_t _value);
    void WriteU16(std::uint16_t _value);
    void WriteI16(std::int16_t _value);
    void WriteU32(std::uint32_t _value);
    void WriteF32(float _value);
    void WriteVector(const vector3_c& _value);
    // The text and its terminating NUL.
    void WriteString(const std::string& _text);
    void WriteBytes(const std::vector<std::uint8_t>& _bytes);

    std::size_t GetOpenChunks() const { return open.size(); }
    // The bytes so far; throws std::logic_error while a chunk is open.
    const std::vector<std::uint8_t>& GetBytes() const;

private:
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> open;
};

// A chunk given as its id and body bytes.
struct tds_raw_chunk_c
{
    std::uint16_t id = 0;
    std::vector<std::uint8_t> body;
};

// A colour chunk's content: 0x0010 three floats, 0x0011 three bytes (each value times 255,
// rounded), 0x0012 three bytes (linear), 0x0013 three floats (linear).
struct tds_color_c
{
    std::uint16_t kind = 0x0010;
    vector3_c value{0.0f, 0.0f, 0.0f};
};

// A map chunk (texture, reflection, bump). Fields left empty are not written.
struct tds_map_c
{
    std::string file;
    // Written as 0x0030, or as 0xA252 when amount_as_a252 is set.
    std::optional<std::int16_t> amount;
    bool amount_as_a252 = false;
    std::optional<float> u_scale;
    std::optional<float> v_scale;
    std::optional<float> u_offset;
    std::optional<float> v_offset;
    // Degrees.
    std::optional<float> rotation;
};

struct tds_material_c
{
    std::string name;
    std::optional<tds_color_c> ambient;
    std::optional<tds_color_c> diffuse;
    std::optional<tds_color_c> specular;
    // Percentages (chunk 0x0030 inside the chunk).
    std::optional<std::int16_t> shininess;
    std::optional<std::int16_t> shininess_strength;
    std::optional<std::int16_t> transparency;
    std::optional<std::int16_t> self_illumination;
    bool two_sided = false;
    bool additive = false;
    // 1 flat, 2 Gouraud, 3 Phong, 4 metal.
    std::optional<std::int16_t> shading;
    std::optional<tds_map_c> texture;
    std::optional<tds_map_c> texture2;
    std::optional<tds_map_c> reflection;
    bool automatic_reflection = false;
    std::optional<tds_map_c> bump;
    std::vector<tds_raw_chunk_c> extra;
};

struct tds_face_c
{
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    // Edge visibility 1, 2, 4; u wrap 8; v wrap 16.
    std::uint16_t flags = 7;
};

struct tds_uv_c
{
    float u = 0.0f;
    float v = 0.0f;
};

struct tds_material_group_c
{
    std::string material;
    std::vector<std::uint16_t> faces;
};

struct tds_mesh_c
{
    std::vector<vector3_c> points;
    std::vector<tds_face_c> faces;
    // (u, v) per point; not written when empty.
    std::vector<tds_uv_c> uvs;
    std::vector<tds_material_group_c> groups;
    // One per face; not written when empty.
    std::vector<std::uint32_t> smoothing;
    // Written in the mesh chunk after the points, faces and coordinates.
    std::vector<tds_raw_chunk_c> extra;
};

struct tds_spot_c
{
    vector3_c target{0.0f, 0.0f, 0.0f};
    float hotspot = 30.0f;
    float falloff = 45.0f;
    std::optional<float> roll;
};

struct tds_light_c
{
    vector3_c position{0.0f, 0.0f, 0.0f};
    // Written as a 0x0010 chunk, or 0x0011 when color_as_bytes is set.
    std::optional<vector3_c> color;
    bool color_as_bytes = false;
    std::optional<float> intensity;
    bool off = false;
    std::optional<tds_spot_c> spot;
};

struct tds_camera_c
{
    vector3_c position{0.0f, 0.0f, 0.0f};
    vector3_c target{0.0f, 0.0f, 1.0f};
    // Degrees.
    float bank = 0.0f;
    float lens = 50.0f;
};

// A named object holding one of a mesh, a light or a camera (the first one set is written).
struct tds_object_c
{
    std::string name;
    std::optional<tds_mesh_c> mesh;
    std::optional<tds_light_c> light;
    std::optional<tds_camera_c> camera;
    // Written after the name, before the mesh, light or camera.
    std::vector<tds_raw_chunk_c> before;
    // Written after the mesh, light or camera.
    std::vector<tds_raw_chunk_c> after;
};

struct tds_file_c
{
    // Left out when empty.
    std::optional<std::int16_t> version = 3;
    std::optional<std::int16_t> mesh_version = 3;
    std::vector<tds_material_c> materials;
    std::optional<tds_color_c> background;
    bool use_background = false;
    std::optional<tds_color_c> ambient;
    std::vector<tds_object_c> objects;
    // Written at the end of the editor chunk.
    std::vector<tds_raw_chunk_c> editor_extra;
    // Written in the main chunk after the editor chunk (a keyframer chunk, for instance).
    std::vector<tds_raw_chunk_c> main_extra;
};

// Chunk writers for files assembled piece by piece.
// A bare 0x0010 .. 0x0013 chunk, as lights carry their colour.
void WriteTdsColorValue(tds_builder_c& _builder, const tds_color_c& _color);
// A colour chunk of that id holding the bare colour.
void WriteTdsColor(tds_builder_c& _builder, std::uint16_t _id, const tds_color_c& _color);
void WriteTdsPercentage(tds_builder_c& _builder, std::uint16_t _id, std::int16_t _percent);
void WriteTdsMap(tds_builder_c& _builder, std::uint16_t _id, const tds_map_c& _map);
void WriteTdsMaterial(tds_builder_c& _builder, const tds_material_c& _material);
void WriteTdsMesh(tds_builder_c& _builder, const tds_mesh_c& _mesh);
void WriteTdsLight(tds_builder_c& _builder, const tds_light_c& _light);
void WriteTdsCamera(tds_builder_c& _builder, const tds_camera_c& _camera);
void WriteTdsObject(tds_builder_c& _builder, const tds_object_c& _object);
void WriteTdsRaw(tds_builder_c& _builder, const tds_raw_chunk_c& _chunk);

// The whole file.
std::vector<std::uint8_t> BuildTds(const tds_file_c& _file);
