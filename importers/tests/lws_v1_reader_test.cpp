/*
 * Loads first-generation LightWave scenes from text and checks the engine scene that results.
 * Small builders write motions and envelopes in the file's syntax, FullScene joins them into one
 * large text, and the library from the test support header serves the objects and images and runs
 * the loader. One test walks through the whole scene, and the others load short texts for a single
 * rule: key times, end behaviours, commands without an item, error messages. The closing tests cut
 * and damage the big text, change its line ends and save it as a native scene, so an edit to
 * FullScene affects many tests at once.
 */
#include "importers/lws_v1_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/tests/file_test_support.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/envelope.h"
#include "engine/flare.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/texture_map.h"
#include "importers/lws_v3_reader.h"
#include "importers/tests/lws_test_support.h"

namespace
{
using namespace lws_test;

// Pi over 180. Angles in the scene text are degrees, while the engine's getters return radians.
const float kDegrees = 0.017453292f;

// Turns a vector into an array so that a single EXPECT_EQ compares the three components exactly
// and prints them on failure.
std::array<float, 3> Xyz(const vector3_c& _vector)
{
    return {_vector.x, _vector.y, _vector.z};
}

// Colour components stand in the scene text as 0 to 255 and in the engine as 0 to 1; 51 becomes
// 0.2.
float Byte(int _value)
{
    return static_cast<float>(_value) / 255.0f;
}

// ---- Scene text ----------------------------------------------------------------------------------

struct motion_key_c
{
    // Position, rotation in degrees, scale.
    std::array<float, 9> values;
    // A frame number, not a time: the reader divides it by the frame rate.
    int frame;
    // 1 for a linear key, 0 for one shaped by tension, continuity and bias.
    int linear;
};

// Writes six decimals, so 0.5 becomes "0.500000"; anything finer than a millionth would be lost
// before the reader sees it.
std::string Number(float _value)
{
    std::string text = std::to_string(_value);
    return text;
}

// A motion of nine channels; its keys and end behaviour as given.
std::string Motion(const std::vector<motion_key_c>& _keys, int _end = 1)
{
    // The header is a name, the channel count and the key count. The reader rejects a motion whose
    // channel count is not 9, and the key count has to match the keys that follow.
    std::string text = "(unnamed)\n  9\n  " + std::to_string(_keys.size()) + "\n";
    for (const motion_key_c& key : _keys)
    {
        text += " ";
        for (float value : key.values)
            text += " " + Number(value);
        // Behind the nine values come the frame, the linear flag and three zeros for tension,
        // continuity and bias. EndBehavior then follows once for the whole motion.
        text += "\n  " + std::to_string(key.frame) + " " + std::to_string(key.linear) + " 0 0 0\n";
    }
    return text + "EndBehavior " + std::to_string(_end) + "\n";
}

// A linear key at frame 0 with no rotation and a scale of 1. Used as a lone key it sets plain
// values and leaves no envelope behind.
motion_key_c Still(float _x = 0.0f, float _y = 0.0f, float _z = 0.0f)
{
    return {{_x, _y, _z, 0, 0, 0, 1, 1, 1}, 0, 1};
}

// A key of a one-channel envelope, with the frame and the linear flag used as in motion_key_c.
struct value_key_c
{
    float value;
    int frame;
    int linear;
};

// "(envelope)" and an envelope of one channel.
std::string Envelope(const std::vector<value_key_c>& _keys, int _end = 1)
{
    // Each key carries 0.5, 0.25 and -0.5, three different numbers, so that a reader mixing up
    // tension, continuity and bias would be noticed.
    std::string text = "(envelope)\n  1\n  " + std::to_string(_keys.size()) + "\n";
    for (const value_key_c& key : _keys)
        text += "  " + Number(key.value) + "\n  " + std::to_string(key.frame) + " " +
                std::to_string(key.linear) + " 0.5 0.25 -0.5\n";
    return text + "EndBehavior " + std::to_string(_end) + "\n";
}

// The scene of most tests: a whole LWO2 object with two bones, a null with a bracketed name and two
// nulls of one name, two lights of one name (the first with a lens flare), two cameras of which
// only the second stays, and scene settings, with commands of the third generation and unknown
// words among them.
std::string FullScene()
{
    // ParentObject and TargetObject count objects and nulls from 1 in file order: face is 1, Glow
    // 2 and the two Box nulls 3 and 4. After AddBone the same ParentObject counts the object's
    // bones instead, so Tip's 1 means Root. Tests look items up by index and compare frames and
    // colours with numbers from this text, so inserting an item or changing a value here means
    // updating them too.
    return "LWSC\n1\n\n"
           "FirstFrame 0\nLastFrame 60\nFrameStep 1\nFramesPerSecond 30\n\n"
           "LoadObject C:/Work/Objects/face.lwo\n"
           "ShowObject 6 7\n"
           "ObjectMotion " +
           Motion({{{0, 1, 0, 0, 0, 0, 1, 1, 1}, 0, 1}, {{10, 1, 0, 0, 0, 0, 1, 1, 1}, 60, 1}}) +
           "ShadowOptions 7\nUnseenByCamera 1\nUnaffectedByFog 1\n\n"
           "AddBone\nBoneName Root\nBoneRestPosition 0 1 0\nBoneRestDirection 90 0 0\nBoneRestLength 0.5\n"
           "BoneMotion " +
           Motion({Still(), {{0, 0, 0, 57.29578f, 0, 0, 1, 1, 1}, 30, 1}}) +
           "AddBone\nBoneName Tip\nBoneRestLength -2\nParentObject 1\nBoneWeightMapName skin\n"
           "BoneMotion " +
           Motion({Still()}) +
           "\nAddNullObject [Sprite]Glow\n"
           "ParentObject 1\n"
           "ObjectMotion " +
           Motion({{{0, 0, 0, 0, 0, 0, 2, 2, 2}, 0, 1}, {{0, 0, 4, 0, 0, 0, 2, 2, 2}, 30, 1}}) +
           "ObjDissolve " + Envelope({{0, 0, 1}, {0.5f, 60, 1}}) +
           "PivotPosition 1 2 3\n"
           "// Looping 0\n\n"
           "AddNullObject Box\nTargetObject 1\nUnseenByRays 1\n"
           "AddNullObject Box\nPivotPoint 0 0.5 0\nPivotRotation 90 0 0\n\n"
           "AmbientColor 51 102 153\nAmbIntensity 0.5\nGlobalFlareIntensity 0.8\nGlobalLightIntensity 0.9\n"
           "EnableLensFlare 1\n\n"
           "AddLight\nLightName Sun\nShowLight 0 7\nLightMotion " +
           Motion({{{5, 6, 7, 0, 90, 0, 1, 1, 1}, 0, 1}}) +
           "LightColor 255 128 0\nLgtIntensity 0.75\nNoSpecular 1\nNoDiffuse 0\nLightType 2\n"
           "LightFalloffType 2\nLightRange 25\nConeAngle 30\nEdgeAngle 5\n"
           "LensFlare 1\nFlareIntensity 0.5\nFlareNominalDistance 2\nFlareDissolve 0.1\nLensFlareFade 6\n"
           "LensFlareOptions 583\nFlareRingColor 128 64 32\nFlareRingSize 0.3\nFlareDistortFactor 1.5\n"
           "FlareStarFilter 3\nFlareRotationAngle 10\nFlareRandStreakInt 0.2\nFlareRandStreakDens 4.7\n"
           "FlareRandStreakSharp 0.5\n"
           "ShadowType 1\nShadowColor 26 51 77\n"
           "ParentObject 3\nTargetObject 1\n\n"
           "AddLight\nLightName sun\nLightMotion " +
           Motion({Still()}) +
           "LensFlare 1\nFlareIntensity 0.3\n\n"
           "ShowCamera 1 -1\nCameraMotion " +
           Motion({Still(0, 0, -5)}) +
           "ZoomFactor 9\nParentObject 4\n"
           "ShowCamera 1 -1\nCameraMotion " +
           Motion({Still(0, 0, -10), {{0, 0, -20, 0, 0, 0, 1, 1, 1}, 30, 1}}) +
           "ZoomFactor 2.5\nTargetObject 2\nParentItem 10000000\nCameraName Other\nCurrentCamera 1\n\n"
           "BackdropColor 26 51 77\nFogType 1\nFogMinDist 10\nFogMaxDist " +
           Envelope({{100, 0, 1}, {50, 30, 0}}, 2) +
           "FogColor 128 128 128\n"
           "BGImage Images/back.bmp\n"
           "FGImage Images/fore.bmp\n"
           "FGDissolve 0.4\nGlowEffect 1\nGlowIntensity 0.6\nRayTraceEffects 1\n"
           "SomethingUnknown 12 34\n";
}

// ---- Detection -----------------------------------------------------------------------------------

// The generation is told by the first bytes: "LWSC", a line end and the version digit.
TEST(LwsV1ReaderTest, EachGenerationIsToldByItsFirstBytes)
{
    // Both line-end styles are accepted before the digit. A text that stops before the digit,
    // lower-case letters, a blank in place of the line end and the digit 2 belong to neither
    // generation.
    const struct
    {
        const char* text;
        bool v1;
        bool v3;
    } cases[] = {
        {"LWSC\n1", true, false},     {"LWSC\r\n1\n", true, false}, {"LWSC\n3", false, true},
        {"LWSC\r\n3\n", false, true}, {"LWSC\n", false, false},     {"LWSC\r\n", false, false},
        {"", false, false},           {"lwsc\n1", false, false},    {"LWSC 1\n", false, false},
        {"LWSC 3\n", false, false},   {"LWSC\n2", false, false},    {"lwsc\n3", false, false},
    };
    for (const auto& c : cases)
    {
        // A fresh file system for each case, so the same file name can stand for a different text.
        memory_file_system_c system;
        system.files[MakeFullPath("scene.lws").c_str()] = Bytes(std::string(c.text));
        ifs_file_c file("scene.lws");
        // Both checks run on the same open file, so the first must not keep the second from
        // recognising it.
        EXPECT_EQ(IsLwsV1File(file), c.v1) << c.text;
        EXPECT_EQ(IsLwsV3File(file), c.v3) << c.text;
    }
}

// A third-generation file with first-generation commands is read by the third generation's rules.
TEST(LwsV1ReaderTest, ThirdGenerationFilesNeverReachIt)
{
    // Under first-generation rules ParentObject 5 would fail, as there is just one object, and
    // ShowCamera would create a camera. Here both lines are passed over.
    library_c library;
    std::unique_ptr<scene_c> scene =
        library.Load("LWSC\n3\nAddNullObject A\nParentObject 5\nShowCamera 1 1\n");
    EXPECT_EQ(Names(scene->GetItems()), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(scene->GetCameras().IsEmpty());
}

// ---- The whole scene -----------------------------------------------------------------------------

TEST(LwsV1ReaderTest, TheSceneIsBuiltItemByItem)
{
    // The library is declared before the scene so that its renderer, which the scene was loaded
    // with, outlives it.
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(FullScene());
    ASSERT_NE(scene, nullptr);
    // The scene takes its name from the file, \levels\test.lws, without directory and extension.
    EXPECT_STREQ(scene->GetName().c_str(), "test");

    // Items in file order, the flares after them; duplicate names told apart; the bracketed name
    // stays a plain null.
    EXPECT_EQ(Names(scene->GetItems()),
              (std::vector<std::string>{"face", "[Sprite]Glow", "Box (1)", "Box (2)", "Sun:Flare (1)",
                                        "sun:Flare (2)"}));
    // The indices follow the order of names checked above. Flares come after the objects and
    // nulls, so the first light's flare is at 4 and the second's at 5.
    auto* face = dynamic_cast<geom_object_c*>(Nth(scene->GetItems(), 0));
    null_object_c* glow = Nth(scene->GetItems(), 1);
    null_object_c* box = Nth(scene->GetItems(), 2);
    null_object_c* box2 = Nth(scene->GetItems(), 3);
    auto* flare = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 4));
    ASSERT_TRUE(face && flare);
    // typeid asks for exactly this class; a dynamic_cast would also accept a class derived from
    // it, which a bracketed name such as [Sprite] must not produce.
    EXPECT_EQ(typeid(*glow), typeid(null_object_c));

