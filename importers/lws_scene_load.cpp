// The part of a LightWave scene load that both generations of the format share.
#include "importers/lws_scene_load.h"

#include <cfloat>
#include <cstdint>
#include <string_view>

#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/geom_object.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "importers/importer_common.h"
#include "importers/keyword_table.h"
#include "importers/lws_scanner.h"
#include "platform/win/win_string.h"

namespace
{
// Feeds the words of a scene file to command tables and builds lights, objects, bones and flares
// in working records before the scene gets any of them. A word goes first to the derived class and
// then to the shared table, whose entries act on the current item: raw pointers into the records,
// moved on by the name commands. After the last word come the frame range and the duplicate names.
// References are then resolved and flare maps made while the records still own the items. Last,
// ownership passes to the scene and the parents and targets are set.
constexpr std::uint32_t FLARE_PLAIN_GLOW_COLOR = 0xFF0000;

vector3_c Unpacked(std::uint32_t _packed)
{
    // UnpackColorRgb fills an array of floats, so the colour goes through one to become a vector.
    float rgb[3];
    UnpackColorRgb(rgb, _packed);
    return {rgb[0], rgb[1], rgb[2]};
}

// A count from a float, truncated toward zero; what is not a count in range gives 0 or the
// largest count.
std::uint32_t CountFrom(float _value)
{
    // Written as a negated comparison so that a NaN, which fails every comparison, gives 0 like a
    // negative number or 0.9 does.
    if (!(_value >= 1.0f))
        return 0;
    // Converting a float too large for the integer type is undefined, so the range is cut off
    // first. The constant itself rounds to 2147483648 as a float; the largest float below that,
    // 2147483520, still converts normally.
    if (_value >= 2147483647.0f)
        return 2147483647u;
    // The fraction is dropped: 2.7 gives 2.
    return static_cast<std::uint32_t>(_value);
}

// The flare flags of a "LensFlareFade" value.
std::uint32_t FadeFlags(int _fade)
{
    // The bits are independent: 10 is 2 + 8 and gives the distance and the behind-objects flags.
    // Bits not tested here, such as 1, have no effect.
    std::uint32_t flags = 0;
    if (_fade & 2)
        flags |= FLARE_FADE_WITH_DISTANCE;
    if (_fade & 4)
        flags |= FLARE_FADE_OFF_SCREEN;
    if (_fade & 8)
        flags |= FLARE_FADE_BEHIND_OBJECTS;
    if (_fade & 16)
        flags |= FLARE_FADE_IN_FOG;
    return flags;
}
} // namespace

