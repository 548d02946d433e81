// Shared by the LightWave scene reader tests: the object files a scene names (a two-layer LWO2
// object and a native "GEOM" cube) and images in a memory file system, the scene loader over it,
// and small helpers to look at the loaded lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "tools/lwo2/lwo2_writer.h"
#include "tools/testing/recording_renderer.h"

namespace lws_test
{
// ---- Files ---------------------------------------------------------------------------------------

// A triangle layer of the object; the head layer carries a morph map.
inline lwo2_layer_c Layer(std::uint16_t _number, const char* _name, bool _morph)
{
    lwo2_layer_c layer;
    layer.number = _number;
    layer.name = _name;
    layer.AddPoint({0.0f, 0.0f, 0.0f});
    layer.AddPoint({1.0f, 0.0f, 0.0f});
    layer.AddPoint({0.0f, 1.0f, 0.0f});
    layer.Faces().AddPolygon({0, 1, 2}, 0);
    if (_morph)
        layer.vertex_maps.push_back({"MORF", 3, "smile", {{1, 0, {0.0f, 0.1f, 0.0f}}}});
    return layer;
}

inline std::vector<std::uint8_t> FaceObject()
{
    lwo2_object_c object;
    object.AddTag("Skin");
    object.layers.push_back(Layer(0, "Head", true));
    object.layers.push_back(Layer(1, "Jaw", false));
    lwo2_surface_c skin;
    skin.name = "Skin";
    skin.color = lwo2_vector_value_c{{0.8f, 0.6f, 0.5f}, 0};
    object.surfaces.push_back(skin);
    return BuildLwo2(object);
}

// A native object file of one "GEOM" chunk: a cube named Crate.
inline bytes_t BoxObject(renderer_c& _renderer)
{
    geom_object_c object("Crate", &_renderer);
    object.AddMesh(new mesh_c("Crate", CubeDefinition("Crate"), &_renderer));
    ofs_file_c out;
    object.Write(out);
    return Contents(out);
}

// A memory file system with the scene's directory "levels" holding the objects and the image.
// Its paths start at the root, as the game's full paths do, so that names resolved against the
// scene's directory once stay as they are when the image loader resolves them again.
struct library_c
{
    library_c()
    {
        files.AddBytes("\\levels\\face.lwo", FaceObject());
        files.AddBytes("\\levels\\box.geo", BoxObject(renderer));
        files.Add("\\levels\\Images\\back.bmp", PatternImage(8, 8, FORMAT_BGR));
        files.Add("\\levels\\Images\\fore.bmp", PatternImage(4, 4, FORMAT_BGR, 1));
        renderer.SetResolution(640, 480);
    }

    std::unique_ptr<scene_c> Load(const std::string& _text, const char* _name = "\\levels\\test.lws")
    {
        files.AddBytes(_name, bytes_t(_text.begin(), _text.end()));
        return std::unique_ptr<scene_c>(LoadScene(_name, &renderer));
    }

    // The message of the file_error_c the load throws, with its file name; empty when none.
    std::pair<std::string, std::string> LoadError(const std::string& _text)
    {
        try
        {
            Load(_text);
        }
        catch (const file_error_c& error)
        {
            return {error.what(), error.GetFileName().c_str()};
        }
        return {};
    }

    image_files_c files;
    recording_renderer_c renderer;
};

template <class T> T* Nth(const node_list_c<T>& _list, int _index)
{
    return _list.At(_index);
}

inline std::vector<std::string> Names(const node_list_c<null_object_c>& _items)
{
    std::vector<std::string> names;
    for (null_object_c* item = _items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        names.push_back(item->GetName().c_str());
    return names;
}

inline std::string Messages(const renderer_c& _renderer)
{
    return _renderer.GetMessageText().c_str();
}

// Settles the scene's lazily kept state, as a save does, so that two scenes compare by their bytes.
inline void Settle(scene_c& _scene)
{
    box_extent_c box;
    _scene.GetBoundingBox(box);
}

inline bytes_t Written(null_object_c& _object)
{
    ofs_file_c file;
    _object.Write(file);
    return Contents(file);
}

} // namespace lws_test
