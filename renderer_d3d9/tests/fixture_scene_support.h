// A LightWave scene holding every kind of bracketed scene object with the files it names, for the
// tests that load it through the engine's scene readers and draw it through the renderer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/tests/file_test_support.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/render_test_support.h"
#include "importers/register_importers.h"
#include "tools/terrain/terrain_writer.h"

namespace fixture_scene
{
// One item of each bracketed kind with the parameter lines that make it drawable, a bracketed
// terrain (which stays empty: its tree comes only from a native file) and a terrain loaded from
// its native file, and the camera.
inline const char* const kScene = "LWSC\n3\n\n"
                                  "AddNullObject [Sprite]Glow\n"
                                  "// Map \\levels\\fx\\glow.bmp\n"
                                  "// Additive 1\n"
                                  "\nAddNullObject [Anim]Fire\n"
                                  "// MapList \\levels\\fx\\fire.txt FPS=12\n"
                                  "// AlphaBlending 1\n"
                                  "\nAddNullObject [Flare]Sun\n"
                                  "// Map \\levels\\fx\\glow.bmp\n"
                                  "\nAddNullObject [Emitter]Smoke\n"
                                  "// Particles 20\n"
                                  "// Velocity 1\n"
                                  "// Lifetime 2\n"
                                  "// Gravity {0 -1 0}\n"
                                  "// Map \\levels\\fx\\smoke.bmp\n"
                                  "\nAddNullObject [Trail]Tail\n"
                                  "// Segments 8\n"
                                  "// SegmentSize 0.5\n"
                                  "// Lifetime 2\n"
                                  "// Map \\levels\\fx\\glow.bmp\n"
                                  "\nAddNullObject [Sky]Clouds\n"
                                  "// Map FRONT=\\levels\\sky\\front.bmp UP=\\levels\\sky\\up.bmp\n"
                                  "\nAddNullObject [Terrain]Flat\n"
                                  "\nAddNullObject <hills.tern>\n"
                                  "\nAddNullObject [Water]Lake\n"
                                  "// Extent 30\n"
                                  "// GeographyMap \\levels\\land\\lake.bmp\n"
                                  "// ReflectionMap \\levels\\water\\sky.bmp\n"
                                  "// CausticMapList \\levels\\water\\caustics.txt\n"
                                  "// CausticScale 4\n"
                                  "// CausticIntensity 0.5\n"
                                  "// WaveAmplitude 0.2 0.1 0.05\n"
                                  "// WaveLength 8 4 2\n"
                                  "// WaveVelocity {1 0 0} {0 0 1} {1 0 1}\n"
                                  "\nAddNullObject [Forest]Woods\n"
                                  "// Extent 50\n"
                                  "// VisibilityRange 100\n"
                                  "// TreeDensity 0.5 MAP=\\levels\\land\\density.bmp\n"
                                  "// Map \\levels\\land\\tree.bmp\n"
                                  "\nAddCamera\nCameraName Eye\n";

// The drawn objects: everything but the bracketed terrain, which has no mesh.
inline const std::vector<std::string> kDrawn = {"[Sprite]Glow",   "[Anim]Fire",  "[Flare]Sun",
                                                "[Emitter]Smoke", "[Trail]Tail", "[Sky]Clouds",
                                                "Hills",          "[Water]Lake", "[Forest]Woods"};

inline null_object_c* FindItem(const scene_c& _scene, const std::string& _name)
{
    for (null_object_c* item = _scene.GetItems().GetHead(); item;
         item = node_list_c<null_object_c>::Next(item))
        if (_name == item->GetName().c_str())
            return item;
    return nullptr;
}

// The level folder in memory: the images and lists of the scene and its terrain file.
struct level_files_c
{
    level_files_c()
    {
        RegisterImporters();
        files.Add("\\levels\\fx\\glow.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(1)));
        files.Add("\\levels\\fx\\fire0.png", PatternImage(4, 4, FORMAT_BGRA, std::uint8_t(2)),
                  IMAGE_FILE_PNG);
        files.Add("\\levels\\fx\\fire1.png", PatternImage(4, 4, FORMAT_BGRA, std::uint8_t(3)),
                  IMAGE_FILE_PNG);
        AddText("\\levels\\fx\\fire.txt", "fire0.png\nfire1.png\n");
        files.Add("\\levels\\fx\\smoke.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(4)));
        files.Add("\\levels\\sky\\front.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(5)));
        files.Add("\\levels\\sky\\up.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(6)));
        image_c lake;
        lake.Create(8, 8, FORMAT_GREY);
        std::fill(lake.GetPixels(), lake.GetPixels() + 64, std::uint8_t(255));
        files.Add("\\levels\\land\\lake.bmp", lake);
        files.Add("\\levels\\land\\density.bmp", lake);
        files.Add("\\levels\\land\\tree.bmp", PatternImage(8, 4, FORMAT_BGR, std::uint8_t(7)));
        files.Add("\\levels\\land\\grass.bmp", PatternImage(8, 8, FORMAT_BGR, std::uint8_t(8)));
        files.Add("\\levels\\water\\sky.bmp", PatternImage(24, 4, FORMAT_BGR, std::uint8_t(9)));
        files.Add("\\levels\\water\\caustic0.bmp", PatternImage(8, 8, FORMAT_BGR, std::uint8_t(10)));
        files.Add("\\levels\\water\\caustic1.bmp", PatternImage(8, 8, FORMAT_BGR, std::uint8_t(11)));
        AddText("\\levels\\water\\caustics.txt",
                "\\levels\\water\\caustic0.bmp\n\\levels\\water\\caustic1.bmp\n");
        AddText("\\levels\\test.lws", kScene);
    }

    void AddText(const char* _name, const std::string& _text)
    {
        files.AddBytes(_name, bytes_t(_text.begin(), _text.end()));
    }

    // The terrain file, built with the renderer the scene will load on: a small hill of 2 x 2
    // nodes under a root, with a grass map.
    void AddTerrain(renderer_c& _renderer)
    {
        height_field_c field(9, 2.0f);
        field.At(4, 4) = 3.0f;
        terrain_layout_c layout;
        layout.nodeCells = 4;
        layout.colourMaps[0] = texture_def_c("\\levels\\land\\grass.bmp", true, false);
        memory_file_writer_c writer;
        WriteTerrainFile("\\levels\\hills.tern", "Hills", field, layout, &_renderer);
        ASSERT_EQ(writer.files.size(), 1u);
        files.AddBytes("\\levels\\hills.tern", writer.files.begin()->second);
    }

    std::unique_ptr<scene_c> Load(renderer_c& _renderer)
    {
        AddTerrain(_renderer);
        std::unique_ptr<scene_c> scene(LoadScene("\\levels\\test.lws", &_renderer));
        if (scene)
        {
            camera_c* camera = scene->GetCameras().GetHead();
            camera->SetPosition({0.0f, 2.0f, -20.0f});
            // The sky around the camera, seen from inside.
            if (null_object_c* sky = FindItem(*scene, "[Sky]Clouds"))
                sky->SetScale({100.0f, 100.0f, 100.0f});
        }
        return scene;
    }

    image_files_c files;
};

// Poses the scene at a time: the trail's item moves, so that it drops cross-sections.
inline void Pose(scene_c& _scene, float _time)
{
    if (null_object_c* tail = FindItem(_scene, "[Trail]Tail"))
        tail->SetPosition({_time * 4.0f, 1.0f, 0.0f});
    _scene.SetTime(_time, true);
    _scene.Prepare();
}

inline std::vector<std::string> RenderedNames(const scene_c& _scene)
{
    std::vector<std::string> names;
    for (const null_object_c* item : _scene.GetRenderedItems())
        names.push_back(item->GetName().c_str());
    return names;
}

} // namespace fixture_scene
