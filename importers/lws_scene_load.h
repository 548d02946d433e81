// What the LightWave scene readers of both generations share: the working records of the items a
// load makes, the load state that commands change, the commands whose words and effects the two
// generations have in common, the duplicate-name numbering and the hand-over of everything to the
// scene. A generation adds its own command words and the way it reads values, motions and colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/maths.h"
#include "base/string.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/flare.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "image/flare_desc.h"
#include "importers/keyword_table.h"
#include "importers/lws_scanner.h"

class entity_c;
class geom_object_c;
class graph_c;
class renderer_c;
class scene_c;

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
    lws_object_record_c(null_object_c* _item, geom_object_c* _object, std::uint32_t _layer,
                        const string_c& _layer_name)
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

// The state of one load, from the first word to the hand-over.
class lws_scene_load_c
{
public:
    lws_scene_load_c(lws_token_reader_c& _reader, scene_c* _scene, renderer_c* _renderer);
    virtual ~lws_scene_load_c();

    lws_scene_load_c(const lws_scene_load_c&) = delete;
    lws_scene_load_c& operator=(const lws_scene_load_c&) = delete;

    // Every word of the file, then the frame range, the duplicate names and the hand-over.
    void Run();

    // The words of the commands both generations have.
    static std::vector<std::string_view> SharedCommandWords();

protected:
    // What a command is about: while that is missing the command does nothing.
    enum needs_e : std::uint8_t
    {
        NEEDS_NOTHING,
        NEEDS_OBJECT,
        // The current object's record, which takes its bones.
        NEEDS_OBJECT_RECORD,
        NEEDS_ENTITY,
        // The links of the current item.
        NEEDS_PARENT_RECORD,
        NEEDS_BONE,
        NEEDS_BONE_RECORD,
        NEEDS_LIGHT,
        // The current light's flare.
        NEEDS_FLARE,
        // The description the current light's flare is painted from.
        NEEDS_FLARE_IMAGE,
        NEEDS_CAMERA,
    };
    // One command word of a table and what it does to a load of type load_t. A word stands in one
    // table only: the shared one or its generation's.
    template <class load_t> struct command_c
    {
        std::string_view word;
        needs_e needs;
        void (*run)(load_t& _load);
    };

    // An item's resolved links.
    struct link_c
    {
        entity_c* entity;
        entity_c* parent;
        entity_c* target;
    };
    using bone_link_c = std::pair<geom_object_c*, link_c>;

    // The generation's own command words (through RunCommand on its table); false for a word that
    // is none of them.
    virtual bool Command(const char* _word) = 0;
    // A number or an envelope into *_field times _scale, an envelope attached to _owner.
    virtual void ReadValue(float* _field, graph_c* _owner, float _scale) = 0;
    // The motion of an entity whose first _channels channels are used.
    virtual void ReadMotion(entity_c* _entity, std::uint32_t _channels) = 0;
    // A colour without envelopes, as floats from 0 to 1.
    virtual vector3_c ReadColor() = 0;
    virtual void RenameDuplicates() = 0;
    // The entity a parent or target reference of the file names, none for 0; throws when there
    // is none.
    virtual entity_c* ResolveReference(std::uint32_t _reference) const = 0;
    // The bone a bone's parent reference names among the bones of its object; none for 0.
    virtual bone_c* ResolveBoneReference(const lws_object_record_c& _record,
                                         std::uint32_t _reference) const = 0;
    // Hands the cameras to the scene, ahead of everything else.
    virtual void AddCameras() = 0;

    // The command of _table whose word is _word, run on _load when what it is about is there; false
    // for a word that is none of them. A word that is one of them but whose item is missing still
    // counts as handled.
    template <class load_t, std::size_t count>
    bool RunCommand(const command_c<load_t> (&_table)[count], load_t& _load, const char* _word)
    {
        const command_c<load_t>* command = FindKeyword(_table, _word);
        if (!command)
            return false;
        if (Has(command->needs))
            command->run(_load);
        return true;
    }

    // ---- Items ------------------------------------------------------------------------------

    // The item becomes the current object and its entity the current one.
    void AddObjectRecord(std::unique_ptr<lws_object_record_c> _record);
    // The item's links, read into the record until the next item; the item becomes current.
    void AddParentRecord(entity_c* _entity);
    // The rest of the line: the name of a new item.
    string_c ReadName();
    // Reads the integer and removes the flags from the current object when it is not 0.
    void RemoveObjectFlags(std::uint32_t _flags);
    void SceneValue(std::uint32_t _channel);

    // ---- Finishing --------------------------------------------------------------------------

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
    static bool SameName(const string_c& _a, const string_c& _b);
    template <class T> static void AppendSuffix(T& _item, unsigned _number)
    {
        string_c name = _item.GetName();
        AppendNumberSuffix(name, _number);
        _item.SetName(name.c_str());
    }
    // Lights, each flare with its light's suffix.
    void NumberLights();
    void NumberObjects();
    // Resolves every link, prepares the flare maps, then hands the cameras, lights, objects, the
    // bones of mesh objects and the flares to the scene, in that order, and sets the links.
    void Finish();
    [[noreturn]] void Fail(const char* _message) const;

    lws_token_reader_c& reader;
    scene_c* scene;
    renderer_c* renderer;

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
    bool flares_enabled = true;
    float first_frame = 0.0f;
    float last_frame = 0.0f;
    float frame_step = 1.0f;
    float frame_rate = 30.0f;

    // What a new flare's ring colour starts as (0x00RRGGBB), and the scale of a flare's rotation
    // angle as the file writes it.
    std::uint32_t flare_ring_color = 0x4F140A;
    float flare_rotation_scale = -1.0f;

private:
    static const command_c<lws_scene_load_c> shared_commands[];

    // The commands both generations have; false for a word that is none of them.
    bool SharedCommand(const char* _word);
    bool Has(needs_e _needs) const;
    // A frame number, an integer.
    float ReadFrame();
    // A new bone or light starts: the commands about it, its entity and its links wait for its name.
    template <class item_t, class record_t> void ForgetCurrent(item_t*& _item, record_t*& _record);
    void LightName();
    void BoneName();
    void LensFlare();
    void LensFlareOptions(flare_image_desc_c& _description, flare_c& _flare);
    void SetFrameRange();
    void PrepareFlare(lws_light_record_c& _record);
    void HandOver(const std::vector<link_c>& _links, const std::vector<bone_link_c>& _bone_links);
};
