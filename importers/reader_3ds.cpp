/*
 * Turns the nested chunks of a 3DS scene into engine materials, meshes, lights and cameras.
 * Load3dsFile finds the main chunk and hands its editor chunk down through ever narrower byte
 * spans, each level walking its own span with Read3dsChunkHeader and reading fields through a
 * bounded reader. The surface list in reader_3ds_c is the state shared between chunks: materials
 * fill it by name and face groups look names up in it, so a material has to come before the meshes
 * that use it. A mesh is first collected as plain arrays and becomes an engine object only once
 * its chunk has been read to the end. Broken input ends in an exception, while chunks with unknown
 * ids are passed over.
 */
#include "importers/reader_3ds.h"

#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/byte_reader.h"
#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/geometry_def.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/scene.h"
#include "engine/texture_map.h"
#include "importers/importer_common.h"

namespace
{
// The file gives its angles in degrees and the engine setters called here take radians, so each
// angle passes through this factor once: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// An id has meaning only at the level where it is met. A percentage chunk inside a map is the
// map's amount, and inside a transparency chunk it is the transparency; colour chunks stand inside
// material chunks but also directly in a light.
enum chunk_3ds_e : std::uint16_t
{
    CHUNK_COLOR_FLOAT = 0x0010,
    CHUNK_COLOR_BYTES = 0x0011,
    CHUNK_COLOR_BYTES_LINEAR = 0x0012,
    CHUNK_COLOR_FLOAT_LINEAR = 0x0013,
    CHUNK_PERCENTAGE = 0x0030,
    CHUNK_MAIN = 0x4D4D,
    CHUNK_VERSION = 0x0002,
    CHUNK_EDITOR = 0x3D3D,
    CHUNK_MESH_VERSION = 0x3D3E,
    CHUNK_BACKGROUND_COLOR = 0x1200,
    CHUNK_USE_BACKGROUND_COLOR = 0x1201,
    CHUNK_AMBIENT_COLOR = 0x2100,
    CHUNK_NAMED_OBJECT = 0x4000,
    CHUNK_TRIANGLE_MESH = 0x4100,
    CHUNK_POINTS = 0x4110,
    CHUNK_FACES = 0x4120,
    CHUNK_FACE_MATERIAL = 0x4130,
    CHUNK_TEXTURE_COORDINATES = 0x4140,
    CHUNK_SMOOTHING_GROUPS = 0x4150,
    CHUNK_LIGHT = 0x4600,
    CHUNK_SPOT = 0x4610,
    CHUNK_LIGHT_OFF = 0x4620,
    CHUNK_SPOT_ROLL = 0x4656,
    CHUNK_LIGHT_INTENSITY = 0x465B,
    CHUNK_CAMERA = 0x4700,
    CHUNK_MATERIAL = 0xAFFF,
    CHUNK_MATERIAL_NAME = 0xA000,
    CHUNK_MATERIAL_DIFFUSE = 0xA020,
    CHUNK_MATERIAL_SPECULAR = 0xA030,
    CHUNK_MATERIAL_SHININESS = 0xA040,
    CHUNK_MATERIAL_SHININESS_STRENGTH = 0xA041,
    CHUNK_MATERIAL_TRANSPARENCY = 0xA050,
    CHUNK_MATERIAL_TWO_SIDED = 0xA081,
    CHUNK_MATERIAL_ADDITIVE = 0xA083,
    CHUNK_MATERIAL_SELF_ILLUMINATION = 0xA084,
    CHUNK_MATERIAL_SHADING = 0xA100,
    CHUNK_MATERIAL_TEXTURE = 0xA200,
    CHUNK_MATERIAL_TEXTURE2 = 0xA33A,
    CHUNK_MATERIAL_REFLECTION = 0xA220,
    CHUNK_MATERIAL_AUTOMATIC_REFLECTION = 0xA310,
    CHUNK_MATERIAL_BUMP = 0xA230,
    CHUNK_MAP_AMOUNT = 0xA252,
    CHUNK_MAP_FILE = 0xA300,
    CHUNK_MAP_U_SCALE = 0xA354,
    CHUNK_MAP_V_SCALE = 0xA356,
    CHUNK_MAP_U_OFFSET = 0xA358,
    CHUNK_MAP_V_OFFSET = 0xA35A,
    CHUNK_MAP_ROTATION = 0xA35C,
};

// Fixed-size fields from the front of a chunk body, each read through a bounded byte reader
// whose limit is the body's end.
class field_reader_c
{
public:
    field_reader_c(const reader_3ds_c& _reader, span_3ds_c _bytes)
        : bytes(_reader.GetFileName().c_str(), _bytes.data, _bytes.size)
    {
    }

    const std::uint8_t* Take(std::uint32_t _count) { return bytes.Take(_count); }
    // Throws unless _count records of _record_size bytes follow.
    void Require(std::uint64_t _count, std::uint32_t _record_size) const
    {
        bytes.Require(_count, _record_size);
    }

