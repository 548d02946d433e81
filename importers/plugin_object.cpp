#include "importers/plugin_object.h"

#include <cstdint>
#include <string>

#include "engine/anim_sprite.h"
#include "engine/emitter.h"
#include "engine/engine_object.h"
#include "engine/flare.h"
#include "engine/forest.h"
#include "engine/null_object.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/trail.h"
#include "engine/water.h"
#include "platform/win/win_string.h"

namespace
{

template <class T> null_object_c* Make(const char* _name, renderer_c* _renderer)
{
    return new T(_name, _renderer);
}

// The words level designers write between the square brackets, in the order they are tried.
const struct
{
    const char* word;
    null_object_c* (*make)(const char* _name, renderer_c* _renderer);
} kPluginKinds[] = {
    {"Sprite", Make<sprite_c>},   {"Anim", Make<anim_sprite_c>}, {"Flare", Make<flare_c>},
    {"Emitter", Make<emitter_c>}, {"Trail", Make<trail_c>},      {"Sky", Make<sky_box_c>},
    {"Terrain", Make<terrain_c>}, {"Water", Make<water_c>},      {"Forest", Make<forest_c>},
};

// The object a "[Word]rest" name asks for, or null when the name is not of that form or its word
// names no kind. The bracketed word alone is left a plain null, so that a name always says more
// than the kind.
null_object_c* CreateBracketObject(const string_c& _name, renderer_c* _renderer)
{
    const std::string name(_name.c_str(), _name.GetLength());
    if (name.size() < 3 || name[0] != '[')
        return nullptr;
    const std::size_t close = name.find(']');
    if (close == std::string::npos || close < 1 || close >= name.size() - 1)
        return nullptr;
    const std::string word = name.substr(1, close - 1);
    for (const auto& kind : kPluginKinds)
        if (_stricmp(word.c_str(), kind.word) == 0)
            return kind.make(_name.c_str(), _renderer);
    return nullptr;
}

} // namespace

null_object_c* CreatePluginObject(const string_c& _name, renderer_c* _renderer)
{
    if (null_object_c* object = CreateBracketObject(_name, _renderer))
        return object;
    const std::uint32_t length = _name.GetLength();
    if (length < 3 || *_name.At(0) != '<' || *_name.At(static_cast<int>(length) - 1) != '>')
        return nullptr;
    const string_c file_name = _name.SubString(1, length - 2);
    return LoadObjectFile(file_name.c_str(), _renderer, false);
}
