/*
 * Serialises the tds_file_c model by appending to a single byte vector held in tds_builder_c. Each
 * writer opens a chunk, appends its fixed fields, lets nested writers add their subchunks and then
 * closes it, so the nesting of the calls is the nesting of the file. Lengths are unknown while a
 * chunk is being written: BeginChunk leaves a gap and remembers where it is, and EndChunk fills it
 * in. Every BeginChunk therefore needs its EndChunk, innermost first, before GetBytes will hand
 * out the result. BuildTds drives the whole tree, while the smaller writers also work alone on a
 * caller's builder.
 */
#include "tools/tds/tds_writer.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace
{
// Narrows a count to the 16-bit field that precedes an array. 65535 passes and 65536 throws, where
// a bare cast would wrap it to 0 and leave the array's items to be read as something else. _what
// ends the error message.
std::uint16_t Count16(std::size_t _count, const char* _what)
{
    if (_count > 0xFFFF)
        throw std::length_error(std::string("3D Studio writer: too many ") + _what);
    return static_cast<std::uint16_t>(_count);
}

// Maps 0..1 to 0..255 and clamps what lies outside. Halves round away from zero, so 0.5 gives
// 127.5 and then 128; 1.2 gives 306 and is held at 255.
std::uint8_t ColorByte(float _value)
{
    const float scaled = std::round(_value * 255.0f);
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0 instead
    // of reaching the integer cast, where it would be undefined behaviour.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

// A flag has no body: its presence means true, and the chunk is just the 6-byte header with length
// 6. Callers leave the chunk out for false.
void WriteFlag(tds_builder_c& _builder, std::uint16_t _id)
{
    _builder.BeginChunk(_id);
    _builder.EndChunk();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// tds_builder_c

void tds_builder_c::BeginChunk(std::uint16_t _id)
{
    WriteU16(_id);
    // Remembers where the id starts, not where the body starts, because the stored length counts
    // the header too. An offset is kept rather than a pointer, since later appends may reallocate
    // the vector.
    open.push_back(bytes.size() - 2);
    // Holds the place of the length until EndChunk overwrites these four bytes.
    WriteU32(0);
}

void tds_builder_c::EndChunk()
{
    if (open.empty())
        throw std::logic_error("tds_builder_c::EndChunk(): no chunk is open");
    // The last chunk opened is the first closed. A parent's length covers its children because
    // their bytes were appended after the parent's start.
    const std::size_t start = open.back();
    open.pop_back();
    const std::size_t length = bytes.size() - start;
    if (length > 0xFFFFFFFFu)
        throw std::length_error("tds_builder_c::EndChunk(): the chunk is too long for its length field");
    // Patches the length in place, low byte first, skipping the 2-byte id. A chunk of 14 bytes
    // gets 0E 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[start + 2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
}

void tds_builder_c::WriteU8(std::uint8_t _value)
{
    bytes.push_back(_value);
}

void tds_builder_c::WriteU16(std::uint16_t _value)
{
    bytes.push_back(static_cast<std::uint8_t>(_value));
    bytes.push_back(static_cast<std::uint8_t>(_value >> 8));
}

void tds_builder_c::WriteI16(std::int16_t _value)
{
    // The cast keeps the two's complement bits, so -1 is written as FF FF.
    WriteU16(static_cast<std::uint16_t>(_value));
}

void tds_builder_c::WriteU32(std::uint32_t _value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(_value >> shift));
}

void tds_builder_c::WriteF32(float _value)
{
    // Stores the float's own bit pattern, not a converted number: 1.0f is 0x3F800000 and is
    // written as 00 00 80 3F.
    WriteU32(std::bit_cast<std::uint32_t>(_value));
}

void tds_builder_c::WriteVector(const vector3_c& _value)
{
    WriteF32(_value.x);
    WriteF32(_value.y);
    WriteF32(_value.z);
}

void tds_builder_c::WriteString(const std::string& _text)
{
    bytes.insert(bytes.end(), _text.begin(), _text.end());
    bytes.push_back(0);
}

void tds_builder_c::WriteBytes(const std::vector<std::uint8_t>& _bytes)
{
    bytes.insert(bytes.end(), _bytes.begin(), _bytes.end());
}

const std::vector<std::uint8_t>& tds_builder_c::GetBytes() const
{
    // An open chunk still has 0 as its length, so the bytes would not be readable yet. The
    // returned reference is to the builder's own vector and sees later writes.
    if (!open.empty())
        throw std::logic_error("tds_builder_c::GetBytes(): a chunk is still open");
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Chunk writers

void WriteTdsRaw(tds_builder_c& _builder, const tds_raw_chunk_c& _chunk)
{
    _builder.BeginChunk(_chunk.id);
    // The body is not parsed, so subchunks inside it must already carry their own headers; only
    // the outer length is worked out here.
    _builder.WriteBytes(_chunk.body);
    _builder.EndChunk();
}

void WriteTdsColorValue(tds_builder_c& _builder, const tds_color_c& _color)
{
    _builder.BeginChunk(_color.kind);
    // The kind doubles as the chunk id. These two take three bytes, 9 with the header; any other
    // value, even one outside the four known kinds, takes three floats, 18 with the header.
    if (_color.kind == 0x0011 || _color.kind == 0x0012)
    {
        _builder.WriteU8(ColorByte(_color.value.x));
        _builder.WriteU8(ColorByte(_color.value.y));
        _builder.WriteU8(ColorByte(_color.value.z));
    }
    else
        _builder.WriteVector(_color.value);
    _builder.EndChunk();
}

void WriteTdsColor(tds_builder_c& _builder, std::uint16_t _id, const tds_color_c& _color)
{
    _builder.BeginChunk(_id);
    WriteTdsColorValue(_builder, _color);
    _builder.EndChunk();
}

// The value sits in a nested 0x0030 chunk and is not limited to 0..100. The inner chunk is 6 + 2 =
// 8 bytes, the outer 6 + 8 = 14.
void WriteTdsPercentage(tds_builder_c& _builder, std::uint16_t _id, std::int16_t _percent)
{
    _builder.BeginChunk(_id);
    _builder.BeginChunk(0x0030);
    _builder.WriteI16(_percent);
    _builder.EndChunk();
    _builder.EndChunk();
}

void WriteTdsMap(tds_builder_c& _builder, std::uint16_t _id, const tds_map_c& _map)
{
    _builder.BeginChunk(_id);
    if (_map.amount)
    {
        _builder.BeginChunk(_map.amount_as_a252 ? 0xA252 : 0x0030);
        _builder.WriteI16(*_map.amount);
        _builder.EndChunk();
    }
    // Written even when the file name is empty; the body is then the single NUL.
    _builder.BeginChunk(0xA300);
    _builder.WriteString(_map.file);
    _builder.EndChunk();
    // Pairs each id with a pointer to its optional so that one loop can write them all in this
    // order. In the loop *value is the optional and **value its float; a value of 0 that has been
    // set is still written.
    const std::pair<std::uint16_t, const std::optional<float>*> values[] = {
        {0xA354, &_map.u_scale},  {0xA356, &_map.v_scale},  {0xA358, &_map.u_offset},
        {0xA35A, &_map.v_offset}, {0xA35C, &_map.rotation},
    };
    for (const auto& [id, value] : values)
        if (*value)
        {
            _builder.BeginChunk(id);
            _builder.WriteF32(**value);
            _builder.EndChunk();
        }
    _builder.EndChunk();
}

void WriteTdsMaterial(tds_builder_c& _builder, const tds_material_c& _material)
{
    _builder.BeginChunk(0xAFFF);
    _builder.BeginChunk(0xA000);
    _builder.WriteString(_material.name);
    _builder.EndChunk();
    // The optionals tell "absent" from "zero": a shininess of 0 writes a chunk, an empty one
    // writes nothing.
    if (_material.ambient)
        WriteTdsColor(_builder, 0xA010, *_material.ambient);
    if (_material.diffuse)
        WriteTdsColor(_builder, 0xA020, *_material.diffuse);
    if (_material.specular)
        WriteTdsColor(_builder, 0xA030, *_material.specular);
    if (_material.shininess)
        WriteTdsPercentage(_builder, 0xA040, *_material.shininess);
    if (_material.shininess_strength)
        WriteTdsPercentage(_builder, 0xA041, *_material.shininess_strength);
    if (_material.transparency)
        WriteTdsPercentage(_builder, 0xA050, *_material.transparency);
    if (_material.two_sided)
        WriteFlag(_builder, 0xA081);
    if (_material.additive)
        WriteFlag(_builder, 0xA083);
    if (_material.self_illumination)
        WriteTdsPercentage(_builder, 0xA084, *_material.self_illumination);
    if (_material.shading)
    {
        // Unlike the percentages, the shading number is the chunk's direct body, with no 0x0030
        // chunk around it.
        _builder.BeginChunk(0xA100);
        _builder.WriteI16(*_material.shading);
        _builder.EndChunk();
    }
    if (_material.texture)
        WriteTdsMap(_builder, 0xA200, *_material.texture);
    if (_material.texture2)
        WriteTdsMap(_builder, 0xA33A, *_material.texture2);
    if (_material.reflection)
        WriteTdsMap(_builder, 0xA220, *_material.reflection);
    if (_material.automatic_reflection)
        WriteFlag(_builder, 0xA310);
    if (_material.bump)
        WriteTdsMap(_builder, 0xA230, *_material.bump);
    for (const tds_raw_chunk_c& chunk : _material.extra)
        WriteTdsRaw(_builder, chunk);
    _builder.EndChunk();
}

void WriteTdsMesh(tds_builder_c& _builder, const tds_mesh_c& _mesh)
{
    _builder.BeginChunk(0x4100);
    if (!_mesh.points.empty())
    {
        _builder.BeginChunk(0x4110);
        _builder.WriteU16(Count16(_mesh.points.size(), "points"));
        for (const vector3_c& point : _mesh.points)
            _builder.WriteVector(point);
        _builder.EndChunk();
    }
    // Groups and smoothing are subchunks of the face chunk, so a mesh without faces writes neither
    // of them.
    if (!_mesh.faces.empty())
    {
        _builder.BeginChunk(0x4120);
        // The count covers only the 8-byte face records. The subchunks follow directly after them:
        // with two faces they start 6 + 2 + 16 = 24 bytes into the chunk.
        _builder.WriteU16(Count16(_mesh.faces.size(), "faces"));
        for (const tds_face_c& face : _mesh.faces)
        {
            _builder.WriteU16(face.a);
            _builder.WriteU16(face.b);
            _builder.WriteU16(face.c);
            _builder.WriteU16(face.flags);
        }
        for (const tds_material_group_c& group : _mesh.groups)
        {
            _builder.BeginChunk(0x4130);
            _builder.WriteString(group.material);
            _builder.WriteU16(Count16(group.faces.size(), "group entries"));
            for (std::uint16_t face : group.faces)
                _builder.WriteU16(face);
            _builder.EndChunk();
        }
        if (!_mesh.smoothing.empty())
        {
            // No count is written here, and the number of entries is not compared with the number
            // of faces.
            _builder.BeginChunk(0x4150);
            for (std::uint32_t group : _mesh.smoothing)
                _builder.WriteU32(group);
            _builder.EndChunk();
        }
        _builder.EndChunk();
    }
    if (!_mesh.uvs.empty())
    {
        _builder.BeginChunk(0x4140);
        // The coordinates carry a count of their own, which is not compared with the number of
        // points.
        _builder.WriteU16(Count16(_mesh.uvs.size(), "texture coordinates"));
        for (const tds_uv_c& uv : _mesh.uvs)
        {
            _builder.WriteF32(uv.u);
            _builder.WriteF32(uv.v);
        }
        _builder.EndChunk();
    }
    for (const tds_raw_chunk_c& chunk : _mesh.extra)
        WriteTdsRaw(_builder, chunk);
    _builder.EndChunk();
}

void WriteTdsLight(tds_builder_c& _builder, const tds_light_c& _light)
{
    _builder.BeginChunk(0x4600);
    // The position has no header of its own and must come first, ahead of the optional subchunks.
    _builder.WriteVector(_light.position);
    if (_light.color)
        WriteTdsColorValue(
            _builder, {static_cast<std::uint16_t>(_light.color_as_bytes ? 0x0011 : 0x0010), *_light.color});
    if (_light.intensity)
    {
        _builder.BeginChunk(0x465B);
        _builder.WriteF32(*_light.intensity);
        _builder.EndChunk();
    }
    if (_light.off)
        WriteFlag(_builder, 0x4620);
    if (_light.spot)
    {
        // The target and the two angles are fixed fields, 20 bytes, so the chunk is 26 bytes long,
        // or 36 with the 10-byte roll chunk behind them.
        _builder.BeginChunk(0x4610);
        _builder.WriteVector(_light.spot->target);
        _builder.WriteF32(_light.spot->hotspot);
        _builder.WriteF32(_light.spot->falloff);
        if (_light.spot->roll)
        {
            _builder.BeginChunk(0x4656);
            _builder.WriteF32(*_light.spot->roll);
            _builder.EndChunk();
        }
        _builder.EndChunk();
    }
    _builder.EndChunk();
}

// A camera has no optional parts: 6 + 12 + 12 + 4 + 4 = 38 bytes each time.
void WriteTdsCamera(tds_builder_c& _builder, const tds_camera_c& _camera)
{
    _builder.BeginChunk(0x4700);
    _builder.WriteVector(_camera.position);
    _builder.WriteVector(_camera.target);
    _builder.WriteF32(_camera.bank);
    _builder.WriteF32(_camera.lens);
    _builder.EndChunk();
}

void WriteTdsObject(tds_builder_c& _builder, const tds_object_c& _object)
{
    _builder.BeginChunk(0x4000);
    _builder.WriteString(_object.name);
    for (const tds_raw_chunk_c& chunk : _object.before)
        WriteTdsRaw(_builder, chunk);
    // With none of the three set, the object still gets its name and its raw chunks.
    if (_object.mesh)
        WriteTdsMesh(_builder, *_object.mesh);
    else if (_object.light)
        WriteTdsLight(_builder, *_object.light);
    else if (_object.camera)
        WriteTdsCamera(_builder, *_object.camera);
    for (const tds_raw_chunk_c& chunk : _object.after)
        WriteTdsRaw(_builder, chunk);
    _builder.EndChunk();
}

std::vector<std::uint8_t> BuildTds(const tds_file_c& _file)
{
    tds_builder_c builder;
    builder.BeginChunk(0x4D4D);
    if (_file.version)
    {
        builder.BeginChunk(0x0002);
        builder.WriteI16(*_file.version);
        builder.EndChunk();
    }
    // The editor chunk is written even if nothing goes in it. A default tds_file_c comes to 28
    // bytes: two 6-byte headers and two 8-byte version chunks.
    builder.BeginChunk(0x3D3D);
    if (_file.mesh_version)
    {
        builder.BeginChunk(0x3D3E);
        builder.WriteI16(*_file.mesh_version);
        builder.EndChunk();
    }
    for (const tds_material_c& material : _file.materials)
        WriteTdsMaterial(builder, material);
    if (_file.background)
        WriteTdsColor(builder, 0x1200, *_file.background);
    if (_file.use_background)
        WriteFlag(builder, 0x1201);
    if (_file.ambient)
        WriteTdsColor(builder, 0x2100, *_file.ambient);
    for (const tds_object_c& object : _file.objects)
        WriteTdsObject(builder, object);
    for (const tds_raw_chunk_c& chunk : _file.editor_extra)
        WriteTdsRaw(builder, chunk);
    // Closes the editor chunk first, so that main_extra lands beside it in the main chunk and not
    // inside it.
    builder.EndChunk();
    for (const tds_raw_chunk_c& chunk : _file.main_extra)
        WriteTdsRaw(builder, chunk);
    builder.EndChunk();
    // Returns a copy, as the reference from GetBytes ends with the local builder.
    return builder.GetBytes();
}