    std::uint16_t U16() { return bytes.U16Le(); }
    std::int16_t I16() { return bytes.I16Le(); }
    std::uint32_t U32() { return bytes.U32Le(); }
    float F32() { return bytes.F32Le(); }
    vector3_c Vector()
    {
        // The 12 bytes are claimed as one piece, so a body that ends inside the vector fails here
        // and not after one or two coordinates have been read.
        byte_reader_c fields = bytes.Sub(12);
        const float x = fields.F32Le();
        const float y = fields.F32Le();
        const float z = fields.F32Le();
        return {x, y, z};
    }
    // Lights and cameras are stored with y and z exchanged.
    vector3_c SwappedVector()
    {
        // A stored (1, 2, 3) comes out as (1, 3, 2). Positions and targets both have to be read
        // this way, or the directions computed from them would mix two axis orders.
        const vector3_c v = Vector();
        return {v.x, v.z, v.y};
    }
    // Three bytes red, green, blue.
    vector3_c ColorBytes()
    {
        const std::uint8_t* rgb_bytes = Take(3);
        float rgb[3];
        // The bytes are packed with red on top, as UnpackColorRgb is given them elsewhere too:
        // 255, 128, 0 becomes 0xFF8000.
        UnpackColorRgb(rgb,
                       std::uint32_t(rgb_bytes[0]) << 16 | std::uint32_t(rgb_bytes[1]) << 8 | rgb_bytes[2]);
        return {rgb[0], rgb[1], rgb[2]};
    }
    // A NUL-terminated text that ends inside the body.
    string_c String()
    {
        const std::uint8_t* text = bytes.GetCursor();
        // The search is limited to the bytes left in this body, so a text without its terminator
        // fails and doesn't run on into the next chunk. An exhausted body is handled first and
        // counts as unterminated.
        const void* end = bytes.IsAtEnd() ? nullptr : std::memchr(text, 0, bytes.GetRemaining());
        if (!end)
            bytes.ThrowUnexpectedEnd();
        // The terminator is taken along with the text, so that Rest() begins at the first
        // sub-chunk: "Cube" moves the cursor by 5 bytes.
        Take(static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - text + 1));
        return string_c(reinterpret_cast<const char*>(text));
    }

    // The bytes after the fields, where the body's sub-chunks start.
    span_3ds_c Rest() const { return {bytes.GetCursor(), bytes.GetRemaining()}; }

private:
    byte_reader_c bytes;
};

// A colour chunk: the first float or byte colour ends it; the linear ones are taken but a later
// colour replaces them. None gives black.
vector3_c ReadColorChunk(const reader_3ds_c& _reader, span_3ds_c _body)
{
    // The starting black is also what a chunk without a known colour returns. A linear colour is
    // only remembered, because a plain one may still follow and then wins by returning at once.
    vector3_c color{0.0f, 0.0f, 0.0f};
    span_3ds_c sub;
    while (const std::uint16_t id = Read3dsChunkHeader(_body, sub, _reader))
    {
        field_reader_c fields(_reader, sub);
        switch (id)
        {
        case CHUNK_COLOR_FLOAT:
            return fields.Vector();
        case CHUNK_COLOR_BYTES:
            return fields.ColorBytes();
        case CHUNK_COLOR_BYTES_LINEAR:
            color = fields.ColorBytes();
            break;
        case CHUNK_COLOR_FLOAT_LINEAR:
            color = fields.Vector();
            break;
        default:
            break;
        }
    }
    return color;
}

// A percentage chunk: its first 0x0030 sub-chunk, 0 when there is none.
std::int16_t ReadPercentageChunk(const reader_3ds_c& _reader, span_3ds_c _body)
{
    span_3ds_c sub;
    while (const std::uint16_t id = Read3dsChunkHeader(_body, sub, _reader))
        if (id == CHUNK_PERCENTAGE)
            return field_reader_c(_reader, sub).I16();
    return 0;
}

// One map of a material as read, before it touches the engine. The initial scale, offset and
// rotation are just the values for which SetMapTransform3ds sets no matrix, so a map chunk without
// placement sub-chunks leaves the map's matrix alone.
struct map_record_c
{
    explicit map_record_c(std::int16_t _amount) : amount(_amount) {}

    // The file name when the amount lets it count.
    const char* GetFile() const { return amount > 0 && !file.IsEmpty() ? file.c_str() : nullptr; }

    string_c file;
    std::int16_t amount;
    float uScale = 1.0f;
    float vScale = 1.0f;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float rotation = 0.0f;
};

