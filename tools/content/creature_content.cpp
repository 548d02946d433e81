#include "tools/content/creature_content.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "tools/content/level_content.h"
#include "tools/lws/lws_writer.h"

namespace
{
constexpr float fps = 30.0f;
constexpr float pi = 3.14159265f;

// How a creature looks: the prefix of its part files, its colours and its width.
struct look_c
{
    const char* prefix;
    vector3_c body;
    vector3_c head;
    float width;
    float length;
};

const look_c slim = {"kura_chuda", {0.95f, 0.95f, 0.9f}, {0.9f, 0.15f, 0.1f}, 0.22f, 0.4f};
const look_c fat = {"kura_gruba1", {0.6f, 0.4f, 0.2f}, {0.9f, 0.15f, 0.1f}, 0.38f, 0.45f};
const look_c rooster = {"kogut", {0.75f, 0.2f, 0.1f}, {0.95f, 0.8f, 0.1f}, 0.3f, 0.5f};

void SaveParts(const std::string& _folder, const look_c& _look)
{
    const std::string p = _folder + "/" + _look.prefix;
    const float w = _look.width;
    const float l = _look.length;
    SaveBoxObject(p + "_tulow.lwo", {-w, -0.3f, -l}, {w, 0.3f, l}, _look.body);
    SaveBoxObject(p + "_glowa.lwo", {-0.12f, 0.0f, -0.2f}, {0.12f, 0.3f, 0.05f}, _look.head);
    SaveBoxObject(p + "_skrzydlo.lwo", {0.0f, -0.03f, -0.25f}, {0.6f, 0.03f, 0.25f}, _look.body);
    SaveBoxObject(p + "_noga.lwo", {-0.04f, -0.45f, -0.04f}, {0.04f, 0.0f, 0.04f}, {0.95f, 0.7f, 0.1f});
}

// Parts: 0 body, 1 head, 2 left wing, 3 right wing, 4 left leg, 5 right leg (all but the body on it).
struct pose_c
{
    vector3_c body{0.0f, 0.0f, 0.0f};
    vector3_c bodyTurn{0.0f, 0.0f, 0.0f};
    float wing = 0.0f; // bank of the wings (up is positive on both sides)
    float leg = 0.0f;  // pitch of the legs, the left one opposite the right
    float head = 0.0f; // pitch of the head
};

lws_scene_c Scene(const look_c& _look, float _seconds, bool _loop,
                  const std::vector<std::pair<float, pose_c>>& _keys, bool _folded_wings)
{
    lws_scene_c scene;
    scene.last_frame = static_cast<int>(std::lround(_seconds * fps));
    scene.frames_per_second = fps;
    const std::string p = _look.prefix;
    const lws_item_ref_c body{lws_item_ref_c::OBJECT, 0};
    const char* files[6] = {"_tulow.lwo",    "_glowa.lwo", "_skrzydlo.lwo",
                            "_skrzydlo.lwo", "_noga.lwo",  "_noga.lwo"};
    for (int i = 0; i < 6; ++i)
    {
        lws_object_c object;
        object.file = p + files[i];
        object.motion = lws_motion_c{};
        if (_loop)
            object.motion.post_behavior = 2;
        if (i > 0)
            object.parent = body;
        for (const auto& [time, pose] : _keys)
        {
            vector3_c position{0.0f, 0.0f, 0.0f};
            vector3_c turn{0.0f, 0.0f, 0.0f};
            const float w = _look.width;
            const float fold = _folded_wings ? 1.4f : 0.0f;
            switch (i)
            {
            case 0:
                position = pose.body;
                turn = pose.bodyTurn;
                break;
            case 1:
                position = {0.0f, 0.25f, -_look.length};
                turn = {0.0f, pose.head, 0.0f};
                break;
            case 2:
                position = {w, 0.1f, 0.0f};
                turn = {0.0f, 0.0f, pose.wing - fold};
                break;
            case 3:
                position = {-w, 0.1f, 0.0f};
                turn = {pi, 0.0f, -pose.wing + fold};
                break;
            case 4:
                position = {0.12f, -0.3f, 0.0f};
                turn = {0.0f, pose.leg, 0.0f};
                break;
            default:
                position = {-0.12f, -0.3f, 0.0f};
                turn = {0.0f, -pose.leg, 0.0f};
                break;
            }
            object.motion.Key(time, position, turn);
        }
        scene.objects.push_back(object);
    }
    lws_light_c light;
    light.name = "Sun";
    light.motion = lws_motion_c::Still({0.0f, 10.0f, 0.0f}, {0.6f, 0.9f, 0.0f});
    scene.lights.push_back(light);
    return scene;
}

// A walker stands with its feet at its origin: the body 0.75 up; a flyer is centred on its body.
void MakeCreature(const std::string& _folder, const look_c& _look, const char* _moving, const char* _hit,
                  const char* _acting, const char* _dying, bool _flying)
{
    const float up = _flying ? 0.0f : 0.75f;
    const vector3_c rest{0.0f, up, 0.0f};
    auto at = [&](float _dy) { return vector3_c{0.0f, up + _dy, 0.0f}; };

    // Moving: a seamless loop of half a second, wings beating or legs striding.
    std::vector<std::pair<float, pose_c>> moving;
    for (int k = 0; k <= 4; ++k)
    {
        const float t = 0.125f * static_cast<float>(k);
        const float s = std::sin(static_cast<float>(k) * pi / 2.0f);
        pose_c pose;
        if (_flying)
        {
            pose.wing = 0.9f * s;
            pose.body = at(0.1f * s);
            pose.leg = 0.6f;
        }
        else
        {
            pose.leg = 0.6f * s;
            pose.body = at(0.05f * std::fabs(s));
            pose.head = 0.2f * s;
        }
        moving.push_back({t, pose});
    }
    SaveLws(Scene(_look, 0.5f, true, moving, !_flying), _folder + "/" + _moving);

    if (_acting)
    {
        // The throw: leaning back, then forward as the egg leaves at 0.8 s, then upright again.
        pose_c still;
        still.body = rest;
        pose_c back = still;
        back.bodyTurn = {0.0f, -0.5f, 0.0f};
        back.wing = 1.2f;
        pose_c forward = still;
        forward.bodyTurn = {0.0f, 0.5f, 0.0f};
        forward.wing = -0.4f;
        SaveLws(Scene(_look, creature_throw_seconds, false,
                      {{0.0f, still},
                       {0.6f, back},
                       {creature_release_seconds, forward},
                       {creature_throw_seconds, still}},
                      !_flying),
                _folder + "/" + _acting);
    }

    // Hit: a jolt backwards over 0.32 s.
    pose_c still;
    still.body = rest;
    pose_c jolt = still;
    jolt.bodyTurn = {0.0f, -0.6f, 0.4f};
    jolt.body = at(0.2f);
    jolt.wing = 1.0f;
    if (_hit)
        SaveLws(
            Scene(_look, creature_hit_seconds, false, {{0.0f, still}, {creature_hit_seconds, jolt}}, false),
            _folder + "/" + _hit);

    // Dying: falls on its side in the first second, then lies still to the fifth.
    pose_c lying = still;
    lying.body = {0.0f, 0.3f, 0.0f};
    lying.bodyTurn = {0.0f, 0.0f, pi / 2.0f};
    lying.leg = 0.8f;
    SaveLws(
        Scene(_look, creature_dying_seconds, false,
              {{0.0f, jolt}, {creature_hit_seconds, jolt}, {1.0f, lying}, {creature_dying_seconds, lying}},
              false),
        _folder + "/" + _dying);
}

} // namespace