// The reader, scene and renderer are borrowed and must outlive the load. The renderer may be null,
// in which case HandOver writes no message; the scene is used without a test.
lws_scene_load_c::lws_scene_load_c(lws_token_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
    : reader(_reader), scene(_scene), renderer(_renderer)
{
}

// Frees what the records still own: the items of a load that threw before the hand-over, and after
// a complete one the bones of objects that are not meshes.
lws_scene_load_c::~lws_scene_load_c() = default;

void lws_scene_load_c::Run()
{
    // The generation's own table is asked first and the shared one takes what it declines. A word
    // neither knows is dropped, which is also how unread values are skipped.
    string_c word;
    while (reader.NextToken(word))
        if (!Command(word.c_str()))
            SharedCommand(word.c_str());
    // Waits for the last word because the first frame, last frame and rate come from separate
    // commands. At a rate of 30, a last frame of 60 is stored as 2.
    SetFrameRange();
    // Must come before Finish: the numbering reaches the items through the owning pointers of the
    // records, which are empty after the hand-over.
    RenameDuplicates();
    Finish();
}

// ---- Commands ------------------------------------------------------------------------------------

// A word is matched whole and with its case ("LensFlare" is not "LensFlareFade"), so the order
// changes nothing; it groups the commands by what they are about. A command whose item is not there
// does nothing, and its values are then passed over as words that are no command.
const lws_scene_load_c::command_c<lws_scene_load_c> lws_scene_load_c::shared_commands[] = {
    // The scene's frames.
    {"FirstFrame", NEEDS_NOTHING, [](lws_scene_load_c& _load) { _load.first_frame = _load.ReadFrame(); }},
    {"PreviewFirstFrame", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.first_frame = _load.ReadFrame(); }},
    {"LastFrame", NEEDS_NOTHING, [](lws_scene_load_c& _load) { _load.last_frame = _load.ReadFrame(); }},
    {"PreviewLastFrame", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.last_frame = _load.ReadFrame(); }},
    {"FrameStep", NEEDS_NOTHING, [](lws_scene_load_c& _load) { _load.frame_step = _load.ReadFrame(); }},
    {"PreviewFrameStep", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.frame_step = _load.ReadFrame(); }},
    {"FramesPerSecond", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.frame_rate = _load.reader.ReadFloat() * _load.frame_step; }},

    // The current object and its bones.
    {"ObjectMotion", NEEDS_OBJECT, [](lws_scene_load_c& _load) { _load.ReadMotion(_load.object, 9); }},
    {"PivotRotation", NEEDS_ENTITY,
     [](lws_scene_load_c& _load) { _load.entity->SetPivotRotation(_load.reader.ReadAngles()); }},
    {"UnaffectedByFog", NEEDS_NOTHING, [](lws_scene_load_c& _load) { _load.RemoveObjectFlags(ITEM_FOG); }},
    {"UnseenByRays", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.RemoveObjectFlags(ITEM_RAY_TESTABLE); }},
    {"UnseenByCamera", NEEDS_NOTHING, [](lws_scene_load_c& _load) { _load.RemoveObjectFlags(ITEM_DRAWN); }},
    {"ShadowOptions", NEEDS_OBJECT,
     [](lws_scene_load_c& _load)
     {
         // Only bit 2 counts, so 2 and 3 both turn shadow casting on. A value without the bit
         // leaves the flags as they are.
         if (_load.reader.ReadInt() & 2)
             _load.object->AddFlags(ITEM_SHADOW_CASTING);
     }},
    {"AddBone", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.ForgetCurrent(_load.bone, _load.bone_record); }},
    {"BoneName", NEEDS_OBJECT_RECORD, [](lws_scene_load_c& _load) { _load.BoneName(); }},
    {"BoneRestPosition", NEEDS_BONE,
     [](lws_scene_load_c& _load) { _load.bone->SetRestPosition(_load.reader.ReadVector()); }},
    {"BoneRestDirection", NEEDS_BONE,
     [](lws_scene_load_c& _load) { _load.bone->SetRestRotation(_load.reader.ReadAngles()); }},
    {"BoneRestLength", NEEDS_BONE,
     [](lws_scene_load_c& _load)
     {
         const float length = _load.reader.ReadFloat();
         // A negative length, or one that is not a number, becomes 0.
         _load.bone->SetRestLength(length > 0.0f ? length : 0.0f);
     }},
    {"BoneMotion", NEEDS_BONE, [](lws_scene_load_c& _load) { _load.ReadMotion(_load.bone, 9); }},

    {"AmbientColor", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.scene->SetAmbientColor(_load.ReadColor()); }},
    {"GlobalFlareIntensity", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_GLOBAL_FLARE_INTENSITY); }},

    // The current light.
    {"AddLight", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.ForgetCurrent(_load.light, _load.light_record); }},
    {"LightName", NEEDS_NOTHING, [](lws_scene_load_c& _load) { _load.LightName(); }},
    {"LightMotion", NEEDS_LIGHT, [](lws_scene_load_c& _load) { _load.ReadMotion(_load.light, 6); }},
    {"LightType", NEEDS_LIGHT,
     [](lws_scene_load_c& _load)
     {
         const int type = _load.reader.ReadInt();
         // Anything but 1 and 2 makes a directional light, including 0 and a word that does not
         // parse, which reads as 0.
         _load.light->SetTypeBits(type == 1 ? LIGHT_POINT : type == 2 ? LIGHT_SPOT : LIGHT_DIRECTIONAL);
     }},
    {"LensFlare", NEEDS_LIGHT,
     [](lws_scene_load_c& _load)
     {
         // The value is read before the other tests, so it is consumed even with flares disabled.
         // NEEDS_LIGHT vouches for the light but not for its record, hence the test. Without a
         // flare here, the flare commands that follow for this light do nothing.
         if (_load.reader.ReadInt() != 0 && _load.light_record && _load.flares_enabled)
             _load.LensFlare();
     }},
    {"ShadowType", NEEDS_LIGHT,
     [](lws_scene_load_c& _load)
     {
         // Just the value 1 turns shadows on; other values change nothing.
         if (_load.reader.ReadInt() == 1)
             _load.light->SetType(LIGHT_CASTS_SHADOWS);
     }},
    {"ShadowColor", NEEDS_LIGHT,
     [](lws_scene_load_c& _load) { _load.light->SetShadowColor(_load.ReadColor()); }},

    // The current light's flare, once "LensFlare" has made it, and the picture it is painted from.
    {"FlareIntensity", NEEDS_FLARE,
     [](lws_scene_load_c& _load)
     {
         // NEEDS_FLARE has already checked the record and its flare, so neither is tested again.
         // The flare is passed as owner because an envelope in place of the number attaches to it.
         flare_c* flare = _load.light_record->flare.get();
         _load.ReadValue(flare->GetChannel(flare_c::CHANNEL_INTENSITY), flare, 1.0f);
     }},
    {"FlareNominalDistance", NEEDS_FLARE,
     [](lws_scene_load_c& _load)
     { _load.light_record->flare->SetNominalDistance(_load.reader.ReadFloat()); }},
    {"FlareDissolve", NEEDS_FLARE,
     [](lws_scene_load_c& _load)
     {
         flare_c* flare = _load.light_record->flare.get();
         // The dissolve goes unscaled into the transparency channel: 0.25 in the file is a
         // transparency of 0.25.
         _load.ReadValue(flare->GetChannel(null_object_c::CHANNEL_TRANSPARENCY), flare, 1.0f);
     }},
    {"LensFlareFade", NEEDS_FLARE,
     [](lws_scene_load_c& _load) { _load.light_record->flare->AddFlags(FadeFlags(_load.reader.ReadInt())); }},
    {"FlareDistortFactor", NEEDS_FLARE,
     [](lws_scene_load_c& _load)
     {
         // The factor counts only after LensFlareOptions has set distortion, so the options must
         // come first. Otherwise the number stays unread and Run passes over it as an unknown
         // word.
         if (_load.light_record->distortion)
             _load.light_record->flare->SetDistortionFactor(_load.reader.ReadFloat());
     }},
    {"FlareRotationAngle", NEEDS_FLARE,
     [](lws_scene_load_c& _load)
     {
         // The scene file turns flares the other way round than the engine does.
         flare_c* flare = _load.light_record->flare.get();
         // This is the third rotation channel. With the default scale of -1, a 30 in the file is
         // stored as -30.
         _load.ReadValue(flare->GetChannel(entity_c::CHANNEL_ROTATION + 2), flare,
                         _load.flare_rotation_scale);
     }},
    {"LensFlareOptions", NEEDS_FLARE,
     [](lws_scene_load_c& _load)
     {
         // NEEDS_FLARE covers the flare alone, so the description is tested here. Without one the
         // option word is left for Run to skip.
         if (flare_image_desc_c* description = _load.light_record->description.get())
             _load.LensFlareOptions(*description, *_load.light_record->flare);
     }},
    {"FlareRingColor", NEEDS_FLARE_IMAGE,
     [](lws_scene_load_c& _load) { _load.light_record->description->ringColor = _load.ReadColor(); }},
    {"FlareRingSize", NEEDS_FLARE_IMAGE,
     [](lws_scene_load_c& _load) { _load.light_record->description->ringRadius = _load.reader.ReadFloat(); }},
    {"FlareStarFilter", NEEDS_FLARE_IMAGE,
     [](lws_scene_load_c& _load)
     {
         // A negative filter draws no streaks.
         const int filter = _load.reader.ReadInt();
         const std::uint32_t n = filter > 0 ? static_cast<std::uint32_t>(filter) : 0u;
         // An odd count is raised to the next even one: 5 gives 6 and 4 stays 4. The sum is
         // unsigned, so even INT_MAX + 1 fits.
         _load.light_record->description->starCount = n + (n & 1u);
         // An even filter also gets a second set of the same count: 4 gives 4 and 4, while 5 gives
         // 6 and 0.
         _load.light_record->description->star2Count = (n & 1u) ? 0u : n;
     }},
    {"FlareRandStreakInt", NEEDS_FLARE_IMAGE,
     [](lws_scene_load_c& _load)
     { _load.light_record->description->randomIntensity = _load.reader.ReadFloat(); }},
    {"FlareRandStreakDens", NEEDS_FLARE_IMAGE,
     [](lws_scene_load_c& _load)
     { _load.light_record->description->randomCount = CountFrom(_load.reader.ReadFloat()); }},
    {"FlareRandStreakSharp", NEEDS_FLARE_IMAGE,
     [](lws_scene_load_c& _load)
     { _load.light_record->description->randomWidth = 0.1f / _load.reader.ReadFloat(); }},

    // The current camera.
    {"CameraMotion", NEEDS_CAMERA, [](lws_scene_load_c& _load) { _load.ReadMotion(_load.camera, 6); }},
    {"ZoomFactor", NEEDS_CAMERA,
     [](lws_scene_load_c& _load)
     { _load.ReadValue(_load.camera->GetChannel(camera_c::CHANNEL_ZOOM), _load.camera, 1.0f); }},

    // The scene's backdrop, fog and effects.
    {"BackdropColor", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.scene->SetBackgroundColor(_load.ReadColor()); }},
    {"FogType", NEEDS_NOTHING,
     [](lws_scene_load_c& _load)
     {
         // Any type but 0 switches the fog on; which type it was is not kept. A 0 does not switch
         // off fog that is already on.
         if (_load.reader.ReadInt() != 0)
             _load.scene->SetFlags(ITEM_SCENE_FOG, true);
     }},
    {"FogColor", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.scene->GetFog().color = _load.ReadColor(); }},
    {"BackdropFog", NEEDS_NOTHING,
     [](lws_scene_load_c& _load)
     {
         // Copies the background colour as it stands at this word, so a BackdropColor further down
         // does not reach the fog, and a later FogColor replaces the copy.
         if (_load.reader.ReadInt() != 0)
             _load.scene->GetFog().color = _load.scene->GetBackgroundColor();
     }},
    {"FGDissolve", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_FOREGROUND_VALUE); }},
    {"GlowEffect", NEEDS_NOTHING,
     [](lws_scene_load_c& _load)
     {
         if (_load.reader.ReadInt() != 0)
             _load.scene->SetFlags(ITEM_SCENE_BLUR, true);
     }},
    {"GlowIntensity", NEEDS_NOTHING,
     [](lws_scene_load_c& _load) { _load.SceneValue(scene_c::CHANNEL_BLUR_STRENGTH); }},
    {"RayTraceEffects", NEEDS_NOTHING,
     [](lws_scene_load_c& _load)
     {
         // Bit 1 alone matters here: 1, 3 and 5 turn shadow casting on for the scene, while 2 and
         // 4 do not.
         if (_load.reader.ReadInt() & 1)
             _load.scene->SetFlags(ITEM_SHADOW_CASTING, true);
     }},
};

