// The LightWave object reader for the older LWOB form of IFF: the whole object (the form has no
// layers) becomes one mesh of a mesh object, and its surfaces can fill a single material.
//
// The file is one "FORM" chunk of type "LWOB" whose body holds chunks with 32-bit sizes: "SRFS"
// (the surface names), "PNTS" (the points), "POLS" (polygons of one to three corners, each with
// its surface's number) and "SURF" (one surface's values and textures in sub-chunks with 16-bit
// sizes). Every number is big-endian, as in the LWO2 reader, whose value readers, working
// records, normals and mesh building this reader shares.
//
// Unlike the LWO2 reader, this one does not read on past a fault: every fault in the data throws
// file_error_c with the file name and the fault's text, and nothing has been added to the object
// by then.
#pragma once

#include <cstdint>

#include "base/path.h"
#include "base/string.h"
#include "engine/chunk_reader.h"
#include "engine/texture_layer_def.h"

class geom_object_c;
class ifs_file_c;
class lwo2_lists_c;
class material_c;
class renderer_c;

class lwob_reader_c : public chunk_reader_c
{
public:
    // A surface holds a colour texture and a bump texture at most.
    static constexpr std::uint32_t max_layers = 2;
    // The smoothing angle a surface starts with, in radians (89.5 degrees).
    static constexpr float default_smoothing_angle = 1.5620697f;

    // A view of the file's outer chunk; file names inside the object resolve in the object file's
    // directory while the reader lives.
    explicit lwob_reader_c(const ifs_file_c& _file);
    ~lwob_reader_c() noexcept(false);

    lwob_reader_c(const lwob_reader_c&) = delete;
    lwob_reader_c& operator=(const lwob_reader_c&) = delete;

    // Whether the outer chunk is a "FORM" of type "LWOB".
    bool IsLwob();
    // Reads the whole object into _object: one mesh named after the object, one material copy per
    // part. Without a renderer the materials are added and no mesh or map is made (their
    // geometries and textures live in the renderer's caches).
    void Read(geom_object_c& _object, renderer_c* _renderer);
    // Fills _material from every "SURF" chunk of the file in turn: each starts again from the
    // defaults and names the material, so the material ends as the last one describes it. _count
    // receives the texture layers the last surface made; _smoothing_angle is where each surface's
    // smoothing angle starts and receives the last one's.
    void ReadSurface(material_c& _material, texture_layer_def_c (&_layers)[max_layers], std::uint32_t& _count,
                     float& _smoothing_angle);

    // The sub-chunks of a "SURF" chunk from _chunk's cursor into _material, starting from the
    // defaults; the layers of the maps made go into _layers (room for max_layers), their count
    // into _count. Returns "Invalid axis!" or "Unsupported map type!", which end the walk, or null.
    static const char* ReadTexture(chunk_reader_c& _chunk, material_c& _material,
                                   texture_layer_def_c* _layers, std::uint32_t& _count,
                                   float& _smoothing_angle);

private:
    [[noreturn]] void Fail(const char* _text) const;
    void ReadSurfaceNames(chunk_reader_c& _chunk, lwo2_lists_c& _lists, renderer_c* _renderer);
    void ReadPolygons(chunk_reader_c& _chunk, lwo2_lists_c& _lists);
    void ReadSurfaceChunk(chunk_reader_c& _chunk, lwo2_lists_c& _lists);

    string_c file_name;
    directory_cache_c directory;
};