    // The object: its first layer, its flags.
    EXPECT_EQ(face->GetMeshes().GetCount(), 2u) << "the head layer and its morph target";
    // ShadowOptions 7 sets shadow casting, UnseenByCamera clears drawing and UnaffectedByFog
    // clears fog. UnseenByRays stands under the first Box alone, so the face must stay testable by
    // rays while the box does not.
    EXPECT_TRUE(face->GetFlags() & ITEM_SHADOW_CASTING);
    EXPECT_FALSE(face->GetFlags() & ITEM_DRAWN);
    EXPECT_FALSE(face->GetFlags() & ITEM_FOG);
    EXPECT_TRUE(face->GetFlags() & ITEM_RAY_TESTABLE);
    EXPECT_FALSE(box->GetFlags() & ITEM_RAY_TESTABLE);

    // Its bones: rest pose, parent by number, no weight map.
    ASSERT_EQ(face->GetBones().GetCount(), 2u);
    // Bones belong to their object and do not appear in the scene's item list, which is why they
    // are fetched through face.
    bone_c* root = face->GetBone(0);
    bone_c* tip = face->GetBone(1);
    EXPECT_STREQ(root->GetName().c_str(), "Root");
    EXPECT_EQ(root->GetRestPosition().y, 1.0f);
    EXPECT_FLOAT_EQ(root->GetRestRotation().x, 90.0f * kDegrees);
    EXPECT_EQ(root->GetRestLength(), 0.5f);
    // The text gives Tip a rest length of -2; a negative length ends as 0.
    EXPECT_EQ(tip->GetRestLength(), 0.0f);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(tip->GetParent(), root);
    // BoneWeightMapName is in the text but is no command of this generation, so the name stays
    // empty.
    EXPECT_STREQ(tip->GetWeightMapName().c_str(), "");
    // Root's motion has two keys, so its nine channels become envelopes.
    EXPECT_EQ(root->GetEnvelopes().GetCount(), 9u);
    EXPECT_EQ(tip->GetEnvelopes().GetCount(), 0u) << "one key sets the values";

