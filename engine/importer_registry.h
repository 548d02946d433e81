// The readers of foreign file formats that the engine's scene, object and material loaders try
// before the engine's own chunks. The engine knows none of them by name: the importers library
// fills these tables once at start (RegisterImporters), and an image that no entry claims is read
// as the engine's own format, as if there were no foreign formats at all.
#pragma once

#include <cstdint>
#include <span>

class geom_object_c;
class ifs_file_c;
class material_c;
class renderer_c;
class scene_c;

// A scene format: whether a file image is in it (the read position stays where it was), and the
// reader that fills a new scene named after the file.
struct scene_importer_c
{
    const char* format;
    bool (*can_read)(const ifs_file_c& _file);
    void (*load)(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer);
};

// An object format: whether it can give layer _layer of a file image, and the reader that fills a
// new object named after the file from that layer.
struct object_importer_c
{
    const char* format;
    bool (*can_read)(const ifs_file_c& _file, std::uint32_t _layer);
    void (*load)(ifs_file_c& _file, geom_object_c& _object, std::uint32_t _layer, renderer_c* _renderer);
};

// A format that stands in for a material chunk, and the reader that fills a new material with it.
struct material_importer_c
{
    const char* format;
    bool (*can_read)(const ifs_file_c& _file);
    void (*load)(ifs_file_c& _file, material_c& _material);
};

// Each loader tries its entries in the order they were added. Adding an entry whose format is
// already there replaces that entry in its place, so registering twice changes nothing.
void AddSceneImporter(const scene_importer_c& _importer);
void AddObjectImporter(const object_importer_c& _importer);
void AddMaterialImporter(const material_importer_c& _importer);

std::span<const scene_importer_c> GetSceneImporters();
std::span<const object_importer_c> GetObjectImporters();
std::span<const material_importer_c> GetMaterialImporters();
