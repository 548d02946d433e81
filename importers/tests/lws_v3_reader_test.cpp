/*
 * Feeds LightWave scene text, headed "LWSC" and 3, to the scene reader and compares the resulting
 * scene with expected names, links, flags and numbers. The text comes from small builders for
 * envelopes and motion blocks, or from short literals that isolate one rule. One large scene
 * serves the item-by-item check as well as the animation, line-end, truncation and save tests, so
 * a change to its text reaches all of these. A library object from the test support loads the
 * text, reports load errors as a pair of strings and holds the renderer whose recorded messages
 * are compared. Most checks go by item position, so the order of the items in the text matters.
 */
#include "importers/lws_v3_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/script.h"
#include "base/tests/file_test_support.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/flare.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "importers/tests/lws_test_support.h"
#include "importers/tests/native_object_support.h"
#include "tools/lwo2/lwo2_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{
using namespace lws_test;

// One degree in radians, pi / 180. The text gives angles in degrees, while the bone, pivot and
// light cone getters are expected to return radians.
const float kDegrees = 0.017453292f;

// ---- Scene text ----------------------------------------------------------------------------------

struct key_c
{
    // Seconds, not frames: the fog's keys at 0 and 1 are expected to span one second. The
    // initializers give time first, although the file's Key line puts the value first.
    float time;
    float value;
};

// An envelope block of linear keys (file shape 3).
std::string Envelope(const std::vector<key_c>& _keys, int _shape = 3)
{
    // The key count comes before the keys and must match them, so it is taken from the vector.
    // Envelope({{0, 0}, {2, 10}}) writes the count 2, then "Key 0.000000 0.000000 3 ..." and "Key
    // 10.000000 2.000000 3 ...".
    std::string text = "{ Envelope\n  " + std::to_string(_keys.size()) + "\n";
    for (const key_c& key : _keys)
        text += "  Key " + std::to_string(key.value) + " " + std::to_string(key.time) + " " +
                std::to_string(_shape) + " 0 0 0 0 0 0\n";
    // With these behaviours a channel holds its last value after its last key. The fog check below
    // relies on it, expecting 50 for times past one second.
    return text + "  Behaviors 1 1\n}\n";
}

// A channel that does not move still needs an envelope block in the file. The reader is expected
// to turn such a single key into a plain value and to keep no envelope for it, which the envelope
// counts below depend on.
std::string Constant(float _value)
{
    return Envelope({{0.0f, _value}});
}

// A motion block of _count channels: position and rotation 0, scale 1, unless _animated gives
// the channel's envelope.
std::string Motion(int _count, const std::vector<std::pair<int, std::string>>& _animated = {})
{
    std::string text = "NumChannels " + std::to_string(_count) + "\n";
    for (int channel = 0; channel < _count; ++channel)
    {
        // Channels 0 to 2 are position, 3 to 5 rotation and 6 to 8 scale. Scale has to rest at 1,
        // as 0 would collapse the item. Motion(6) writes no scale channels at all.
        std::string envelope = Constant(channel >= 6 ? 1.0f : 0.0f);
        // A later entry for the same channel replaces an earlier one, and an entry whose number is
        // _count or more is dropped silently.
        for (const auto& [number, animated] : _animated)
            if (number == channel)
                envelope = animated;
        text += "Channel " + std::to_string(channel) + "\n" + envelope;
    }
    return text;
}

// The scene of most tests: two layers of one LWO2 object with bones and a morph, two nulls of one
// name, two lights of one name (the first with a lens flare), two cameras and scene settings, with
// commands the reader does not know among them.
std::string FullScene()
{
    // References are hexadecimal: the first digit is the kind (1 object, 2 light, 3 camera, 4
    // bone) and the rest a zero-based index in file order, nulls counting as objects. So 10000001
    // is the second layer and 10000002 the first Box, which makes the chain head, jaw, Box, Sun.
    // Adding an object in the middle would shift these numbers and the positions the tests use.
    // TargetObject counts from one instead, so 3 is also the first Box.
    return "LWSC\n3\n\n"
           "FirstFrame 0\nLastFrame 60\nFrameStep 1\nFramesPerSecond 30\n\n"
           "LoadObjectLayer 1 C:/Work/Objects/face.lwo\n"
           "ShowObject 6 7\n"
           "ObjectMotion\n" +
           Motion(9, {{0, Envelope({{0, 0}, {2, 10}})}, {1, Constant(1)}}) +
           "ShadowOptions 7\n"
           "UnseenByCamera 1\n"
           "UnaffectedByFog 1\n"
           "Plugin DisplacementHandler 1 LW_MorphMixer\n1 0\n"
           "{ MorfForm \"face:Head:smile\" (envelope)\n" +
           Envelope({{0, 0.25f}, {1, 1}}) +
           "}\nEndPlugin\n\n"
           "AddBone\nBoneName Root\nBoneRestPosition 0 1 0\nBoneRestDirection 90 0 0\nBoneRestLength 0.5\n"
           "BoneWeightMapName skin\nBoneMotion\n" +
           Motion(9, {{3, Envelope({{0, 0}, {1, 1}})}}) +
           "AddBone\nBoneName Tip\nBoneRestLength -2\nParentItem 40000000\nBoneMotion\n" + Motion(9) +
           "\nLoadObjectLayer 2 Objects/face.lwo\n"
           "ParentItem 10000000\n"
           "UnseenByRays 1\n"
           "ObjectMotion\n" +
           Motion(9, {{1, Constant(2)}}) +
           "\nAddNullObject Box\n"
           "ObjectMotion\n" +
           Motion(9, {{2, Envelope({{0, 0}, {1, 4}})}, {6, Constant(2)}}) + "ObjectDissolve (envelope)\n" +
           Envelope({{0, 0}, {2, 0.5f}}) +
           "ParentItem 10000001\n"
           "// DepthTest 1\n"
           "// Wobble 3\n"
           "\nAddNullObject Box\n"
           "PivotPosition 0 0.5 0\n"
           "PivotRotation 90 0 0\n"
           "// ShadowCasting 1\n\n"
           "AmbientColor 0.2 0.3 0.4\nAmbientIntensity 0.5\nGlobalLightIntensity 0.9\nGlobalFlareIntensity "
           "0.8\n"
           "EnableLensFlares 1\n\n"
           "AddLight\nLightName Sun\nShowLight 0 7\nLightMotion\n" +
           Motion(9, {{0, Constant(5)}, {1, Constant(6)}, {2, Constant(7)}}) +
           "LightColor 1 0.5 0.25\nLightIntensity 0.75\nAffectSpecular 0\nLightType 1\nLightFalloffType 2\n"
           "LightRange 25\nLightConeAngle 30\nLightEdgeAngle 5\n"
           "LensFlare 1\nFlareIntensity 0.5\nFlareNominalDistance 2\nFlareDissolve 0.1\nLensFlareFade 6\n"
           "LensFlareOptions 583\nFlareRingColor 0.5 0.25 0.125\nFlareRingSize 0.3\nFlareDistortFactor 1.5\n"
           "FlareStarFilter 3\nFlareRotationAngle 10\nFlareRandStreakInt 0.2\nFlareRandStreakDens 4.7\n"
           "FlareRandStreakSharp 0.5\n"
           "ShadowType 1\nShadowColor 0.1 0.2 0.3\n"
           "ParentItem 10000002\n"
           "TargetItem 10000000\n"
           "// Looping 0\n\n"
           "AddLight\nLightName sun\nLightMotion\n" +
           Motion(6) +
           "LightType 2\nLightRange 9\nLensFlare 1\nFlareIntensity 0.3\n\n"
           "AddCamera\nCameraName Eye\nCameraMotion\n" +
           Motion(6, {{2, Envelope({{0, -10}, {1, -20}})}}) +
           "ZoomFactor 2.5\nTargetObject 3\n// Looping 0\n// Bogus 1\n\n"
           "AddCamera\nCameraName Spare\nCameraMotion\n" +
           Motion(6) +
           "ParentItem 30000000\n\n"
           "BackdropColor 0.1 0.2 0.3\nFogType 1\nFogMinDistance 10\nFogMaxDistance (envelope)\n" +
           Envelope({{0, 100}, {1, 50}}) +
           "FogColor 0.5 0.5 0.5\n"
           "BGImage { Clip { Still \"Images/back.bmp\" } }\n"
           "FGImage { Clip { Still \"Images/fore.bmp\" } }\n"
           "FGDissolve 0.4\nGlowEffect 1\nGlowIntensity 0.6\nRayTraceEffects 1\nCurrentCamera 1\n"
           "SomethingUnknown 12 34\n";
}