// The default amount holds when the chunk has no amount of its own. It must be above zero for such
// a map to count, since GetFile and the callers ignore amounts of zero or less.
map_record_c ReadMapChunk(const reader_3ds_c& _reader, span_3ds_c _body, std::int16_t _default_amount)
{
    map_record_c map(_default_amount);
    span_3ds_c sub;
    while (const std::uint16_t id = Read3dsChunkHeader(_body, sub, _reader))
    {
        field_reader_c fields(_reader, sub);
        switch (id)
        {
        // Both ids write the same field, so the later one in the chunk wins.
        case CHUNK_PERCENTAGE:
        case CHUNK_MAP_AMOUNT:
            map.amount = fields.I16();
            break;
        case CHUNK_MAP_FILE:
        {
            const string_c file = fields.String();
            // An empty name is ignored, so it can't wipe out a name read earlier from the same
            // chunk.
            if (!file.IsEmpty())
                map.file = file;
            break;
        }
        case CHUNK_MAP_U_SCALE:
            map.uScale = fields.F32();
            break;
        case CHUNK_MAP_V_SCALE:
            map.vScale = fields.F32();
            break;
        case CHUNK_MAP_U_OFFSET:
            map.uOffset = fields.F32();
            break;
        case CHUNK_MAP_V_OFFSET:
            map.vOffset = fields.F32();
            break;
        case CHUNK_MAP_ROTATION:
            map.rotation = fields.F32() * kDegreesToRadians;
            break;
        default:
            break;
        }
    }
    return map;
}

// The pointer comes straight from the material's getter after a map was requested by file name,
// and it may be null; then there is nothing to place.
void SetMapTransform(map_c* _map, const map_record_c& _record)
{
    if (_map)
        SetMapTransform3ds(*_map, _record.uOffset, _record.vOffset, _record.uScale, _record.vScale,
                           _record.rotation);
}

