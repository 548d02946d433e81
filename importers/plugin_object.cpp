#include "importers/plugin_object.h"

#include "engine/engine_object.h"
#include "engine/null_object.h"

null_object_c* CreatePluginObject(const string_c& _name, renderer_c* _renderer)
{
    // Names of the kind "[Word]rest" are meant for the engine's own scene objects; none of those
    // words has a class here yet, so such names, like every other, fall through to the file form.
    const std::uint32_t length = _name.GetLength();
    if (length < 3 || *_name.At(0) != '<' || *_name.At(static_cast<int>(length) - 1) != '>')
        return nullptr;
    const string_c file_name = _name.SubString(1, length - 2);
    return LoadObjectFile(file_name.c_str(), _renderer, false);
}