// ---- The whole scene -----------------------------------------------------------------------------

TEST(LwsV3ReaderTest, TheSceneIsBuiltItemByItem)
{
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(FullScene());
    ASSERT_NE(scene, nullptr);
    // No line of the text gives this name. The error tests further down show that the text is
    // loaded as test.lws.
    EXPECT_STREQ(scene->GetName().c_str(), "test");

    // Items in file order, the lens flare after them; duplicate names told apart.
    EXPECT_EQ(Names(scene->GetItems()),
              (std::vector<std::string>{"face:Head", "face:Jaw", "Box (1)", "Box (2)", "Sun:Flare (1)",
                                        "sun:Flare (2)"}));
    // The casts check the kind of item as well as its position: the two layers must be geometry
    // and the fifth item a flare, while the two boxes are fetched as null objects.
    auto* head = dynamic_cast<geom_object_c*>(Nth(scene->GetItems(), 0));
    auto* jaw = dynamic_cast<geom_object_c*>(Nth(scene->GetItems(), 1));
    null_object_c* box = Nth(scene->GetItems(), 2);
    null_object_c* box2 = Nth(scene->GetItems(), 3);
    auto* flare = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 4));
    ASSERT_TRUE(head && jaw && flare);

    // The head: shadow casting, not drawn, its mesh and morph target, the morph weight driven.
    EXPECT_TRUE(head->GetFlags() & ITEM_SHADOW_CASTING);
    // The UnseenBy and UnaffectedBy commands are negative, so a 1 clears the flag. UnseenByCamera
    // and UnaffectedByFog stand under the head, UnseenByRays under the jaw, and each object must
    // keep the flags that only the other one lost.
    EXPECT_FALSE(head->GetFlags() & ITEM_DRAWN);
    EXPECT_TRUE(head->GetFlags() & ITEM_RAY_TESTABLE);
    EXPECT_FALSE(head->GetFlags() & ITEM_FOG);
    EXPECT_TRUE(jaw->GetFlags() & ITEM_FOG);
    EXPECT_FALSE(jaw->GetFlags() & ITEM_RAY_TESTABLE);
    // One mesh is the head's own and the other is the morph target that the LW_MorphMixer block
    // names.
    ASSERT_EQ(head->GetMeshes().GetCount(), 2u);
    mesh_c* smile = head->GetMesh(1);
    EXPECT_STREQ(smile->GetName().c_str(), "face:Head:smile");
    // An animated value also has a current value, taken from the key at time 0: here 0.25, from
    // keys that run from 0.25 to 1.
    EXPECT_FLOAT_EQ(smile->GetMorphKey(), 0.25f);
    ASSERT_EQ(smile->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(smile->GetEnvelopes()[0].channel, mesh_c::CHANNEL_MORPH_KEY);

    // Its bones, with rest pose, weight map and parent.
    ASSERT_EQ(head->GetBones().GetCount(), 2u);
    bone_c* root = head->GetBone(0);
    bone_c* tip = head->GetBone(1);
    EXPECT_STREQ(root->GetName().c_str(), "Root");
    EXPECT_EQ(root->GetRestPosition().y, 1.0f);
    EXPECT_FLOAT_EQ(root->GetRestRotation().x, 90.0f * kDegrees);
    EXPECT_EQ(root->GetRestLength(), 0.5f);
    EXPECT_STREQ(root->GetWeightMapName().c_str(), "skin");
    // The motion has nine channels, but only channel 3 has two keys. The eight constant channels
    // must leave no envelope behind.
    EXPECT_EQ(root->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(tip->GetParent(), root);
    // The text says -2: a negative rest length is raised to 0. The weight map named for Root must
    // not carry over to Tip either.
    EXPECT_EQ(tip->GetRestLength(), 0.0f);
    EXPECT_STREQ(tip->GetWeightMapName().c_str(), "");
    // Bones go to the object that was loaded last before them, so the jaw has none although it
    // comes from the same LWO2 file as the head.
    EXPECT_TRUE(jaw->GetBones().IsEmpty());

    // The hierarchy.
    EXPECT_EQ(jaw->GetParent(), head);
    EXPECT_TRUE(box2->IsPivotPositionSet());
    EXPECT_EQ(box2->GetPivotPosition().y, 0.5f);
    EXPECT_EQ(box->GetParent(), jaw);
    // The ParentItem line stands under the first Box and must not leak into the second one, which
    // shares its name.
    EXPECT_EQ(box2->GetParent(), nullptr);
    EXPECT_TRUE(box->GetFlags() & ITEM_DEPTH_TEST);
    EXPECT_TRUE(box2->GetFlags() & ITEM_SHADOW_CASTING);
    EXPECT_FLOAT_EQ(box2->GetPivotRotation().x, 90.0f * kDegrees);
    // Channel 6 is the scale along x. The other two scale channels stay at 1.
    EXPECT_EQ(box->GetScale().x, 2.0f);
    // The dissolve runs from 0 to 0.5 over two seconds, and the value at time 0 is the one seen
    // right after loading.
    EXPECT_EQ(box->GetTransparency(), 0.0f);

    // The lights.
    ASSERT_EQ(scene->GetLights().GetCount(), 2u);
    light_c* sun = Nth(scene->GetLights(), 0);
    light_c* sun2 = Nth(scene->GetLights(), 1);
    // Names are compared without regard to case, so Sun and sun collide and are numbered in file
    // order, each keeping its own spelling. Their flares are named from the light's name without
    // its number: "Sun:Flare (1)", not "Sun (1):Flare".
    EXPECT_STREQ(sun->GetName().c_str(), "Sun (1)");
    EXPECT_STREQ(sun2->GetName().c_str(), "sun (2)");
    EXPECT_EQ(sun->GetPosition().y, 6.0f);
    EXPECT_EQ(sun->GetColor().y, 0.5f);
    EXPECT_EQ(sun->GetIntensity(), 0.75f);
    // Compared as a whole, so a stray flag fails too. LightType 1 gives the point light,
    // LightFalloffType 2 the inverse distance and ShadowType 1 the shadows, while AffectSpecular 0
    // takes away the specular flag that the second light still has.
    EXPECT_EQ(sun->GetFlags(), LIGHT_POINT | LIGHT_DIFFUSE | LIGHT_INVERSE_DISTANCE | LIGHT_CASTS_SHADOWS);
    // LightRange becomes the parameter because this light has a falloff. The second light also has
    // a range, 9, but no falloff, and must keep the default of a new light.
    EXPECT_EQ(sun->GetParameter(), 25.0f);
    EXPECT_FLOAT_EQ(sun->GetConeAngle(), 30.0f * kDegrees);
    EXPECT_FLOAT_EQ(sun->GetEdgeAngle(), 5.0f * kDegrees);
    EXPECT_EQ(sun->GetShadowColor().z, 0.3f);
    EXPECT_EQ(sun->GetParent(), box);
    EXPECT_EQ(sun->GetTarget(), head);
    EXPECT_EQ(sun2->GetFlags(), LIGHT_SPOT | LIGHT_DIFFUSE | LIGHT_SPECULAR);
    EXPECT_EQ(sun2->GetParameter(), light_c("x").GetParameter()) << "no falloff, no range";
    auto* flare2 = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 5));
    ASSERT_NE(flare2, nullptr);
    EXPECT_EQ(flare2->GetParent(), sun2);
    EXPECT_FLOAT_EQ(flare2->GetIntensity(), 0.3f);

    // The first light's flare.
    EXPECT_EQ(flare->GetParent(), sun);
    EXPECT_EQ(flare->GetIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(flare->GetTransparency(), 0.1f);
    // FlareRotationAngle 10 arrives with its sign turned and, unlike the bone, pivot and cone
    // angles, is not scaled to radians.
    EXPECT_FLOAT_EQ(flare->GetRotation().z, -10.0f);
    EXPECT_EQ(flare->GetNominalDistance(), 2.0f) << "streaks keep the distance";
    EXPECT_EQ(flare->GetDistortionFactor(), 1.5f);
    // LensFlareFade 6 is 2 + 4 and must set these two fade flags and not the two that 24, which is
    // 8 + 16, sets in the plain flare test. The mask leaves flags outside it unchecked.
    EXPECT_EQ(flare->GetFlags() & 0x1F0004u,
              FLARE_FADE_WITH_DISTANCE | FLARE_FADE_OFF_SCREEN | ITEM_DEPTH_TEST);
    ASSERT_NE(flare->GetMap(), nullptr);
    texture_c* texture = flare->GetMap()->GetTexture(0.0f);
    ASSERT_NE(texture, nullptr);
    // A flare with a ring and streaks gets the larger texture. The plain flares tested below get
    // 64.
    EXPECT_EQ(texture->GetWidth(), 256);
    const flare_image_desc_c& description = texture->GetDefinition().GetFlare();
    EXPECT_EQ(description.color.y, 0.5f);
    // The options value 583 is 512 + 64 + 4 + 2 + 1, so bits 8, 16 and 32 are clear. Without bit
    // 32 the glow is red instead of the light's colour of 1, 0.5, 0.25.
    EXPECT_EQ(description.glowColor.x, 1.0f) << "options without bit 32";
    EXPECT_EQ(description.glowColor.y, 0.0f);
    EXPECT_EQ(description.ringColor.y, 0.25f);
    EXPECT_FLOAT_EQ(description.ringRadius, 0.3f);
    // The filter number is not the number of streaks: FlareStarFilter 3 draws four.
    EXPECT_EQ(description.starCount, 4u);
    EXPECT_EQ(description.star2Count, 0u);
    // The density 4.7 is cut to 4, not rounded to 5.
    EXPECT_EQ(description.randomCount, 4u);
    EXPECT_FLOAT_EQ(description.randomWidth, 0.2f);
    EXPECT_FLOAT_EQ(description.randomIntensity, 0.2f);
    EXPECT_EQ(description.randomLength, 0.0f) << "options without bit 8";
    // Size and nominal distance go together: a flare with streaks keeps size 1 and its distance,
    // and one without gets size 1.8 and a shorter distance.
    EXPECT_EQ(description.size, 1.0f);

    // The cameras: the second is current.
    ASSERT_EQ(scene->GetCameras().GetCount(), 2u);
    camera_c* eye = Nth(scene->GetCameras(), 0);
    camera_c* spare = Nth(scene->GetCameras(), 1);
    // CurrentCamera counts from zero, so 1 is the second camera.
    EXPECT_EQ(scene->GetCurrentCamera(), spare);
    EXPECT_EQ(eye->GetZoom(), 2.5f);
    // TargetObject 3 counts from one over objects and nulls: head, jaw, then the first Box, which
    // is item 2 here.
    EXPECT_EQ(eye->GetTarget(), Nth(scene->GetItems(), 2));
    EXPECT_EQ(eye->GetPosition().z, -10.0f);
    EXPECT_EQ(spare->GetParent(), eye);

    // The scene's settings.
    EXPECT_EQ(scene->GetFirstFrame(), 0.0f);
    // Frames are turned into seconds: 60 frames at 30 per second.
    EXPECT_EQ(scene->GetLastFrame(), 2.0f);
    EXPECT_EQ(scene->GetAmbientColor().z, 0.4f);
    EXPECT_EQ(scene->GetAmbientIntensity(), 0.5f);
    EXPECT_EQ(scene->GetGlobalLightIntensity(), 0.9f);
    EXPECT_EQ(scene->GetGlobalFlareIntensity(), 0.8f);
    EXPECT_EQ(scene->GetBackgroundColor().y, 0.2f);
    EXPECT_EQ(scene->GetFog().start, 10.0f);
    // The fog's end is animated, so this is its value at time 0, on the way from 100 to 50.
    EXPECT_EQ(scene->GetFog().end, 100.0f);
    EXPECT_EQ(scene->GetFog().color.x, 0.5f);
    EXPECT_EQ(scene->GetForegroundValue(), 0.4f);
    EXPECT_EQ(scene->GetBlurStrength(), 0.6f);
    // FogType 1, GlowEffect 1 and RayTraceEffects 1 set the three expected flags. The scene loops
    // unless told otherwise, so the looping bit is in the mask to show that "// Looping 0" under
    // the camera cleared it.
    EXPECT_EQ(scene->GetFlags() &
                  (ITEM_SCENE_FOG | ITEM_SCENE_BLUR | ITEM_SHADOW_CASTING | ITEM_SCENE_LOOPING),
              ITEM_SCENE_FOG | ITEM_SCENE_BLUR | ITEM_SHADOW_CASTING)
        << "looping switched off under the camera, not under the light";
    // The fog's end is the one scene setting given as an envelope with several keys.
    ASSERT_EQ(scene->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(scene->GetEnvelopes()[0].channel, scene_c::CHANNEL_FOG_END);
    ASSERT_NE(scene->GetBackgroundMap(), nullptr);
    // The text writes Images/back.bmp, and the stored path must have backslashes. Searching for
    // the tail leaves the directory in front of it open.
    EXPECT_NE(std::string(scene->GetBackgroundMap()->GetTexture(0.0f)->GetDefinition().GetImagePath().c_str())
                  .find("Images\\back.bmp"),
              std::string::npos);

    ASSERT_NE(scene->GetForegroundMap(), nullptr);
    EXPECT_EQ(scene->GetForegroundMap()->GetTexture(0.0f)->GetWidth(), 4);

    // Warnings: the unknown keywords under the object and the camera, and the flare's ray tests
    // are not asked for.
    EXPECT_EQ(Messages(library.renderer), "[test] [Box] [Wobble 3] Unknown command!\n"
                                          "[test] [Eye] [Bogus 1] Unknown command!\n");
}

// The animated values at a few times, against the values the keys give.
TEST(LwsV3ReaderTest, AnimatedTransformsFollowTheirKeys)
{
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(FullScene());
    ASSERT_NE(scene, nullptr);
    auto* head = static_cast<geom_object_c*>(Nth(scene->GetItems(), 0));
    null_object_c* jaw = Nth(scene->GetItems(), 1);
    null_object_c* box = Nth(scene->GetItems(), 2);
    ExpectFixtureAnimation(*scene, *head, *box, *Nth(scene->GetCameras(), 0), *head,
                           [&](float _time)
                           {
                               // The fog's end from 100 to 50 over one second.
                               EXPECT_FLOAT_EQ(scene->GetFog().end, 100.0f - 50.0f * std::min(_time, 1.0f))
                                   << _time;
                               // The jaw between head and box sits 2 above the head.
                               const matrix4x3_c& jaw_world = jaw->GetWorldMatrix();
                               // The head moves along x from 0 to 10 in two seconds and carries
                               // the jaw: at 1 second both are at 5. The formula has no upper
                               // limit, so it holds for times up to 2, the head's last key.
                               EXPECT_NEAR(jaw_world[3][0], 10.0f * _time / 2.0f, 1e-4f) << _time;
                               // The head stands at height 1 and the jaw 2 above it, at every
                               // time.
                               EXPECT_NEAR(jaw_world[3][1], 3.0f, 1e-4f) << _time;
                           });
}

// ---- Frames and names ----------------------------------------------------------------------------

TEST(LwsV3ReaderTest, TheFrameRangeIsInSeconds)
{
    // FrameStep divides the frame numbers read before it, so the order of lines matters. In the
    // second case 15 and 60 become 7.5 and 30, then 0.25 and 1 second at 30 frames per second. In
    // the third case LastFrame follows the step and stays 60, or 2 seconds. The preview case gives
    // no rate and is read at 30.
    const struct
    {
        const char* text;
        float first;
        // FLT_MAX is a marker of this table, not an expected value: it asks for the last frame a
        // newly made scene has, which must survive a rate of 0.
        float last;
    } cases[] = {
        {"FirstFrame 0\nLastFrame 60\nFramesPerSecond 30\n", 0.0f, 2.0f},
        {"FirstFrame 15\nLastFrame 60\nFrameStep 2\nFramesPerSecond 30\n", 0.25f, 1.0f},
        {"FramesPerSecond 30\nFrameStep 2\nLastFrame 60\n", 0.0f, 2.0f},
        {"LastFrame 60\nPreviewLastFrame 90\nPreviewFirstFrame 30\n", 1.0f, 3.0f},
        {"LastFrame 60\nFramesPerSecond 0\n", 0.0f, FLT_MAX},
        {"", 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        library_c library;
        std::unique_ptr<scene_c> scene = library.Load(std::string("LWSC\n3\n") + c.text);
        EXPECT_FLOAT_EQ(scene->GetFirstFrame(), c.first) << c.text;
        if (c.last == FLT_MAX)
            EXPECT_EQ(scene->GetLastFrame(), scene_c("x", nullptr).GetLastFrame()) << c.text;
        else
            EXPECT_FLOAT_EQ(scene->GetLastFrame(), c.last) << c.text;
    }
}

TEST(LwsV3ReaderTest, DuplicateNamesAreToldApart)
{
    library_c library;
    // Numbers run in file order for each name, ignoring case, so Box, box and Box become 1, 2 and
    // 3 with Other left alone between them. The two uses of layer 2 collide as face:Jaw, while
    // layer 1 has a name of its own. Cameras are numbered in the same way, and names used once
    // stay bare.
    std::unique_ptr<scene_c> scene =
        library.Load("LWSC\n3\n"
                     "AddNullObject Box\nAddNullObject Other\nAddNullObject box\n"
                     "AddNullObject Box\n"
                     "LoadObjectLayer 2 face.lwo\nLoadObjectLayer 1 face.lwo\n"
                     "LoadObjectLayer 2 face.lwo\n"
                     "AddCamera\nCameraName Eye\nAddCamera\nCameraName Eye\n"
                     "AddLight\nLightName Lamp\nAddLight\nLightName Key\n");
    EXPECT_EQ(Names(scene->GetItems()),
              (std::vector<std::string>{"Box (1)", "Other", "box (2)", "Box (3)", "face:Jaw (1)", "face:Head",
                                        "face:Jaw (2)"}));
    EXPECT_STREQ(Nth(scene->GetCameras(), 0)->GetName().c_str(), "Eye (1)");
    EXPECT_STREQ(Nth(scene->GetCameras(), 1)->GetName().c_str(), "Eye (2)");
    EXPECT_STREQ(Nth(scene->GetLights(), 0)->GetName().c_str(), "Lamp");
    EXPECT_STREQ(Nth(scene->GetLights(), 1)->GetName().c_str(), "Key");
}

TEST(LwsV3ReaderTest, NullNamesInAngleBracketsLoadNativeObjects)
{
    library_c library;
    // The whole name must be a file in angle brackets. Empty brackets, square brackets and a
    // bracketed file after other text remain ordinary names. The loaded item is called Crate,
    // after the object in the file and not after box.geo.
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n3\n"
                                                  "AddNullObject <box.geo>\n"
                                                  "AddNullObject <>\n"
                                                  "AddNullObject [Sprite]\n"
                                                  "AddNullObject [Skybox]Clouds\n"
                                                  "AddNullObject Plain <box.geo>\n");
    EXPECT_EQ(Names(scene->GetItems()),
              (std::vector<std::string>{"Crate", "<>", "[Sprite]", "[Skybox]Clouds", "Plain <box.geo>"}));
    EXPECT_NE(dynamic_cast<geom_object_c*>(Nth(scene->GetItems(), 0)), nullptr);
    for (int i = 1; i < 5; ++i)
    {
        // typeid on a reference gives the exact dynamic type. A dynamic_cast to null_object_c
        // would also accept the derived geometry objects and prove nothing.
        const null_object_c& item = *Nth(scene->GetItems(), i);
        EXPECT_EQ(typeid(item), typeid(null_object_c)) << i;
    }
    // A named file that cannot be found is an error, not a reason to fall back to a plain null.
    EXPECT_EQ(library.LoadError("LWSC\n3\nAddNullObject <absent.geo>\n").first.empty(), false);
}

TEST(LwsV3ReaderTest, CrLfLineEndsReadLikeLfLineEnds)
{
    library_c library;
    // The full scene has names, quoted paths, counts and nested blocks at line ends, where a
    // carriage return left in place would change a name or hide a keyword.
    ExpectCrLfReadsLikeLf(library, FullScene());
}

// ---- References ----------------------------------------------------------------------------------

TEST(LwsV3ReaderTest, ItemReferencesResolveByKindAndIndex)
{
    // Child comes last, so a line appended to this text applies to it. There are three objects
    // (the face, Target and Child), two bones on the face, two lights and one camera.
    const std::string objects =
        "LWSC\n3\nLoadObjectLayer 1 face.lwo\nAddBone\nBoneName A\nAddBone\nBoneName B\n"
        "AddNullObject Target\nAddLight\nLightName L1\nAddLight\nLightName L2\n"
        "AddCamera\nCameraName C\nAddNullObject Child\n";
    library_c library;
    {
        std::unique_ptr<scene_c> scene = library.Load(objects + "ParentItem 10000000\n");
        EXPECT_EQ(Nth(scene->GetItems(), 2)->GetParent(), Nth(scene->GetItems(), 0));
    }
    {
        // In a bone reference the three digits after the 4 are the bone and the last four the
        // object, both from zero: 40010000 is bone 1, named B, of object 0.
        std::unique_ptr<scene_c> scene = library.Load(objects + "ParentItem 40010000\nTargetItem 30000000\n");
        null_object_c* child = Nth(scene->GetItems(), 2);
        // The second bone of the first object: not an item of the scene, so the scene drops the
        // link when it orders its entities.
        EXPECT_EQ(child->GetParent(), static_cast<geom_object_c*>(Nth(scene->GetItems(), 0))->GetBone(1));
        EXPECT_EQ(child->GetTarget(), Nth(scene->GetCameras(), 0));
    }
    {
        std::unique_ptr<scene_c> scene = library.Load(objects + "TargetObject 2\n");
        EXPECT_EQ(Nth(scene->GetItems(), 2)->GetTarget(), Nth(scene->GetItems(), 1));
    }
    // Most of these are just out of range: 10000003 with three objects, 30000001 with one camera,
    // 40020000 with two bones. 40000001 asks for a bone of Target, a null without bones. 50000000
    // and 0FFFFFFF begin with digits that stand for no kind, and TargetObject 0 lies below its
    // first number, 1.
    for (const char* reference :
         {"ParentItem 20000005", "ParentItem 10000003", "ParentItem 30000001", "ParentItem 40020000",
          "ParentItem 40000001", "ParentItem 50000000", "ParentItem 0FFFFFFF", "TargetItem 20000002",
          "TargetObject 0", "TargetObject 9", "ParentItem zz1"})
    {
        // The pair holds the error message and a text that names the file. An empty message means
        // that the load succeeded.
        const auto error = library.LoadError(objects + reference + "\n");
        if (std::string(reference) == "ParentItem zz1")
        {
            EXPECT_EQ(error.first, "") << "no identifier is no parent";
            continue;
        }
        EXPECT_EQ(error.first, "Could not find item!") << reference;
        EXPECT_NE(error.second.find("test.lws"), std::string::npos) << reference;
    }
}

TEST(LwsV3ReaderTest, ABoneParentIsABoneOfTheSameObject)
{
    library_c library;
    // A names an object as its parent and C, in the second object, names a bone of the first. Both
    // links are dropped without an error, and only B, whose parent is in its own skeleton, keeps
    // one. The BoneName under the null has no bone to apply to and is ignored.
    std::unique_ptr<scene_c> scene = library.Load(
        "LWSC\n3\nLoadObjectLayer 1 face.lwo\nAddBone\nBoneName A\nParentItem 10000000\nAddBone\nBoneName B\n"
        "ParentItem 40000000\nLoadObjectLayer 2 face.lwo\nAddBone\nBoneName C\nParentItem 40000000\n"
        "AddNullObject N\nBoneName Loose\n");
    auto* first = static_cast<geom_object_c*>(Nth(scene->GetItems(), 0));
    auto* second = static_cast<geom_object_c*>(Nth(scene->GetItems(), 1));
    EXPECT_EQ(first->GetBone(0)->GetParent(), nullptr);
    EXPECT_EQ(first->GetBone(1)->GetParent(), first->GetBone(0));
    EXPECT_EQ(second->GetBone(0)->GetParent(), nullptr);
    // A null's bone belongs to no skeleton, and naming it fails.
    EXPECT_EQ(library
                  .LoadError("LWSC\n3\nAddNullObject N\nAddBone\nBoneName Loose\nAddNullObject M\n"
                             "ParentItem 40000000\n")
                  .first,
              "Could not find item!");
}

// ---- Commands and conditions ---------------------------------------------------------------------

TEST(LwsV3ReaderTest, CommandsWithoutTheirItemArePassedOver)
{
    library_c library;
    // The first lines come before any item, so their values must be neither applied nor saved up
    // for a later one: Plain gets no parent from the early ParentItem. EnableLensFlares 0 keeps
    // the later LensFlare 1 from making a flare, which leaves the flare settings after it without
    // a target.
    std::unique_ptr<scene_c> scene =
        library.Load("LWSC\n3\n"
                     "LightColor 1 0 0\nLightIntensity 5\nObjectMotion\nZoomFactor 3\n"
                     "BoneRestLength 2\nParentItem 10000000\nFlareIntensity 4\n"
                     "Plugin DisplacementHandler 1 LW_MorphMixer\n"
                     "AddNullObject Plain\nPlugin Something 1 Else\n"
                     "AddLight\nLightName L\nEnableLensFlares 0\nLensFlare 1\n"
                     "FlareIntensity 0.3\nFlareRingSize 2\nLensFlareOptions 0\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Names(scene->GetItems()), (std::vector<std::string>{"Plain"}));
    EXPECT_EQ(Nth(scene->GetItems(), 0)->GetParent(), nullptr);
    EXPECT_EQ(Nth(scene->GetLights(), 0)->GetColor().x, light_c("x").GetColor().x);
    EXPECT_EQ(Messages(library.renderer), "");
}

TEST(LwsV3ReaderTest, CommandWordsMatchWholeAndWithTheirCase)
{
    // The right word comes first: a reader that took a word in another case, or one that only
    // begins like it ("LensFlareFade" is not "LensFlare"), would overwrite its value or make a flare.
    library_c library;
    // AmbientColorX and LensFlares are longer than the real command and AmbientColo is shorter, so
    // comparing just the common beginning would fail in either direction.
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n3\nAmbientColor 0.1 0.2 0.3\n"
                                                  "ambientcolor 0.9 0.9 0.9\nAmbientColorX 0.8 0.8 0.8\n"
                                                  "AmbientColo 0.7 0.7 0.7\n"
                                                  "AddLight\nLightName L\nLensFlareFade 1\nlensflare 1\n"
                                                  "LensFlares 1\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetAmbientColor().x, 0.1f);
    EXPECT_EQ(scene->GetAmbientColor().y, 0.2f);
    EXPECT_EQ(scene->GetAmbientColor().z, 0.3f);
    EXPECT_EQ(Names(scene->GetItems()), std::vector<std::string>{});
    EXPECT_EQ(scene->GetLights().GetCount(), 1u);
}

TEST(LwsV3ReaderTest, IntegerTestsConsumeTheirNumber)
{
    library_c library;
    // UnseenByCamera 1 and AffectDiffuse 0 stand before the first item and must not reach the
    // object or light that follows.
    std::unique_ptr<scene_c> scene =
        library.Load("LWSC\n3\nUnseenByCamera 1\nAffectDiffuse 0\nFogType 0\n"
                     "GlowEffect 0\nRayTraceEffects 2\nLoadObjectLayer 1 face.lwo\n"
                     "UnseenByCamera 0\nUnaffectedByFog 0\nShadowOptions 5\n"
                     "AddLight\nLightName L\nAffectDiffuse 1\nShadowType 2\n"
                     "LensFlare 0\nLightFalloffType 3\nLightType 7\n");
    null_object_c* item = Nth(scene->GetItems(), 0);
    EXPECT_TRUE(item->GetFlags() & ITEM_DRAWN);
    EXPECT_TRUE(item->GetFlags() & ITEM_FOG);
    // ShadowOptions 5 leaves casting off where 7 turns it on in the full scene. The two numbers
    // differ in bit 2 alone, so it is the bit that counts, not whether the number is zero.
    EXPECT_FALSE(item->GetFlags() & ITEM_SHADOW_CASTING);
    light_c* light = Nth(scene->GetLights(), 0);
    // LightType 7 ends up as a directional light and falloff 3 as inverse square. ShadowType 2
    // gives no shadow flag, unlike ShadowType 1 in the full scene.
    EXPECT_EQ(light->GetFlags(), LIGHT_DIRECTIONAL | LIGHT_DIFFUSE | LIGHT_SPECULAR | LIGHT_INVERSE_SQUARE);
    // RayTraceEffects 2 is not zero, yet it must leave shadows off, while 1 turns them on in the
    // full scene.
    EXPECT_EQ(scene->GetFlags() & (ITEM_SCENE_FOG | ITEM_SCENE_BLUR | ITEM_SHADOW_CASTING), 0u);
    // With a single layer of the file loaded the object is called face. The full scene, which
    // loads two layers, expects face:Head and face:Jaw.
    EXPECT_EQ(Names(scene->GetItems()), (std::vector<std::string>{"face"}));
}

TEST(LwsV3ReaderTest, BackdropFogTakesTheBackgroundColourReadSoFar)
{
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(
        "LWSC\n3\nBackdropColor 0.1 0.2 0.3\nFogColor 1 1 1\nBackdropFog 1\nBackdropColor 1 1 1\n");
    // BackdropFog copies the colour at the moment it is read: 0.2 replaces the 1 from FogColor,
    // and the BackdropColor after it no longer changes the fog.
    EXPECT_EQ(scene->GetFog().color.y, 0.2f);
}

// ---- Lens flares ---------------------------------------------------------------------------------

TEST(LwsV3ReaderTest, PlainFlaresAreLargerAndNearerOnASmallTexture)
{
    library_c library;
    std::unique_ptr<scene_c> scene =
        library.Load("LWSC\n3\nAddLight\nLightName Lamp\nLightColor 0.5 0.5 0.5\nLensFlare 1\n"
                     "FlareNominalDistance 3\nLensFlareOptions 96\nLensFlareFade 24\n"
                     "AddLight\nLightName Dim\nLensFlare 1\nFlareNominalDistance 0\nLensFlareOptions 4\n");
    ASSERT_EQ(scene->GetItems().GetCount(), 2u);
    auto* lamp = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 0));
    auto* dim = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 1));
    ASSERT_TRUE(lamp && dim);
    EXPECT_STREQ(lamp->GetName().c_str(), "Lamp:Flare");
    // No streaks: the size grows and the distance shrinks; no ring width, no streaks: 64 texels.
    EXPECT_FLOAT_EQ(lamp->GetNominalDistance(), 3.0f * 0.5555556f);
    // The factor is 1 / 1.8, the inverse of the size checked below, so a distance of 3 becomes
    // about 1.667.
    texture_c* texture = lamp->GetMap()->GetTexture(0.0f);
    EXPECT_EQ(texture->GetWidth(), 64);
    const flare_image_desc_c& description = texture->GetDefinition().GetFlare();
    EXPECT_EQ(description.size, 1.8f);
    EXPECT_EQ(description.glowRadius, 0.0f);
    EXPECT_EQ(description.ringWidth, 0.0f);
    EXPECT_EQ(description.starLength, 0.0f);
    EXPECT_EQ(description.glowColor.x, 0.5f) << "bit 32 keeps the light's colour";
    // The text has no FlareRingColor, so these are the default ring colours: 79, 20 and 10 out of
    // 255.
    EXPECT_FLOAT_EQ(description.ringColor.x, 0.30980393f);
    EXPECT_FLOAT_EQ(description.ringColor.y, 0.078431375f);
    EXPECT_FLOAT_EQ(description.ringColor.z, 0.039215688f);
    EXPECT_EQ(lamp->GetFlags() & (FLARE_FADE_BEHIND_OBJECTS | FLARE_FADE_IN_FOG),
              FLARE_FADE_BEHIND_OBJECTS | FLARE_FADE_IN_FOG);
    // A distance that would vanish stays above nothing.
    EXPECT_EQ(dim->GetNominalDistance(), FLT_EPSILON);
    EXPECT_EQ(dim->GetMap()->GetTexture(0.0f)->GetWidth(), 64);
    // LensFlareFade 24 asks for ray tests and brings the warning. Dim has no fade line and is not
    // mentioned.
    EXPECT_EQ(Messages(library.renderer), "[test] [Lamp:Flare] Ray tracing enabled!\n");
}

