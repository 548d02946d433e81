// The part of a LightWave scene load that both generations of the format share.
#include "importers/lws_scene_load.h"

#include <cfloat>
#include <cstring>

#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/geom_object.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "importers/importer_common.h"
#include "importers/lws_scanner.h"
#include "platform/win/win_string.h"

namespace
{
constexpr std::uint32_t FLARE_PLAIN_GLOW_COLOR = 0xFF0000;

vector3_c Unpacked(std::uint32_t _packed)
{
    float rgb[3];
    UnpackColorRgb(rgb, _packed);
    return {rgb[0], rgb[1], rgb[2]};
}

// A count from a float, truncated toward zero; what is not a count in range gives 0 or the
// largest count.
std::uint32_t CountFrom(float _value)
{
    if (!(_value >= 1.0f))
        return 0;
    if (_value >= 2147483647.0f)
        return 2147483647u;
    return static_cast<std::uint32_t>(_value);
}
} // namespace

lws_scene_load_c::lws_scene_load_c(lws_token_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
    : reader(_reader), scene(_scene), renderer(_renderer)
{
}

lws_scene_load_c::~lws_scene_load_c() = default;

void lws_scene_load_c::Run()
{
    string_c word;
    while (reader.NextToken(word))
        if (!Command(word.c_str()))
            SharedCommand(word.c_str());
    SetFrameRange();
    RenameDuplicates();
    Finish();
}

// ---- Commands ------------------------------------------------------------------------------------

bool lws_scene_load_c::SharedCommand(const char* _word)
{
    auto is = [_word](const char* _command) { return std::strcmp(_word, _command) == 0; };

    if (is("FirstFrame") || is("PreviewFirstFrame"))
        first_frame = static_cast<float>(reader.ReadInt());
    else if (is("LastFrame") || is("PreviewLastFrame"))
        last_frame = static_cast<float>(reader.ReadInt());
    else if (is("FrameStep") || is("PreviewFrameStep"))
        frame_step = static_cast<float>(reader.ReadInt());
    else if (is("FramesPerSecond"))
        frame_rate = reader.ReadFloat() * frame_step;
    else if (is("ObjectMotion"))
    {
        if (object)
            ReadMotion(object, 9);
    }
    else if (is("PivotRotation"))
    {
        if (entity)
            entity->SetPivotRotation(reader.ReadAngles());
    }
    else if (is("UnaffectedByFog"))
        RemoveObjectFlags(ITEM_FOG);
    else if (is("UnseenByRays"))
        RemoveObjectFlags(ITEM_RAY_TESTABLE);
    else if (is("UnseenByCamera"))
        RemoveObjectFlags(ITEM_DRAWN);
    else if (is("ShadowOptions"))
    {
        if (object && (reader.ReadInt() & 2))
            object->AddFlags(ITEM_SHADOW_CASTING);
    }
    else if (is("AddBone"))
    {
        bone = nullptr;
        bone_record = nullptr;
        entity = nullptr;
        parent_record = nullptr;
    }
    else if (is("BoneName"))
    {
        if (object_record)
            BoneName();
    }
    else if (is("BoneRestPosition"))
    {
        if (bone)
            bone->SetRestPosition(reader.ReadVector());
    }
    else if (is("BoneRestDirection"))
    {
        if (bone)
            bone->SetRestRotation(reader.ReadAngles());
    }
    else if (is("BoneRestLength"))
    {
        if (bone)
        {
            const float length = reader.ReadFloat();
            bone->SetRestLength(length > 0.0f ? length : 0.0f);
        }
    }
    else if (is("BoneMotion"))
    {
        if (bone)
            ReadMotion(bone, 9);
    }
    else if (is("AmbientColor"))
        scene->SetAmbientColor(ReadColor());
    else if (is("GlobalFlareIntensity"))
        SceneValue(scene_c::CHANNEL_GLOBAL_FLARE_INTENSITY);
    else if (is("AddLight"))
    {
        light = nullptr;
        light_record = nullptr;
        entity = nullptr;
        parent_record = nullptr;
    }
    else if (is("LightName"))
        LightName();
    else if (light && LightCommand(_word))
    {
    }
    else if (light_record && FlareCommand(_word))
    {
    }
    else if (is("CameraMotion"))
    {
        if (camera)
            ReadMotion(camera, 6);
    }
    else if (is("ZoomFactor"))
    {
        if (camera)
            ReadValue(camera->GetChannel(camera_c::CHANNEL_ZOOM), camera, 1.0f);
    }
    else if (is("BackdropColor"))
        scene->SetBackgroundColor(ReadColor());
    else if (is("FogType"))
    {
        if (reader.ReadInt() != 0)
            scene->SetFlags(ITEM_SCENE_FOG, true);
    }
    else if (is("FogColor"))
        scene->GetFog().color = ReadColor();
    else if (is("BackdropFog"))
    {
        if (reader.ReadInt() != 0)
            scene->GetFog().color = scene->GetBackgroundColor();
    }
    else if (is("FGDissolve"))
        SceneValue(scene_c::CHANNEL_FOREGROUND_VALUE);
    else if (is("GlowEffect"))
    {
        if (reader.ReadInt() != 0)
            scene->SetFlags(ITEM_SCENE_BLUR, true);
    }
    else if (is("GlowIntensity"))
        SceneValue(scene_c::CHANNEL_BLUR_STRENGTH);
    else if (is("RayTraceEffects"))
    {
        if (reader.ReadInt() & 1)
            scene->SetFlags(ITEM_SHADOW_CASTING, true);
    }
    else
        return false;
    return true;
}

bool lws_scene_load_c::LightCommand(const char* _word)
{
    auto is = [_word](const char* _command) { return std::strcmp(_word, _command) == 0; };
    if (is("LightMotion"))
        ReadMotion(light, 6);
    else if (is("LightType"))
    {
        const int type = reader.ReadInt();
        light->SetTypeBits(type == 1 ? LIGHT_POINT : type == 2 ? LIGHT_SPOT : LIGHT_DIRECTIONAL);
    }
    else if (is("LensFlare"))
    {
        if (reader.ReadInt() != 0 && light_record && flares_enabled)
            LensFlare();
    }
    else if (is("ShadowType"))
    {
        if (reader.ReadInt() == 1)
            light->SetType(LIGHT_CASTS_SHADOWS);
    }
    else if (is("ShadowColor"))
        light->SetShadowColor(ReadColor());
    else
        return false;
    return true;
}

bool lws_scene_load_c::FlareCommand(const char* _word)
{
    auto is = [_word](const char* _command) { return std::strcmp(_word, _command) == 0; };
    flare_c* flare = light_record->flare.get();
    flare_image_desc_c* description = light_record->description.get();
    if (flare)
    {
        if (is("FlareIntensity"))
        {
            ReadValue(flare->GetChannel(flare_c::CHANNEL_INTENSITY), flare, 1.0f);
            return true;
        }
        if (is("FlareNominalDistance"))
        {
            flare->SetNominalDistance(reader.ReadFloat());
            return true;
        }
        if (is("FlareDissolve"))
        {
            ReadValue(flare->GetChannel(null_object_c::CHANNEL_TRANSPARENCY), flare, 1.0f);
            return true;
        }
        if (is("LensFlareFade"))
        {
            const int fade = reader.ReadInt();
            std::uint32_t flags = 0;
            if (fade & 2)
                flags |= FLARE_FADE_WITH_DISTANCE;
            if (fade & 4)
                flags |= FLARE_FADE_OFF_SCREEN;
            if (fade & 8)
                flags |= FLARE_FADE_BEHIND_OBJECTS;
            if (fade & 16)
                flags |= FLARE_FADE_IN_FOG;
            flare->AddFlags(flags);
            return true;
        }
        if (is("FlareDistortFactor") && light_record->distortion)
        {
            flare->SetDistortionFactor(reader.ReadFloat());
            return true;
        }
        if (is("FlareRotationAngle"))
        {
            // The scene file turns flares the other way round than the engine does.
            ReadValue(flare->GetChannel(entity_c::CHANNEL_ROTATION + 2), flare, flare_rotation_scale);
            return true;
        }
        if (is("LensFlareOptions") && description)
        {
            LensFlareOptions(*description, *flare);
            return true;
        }
    }
    if (!description)
        return false;
    if (is("FlareRingColor"))
        description->ringColor = ReadColor();
    else if (is("FlareRingSize"))
        description->ringRadius = reader.ReadFloat();
    else if (is("FlareStarFilter"))
    {
        // A negative filter draws no streaks.
        const int filter = reader.ReadInt();
        const std::uint32_t n = filter > 0 ? static_cast<std::uint32_t>(filter) : 0u;
        description->starCount = n + (n & 1u);
        description->star2Count = (n & 1u) ? 0u : n;
    }
    else if (is("FlareRandStreakInt"))
        description->randomIntensity = reader.ReadFloat();
    else if (is("FlareRandStreakDens"))
        description->randomCount = CountFrom(reader.ReadFloat());
    else if (is("FlareRandStreakSharp"))
        description->randomWidth = 0.1f / reader.ReadFloat();
    else
        return false;
    return true;
}

void lws_scene_load_c::LensFlare()
{
    auto description = std::make_unique<flare_image_desc_c>();
    const vector3_c& color = light->GetColor();
    description->color = color;
    description->glowColor = color;
    description->ringColor = Unpacked(flare_ring_color);
    string_c name = light->GetName();
    name += ":Flare";
    light_record->flare = std::make_unique<flare_c>(name.c_str(), renderer);
    light_record->description = std::move(description);
}

void lws_scene_load_c::LensFlareOptions(flare_image_desc_c& _description, flare_c& _flare)
{
    const int options = reader.ReadInt();
    if (!(options & 1))
        _description.glowRadius = 0.0f;
    if (!(options & 2))
        _description.ringWidth = 0.0f;
    if (!(options & 4))
    {
        _description.starLength = 0.0f;
        _description.star2Length = 0.0f;
    }
    if (!(options & 8))
        _description.randomLength = 0.0f;
    if (!(options & 32))
        _description.glowColor = Unpacked(FLARE_PLAIN_GLOW_COLOR);
    if (options & 0x200)
        _flare.AddFlags(ITEM_DEPTH_TEST);
    light_record->distortion = (options & 64) ? 1 : 0;
}

void lws_scene_load_c::RemoveObjectFlags(std::uint32_t _flags)
{
    if (reader.ReadInt() != 0 && object)
        object->RemoveFlags(_flags);
}

void lws_scene_load_c::SceneValue(std::uint32_t _channel)
{
    ReadValue(scene->GetChannel(_channel), scene, 1.0f);
}

// ---- Items ---------------------------------------------------------------------------------------

void lws_scene_load_c::AddObjectRecord(std::unique_ptr<lws_object_record_c> _record)
{
    object_record = _record.get();
    object = _record->item.get();
    objects.push_back(std::move(_record));
    AddParentRecord(object);
}

void lws_scene_load_c::AddParentRecord(entity_c* _entity)
{
    parent_records.push_back(std::make_unique<lws_parent_record_c>(_entity));
    parent_record = parent_records.back().get();
    entity = _entity;
}

string_c lws_scene_load_c::ReadName()
{
    string_c name;
    reader.ReadLine(name);
    return name;
}

void lws_scene_load_c::BoneName()
{
    const string_c name = ReadName();
    object_record->bones.push_back(std::make_unique<lws_bone_record_c>(new bone_c(name.c_str())));
    bone_record = object_record->bones.back().get();
    bone = bone_record->bone.get();
    object_record->bone_parents.push_back(std::make_unique<lws_parent_record_c>(bone));
    parent_record = object_record->bone_parents.back().get();
    entity = bone;
}

void lws_scene_load_c::LightName()
{
    const string_c name = ReadName();
    lights.push_back(std::make_unique<lws_light_record_c>(new light_c(name.c_str())));
    light_record = lights.back().get();
    light = light_record->light.get();
    AddParentRecord(light);
}

// ---- Finishing -----------------------------------------------------------------------------------

void lws_scene_load_c::SetFrameRange()
{
    // A rate that is not a positive number gives no range rather than one of infinities.
    if (!(frame_rate > 0.0f))
        return;
    *scene->GetChannel(scene_c::CHANNEL_FIRST_FRAME) = first_frame / frame_rate;
    *scene->GetChannel(scene_c::CHANNEL_LAST_FRAME) = last_frame / frame_rate;
}

bool lws_scene_load_c::SameName(const string_c& _a, const string_c& _b)
{
    return _stricmp(_a.c_str(), _b.c_str()) == 0;
}

void lws_scene_load_c::NumberLights()
{
    NumberDuplicates(
        lights.size(), [this](std::size_t _i) { return lights[_i]->light->GetName(); },
        [this](std::size_t _i, unsigned _n)
        {
            AppendSuffix(*lights[_i]->light, _n);
            if (lights[_i]->flare)
                AppendSuffix(*lights[_i]->flare, _n);
        });
}

void lws_scene_load_c::NumberObjects()
{
    NumberDuplicates(
        objects.size(), [this](std::size_t _i) { return objects[_i]->item->GetName(); },
        [this](std::size_t _i, unsigned _n) { AppendSuffix(*objects[_i]->item, _n); });
}

void lws_scene_load_c::Fail(const char* _message) const
{
    throw file_error_c(reader.GetFileName().c_str(), _message);
}

void lws_scene_load_c::Finish()
{
    // Everything that can fail runs before the first item is handed over, so that a load that
    // throws leaves the scene without any of them.
    std::vector<link_c> links;
    for (const auto& record : parent_records)
        links.push_back({record->entity, ResolveReference(record->parent), ResolveReference(record->target)});
    std::vector<bone_link_c> bone_links;
    for (const auto& record : objects)
    {
        // The bones of other items end in no scene.
        if (!record->object)
            continue;
        for (const auto& bone_parent : record->bone_parents)
            if (bone_c* parent = ResolveBoneReference(*record, bone_parent->parent))
                bone_links.push_back({record->object, {bone_parent->entity, parent, nullptr}});
    }
    for (const auto& record : lights)
        if (record->description && record->flare)
            PrepareFlare(*record);

    AddCameras();
    HandOver(links, bone_links);
}

void lws_scene_load_c::PrepareFlare(lws_light_record_c& _record)
{
    flare_image_desc_c& description = *_record.description;
    flare_c* flare = _record.flare.get();
    const bool stars = description.starCount != 0 && description.starLength != 0.0f;
    const bool random_streaks = description.randomCount != 0 && description.randomLength != 0.0f &&
                                description.randomWidth != 0.0f && description.randomIntensity != 0.0f;
    if (stars || random_streaks)
        description.size = 1.0f;
    else
    {
        const float distance = flare->GetNominalDistance() * 0.5555556f;
        flare->SetNominalDistance(distance > FLT_EPSILON ? distance : FLT_EPSILON);
        description.size = 1.8f;
    }
    const bool ring =
        PackColorRgbInt(description.ringColor.x, description.ringColor.y, description.ringColor.z) != 0 &&
        description.ringRadius != 0.0f && description.ringWidth != 0.0f;
    const bool stars2 = description.star2Count != 0 && description.star2Length != 0.0f;
    const int size = ring || stars || stars2 || random_streaks ? 256 : 64;
    // A scene can ask for more streaks than a texture may be painted with, as a native file can.
    if (const char* refusal = CheckFlarePaint(description, size, size))
        Fail(refusal);
    flare->SetFlareMap(description, size);
}

void lws_scene_load_c::HandOver(const std::vector<link_c>& _links,
                                const std::vector<bone_link_c>& _bone_links)
{
    for (const auto& record : lights)
        scene->AddLight(record->light.release());
    for (const auto& record : objects)
        scene->AddItem(record->item.release());
    for (const auto& record : objects)
    {
        if (!record->object)
            continue;
        for (const auto& added_bone : record->bones)
        {
            bone_c* added = record->object->AddBone(added_bone->bone.release());
            added->SetWeightMapName(added_bone->weight_map_name.c_str());
        }
    }
    for (const auto& record : lights)
    {
        if (!record->description || !record->flare)
            continue;
        null_object_c* flare = scene->AddItem(record->flare.release());
        scene->SetParent(flare, record->item);
        if ((flare->GetFlags() & FLARE_FADE_BEHIND_OBJECTS) && renderer)
            renderer->AddMessage(string_c::Format("[%s] [%s] Ray tracing enabled!", scene->GetName().c_str(),
                                                  flare->GetName().c_str())
                                     .c_str());
    }
    for (const link_c& link : _links)
    {
        if (link.parent)
            scene->SetParent(link.entity, link.parent);
        if (link.target)
            scene->SetTarget(link.entity, link.target);
    }
    for (const auto& [owner, link] : _bone_links)
        if (link.parent)
            owner->SetBoneParent(static_cast<bone_c*>(link.entity), static_cast<bone_c*>(link.parent));
}
