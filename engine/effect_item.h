// Pieces shared by the effect items that a scene draws through renderer slots of their own
// (particle emitters, trails, sky boxes): their clock and speed, the first steps of their render,
// the maps they take from a parameter script or a chunk, and the copy of a dynamic mesh whose
// vertices they rewrite every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/maths.h"
#include "base/string.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"
#include "engine/object_ray.h"
#include "engine/texture_map.h"

class bound_box_c;
class camera_c;
class geometry_def_c;
class mesh_c;
class null_object_c;
class renderer_c;
class triangle_set_c;
class vertex_format_c;

// The item's own clock: it follows the local animation time forward and keeps its value when the
// animation is rewound, so that what was emitted or dropped stays where it is in time.
struct effect_clock_c
{
    // Steps the clock by the change of the local time. A step back (a rewind) leaves the clock as it
    // is and gives false.
    bool Advance(float _local_time);

    float time = 0.0f;
    float previous_time = 0.0f;
    float last_local_time = 0.0f;
};

// The fastest the item itself has moved, from its world positions of one frame and the next.
struct motion_tracker_c
{
    // With a previous position and a clock that moved on, the speed since then raises the maximum;
    // the previous position counts as known from then on.
    void Track(const vector3_c& _position, const effect_clock_c& _clock);

    vector3_c previous_position = {0.0f, 0.0f, 0.0f};
    float maximum_speed = 0.0f;
    bool has_previous = false;
};

// The first steps of a clocked effect item's render: its own speed is tracked, its transparency
// combined with the parent's; it goes on only when it is drawn, not wholly transparent and seen
// by a camera.
bool BeginEffectRender(null_object_c& _item, motion_tracker_c& _motion, const effect_clock_c& _clock,
                       float _parent_transparency, const camera_c* _camera);

// The translation row of a world matrix.
vector3_c WorldPosition(const matrix4x3_c& _matrix);

// _value modulo _period, or 0 for a period that is not above 0: a period read from a file or left
// at 0 must not turn the emission times into NaN.
float Remainder(float _value, float _period);

// The cube from -_extent to +_extent on every axis. A box that already is that cube is left alone,
// so that the clip code of the last render survives a bounding-box query between render and draw.
void SetCube(bound_box_c& _box, float _extent);

// The renderer's texture cache, or null without a renderer.
texture_cache_c* TextureCacheOf(renderer_c* _renderer);

// A frame sequence over one Image descriptor per name, not wrapping; null for an empty list.
std::unique_ptr<map_c> MakeImageSequenceMap(renderer_c* _renderer, const std::vector<string_c>& _file_names,
                                            std::int32_t _frame_offset, float _frames_per_second,
                                            bool _looping, bool _bidirectional, bool _mipmapping,
                                            bool _high_quality);

// The lines of a list file, each stripped of leading and trailing blanks and tabs, empty ones left
// out. A file that cannot be read throws file_error_c.
std::vector<string_c> ReadNameList(const char* _file_name);

// Reads tagged records to the end of a chunk body. A record whose tag _slot_of maps to a slot
// (a std::unique_ptr<map_c>*) gives that slot the map its block holds, replacing the earlier one
// (a block without a map empties it); records of other tags are skipped.
template <class F> void ReadMapRecords(ifs_file_c& _body, renderer_c* _renderer, F _slot_of)
{
    std::uint32_t record_tag = 0;
    while (PeekTag(_body, record_tag))
    {
        ReadChecked(_body, record_tag);
        ifs_file_c block;
        ReadChecked(_body, block);
        if (std::unique_ptr<map_c>* slot = _slot_of(record_tag))
            slot->reset(LoadMapFile(block, TextureCacheOf(_renderer)));
    }
}

// A dynamic, procedural definition of one triangle set, for vertices rewritten every frame. The
// set is returned for filling; the definition owns it.
geometry_def_c DynamicDefinition(const char* _name, const vertex_format_c& _format, triangle_set_c*& _set);
// The first primitive set of a mesh's geometry as a triangle set; null without a mesh.
triangle_set_c* FirstTriangleSet(const mesh_c* _mesh);

// A mesh over a copy of the source's definition whose primitive sets are copies too, so that the
// two meshes' vertices can be rewritten apart (a plain mesh copy shares them). Null for null.
std::unique_ptr<mesh_c> CopyMeshWithOwnVertices(const mesh_c* _mesh);
