/*
 * Fits the readers of this library to the engine's importer tables, whose entries pair a name and
 * a test of the file with the function that loads it. Each load function builds its reader on the
 * stack over the caller's file, fills the scene, object or material it was handed and drops the
 * reader on return, so nothing is kept between calls. RegisterImporters puts the entries into the
 * scene, object and material tables; the LWOB reader serves both of the last two.
 */
#include "importers/register_importers.h"

#include <cstdint>

#include "base/file.h"
#include "engine/geom_object.h"
#include "engine/importer_registry.h"
#include "engine/material.h"
#include "engine/scene.h"
#include "engine/texture_layer_def.h"
#include "importers/ase_reader.h"
#include "importers/lightwave_form.h"
#include "importers/lwo2_reader.h"
#include "importers/lwob_reader.h"
#include "importers/lws_v1_reader.h"
#include "importers/lws_v3_reader.h"
#include "importers/reader_3ds.h"

namespace
{

void LoadLwsV3(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer)
{
    lws_v3_reader_c reader(_file);
    LoadLwsSceneV3(reader, &_scene, _renderer);
}

void LoadLwsV1(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer)
{
    lws_v1_reader_c reader(_file);
    LoadLwsSceneV1(reader, &_scene, _renderer);
}

void LoadAse(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer)
{
    ase_reader_c reader(_file);
    LoadAseFile(reader, &_scene, _renderer);
}

void Load3ds(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer)
{
    // The reader keeps the file's directory current only while it lives, so it has to outlast the
    // load that resolves texture names.
    reader_3ds_c reader(_file);
    Load3dsFile(reader, _scene, _renderer);
}

// The layer is not looked at: a request for any layer passes here and its number goes on to
// LoadLwo2Object.
bool IsLwo2Object(const ifs_file_c& _file, std::uint32_t)
{
    return IsLightWaveForm(_file, kLightWaveLwo2);
}

void LoadLwo2Object(ifs_file_c& _file, geom_object_c& _object, std::uint32_t _layer, renderer_c* _renderer)
{
    lwo2_reader_c reader(_file);
    reader.Read(_object, static_cast<int>(_layer), _renderer);
}

// An LWOB object has no layers: it is layer 0 only.
bool IsLwobObject(const ifs_file_c& _file, std::uint32_t _layer)
{
    return _layer == 0 && IsLightWaveForm(_file, kLightWaveLwob);
}

void LoadLwobObject(ifs_file_c& _file, geom_object_c& _object, std::uint32_t, renderer_c* _renderer)
{
    lwob_reader_c reader(_file);
    reader.Read(_object, _renderer);
}

bool IsLwobImage(const ifs_file_c& _file)
{
    return IsLightWaveForm(_file, kLightWaveLwob);
}

// Every surface of the object names and fills the material in turn, so the last one describes it.
void LoadLwobMaterial(ifs_file_c& _file, material_c& _material)
{
    lwob_reader_c reader(_file);
    // ReadSurface also needs room for texture layers and a smoothing angle; these locals end with
    // the call, so only what reaches _material is kept.
    texture_layer_def_c layers[lwob_reader_c::max_layers];
    std::uint32_t layer_count = 0;
    float smoothing_angle = lwob_reader_c::default_smoothing_angle;
    reader.ReadSurface(_material, layers, layer_count, smoothing_angle);
}

} // namespace

void RegisterImporters()
{
    AddSceneImporter({"LightWave scene 3", IsLwsV3File, LoadLwsV3});
    AddSceneImporter({"LightWave scene 1", IsLwsV1File, LoadLwsV1});
    AddSceneImporter({"3ds Max ASCII export", IsAseFile, LoadAse});
    AddSceneImporter({"3D Studio", Is3dsFile, Load3ds});
    AddObjectImporter({"LWO2", IsLwo2Object, LoadLwo2Object});
    AddObjectImporter({"LWOB", IsLwobObject, LoadLwobObject});
    AddMaterialImporter({"LWOB", IsLwobImage, LoadLwobMaterial});
}