TEST(LwsV3ReaderTest, DistortionNeedsItsOptionBit)
{
    library_c library;
    // A has no LensFlareOptions line, so its factor of 2 is ignored and the distortion stays at 1.
    // B sets bit 64. Its second FlareStarFilter replaces the first, so -5 decides.
    std::unique_ptr<scene_c> scene =
        library.Load("LWSC\n3\nAddLight\nLightName A\nLensFlare 1\nFlareDistortFactor 2\n"
                     "AddLight\nLightName B\nLensFlare 1\nLensFlareOptions 64\nFlareDistortFactor 2\n"
                     "FlareStarFilter 4\nFlareRandStreakDens -3\nFlareStarFilter -5\n");
    auto* a = static_cast<flare_c*>(Nth(scene->GetItems(), 0));
    auto* b = static_cast<flare_c*>(Nth(scene->GetItems(), 1));
    EXPECT_EQ(a->GetDistortionFactor(), 1.0f);
    EXPECT_EQ(b->GetDistortionFactor(), 2.0f);
    const flare_image_desc_c& description = b->GetMap()->GetTexture(0.0f)->GetDefinition().GetFlare();
    EXPECT_EQ(description.starCount, 0u) << "a negative filter draws no streaks";
    EXPECT_EQ(description.star2Count, 0u);
    // A density of -3 must come out as no streaks, not as a huge count.
    EXPECT_EQ(description.randomCount, 0u);
}

