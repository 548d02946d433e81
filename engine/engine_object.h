// Reading single engine objects from native files: the chunk readers of every item class tried in
// a fixed order on the same stream position.
#pragma once

#include <cstdint>

class ifs_file_c;
class null_object_c;
class renderer_c;

// How deep objects may hold objects in one file; a deeper chunk throws file_error_c
// ("Objects nested too deeply!").
constexpr int max_object_nesting = 64;

// Whether the tag is that of one of the engine's own versioned chunks (the object chunks, "CMRA"
// and "LGHT"), whose block follows a version word.
bool IsEngineChunkTag(std::uint32_t _tag);

// A new engine object read from the chunk at the stream's position, or null (with nothing
// consumed) when no reader knows the chunk. With _geometry_only only the mesh-object readers are
// tried. The caller owns the result.
null_object_c* ReadEngineObject(ifs_file_c& _file, renderer_c* _renderer, bool _geometry_only);

// Reads the whole file and one engine object from it; a file no reader accepts throws
// file_error_c (file name, "Unknown file format!"). The caller owns the result.
null_object_c* LoadObjectFile(const char* _file_name, renderer_c* _renderer, bool _geometry_only);
