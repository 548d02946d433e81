/*
 * Builds a cube seen from the inside and keeps one optional image map for each of its faces. A
 * face index ties the parts together: it selects a row of the corner table, a map slot, a script
 * parameter name and the digit in a map's chunk tag, so these orders must agree. Maps come in from
 * a script record or from a chunk. In a frame, Render decides whether the sky is queued, and Draw
 * then passes the object to the renderer.
 */
#include "engine/sky_box.h"

#include "base/file.h"
#include "base/script.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/effect_item.h"
#include "engine/geometry_def.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "platform/win/win_string.h"

namespace
{
// A face's map sub-chunk: "col0" with the digit replaced by the face index.
constexpr std::uint32_t kFaceMapTag = MakeTag("col0");

std::uint32_t FaceMapTag(std::uint32_t _face)
{
    // The digit is the tag's last character and sits in the top byte, so adding the index there
    // changes nothing else: face 2 gives "col2".
    return kFaceMapTag + (_face << 24);
}

struct face_corner_c
{
    vector3_c position;
    vector2_c uv;
};

// Each face's four corners in strip order: the image's top left, top right, bottom left and bottom
// right, seen from inside the cube.
constexpr face_corner_c kFaces[sky_box_c::face_count][4] = {
    {{{1, 1, 1}, {0, 0}}, {{1, 1, -1}, {1, 0}}, {{1, -1, 1}, {0, 1}}, {{1, -1, -1}, {1, 1}}},
    {{{-1, 1, -1}, {0, 0}}, {{-1, 1, 1}, {1, 0}}, {{-1, -1, -1}, {0, 1}}, {{-1, -1, 1}, {1, 1}}},
    {{{-1, 1, -1}, {0, 0}}, {{1, 1, -1}, {1, 0}}, {{-1, 1, 1}, {0, 1}}, {{1, 1, 1}, {1, 1}}},
    {{{-1, -1, 1}, {0, 0}}, {{1, -1, 1}, {1, 0}}, {{-1, -1, -1}, {0, 1}}, {{1, -1, -1}, {1, 1}}},
    {{{-1, 1, 1}, {0, 0}}, {{1, 1, 1}, {1, 0}}, {{-1, -1, 1}, {0, 1}}, {{1, -1, 1}, {1, 1}}},
    {{{1, 1, -1}, {0, 0}}, {{-1, 1, -1}, {1, 0}}, {{1, -1, -1}, {0, 1}}, {{-1, -1, -1}, {1, 1}}},
};

// Builds four vertices for each face instead of sharing the cube's eight corners, because a corner
// needs a different uv on each face it touches: (1, 1, 1) has uv (0, 0) on RIGHT, (1, 1) on UP and
// (1, 0) on FRONT.
std::unique_ptr<mesh_c> MakeFaceMesh(const char* _name, renderer_c* _renderer)
{
    if (!_renderer)
        return nullptr;
    geometry_def_c definition(_name);
    definition.format = vertex_format_c(true, 0, 0, false, false, 1);
    for (const auto& face : kFaces)
    {
        auto* set = new triangle_set_c;
        definition.primitiveSets.emplace_back(set);
        for (const face_corner_c& corner : face)
        {
            vertex_c vertex;
            vertex.position = corner.position;
            vertex.texCoords[0] = corner.uv;
            set->vertices.push_back(vertex);
        }
    }
    return std::make_unique<mesh_c>(_name, definition, _renderer);
}
} // namespace

// The order must match the rows of kFaces: row 0 has x = 1 at every corner and is therefore RIGHT.
// The index is also written into chunk tags, so a reordering would move the images of stored sky
// boxes to other faces.
const char* const sky_box_c::face_names[face_count] = {"RIGHT", "LEFT", "UP", "DOWN", "FRONT", "BACK"};

// The mesh is built from the parameter, not the member, because renderer is declared after mesh
// and is not yet set at that point.
sky_box_c::sky_box_c(const char* _name, renderer_c* _renderer)
    : null_object_c(_name), box({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}),
      mesh(MakeFaceMesh(GetName().c_str(), _renderer)), renderer(_renderer)
{
    flags |= default_flags;
    box_matrix.SetIdentity();
}

// The mesh is duplicated, while the renderer pointer is shared by both objects. The virtual base
// is default-constructed here, not copied.
sky_box_c::sky_box_c(const sky_box_c& _sky_box)
    : virtual_node_c<null_object_c>(), null_object_c(_sky_box), box(_sky_box.box),
      mesh(_sky_box.mesh ? new mesh_c(*_sky_box.mesh) : nullptr), box_matrix(_sky_box.box_matrix),
      renderer(_sky_box.renderer), time(_sky_box.time)
{
    for (std::uint32_t face = 0; face < face_count; ++face)
        face_maps[face] = CloneMap(_sky_box.face_maps[face]);
}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares map_c and mesh_c.
sky_box_c::~sky_box_c() = default;