TEST(LwsV3ReaderTest, AFlareAskingForTooManyStreaksIsAFileError)
{
    library_c library;
    // 3000000000 is too large for a signed 32-bit integer but fits an unsigned one, so the limit
    // has to be checked on the number as read. 257 is the first filter value past the limit, and
    // 256 is accepted below.
    for (const char* line : {"FlareRandStreakDens 3000000000", "FlareStarFilter 257"})
    {
        const auto error = library.LoadError(std::string("LWSC\n3\nAddLight\nLightName A\nLensFlare 1\n"
                                                         "FlareRandStreakInt 0.2\nFlareRandStreakSharp 2\n") +
                                             line + "\n");
        EXPECT_EQ(error.first, "Invalid number of streaks!") << line;
        EXPECT_NE(error.second.find("test.lws"), std::string::npos) << line;
    }
    EXPECT_EQ(library.LoadError("LWSC\n3\nAddLight\nLightName A\nLensFlare 1\nFlareStarFilter 256\n").first,
              "");
}

// ---- Parameter lines -----------------------------------------------------------------------------

TEST(LwsV3ReaderTest, ParameterLinesGoToTheSceneOrTheObject)
{
    // The latest item decides who receives a parameter line. A camera passes it to the scene, an
    // object or null takes it itself and reports what it does not know, and under a light, under a
    // bone or before the first item it is dropped without a message. In the last case the null has
    // replaced the camera as receiver.
    const struct
    {
        const char* text;
        bool looping;
        const char* messages;
    } cases[] = {
        {"AddCamera\nCameraName Eye\n// Looping 0\n", false, ""},
        {"AddLight\nLightName Lamp\n// Looping 0\n", true, ""},
        {"AddNullObject N\nAddBone\nBoneName B\n// Looping 0\n", true, ""},
        {"// Looping 0\n", true, ""},
        {"AddNullObject N\n// Looping 0\n", true, "[test] [N] [Looping 0] Unknown command!\n"},
        {"AddCamera\nCameraName Eye\nAddNullObject N\n// ShadowCasting 1\n// Odd\n", true,
         "[test] [N] [Odd] Unknown command!\n"},
    };
    for (const auto& c : cases)
    {
        // A new library for each case keeps the messages of one case out of the next comparison.
        library_c library;
        std::unique_ptr<scene_c> scene = library.Load(std::string("LWSC\n3\n") + c.text);
        EXPECT_EQ((scene->GetFlags() & ITEM_SCENE_LOOPING) != 0, c.looping) << c.text;
        EXPECT_EQ(Messages(library.renderer), c.messages) << c.text;
    }
}

