// The first-generation LightWave scene reader: its value, motion and end-behaviour readers, its own
// commands and the resolution of its item numbers. The rest of a load is shared with the third
// generation.
#include "importers/lws_v1_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file.h"
#include "engine/envelope.h"
#include "engine/geom_object.h"
#include "engine/graph.h"
#include "engine/scene.h"
#include "importers/importer_common.h"
#include "importers/lws_scene_load.h"

namespace
{
constexpr const char* ENVELOPE_WORD = "(envelope)";
constexpr float DEGREES = 0.017453292f;
constexpr double MOTION_DEGREES = 0.017453292519943295;
constexpr std::uint32_t MOTION_CHANNELS = 9;

// Key times are frames over the frame rate; a rate that is not a positive number cannot time
// anything, and the format's own 30 frames a second stands in for it.
float KeyTime(int _frame, float _frame_rate)
{
    const float rate = _frame_rate > 0.0f ? _frame_rate : 30.0f;
    return static_cast<float>(_frame) / rate;
}

// A key's frame, linear flag, tension, continuity and bias after its value.
void ReadKeyTail(lws_token_reader_c& _reader, envelope_key_c& _key, float _frame_rate)
{
    _key.time = KeyTime(_reader.ReadInt(), _frame_rate);
    _key.shape = _reader.ReadInt() != 0 ? SHAPE_LINEAR : SHAPE_TCB;
    _key.tension = _reader.ReadFloat();
    _key.continuity = _reader.ReadFloat();
    _key.bias = _reader.ReadFloat();
}
} // namespace

lws_v1_reader_c::lws_v1_reader_c(const ifs_file_c& _file)
    : lws_token_reader_c(_file), directory(_file.GetName())
{
}

std::uint32_t lws_v1_reader_c::ReadLwsEndBehavior()
{
    string_c word;
    if (std::strcmp(ReadToken(word).c_str(), "EndBehavior") != 0)
        Fail("Unable to determine end behavior!");
    const int behavior = ReadInt();
    return behavior == 0 || behavior == 2 ? static_cast<std::uint32_t>(behavior)
                                          : std::uint32_t{BEHAVIOR_CONSTANT};
}

int lws_v1_reader_c::ReadLwsValueV1(float* _field, graph_c* _owner, float _scale, float _frame_rate)
{
    string_c word;
    ReadToken(word);
    if (std::strcmp(word.c_str(), ENVELOPE_WORD) != 0)
    {
        *_field = LwsWordToFloat(word.c_str()) * _scale;
        return 0;
    }
    if (ReadInt() != 1)
        Fail("Invalid number of information channels!");
    const int count = ReadInt();
    if (count < 1)
        Fail("Invalid number of keys!");

    // Keys are appended as they are read, so a count larger than the file allocates nothing: the
    // text runs out first.
    envelope_c envelope;
    for (int i = 0; i < count; ++i)
    {
        envelope_key_c key;
        key.value = ReadFloat() * _scale;
        ReadKeyTail(*this, key, _frame_rate);
        envelope.keys.push_back(key);
    }
    envelope.post_behavior = ReadLwsEndBehavior();
    *_field = envelope.keys.front().value;
    if (count == 1 || !_owner)
        return 0;
    _owner->AddEnvelope(envelope, _field);
    return 1;
}

int lws_v1_reader_c::ReadLwsMotionV1(entity_c* _entity, std::uint32_t _channels, float _frame_rate)
{
    string_c name;
    ReadToken(name);
    if (ReadInt() != static_cast<int>(MOTION_CHANNELS))
        Fail("Invalid number of information channels!");
    const int count = ReadInt();
    if (count < 1)
        Fail("Invalid number of keys!");
    const std::uint32_t used = _channels < MOTION_CHANNELS ? _channels : MOTION_CHANNELS;

    std::vector<envelope_c> envelopes(used);
    for (int i = 0; i < count; ++i)
    {
        float values[MOTION_CHANNELS];
        for (std::uint32_t channel = 0; channel < MOTION_CHANNELS; ++channel)
        {
            values[channel] = ReadFloat();
            // Heading, pitch and bank are written in degrees.
            if (channel >= 3 && channel < 6)
                values[channel] = static_cast<float>(values[channel] * MOTION_DEGREES);
        }
        envelope_key_c key;
        ReadKeyTail(*this, key, _frame_rate);
        for (std::uint32_t channel = 0; channel < used; ++channel)
        {
            key.value = values[channel];
            envelopes[channel].keys.push_back(key);
        }
    }
    const std::uint32_t behavior = ReadLwsEndBehavior();

    // Position, rotation and scale follow one another in the entity's channel table.
    int made = 0;
    for (std::uint32_t channel = 0; channel < used; ++channel)
    {
        float* field = _entity->GetChannel(entity_c::CHANNEL_POSITION + channel);
        *field = envelopes[channel].keys.front().value;
        if (count == 1)
            continue;
        envelopes[channel].post_behavior = behavior;
        _entity->AddEnvelope(envelopes[channel], field);
        ++made;
    }
    return made;
}

