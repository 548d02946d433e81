// 3D Studio fixtures of the reader tests: a showcase file with every kind of thing the reader
// takes, small single-triangle objects, and a memory file system with the images they name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "engine/geom_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/render_test_support.h"
#include "tools/tds/tds_writer.h"
#include "tools/testing/recording_renderer.h"

// Images served from memory beside the fixtures (in the current directory and in "\levels"), and
// the renderer whose texture cache loads them.
struct tds_scene_files_c
{
    tds_scene_files_c()
    {
        for (const char* name : {"wood.bmp", "rock.bmp", "chrome.bmp", "bumps.bmp"})
        {
            images.Add(name, PatternImage(2, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[0])));
            images.Add((std::string("\\levels\\") + name).c_str(),
                       PatternImage(2, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[1])));
        }
    }

    void Add(const char* _name, const std::vector<std::uint8_t>& _bytes) { images.AddBytes(_name, _bytes); }

    std::unique_ptr<scene_c> Load(const std::vector<std::uint8_t>& _bytes, const char* _name = "scene.3ds")
    {
        Add(_name, _bytes);
        return std::unique_ptr<scene_c>(LoadScene(_name, &renderer));
    }
    std::unique_ptr<scene_c> Load(const tds_file_c& _file, const char* _name = "scene.3ds")
    {
        return Load(BuildTds(_file), _name);
    }

    image_files_c images;
    recording_renderer_c renderer;
};

template <class F> void ExpectFileError(F&& _call, const char* _message)
{
    try
    {
        _call();
        ADD_FAILURE() << "no file_error_c, expected " << _message;
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), _message);
    }
}

inline tds_map_c MapOf(const char* _file)
{
    tds_map_c map;
    map.file = _file;
    return map;
}

inline tds_material_c MaterialOf(const char* _name)
{
    tds_material_c material;
    material.name = _name;
    return material;
}

// The mesh objects among the scene's items, in order.
inline std::vector<geom_object_c*> MeshObjects(const scene_c& _scene)
{
    std::vector<geom_object_c*> objects;
    for (null_object_c* item = _scene.GetItems().GetHead(); item;
         item = node_list_c<null_object_c>::Next(item))
        if (auto* object = dynamic_cast<geom_object_c*>(item))
            objects.push_back(object);
    return objects;
}

// A named object with one triangle over three points (file order 0, 1, 2), without a material.
inline tds_object_c TriangleObject(const char* _name, const std::vector<vector3_c>& _points)
{
    tds_object_c object;
    object.name = _name;
    object.mesh.emplace();
    object.mesh->points = _points;
    object.mesh->faces = {{0, 1, 2, 7}};
    return object;
}