// Values are gathered in locals and applied after the walk. The surface is unknown until the name
// chunk is met, and some results depend on two chunks whose order isn't fixed, such as
// transparency and the additive switch. A material without a name chunk is dropped as a whole.
void ReadMaterial(reader_3ds_c& _reader, span_3ds_c _body, renderer_c* _renderer)
{
    surface_3ds_c* surface = nullptr;
    vector3_c color{0.0f, 0.0f, 0.0f};
    vector3_c specular{0.0f, 0.0f, 0.0f};
    float specular_power = 0.0f;
    float specularity = 0.0f;
    float transparency = 0.0f;
    float luminosity = 0.0f;
    bool two_sided = false;
    bool additive = false;
    bool smooth = false;
    bool automatic_reflection = false;
    std::optional<map_record_c> texture;
    bool texture1_read = false;
    std::optional<map_record_c> reflection;
    std::optional<map_record_c> bump;

    span_3ds_c sub;
    while (const std::uint16_t id = Read3dsChunkHeader(_body, sub, _reader))
    {
        field_reader_c fields(_reader, sub);
        switch (id)
        {
        case CHUNK_MATERIAL_NAME:
        {
            const string_c name = fields.String();
            // A name that already exists reuses its surface, so names stay unique in the list and
            // the later definition overwrites the earlier one. New surfaces go to the end of the
            // list, which later fixes the order of a mesh's primitive sets.
            surface = FindNamedItem(_reader.GetSurfaces(), name.c_str());
            if (!surface)
            {
                surface = new surface_3ds_c(name.c_str(), _renderer);
                _reader.GetSurfaces().PushBack(surface);
            }
            break;
        }
        case CHUNK_MATERIAL_DIFFUSE:
            color = ReadColorChunk(_reader, sub);
            break;
        case CHUNK_MATERIAL_SPECULAR:
            specular = ReadColorChunk(_reader, sub);
            break;
        case CHUNK_MATERIAL_SHININESS:
            // This percentage is used as the power itself, without the 0.01 factor of its
            // neighbours: a stored 40 gives a power of 40, while a strength of 40 gives 0.4.
            specular_power = ReadPercentageChunk(_reader, sub);
            break;
        case CHUNK_MATERIAL_SHININESS_STRENGTH:
            specularity = ReadPercentageChunk(_reader, sub) * 0.01f;
            break;
        case CHUNK_MATERIAL_TRANSPARENCY:
            transparency = ReadPercentageChunk(_reader, sub) * 0.01f;
            break;
        case CHUNK_MATERIAL_TWO_SIDED:
            two_sided = true;
            break;
        case CHUNK_MATERIAL_ADDITIVE:
            additive = true;
            break;
        case CHUNK_MATERIAL_SELF_ILLUMINATION:
            luminosity = ReadPercentageChunk(_reader, sub) * 0.01f;
            break;
        case CHUNK_MATERIAL_SHADING:
            // Only shading values from 2 upwards turn smoothing on. Without it ComputeNormals
            // gives the faces flat normals, even where they belong to a smoothing group.
            smooth = fields.I16() > 1;
            break;
        case CHUNK_MATERIAL_TEXTURE:
            texture = ReadMapChunk(_reader, sub, 100);
            // Set even if the first texture turns out to have no usable file; the second texture
            // then still doesn't replace it. If the second one came earlier in the file, the
            // assignment above has already overwritten it.
            texture1_read = true;
            break;
        case CHUNK_MATERIAL_TEXTURE2:
            // The second texture stands in only for a material without a first one.
            if (!texture1_read)
                texture = ReadMapChunk(_reader, sub, 100);
            break;
        case CHUNK_MATERIAL_REFLECTION:
            reflection = ReadMapChunk(_reader, sub, 100);
            break;
        case CHUNK_MATERIAL_AUTOMATIC_REFLECTION:
            automatic_reflection = true;
            break;
        case CHUNK_MATERIAL_BUMP:
            // A bump map without an amount counts as 30 percent, unlike the 100 percent of the
            // other maps, and ends up as a bump value of -0.3.
            bump = ReadMapChunk(_reader, sub, 30);
            break;
        default:
            break;
        }
    }
    if (!surface)
        return;
    // An automatic reflection is computed, not read from an image, wherever its switch stands.
    if (automatic_reflection && reflection)
        reflection->file.Clear();

    material_c& material = surface->GetMaterial();
    surface_values_c values(material);
    values.color = color;
    values.luminosity = luminosity;
    values.diffuse = 1.0f;
    values.specularColor = specular;
    values.specularPower = specular_power;
    values.specularity = specularity;
    material.SetFlags(MATERIAL_TWO_SIDED, two_sided);
    material.SetFlags(MATERIAL_SMOOTH, smooth);
    // Cleared before the transparency is looked at, because a surface reused by name may still
    // carry the flag from its earlier definition.
    material.SetFlags(MATERIAL_NOT_OPAQUE, false);
    if (transparency > 0.0f)
    {
        // A transparent additive material gets only the flag and its transparency value isn't
        // written; one that isn't additive gets the value, so 25 percent becomes 0.25. Without
        // transparency the additive switch has no effect.
        if (additive)
            material.SetFlags(MATERIAL_NOT_OPAQUE, true);
        else
            material.transparency = transparency;
    }

    // All the maps are emptied first, so that a surface defined a second time doesn't keep images
    // that its new definition lacks.
    material.SetColorMap(0, nullptr, true, false);
    material.SetColorMap(1, nullptr, true, false);
    material.SetReflectionMap(nullptr, false);
    material.SetBumpMap(nullptr, true);
    if (texture && texture->GetFile())
    {
        material.SetColorMap(0, texture->GetFile(), true, false);
        SetMapTransform(material.GetColorMap(0), *texture);
    }
    // Map amounts are percentages like the material's other percentages; the surface values are
    // fractions, as every other importer gives them.
    if (reflection && reflection->amount > 0)
    {
        // The strength is set even without an image. With an automatic reflection the file name
        // was cleared above, so an amount of 60 gives a reflection of 0.6 and no reflection map.
        values.reflection = static_cast<float>(reflection->amount) * 0.01f;
        if (reflection->GetFile())
            material.SetReflectionMap(reflection->GetFile(), false);
    }
    if (bump && bump->amount > 0)
    {
        // The sign is turned around on the way into the engine: an amount of 50 becomes -0.5. As
        // with reflection, the value is set even if no file name was given.
        values.bump = -static_cast<float>(bump->amount) * 0.01f;
        if (bump->GetFile())
        {
            material.SetBumpMap(bump->GetFile(), true);
            SetMapTransform(material.GetBumpMap(), *bump);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Meshes

struct mesh_data_c
{
    // Texture coordinates are indexed like the points, one pair per point, but their number comes
    // from a separate chunk and may be smaller or zero.
    std::vector<vector3_c> points;
    std::vector<face_3ds_c> faces;
    std::vector<vector2_c> texCoords;
};

void ReadFaces(reader_3ds_c& _reader, span_3ds_c _body, std::vector<face_3ds_c>& _faces)
{
    field_reader_c fields(_reader, _body);
    const std::uint32_t count = fields.U16();
    // A face takes 8 bytes, three point numbers and a flag word. The check comes before the array
    // is filled, so a count larger than the body fails before any face is stored.
    fields.Require(count, 8);
    _faces.assign(count, face_3ds_c{});
    for (face_3ds_c& face : _faces)
    {
        const std::uint16_t a = fields.U16();
        const std::uint16_t b = fields.U16();
        const std::uint16_t c = fields.U16();
        const std::uint16_t flags = fields.U16();
        // The corners are stored in reverse, so file order 0, 1, 2 becomes 2, 1, 0. This sets the
        // winding of the triangles and the side to which FaceNormal points, so the two can't be
        // changed separately.
        face.points[0] = c;
        face.points[1] = b;
        face.points[2] = a;
        // Two bits of the file's flag word move down to bits 0 and 1: a word of 24 has both set
        // and gives 3, a word of 16 gives 2.
        face.wrapFlags = (flags & 8 ? 1u : 0u) | (flags & 16 ? 2u : 0u);
    }

    span_3ds_c sub;
    span_3ds_c rest = fields.Rest();
    while (const std::uint16_t id = Read3dsChunkHeader(rest, sub, _reader))
    {
        field_reader_c group(_reader, sub);
        if (id == CHUNK_FACE_MATERIAL)
        {
            const string_c name = group.String();
            // Surfaces are looked up and never created here, so a mesh that names a material
            // defined later in the file is refused.
            surface_3ds_c* surface = FindNamedItem(_reader.GetSurfaces(), name.c_str());
            if (!surface)
                _reader.Fail("Material does not exist!");
            const std::uint32_t entries = group.U16();
            group.Require(entries, 2);
            for (std::uint32_t i = 0; i < entries; ++i)
            {
                const std::uint32_t index = group.U16();
                if (index >= count)
                    _reader.Fail("Face does not exist!");
                // A face listed under several materials keeps the last one. A face listed under
                // none keeps its null surface until CreateDefaultSurface fills it in.
                _faces[index].surface = surface;
            }
        }
        else if (id == CHUNK_SMOOTHING_GROUPS)
        {
            // This chunk has no count of its own; it holds one 32-bit word for each face read
            // above, in the same order.
            group.Require(count, 4);
            for (face_3ds_c& face : _faces)
                face.smoothingGroup = group.U32();
        }
    }
}

// Fills the arrays in whatever order the chunks come, and a repeated chunk replaces the earlier
// data. Points and faces therefore can't be checked against each other here; ComputeNormals does
// that when both are complete.
void ReadMeshChunk(reader_3ds_c& _reader, span_3ds_c _body, mesh_data_c& _mesh)
{
    span_3ds_c sub;
    while (const std::uint16_t id = Read3dsChunkHeader(_body, sub, _reader))
    {
        field_reader_c fields(_reader, sub);
        switch (id)
        {
        case CHUNK_POINTS:
        {
            const std::uint32_t count = fields.U16();
            fields.Require(count, 12);
            _mesh.points.resize(count);
            for (vector3_c& point : _mesh.points)
                point = fields.Vector();
            break;
        }
        case CHUNK_FACES:
            ReadFaces(_reader, sub, _mesh.faces);
            break;
        case CHUNK_TEXTURE_COORDINATES:
        {
            const std::uint32_t count = fields.U16();
            fields.Require(count, 8);
            _mesh.texCoords.resize(count);
            for (vector2_c& uv : _mesh.texCoords)
            {
                uv.x = fields.F32();
                // The v axis is turned over, so 0.25 in the file becomes 0.75.
                uv.y = 1.0f - fields.F32();
            }
            break;
        }
        default:
            break;
        }
    }
}

vector3_c FaceNormal(const vector3_c& _p0, const vector3_c& _p1, const vector3_c& _p2)
{
    // The normal's sign follows the corner order, which ReadFaces has already reversed. The result
    // has unit length, so in the sums of ComputeNormals a large face weighs no more than a small
    // one.
    vector3_c edge1;
    vector3_c edge2;
    vector3_c normal;
    SubtractVector3(edge1, _p1, _p0);
    SubtractVector3(edge2, _p2, _p0);
    return CrossVector3(normal, edge1, edge2).Normalized();
}

// Face normals, and corner normals shared across the faces of one smoothing group.
void ComputeNormals(const reader_3ds_c& _reader, const std::vector<vector3_c>& _points,
                    std::vector<face_3ds_c>& _faces)
{
    const std::size_t point_count = _points.size();
    for (face_3ds_c& face : _faces)
    {
        // This is the only place where point numbers are compared with the point array.
        // BuildMeshObject indexes the array without a check and relies on this having run first.
        for (std::uint32_t point : face.points)
            if (point >= point_count)
                _reader.Fail("Point does not exist!");
        face.normal = FaceNormal(_points[face.points[0]], _points[face.points[1]], _points[face.points[2]]);
    }

    // The sum of the face normals per point and smoothing group, each face counted once per point
    // it uses, added in face order.
    auto key = [](std::uint32_t _point, std::uint32_t _group)
    { return std::uint64_t(_point) << 32 | _group; };
    // The key holds the point in the upper and the group word in the lower 32 bits: point 5 in
    // group 1 is 0x500000001. Group words are compared whole, so faces with the words 1 and 3
    // don't share a normal.
    std::unordered_map<std::uint64_t, vector3_c> sums;
    for (const face_3ds_c& face : _faces)
    {
        if (!face.smoothingGroup)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t point = face.points[k];
            // A face that names the same point twice would otherwise add its normal twice and pull
            // the shared normal towards itself.
            if ((k > 0 && point == face.points[0]) || (k > 1 && point == face.points[1]))
                continue;
            auto [entry, added] =
                sums.try_emplace(key(point, face.smoothingGroup), vector3_c{0.0f, 0.0f, 0.0f});
            AddVector3(entry->second, entry->second, face.normal);
        }
    }

    for (face_3ds_c& face : _faces)
    {
        // Smoothing needs both a group and a material that allows it. The lookup with at() below
        // can't miss, because each face with a nonzero group has entered all its points in the
        // sums, whatever its material.
        const bool smooth =
            face.smoothingGroup && face.surface && (face.surface->GetMaterial().GetFlags() & MATERIAL_SMOOTH);
        for (int k = 0; k < 3; ++k)
            face.cornerNormals[k] =
                smooth ? sums.at(key(face.points[k], face.smoothingGroup)).Normalized() : face.normal;
    }
}

// A texture wrapped around a seam: a corner far from its neighbour in u is moved by one whole
// turn towards it, each corner after the one before it.
void FixSeam(vertex_c* _corners)
{
    // Each pair is the corner that may move and the corner it is compared with. For u values 0.95,
    // 0.05, 0.02 the second becomes 1.05, the third is then compared with 1.05 and becomes 1.02,
    // and the first stays, being only 0.07 away from that.
    static const int order[3][2] = {{1, 0}, {2, 1}, {0, 2}};
    for (const auto& [corner, reference] : order)
    {
        float& u = _corners[corner].texCoords[0].x;
        const float reference_u = _corners[reference].texCoords[0].x;
        if (u - reference_u >= 0.8125f)
            u -= 1.0f;
        else if (reference_u - u >= 0.8125f)
            u += 1.0f;
    }
}

void BuildMeshObject(reader_3ds_c& _reader, geom_object_c& _object, mesh_data_c& _mesh, renderer_c* _renderer)
{
    // This has to come first: the normals read the material flags of each face's surface, and the
    // counting below dereferences the surface without a null check.
    CreateDefaultSurface(_reader, _renderer, _mesh.faces);
    ComputeNormals(_reader, _mesh.points, _mesh.faces);

    geometry_def_c definition(_object.GetName().c_str());
    const std::uint32_t tex_coord_count = static_cast<std::uint32_t>(_mesh.texCoords.size());
    definition.format = vertex_format_c(true, 0, 0, true, false, tex_coord_count ? 1 : 0);

    node_list_c<surface_3ds_c>& surfaces = _reader.GetSurfaces();
    // The counts live in surfaces that all meshes of the file share, so they are reset to keep the
    // faces of an earlier mesh out of this one.
    for (surface_3ds_c* surface = surfaces.GetHead(); surface;
         surface = node_list_c<surface_3ds_c>::Next(surface))
        surface->faceCount = 0;
    for (const face_3ds_c& face : _mesh.faces)
        ++face.surface->faceCount;

    std::vector<material_c*> materials;
    for (surface_3ds_c* surface = surfaces.GetHead(); surface;
         surface = node_list_c<surface_3ds_c>::Next(surface))
    {
        if (!surface->faceCount)
            continue;
        auto* set = new triangle_set_c;
        definition.primitiveSets.emplace_back(set);
        // The object gets its own copy of the material, because the surfaces are deleted together
        // with the reader. Sets and materials are added in step, so index i means the same in
        // both, which the SetMaterial loop at the end needs.
        materials.push_back(_object.AddMaterial(new material_c(surface->GetMaterial())));
        set->vertices.reserve(std::size_t(surface->faceCount) * 3);
        set->indices.reserve(surface->faceCount);
        for (const face_3ds_c& face : _mesh.faces)
        {
            if (face.surface != surface)
                continue;
            // Corners aren't shared between faces, since each may have its own normal and a
            // seam-shifted u. The second face of a set thus uses vertices 3, 4 and 5.
            const auto first = static_cast<std::uint32_t>(set->vertices.size());
            for (int k = 0; k < 3; ++k)
            {
                vertex_c vertex;
                const std::uint32_t point = face.points[k];
                vertex.position = _mesh.points[point];
                vertex.normal = face.cornerNormals[k];
                // A point beyond the end of the texture coordinates keeps the coordinates of a
                // fresh vertex.
                if (point < tex_coord_count)
                    vertex.texCoords[0] = _mesh.texCoords[point];
                set->vertices.push_back(vertex);
            }
            if (face.wrapFlags & 2)
                FixSeam(&set->vertices[first]);
            set->indices.push_back(triangle_c(first, first + 1, first + 2));
        }
    }

    mesh_c* mesh = _object.AddMesh(new mesh_c(_object.GetName().c_str(), definition, _renderer));
    for (std::uint32_t i = 0; i < materials.size(); ++i)
        mesh->SetMaterial(i, materials[i]);
}

// ---------------------------------------------------------------------------------------------
// Lights, cameras and named objects

void ReadLight(const reader_3ds_c& _reader, span_3ds_c _body, const string_c& _name, scene_c& _scene)
{
    field_reader_c fields(_reader, _body);
    // The light is held by a unique_ptr until the scene takes it, so an exception from a damaged
    // sub-chunk doesn't leak it.
    auto light = std::make_unique<light_c>(_name.c_str());
    const vector3_c position = fields.SwappedVector();
    light->SetPosition(position);
    light->SetTypeBits(LIGHT_POINT);
    bool off = false;

    span_3ds_c sub;
    span_3ds_c rest = fields.Rest();
    while (const std::uint16_t id = Read3dsChunkHeader(rest, sub, _reader))
    {
        field_reader_c values(_reader, sub);
        switch (id)
        {
        case CHUNK_SPOT:
        {
            const vector3_c target = values.SwappedVector();
            const float hotspot = values.F32();
            const float falloff = values.F32();
            light->SetTypeBits(LIGHT_SPOT);
            vector3_c direction;
            SubtractVector3(direction, target, position);
            const angles_c angles(direction);
            light->SetRotation({angles.heading, angles.pitch, 0.0f});
            // The second angle is the width of the soft edge, not the hotspot itself: falloff 45
            // and hotspot 35 give 45 and 10 degrees, both passed in radians.
            light->SetSpotAngles(falloff * kDegreesToRadians, (falloff - hotspot) * kDegreesToRadians);
            span_3ds_c spot_sub;
            span_3ds_c spot_rest = values.Rest();
            // The roll has to be read after SetRotation, which sets it to zero. It enters with its
            // sign turned, so 90 degrees becomes about -1.5708.
            while (const std::uint16_t spot_id = Read3dsChunkHeader(spot_rest, spot_sub, _reader))
                if (spot_id == CHUNK_SPOT_ROLL)
                    light->GetRotation().z = -field_reader_c(_reader, spot_sub).F32() * kDegreesToRadians;
            break;
        }
        case CHUNK_LIGHT_OFF:
            off = true;
            break;
        case CHUNK_LIGHT_INTENSITY:
            light->SetIntensity(values.F32());
            break;
        case CHUNK_COLOR_FLOAT:
            light->SetColor(values.Vector());
            break;
        case CHUNK_COLOR_BYTES:
            light->SetColor(values.ColorBytes());
            break;
        default:
            break;
        }
    }
    // Applied after the walk, so that an intensity chunk standing behind the off switch can't
    // light the lamp again.
    if (off)
        light->SetIntensity(0.0f);
    _scene.AddLight(light.release());
}

void ReadCamera(const reader_3ds_c& _reader, span_3ds_c _body, const string_c& _name, scene_c& _scene)
{
    field_reader_c fields(_reader, _body);
    // Two vectors and two floats are 32 bytes, checked together before the first is read.
    fields.Require(8, 4);
    const vector3_c position = fields.SwappedVector();
    const vector3_c target = fields.SwappedVector();
    const float bank = fields.F32();
    const float lens = fields.F32();

    auto camera = std::make_unique<camera_c>(_name.c_str());
    camera->SetPosition(position);
    vector3_c direction;
    SubtractVector3(direction, target, position);
    const angles_c angles(direction, -bank * kDegreesToRadians);
    camera->SetRotation({angles.heading, angles.pitch, angles.roll});
    // The lens length is turned into an angle by a fixed quotient: a lens of 48 gives 50 degrees,
    // about 0.873 radians.
    camera->SetFieldOfView(2400.0f / lens * kDegreesToRadians);
    _scene.AddCamera(camera.release());
}

// The name comes before the sub-chunks and is passed on to whatever object follows. The first
// mesh, light or camera chunk ends the walk, so one named chunk yields at most one scene item.
void ReadNamedObject(reader_3ds_c& _reader, span_3ds_c _body, scene_c& _scene, renderer_c* _renderer)
{
    field_reader_c fields(_reader, _body);
    const string_c name = fields.String();
    span_3ds_c sub;
    span_3ds_c rest = fields.Rest();
    while (const std::uint16_t id = Read3dsChunkHeader(rest, sub, _reader))
    {
        switch (id)
        {
        case CHUNK_TRIANGLE_MESH:
        {
            auto object = std::make_unique<geom_object_c>(name.c_str(), _renderer);
            mesh_data_c mesh;
            ReadMeshChunk(_reader, sub, mesh);
            // A mesh without points or without faces adds nothing to the scene; the object made
            // for it is freed on return.
            if (!mesh.points.empty() && !mesh.faces.empty())
            {
                BuildMeshObject(_reader, *object, mesh, _renderer);
                _scene.AddItem(object.release());
            }
            return;
        }
        case CHUNK_LIGHT:
            ReadLight(_reader, sub, name, _scene);
            return;
        case CHUNK_CAMERA:
            ReadCamera(_reader, sub, name, _scene);
            return;
        default:
            break;
        }
    }
}

void ReadEditor(reader_3ds_c& _reader, span_3ds_c _body, scene_c& _scene, renderer_c* _renderer)
{
    vector3_c background{0.0f, 0.0f, 0.0f};
    bool use_background = false;
    span_3ds_c sub;
    while (const std::uint16_t id = Read3dsChunkHeader(_body, sub, _reader))
    {
        switch (id)
        {
        case CHUNK_MESH_VERSION:
            if (field_reader_c(_reader, sub).I16() != 3)
                _reader.Fail("Invalid file version!");
            break;
        case CHUNK_BACKGROUND_COLOR:
            background = ReadColorChunk(_reader, sub);
            break;
        case CHUNK_USE_BACKGROUND_COLOR:
            use_background = true;
            break;
        case CHUNK_AMBIENT_COLOR:
            _scene.SetAmbientColor(ReadColorChunk(_reader, sub));
            break;
        case CHUNK_NAMED_OBJECT:
            ReadNamedObject(_reader, sub, _scene, _renderer);
            break;
        case CHUNK_MATERIAL:
            ReadMaterial(_reader, sub, _renderer);
            break;
        default:
            break;
        }
    }
    // Colour and switch may come in either order, so the decision waits for the end of the walk. A
    // switch without a colour chunk sets black.
    if (use_background)
        _scene.SetBackgroundColor(background);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// surface_3ds_c and reader_3ds_c

surface_3ds_c::surface_3ds_c(const char* _name, renderer_c* _renderer)
    : named_node_c<surface_3ds_c>(_name), faceCount(0),
      material(std::make_unique<material_c>(_name, _renderer))
{
}

// Only a pointer to the file's bytes from the read position onwards is kept, so the file object
// has to outlive the reader.
reader_3ds_c::reader_3ds_c(const ifs_file_c& _file)
    : data(_file.GetPosPointer()), size(_file.GetRemaining()), fileName(_file.GetName()),
      directory(_file.GetName())
{
}

reader_3ds_c::~reader_3ds_c()
{
    // The reader owns the surfaces. Each is unlinked before it is deleted, so the list never holds
    // a dead node.
    while (surface_3ds_c* surface = surfaces.GetTail())
    {
        surfaces.Remove(surface);
        delete surface;
    }
}

void reader_3ds_c::Fail(const char* _message) const
{
    throw file_error_c(fileName.c_str(), _message);
}

// ---------------------------------------------------------------------------------------------
// Entry points

bool Is3dsFile(const ifs_file_c& _file)
{
    // Six bytes are the size of a chunk header, the least that Read3dsChunkHeader can work with.
    // The read position isn't moved.
    const std::uint8_t* bytes = _file.GetPosPointer();
    return bytes && _file.GetRemaining() >= 6 && LoadU16Le(bytes) == CHUNK_MAIN;
}

// Cuts the next chunk off the cursor: _body receives its contents and _cursor moves behind it, so
// a caller may ignore a body or read just part of it. Zero ends the walk, whether too few bytes
// are left for a header or the stored id is itself zero. With 20 bytes left and a length of 16,
// the body has 10 bytes and the 4 remaining ones end the next call.
std::uint16_t Read3dsChunkHeader(span_3ds_c& _cursor, span_3ds_c& _body, const reader_3ds_c& _reader)
{
    if (!_cursor.data || _cursor.size < 6)
        return 0;
    byte_reader_c bytes(_reader.GetFileName().c_str(), _cursor.data, _cursor.size);
    const std::uint16_t id = bytes.U16Le();
    const std::uint32_t length = bytes.U32Le();
    // The stored length includes the header's own 6 bytes. A smaller one would wrap around in the
    // unsigned subtraction below.
    if (length < 6)
        bytes.ThrowUnexpectedEnd();
    const std::uint8_t* body = bytes.Take(length - 6);
    _body = {body, length - 6};
    _cursor = {bytes.GetCursor(), bytes.GetRemaining()};
    return id;
}

void Load3dsFile(reader_3ds_c& _reader, scene_c& _scene, renderer_c* _renderer)
{
    span_3ds_c cursor = _reader.GetData();
    span_3ds_c main;
    std::uint16_t id = 0;
    // Chunks in front of the main one are skipped. If there is no main chunk, the function returns
    // without an error and leaves the scene as it was.
    while ((id = Read3dsChunkHeader(cursor, main, _reader)) != 0 && id != CHUNK_MAIN)
    {
    }
    if (id != CHUNK_MAIN)
        return;

    span_3ds_c sub;
    while (const std::uint16_t main_id = Read3dsChunkHeader(main, sub, _reader))
    {
        if (main_id == CHUNK_VERSION)
        {
            // The version is checked only where its chunk is met, so a file without one is
            // accepted.
            if (field_reader_c(_reader, sub).I16() != 3)
                _reader.Fail("Invalid file version!");
        }
        else if (main_id == CHUNK_EDITOR)
            ReadEditor(_reader, sub, _scene, _renderer);
    }
}

// Gives each face without a material the surface "Default", which the code after it relies on. The
// surface is made only when the first such face turns up, and later meshes find it again by name.
// If the file defines a material of that name itself, it is used with its own values.
void CreateDefaultSurface(reader_3ds_c& _reader, renderer_c* _renderer, std::span<face_3ds_c> _faces)
{
    surface_3ds_c* surface = FindNamedItem(_reader.GetSurfaces(), "Default");
    for (face_3ds_c& face : _faces)
    {
        if (face.surface)
            continue;
        if (!surface)
        {
            surface = new surface_3ds_c("Default", _renderer);
            _reader.GetSurfaces().PushBack(surface);
            material_c& material = surface->GetMaterial();
            float rgb[3];
            UnpackColorRgb(rgb, 0xB2B2B2);
            material.color = {rgb[0], rgb[1], rgb[2]};
            surface_values_c(material).diffuse = 1.0f;
            material.SetFlags(MATERIAL_SMOOTH, true);
        }
        face.surface = surface;
    }
}

void SetMapTransform3ds(map_c& _map, float _u_offset, float _v_offset, float _u_scale, float _v_scale,
                        float _rotation)
{
    // The comparison is exact, because these are the untouched initial values of map_record_c.
    // Otherwise the scale enters as its reciprocal, so a scale of 2 becomes a factor of 0.5.
    if (_u_offset == 0.0f && _v_offset == 0.0f && _u_scale == 1.0f && _v_scale == 1.0f && _rotation == 0.0f)
        return;

    // Tiling by a scale means coordinates divided by it.
    _map.SetTextureMatrix(
        TextureTransform2d(_u_offset, _v_offset, _rotation, 1.0f / _u_scale, 1.0f / _v_scale));
}