sky_box_c* sky_box_c::Clone() const
{
    return new sky_box_c(*this);
}

// ---------------------------------------------------------------------------------------------
// The "SBOX" chunk

sky_box_c* sky_box_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    // Held by a unique_ptr until the end, so that a read that throws frees the half-filled object.
    std::unique_ptr<sky_box_c> sky_box(new sky_box_c("(Unnamed)", _renderer));
    sky_box->ReadBody(body);
    ReadMapRecords(body, _renderer,
                   [&sky_box](std::uint32_t _tag) -> std::unique_ptr<map_c>*
                   {
                       // Undoes FaceMapTag. The shift drops the low 24 bits, so encoding the
                       // result again is what rejects a tag with other leading characters. "col6"
                       // passes that test with index 6 and is refused by the range check.
                       const std::uint32_t face = (_tag - kFaceMapTag) >> 24;
                       if (FaceMapTag(face) != _tag || face >= face_count)
                           return nullptr;
                       return &sky_box->face_maps[face];
                   });
    return sky_box.release();
}

void sky_box_c::Write(ofs_file_c& _file)
{
    ofs_file_c body;
    // The item part must come before the map records, in the order Read takes them.
    WriteBody(body);
    for (std::uint32_t face = 0; face < face_count; ++face)
        WriteMapRecord(body, FaceMapTag(face), face_maps[face].get());
    WriteChunk(_file, tag, chunk_version, body);
}

// ---------------------------------------------------------------------------------------------
// Settings

void sky_box_c::SetFaceMap(std::uint32_t _face, const char* _file_name, bool _mipmapping, bool _high_quality)
{
    if (_face >= face_count)
        return;
    // The slot is assigned only after the new map exists, so an exception while making it leaves
    // the old map in place.
    face_maps[_face] = MakeImageMap(renderer, _file_name, _mipmapping, _high_quality);
}

bool sky_box_c::ReadParameters(const script_record_c& _record)
{
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword || _stricmp(keyword, "Map") != 0)
        return false;
    // Unlike the other scene objects, sky faces are not mipmapped unless asked: they are always
    // seen at about the same size.
    const bool mipmapping = _record.FindEitherParameterInt("MIPMAPPING", "MIP", 0) != 0;
    const bool high_quality = _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0;
    // One record can set several faces, and a face it does not name keeps its map. The two quality
    // settings apply to all faces named in the record.
    for (std::uint32_t face = 0; face < face_count; ++face)
        if (const char* file_name = _record.FindParameter(face_names[face]))
            SetFaceMap(face, file_name, mipmapping, high_quality);
    return true;
}

void sky_box_c::PrepareMaps()
{
    for (std::unique_ptr<map_c>& map : face_maps)
        if (map)
            map->Prepare();
}

// ---------------------------------------------------------------------------------------------
// The frame

float sky_box_c::Animate(float _time)
{
    // Keeps the time the base class returns, which is not necessarily the argument.
    time = null_object_c::Animate(_time);
    return time;
}

bool sky_box_c::HasAnyFaceMap() const
{
    for (const std::unique_ptr<map_c>& map : face_maps)
        if (map)
            return true;
    return false;
}

void sky_box_c::GetBoundingBox(box_extent_c& _box)
{
    _box.SetFromBoundBox(box);
}

bool sky_box_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>&, scene_c*,
                       camera_c* _camera, float, std::uint32_t _parent_clip_code, int)
{
    // The transparency plays no part: the sky is always solid.
    if (!mesh || !HasAnyFaceMap() || !(flags & ITEM_DRAWN) || !_camera)
        return false;
    // The test is given the member box itself, the same one Draw asks whether clipping is needed.
    if (!IsBoxInView(box, box_matrix, world_matrix, *_camera, _parent_clip_code))
        return false;
    _opaque.push_back(this);
    return true;
}

void sky_box_c::Draw(bool)
{
    if (renderer)
        renderer->DrawSkyBox(this, box.NeedsClipping());
}

void sky_box_c::DrawBoundingBox()
{
    DrawItemBox(renderer, box, box_matrix);
}

float* sky_box_c::GetChannel(std::uint32_t _channel)
{
    // Only the inherited channels have an address. GetChannelCount still reports the full 144, so
    // a caller that walks them all must expect null from channel 67 on.
    if (_channel >= null_object_c::channel_count)
        return nullptr;
    return null_object_c::GetChannel(_channel);
}