bool lws_scene_load_c::SharedCommand(const char* _word)
{
    // The result says whether the word is in the table, not whether its effect took place: a known
    // word whose item is missing also gives true.
    return RunCommand(shared_commands, *this, _word);
}

std::vector<std::string_view> lws_scene_load_c::SharedCommandWords()
{
    // Taken from the table itself, so a command added there shows up here without a second list to
    // keep in step.
    return KeywordsOf(shared_commands);
}

bool lws_scene_load_c::Has(needs_e _needs) const
{
    // There is no default label, which lets a compiler warn when a new enumerator has no case.
    switch (_needs)
    {
    case NEEDS_NOTHING:
        return true;
    case NEEDS_OBJECT:
        return object != nullptr;
    case NEEDS_OBJECT_RECORD:
        return object_record != nullptr;
    case NEEDS_ENTITY:
        return entity != nullptr;
    case NEEDS_PARENT_RECORD:
        return parent_record != nullptr;
    case NEEDS_BONE:
        return bone != nullptr;
    case NEEDS_BONE_RECORD:
        return bone_record != nullptr;
    case NEEDS_LIGHT:
        return light != nullptr;
    case NEEDS_FLARE:
        // The flare lives in the light's record, so the record is tested first; after AddLight
        // there is none until LightName.
        return light_record && light_record->flare;
    case NEEDS_FLARE_IMAGE:
        return light_record && light_record->description;
    case NEEDS_CAMERA:
        return camera != nullptr;
    }
    // Reached only by a value outside the enumeration; its command then does not run.
    return false;
}