namespace
{
class lws_v1_load_c : public lws_scene_load_c
{
public:
    lws_v1_load_c(lws_v1_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
        : lws_scene_load_c(_reader, _scene, _renderer), reader1(_reader)
    {
        flare_ring_color = 0x280A05;
        flare_rotation_scale = -DEGREES;
    }

    static std::vector<std::string_view> CommandWords();

private:
    bool Command(const char* _word) override;

    void ReadValue(float* _field, graph_c* _owner, float _scale) override
    {
        reader1.ReadLwsValueV1(_field, _owner, _scale, frame_rate);
    }

    void ReadMotion(entity_c* _entity, std::uint32_t _channels) override
    {
        reader1.ReadLwsMotionV1(_entity, _channels, frame_rate);
    }

    vector3_c ReadColor() override
    {
        float rgb[3];
        UnpackColorRgb(rgb, reader.ReadColor());
        return {rgb[0], rgb[1], rgb[2]};
    }

    // The rest of the line, with its directory part kept relative to the scene's directory.
    string_c ImageName()
    {
        string_c name = ReadName();
        SlashesToBackslashes(name);
        return name;
    }

    void LoadObject()
    {
        string_c path = ReadName();
        SlashesToBackslashes(path);
        // Scenes name objects by the paths of the machine they were made on; the object is
        // looked for by its bare name beside the scene.
        geom_object_c* read = geom_object_c::LoadFile(StripPath(path.c_str()).c_str(), renderer, 0);
        AddObjectRecord(std::make_unique<lws_object_record_c>(read, read, 0, string_c()));
    }

    // The first generation has one camera; a later one takes the place of the earlier, whose
    // links go with it.
    void ShowCamera()
    {
        reader.ReadInt();
        reader.ReadInt();
        for (auto it = parent_records.begin(); the_camera && it != parent_records.end(); ++it)
            if ((*it)->entity == the_camera.get())
            {
                parent_records.erase(it);
                break;
            }
        the_camera = std::make_unique<camera_c>("Camera");
        camera = the_camera.get();
        AddParentRecord(camera);
    }

    // ---- Finishing -------------------------------------------------------------------------------

    void RenameDuplicates() override { RenameLwsDuplicatesV1(); }

    void RenameLwsDuplicatesV1()
    {
        NumberLights();
        NumberObjects();
    }

    // The object a number counted from 1 names; 0 is none.
    entity_c* ResolveReference(std::uint32_t _number) const override
    {
        if (_number == 0)
            return nullptr;
        if (_number > objects.size())
            Fail("Could not find object!");
        return objects[_number - 1]->item.get();
    }

    // The bone a number counted from 1 names among the bones of the same object; 0 is none.
    bone_c* ResolveBoneReference(const lws_object_record_c& _record, std::uint32_t _number) const override
    {
        if (_number == 0)
            return nullptr;
        if (_number > _record.bones.size())
            Fail("Could not find bone!");
        return _record.bones[_number - 1]->bone.get();
    }

    // The one camera, which becomes the scene's current camera.
    void AddCameras() override
    {
        if (the_camera)
            scene->AddCamera(the_camera.release());
    }

    static const command_c<lws_v1_load_c> commands[];

    lws_v1_reader_c& reader1;
    std::unique_ptr<camera_c> the_camera;
};

// The first generation's own commands; a word is matched whole and with its case, as in the shared
// table. "NoDiffuse" and "NoSpecular" read their number also when there is no light.
const lws_scene_load_c::command_c<lws_v1_load_c> lws_v1_load_c::commands[] = {
    // Items and their links.
    {"LoadObject", NEEDS_NOTHING, [](lws_v1_load_c& _load) { _load.LoadObject(); }},
    {"AddNullObject", NEEDS_NOTHING,
     [](lws_v1_load_c& _load)
     {
         _load.AddObjectRecord(std::make_unique<lws_object_record_c>(
             new null_object_c(_load.ReadName().c_str()), nullptr, 0, string_c()));
     }},
    {"PivotPoint", NEEDS_ENTITY,
     [](lws_v1_load_c& _load) { _load.entity->SetPivotPosition(_load.reader.ReadVector()); }},
    {"ParentObject", NEEDS_PARENT_RECORD,
     [](lws_v1_load_c& _load)
     { _load.parent_record->parent = static_cast<std::uint32_t>(_load.reader.ReadInt()); }},
    {"TargetObject", NEEDS_PARENT_RECORD,
     [](lws_v1_load_c& _load)
     { _load.parent_record->target = static_cast<std::uint32_t>(_load.reader.ReadInt()); }},
    {"ObjDissolve", NEEDS_OBJECT,
     [](lws_v1_load_c& _load)
     { _load.ReadValue(_load.object->GetChannel(null_object_c::CHANNEL_TRANSPARENCY), _load.object, 1.0f); }},

    // The scene's light.
    {"AmbIntensity", NEEDS_NOTHING,
     [](lws_v1_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_AMBIENT_INTENSITY); }},
    {"EnableLensFlare", NEEDS_NOTHING,
     [](lws_v1_load_c& _load) { _load.flares_enabled = _load.reader.ReadInt() != 0; }},

