// The third-generation LightWave scene reader: the command loop, the working records of the items
// it makes, the duplicate-name pass and the hand-over of everything to the scene.
#include "importers/lws_v3_reader.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/script.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/flare.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/vector_helpers.h"
#include "image/flare_desc.h"
#include "importers/importer_common.h"
#include "importers/plugin_object.h"
#include "platform/win_string.h"

// ---- Working records ------------------------------------------------------------------------------

// The links of one item as the file gives them, resolved once every item exists.
class lws_parent_record_c
{
public:
    explicit lws_parent_record_c(entity_c* _entity) : entity(_entity) {}

    entity_c* entity;
    std::uint32_t parent = 0;
    std::uint32_t target = 0;
};

// A bone owned by the load until its mesh object takes it.
class lws_bone_record_c
{
public:
    explicit lws_bone_record_c(bone_c* _bone) : bone(_bone) {}

    std::unique_ptr<bone_c> bone;
    string_c weight_map_name;
};

// An item owned by the load until the scene takes it; a mesh object also has its bones here.
class lws_object_record_c
{
public:
    lws_object_record_c(null_object_c* _item, geom_object_c* _object, std::uint32_t _layer, const string_c& _layer_name)
        : item(_item), object(_object), layer(_layer), layer_name(_layer_name)
    {
    }

    std::unique_ptr<null_object_c> item;
    // The same item as a mesh object; none for nulls and engine scene objects.
    geom_object_c* object;
    std::uint32_t layer;
    string_c layer_name;
    std::vector<std::unique_ptr<lws_parent_record_c>> bone_parents;
    std::vector<std::unique_ptr<lws_bone_record_c>> bones;
};

class lws_light_record_c
{
public:
    explicit lws_light_record_c(light_c* _light) : light(_light), item(_light) {}

    std::unique_ptr<light_c> light;
    // The light, also once the scene has taken it.
    light_c* item;
    std::unique_ptr<flare_image_desc_c> description;
    std::unique_ptr<flare_c> flare;
    std::uint8_t distortion = 0;
};

