// The 3D Studio reader: turns the editor part of a 3D Studio file (a tree of little-endian chunks)
// into a scene: one mesh object per named triangle mesh, materials with colour, bump and
// reflection maps, omni and spot lights, cameras, the ambient colour and a solid background
// colour. Keyframe data is not read.
//
//   if (Is3dsFile(file))
//   {
//       reader_3ds_c reader(file);
//       Load3dsFile(reader, scene, renderer);
//   }
//
// Every length, count and index taken from the file is checked against the bytes and records
// really there; a malformed file throws file_error_c with the file's name.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/maths.h"
#include "base/node_list.h"
#include "base/path.h"
#include "base/string.h"
#include "engine/material.h"

class ifs_file_c;
class map_c;
class renderer_c;
class scene_c;

// One material of the file, by name; faces point at it while the meshes are built.
class surface_3ds_c : public named_node_c<surface_3ds_c>
{
public:
    // The material takes the same name; its maps come from the renderer's texture cache.
    surface_3ds_c(const char* _name, renderer_c* _renderer);

    material_c& GetMaterial() { return *material; }
    const material_c& GetMaterial() const { return *material; }

    // The faces of the mesh being built that carry this surface.
    std::uint32_t faceCount;

private:
    std::unique_ptr<material_c> material;
};

// One triangle of a mesh being built.
struct face_3ds_c
{
    // The point indices in the reverse of the file's order (file a, b, c stored as c, b, a).
    std::uint32_t points[3];
    vector3_c normal;
    vector3_c cornerNormals[3];
    // None until a material group or the "Default" surface assigns one.
    surface_3ds_c* surface;
    std::uint32_t smoothingGroup;
    // 1: the file's u-wrap flag (8); 2: its v-wrap flag (16).
    std::uint32_t wrapFlags;
};

// A view of bytes of the file: a chunk body or what is left of one.
struct span_3ds_c
{
    const std::uint8_t* data;
    std::uint32_t size;
};

class reader_3ds_c
{
public:
    // Reads from the file's position to its end. The file's directory is the current directory
    // while the reader lives, so texture names resolve beside the file. The file image must
    // outlive the reader.
    explicit reader_3ds_c(const ifs_file_c& _file);
    ~reader_3ds_c();
    reader_3ds_c(const reader_3ds_c&) = delete;
    reader_3ds_c& operator=(const reader_3ds_c&) = delete;

    span_3ds_c GetData() const { return {data, size}; }
    const string_c& GetFileName() const { return fileName; }
    node_list_c<surface_3ds_c>& GetSurfaces() { return surfaces; }

    // The file_error_c of this file.
    [[noreturn]] void Fail(const char* _message) const;

private:
    const std::uint8_t* data;
    std::uint32_t size;
    string_c fileName;
    directory_cache_c directory;
    node_list_c<surface_3ds_c> surfaces;
};

// At least 6 bytes from the file's position, the first u16 being 0x4D4D.
bool Is3dsFile(const ifs_file_c& _file);

// Fills the scene from the reader's file. A file without a main chunk adds nothing.
void Load3dsFile(reader_3ds_c& _reader, scene_c& _scene, renderer_c* _renderer);

// Takes the next chunk from the front of _cursor: its id, with _body set to the bytes after its
// 6-byte header. 0, with nothing taken, when fewer than 6 bytes are left; a length below 6 or
// beyond the bytes left throws "Unexpected end of file!".
std::uint16_t Read3dsChunkHeader(span_3ds_c& _cursor, span_3ds_c& _body, const reader_3ds_c& _reader);

// Gives every face without a surface the surface named "Default" (found without regard to case),
// making it first when the reader has none: colour 0xB2B2B2, diffuse 1.0 and smooth shading.
void CreateDefaultSurface(reader_3ds_c& _reader, renderer_c* _renderer, std::span<face_3ds_c> _faces);

// Sets the texture transform of a map from its offsets, tiling and rotation (radians); nothing
// when they are the identity.
void SetMapTransform3ds(map_c& _map, float _u_offset, float _v_offset, float _u_scale, float _v_scale,
                        float _rotation);