    // The hierarchy and the nulls.
    EXPECT_EQ(glow->GetParent(), face);
    // Box names item 1 as its target, which is the face. A target leaves the parent untouched.
    EXPECT_EQ(box->GetTarget(), face);
    EXPECT_EQ(glow->GetScale().x, 2.0f);
    // The second Box uses PivotPoint, which this generation reads; Glow uses PivotPosition, which
    // it passes over.
    EXPECT_TRUE(box2->IsPivotPositionSet());
    EXPECT_EQ(box2->GetPivotPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(box2->GetPivotRotation().x, 90.0f * kDegrees);
    EXPECT_FALSE(glow->IsPivotPositionSet()) << "PivotPosition is not a command of this generation";
    EXPECT_EQ(glow->GetTransparency(), 0.0f);

    // The lights.
    ASSERT_EQ(scene->GetLights().GetCount(), 2u);
    // Names that differ only in case count as equal, so "Sun" and "sun" are both numbered, each
    // keeping its spelling. The flares are numbered separately, from the light's name without its
    // suffix: "Sun:Flare (1)" and not "Sun (1):Flare".
    light_c* sun = Nth(scene->GetLights(), 0);
    light_c* sun2 = Nth(scene->GetLights(), 1);
    EXPECT_STREQ(sun->GetName().c_str(), "Sun (1)");
    EXPECT_STREQ(sun2->GetName().c_str(), "sun (2)");
    EXPECT_EQ(Xyz(sun->GetPosition()), (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
    EXPECT_FLOAT_EQ(sun->GetRotation().y, 90.0f * kDegrees);
    // 255 128 0 divided by 255 gives 1, 0.5019608 and 0.
    EXPECT_EQ(sun->GetColor().x, 1.0f);
    EXPECT_FLOAT_EQ(sun->GetColor().y, 0.5019608f);
    EXPECT_EQ(sun->GetColor().z, 0.0f);
    EXPECT_EQ(sun->GetIntensity(), 0.75f);
    // LightType 2 makes a spot light, NoSpecular 1 takes the specular flag away, NoDiffuse 0
    // leaves diffuse on and ShadowType 1 adds shadows. The exact comparison also catches a flag
    // too many.
    EXPECT_EQ(sun->GetFlags(), LIGHT_SPOT | LIGHT_DIFFUSE | LIGHT_CASTS_SHADOWS);
    // LightRange 25 must have no effect, so the expected value is taken from a newly made light
    // and not written as a number.
    EXPECT_EQ(sun->GetParameter(), light_c("x").GetParameter()) << "no range in this generation";
    EXPECT_FLOAT_EQ(sun->GetConeAngle(), 30.0f * kDegrees);
    EXPECT_FLOAT_EQ(sun->GetEdgeAngle(), 5.0f * kDegrees);
    EXPECT_FLOAT_EQ(sun->GetShadowColor().y, Byte(51));
    // Item 3 is the first Box. Lights and cameras use the same numbering of objects and nulls as
    // the items themselves.
    EXPECT_EQ(sun->GetParent(), box);
    EXPECT_EQ(sun->GetTarget(), face);
    // The second light has no type or shadow commands and shows the defaults: directional, diffuse
    // and specular, without shadows.
    EXPECT_EQ(sun2->GetFlags(), LIGHT_DIRECTIONAL | LIGHT_DIFFUSE | LIGHT_SPECULAR);
    auto* flare2 = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 5));
    ASSERT_NE(flare2, nullptr);
    EXPECT_EQ(flare2->GetParent(), sun2);
    EXPECT_FLOAT_EQ(flare2->GetIntensity(), 0.3f);

    // The first light's flare.
    EXPECT_EQ(flare->GetParent(), sun);
    EXPECT_EQ(flare->GetIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(flare->GetTransparency(), 0.1f);
    EXPECT_FLOAT_EQ(flare->GetRotation().z, -10.0f * kDegrees) << "degrees, turned the engine's way";
    EXPECT_EQ(flare->GetNominalDistance(), 2.0f);
    EXPECT_EQ(flare->GetDistortionFactor(), 1.5f);
    // Only the masked bits are compared, so flags outside the mask may change without failing this
    // check.
    EXPECT_EQ(flare->GetFlags() & 0x1F0004u,
              FLARE_FADE_WITH_DISTANCE | FLARE_FADE_OFF_SCREEN | ITEM_DEPTH_TEST);
    // The flare's picture is a generated texture. Its definition keeps the values it was made
    // from, so the colours and counts read from the file can be checked without looking at pixels.
    texture_c* texture = flare->GetMap()->GetTexture(0.0f);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 256);
    const flare_image_desc_c& description = texture->GetDefinition().GetFlare();
    EXPECT_FLOAT_EQ(description.color.y, 0.5019608f);
    // The glow is pure red here while the body keeps the light's orange. In
    // ANewFlareStartsWithItsOwnRingColour, where no flare settings follow LensFlare, both take the
    // light's colour.
    EXPECT_EQ(Xyz(description.glowColor), (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(description.ringColor.x, Byte(128));
    EXPECT_FLOAT_EQ(description.ringColor.y, Byte(64));
    EXPECT_FLOAT_EQ(description.ringColor.z, Byte(32));
    // FlareStarFilter 3 ends as four stars, so the number is a choice and not a count.
    EXPECT_EQ(description.starCount, 4u);
    // The density of 4.7 loses its fraction and gives 4; it is not rounded up to 5.
    EXPECT_EQ(description.randomCount, 4u);
    EXPECT_FLOAT_EQ(description.randomWidth, 0.2f);
    EXPECT_EQ(description.size, 1.0f);

    // One camera, the second.
    ASSERT_EQ(scene->GetCameras().GetCount(), 1u);
    camera_c* camera = Nth(scene->GetCameras(), 0);
    // CameraName Other is not read in this generation, so the camera keeps its fixed name.
    EXPECT_STREQ(camera->GetName().c_str(), "Camera");
    EXPECT_EQ(scene->GetCurrentCamera(), camera);
    EXPECT_EQ(camera->GetZoom(), 2.5f);
    EXPECT_EQ(camera->GetPosition().z, -10.0f);
    // Item 2 is Glow. The ParentItem line between the camera's commands is not read and must not
    // disturb the target.
    EXPECT_EQ(camera->GetTarget(), glow);
    EXPECT_EQ(camera->GetParent(), nullptr) << "the first camera's parent went with it";

    // The scene's settings.
    EXPECT_EQ(scene->GetFirstFrame(), 0.0f);
    // Despite its name the getter returns seconds: frame 60 at 30 frames a second is 2.
    EXPECT_EQ(scene->GetLastFrame(), 2.0f);
    EXPECT_FLOAT_EQ(scene->GetAmbientColor().x, 0.2f);
    EXPECT_FLOAT_EQ(scene->GetAmbientColor().z, 0.6f);
    EXPECT_EQ(scene->GetAmbientIntensity(), 0.5f);
    // GlobalLightIntensity 0.9 is passed over, so the value must equal that of a new scene.
    // GlobalFlareIntensity, checked next, is read.
    EXPECT_EQ(scene->GetGlobalLightIntensity(), scene_c("x", nullptr).GetGlobalLightIntensity());
    EXPECT_EQ(scene->GetGlobalFlareIntensity(), 0.8f);
    EXPECT_FLOAT_EQ(scene->GetBackgroundColor().z, Byte(77));
    EXPECT_EQ(scene->GetFog().start, 10.0f);
    // The fog's end is animated, and the plain value is that of its first key, 100.
    EXPECT_EQ(scene->GetFog().end, 100.0f);
    EXPECT_FLOAT_EQ(scene->GetFog().color.x, Byte(128));
    EXPECT_EQ(scene->GetForegroundValue(), 0.4f);
    EXPECT_EQ(scene->GetBlurStrength(), 0.6f);
    EXPECT_EQ(scene->GetFlags() &
                  (ITEM_SCENE_FOG | ITEM_SCENE_BLUR | ITEM_SHADOW_CASTING | ITEM_SCENE_LOOPING),
              ITEM_SCENE_FOG | ITEM_SCENE_BLUR | ITEM_SHADOW_CASTING | ITEM_SCENE_LOOPING)
        << "parameter lines are not read in this generation";
    ASSERT_NE(scene->GetBackgroundMap(), nullptr);
    // The two images differ in width, 8 and 4, so swapping background and foreground would be
    // noticed.
    EXPECT_EQ(scene->GetBackgroundMap()->GetTexture(0.0f)->GetWidth(), 8);
    ASSERT_NE(scene->GetForegroundMap(), nullptr);
    EXPECT_EQ(scene->GetForegroundMap()->GetTexture(0.0f)->GetWidth(), 4);

    // The fog's end: keys at frames 0 and 30, the first linear, the second not, repeated after.
    ASSERT_EQ(scene->GetEnvelopes().GetCount(), 1u);
    // FogMaxDist is the one scene value in this text given with several keys, hence a single
    // envelope on the scene itself.
    const envelope_c& fog_end = scene->GetEnvelopes()[0];
    EXPECT_EQ(fog_end.channel, scene_c::CHANNEL_FOG_END);
    ASSERT_EQ(fog_end.keys.size(), 2u);
    EXPECT_EQ(fog_end.keys[0].time, 0.0f);
    EXPECT_EQ(fog_end.keys[1].time, 1.0f);
    EXPECT_EQ(fog_end.keys[0].shape, static_cast<std::uint32_t>(SHAPE_LINEAR));
    EXPECT_EQ(fog_end.keys[1].shape, static_cast<std::uint32_t>(SHAPE_TCB));
    EXPECT_EQ(fog_end.keys[1].tension, 0.5f);
    EXPECT_EQ(fog_end.keys[1].continuity, 0.25f);
    EXPECT_EQ(fog_end.keys[1].bias, -0.5f);
    // EndBehavior 2 governs what follows the last key. The file gives nothing for the time before
    // the first, so that side keeps the default of a new envelope.
    EXPECT_EQ(fog_end.post_behavior, static_cast<std::uint32_t>(BEHAVIOR_REPEAT));
    EXPECT_EQ(fog_end.pre_behavior, envelope_c().pre_behavior);

    // Unknown words and commands of the third generation are passed over silently; none of them
    // may leave a message with the renderer.
    EXPECT_EQ(Messages(library.renderer), "");
}

// The animated values at a few times, against the values the keys give.
TEST(LwsV1ReaderTest, AnimatedTransformsFollowTheirKeys)
{
    // The face serves as both the moving item and the skinned object. Glow is its child, so Glow's
    // world position has to combine both motions.
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(FullScene());
    ASSERT_NE(scene, nullptr);
    auto* face = static_cast<geom_object_c*>(Nth(scene->GetItems(), 0));
    null_object_c* glow = Nth(scene->GetItems(), 1);
    // Key times are frames at 30 a second; the glow is the face's child at the face's height.
    ExpectFixtureAnimation(*scene, *face, *glow, *Nth(scene->GetCameras(), 0), *face,
                           [&](float _time)
                           { EXPECT_NEAR(glow->GetWorldMatrix()[3][1], 1.0f, 1e-4f) << _time; });
}

// ---- Values --------------------------------------------------------------------------------------

// Key times are frames over the frame rate current when the envelope is read.
TEST(LwsV1ReaderTest, KeyTimesUseTheFrameRateReadSoFar)
{
    // The last key is at frame 60, so its time shows the rate directly: 2 seconds means 30 frames
    // a second, 1 second means 60.
    const std::string dissolve = "ObjDissolve " + Envelope({{0, 0, 1}, {1, 60, 1}});
    // A rate that comes after the envelope is too late, and the default of 30 applies. FrameStep
    // multiplies: a step of 2 at 30 gives 60 frames a second, so frame 60 falls at 1 second. Rates
    // of 0 and -5 are refused and 30 stays, which also avoids dividing by zero.
    const struct
    {
        std::string text;
        float last_key;
    } cases[] = {
        {dissolve + "FramesPerSecond 60\n", 2.0f}, {"FramesPerSecond 30\n" + dissolve, 2.0f},
        {"FramesPerSecond 60\n" + dissolve, 1.0f}, {"FrameStep 2\nFramesPerSecond 30\n" + dissolve, 1.0f},
        {"FramesPerSecond 0\n" + dissolve, 2.0f},  {"FramesPerSecond -5\n" + dissolve, 2.0f},
    };
    for (const auto& c : cases)
    {
        library_c library;
        std::unique_ptr<scene_c> scene = library.Load("LWSC\n1\nAddNullObject N\n" + c.text);
        const envelope_list_c& envelopes = Nth(scene->GetItems(), 0)->GetEnvelopes();
        ASSERT_EQ(envelopes.GetCount(), 1u) << c.text;
        EXPECT_EQ(envelopes[0].keys[1].time, c.last_key) << c.text;
    }
}

// Numbers other than 0, 1 and 2, here 3 and -1, fall back to constant and are not an error.
TEST(LwsV1ReaderTest, EndBehavioursMapToResetConstantAndRepeat)
{
    const struct
    {
        int file;
        std::uint32_t engine;
    } cases[] = {{0, BEHAVIOR_RESET},
                 {1, BEHAVIOR_CONSTANT},
                 {2, BEHAVIOR_REPEAT},
                 {3, BEHAVIOR_CONSTANT},
                 {-1, BEHAVIOR_CONSTANT}};
    for (const auto& c : cases)
    {
        library_c library;
        // The same number goes into a motion and into a one-channel envelope, because the two are
        // written differently in the file and must agree on its meaning.
        std::unique_ptr<scene_c> scene =
            library.Load("LWSC\n1\nAddNullObject N\nObjectMotion " +
                         Motion({Still(), {{1, 2, 3, 0, 0, 0, 1, 1, 1}, 30, 1}}, c.file) + "AmbIntensity " +
                         Envelope({{0, 0, 1}, {1, 30, 1}}, c.file));
        null_object_c* item = Nth(scene->GetItems(), 0);
        ASSERT_EQ(item->GetEnvelopes().GetCount(), 9u);
        // The single EndBehavior line of the motion has to reach its nine channels alike.
        for (std::uint32_t i = 0; i < 9; ++i)
            EXPECT_EQ(item->GetEnvelopes()[i].post_behavior, c.engine) << c.file;
        ASSERT_EQ(scene->GetEnvelopes().GetCount(), 1u);
        EXPECT_EQ(scene->GetEnvelopes()[0].post_behavior, c.engine) << c.file;
    }
}

// One key is a value, not an envelope; lights and cameras use position and rotation only.
TEST(LwsV1ReaderTest, MotionsDriveTheChannelsTheirItemsUse)
{
    library_c library;
    // Nine different numbers, so that a value landing in the wrong channel would show.
    const motion_key_c first{{1, 2, 3, 90, 45, 30, 4, 5, 6}, 0, 1};
    const motion_key_c second{{2, 3, 4, 0, 0, 0, 7, 8, 9}, 30, 0};
    std::unique_ptr<scene_c> scene = library.Load(
        "LWSC\n1\nAddNullObject One\nObjectMotion " + Motion({first}) + "AddNullObject Two\nObjectMotion " +
        Motion({first, second}) + "AddLight\nLightName L\nLightMotion " + Motion({first, second}) +
        "ShowCamera 0 0\nCameraMotion " + Motion({first, second}) + "ObjDissolve " +
        Envelope({{0.5f, 0, 1}}));
    null_object_c* one = Nth(scene->GetItems(), 0);
    null_object_c* two = Nth(scene->GetItems(), 1);
    // The lone key leaves no envelopes, and its values go straight into position, rotation (turned
    // to radians) and scale.
    EXPECT_TRUE(one->GetEnvelopes().GetCount() == 0);
    EXPECT_EQ(Xyz(one->GetPosition()), (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(one->GetRotation().x, 90.0f * kDegrees);
    EXPECT_FLOAT_EQ(one->GetRotation().y, 45.0f * kDegrees);
    EXPECT_FLOAT_EQ(one->GetRotation().z, 30.0f * kDegrees);
    EXPECT_EQ(Xyz(one->GetScale()), (std::array<float, 3>{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(two->GetEnvelopes().GetCount(), 9u);
    // Channels follow the file's order of position, rotation and scale, so index 8 is the third
    // scale value, 9 in the second key.
    EXPECT_EQ(two->GetEnvelopes()[8].keys[1].value, 9.0f);
    EXPECT_EQ(two->GetEnvelopes()[8].keys[1].shape, static_cast<std::uint32_t>(SHAPE_TCB));
    // Lights and cameras get six envelopes; the three scale channels are read from the text and
    // dropped.
    EXPECT_EQ(Nth(scene->GetLights(), 0)->GetEnvelopes().GetCount(), 6u);
    EXPECT_EQ(Nth(scene->GetCameras(), 0)->GetEnvelopes().GetCount(), 6u);
    // Index 5 is the third rotation value, 30 degrees, stored in the key as radians.
    EXPECT_FLOAT_EQ(Nth(scene->GetCameras(), 0)->GetEnvelopes()[5].keys[0].value, 30.0f * kDegrees);
    // A camera leaves the current object current; a dissolve of one key is a value.
    EXPECT_EQ(two->GetTransparency(), 0.5f);
    // Still nine: the dissolve with one key sets the transparency without adding a channel.
    EXPECT_EQ(two->GetEnvelopes().GetCount(), 9u);
}

// ---- Commands and conditions ---------------------------------------------------------------------

TEST(LwsV1ReaderTest, CommandsWithoutTheirItemArePassedOver)
{
    // The first commands come before the item they would need, and each must still consume its
    // line without effect. After the loose BoneName, ParentObject 7 is passed over too, although
    // an unknown number after a plain null is an error in MalformedScenesFailWithTheirMessage.
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n1\n"
                                                  "LightColor 255 0 0\nLgtIntensity 5\nZoomFactor 3\n"
                                                  "BoneRestLength 2\nParentObject 1\nFlareIntensity 4\n"
                                                  "NoDiffuse 1\nObjDissolve 1\n"
                                                  "AddNullObject Plain\nBoneName Loose\nParentObject 7\n"
                                                  "AddLight\nLightName L\nEnableLensFlare 0\nLensFlare 1\n"
                                                  "FlareIntensity 0.3\nFlareRingSize 2\nLensFlareOptions 0\n"
                                                  "LoadObjectLayer 1 absent.lwo\nPlugin X 1 Y\n"
                                                  "AddCamera\nCurrentCamera 3\n");
    ASSERT_NE(scene, nullptr);
    // EnableLensFlare 0 keeps the later LensFlare 1 from creating a flare, so Plain stays the sole
    // item. The absent.lwo of LoadObjectLayer is never opened, since that command belongs to the
    // other generation.
    EXPECT_EQ(Names(scene->GetItems()), (std::vector<std::string>{"Plain"}));
    EXPECT_EQ(Nth(scene->GetItems(), 0)->GetParent(), nullptr);
    EXPECT_EQ(Nth(scene->GetItems(), 0)->GetTransparency(), 0.0f);
    // The red colour and NoDiffuse came before AddLight and must not be saved up for the light
    // that follows.
    EXPECT_EQ(Xyz(Nth(scene->GetLights(), 0)->GetColor()), Xyz(light_c("x").GetColor()));
    EXPECT_EQ(Nth(scene->GetLights(), 0)->GetFlags(), light_c("x").GetFlags());
    // AddCamera creates nothing here; in this generation a camera starts with ShowCamera.
    EXPECT_TRUE(scene->GetCameras().IsEmpty());
    EXPECT_EQ(Messages(library.renderer), "");
}

// A later camera takes the place of the earlier one together with its links.
TEST(LwsV1ReaderTest, OnlyTheLastCameraIsAdded)
{
    // The first camera names parent 9, which does not exist. The load succeeds only because that
    // link is discarded with its camera; if it were kept, it would end in "Could not find
    // object!".
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n1\nAddNullObject A\nShowCamera 1 0\nZoomFactor 4\n"
                                                  "ParentObject 9\nShowCamera 1 0\nTargetObject 1\n");
    ASSERT_EQ(scene->GetCameras().GetCount(), 1u);
    camera_c* camera = Nth(scene->GetCameras(), 0);
    // The zoom of 4 belonged to the replaced camera, so the remaining one has the value of a new
    // camera.
    EXPECT_EQ(camera->GetZoom(), camera_c("x").GetZoom());
    EXPECT_EQ(camera->GetTarget(), Nth(scene->GetItems(), 0));
}

// A flare takes the light's colour read so far and starts with this generation's ring colour.
TEST(LwsV1ReaderTest, ANewFlareStartsWithItsOwnRingColour)
{
    // The light's colour is copied at the moment LensFlare is read. The white set afterwards
    // changes the light but not the flare, so moving a LightColor line across LensFlare changes
    // the result.
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n1\nAddLight\nLightName Lamp\nLightColor 0 255 51\n"
                                                  "NoDiffuse 1\nLensFlare 1\nLightColor 255 255 255\n");
    EXPECT_EQ(Nth(scene->GetLights(), 0)->GetFlags(), LIGHT_DIRECTIONAL | LIGHT_SPECULAR);
    auto* flare = dynamic_cast<flare_c*>(Nth(scene->GetItems(), 0));
    ASSERT_NE(flare, nullptr);
    const flare_image_desc_c& description = flare->GetMap()->GetTexture(0.0f)->GetDefinition().GetFlare();
    for (const vector3_c& color : {description.color, description.glowColor})
    {
        EXPECT_EQ(color.x, 0.0f);
        EXPECT_EQ(color.y, 1.0f);
        EXPECT_FLOAT_EQ(color.z, 0.2f);
    }
    // The default ring colour is 40, 10 and 5 over 255. It does not follow the light's colour.
    EXPECT_FLOAT_EQ(description.ringColor.x, 0.15686275f);
    EXPECT_FLOAT_EQ(description.ringColor.y, 0.039215688f);
    EXPECT_FLOAT_EQ(description.ringColor.z, 0.019607844f);
}

// ---- Failures ------------------------------------------------------------------------------------

TEST(LwsV1ReaderTest, MalformedScenesFailWithTheirMessage)
{
    // LoadError catches file_error_c alone, so any other exception would escape and fail the test.
    // This matters for the key count of 2000000000, which has to end as an unexpected end of file
    // and not as a failed allocation.
    library_c library;
    // Gives two numbered objects, the face and N, plus one bone, with N current at the end. So 3
    // is the first object number out of range, and -1 lies below the range.
    const std::string object = "LWSC\n1\nLoadObject face.lwo\nAddBone\nBoneName A\nAddNullObject N\n";
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {object + "ParentObject 3\n", "Could not find object!"},
        {object + "TargetObject 3\n", "Could not find object!"},
        {object + "ParentObject -1\n", "Could not find object!"},
        {object + "AddLight\nLightName L\nParentObject 9\n", "Could not find object!"},
        {object + "ShowCamera 0 0\nTargetObject 5\n", "Could not find object!"},
        {"LWSC\n1\nLoadObject face.lwo\nAddBone\nBoneName A\nParentObject 2\n", "Could not find bone!"},
        {object + "ObjectMotion (unnamed) 6 1 0 0 0 0 0 0 0 0 0 EndBehavior 1\n",
         "Invalid number of information channels!"},
        {object + "AddLight\nLightName L\nLightMotion (unnamed) 6 1 0 0 0 0 0 0 0 0 0 EndBehavior 1\n",
         "Invalid number of information channels!"},
        {object + "ShowCamera 0 0\nCameraMotion (unnamed) 6 1 0 0 0 0 0 0 0 0 0 EndBehavior 1\n",
         "Invalid number of information channels!"},
        {object + "ObjectMotion (unnamed) 9 0\n", "Invalid number of keys!"},
        {object + "ObjDissolve (envelope) 2 1 0 0 0 0 0 0\n", "Invalid number of information channels!"},
        {object + "ObjDissolve (envelope) 1 -3\n", "Invalid number of keys!"},
        {object + "ObjDissolve (envelope) 1 1 0.5 0 0 0 0 0 Behavior 1\n",
         "Unable to determine end behavior!"},
        {object + "ObjectMotion (unnamed) 9 1 0 0 0 0 0 0 1 1 1 0 0 0 0 0 1\n",
         "Unable to determine end behavior!"},
        {object + "ObjectMotion (unnamed) 9 2000000000 0 0\n", "Unexpected end of file!"},
        {object + "ObjDissolve (envelope) 1 2 0.5 0\n", "Unexpected end of file!"},
        {object + "ObjDissolve\n", "Unexpected end of file!"},
        {object + "AddLight\nLightName\n", "Unexpected end of file!"},
        {"LWSC\n1\nLoadObject\n", "Unexpected end of file!"},
    };
    for (const auto& c : cases)
    {
        const auto error = library.LoadError(c.text);
        EXPECT_EQ(error.first, c.message) << c.text;
        // The error carries the name of the scene file, since the fault lies in its text; an
        // object that cannot be read is reported under its own name instead, as the next test
        // shows.
        EXPECT_NE(error.second.find("test.lws"), std::string::npos) << c.text;
    }
}

TEST(LwsV1ReaderTest, UnreadableObjectsFailWithTheObjectsName)
{
    library_c library;
    library.files.AddBytes("\\levels\\junk.lwo", Bytes(std::string("not an object")));
    // Directories in the object's path are dropped and the file is looked for beside the scene, so
    // C:/Objects/junk.lwo finds \levels\junk.lwo.
    const auto junk = library.LoadError("LWSC\n1\nLoadObject C:/Objects/junk.lwo\n");
    EXPECT_EQ(junk.first, "Unknown file format!");
    EXPECT_NE(junk.second.find("junk.lwo"), std::string::npos);
    const auto absent = library.LoadError("LWSC\n1\nLoadObject absent.lwo\n");
    // The wording for an absent file is left open; it must not be empty, because LoadError returns
    // empty strings when nothing was thrown.
    EXPECT_NE(absent.first, "");
    EXPECT_NE(absent.second.find("absent.lwo"), std::string::npos);
    // A native object loads whole.
    std::unique_ptr<scene_c> scene = library.Load("LWSC\n1\nLoadObject D:/Native/box.geo\n");
    // The item's name comes from inside the native file and not from the file name box.
    EXPECT_EQ(Names(scene->GetItems()), (std::vector<std::string>{"Crate"}));
    EXPECT_NE(dynamic_cast<geom_object_c*>(Nth(scene->GetItems(), 0)), nullptr);
}

TEST(LwsV1ReaderTest, ALoadThatThrowsAddsNothingToTheScene)
{
    // By the time each tail fails, a null, a light with its flare, a camera and an object have
    // already been read. They must reach the scene only once the whole text has been accepted, or
    // a failed load would leave half of them behind.
    library_c library;
    for (const std::string& tail :
         {std::string("ParentObject 9\n"), std::string("ObjectMotion x 6\n"),
          std::string("LoadObject absent.lwo\n"), std::string("AddBone\nBoneName B\nParentObject 3\n")})
        ExpectFailedLoadAddsNothing<lws_v1_reader_c>(
            library,
            "LWSC\n1\nAddNullObject N\nAddLight\nLightName L\nLensFlare 1\n"
            "ShowCamera 0 0\nLoadObject face.lwo\n" +
                tail,
            LoadLwsSceneV1);
}

// Every cut of the whole scene reads what is there or fails with a file error, never worse.
TEST(LwsV1ReaderTest, EveryCutOfTheSceneFailsCleanly)
{
    // The cuts fall every 5 characters, in the middle of words and numbers too. At least one must
    // load, for if each one failed the test would say nothing about partial scenes.
    library_c library;
    EXPECT_GT(LoadEveryCut<file_error_c>(library, FullScene(), 5), 0u);
}

// A scene with a word damaged here and there (a digit, a sign or a blank in place of one of its
// characters) loads or fails with a file error, never worse.
TEST(LwsV1ReaderTest, DamagedScenesFailCleanly)
{
    library_c library;
    const std::string text = FullScene();
    std::size_t damaged_count = 0;
    std::size_t loaded = 0;
    // Starting at 7 leaves the signature, its line end and the version digit intact, so the text
    // still goes to this reader. Steps of 13 spread the damage over commands, names and numbers.
    for (std::size_t at = 7; at < text.size(); at += 13)
        for (char damage : {'9', '-', ' '})
        {
            // Starts again from the intact text, so that damage does not pile up from one round to
            // the next.
            std::string damaged = text;
            damaged[at] = damage;
            ++damaged_count;
            try
            {
                library.Load(damaged);
                ++loaded;
            }
            catch (const file_error_c&)
            {
            }
        }
    // Most damage lands in a value the reader takes as it is; some breaks a keyword or a count.
    EXPECT_GT(loaded, 0u);
    // Some loads must fail as well; otherwise the damage would never have touched anything the
    // reader checks.
    EXPECT_LT(loaded, damaged_count);
}

TEST(LwsV1ReaderTest, CrLfLineEndsReadLikeLfLineEnds)
{
    library_c library;
    ExpectCrLfReadsLikeLf(library, FullScene());
}

// ---- Saving ----------------------------------------------------------------------------------------

TEST(LwsV1ReaderTest, SavedAsNativeSceneItLoadsBackTheSame)
{
    // The shared helper compares items, links, names and flags. What follows adds values it does
    // not compare one by one: light colours, the camera's zoom and the parent of a bone within its
    // object.
    library_c library;
    std::unique_ptr<scene_c> scene = library.Load(FullScene());
    std::unique_ptr<scene_c> read = ExpectNativeRoundTrip(library, *scene);
    ASSERT_NE(read, nullptr);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Xyz(Nth(read->GetLights(), i)->GetColor()), Xyz(Nth(scene->GetLights(), i)->GetColor()));
    ASSERT_EQ(read->GetCameras().GetCount(), 1u);
    EXPECT_EQ(Nth(read->GetCameras(), 0)->GetZoom(), 2.5f);
    auto* face = static_cast<geom_object_c*>(Nth(read->GetItems(), 0));
    EXPECT_EQ(face->GetBone(1)->GetParent(), face->GetBone(0));
}

} // namespace