template <class item_t, class record_t>
void lws_scene_load_c::ForgetCurrent(item_t*& _item, record_t*& _record)
{
    // Clears pointers only; the items stay in their records. If the old ones were kept, a
    // BoneRestLength between AddBone and BoneName would change the previous bone. The object and
    // its record are left alone because BoneName needs them to store the new bone.
    _item = nullptr;
    _record = nullptr;
    entity = nullptr;
    parent_record = nullptr;
}

float lws_scene_load_c::ReadFrame()
{
    // A float holds whole numbers exactly up to 16777216; larger frame numbers are rounded.
    return static_cast<float>(reader.ReadInt());
}

void lws_scene_load_c::LensFlare()
{
    // The flare and its description are stored together at the end, so a record has both or
    // neither. A second LensFlare on the same light replaces both.
    auto description = std::make_unique<flare_image_desc_c>();
    const vector3_c& color = light->GetColor();
    // The light's colour is copied at this moment; a colour set on the light afterwards does not
    // change the flare.
    description->color = color;
    description->glowColor = color;
    description->ringColor = Unpacked(flare_ring_color);
    // A light named "Key" gets the flare "Key:Flare". The name is fixed before duplicates are
    // numbered, which is why NumberLights has to rename the flare as well.
    string_c name = light->GetName();
    name += ":Flare";
    light_record->flare = std::make_unique<flare_c>(name.c_str(), renderer);
    light_record->description = std::move(description);
}