// Materials Wood (textured, bumpy, smooth, two-sided), Steel (additive, reflective, second texture
// only) and an unused one; Hull with faces of both materials (groups in the other order),
// smoothing groups and texture coordinates; Panel in wood; Crate and Barrel without materials;
// an object without faces; a spot and a switched-off lamp; two cameras.
inline tds_file_c ShowcaseFile()
{
    tds_file_c file;
    tds_material_c wood;
    wood.name = "Wood";
    wood.ambient = tds_color_c{0x0010, {0.1f, 0.1f, 0.1f}};
    wood.diffuse = tds_color_c{0x0010, {0.6f, 0.4f, 0.2f}};
    wood.specular = tds_color_c{0x0011, {1.0f, 128.0f / 255.0f, 0.0f}};
    wood.shininess = 40;
    wood.shininess_strength = 50;
    wood.transparency = 30;
    wood.self_illumination = 25;
    wood.two_sided = true;
    wood.shading = 3;
    wood.texture = MapOf("wood.bmp");
    wood.texture->amount = 100;
    wood.texture->u_offset = 0.25f;
    wood.texture->u_scale = 2.0f;
    wood.bump = MapOf("bumps.bmp");
    file.materials.push_back(wood);

    tds_material_c steel;
    steel.name = "Steel";
    steel.diffuse = tds_color_c{0x0010, {0.5f, 0.5f, 0.6f}};
    steel.transparency = 40;
    steel.additive = true;
    steel.shading = 1;
    steel.texture2 = MapOf("rock.bmp");
    steel.reflection = MapOf("chrome.bmp");
    steel.reflection->amount = 60;
    file.materials.push_back(steel);

    tds_material_c unused;
    unused.name = "Unused";
    file.materials.push_back(unused);

    file.ambient = tds_color_c{0x0010, {0.2f, 0.2f, 0.2f}};
    file.background = tds_color_c{0x0010, {0.0f, 0.0f, 0.5f}};
    file.use_background = true;

    tds_object_c hull;
    hull.name = "Hull";
    hull.mesh.emplace();
    hull.mesh->points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    hull.mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5f}, {1, 0.5f}};
    hull.mesh->faces = {{0, 1, 2, 7}, {0, 2, 3, 7}, {0, 1, 5, 7}, {0, 5, 4, 7 | 16}};
    hull.mesh->groups = {{"steel", {1, 2, 3}}, {"WOOD", {0}}};
    hull.mesh->smoothing = {1, 1, 2, 2};
    file.objects.push_back(hull);

    tds_object_c panel = TriangleObject("Panel", {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}});
    panel.mesh->groups = {{"Wood", {0}}};
    file.objects.push_back(panel);
    file.objects.push_back(TriangleObject("Crate", {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}));
    tds_object_c barrel = TriangleObject("Barrel", {{0, 0, 3}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3}});
    barrel.mesh->faces.push_back({0, 2, 3, 7});
    file.objects.push_back(barrel);

    tds_object_c points_only;
    points_only.name = "Points";
    points_only.mesh.emplace();
    points_only.mesh->points = {{0, 0, 0}};
    file.objects.push_back(points_only);

    tds_object_c spot;
    spot.name = "Spot";
    spot.light.emplace();
    spot.light->position = {1.0f, 2.0f, 3.0f};
    spot.light->color = vector3_c{0.25f, 0.5f, 1.0f};
    spot.light->intensity = 0.75f;
    spot.light->spot = tds_spot_c{{1.0f, 2.0f, -7.0f}, 30.0f, 45.0f, 10.0f};
    file.objects.push_back(spot);

    tds_object_c lamp;
    lamp.name = "Lamp";
    lamp.light.emplace();
    lamp.light->color = vector3_c{1.0f, 1.0f, 1.0f};
    lamp.light->color_as_bytes = true;
    lamp.light->off = true;
    file.objects.push_back(lamp);

    tds_object_c eye;
    eye.name = "Eye";
    eye.camera = tds_camera_c{{0.0f, -10.0f, 5.0f}, {0.0f, 10.0f, 5.0f}, 15.0f, 48.0f};
    file.objects.push_back(eye);
    tds_object_c top;
    top.name = "Top";
    top.camera = tds_camera_c{{0.0f, 0.0f, 20.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, 35.0f};
    file.objects.push_back(top);
    return file;
}

// Two triangles folded along their shared edge (points 1 and 2) by a right angle.
inline tds_file_c FoldFile(std::uint32_t _group_a, std::uint32_t _group_b, std::int16_t _shading)
{
    tds_file_c file;
    tds_material_c material;
    material.name = "Paint";
    material.shading = _shading;
    file.materials.push_back(material);
    tds_object_c object;
    object.name = "Fold";
    object.mesh.emplace();
    object.mesh->points = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, -1.0f}};
    // Stored as (2, 1, 0): normal -z; and (2, 3, 1): normal -x.
    object.mesh->faces = {{0, 1, 2, 7}, {1, 3, 2, 7}};
    object.mesh->groups = {{"Paint", {0, 1}}};
    object.mesh->smoothing = {_group_a, _group_b};
    file.objects.push_back(object);
    return file;
}