    // The current light.
    {"LightColor", NEEDS_LIGHT, [](lws_v1_load_c& _load) { _load.light->SetColor(_load.ReadColor()); }},
    {"LgtIntensity", NEEDS_LIGHT,
     [](lws_v1_load_c& _load)
     { _load.ReadValue(_load.light->GetChannel(light_c::CHANNEL_INTENSITY), _load.light, 1.0f); }},
    {"NoDiffuse", NEEDS_NOTHING,
     [](lws_v1_load_c& _load)
     {
         if (_load.reader.ReadInt() != 0 && _load.light)
             _load.light->ClearFlags(LIGHT_DIFFUSE);
     }},
    {"NoSpecular", NEEDS_NOTHING,
     [](lws_v1_load_c& _load)
     {
         if (_load.reader.ReadInt() != 0 && _load.light)
             _load.light->ClearFlags(LIGHT_SPECULAR);
     }},
    {"ConeAngle", NEEDS_LIGHT,
     [](lws_v1_load_c& _load)
     { _load.ReadValue(_load.light->GetChannel(light_c::CHANNEL_CONE_ANGLE), _load.light, DEGREES); }},
    {"EdgeAngle", NEEDS_LIGHT,
     [](lws_v1_load_c& _load)
     { _load.ReadValue(_load.light->GetChannel(light_c::CHANNEL_EDGE_ANGLE), _load.light, DEGREES); }},

    // The camera, fog and backdrop.
    {"ShowCamera", NEEDS_NOTHING, [](lws_v1_load_c& _load) { _load.ShowCamera(); }},
    {"FogMinDist", NEEDS_NOTHING, [](lws_v1_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_FOG_START); }},
    {"FogMaxDist", NEEDS_NOTHING, [](lws_v1_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_FOG_END); }},
    {"BGImage", NEEDS_NOTHING,
     [](lws_v1_load_c& _load) { _load.scene->SetBackgroundImage(_load.ImageName().c_str(), false); }},
    {"FGImage", NEEDS_NOTHING,
     [](lws_v1_load_c& _load) { _load.scene->SetForegroundImage(_load.ImageName().c_str(), false); }},
};

bool lws_v1_load_c::Command(const char* _word)
{
    return RunCommand(commands, *this, _word);
}

std::vector<std::string_view> lws_v1_load_c::CommandWords()
{
    return KeywordsOf(commands);
}
} // namespace

bool IsLwsV1File(const ifs_file_c& _file)
{
    return IsLwsFile(_file, '1');
}

void LoadLwsSceneV1(lws_v1_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
{
    lws_v1_load_c load(_reader, _scene, _renderer);
    load.Run();
}

std::vector<std::string_view> LwsV1CommandWords()
{
    return lws_v1_load_c::CommandWords();
}