void lws_scene_load_c::LensFlareOptions(flare_image_desc_c& _description, flare_c& _flare)
{
    // A missing bit removes a part of the flare by setting one of its dimensions to 0, which
    // PrepareFlare takes as absent; a set bit leaves the description's value. With 5, which is 1 +
    // 4, the glow and star streaks stay, while the ring and random streaks go. FlareRingSize,
    // FlareStarFilter and the shared random streak commands write other fields, so they do not
    // bring a removed part back.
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
    // Without bit 32 the glow loses the light's colour that LensFlare gave it and takes the fixed
    // one.
    if (!(options & 32))
        _description.glowColor = Unpacked(FLARE_PLAIN_GLOW_COLOR);
    if (options & 0x200)
        _flare.AddFlags(ITEM_DEPTH_TEST);
    // Written either way, so a later options word can also clear it. FlareDistortFactor is read
    // only while this is set.
    light_record->distortion = (options & 64) ? 1 : 0;
}

void lws_scene_load_c::RemoveObjectFlags(std::uint32_t _flags)
{
    // The integer is read before the object is tested, so it is consumed even when there is no
    // current object.
    if (reader.ReadInt() != 0 && object)
        object->RemoveFlags(_flags);
}

void lws_scene_load_c::SceneValue(std::uint32_t _channel)
{
    // The scene both holds the channel and owns an envelope given in place of the number.
    ReadValue(scene->GetChannel(_channel), scene, 1.0f);
}

// ---- Items ---------------------------------------------------------------------------------------

void lws_scene_load_c::AddObjectRecord(std::unique_ptr<lws_object_record_c> _record)
{
    // The raw pointers are taken before the move empties _record. They stay valid as the list
    // grows, since that moves the owning pointers and not the records.
    object_record = _record.get();
    object = _record->item.get();
    objects.push_back(std::move(_record));
    AddParentRecord(object);
}

