#include "engine/engine_object.h"

#include "base/file.h"
#include "engine/null_object.h"

null_object_c* ReadEngineObject(ifs_file_c& _file, renderer_c* _renderer, bool _geometry_only)
{
    // A geometry-only load tries the mesh-object readers alone. The plain null is the last reader
    // of all; the readers of the other item classes go in front of it.
    if (_geometry_only)
        return nullptr;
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