// ---- Failures ------------------------------------------------------------------------------------

TEST(LwsV3ReaderTest, UnreadableObjectsFailWithTheObjectsName)
{
    library_c library;
    // The file has to exist, so that its content causes the failure. A missing file is tried
    // separately below.
    library.files.AddBytes("\\levels\\junk.lwo", Bytes(std::string("not an object")));
    // box.geo itself is readable, as the load of its layer 1 at the end shows. Layers 2 and 0
    // match nothing in it and give the same message as a file of an unknown kind.
    const struct
    {
        const char* line;
        const char* file;
    } cases[] = {
        {"LoadObjectLayer 1 junk.lwo", "junk.lwo"},
        {"LoadObjectLayer 2 Native/box.geo", "box.geo"},
        {"LoadObjectLayer 0 box.geo", "box.geo"},
    };
    for (const auto& c : cases)
    {
        const auto error = library.LoadError(std::string("LWSC\n3\nAddNullObject N\n") + c.line + "\n");
        EXPECT_EQ(error.first, "Unknown file format!") << c.line;
        EXPECT_NE(error.second.find(c.file), std::string::npos) << c.line;
    }
    EXPECT_NE(library.LoadError("LWSC\n3\nLoadObjectLayer 1 absent.lwo\n").first, "");
    // A native object loads by its layer's chunk.
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n3\nLoadObjectLayer 1 D:/Native/box.geo\n");
    EXPECT_EQ(Names(scene->GetItems()), (std::vector<std::string>{"Crate"}));
}