void lws_scene_load_c::AddParentRecord(entity_c* _entity)
{
    // Each record is allocated on its own, so parent_record survives later growth of the list. Its
    // references stay 0, meaning no parent and no target, until a command fills them in.
    parent_records.push_back(std::make_unique<lws_parent_record_c>(_entity));
    parent_record = parent_records.back().get();
    entity = _entity;
}

string_c lws_scene_load_c::ReadName()
{
    string_c name;
    // Names may contain spaces, so the line is taken rather than a single word.
    reader.ReadLine(name);
    return name;
}

void lws_scene_load_c::BoneName()
{
    const string_c name = ReadName();
    // The bone belongs to its object's record until HandOver gives it to the mesh.
    object_record->bones.push_back(std::make_unique<lws_bone_record_c>(new bone_c(name.c_str())));
    bone_record = object_record->bones.back().get();
    bone = bone_record->bone.get();
    // A bone's links are kept with its object and not in parent_records, because its parent
    // reference is looked up among the bones of that object.
    object_record->bone_parents.push_back(std::make_unique<lws_parent_record_c>(bone));
    parent_record = object_record->bone_parents.back().get();
    entity = bone;
}

void lws_scene_load_c::LightName()
{
    const string_c name = ReadName();
    // Makes this the current light, so the light commands that follow apply to it until the next
    // AddLight or LightName.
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
    // Case is ignored, so "Lamp" and "lamp" count as the same name and get numbered.
    return _stricmp(_a.c_str(), _b.c_str()) == 0;
}

void lws_scene_load_c::NumberLights()
{
    // Lights named "Lamp", "lamp" and "Lamp" become "Lamp (1)", "lamp (2)" and "Lamp (3)". A light
    // whose name is unique keeps it unchanged.
    NumberDuplicates(
        lights.size(), [this](std::size_t _i) { return lights[_i]->light->GetName(); },
        [this](std::size_t _i, unsigned _n)
        {
            AppendSuffix(*lights[_i]->light, _n);
            // The flare carries its own copy of the name and takes the same number, so "Lamp (2)"
            // goes with "Lamp:Flare (2)".
            if (lights[_i]->flare)
                AppendSuffix(*lights[_i]->flare, _n);
        });
}

void lws_scene_load_c::NumberObjects()
{
    // Objects are compared with objects only: a light and an object may share a name without
    // either being numbered.
    NumberDuplicates(
        objects.size(), [this](std::size_t _i) { return objects[_i]->item->GetName(); },
        [this](std::size_t _i, unsigned _n) { AppendSuffix(*objects[_i]->item, _n); });
}

void lws_scene_load_c::Fail(const char* _message) const
{
    // The reader's own Fail is protected, so the same kind of error is built here from its file
    // name.
    throw file_error_c(reader.GetFileName().c_str(), _message);
}

void lws_scene_load_c::Finish()
{
    // Everything that can fail runs before the first item is handed over, so that a load that
    // throws leaves the scene without any of them.
    std::vector<link_c> links;
    // A reference of 0 resolves to null, which HandOver skips; one that names nothing throws here,
    // before any item has moved.
    for (const auto& record : parent_records)
        links.push_back({record->entity, ResolveReference(record->parent), ResolveReference(record->target)});
    std::vector<bone_link_c> bone_links;
    for (const auto& record : objects)
    {
        // The bones of other items end in no scene.
        if (!record->object)
            continue;
        // The owning mesh is stored with the link because SetBoneParent is called on it. The
        // target is null: bones get no target here.
        for (const auto& bone_parent : record->bone_parents)
            if (bone_c* parent = ResolveBoneReference(*record, bone_parent->parent))
                bone_links.push_back({record->object, {bone_parent->entity, parent, nullptr}});
    }
    // Belongs ahead of the hand-over because PrepareFlare fails when the paint check refuses a
    // description.
    for (const auto& record : lights)
        if (record->description && record->flare)
            PrepareFlare(*record);

    // From here on items change hands, so a new check that can throw belongs above this line.
    AddCameras();
    HandOver(links, bone_links);
}