namespace
{
constexpr std::uint32_t KIND_OBJECT = 1;
constexpr std::uint32_t KIND_LIGHT = 2;
constexpr std::uint32_t KIND_CAMERA = 3;
constexpr std::uint32_t KIND_BONE = 4;
constexpr std::uint32_t INDEX_MASK = 0x0FFFFFFF;
constexpr float DEGREES = 0.017453292f;

// The packed ring colour of a new flare.
constexpr std::uint32_t FLARE_RING_COLOR = 0x4F140A;
constexpr std::uint32_t FLARE_PLAIN_GLOW_COLOR = 0xFF0000;

bool SameName(const string_c& _a, const string_c& _b)
{
    return _stricmp(_a.c_str(), _b.c_str()) == 0;
}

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

// The state of one load, from the first word to the hand-over.
class lws_v3_load_c
{
public:
    lws_v3_load_c(lws_v3_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
        : reader(_reader), scene(_scene), renderer(_renderer)
    {
    }

    void Run()
    {
        string_c word;
        while (reader.NextToken(word))
            Command(word);
        SetFrameRange();
        RenameLwsDuplicates();
        FinishLwsSceneV3();
    }

private:
    // ---- Commands ----------------------------------------------------------------------------

    void Command(const string_c& _word)
    {
        const char* w = _word.c_str();
        auto is = [w](const char* _command) { return std::strcmp(w, _command) == 0; };

        if (is("FirstFrame") || is("PreviewFirstFrame"))
            first_frame = static_cast<float>(reader.ReadInt());
        else if (is("LastFrame") || is("PreviewLastFrame"))
            last_frame = static_cast<float>(reader.ReadInt());
        else if (is("FrameStep") || is("PreviewFrameStep"))
            frame_step = static_cast<float>(reader.ReadInt());
        else if (is("FramesPerSecond"))
            frame_rate = reader.ReadFloat() * frame_step;
        else if (is("LoadObjectLayer"))
            LoadObjectLayer();
        else if (is("AddNullObject"))
            AddNullObject();
        else if (is("ObjectMotion") && object)
            reader.ReadLwsMotion(object, 9);
        else if (is("PivotPosition") && entity)
            entity->SetPivotPosition(reader.ReadVector());
        else if (is("PivotRotation") && entity)
            entity->SetPivotRotation(reader.ReadAngles());
        else if (is("ParentItem") && parent_record)
            parent_record->parent = reader.ReadHex();
        else if (is("TargetObject") && parent_record)
            parent_record->target = ((static_cast<std::uint32_t>(reader.ReadInt()) - 1u) & INDEX_MASK) | KIND_OBJECT << 28;
        else if (is("TargetItem") && parent_record)
            parent_record->target = reader.ReadHex();
        else if (is("Plugin") && object_record && object_record->object)
            reader.ReadLwsPlugin(object_record->object);
        else if (is("ObjectDissolve") && object)
            reader.ReadLwsValue(object->GetChannel(null_object_c::CHANNEL_TRANSPARENCY), object, 1.0f);
        else if (is("UnaffectedByFog"))
            RemoveObjectFlags(ITEM_FOG);
        else if (is("UnseenByRays"))
            RemoveObjectFlags(ITEM_RAY_TESTABLE);
        else if (is("UnseenByCamera"))
            RemoveObjectFlags(ITEM_DRAWN);
        else if (is("ShadowOptions") && object)
        {
            if (reader.ReadInt() & 2)
                object->AddFlags(ITEM_SHADOW_CASTING);
        }
        else if (is("AddBone"))
        {
            bone = nullptr;
            bone_record = nullptr;
            entity = nullptr;
            parent_record = nullptr;
        }
        else if (is("BoneName") && object_record)
            BoneName();
        else if (is("BoneRestPosition") && bone)
            bone->SetRestPosition(reader.ReadVector());
        else if (is("BoneRestDirection") && bone)
            bone->SetRestRotation(reader.ReadAngles());
        else if (is("BoneRestLength") && bone)
        {
            const float length = reader.ReadFloat();
            bone->SetRestLength(length > 0.0f ? length : 0.0f);
        }
        else if (is("BoneWeightMapName") && bone_record)
            reader.ReadLine(bone_record->weight_map_name);
        else if (is("BoneMotion") && bone)
            reader.ReadLwsMotion(bone, 9);
        else if (is("AmbientColor"))
            scene->SetAmbientColor(reader.ReadVector());
        else if (is("AmbientIntensity"))
            SceneValue(scene_c::CHANNEL_AMBIENT_INTENSITY);
        else if (is("GlobalLightIntensity"))
            SceneValue(scene_c::CHANNEL_GLOBAL_LIGHT_INTENSITY);
        else if (is("GlobalFlareIntensity"))
            SceneValue(scene_c::CHANNEL_GLOBAL_FLARE_INTENSITY);
        else if (is("EnableLensFlares"))
            flares_enabled = reader.ReadInt() != 0;
        else if (is("AddLight"))
        {
            light = nullptr;
            light_record = nullptr;
            entity = nullptr;
            parent_record = nullptr;
        }
        else if (is("LightName"))
            LightName();
        else if (light && LightCommand(w))
        {
        }
        else if (light_record && FlareCommand(w))
        {
        }
        else if (is("AddCamera"))
        {
            camera = nullptr;
            entity = nullptr;
            parent_record = nullptr;
        }
        else if (is("CameraName"))
            CameraName();
        else if (is("CameraMotion") && camera)
            reader.ReadLwsMotion(camera, 6);
        else if (is("ZoomFactor") && camera)
            reader.ReadLwsValue(camera->GetChannel(camera_c::CHANNEL_ZOOM), camera, 1.0f);
        else if (is("BackdropColor"))
            scene->SetBackgroundColor(reader.ReadVector());
        else if (is("FogType"))
        {
            if (reader.ReadInt() != 0)
                scene->SetFlags(ITEM_SCENE_FOG, true);
        }
        else if (is("FogMinDistance"))
            SceneValue(scene_c::CHANNEL_FOG_START);
        else if (is("FogMaxDistance"))
            SceneValue(scene_c::CHANNEL_FOG_END);
        else if (is("FogColor"))
            scene->GetFog().color = reader.ReadVector();
        else if (is("BackdropFog"))
        {
            if (reader.ReadInt() != 0)
                scene->GetFog().color = scene->GetBackgroundColor();
        }
        else if (is("BGImage"))
            scene->SetBackgroundImage(ImageName().c_str(), false);
        else if (is("FGImage"))
            scene->SetForegroundImage(ImageName().c_str(), false);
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
        else if (is("CurrentCamera"))
            current_camera_index = reader.ReadInt();
        else if (is("//"))
            ParameterLine();
    }

    // The commands of the current light; false for a word that is none of them.
    bool LightCommand(const char* _word)
    {
        auto is = [_word](const char* _command) { return std::strcmp(_word, _command) == 0; };
        if (is("LightMotion"))
            reader.ReadLwsMotion(light, 6);
        else if (is("LightColor"))
            reader.ReadLwsColorValue(light->GetChannel(light_c::CHANNEL_COLOR), light);
        else if (is("LightIntensity"))
            reader.ReadLwsValue(light->GetChannel(light_c::CHANNEL_INTENSITY), light, 1.0f);
        else if (is("AffectDiffuse"))
        {
            if (reader.ReadInt() == 0)
                light->ClearFlags(LIGHT_DIFFUSE);
        }
        else if (is("AffectSpecular"))
        {
            if (reader.ReadInt() == 0)
                light->ClearFlags(LIGHT_SPECULAR);
        }
        else if (is("LightType"))
        {
            const int type = reader.ReadInt();
            light->SetTypeBits(type == 1 ? LIGHT_POINT : type == 2 ? LIGHT_SPOT : LIGHT_DIRECTIONAL);
        }
        else if (is("LightFalloffType"))
        {
            const int type = reader.ReadInt();
            light->SetType(type == 2 ? std::uint32_t{LIGHT_INVERSE_DISTANCE} : type == 3 ? std::uint32_t{LIGHT_INVERSE_SQUARE} : 0u);
        }
        else if (is("LightRange") && light->HasFalloff())
            reader.ReadLwsValue(light->GetChannel(light_c::CHANNEL_PARAMETER), light, 1.0f);
        else if (is("LightConeAngle"))
            reader.ReadLwsValue(light->GetChannel(light_c::CHANNEL_CONE_ANGLE), light, DEGREES);
        else if (is("LightEdgeAngle"))
            reader.ReadLwsValue(light->GetChannel(light_c::CHANNEL_EDGE_ANGLE), light, DEGREES);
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
            light->SetShadowColor(reader.ReadVector());
        else
            return false;
        return true;
    }

    // The lens-flare commands of the current light record; false for a word that is none of them
    // or whose flare or description is missing.
    bool FlareCommand(const char* _word)
    {
        auto is = [_word](const char* _command) { return std::strcmp(_word, _command) == 0; };
        flare_c* flare = light_record->flare.get();
        flare_image_desc_c* description = light_record->description.get();
        if (flare)
        {
            if (is("FlareIntensity"))
            {
                reader.ReadLwsValue(flare->GetChannel(flare_c::CHANNEL_INTENSITY), flare, 1.0f);
                return true;
            }
            if (is("FlareNominalDistance"))
            {
                flare->SetNominalDistance(reader.ReadFloat());
                return true;
            }
            if (is("FlareDissolve"))
            {
                reader.ReadLwsValue(flare->GetChannel(null_object_c::CHANNEL_TRANSPARENCY), flare, 1.0f);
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
                reader.ReadLwsValue(flare->GetChannel(entity_c::CHANNEL_ROTATION + 2), flare, -1.0f);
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
            description->ringColor = reader.ReadVector();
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

    void LensFlare()
    {
        auto description = std::make_unique<flare_image_desc_c>();
        const vector3_c& color = light->GetColor();
        description->color = color;
        description->glowColor = color;
        description->ringColor = Unpacked(FLARE_RING_COLOR);
        string_c name = light->GetName();
        name += ":Flare";
        light_record->flare = std::make_unique<flare_c>(name.c_str(), renderer);
        light_record->description = std::move(description);
    }

    void LensFlareOptions(flare_image_desc_c& _description, flare_c& _flare)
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

    void RemoveObjectFlags(std::uint32_t _flags)
    {
        if (reader.ReadInt() != 0 && object)
            object->RemoveFlags(_flags);
    }

    void SceneValue(std::uint32_t _channel)
    {
        reader.ReadLwsValue(scene->GetChannel(_channel), scene, 1.0f);
    }

    // A background or foreground clip's file name, with its directory part kept relative to the
    // scene's directory.
    string_c ImageName()
    {
        string_c name = reader.ReadLwsClip();
        SlashesToBackslashes(name);
        return name;
    }

    // ---- Items -----------------------------------------------------------------------------------

    void LoadObjectLayer()
    {
        const std::uint32_t layer = static_cast<std::uint32_t>(reader.ReadInt()) - 1u;
        string_c path;
        reader.ReadLine(path);
        SlashesToBackslashes(path);
        // Scenes name objects by the paths of the machine they were made on; the object is
        // looked for by its bare name beside the scene.
        ifs_file_c file(StripPath(path.c_str()).c_str());
        string_c layer_name;
        ReadObjectLayerName(layer_name, file, layer);
        geom_object_c* read = geom_object_c::Read(file, renderer, layer);
        if (!read)
            throw file_error_c(file.GetName().c_str(), "Unknown file format!");
        AddObjectRecord(std::make_unique<lws_object_record_c>(read, read, layer, layer_name));
    }

    void AddNullObject()
    {
        const string_c name = ReadName();
        null_object_c* item = CreatePluginObject(name, renderer);
        if (!item)
            item = new null_object_c(name.c_str());
        AddObjectRecord(std::make_unique<lws_object_record_c>(item, nullptr, 0, string_c()));
    }

    void AddObjectRecord(std::unique_ptr<lws_object_record_c> _record)
    {
        object_record = _record.get();
        object = _record->item.get();
        objects.push_back(std::move(_record));
        AddParentRecord(object);
    }

    // The item's links, read into the record until the next item; the item becomes current.
    void AddParentRecord(entity_c* _entity)
    {
        parent_records.push_back(std::make_unique<lws_parent_record_c>(_entity));
        parent_record = parent_records.back().get();
        entity = _entity;
    }

    // The rest of the line: the name of a new item.
    string_c ReadName()
    {
        string_c name;
        reader.ReadLine(name);
        return name;
    }

    void BoneName()
    {
        const string_c name = ReadName();
        object_record->bones.push_back(std::make_unique<lws_bone_record_c>(new bone_c(name.c_str())));
        bone_record = object_record->bones.back().get();
        bone = bone_record->bone.get();
        object_record->bone_parents.push_back(std::make_unique<lws_parent_record_c>(bone));
        parent_record = object_record->bone_parents.back().get();
        entity = bone;
    }

    void LightName()
    {
        const string_c name = ReadName();
        lights.push_back(std::make_unique<lws_light_record_c>(new light_c(name.c_str())));
        light_record = lights.back().get();
        light = light_record->light.get();
        AddParentRecord(light);
    }

    void CameraName()
    {
        const string_c name = ReadName();
        cameras.push_back(std::make_unique<camera_c>(name.c_str()));
        camera = cameras.back().get();
        AddParentRecord(camera);
    }

    // A "//" line: a parameter-script record for the scene (under the camera) or the current
    // object; lines under lights and bones have no reader.
    void ParameterLine()
    {
        string_c line;
        reader.ReadLine(line);
        if (!entity)
            return;
        const script_record_c record(line.c_str());
        const string_c* owner_name = nullptr;
        bool known = true;
        if (entity == camera)
        {
            known = scene->ReadParameters(record);
            owner_name = &camera->GetName();
        }
        else if (entity == object)
        {
            known = object->ReadParameters(record);
            owner_name = &object->GetName();
        }
        if (!known && renderer)
            renderer->AddMessage(string_c::Format("[%s] [%s] [%s] Unknown command!", scene->GetName().c_str(),
                                                  owner_name->c_str(), line.c_str())
                                     .c_str());
    }

    // ---- Finishing -------------------------------------------------------------------------------

    void SetFrameRange()
    {
        // A rate that is not a positive number gives no range rather than one of infinities.
        if (!(frame_rate > 0.0f))
            return;
        *scene->GetChannel(scene_c::CHANNEL_FIRST_FRAME) = first_frame / frame_rate;
        *scene->GetChannel(scene_c::CHANNEL_LAST_FRAME) = last_frame / frame_rate;
    }

    template <class T> static void AppendSuffix(T& _item, unsigned _number)
    {
        string_c name = _item.GetName();
        AppendNumberSuffix(name, _number);
        _item.SetName(name.c_str());
    }

    // Numbers every later namesake of each item " (2)", " (3)"...; the item itself then gets
    // " (1)". _rename applies a suffix to the item at an index.
    template <class GetName, class Rename>
    static void NumberDuplicates(std::size_t _count, GetName _get_name, Rename _rename)
    {
        for (std::size_t i = 0; i < _count; ++i)
        {
            const string_c name = _get_name(i);
            unsigned number = 1;
            for (std::size_t j = i + 1; j < _count; ++j)
                if (SameName(_get_name(j), name))
                    _rename(j, ++number);
            if (number > 1)
                _rename(i, 1u);
        }
    }

    void RenameLwsDuplicates()
    {
        NumberDuplicates(
            cameras.size(), [this](std::size_t _i) { return cameras[_i]->GetName(); },
            [this](std::size_t _i, unsigned _n) { AppendSuffix(*cameras[_i], _n); });
        NumberDuplicates(
            lights.size(), [this](std::size_t _i) { return lights[_i]->light->GetName(); },
            [this](std::size_t _i, unsigned _n)
            {
                AppendSuffix(*lights[_i]->light, _n);
                if (lights[_i]->flare)
                    AppendSuffix(*lights[_i]->flare, _n);
            });

        // Layers of one object file loaded under one name are told apart by their layer names.
        auto add_layer_name = [](lws_object_record_c& _record)
        {
            string_c name = _record.item->GetName();
            name += ":";
            name += _record.layer_name;
            _record.item->SetName(name.c_str());
        };
        for (std::size_t i = 0; i < objects.size(); ++i)
        {
            lws_object_record_c& record = *objects[i];
            const string_c name = record.item->GetName();
            bool renamed = false;
            for (std::size_t j = i + 1; j < objects.size(); ++j)
                if (SameName(objects[j]->item->GetName(), name) && objects[j]->layer != record.layer)
                {
                    add_layer_name(*objects[j]);
                    renamed = true;
                }
            if (!renamed)
                continue;
            for (std::size_t j = i + 1; j < objects.size(); ++j)
                if (SameName(objects[j]->item->GetName(), name) && objects[j]->layer == record.layer)
                    add_layer_name(*objects[j]);
            add_layer_name(record);
        }
        NumberDuplicates(
            objects.size(), [this](std::size_t _i) { return objects[_i]->item->GetName(); },
            [this](std::size_t _i, unsigned _n) { AppendSuffix(*objects[_i]->item, _n); });
    }

    [[noreturn]] void ThrowNotFound() const
    {
        throw file_error_c(reader.GetFileName().c_str(), "Could not find item!");
    }

    // The entity an item identifier names; the load fails when there is none. A bone counts only
    // when its object is a mesh object, since the bones of any other item end in no scene.
    entity_c* ResolveLwsItem(std::uint32_t _id) const
    {
        const std::uint32_t kind = _id >> 28;
        const std::uint32_t index = _id & INDEX_MASK;
        switch (kind)
        {
        case KIND_OBJECT:
            if (index < objects.size())
                return objects[index]->item.get();
            break;
        case KIND_LIGHT:
            if (index < lights.size())
                return lights[index]->light.get();
            break;
        case KIND_CAMERA:
            if (index < cameras.size())
                return cameras[index].get();
            break;
        case KIND_BONE:
        {
            const std::uint32_t object_index = _id & 0xFFFF;
            const std::uint32_t bone_index = (_id >> 16) & 0xFFF;
            if (object_index < objects.size() && objects[object_index]->object &&
                bone_index < objects[object_index]->bones.size())
                return objects[object_index]->bones[bone_index]->bone.get();
            break;
        }
        default:
            break;
        }
        ThrowNotFound();
    }

    struct link_c
    {
        entity_c* entity;
        entity_c* parent;
        entity_c* target;
    };

    void FinishLwsSceneV3()
    {
        // Everything that can fail runs before the first item is handed over, so that a load that
        // throws leaves the scene without any of them.
        std::vector<link_c> links;
        for (const auto& record : parent_records)
            links.push_back({record->entity, record->parent ? ResolveLwsItem(record->parent) : nullptr,
                             record->target ? ResolveLwsItem(record->target) : nullptr});
        std::vector<std::pair<geom_object_c*, link_c>> bone_links;
        for (const auto& record : objects)
        {
            if (!record->object)
                continue;
            for (const auto& bone_parent : record->bone_parents)
            {
                if (!bone_parent->parent)
                    continue;
                entity_c* parent = ResolveLwsItem(bone_parent->parent);
                // Only another bone of the same object can be a bone's parent; a link to the
                // object itself or to anything else leaves the bone a root of its skeleton.
                bone_c* parent_bone = nullptr;
                for (const auto& bone_record : record->bones)
                    if (bone_record->bone.get() == parent)
                        parent_bone = bone_record->bone.get();
                bone_links.push_back({record->object, {bone_parent->entity, parent_bone, nullptr}});
            }
        }
        for (const auto& record : lights)
            if (record->description && record->flare)
                PrepareFlare(*record);

        // The hand-over.
        for (std::size_t i = 0; i < cameras.size(); ++i)
        {
            camera_c* added = scene->AddCamera(cameras[i].release());
            if (static_cast<std::int64_t>(i) == current_camera_index)
                scene->SetCurrentCamera(added);
        }
        for (const auto& record : lights)
            scene->AddLight(record->light.release());
        for (const auto& record : objects)
            scene->AddItem(record->item.release());
        for (const auto& record : objects)
        {
            if (!record->object)
                continue;
            for (const auto& bone_record : record->bones)
            {
                bone_c* added = record->object->AddBone(bone_record->bone.release());
                added->SetWeightMapName(bone_record->weight_map_name.c_str());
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
        for (const link_c& link : links)
        {
            if (link.parent)
                scene->SetParent(link.entity, link.parent);
            if (link.target)
                scene->SetTarget(link.entity, link.target);
        }
        for (const auto& [object, link] : bone_links)
            if (link.parent)
                object->SetBoneParent(static_cast<bone_c*>(link.entity), static_cast<bone_c*>(link.parent));
    }

    void PrepareFlare(lws_light_record_c& _record)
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
        const bool ring = PackColorRgbInt(description.ringColor.x, description.ringColor.y, description.ringColor.z) != 0 &&
                          description.ringRadius != 0.0f && description.ringWidth != 0.0f;
        const bool stars2 = description.star2Count != 0 && description.star2Length != 0.0f;
        flare->SetFlareMap(description, ring || stars || stars2 || random_streaks ? 256 : 64);
    }

    lws_v3_reader_c& reader;
    scene_c* scene;
    renderer_c* renderer;

    std::vector<std::unique_ptr<camera_c>> cameras;
    std::vector<std::unique_ptr<lws_light_record_c>> lights;
    std::vector<std::unique_ptr<lws_object_record_c>> objects;
    std::vector<std::unique_ptr<lws_parent_record_c>> parent_records;

    null_object_c* object = nullptr;
    lws_object_record_c* object_record = nullptr;
    lws_parent_record_c* parent_record = nullptr;
    bone_c* bone = nullptr;
    lws_bone_record_c* bone_record = nullptr;
    light_c* light = nullptr;
    lws_light_record_c* light_record = nullptr;
    camera_c* camera = nullptr;
    entity_c* entity = nullptr;
    std::int64_t current_camera_index = 0;
    bool flares_enabled = true;
    float first_frame = 0.0f;
    float last_frame = 0.0f;
    float frame_step = 1.0f;
    float frame_rate = 30.0f;
};
} // namespace

bool IsLwsV3File(const ifs_file_c& _file)
{
    const std::uint8_t* data = _file.GetData();
    const std::uint32_t size = _file.GetSize();
    if (!data)
        return false;
    if (size >= 6 && std::memcmp(data, "LWSC\n3", 6) == 0)
        return true;
    return size >= 7 && std::memcmp(data, "LWSC\r\n3", 7) == 0;
}

void LoadLwsSceneV3(lws_v3_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
{
    lws_v3_load_c load(_reader, _scene, _renderer);
    load.Run();
}
