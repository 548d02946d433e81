#include "engine/scene_file.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "base/file.h"
#include "base/path.h"
#include "engine/camera.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"
#include "engine/engine_object.h"
#include "engine/importer_registry.h"
#include "engine/light.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/texture_map.h"

namespace
{
constexpr std::uint32_t kSceneTag = MakeTag("SCNE");
constexpr std::uint32_t kCameraTag = MakeTag("cmra");
constexpr std::uint32_t kIlluminationTag = MakeTag("lumi");
constexpr std::uint32_t kReflectionTag = MakeTag("refl");
constexpr std::uint32_t kBackgroundTag = MakeTag("back");
constexpr std::uint32_t kForegroundTag = MakeTag("fore");

float ReadFloat(ifs_file_c& _file)
{
    float value = 0.0f;
    ReadChecked(_file, value);
    return value;
}

[[noreturn]] void ThrowNotFound(std::int32_t _code)
{
    throw list_error_c(std::to_string(_code).c_str(), "Could not find item!");
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The "SCNE" chunk

void scene_c::Write(ofs_file_c& _file)
{
    ofs_file_c body;
    WriteBody(body);
    WriteVector3(body, ambient_color);
    body << ambient_intensity << global_light_intensity << global_flare_intensity;
    body << fog.flag;
    WriteVector3(body, fog.color);
    body << fog.start << fog.end << fog.density;
    WriteVector3(body, background_color);
    body << foreground_value << blur_strength << viewport_x << viewport_y << viewport_width << viewport_height
         << aspect << near_clip << far_clip << near_depth_weight << far_depth_weight << first_frame
         << last_frame;

    WriteMapRecord(body, kIlluminationTag, illumination_map.get());
    WriteMapRecord(body, kReflectionTag, reflection_map.get());
    WriteMapRecord(body, kBackgroundTag, background_map.get());
    WriteMapRecord(body, kForegroundTag, foreground_map.get());

    WriteChildren(body);

    if (current_camera)
    {
        ofs_file_c record;
        record << GetReferenceCode(current_camera);
        body << kCameraTag << record;
    }
    WriteChunk(_file, kSceneTag, chunk_version, body);
}

scene_c* scene_c::Read(ifs_file_c& _file, renderer_c* _renderer, const char* _name)
{
    ifs_file_c body;
    if (!OpenChunk(_file, kSceneTag, chunk_version, body))
        return nullptr;
    auto scene = std::make_unique<scene_c>(_name, _renderer);
    scene->ReadBody(body);
    ReadChecked(body, scene->ambient_color);
    ReadChecked(body, scene->ambient_intensity);
    ReadChecked(body, scene->global_light_intensity);
    ReadChecked(body, scene->global_flare_intensity);
    ReadChecked(body, scene->fog.flag);
    ReadChecked(body, scene->fog.color);
    ReadChecked(body, scene->fog.start);
    ReadChecked(body, scene->fog.end);
    ReadChecked(body, scene->fog.density);
    ReadChecked(body, scene->background_color);
    ReadChecked(body, scene->foreground_value);
    ReadChecked(body, scene->blur_strength);
    // The settings that reach the renderer go through their setters, which leave every value a
    // scene can be given as it is and keep a corrupt one from turning into a broken view.
    const float viewport_x = ReadFloat(body);
    const float viewport_y = ReadFloat(body);
    const float viewport_width = ReadFloat(body);
    const float viewport_height = ReadFloat(body);
    scene->SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
    scene->SetAspect(ReadFloat(body));
    const float near_clip = ReadFloat(body);
    const float far_clip = ReadFloat(body);
    scene->SetClipPlanes(near_clip, far_clip);
    const float near_weight = ReadFloat(body);
    const float far_weight = ReadFloat(body);
    scene->SetDepthWeights(near_weight, far_weight);
    ReadChecked(body, scene->first_frame);
    ReadChecked(body, scene->last_frame);

    // Each turn consumes at least one word or throws, and a word that is not all there (the
    // padding at the end of a block) ends the loop.
    std::uint32_t tag = 0;
    while (PeekTag(body, tag))
    {
        ifs_file_c record;
        if (scene->ReadChildOrLink(body, _renderer, tag, record))
            continue;
        switch (tag)
        {
        case kIlluminationTag:
        case kReflectionTag:
        case kBackgroundTag:
        case kForegroundTag:
        {
            if (!_renderer)
                throw std::invalid_argument(
                    "scene_c* scene_c::Read(ifs_file_c& _file, renderer_c* _renderer, "
                    "const char* _name): a map needs a renderer");
            // A block without a map this build reads leaves the scene's map as it is.
            std::unique_ptr<map_c> map(LoadMapFile(record, _renderer));
            if (!map)
                break;
            if (tag == kIlluminationTag)
                scene->SetIlluminationMap(map.release());
            else if (tag == kReflectionTag)
                scene->SetReflectionMap(map.release());
            else if (tag == kBackgroundTag)
                scene->SetBackgroundMap(map.release());
            else
                scene->SetForegroundMap(map.release());
            break;
        }
        case kCameraTag:
        {
            std::int32_t code = 0;
            ReadChecked(record, code);
            entity_c* entity = scene->FindItem(code);
            // A code of a light or an item names no camera.
            if ((static_cast<std::uint32_t>(code) & code_group_mask) != camera_code_base)
                ThrowNotFound(code);
            scene->current_camera = static_cast<camera_c*>(entity);
            break;
        }
        default:
            break;
        }
    }
    return scene.release();
}

// ---------------------------------------------------------------------------------------------
// Loading

scene_c* ReadSceneFile(ifs_file_c& _file, renderer_c* _renderer)
{
    const string_c name = StripPath(_file.GetName().c_str(), true);

    // The foreign formats are tried first, each by its own detection test; a recognised one gets a
    // new scene_c (name, renderer) and fills it with its reader. The importers register them in
    // this order:
    //   1. third-generation LightWave scene text,
    //   2. first-generation LightWave scene text,
    //   3. 3ds Max ASCII export,
    //   4. 3D Studio binary file.
    for (const scene_importer_c& importer : GetSceneImporters())
    {
        // Where nothing is left (after a foreign scene, which takes the rest of its image) no
        // foreign format is tried: one that looks at the whole image would read that scene again.
        if (_file.GetRemaining() == 0 || !importer.can_read(_file))
            continue;
        auto scene = std::make_unique<scene_c>(name.c_str(), _renderer);
        importer.load(_file, *scene, _renderer);
        // A foreign format takes the rest of the image: what follows must not be read as it again.
        _file.Seek(0, 2);
        return scene.release();
    }

    // Last, the engine's own scene chunk.
    return scene_c::Read(_file, _renderer, name.c_str());
}

scene_c* LoadScene(const char* _file_name, renderer_c* _renderer)
{
    ifs_file_c file(_file_name);
    scene_c* scene = ReadSceneFile(file, _renderer);
    if (!scene)
        throw file_error_c(file.GetName().c_str(), "Unknown file format!");
    return scene;
}
