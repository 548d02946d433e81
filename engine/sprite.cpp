/*
 * Keeps a flat square that turns to face the camera and shows one image map. UpdateTransform
 * places it in the world, Render combines that placement with the camera, projects the box and
 * queues the sprite, and Draw and DrawBoundingBox use what Render left behind. These calls
 * therefore depend on that order, and the camera-dependent state belongs to the camera of the
 * latest Render that got past its early tests. The settings come from script records or a chunk,
 * whose body is written and read by a matching pair of helpers.
 */
#include "engine/sprite.h"

#include <stdexcept>

#include "base/file.h"
#include "base/script.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

const vector3_c sprite_c::debug_box_color = {0.5f, 0.75f, 0.75f};

sprite_c::sprite_c(const char* _name, renderer_c* _renderer)
    : null_object_c(_name), box({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}), sprite_uniform_scale(true),
      alpha_threshold(default_alpha_threshold), renderer(_renderer)
{
    // Identity matrices give the sprite a defined placement before the first UpdateTransform.
    sprite_world_matrix.SetIdentity();
    world_rotation.SetIdentity();
    billboard_matrix.SetIdentity();
    flags |= ITEM_DRAWN;
}

// The map is cloned, while the renderer pointer is shared. The matrices are copied too, so the
// copy keeps the source's last placement until its own UpdateTransform.
sprite_c::sprite_c(const sprite_c& _sprite)
    : virtual_node_c<null_object_c>(), null_object_c(_sprite), box(_sprite.box),
      sprite_world_matrix(_sprite.sprite_world_matrix), world_rotation(_sprite.world_rotation),
      sprite_uniform_scale(_sprite.sprite_uniform_scale), billboard_matrix(_sprite.billboard_matrix),
      map(CloneMap(_sprite.map)), alpha_threshold(_sprite.alpha_threshold), renderer(_sprite.renderer)
{
}

sprite_c::~sprite_c() {}

sprite_c* sprite_c::Clone() const
{
    return new sprite_c(*this);
}

// ---------------------------------------------------------------------------------------------
// Settings

void sprite_c::SetMap(const char* _file_name, bool _mipmapping, bool _high_quality)
{
    if (!_file_name)
    {
        map.reset();
        return;
    }
    // The new map is made first, so that a failing load leaves the old one in place.
    map = MakeImageMap(renderer, _file_name, _mipmapping, _high_quality);
}

void sprite_c::SetAlphaThreshold(float _value)
{
    // Clamps to 0 through 1. The negated comparison also catches NaN, which fails every ordering
    // test and so becomes 0; 1.5 becomes 1.
    if (!(_value > 0.0f))
        alpha_threshold = 0.0f;
    else if (!(_value < 1.0f))
        alpha_threshold = 1.0f;
    else
        alpha_threshold = _value;
}

void sprite_c::PrepareMaps()
{
    if (map)
        map->Prepare();
}

// Returns true only when the keyword was one of its own, so that a caller can go on to try other
// keywords. A value of 0 turns either blend flag off.
bool sprite_c::ReadBlendParameters(const script_record_c& _record)
{
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    if (_stricmp(keyword, "Additive") == 0)
        SetFlags(SPRITE_ADDITIVE, _record.GetTokenInt(1) != 0);
    else if (_stricmp(keyword, "AlphaBlending") == 0)
        SetFlags(SPRITE_ALPHA_BLENDING, _record.GetTokenInt(1) != 0);
    else if (_stricmp(keyword, "AlphaThreshold") == 0)
        SetAlphaThreshold(_record.GetTokenFloat(1));
    else
        return false;
    return true;
}

