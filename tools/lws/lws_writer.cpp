/*
 * Turns a scene description into LightWave scene text and saves it. BuildLws goes through the
 * scene in a fixed order, objects, ambient settings, lights, cameras and backdrop, and appends to
 * one string that the helpers receive by reference. Motions go out channel by channel, and a
 * parent is written as an identifier made from its position in the scene's list, so reordering a
 * list changes what existing references mean. SaveLws builds the whole text before it opens the
 * file.
 */
#include "tools/lws/lws_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace
{
constexpr int linear_shape = 3;

// Nine significant digits are enough for a float to come back from the text unchanged; 0.1f is
// written as 0.100000001.
std::string Number(float _value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(_value));
    return text;
}

std::string Vector(const vector3_c& _value)
{
    return Number(_value.x) + " " + Number(_value.y) + " " + Number(_value.z);
}

// Keys go out in the order they were added; nothing sorts them by time. The count stands before
// the keys and comes from the substituted list, so an empty channel says 1, not 0.
void WriteEnvelope(std::string& _text, const std::vector<lws_key_c>& _keys, const lws_motion_c& _motion)
{
    // A channel without keys is a constant 0.
    const std::vector<lws_key_c> keys = _keys.empty() ? std::vector<lws_key_c>{{0.0f, 0.0f}} : _keys;
    _text += "{ Envelope\n  " + std::to_string(keys.size()) + "\n";
    // The value is written before the time, the reverse of their order in lws_key_c.
    for (const lws_key_c& key : keys)
        _text += "  Key " + Number(key.value) + " " + Number(key.time) + " " + std::to_string(linear_shape) +
                 " 0 0 0 0 0 0\n";
    _text += "  Behaviors " + std::to_string(_motion.pre_behavior) + " " +
             std::to_string(_motion.post_behavior) + "\n}\n";
}

// _channels must not exceed nine, the size of the channel array; 6 leaves out the scale. The
// motion's one pair of behaviors is repeated in each channel.
void WriteMotion(std::string& _text, const char* _command, const lws_motion_c& _motion, int _channels)
{
    _text += std::string(_command) + "\nNumChannels " + std::to_string(_channels) + "\n";
    for (int channel = 0; channel < _channels; ++channel)
    {
        _text += "Channel " + std::to_string(channel) + "\n";
        WriteEnvelope(_text, _motion.channels[static_cast<std::size_t>(channel)], _motion);
    }
}

void WriteParent(std::string& _text, const std::optional<lws_item_ref_c>& _parent)
{
    if (_parent)
        _text += "ParentItem " + LwsItemId(*_parent) + "\n";
}

void WriteParameters(std::string& _text, const std::vector<std::string>& _lines)
{
    for (const std::string& line : _lines)
        _text += "// " + line + "\n";
}
} // namespace

// Starts from empty channels, so each one ends up with exactly one key, at time 0.
lws_motion_c lws_motion_c::Still(const vector3_c& _position, const vector3_c& _rotation,
                                 const vector3_c& _scale)
{
    lws_motion_c motion;
    motion.Key(0.0f, _position, _rotation, _scale);
    return motion;
}

void lws_motion_c::Key(float _time, const vector3_c& _position, const vector3_c& _rotation,
                       const vector3_c& _scale)
{
    // The order here fixes the channel numbers: rotation.x lands in channel 3 and scale.x in
    // channel 6.
    const float values[9] = {_position.x, _position.y, _position.z, _rotation.x, _rotation.y,
                             _rotation.z, _scale.x,    _scale.y,    _scale.z};
    for (std::size_t i = 0; i < 9; ++i)
        channels[i].push_back({_time, values[i]});
}

// The kind fills the top hexadecimal digit and the index the lower seven, so camera 11 becomes
// 3000000B. The mask keeps a large index out of the kind digit.
std::string LwsItemId(const lws_item_ref_c& _ref)
{
    char text[16];
    std::snprintf(
        text, sizeof(text), "%08X",
        static_cast<unsigned>((static_cast<std::uint32_t>(_ref.kind) << 28) | (_ref.index & 0x0FFFFFFFu)));
    return text;
}

std::string BuildLws(const lws_scene_c& _scene)
{
    std::string text = "LWSC\n3\n\n";
    text += "FirstFrame " + std::to_string(_scene.first_frame) + "\n";
    text += "LastFrame " + std::to_string(_scene.last_frame) + "\n";
    text += "FrameStep 1\n";
    text += "FramesPerSecond " + Number(_scene.frames_per_second) + "\n\n";

    for (const lws_object_c& object : _scene.objects)
    {
        if (object.file.empty())
            text += "AddNullObject " + object.null_name + "\n";
        else
            text += "LoadObjectLayer " + std::to_string(object.layer) + " " + object.file + "\n";
        WriteMotion(text, "ObjectMotion", object.motion, 9);
        if (object.dissolve)
            text += "ObjectDissolve " + Number(*object.dissolve) + "\n";
        if (object.unseen_by_rays)
            text += "UnseenByRays 1\n";
        if (object.unseen_by_camera)
            text += "UnseenByCamera 1\n";
        // Parent and parameter lines carry no item name; they belong to the item opened last, so
        // they must be written before the next one starts.
        WriteParent(text, object.parent);
        WriteParameters(text, object.parameters);
        text += "\n";
    }

    if (_scene.ambient_color)
        text += "AmbientColor " + Vector(*_scene.ambient_color) + "\n";
    if (_scene.ambient_intensity)
        text += "AmbientIntensity " + Number(*_scene.ambient_intensity) + "\n";
    text += "\n";

    for (const lws_light_c& light : _scene.lights)
    {
        text += "AddLight\nLightName " + light.name + "\n";
        WriteMotion(text, "LightMotion", light.motion, 6);
        text += "LightColor " + Vector(light.color) + "\n";
        text += "LightIntensity " + Number(light.intensity) + "\n";
        text += "AffectDiffuse " + std::to_string(light.affect_diffuse ? 1 : 0) + "\n";
        text += "AffectSpecular " + std::to_string(light.affect_specular ? 1 : 0) + "\n";
        text += "LightType " + std::to_string(light.type) + "\n";
        text += "ShadowType " + std::to_string(light.shadow_type) + "\n";
        WriteParent(text, light.parent);
        text += "\n";
    }

    for (const lws_camera_c& camera : _scene.cameras)
    {
        text += "AddCamera\nCameraName " + camera.name + "\n";
        WriteMotion(text, "CameraMotion", camera.motion, 6);
        if (camera.zoom_factor)
            text += "ZoomFactor " + Number(*camera.zoom_factor) + "\n";
        WriteParent(text, camera.parent);
        WriteParameters(text, camera.parameters);
        text += "\n";
    }

    if (_scene.backdrop_color)
        text += "BackdropColor " + Vector(*_scene.backdrop_color) + "\n";
    return text;
}

void SaveLws(const lws_scene_c& _scene, const std::string& _path)
{
    const std::string text = BuildLws(_scene);
    // Binary mode keeps each line end a single byte on every platform.
    std::ofstream out(_path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so the test below catches a failed open, a failed write and a
    // failed flush alike.
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write " + _path);
}