void lws_scene_load_c::PrepareFlare(lws_light_record_c& _record)
{
    flare_image_desc_c& description = *_record.description;
    flare_c* flare = _record.flare.get();
    // A part counts as present only when its count and its dimensions are all non-zero, which is
    // how the zeros from LensFlareOptions take effect.
    const bool stars = description.starCount != 0 && description.starLength != 0.0f;
    const bool random_streaks = description.randomCount != 0 && description.randomLength != 0.0f &&
                                description.randomWidth != 0.0f && description.randomIntensity != 0.0f;
    if (stars || random_streaks)
        description.size = 1.0f;
    else
    {
        // 0.5555556 is 1 / 1.8, the inverse of the size set below: a distance of 9 becomes 5, and
        // 5 times 1.8 is 9 again.
        const float distance = flare->GetNominalDistance() * 0.5555556f;
        // Keeps the distance positive: zero, a negative number and a NaN all end as FLT_EPSILON.
        flare->SetNominalDistance(distance > FLT_EPSILON ? distance : FLT_EPSILON);
        description.size = 1.8f;
    }
    // The colour is tested in packed form, so one that packs to 0 counts as black and means no
    // ring, whatever its radius and width.
    const bool ring =
        PackColorRgbInt(description.ringColor.x, description.ringColor.y, description.ringColor.z) != 0 &&
        description.ringRadius != 0.0f && description.ringWidth != 0.0f;
    const bool stars2 = description.star2Count != 0 && description.star2Length != 0.0f;
    // A ring or streaks get a map of 256 by 256; a flare without them makes do with 64 by 64.
    const int size = ring || stars || stars2 || random_streaks ? 256 : 64;
    // A scene can ask for more streaks than a texture may be painted with, as a native file can.
    if (const char* refusal = CheckFlarePaint(description, size, size))
        Fail(refusal);
    // Reached only when CheckFlarePaint had no objection to this description at this size.
    flare->SetFlareMap(description, size);
}

void lws_scene_load_c::HandOver(const std::vector<link_c>& _links,
                                const std::vector<bone_link_c>& _bone_links)
{
    // release empties record->light, so code after this loop has to reach the light through
    // record->item.
    for (const auto& record : lights)
        scene->AddLight(record->light.release());
    for (const auto& record : objects)
        scene->AddItem(record->item.release());
    // Bones follow once all objects are in the scene. Those of records without a mesh are not
    // released and go when the load is destroyed.
    for (const auto& record : objects)
    {
        if (!record->object)
            continue;
        for (const auto& added_bone : record->bones)
        {
            bone_c* added = record->object->AddBone(added_bone->bone.release());
            // The name is set on the bone that AddBone returns, since the record's own pointer has
            // been released by then.
            added->SetWeightMapName(added_bone->weight_map_name.c_str());
        }
    }
    for (const auto& record : lights)
    {
        // The same condition as in Finish, so the flares added here are the ones PrepareFlare has
        // given a map.
        if (!record->description || !record->flare)
            continue;
        null_object_c* flare = scene->AddItem(record->flare.release());
        // The lights were added above, so the parent is already in the scene; record->item still
        // points to it.
        scene->SetParent(flare, record->item);
        // The flag comes from bit 8 of LensFlareFade. The message tells the user that such a flare
        // brings ray tracing with it.
        if ((flare->GetFlags() & FLARE_FADE_BEHIND_OBJECTS) && renderer)
            renderer->AddMessage(string_c::Format("[%s] [%s] Ray tracing enabled!", scene->GetName().c_str(),
                                                  flare->GetName().c_str())
                                     .c_str());
    }
    // Links wait until the lights, objects and flares are all in, so an item can be tied to one
    // that the file names later.
    for (const link_c& link : _links)
    {
        if (link.parent)
            scene->SetParent(link.entity, link.parent);
        if (link.target)
            scene->SetTarget(link.entity, link.target);
    }
    // The casts hold because BoneName makes these records from bones and ResolveBoneReference
    // returns a bone.
    for (const auto& [owner, link] : _bone_links)
        if (link.parent)
            owner->SetBoneParent(static_cast<bone_c*>(link.entity), static_cast<bone_c*>(link.parent));
}
