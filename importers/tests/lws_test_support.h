// Shared by the LightWave scene reader tests: the object files a scene names (a two-layer LWO2
// object and a native "GEOM" cube) and images in a memory file system, the scene loader over it,
// and small helpers to look at the loaded lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/tests/file_test_support.h"
#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "importers/tests/native_object_support.h"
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

// A memory file system with the scene's directory "levels" holding the objects and the image.
// Its paths start at the root, as the game's full paths do, so that names resolved against the
// scene's directory once stay as they are when the image loader resolves them again.
struct library_c
{
    library_c()
    {
        files.AddBytes("\\levels\\face.lwo", FaceObject());
        files.AddBytes("\\levels\\box.geo", CrateObjectFile(renderer));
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

// The scene text with every line end written as carriage return and line feed.
inline std::string WithCrLf(const std::string& _text)
{
    std::string crlf;
    for (char c : _text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// A scene file whose lines end in CR LF loads to the same scene as with LF line ends.
inline void ExpectCrLfReadsLikeLf(library_c& _library, const std::string& _text)
{
    std::unique_ptr<scene_c> lf = _library.Load(_text);
    std::unique_ptr<scene_c> with_cr = _library.Load(WithCrLf(_text), "\\levels\\test2.lws");
    ASSERT_NE(with_cr, nullptr);
    EXPECT_EQ(Names(with_cr->GetItems()), Names(lf->GetItems()));
    with_cr->SetName(lf->GetName().c_str());
    Settle(*lf);
    Settle(*with_cr);
    ofs_file_c a;
    ofs_file_c b;
    lf->Write(a);
    with_cr->Write(b);
    EXPECT_EQ(Contents(a), Contents(b));
}

// Loads every cut of the text in steps of _step characters; each either loads or fails with one of
// the Errors. Returns how many loaded.
template <class... Errors>
std::size_t LoadEveryCut(library_c& _library, const std::string& _text, std::size_t _step)
{
    std::size_t loaded = 0;
    for (std::size_t length = 6; length < _text.size(); length += _step)
    {
        try
        {
            _library.Load(_text.substr(0, length));
            ++loaded;
        }
        catch (const std::exception& error)
        {
            const bool expected = (false || ... || (dynamic_cast<const Errors*>(&error) != nullptr));
            EXPECT_TRUE(expected) << length << ": " << error.what();
        }
    }
    return loaded;
}

// Loads the text with the reader directly into a scene; the load must throw, leave the scene without
// items, lights and cameras and restore the current directory.
template <class Reader, class Load>
void ExpectFailedLoadAddsNothing(library_c& _library, const std::string& _text, Load _load)
{
    _library.files.AddBytes("\\levels\\direct.lws", bytes_t(_text.begin(), _text.end()));
    ifs_file_c file("\\levels\\direct.lws");
    scene_c scene("scene", &_library.renderer);
    const string_c directory = GetCurrentDirectory();
    {
        Reader reader(file);
        EXPECT_ANY_THROW(_load(reader, &scene, &_library.renderer)) << _text;
    }
    EXPECT_STREQ(GetCurrentDirectory().c_str(), directory.c_str());
    EXPECT_TRUE(scene.GetItems().IsEmpty()) << _text;
    EXPECT_TRUE(scene.GetLights().IsEmpty()) << _text;
    EXPECT_TRUE(scene.GetCameras().IsEmpty()) << _text;
}

// Saves the scene as a native "SCNE" file and loads it back: the same bytes, and item by item the
// same classes, chunks and parents, the same lights and cameras with their parents and the same
// current camera. Returns the scene read back.
inline std::unique_ptr<scene_c> ExpectNativeRoundTrip(library_c& _library, scene_c& _scene)
{
    Settle(_scene);
    memory_file_writer_c writer;
    _scene.Save("\\levels\\test.scn");
    const std::string name = MakeFullPath("\\levels\\test.scn").c_str();
    EXPECT_EQ(writer.files.count(name), 1u);
    _library.files.AddBytes("\\levels\\test.scn", writer.files[name]);
    std::unique_ptr<scene_c> read(LoadScene("\\levels\\test.scn", &_library.renderer));
    if (!read)
    {
        ADD_FAILURE() << "nothing read back";
        return read;
    }
    Settle(*read);
    EXPECT_EQ(Written(*read), writer.files[name]);

    EXPECT_EQ(Names(read->GetItems()), Names(_scene.GetItems()));
    const int items = static_cast<int>(std::min(_scene.GetItems().GetCount(), read->GetItems().GetCount()));
    for (int i = 0; i < items; ++i)
    {
        null_object_c* a = Nth(_scene.GetItems(), i);
        null_object_c* b = Nth(read->GetItems(), i);
        EXPECT_EQ(typeid(*a), typeid(*b)) << i;
        EXPECT_EQ(Written(*a), Written(*b)) << i;
        // Items' targets are not part of the native scene; their parents are.
        EXPECT_EQ(read->GetReferenceCode(b->GetParent()), _scene.GetReferenceCode(a->GetParent())) << i;
    }
    EXPECT_EQ(read->GetLights().GetCount(), _scene.GetLights().GetCount());
    for (int i = 0;
         i < static_cast<int>(std::min(read->GetLights().GetCount(), _scene.GetLights().GetCount())); ++i)
    {
        light_c* a = Nth(_scene.GetLights(), i);
        light_c* b = Nth(read->GetLights(), i);
        EXPECT_STREQ(b->GetName().c_str(), a->GetName().c_str());
        EXPECT_EQ(b->GetFlags(), a->GetFlags());
        EXPECT_EQ(read->GetReferenceCode(b->GetParent()), _scene.GetReferenceCode(a->GetParent()));
        EXPECT_EQ(read->GetReferenceCode(b->GetTarget()), _scene.GetReferenceCode(a->GetTarget()));
    }
    EXPECT_EQ(read->GetCameras().GetCount(), _scene.GetCameras().GetCount());
    for (int i = 0;
         i < static_cast<int>(std::min(read->GetCameras().GetCount(), _scene.GetCameras().GetCount())); ++i)
    {
        camera_c* a = Nth(_scene.GetCameras(), i);
        camera_c* b = Nth(read->GetCameras(), i);
        EXPECT_STREQ(b->GetName().c_str(), a->GetName().c_str());
        EXPECT_EQ(read->GetReferenceCode(b->GetParent()), _scene.GetReferenceCode(a->GetParent()));
        EXPECT_EQ(read->GetReferenceCode(b->GetTarget()), _scene.GetReferenceCode(a->GetTarget()));
    }
    EXPECT_EQ(read->GetReferenceCode(read->GetCurrentCamera()),
              _scene.GetReferenceCode(_scene.GetCurrentCamera()));
    return read;
}

// The animation both scene fixtures give their items, checked at a few times against the values
// the keys give: the mover's x runs linearly from 0 to 10 over two seconds at a height of 1; its
// descendant's z from 0 to 4 over the first second, then held, and its dissolve from 0 to 0.5 over
// two seconds; the camera's z from -10 to -20 over one second; the skinned object's first bone's
// heading from 0 to one radian over one second. _more checks what else the fixture animates.
template <class More>
void ExpectFixtureAnimation(scene_c& _scene, null_object_c& _mover, null_object_c& _descendant,
                            camera_c& _camera, geom_object_c& _skinned, More _more)
{
    for (float time : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f})
    {
        _scene.SetTime(time, true);
        _scene.UpdateTransforms(nullptr);
        const float mover_x = 10.0f * time / 2.0f;
        EXPECT_FLOAT_EQ(_mover.GetPosition().x, mover_x) << time;
        EXPECT_EQ(_mover.GetPosition().y, 1.0f);
        const float descendant_z = 4.0f * std::min(time, 1.0f);
        EXPECT_FLOAT_EQ(_descendant.GetPosition().z, descendant_z) << time;
        EXPECT_FLOAT_EQ(_descendant.GetTransparency(), 0.25f * time) << time;
        EXPECT_FLOAT_EQ(_camera.GetPosition().z, -10.0f - 10.0f * std::min(time, 1.0f)) << time;
        // A bone is evaluated by its object.
        _skinned.GetBone(0)->Animate(time);
        EXPECT_NEAR(_skinned.GetBone(0)->GetRotation().x, std::min(time, 1.0f), 1e-5f) << time;
        // The descendant's world position follows the mover; nothing above it scales or turns.
        const matrix4x3_c& world = _descendant.GetWorldMatrix();
        EXPECT_NEAR(world[3][0], mover_x, 1e-4f) << time;
        EXPECT_NEAR(world[3][2], descendant_z, 1e-4f) << time;
        _more(time);
    }
}

} // namespace lws_test
