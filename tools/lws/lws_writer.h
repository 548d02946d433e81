// Writes LightWave scene files (the third generation, "LWSC" 3) for test fixtures and demo
// content: objects loaded from object files or added as nulls, parenting, lights, cameras, keyed
// motions, the frame range, ambient and backdrop settings and the "//" parameter lines that the
// engine reads for the scene (under a camera) and for an object.
//
// Motions are keyed per channel with linear keys; a channel of one key is a constant. Rotations
// are in radians, as the scene files keep them. Parents and item references are indices into the
// scene's lists and are written as the file's item identifiers; the writer does not check that
// they point at anything, so fixtures can write dangling ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/maths.h"

struct lws_key_c
{
    float time = 0.0f;
    float value = 0.0f;
};

// Nine channels: position x, y, z, rotation heading, pitch, bank, scale x, y, z. Cameras and
// lights write the first six.
struct lws_motion_c
{
    std::array<std::vector<lws_key_c>, 9> channels;
    // Behaviour before the first key and after the last (0 reset, 1 constant, 2 repeat...).
    int pre_behavior = 1;
    int post_behavior = 1;

    // A motion that holds one pose.
    static lws_motion_c Still(const vector3_c& _position, const vector3_c& _rotation = {0.0f, 0.0f, 0.0f},
                              const vector3_c& _scale = {1.0f, 1.0f, 1.0f});
    // Adds a key at _time to each of the nine channels.
    void Key(float _time, const vector3_c& _position, const vector3_c& _rotation,
             const vector3_c& _scale = {1.0f, 1.0f, 1.0f});
};

// An item reference: the kind's list and the index in it.
struct lws_item_ref_c
{
    enum kind_e : std::uint32_t
    {
        OBJECT = 1,
        LIGHT = 2,
        CAMERA = 3,
    };
    kind_e kind = OBJECT;
    std::uint32_t index = 0;
};

struct lws_object_c
{
    // The object file (LoadObjectLayer) with its layer number from 1; empty writes a null
    // (AddNullObject) named null_name, which may be a bracketed engine object name.
    std::string file;
    std::uint32_t layer = 1;
    std::string null_name;
    lws_motion_c motion = lws_motion_c::Still({0.0f, 0.0f, 0.0f});
    std::optional<lws_item_ref_c> parent;
    bool unseen_by_rays = false;
    bool unseen_by_camera = false;
    std::optional<float> dissolve;
    // "//" lines under the object, without the "// " (e.g. "DepthTest 1").
    std::vector<std::string> parameters;
};

struct lws_light_c
{
    std::string name = "Light";
    // 0 distant, 1 point, 2 spot.
    int type = 0;
    vector3_c color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    lws_motion_c motion = lws_motion_c::Still({0.0f, 0.0f, 0.0f});
    // 0 none, 1 ray-traced (a shadow-casting light).
    int shadow_type = 0;
    bool affect_diffuse = true;
    bool affect_specular = true;
    std::optional<lws_item_ref_c> parent;
};

struct lws_camera_c
{
    std::string name = "Camera";
    lws_motion_c motion = lws_motion_c::Still({0.0f, 0.0f, 0.0f});
    std::optional<float> zoom_factor;
    std::optional<lws_item_ref_c> parent;
    // "//" lines under the camera: the scene's own parameters (e.g. "Looping 0").
    std::vector<std::string> parameters;
};

struct lws_scene_c
{
    int first_frame = 0;
    int last_frame = 60;
    float frames_per_second = 30.0f;
    std::optional<vector3_c> ambient_color;
    std::optional<float> ambient_intensity;
    std::optional<vector3_c> backdrop_color;
    // Items in file order; within its list each keeps its index for references.
    std::vector<lws_object_c> objects;
    std::vector<lws_light_c> lights;
    std::vector<lws_camera_c> cameras;
};

// The file's item identifier, e.g. "10000002" for the third object.
std::string LwsItemId(const lws_item_ref_c& _ref);
// The scene file's text.
std::string BuildLws(const lws_scene_c& _scene);
// Writes the text to the file; throws std::runtime_error naming the path when that fails.
void SaveLws(const lws_scene_c& _scene, const std::string& _path);
