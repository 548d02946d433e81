/*
 * Carries an effect through its frame and its storage, leaving the particular geometry to the
 * derived item. Animate steps the clock, UpdateTransform saves the old position, and Render then
 * builds the mesh if needed, measures the speed, tests the cube against the view and calls Step
 * before it queues the item. Draw later reuses the clock and the clip result which that render
 * left behind. A dirty bit in flags links the settings to Build.
 */
#include "engine/clocked_effect.h"

#include <algorithm>

#include "base/script.h"
#include "engine/camera.h"
#include "engine/mesh.h"
#include "engine/object_ray.h"
#include "engine/renderer.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

clocked_effect_c::clocked_effect_c(const char* _name, renderer_c* _renderer, const effect_kind_c& _kind)
    : null_object_c(_name), renderer(_renderer), kind(_kind)
{
    // GetBoxMatrix and DrawBoundingBox can be called before a first render, so the matrix needs a
    // defined value from the start.
    box_matrix.SetIdentity();
}

clocked_effect_c::clocked_effect_c(const clocked_effect_c& _effect)
    : virtual_node_c<null_object_c>(), null_object_c(_effect), box(_effect.box),
      mesh(CopyMeshWithOwnVertices(_effect.mesh.get())), box_matrix(_effect.box_matrix),
      map(CloneMap(_effect.map)), renderer(_effect.renderer), clock(_effect.clock), motion(_effect.motion),
      kind(_effect.kind)
{
}

clocked_effect_c::~clocked_effect_c() = default;

std::uint32_t clocked_effect_c::ReadCount(ifs_file_c& _body, std::uint32_t _max, const char* _message)
{
    std::uint32_t count = 0;
    ReadChecked(_body, count);
    if (count > _max)
        throw file_error_c(_body.GetName().c_str(), _message);
    return count;
}

void clocked_effect_c::SetMeshCount(std::uint32_t& _field, std::uint32_t _count, std::uint32_t _max)
{
    const std::uint32_t count = std::min(_count, _max);
    if (count == _field)
        return;
    // Reached only for a real change: a rebuild throws away the old vertices and whatever the
    // effect has put out with them.
    _field = count;
    flags |= kind.mesh_dirty_flag;
}

bool clocked_effect_c::MipmappingParameter(const script_record_c& _record)
{
    return _record.FindEitherParameterInt("MIPMAPPING", "MIP", 1) != 0;
}

bool clocked_effect_c::HighQualityParameter(const script_record_c& _record)
{
    return _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0;
}

void clocked_effect_c::ReadMapRecord(ifs_file_c& _body, renderer_c* _renderer)
{
    ReadMapRecords(_body, _renderer,
                   [this](std::uint32_t _tag) { return _tag == kColorMapTag ? &map : nullptr; });
    // ReadFields may store a count directly, without SetMeshCount, so the rebuild is requested
    // here.
    flags |= kind.mesh_dirty_flag;
}

void clocked_effect_c::Write(ofs_file_c& _file)
{
    ofs_file_c body;
    // The order has to match ReadEffect. The map record goes last because its reader takes
    // everything up to the end of the body as tagged records.
    WriteBody(body);
    WriteFields(body);
    WriteMapRecord(body, kColorMapTag, map.get());
    WriteChunk(_file, kind.tag, kind.chunk_version, body);
}

bool clocked_effect_c::ReadParameters(const script_record_c& _record)
{
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    if (_stricmp(keyword, "Map") == 0)
        SetMap(_record.GetToken(1), MipmappingParameter(_record), HighQualityParameter(_record));
    else if (_stricmp(keyword, "Additive") == 0)
        SetFlags(kind.additive_flag, _record.GetTokenInt(1) != 0);
    else
        return ReadKeyword(keyword, _record);
    return true;
}

void clocked_effect_c::Build()
{
    if (!(flags & kind.mesh_dirty_flag))
        return;
    // Dropped first, so that a BuildMesh that makes nothing leaves no mesh and Render stops early.
    // The flag is cleared last: if BuildMesh throws, the next Build tries again.
    mesh.reset();
    BuildMesh();
    flags &= ~kind.mesh_dirty_flag;
}

void clocked_effect_c::SetMap(const char* _file_name, bool _mipmapping, bool _high_quality)
{
    map = MakeImageMap(renderer, _file_name, _mipmapping, _high_quality);
}

void clocked_effect_c::PrepareMaps()
{
    if (map)
        map->Prepare();
}

void clocked_effect_c::GetBoundingBox(box_extent_c& _box)
{
    UpdateBoundingCube();
    _box.SetFromBoundBox(box);
}

bool clocked_effect_c::Render(std::vector<null_object_c*>&, std::vector<null_object_c*>& _translucent,
                              scene_c*, camera_c* _camera, float _parent_transparency,
                              std::uint32_t _parent_clip_code, int)
{
    Build();
    if (!mesh)
        return false;
    // This comes before the view test, so speed is tracked for an item out of view too. It also
    // returns false without a camera, which makes the dereferences below valid.
    if (!BeginEffectRender(*this, motion, clock, _parent_transparency, _camera))
        return false;
    // Has to follow the speed tracking, since a new maximum speed can enlarge the cube.
    UpdateBoundingCube();
    if (!IsBoxInView(box, box_matrix, world_matrix, *_camera, _parent_clip_code))
        return false;
    Step(*_camera);
    _translucent.push_back(this);
    return true;
}

void clocked_effect_c::Draw(bool)
{
    if (renderer)
        DrawPass(*renderer, clock.time, box.NeedsClipping());
}

void clocked_effect_c::DrawBoundingBox()
{
    DrawItemBox(renderer, box, box_matrix);
}

float clocked_effect_c::Animate(float _time)
{
    const float local = null_object_c::Animate(_time);
    if (!clock.Advance(local))
    {
        Rewind();
        // The jump back to an earlier pose is not real movement and must not raise the maximum
        // speed.
        motion.has_previous = false;
    }
    return local;
}

void clocked_effect_c::UpdateTransform(entity_c* _default_parent)
{
    // Saved before the base call replaces world_matrix; the next Render compares the new position
    // with this one.
    motion.previous_position = WorldPosition(world_matrix);
    null_object_c::UpdateTransform(_default_parent);
}

float* clocked_effect_c::GetChannel(std::uint32_t _channel)
{
    if (_channel >= null_object_c::channel_count)
        return nullptr;
    return null_object_c::GetChannel(_channel);
}
