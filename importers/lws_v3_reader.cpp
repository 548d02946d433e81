// The third-generation LightWave scene reader: its own commands, its item identifiers, parameter
// lines and the layer names of its duplicate-name pass. The rest of a load is shared with the first
// generation.
#include "importers/lws_v3_reader.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/flare.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "image/flare_desc.h"
#include "importers/importer_common.h"
#include "importers/lws_scene_load.h"
#include "importers/object_layer_name.h"
#include "importers/plugin_object.h"
#include "platform/win/win_string.h"

namespace
{
// The kind sits in the top four bits of a 32-bit item identifier, so 0x20000003 is kind 2, a
// light, with index 3. ResolveLwsItem takes identifiers apart by these values, and the
// TargetObject command builds one from them.
constexpr std::uint32_t KIND_OBJECT = 1;
constexpr std::uint32_t KIND_LIGHT = 2;
constexpr std::uint32_t KIND_CAMERA = 3;
constexpr std::uint32_t KIND_BONE = 4;
constexpr std::uint32_t INDEX_MASK = 0x0FFFFFFF;
// Radians in one degree, passed as the scale when an angle is read: 45 in the file becomes about
// 0.785 in the light's channel.
constexpr float DEGREES = 0.017453292f;

// Fills in what the shared loader leaves to each generation: the command table, the value, motion
// and colour readers, the duplicate-name pass, the resolving of links and the handing over of
// cameras. Commands work on the current item through the inherited pointers (entity, object,
// light, camera and their records), so the order of lines in the scene decides which item a line
// changes. Link commands only store identifiers in the parent record; ResolveReference and
// ResolveBoneReference turn them into pointers.
class lws_v3_load_c : public lws_scene_load_c
{
public:
    // The same reader is kept twice: the base class uses it for plain tokens, and reader3 keeps
    // its full type for the block readers. Both are references, so the reader has to outlive the
    // load.
    lws_v3_load_c(lws_v3_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
        : lws_scene_load_c(_reader, _scene, _renderer), reader3(_reader)
    {
    }

    static std::vector<std::string_view> CommandWords();

private:
    // ---- Commands ----------------------------------------------------------------------------

    bool Command(const char* _word) override;

    void ReadValue(float* _field, graph_c* _owner, float _scale) override
    {
        // The count of envelopes made is dropped. No frame rate is passed, unlike in the first
        // generation, whose key times are in frames.
        reader3.ReadLwsValue(_field, _owner, _scale);
    }

    void ReadMotion(entity_c* _entity, std::uint32_t _channels) override
    {
        reader3.ReadLwsMotion(_entity, _channels);
    }

    // The three numbers are used as they stand; the first generation has to unpack integers here.
    vector3_c ReadColor() override { return reader.ReadVector(); }

    // A background or foreground clip's file name, with its directory part kept relative to the
    // scene's directory.
    string_c ImageName()
    {
        string_c name = reader3.ReadLwsClip();
        SlashesToBackslashes(name);
        return name;
    }

    // ---- Items -----------------------------------------------------------------------------------

    void LoadObjectLayer()
    {
        // Layers are counted from 1 in the scene and from 0 in the engine, so a written 3 becomes
        // 2. The number has to be read before ReadLine takes the rest of the line as the path.
        const std::uint32_t layer = static_cast<std::uint32_t>(reader.ReadInt()) - 1u;
        string_c path;
        reader.ReadLine(path);
        SlashesToBackslashes(path);
        // Scenes name objects by the paths of the machine they were made on; the object is
        // looked for by its bare name beside the scene.
        ifs_file_c file(StripPath(path.c_str()).c_str());
        // The layer's name is kept in the object's record because RenameLwsDuplicates needs it
        // once all the objects are known.
        string_c layer_name;
        ReadObjectLayerName(layer_name, file, layer);
        geom_object_c* read = geom_object_c::Read(file, renderer, layer);
        // Nothing has been recorded at this point, so an unreadable object ends the load without
        // leaving a half-filled record behind.
        if (!read)
            throw file_error_c(file.GetName().c_str(), "Unknown file format!");
        // The mesh is passed twice, as the item and as the record's mesh object. Null objects
        // leave the second one empty, and that is how Plugin and ResolveLwsItem tell the two
        // apart.
        AddObjectRecord(std::make_unique<lws_object_record_c>(read, read, layer, layer_name));
    }

    void AddNullObject()
    {
        const string_c name = ReadName();
        // CreatePluginObject has the first say on the name; only when it returns null does the
        // name become a plain null object.
        null_object_c* item = CreatePluginObject(name, renderer);
        if (!item)
            item = new null_object_c(name.c_str());
        AddObjectRecord(std::make_unique<lws_object_record_c>(item, nullptr, 0, string_c()));
    }

    void CameraName()
    {
        const string_c name = ReadName();
        // The vector owns the camera until AddCameras releases it. The raw pointer taken below
        // stays good when the vector grows, since only the owning pointers move and not the
        // cameras.
        cameras.push_back(std::make_unique<camera_c>(name.c_str()));
        camera = cameras.back().get();
        AddParentRecord(camera);
    }

    // A "//" line: a parameter-script record for the scene (under the camera) or the current
    // object; lines under lights and bones have no reader.
    void ParameterLine()
    {
        // The line is read before the check for a current entity, so its text is used up even when
        // there is nothing to apply it to.
        string_c line;
        reader.ReadLine(line);
        if (!entity)
            return;
        const script_record_c record(line.c_str());
        const string_c* owner_name = nullptr;
        // Starting as true keeps a line under a light or bone silent, and so owner_name, which is
        // still null there, is not used in the message.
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
        // An unknown parameter does not stop the load; it is only reported, and without a renderer
        // it passes unreported.
        if (!known && renderer)
            renderer->AddMessage(string_c::Format("[%s] [%s] [%s] Unknown command!", scene->GetName().c_str(),
                                                  owner_name->c_str(), line.c_str())
                                     .c_str());
    }

    // ---- Finishing -------------------------------------------------------------------------------

    void RenameDuplicates() override { RenameLwsDuplicates(); }

    // Layer names have to be added before NumberObjects runs, so that numbers go only to objects
    // that still share a name afterwards.
    void RenameLwsDuplicates()
    {
        NumberDuplicates(
            cameras.size(), [this](std::size_t _i) { return cameras[_i]->GetName(); },
            [this](std::size_t _i, unsigned _n) { AppendSuffix(*cameras[_i], _n); });
        NumberLights();

        // Layers of one object file loaded under one name are told apart by their layer names.
        auto add_layer_name = [](lws_object_record_c& _record)
        {
            // An object "Wing" with layer name "Flap" becomes "Wing:Flap".
            string_c name = _record.item->GetName();
            name += ":";
            name += _record.layer_name;
            _record.item->SetName(name.c_str());
        };
        // Take three objects named "A" on layers 0, 1 and 0, where the layers are called "Body"
        // and "Arm". The first inner loop makes the second object "A:Arm", the next one makes the
        // third "A:Body", and the first object then becomes "A:Body" too. The two that are still
        // equal are left to NumberObjects.
        for (std::size_t i = 0; i < objects.size(); ++i)
        {
            lws_object_record_c& record = *objects[i];
            // This has to be a copy of the name as it was before the pass, since both inner loops
            // compare against it.
            const string_c name = record.item->GetName();
            bool renamed = false;
            for (std::size_t j = i + 1; j < objects.size(); ++j)
                if (SameName(objects[j]->item->GetName(), name) && objects[j]->layer != record.layer)
                {
                    add_layer_name(*objects[j]);
                    renamed = true;
                }
            // Objects that share both name and layer gain nothing from a layer name, so without a
            // differing layer they keep their names for NumberObjects.
            if (!renamed)
                continue;
            // Needs its own loop because only after the first one is it known whether any layer
            // differs. Without it, further copies of this record's layer would keep the bare name.
            for (std::size_t j = i + 1; j < objects.size(); ++j)
                if (SameName(objects[j]->item->GetName(), name) && objects[j]->layer == record.layer)
                    add_layer_name(*objects[j]);
            add_layer_name(record);
        }
        NumberObjects();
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
            // Indices count from 0 in the order the items were added, so 0x10000002 is the third
            // object. An index out of range falls through to the failure at the end.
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
            // A bone identifier holds two indices: the object in the low 16 bits and the bone in
            // the 12 bits above them. 0x40020001 is bone 2 of object 1, both counted from 0.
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
        // No return follows, so Fail has to leave by throwing.
        Fail("Could not find item!");
    }

    entity_c* ResolveReference(std::uint32_t _id) const override
    {
        // Zero means no link. It cannot clash with a real item, since the kinds start at 1 and
        // make each valid identifier nonzero.
        return _id ? ResolveLwsItem(_id) : nullptr;
    }

    bone_c* ResolveBoneReference(const lws_object_record_c& _record, std::uint32_t _id) const override
    {
        if (!_id)
            return nullptr;
        // The identifier is resolved in full before the bones are compared, so one that names no
        // item fails the load, while one that names an item other than these bones only yields
        // null.
        entity_c* parent = ResolveLwsItem(_id);
        // Only another bone of the same object can be a bone's parent; a link to the object itself
        // or to anything else leaves the bone a root of its skeleton.
        for (const auto& other : _record.bones)
            if (other->bone.get() == parent)
                return other->bone.get();
        return nullptr;
    }

    void AddCameras() override
    {
        for (std::size_t i = 0; i < cameras.size(); ++i)
        {
            // Ownership passes to the scene here, so the pointer that AddCamera returns is the one
            // used to make the camera current.
            camera_c* added = scene->AddCamera(cameras[i].release());
            // The comparison is signed, so a negative index matches no camera. With an index
            // outside the list, SetCurrentCamera is not called at all.
            if (static_cast<std::int64_t>(i) == current_camera_index)
                scene->SetCurrentCamera(added);
        }
    }

    static const command_c<lws_v3_load_c> commands[];

    lws_v3_reader_c& reader3;
    std::vector<std::unique_ptr<camera_c>> cameras;
    // Kept as a number because CurrentCamera can be read before the camera it means exists.
    // Without that command the first camera is chosen.
    std::int64_t current_camera_index = 0;
};

// The third generation's own commands; a word is matched whole and with its case, as in the shared
// table.
const lws_scene_load_c::command_c<lws_v3_load_c> lws_v3_load_c::commands[] = {
    // Items and their links.
    {"LoadObjectLayer", NEEDS_NOTHING, [](lws_v3_load_c& _load) { _load.LoadObjectLayer(); }},
    {"AddNullObject", NEEDS_NOTHING, [](lws_v3_load_c& _load) { _load.AddNullObject(); }},
    {"PivotPosition", NEEDS_ENTITY,
     [](lws_v3_load_c& _load) { _load.entity->SetPivotPosition(_load.reader.ReadVector()); }},
    {"ParentItem", NEEDS_PARENT_RECORD,
     [](lws_v3_load_c& _load) { _load.parent_record->parent = _load.reader.ReadHex(); }},
    {"TargetObject", NEEDS_PARENT_RECORD,
     [](lws_v3_load_c& _load)
     {
         // Unlike TargetItem, this command gives a decimal object number counted from 1, and it is
         // turned into an identifier so that both resolve alike: 3 becomes 0x10000002. The mask
         // keeps the index out of the kind bits.
         _load.parent_record->target =
             ((static_cast<std::uint32_t>(_load.reader.ReadInt()) - 1u) & INDEX_MASK) | KIND_OBJECT << 28;
     }},
    {"TargetItem", NEEDS_PARENT_RECORD,
     [](lws_v3_load_c& _load) { _load.parent_record->target = _load.reader.ReadHex(); }},
    {"Plugin", NEEDS_OBJECT_RECORD,
     [](lws_v3_load_c& _load)
     {
         // Null objects have no meshes to take morph weights, so the block reader is not called
         // for them.
         if (_load.object_record->object)
             _load.reader3.ReadLwsPlugin(_load.object_record->object);
     }},
    {"ObjectDissolve", NEEDS_OBJECT,
     [](lws_v3_load_c& _load)
     {
         _load.reader3.ReadLwsValue(_load.object->GetChannel(null_object_c::CHANNEL_TRANSPARENCY),
                                    _load.object, 1.0f);
     }},
    {"BoneWeightMapName", NEEDS_BONE_RECORD,
     [](lws_v3_load_c& _load) { _load.reader.ReadLine(_load.bone_record->weight_map_name); }},

    // The scene's light.
    {"AmbientIntensity", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_AMBIENT_INTENSITY); }},
    {"GlobalLightIntensity", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_GLOBAL_LIGHT_INTENSITY); }},
    {"EnableLensFlares", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.flares_enabled = _load.reader.ReadInt() != 0; }},

    // The current light.
    {"LightColor", NEEDS_LIGHT,
     [](lws_v3_load_c& _load)
     { _load.reader3.ReadLwsColorValue(_load.light->GetChannel(light_c::CHANNEL_COLOR), _load.light); }},
    {"LightIntensity", NEEDS_LIGHT,
     [](lws_v3_load_c& _load)
     { _load.reader3.ReadLwsValue(_load.light->GetChannel(light_c::CHANNEL_INTENSITY), _load.light, 1.0f); }},
    {"AffectDiffuse", NEEDS_LIGHT,
     [](lws_v3_load_c& _load)
     {
         // Only a zero has an effect; any other number leaves the flag as it is. The sense is the
         // reverse of the first generation's NoDiffuse, where a nonzero number clears it.
         if (_load.reader.ReadInt() == 0)
             _load.light->ClearFlags(LIGHT_DIFFUSE);
     }},
    {"AffectSpecular", NEEDS_LIGHT,
     [](lws_v3_load_c& _load)
     {
         if (_load.reader.ReadInt() == 0)
             _load.light->ClearFlags(LIGHT_SPECULAR);
     }},
    {"LightFalloffType", NEEDS_LIGHT,
     [](lws_v3_load_c& _load)
     {
         const int type = _load.reader.ReadInt();
         // Types 2 and 3 have engine counterparts; any other number, 0 and 1 included, sets type
         // 0.
         _load.light->SetType(type == 2   ? std::uint32_t{LIGHT_INVERSE_DISTANCE}
                              : type == 3 ? std::uint32_t{LIGHT_INVERSE_SQUARE}
                                          : 0u);
     }},
    {"LightRange", NEEDS_LIGHT,
     [](lws_v3_load_c& _load)
     {
         // The light is tested as it stands when this line is met, so a LightFalloffType line
         // takes effect here only if it came earlier.
         if (_load.light->HasFalloff())
             _load.reader3.ReadLwsValue(_load.light->GetChannel(light_c::CHANNEL_PARAMETER), _load.light,
                                        1.0f);
     }},
    {"LightConeAngle", NEEDS_LIGHT,
     [](lws_v3_load_c& _load) {
         _load.reader3.ReadLwsValue(_load.light->GetChannel(light_c::CHANNEL_CONE_ANGLE), _load.light,
                                    DEGREES);
     }},
    {"LightEdgeAngle", NEEDS_LIGHT,
     [](lws_v3_load_c& _load) {
         _load.reader3.ReadLwsValue(_load.light->GetChannel(light_c::CHANNEL_EDGE_ANGLE), _load.light,
                                    DEGREES);
     }},

    // The cameras.
    {"AddCamera", NEEDS_NOTHING,
     [](lws_v3_load_c& _load)
     {
         // The camera itself is made only at CameraName. Clearing these pointers keeps lines in
         // between from changing the item that was current before.
         _load.camera = nullptr;
         _load.entity = nullptr;
         _load.parent_record = nullptr;
     }},
    {"CameraName", NEEDS_NOTHING, [](lws_v3_load_c& _load) { _load.CameraName(); }},
    {"CurrentCamera", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.current_camera_index = _load.reader.ReadInt(); }},

    // The scene's fog, backdrop and parameter lines.
    {"FogMinDistance", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_FOG_START); }},
    {"FogMaxDistance", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_FOG_END); }},
    {"BGImage", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.scene->SetBackgroundImage(_load.ImageName().c_str(), false); }},
    {"FGImage", NEEDS_NOTHING,
     [](lws_v3_load_c& _load) { _load.scene->SetForegroundImage(_load.ImageName().c_str(), false); }},
    {"//", NEEDS_NOTHING, [](lws_v3_load_c& _load) { _load.ParameterLine(); }},
};

bool lws_v3_load_c::Command(const char* _word)
{
    // The class declares the table without a bound, so its length is known only after the
    // definition above; this function and CommandWords have to stay below it.
    return RunCommand(commands, *this, _word);
}

std::vector<std::string_view> lws_v3_load_c::CommandWords()
{
    return KeywordsOf(commands);
}
} // namespace

bool IsLwsV3File(const ifs_file_c& _file)
{
    // The version is compared as the character '3', not as the number 3.
    return IsLwsFile(_file, '3');
}

void LoadLwsSceneV3(lws_v3_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
{
    // The load lives on the stack, so if Run throws, the cameras it still owns are freed with it.
    lws_v3_load_c load(_reader, _scene, _renderer);
    load.Run();
}

std::vector<std::string_view> LwsV3CommandWords()
{
    // The loader class is local to this source file, so this function is how other code gets at
    // its command words.
    return lws_v3_load_c::CommandWords();
}