bool sprite_c::ReadParameters(const script_record_c& _record)
{
    if (null_object_c::ReadParameters(_record) || ReadBlendParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword || _stricmp(keyword, "Map") != 0)
        return false;
    // In contrast to a sky face, a sprite is mipmapped unless the record sets MIPMAPPING or MIP to
    // 0.
    SetMap(_record.GetToken(1), _record.FindEitherParameterInt("MIPMAPPING", "MIP", 1) != 0,
           _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transform and the frame

void sprite_c::UpdateTransform(entity_c* _default_parent)
{
    // The sprite's own parent wins; the default one counts only when there is none.
    const entity_c* parent_entity = parent ? parent : _default_parent;
    // Only the z angle is used, which spins the image in its own plane. The other two angles have
    // no effect, since FaceCamera decides which way the sprite looks.
    RotationMatrix3x3(world_rotation, 2, rotation.z);
    matrix4x3_c turn;
    turn.SetFromMatrix3x3(world_rotation);
    ScalingMatrix4x3(sprite_world_matrix, scale);
    sprite_world_matrix *= turn;
    vector3_c place = position;
    if (parent_entity)
    {
        const matrix4x3_c& parent_matrix = parent_entity->GetWorldMatrix();
        // Only the parent's translation is taken over, not its rotation or scale: position (1, 0,
        // 0) under a parent at (5, 2, 0) gives (6, 2, 0), however that parent is turned.
        place = {place.x + parent_matrix[3][0], place.y + parent_matrix[3][1], place.z + parent_matrix[3][2]};
    }
    sprite_world_matrix[3][0] = place.x;
    sprite_world_matrix[3][1] = place.y;
    sprite_world_matrix[3][2] = place.z;
    // An exact comparison of all three axes: (2, 2, 1) is not uniform, although the square has no
    // depth.
    sprite_uniform_scale = scale.x == scale.y && scale.x == scale.z;
}

// Turns the sprite with the camera's rotation, so that it stays parallel to the view plane once
// the view matrix is applied. The result maps from the sprite straight into view space, not into
// the world.
void sprite_c::FaceCamera(const camera_c& _camera)
{
    matrix4x3_c turn;
    turn.SetFromMatrix3x3(_camera.GetRotation());
    MultiplyMatrix4x3(billboard_matrix, sprite_world_matrix, turn);
    // The product above also swung the translation around the world origin, so the sprite's real
    // place is put back before the view matrix is applied.
    for (int column = 0; column < 3; ++column)
        billboard_matrix[3][column] = sprite_world_matrix[3][column];
    billboard_matrix *= _camera.GetViewMatrix();
}

void sprite_c::GetBoundingBox(box_extent_c& _box)
{
    // A cube instead of the flat box, because the sprite can extend along any world axis depending
    // on the camera.
    _box.minimum = {-box_reach, -box_reach, -box_reach};
    _box.maximum = {box_reach, box_reach, box_reach};
}

bool sprite_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                      scene_c*, camera_c* _camera, float _parent_transparency,
                      std::uint32_t _parent_clip_code, int)
{
    // Must come first, since the visibility test and the choice of list below read
    // effective_transparency.
    SetTransparency(_parent_transparency);
    if (!(flags & ITEM_DRAWN) || !(effective_transparency < 1.0f) || !_camera)
        return false;
    // The order matters: the projection needs the new billboard matrix, and the clip code needs
    // the projected box. A clip code of 0 means there is nothing to draw.
    FaceCamera(*_camera);
    box.Project(billboard_matrix, _camera->GetProjection());
    if (box.UpdateClipCode(_parent_clip_code) == 0)
        return false;
    // With neither blend flag set, an effective transparency of 0 goes to the opaque list and 0.3
    // to the translucent one. Either flag alone is enough for the translucent list.
    const bool blended = (flags & (SPRITE_ADDITIVE | SPRITE_ALPHA_BLENDING)) != 0;
    (blended || effective_transparency > 0.0f ? _translucent : _opaque).push_back(this);
    return true;
}

void sprite_c::Draw(bool)
{
    if (renderer)
        renderer->DrawSprite(this, box.NeedsClipping());
}

void sprite_c::DrawBoundingBox()
{
    // The billboard matrix already contains the view, so the box appears where the last Render
    // placed the sprite.
    if (renderer)
        renderer->DrawBox(box, debug_box_color, debug_box_alpha, billboard_matrix);
}

// ---------------------------------------------------------------------------------------------
// The "SPRT" chunk

void sprite_c::ReadMapRecord(ifs_file_c& _body, renderer_c* _renderer, std::unique_ptr<map_c>& _map,
                             const char* _signature)
{
    std::uint32_t record_tag = 0;
    ReadChecked(_body, record_tag);
    ifs_file_c block;
    // The block is read before the tag is tested, so that an unknown record is skipped whole and
    // the stream stands at the next one. The renderer is checked later still, so only a colour map
    // record requires it.
    ReadChecked(_body, block);
    if (record_tag != kColorMapTag)
        return;
    if (!_renderer)
        throw std::invalid_argument(_signature);
    // A block without a map this build reads leaves the map as it is.
    if (map_c* read = LoadMapFile(block, _renderer))
        _map.reset(read);
}

// Writes the item part, the value and then the map record, the order ReadSpriteBody expects; the
// two must change together.
void sprite_c::WriteSpriteChunk(ofs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, float _value,
                                const map_c* _map) const
{
    ofs_file_c body;
    WriteBody(body);
    body << _value;
    WriteMapRecord(body, kColorMapTag, _map);
    WriteChunk(_file, _tag, _version, body);
}

void sprite_c::ReadSpriteBody(ifs_file_c& _body, float& _value, std::unique_ptr<map_c>& _map,
                              const char* _signature)
{
    ReadBody(_body);
    ReadChecked(_body, _value);
    // Each turn consumes a tag and a block or throws; the padding at the end of a block ends it.
    std::uint32_t next = 0;
    // PeekTag leaves the tag in the stream, and ReadMapRecord reads it again. If several records
    // hold a readable colour map, the last one stays.
    while (PeekTag(_body, next))
        ReadMapRecord(_body, renderer, _map, _signature);
}

void sprite_c::Write(ofs_file_c& _file)
{
    WriteSpriteChunk(_file, tag, chunk_version, alpha_threshold, map.get());
}

sprite_c* sprite_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    // The member pointers name the fields that receive the stored value and the map.
    return ReadSpriteChunk(
        _file, _renderer, &sprite_c::alpha_threshold, &sprite_c::map,
        "sprite_c* sprite_c::Read(ifs_file_c& _file, renderer_c* _renderer): a map needs a "
        "renderer");
}
