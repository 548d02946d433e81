#include "engine/engine_object.h"

#include "base/file.h"
#include "engine/aggregate.h"
#include "engine/anim_sprite.h"
#include "engine/chunk.h"
#include "engine/emitter.h"
#include "engine/flare.h"
#include "engine/forest.h"
#include "engine/geom_object.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/trail.h"
#include "engine/water.h"

namespace
{
// Objects that hold objects ("AGGR" inside "AGGR") read themselves through ReadEngineObject; the
// bound keeps a file of endlessly nested chunks from exhausting the stack.
int reading_depth = 0;

class depth_guard_c
{
public:
    explicit depth_guard_c(const ifs_file_c& _file)
    {
        if (reading_depth >= max_object_nesting)
            throw file_error_c(_file.GetName().c_str(), "Objects nested too deeply!");
        ++reading_depth;
    }
    ~depth_guard_c() { --reading_depth; }
    depth_guard_c(const depth_guard_c&) = delete;
    depth_guard_c& operator=(const depth_guard_c&) = delete;
};
} // namespace

bool IsEngineChunkTag(std::uint32_t _tag)
{
    static constexpr std::uint32_t tags[] = {
        MakeTag("GEOM"), MakeTag("AGGR"), MakeTag("SCNE"), MakeTag("SPRT"), MakeTag("ANIM"),
        MakeTag("FLRE"), MakeTag("EMIT"), MakeTag("TRAL"), MakeTag("SBOX"), MakeTag("TERN"),
        MakeTag("WATR"), MakeTag("FRST"), MakeTag("NULL"), MakeTag("CMRA"), MakeTag("LGHT"),
    };
    for (std::uint32_t tag : tags)
        if (tag == _tag)
            return true;
    return false;
}

null_object_c* ReadEngineObject(ifs_file_c& _file, renderer_c* _renderer, bool _geometry_only)
{
    // Mesh objects: the native "GEOM" chunk and the LightWave object forms, layer 0.
    if (null_object_c* object = geom_object_c::Read(_file, _renderer, 0))
        return object;
    // A geometry-only load tries the mesh-object readers alone. The plain null is the last reader
    // of all; the readers of the other item classes go in front of it.
    if (_geometry_only)
        return nullptr;
    depth_guard_c guard(_file);
    if (null_object_c* object = aggregate_c::Read(_file, _renderer))
        return object;
    // A whole scene can stand as an item, in a foreign scene format as in the engine's own.
    if (null_object_c* object = ReadSceneFile(_file, _renderer))
        return object;
    if (null_object_c* object = sprite_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = anim_sprite_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = flare_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = emitter_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = trail_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = sky_box_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = terrain_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = water_c::Read(_file, _renderer))
        return object;
    if (null_object_c* object = forest_c::Read(_file, _renderer))
        return object;
    return null_object_c::Read(_file);
}

null_object_c* LoadObjectFile(const char* _file_name, renderer_c* _renderer, bool _geometry_only)
{
    ifs_file_c file(_file_name);
    null_object_c* object = ReadEngineObject(file, _renderer, _geometry_only);
    if (!object)
        throw file_error_c(file.GetName().c_str(), "Unknown file format!");
    return object;
}