TEST(LwsV3ReaderTest, ALoadThatThrowsAddsNothingToTheScene)
{
    library_c library;
    // Each tail fails after a null, a light with a flare and a camera have been read, so items,
    // lights and cameras would all have something to leave behind in the scene.
    for (const std::string& tail :
         {std::string("ParentItem 20000009\n"), std::string("ObjectMotion\nNumChannels 2\n"),
          std::string("LoadObjectLayer 1 absent.lwo\n")})
        ExpectFailedLoadAddsNothing<lws_v3_reader_c>(
            library,
            "LWSC\n3\nAddNullObject N\nAddLight\nLightName L\nLensFlare 1\n"
            "AddCamera\nCameraName C\nAddNullObject M\n" +
                tail,
            LoadLwsSceneV3);
}

// Every cut of the whole scene reads what is there or fails with a file error, never worse.
TEST(LwsV3ReaderTest, EveryCutOfTheSceneFailsCleanly)
{
    // A cut can fall inside a counted key list, a reference or a file name, so the failures differ
    // in type. The template arguments list the exceptions that are accepted.
    library_c library;
    // A parameter line cut before its value is a command error.
    EXPECT_GT((LoadEveryCut<file_error_c, list_error_c, command_error_c>(library, FullScene(), 7)), 0u);
}

// ---- Saving ----------------------------------------------------------------------------------------

TEST(LwsV3ReaderTest, SavedAsNativeSceneItLoadsBackTheSame)
{
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(FullScene());
    std::unique_ptr<scene_c> read = ExpectNativeRoundTrip(library, *scene);
    ASSERT_NE(read, nullptr);
    // Links are compared with the items of the loaded scene, not of the saved one: the current
    // camera and the bone's parent must have been rebuilt to point into the new scene.
    EXPECT_EQ(read->GetCurrentCamera(), Nth(read->GetCameras(), 1));
    auto* head = static_cast<geom_object_c*>(Nth(read->GetItems(), 0));
    EXPECT_EQ(head->GetBone(1)->GetParent(), head->GetBone(0));
}

} // namespace