std::vector<std::string> CreatureSceneFiles()
{
    return {"kura_chuda_fruwa.lws",      "kura_chuda_biegnie.lws",
            "kura_chuda_hit_idacy.lws",  "kura_chuda_rzuca.lws",
            "kura_chuda_smierc.lws",     "kura_gruba1_fruwa.lws",
            "kura_gruba1_idzie.lws",     "kura_gruba1_hit_fruwajacy.lws",
            "kura_gruba1_hit_idacy.lws", "kura_gruba1_rzuca.lws",
            "kura_gruba1_smierc.lws",    "kogut_idzie.lws",
            "kogut_smierc.lws",          "kogut_pieje.lws"};
}

void MakeCreatureContent(const std::string& _root)
{
    for (std::size_t n = 0; n < LevelContent().size(); ++n)
    {
        const std::string folder = _root + "/" + LevelContent()[n].directory;
        for (const look_c* look : {&slim, &fat, &rooster})
            SaveParts(folder, *look);
        MakeCreature(folder, slim, "kura_chuda_fruwa.lws", nullptr, nullptr, "kura_chuda_smierc.lws", true);
        MakeCreature(folder, slim, "kura_chuda_biegnie.lws", "kura_chuda_hit_idacy.lws",
                     "kura_chuda_rzuca.lws", "kura_chuda_smierc.lws", false);
        MakeCreature(folder, fat, "kura_gruba1_fruwa.lws", "kura_gruba1_hit_fruwajacy.lws", nullptr,
                     "kura_gruba1_smierc.lws", true);
        MakeCreature(folder, fat, "kura_gruba1_idzie.lws", "kura_gruba1_hit_idacy.lws",
                     "kura_gruba1_rzuca.lws", "kura_gruba1_smierc.lws", false);
        MakeCreature(folder, rooster, "kogut_idzie.lws", nullptr, "kogut_pieje.lws", "kogut_smierc.lws",
                     false);

        SaveBoxObject(folder + "/jajko.lwo", {-0.1f, -0.13f, -0.1f}, {0.1f, 0.13f, 0.1f},
                      {1.0f, 0.97f, 0.9f});
        SaveBoxObject(folder + "/jajko_zbite.lwo", {-0.15f, -0.03f, -0.12f}, {0.15f, 0.03f, 0.12f},
                      {1.0f, 0.85f, 0.2f});

        const char* acting = "Attacking";
        auto script =
            [&](const char* _name, const char* _moving, const char* _shot, const char* _act, const char* _hit)
        {
            WriteText(folder + "/" + _name, std::string("Moving ") + _moving + "\nShot " + _shot + "\n" +
                                                acting + " " + _act + "\nHit " + _hit + "\n");
        };
        script("SlimFastChickenFlying.zvk", "kura_chuda_fruwa.lws", "kura_chuda_smierc.lws",
               "kura_chuda_rzuca.lws", "kura_chuda_hit_idacy.lws");
        script("SlimFastChickenWalking.zvk", "kura_chuda_biegnie.lws", "kura_chuda_smierc.lws",
               "kura_chuda_rzuca.lws", "kura_chuda_hit_idacy.lws");
        script("SlowFatChickenFlying.zvk", "kura_gruba1_fruwa.lws", "kura_gruba1_smierc.lws",
               "kura_gruba1_rzuca.lws", "kura_gruba1_hit_fruwajacy.lws");
        script("SlowFatChickenWalking.zvk", "kura_gruba1_idzie.lws", "kura_gruba1_smierc.lws",
               "kura_gruba1_rzuca.lws", "kura_gruba1_hit_idacy.lws");
        acting = "Crowing";
        script("Rooster.zvk", "kogut_idzie.lws", "kogut_smierc.lws", "kogut_pieje.lws", "kogut_smierc.lws");
    }
}
