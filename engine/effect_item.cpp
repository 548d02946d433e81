/*
 * Supplies the steps that effect items share: keeping time, measuring speed, making image
 * sequences and preparing meshes with writable vertices. The clock and the motion tracker work as
 * a pair, because Track divides by the time that the last Advance added. DynamicDefinition sets up
 * a mesh's single triangle set, FirstTriangleSet finds it again for rewriting, and
 * CopyMeshWithOwnVertices keeps a clone from writing into its source.
 */
#include "engine/effect_item.h"

#include <cmath>
#include <string>

#include "base/path.h"
#include "base/vector_helpers.h"
#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/geometry_def.h"
#include "engine/mesh.h"
#include "engine/null_object.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"

bool effect_clock_c::Advance(float _local_time)
{
    // Set before the rewind test, so after a rewind both times are equal and Track sees no time
    // passed. Example: at time 5 and local time 2, a local time of 2.5 gives 5.5; a jump to 0
    // leaves 5.5 and returns false; a local time of 0.25 then gives 5.75, because last_local_time
    // followed the jump.
    previous_time = time;
    const float step = _local_time - last_local_time;
    last_local_time = _local_time;
    if (step < 0.0f)
        return false;
    time += step;
    return true;
}

void motion_tracker_c::Track(const vector3_c& _position, const effect_clock_c& _clock)
{
    // The clock test also keeps the division below from dividing by zero when the animation stands
    // still. A move of 3 units in 0.5 seconds counts as a speed of 6.
    if (has_previous && _clock.time > _clock.previous_time)
    {
        vector3_c moved;
        const float speed = Vector3Length(SubtractVector3(moved, _position, previous_position)) /
                            (_clock.time - _clock.previous_time);
        if (speed > maximum_speed)
            maximum_speed = speed;
    }
    // Only the flag is set here; the position itself is stored by the item's UpdateTransform.
    has_previous = true;
}

bool BeginEffectRender(null_object_c& _item, motion_tracker_c& _motion, const effect_clock_c& _clock,
                       float _parent_transparency, const camera_c* _camera)
{
    _motion.Track(WorldPosition(_item.GetWorldMatrix()), _clock);
    // Must come before the test below, which reads the effective transparency that results from
    // it.
    _item.SetTransparency(_parent_transparency);
    return (_item.GetFlags() & ITEM_DRAWN) && _item.GetEffectiveTransparency() < 1.0f && _camera;
}

vector3_c WorldPosition(const matrix4x3_c& _matrix)
{
    return {_matrix[3][0], _matrix[3][1], _matrix[3][2]};
}

float Remainder(float _value, float _period)
{
    // A NaN period fails the comparison as well and gives 0.
    return _period > 0.0f ? std::fmod(_value, _period) : 0.0f;
}

void SetCube(bound_box_c& _box, float _extent)
{
    const vector3_c& low = _box.GetCorner(0);
    const vector3_c& high = _box.GetCorner(7);
    // Exact comparison is enough: unchanged settings give the same extent bit for bit. Corners 0
    // and 7 are the low and high ends that Set takes.
    if (low.x == -_extent && low.y == -_extent && low.z == -_extent && high.x == _extent &&
        high.y == _extent && high.z == _extent)
        return;
    _box.Set({-_extent, -_extent, -_extent}, {_extent, _extent, _extent});
}

texture_cache_c* TextureCacheOf(renderer_c* _renderer)
{
    // A plain conversion to a base class, for which null stays null; it needs the full definition
    // of renderer_c.
    return _renderer;
}

std::unique_ptr<map_c> MakeImageSequenceMap(renderer_c* _renderer, const std::vector<string_c>& _file_names,
                                            std::int32_t _frame_offset, float _frames_per_second,
                                            bool _looping, bool _bidirectional, bool _mipmapping,
                                            bool _high_quality)
{
    if (_file_names.empty())
        return nullptr;
    std::vector<texture_def_c> frames;
    frames.reserve(_file_names.size());
    for (const string_c& file_name : _file_names)
        frames.emplace_back(TEXTURE_IMAGE, file_name.c_str(), _mipmapping, _high_quality);
    std::unique_ptr<map_c> map(new sequent_map_c(frames, _frame_offset, _frames_per_second, _looping,
                                                 _bidirectional, TextureCacheOf(_renderer)));
    map->SetWrap(false);
    return map;
}

std::vector<string_c> ReadNameList(const char* _file_name)
{
    text_file_stream_c stream(_file_name);
    std::vector<string_c> names;
    std::string line;
    // std::getline has no line-length limit, so a long name is kept whole rather than cut.
    while (std::getline(stream, line))
    {
        // Blanks inside a name are kept: two blanks, "sky 1.png" and a tab give first 2 and last
        // 10, so 9 characters are taken.
        const std::string::size_type first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const std::string::size_type last = line.find_last_not_of(" \t");
        names.emplace_back(line.substr(first, last - first + 1).c_str());
    }
    return names;
}

geometry_def_c DynamicDefinition(const char* _name, const vertex_format_c& _format, triangle_set_c*& _set)
{
    geometry_def_c definition(_name);
    definition.format = _format;
    definition.dynamic = true;
    definition.procedural = true;
    _set = new triangle_set_c;
    // The list takes ownership here. Copies of the definition share the set, so _set stays valid
    // as long as one of them lives.
    definition.primitiveSets.emplace_back(_set);
    return definition;
}

triangle_set_c* FirstTriangleSet(const mesh_c* _mesh)
{
    if (!_mesh || _mesh->GetDefinition().primitiveSets.empty())
        return nullptr;
    // Also null when the first set is of another type, so callers have to test the result.
    return dynamic_cast<triangle_set_c*>(_mesh->GetDefinition().primitiveSets.front().Get());
}

std::unique_ptr<mesh_c> CopyMeshWithOwnVertices(const mesh_c* _mesh)
{
    if (!_mesh)
        return nullptr;
    geometry_def_c definition(_mesh->GetDefinition());
    // The copied definition still refers to the source's sets; each reference is replaced by a
    // clone before the new mesh is made. The references must not be null.
    for (shared_ref_c<primitive_set_c>& set : definition.primitiveSets)
        set = shared_ref_c<primitive_set_c>(set->Clone());
    return std::make_unique<mesh_c>(_mesh->GetName().c_str(), definition, _mesh->GetRenderer());
}
