/*
 * Checks a scene's settings, timing, per-frame lists, drawing order, picking and cloning against
 * values worked out by hand. The usual path through a test is to fill a scene with a camera, items
 * and lights, call Prepare to compute transforms and build the frame lists, clear the recorded
 * renderer calls, call Draw and compare what was recorded. Draw and PickRay work on what the last
 * Prepare left behind, so a change to a flag, light or item shows up only after another Prepare.
 * The two stage types hold the shared setup, while tests of plain settings and time pass a null
 * renderer.
 */
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/script.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/tests/render_test_support.h"
#include "engine/tests/scene_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Compares component by component with an absolute tolerance, so one wrong axis gives one failure.
// The tolerance does not grow with the size of the values, which suits the small coordinates used
// here.
void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, const std::string& _what,
                float _tolerance = 1e-4f)
{
    EXPECT_NEAR(_actual.x, _expected.x, _tolerance) << _what;
    EXPECT_NEAR(_actual.y, _expected.y, _tolerance) << _what;
    EXPECT_NEAR(_actual.z, _expected.z, _tolerance) << _what;
}

// Matrices here multiply row vectors, so the translation sits in the fourth row, not in a column.
vector3_c Translation(const matrix4x3_c& _m)
{
    return {_m[3][0], _m[3][1], _m[3][2]};
}

// Builds a two-key linear envelope. The first key keeps its default time, which the tests rely on
// being 0: Ramp(0, 20, 10) must give 10 at time 5.
envelope_c Ramp(float _from, float _to, float _duration)
{
    envelope_c envelope;
    envelope_key_c first;
    first.value = _from;
    first.shape = SHAPE_LINEAR;
    // Copying the first key hands its linear shape to the last one, so only value and time need
    // setting.
    envelope_key_c last = first;
    last.value = _to;
    last.time = _duration;
    envelope.keys = {first, last};
    return envelope;
}

// A scene on a 1024 x 768 screen with the camera "eye" at (0, 0, -20) looking along +z.
struct stage_c
{
    // The first camera added to a scene without one becomes the current camera, so no call to
    // SetCurrentCamera is needed before Prepare.
    stage_c() : scene("stage", &renderer)
    {
        renderer.SetResolution(1024, 768);
        camera = scene.AddNewCamera("eye");
        camera->SetPosition({0, 0, -20});
    }

    // The item is handed to the scene, and the returned pointer is only borrowed. A test that
    // takes an item back with RemoveItem has to own it from then on.
    drawn_item_c* Item(const char* _name, int _id, const vector3_c& _position, float _transparency = 0.0f)
    {
        auto* item = new drawn_item_c(_name, &renderer, _id);
        item->SetPosition(_position);
        item->SetOwnTransparency(_transparency);
        scene.AddItem(item);
        return item;
    }

    // Keeps the order of the list, so comparing the result with a list of names checks the sorting
    // as well as the content.
    std::vector<std::string> Names(const std::vector<null_object_c*>& _items) const
    {
        std::vector<std::string> names;
        for (const null_object_c* item : _items)
            names.push_back(item->GetName().c_str());
        return names;
    }

    // The renderer has to stay declared before the scene: members are built in this order and
    // destroyed in reverse, so the scene never outlives the renderer it points to.
    recording_renderer_c renderer;
    scene_c scene;
    camera_c* camera;
};

using names_t = std::vector<std::string>;

// ---- Construction and settings -------------------------------------------------------------------

TEST(SceneTest, ConstructionDefaults)
{
    recording_renderer_c renderer;
    scene_c scene("level", &renderer);
    EXPECT_STREQ(scene.GetName().c_str(), "level");
    EXPECT_EQ(scene.GetRenderer(), &renderer);
    // Compares the whole flag word, so a change to any default bit fails here, even one that no
    // other test looks at.
    EXPECT_EQ(scene.GetFlags(), 0x8010017u);
    ExpectNear(scene.GetAmbientColor(), {0, 0, 0}, "ambient");
    EXPECT_EQ(scene.GetAmbientIntensity(), 1.0f);
    EXPECT_EQ(scene.GetGlobalLightIntensity(), 1.0f);
    EXPECT_EQ(scene.GetGlobalFlareIntensity(), 1.0f);
    EXPECT_EQ(scene.GetFog().flag, 0);
    EXPECT_EQ(scene.GetFog().end, 0.0f);
    EXPECT_EQ(scene.GetViewportX(), 0.0f);
    EXPECT_EQ(scene.GetViewportY(), 0.0f);
    EXPECT_EQ(scene.GetViewportWidth(), 1.0f);
    EXPECT_EQ(scene.GetViewportHeight(), 1.0f);
    EXPECT_EQ(scene.GetAspect(), 1.0f);
    EXPECT_EQ(scene.GetNearClipPlane(), 1.0f);
    EXPECT_EQ(scene.GetFarClipPlane(), FLT_MAX);
    EXPECT_EQ(scene.GetNearDepthWeight(), 0.0f);
    EXPECT_EQ(scene.GetFarDepthWeight(), 1.0f);
    EXPECT_EQ(scene.GetFirstFrame(), 0.0f);
    EXPECT_EQ(scene.GetLastFrame(), FLT_MAX);
    EXPECT_EQ(scene.GetCurrentCamera(), nullptr);
    EXPECT_EQ(scene.GetBackgroundMap(), nullptr);
    EXPECT_EQ(scene.GetIlluminationMap(), nullptr);
}

TEST(SceneSettingsTest, SettersClamp)
{
    // Numeric settings need no renderer, unlike the image setters, which throw without one.
    scene_c scene("s", nullptr);
    // Zero, negative and NaN planes all end up at FLT_EPSILON. NaN fails every ordered comparison,
    // so a clamp written the wrong way round would let it through; the third case guards against
    // that.
    struct clip_case_c
    {
        float near_in, far_in, near_out, far_out;
    } clips[] = {
        {0.5f, 400.0f, 0.5f, 400.0f},
        {0.0f, -1.0f, FLT_EPSILON, FLT_EPSILON},
        {FLT_EPSILON, NAN, FLT_EPSILON, FLT_EPSILON},
    };
    // One scene serves all the cases, so a rejected value must be replaced by the limit and not
    // merely ignored: ignoring -1 would leave the 400 of the case before.
    for (const clip_case_c& test : clips)
    {
        scene.SetClipPlanes(test.near_in, test.far_in);
        EXPECT_EQ(scene.GetNearClipPlane(), test.near_out) << test.near_in;
        EXPECT_EQ(scene.GetFarClipPlane(), test.far_out) << test.far_in;
    }
    scene.SetAspect(0.75f);
    EXPECT_EQ(scene.GetAspect(), 0.75f);
    scene.SetAspect(-2.0f);
    EXPECT_EQ(scene.GetAspect(), FLT_EPSILON);
    // Depth weights have a lower limit of 0 but are not capped at 1, so the 2 survives.
    scene.SetDepthWeights(-1.0f, 2.0f);
    EXPECT_EQ(scene.GetNearDepthWeight(), 0.0f);
    EXPECT_EQ(scene.GetFarDepthWeight(), 2.0f);

    // The size is limited to 0..1 first, then the position to 0..1 minus the size, so the viewport
    // stays on the screen. With x 0.8 and width 0.5 the largest x is 0.5; with y 0.9 and height
    // 0.5 it is 0.5 too. NaN counts as 0.
    struct viewport_case_c
    {
        float in[4];
        float out[4];
    } viewports[] = {
        {{0.8f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}},
        {{0.2f, 0.3f, 0.5f, 0.25f}, {0.2f, 0.3f, 0.5f, 0.25f}},
        {{-1.0f, -1.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {{0.5f, 0.5f, NAN, -1.0f}, {0.5f, 0.5f, 0.0f, 0.0f}},
        {{NAN, 0.9f, 0.25f, 0.5f}, {0.0f, 0.5f, 0.25f, 0.5f}},
    };
    for (const viewport_case_c& test : viewports)
    {
        scene.SetViewport(test.in[0], test.in[1], test.in[2], test.in[3]);
        const float out[4] = {scene.GetViewportX(), scene.GetViewportY(), scene.GetViewportWidth(),
                              scene.GetViewportHeight()};
        // The values are compared exactly: limiting must hand an acceptable number through
        // unchanged.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], test.out[i]) << test.in[0] << " " << test.in[1] << " " << test.in[2] << " "
                                           << test.in[3] << " value " << i;
    }
}

TEST(SceneSettingsTest, ParameterKeywords)
{
    struct parameter_case_c
    {
        const char* line;
        // The expected return value of ReadParameters. An unknown keyword is reported by false,
        // not by an exception, and must leave the scene's flags alone.
        bool known;
        // Checks the scene after the record.
        std::function<void(const scene_c&)> check;
    } cases[] = {
        {"Looping 0", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetFlags() & ITEM_SCENE_LOOPING, 0u); }},
        {"LOOPING 2", true, [](const scene_c& _s) { EXPECT_NE(_s.GetFlags() & ITEM_SCENE_LOOPING, 0u); }},
        {"ClearBackground 0", true,
         [](const scene_c& _s) { EXPECT_EQ(_s.GetFlags() & ITEM_CLEAR_BACKGROUND, 0u); }},
        {"DepthTest 0", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetFlags() & ITEM_DEPTH_TEST, 0u); }},
        {"ShadowCasting 1", true,
         [](const scene_c& _s) { EXPECT_NE(_s.GetFlags() & ITEM_SHADOW_CASTING, 0u); }},
        {"Aspect 0.75", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetAspect(), 0.75f); }},
        {"aspect 0", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetAspect(), FLT_EPSILON); }},
        {"NearClipPlane 0", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetNearClipPlane(), FLT_EPSILON); }},
        {"FarClipPlane 500", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetFarClipPlane(), 500.0f); }},
        {"NearDepthWeight -2", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetNearDepthWeight(), 0.0f); }},
        {"FarDepthWeight 0.5", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetFarDepthWeight(), 0.5f); }},
        {"Viewport WIDTH=0.5", true,
         [](const scene_c& _s)
         {
             // A position that is not given is centred from the size: x = (1 - 0.5) / 2 = 0.25.
             // The missing height counts as 1, which leaves y = 0.
             EXPECT_EQ(_s.GetViewportX(), 0.25f);
             EXPECT_EQ(_s.GetViewportY(), 0.0f);
             EXPECT_EQ(_s.GetViewportWidth(), 0.5f);
             EXPECT_EQ(_s.GetViewportHeight(), 1.0f);
         }},
        {"Viewport w=0.5 H=0.5 x=0.1", true,
         [](const scene_c& _s)
         {
             // A given x is kept, while the missing y is still centred: (1 - 0.5) / 2 = 0.25. The
             // short names and the mixed case are accepted as well.
             EXPECT_EQ(_s.GetViewportX(), 0.1f);
             EXPECT_EQ(_s.GetViewportY(), 0.25f);
             EXPECT_EQ(_s.GetViewportHeight(), 0.5f);
         }},
        {"Viewport", true, [](const scene_c& _s) { EXPECT_EQ(_s.GetViewportWidth(), 1.0f); }},
        {"Fog 1", false, [](const scene_c& _s) { EXPECT_EQ(_s.GetFlags(), scene_c::default_flags); }},
    };
    for (const parameter_case_c& test : cases)
    {
        // A fresh scene for each record keeps one case's setting from satisfying the check of the
        // next.
        scene_c scene("s", nullptr);
        EXPECT_EQ(scene.ReadParameters(script_record_c(test.line)), test.known) << test.line;
        test.check(scene);
    }

    scene_c scene("s", nullptr);
    // An empty record is simply not recognised, but a known keyword that lacks its value throws.
    // "Viewport" is the exception among the cases above, since its values all have defaults.
    EXPECT_FALSE(scene.ReadParameters(script_record_c("")));
    EXPECT_THROW(scene.ReadParameters(script_record_c("Aspect")), command_error_c);
    EXPECT_THROW(scene.ReadParameters(script_record_c("Looping")), command_error_c);
}

TEST(SceneSettingsTest, MapKeywordsAndSetters)
{
    image_files_c files;
    // The 24 x 4 image is a strip of six 4 x 4 faces, which is why the cube texture made from it
    // is expected to be 4 wide.
    files.Add("sky.bmp", PatternImage(24, 4, FORMAT_BGR));
    files.Add("back.bmp", PatternImage(8, 8, FORMAT_BGR));
    recording_renderer_c renderer;
    scene_c scene("s", &renderer);

    // The same file is loaded twice, with and without HQ. The quality is part of the texture
    // definition, so the second load must not hand back the first one's high-quality texture.
    ASSERT_TRUE(scene.ReadParameters(script_record_c("GlobalIlluminationMap sky.bmp HQ=1")));
    ASSERT_TRUE(scene.ReadParameters(script_record_c("globalreflectionmap sky.bmp")));
    auto definition = [](map_c* _map) -> const texture_def_c&
    { return _map->GetTexture(0.0f)->GetDefinition(); };
    // These are ASSERTs because the lines below dereference both maps; going on after a null would
    // crash the test run.
    ASSERT_NE(scene.GetIlluminationMap(), nullptr);
    ASSERT_NE(scene.GetReflectionMap(), nullptr);
    EXPECT_EQ(definition(scene.GetIlluminationMap()).GetType(), TEXTURE_CUBE);
    EXPECT_TRUE(definition(scene.GetIlluminationMap()).IsMipmapping());
    EXPECT_TRUE(definition(scene.GetIlluminationMap()).IsHighQuality());
    EXPECT_FALSE(definition(scene.GetReflectionMap()).IsHighQuality());
    EXPECT_EQ(scene.GetIlluminationMap()->GetTexture(0)->GetWidth(), 4);

    scene.SetBackgroundImage("back.bmp", true);
    scene.SetForegroundImage("back.bmp", false);
    texture_c* back = scene.GetBackgroundMap()->GetTexture(0);
    EXPECT_EQ(back->GetDefinition().GetType(), TEXTURE_IMAGE);
    EXPECT_FALSE(back->GetDefinition().IsMipmapping());
    EXPECT_TRUE(back->GetDefinition().IsHighQuality());
    // Both maps use back.bmp, but with different quality settings, so they do not share a texture
    // and this one has a single user.
    EXPECT_EQ(back->GetUseCount(), 1);

    // A failing load keeps the old map; a null name removes it and gives its texture back.
    EXPECT_THROW(scene.SetBackgroundImage("missing.bmp", false), file_error_c);
    EXPECT_EQ(scene.GetBackgroundMap()->GetTexture(0), back);
    scene.SetBackgroundImage(nullptr, false);
    EXPECT_EQ(scene.GetBackgroundMap(), nullptr);
    // The texture can still be read here because it outlives its last user: the map gives up its
    // use, and the texture stays behind with a count of 0.
    EXPECT_EQ(back->GetUseCount(), 0);

    // Items first, then the four maps, each rebuilt in its cache.
    auto* item = new drawn_item_c("item", &renderer, 1);
    scene.AddItem(item);
    // The background was removed above, so it has to be set again for all four maps to exist when
    // PrepareMaps runs.
    scene.SetBackgroundImage("back.bmp", true);
    scene.PrepareMaps();
    EXPECT_EQ(item->prepare_calls, 1);
    auto assigns = [](map_c* _map)
    { return static_cast<recording_texture_c*>(_map->GetTexture(0))->GetAssignCount(); };
    // A count of exactly 1 shows both that a map was not skipped and that it was not rebuilt twice
    // in one PrepareMaps.
    for (map_c* map : {scene.GetBackgroundMap(), scene.GetForegroundMap(), scene.GetIlluminationMap(),
                       scene.GetReflectionMap()})
        EXPECT_EQ(assigns(map), 1u);

    scene_c without_renderer("s", nullptr);
    // The file itself exists, so it is the missing renderer that causes the failure, reported as a
    // logic error and not as a file error.
    EXPECT_THROW(without_renderer.SetBackgroundImage("back.bmp", false), std::logic_error);
}

TEST(SceneSettingsTest, EnvelopesDriveTheScenesOwnFields)
{
    scene_c scene("s", nullptr);
    scene.StartAnimation(0.0f, 0.0f, 10.0f, false);
    // The envelope is bound by the address of the field. The scene finds the channel number that
    // belongs to that address, which the next checks read back.
    scene.AddEnvelope(Ramp(0.0f, 20.0f, 10.0f), &scene.GetFog().end);
    scene.AddEnvelope(Ramp(1.0f, 0.0f, 10.0f), &scene.GetFog().color.z);
    EXPECT_EQ(scene.GetEnvelopes()[0].channel, scene_c::CHANNEL_FOG_END);
    // The colour components take consecutive channels, so z is the colour's first channel plus 2.
    EXPECT_EQ(scene.GetEnvelopes()[1].channel, scene_c::CHANNEL_FOG_COLOR + 2);
    // The scene's own envelopes run even when the items are not to be animated. Halfway along, the
    // ramps give 20 x 0.5 = 10 and 1 - 0.5 = 0.5.
    scene.SetTime(5.0f, false);
    EXPECT_FLOAT_EQ(scene.GetFog().end, 10.0f);
    EXPECT_FLOAT_EQ(scene.GetFog().color.z, 0.5f);

    // Every float of the table is reachable and no two channels share a field.
    std::vector<float*> seen;
    // Starts after the channels inherited from null_object_c. A number in the range may have no
    // float behind it; GetChannel returns null for it and it is skipped.
    for (std::uint32_t channel = null_object_c::channel_count; channel < scene_c::channel_count; ++channel)
        if (float* field = scene.GetChannel(channel))
        {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), field), 0) << channel;
            seen.push_back(field);
        }
    // Adding or dropping a float channel changes this count, so it has to be updated together with
    // the scene's channel table.
    EXPECT_EQ(seen.size(), 28u);
    EXPECT_EQ(scene.GetChannel(scene_c::channel_count), nullptr);
    // The last-frame channel must be the last one in the range that has a field, and the number
    // just past the range gives null.
    EXPECT_EQ(scene.GetChannel(scene_c::CHANNEL_LAST_FRAME), &seen.back()[0]);
}

// ---- Time ----------------------------------------------------------------------------------------

TEST(SceneTimeTest, FrameTimeWrapsOrHolds)
{
    // The frame is first + (time - start), wrapped or held within first..last. For start 2, range
    // 1..5, looping and time 9, 7 units have passed; 7 mod 4 = 3, so the frame is 1 + 3 = 4. A
    // time before the start holds the first frame even when looping, time 10 in 0..10 stays at 10
    // and does not wrap to 0, and an empty or reversed range gives the first frame.
    struct time_case_c
    {
        float start, first, last;
        bool looping;
        float time, expected;
    } cases[] = {
        {0, 0, 10, true, 25, 5}, {0, 0, 10, false, 25, 10}, {0, 0, 10, true, -3, 0}, {0, 0, 10, true, 10, 10},
        {0, 0, 10, true, 4, 4},  {2, 1, 5, true, 9, 4},     {2, 1, 5, false, 3, 2},  {2, 1, 5, false, 0, 1},
        {0, 3, 3, true, 100, 3}, {0, 3, 3, false, -5, 3},   {0, 5, 2, true, 4, 5},
    };
    for (const time_case_c& test : cases)
    {
        scene_c scene("s", nullptr);
        scene.StartAnimation(test.start, test.first, test.last, test.looping);
        EXPECT_EQ((scene.GetFlags() & ITEM_SCENE_LOOPING) != 0, test.looping);
        const float frame = scene.SetTime(test.time, false);
        EXPECT_FLOAT_EQ(frame, test.expected) << test.start << " " << test.first << " " << test.last << " "
                                              << test.looping << " t " << test.time;
        // The returned frame is also kept as the scene's local time, so both must agree.
        EXPECT_FLOAT_EQ(scene.GetLocalTime(), test.expected) << test.time;
    }
}

TEST(SceneTimeTest, ItemsAreAnimatedOnlyWhenAsked)
{
    scene_c scene("s", nullptr);
    null_object_c* item = scene.AddItem(new null_object_c("mover"));
    item->AddEnvelope(Ramp(0.0f, 10.0f, 10.0f), &item->GetPosition().x);
    scene.StartAnimation(0.0f, 0.0f, 10.0f, true);

    scene.SetTime(27.0f, false);
    // The scene's time has moved on, but the item still has its starting position because the
    // second argument was false.
    EXPECT_EQ(item->GetPosition().x, 0.0f);
    scene.SetTime(27.0f, true);
    // 27 wraps to 7 in the looping range 0..10, and the item receives the wrapped frame, not the
    // raw time.
    EXPECT_FLOAT_EQ(item->GetPosition().x, 7.0f);
    // Going back in time works because the position follows from the frame alone and not from the
    // previous call.
    scene.SetTime(3.0f, true);
    EXPECT_FLOAT_EQ(item->GetPosition().x, 3.0f);
}

// ---- Cameras and children ------------------------------------------------------------------------

TEST(SceneChildrenTest, CurrentCamera)
{
    recording_renderer_c renderer;
    scene_c scene("s", &renderer);
    camera_c* first = scene.AddNewCamera("first");
    camera_c* second = scene.AddNewCamera("second");
    // The second camera does not displace the first: adding a camera makes it current only when
    // there is none.
    EXPECT_EQ(scene.GetCurrentCamera(), first);
    scene.SetCurrentCamera(second);
    EXPECT_EQ(scene.GetCurrentCamera(), second);
    camera_c outside("outside");
    // A camera that is not a child of the scene is ignored, and the current one stays. Null is
    // different: it is a valid request to have no current camera.
    scene.SetCurrentCamera(&outside);
    EXPECT_EQ(scene.GetCurrentCamera(), second);
    scene.SetCurrentCamera(nullptr);
    EXPECT_EQ(scene.GetCurrentCamera(), nullptr);
    scene.SetCurrentCamera(second);

    // Removing another camera keeps the current one; removing the current one leaves none.
    std::unique_ptr<camera_c> removed(scene.RemoveCamera(first));
    EXPECT_EQ(scene.GetCurrentCamera(), second);
    std::unique_ptr<camera_c> removed_current(scene.RemoveCamera(second));
    EXPECT_EQ(removed_current.get(), second);
    EXPECT_EQ(scene.GetCurrentCamera(), nullptr);

    // Without a camera Prepare sets the viewport and nothing more, and nothing is drawn.
    scene.AddItem(new drawn_item_c("box", &renderer, 1))->SetPosition({0, 0, 10});
    renderer.ClearCalls();
    scene.Prepare();
    scene.Draw();
    // One viewport call comes from Prepare and the other from Draw.
    EXPECT_EQ(renderer.GetCallNames(), (names_t{"OnViewport", "OnViewport"}));
    EXPECT_TRUE(scene.GetRenderedItems().empty());

    // A camera added while there is none becomes current again.
    camera_c* third = scene.AddNewCamera("third");
    EXPECT_EQ(scene.GetCurrentCamera(), third);
}

TEST(SceneChildrenTest, RemovalsEmptyTheFrameLists)
{
    stage_c stage;
    // Without this flag on the scene the shadow list would stay empty, and the check that the
    // removal empties it would prove nothing.
    stage.scene.AddFlags(ITEM_SHADOW_CASTING);
    drawn_item_c* near = stage.Item("near", 1, {0, 0, 0});
    drawn_item_c* far = stage.Item("far", 2, {0, 0, 10}, 0.5f);
    near->AddFlags(ITEM_SHADOW_CASTING);
    light_c* light = stage.scene.AddNewLight("sun");
    light->SetColor({1, 1, 1});
    stage.scene.Prepare();
    EXPECT_EQ(stage.scene.GetRenderedItems().size(), 2u);
    EXPECT_EQ(stage.scene.GetLightVector().size(), 1u);
    EXPECT_EQ(stage.scene.GetShadowList().size(), 1u);

    std::unique_ptr<null_object_c> removed(stage.scene.RemoveItem(far));
    // The rendered items lose only the removed one. The sorted lists and the shadow list are
    // emptied altogether, although "near" would still belong in them, and stay empty until the
    // next Prepare.
    EXPECT_EQ(stage.Names(stage.scene.GetRenderedItems()), names_t{"near"});
    EXPECT_TRUE(stage.scene.GetOpaqueList().empty());
    EXPECT_TRUE(stage.scene.GetTranslucentList().empty());
    EXPECT_TRUE(stage.scene.GetShadowList().empty());
    std::unique_ptr<light_c> removed_light(stage.scene.RemoveLight(light));
    EXPECT_TRUE(stage.scene.GetLightVector().empty());

    // Nothing left in the lists, so the scene pass is not opened.
    stage.renderer.ClearCalls();
    // Prepare is left out on purpose: Draw must cope with lists that a removal has emptied,
    // without touching the removed item.
    stage.scene.Draw();
    EXPECT_EQ(stage.renderer.GetCallNames(), names_t{"OnViewport"});
}

// ---- Prepare -------------------------------------------------------------------------------------

TEST(ScenePrepareTest, WorldTransformsOfAParentedHierarchy)
{
    stage_c stage;
    scene_c& scene = stage.scene;
    scene.SetPosition({100, 0, 0}); // the scene's own transform is not handed down
    scene.SetClipPlanes(0.5f, 400.0f);
    // Added child first: the hierarchy order puts the parents in front.
    null_object_c* grandchild = scene.AddItem(new null_object_c("grandchild"));
    null_object_c* child = scene.AddItem(new null_object_c("child"));
    null_object_c* base = scene.AddItem(new null_object_c("base"));
    base->SetPosition({10, 0, 0});
    // The scale reaches the descendants' offsets: the child's 5 becomes 10, the grandchild's 1
    // becomes 2, and the camera's -20 becomes -40.
    base->SetScale({2, 2, 2});
    child->SetPosition({0, 5, 0});
    grandchild->SetPosition({0, 0, 1});
    scene.SetParent(grandchild, child);
    scene.SetParent(child, base);
    scene.SetParent(stage.camera, base);
    scene.Prepare();

    ExpectNear(Translation(base->GetWorldMatrix()), {10, 0, 0}, "base");
    ExpectNear(Translation(child->GetWorldMatrix()), {10, 10, 0}, "child");
    ExpectNear(Translation(grandchild->GetWorldMatrix()), {10, 10, 2}, "grandchild");
    ExpectNear(Translation(stage.camera->GetWorldMatrix()), {10, 0, -40}, "camera");

    // The camera takes its aspect from the viewport and its projection from the clip planes.
    EXPECT_FLOAT_EQ(stage.camera->GetAspect(), 512.0f / (384.0f * 3.2f));
    EXPECT_FLOAT_EQ(stage.camera->GetProjection()[0][0], 1.0f / stage.camera->GetAspect());
    // The depth term is far / (far - near): 400 / (400 - 0.5).
    EXPECT_FLOAT_EQ(stage.camera->GetProjection()[2][2], 400.0f / 399.5f);
    EXPECT_EQ(stage.renderer.GetCalls("OnViewport").back().arguments, "0, 0, 1024, 768");

    // A half-width viewport of aspect 0.5 on the right.
    scene.SetViewport(0.5f, 0.0f, 0.5f, 1.0f);
    scene.SetAspect(0.5f);
    scene.Prepare();
    // The fractions are turned into pixels of the 1024 x 768 screen: 0.5 x 1024 = 512 for both the
    // left edge and the width.
    EXPECT_EQ(stage.renderer.GetCalls("OnViewport").back().arguments, "512, 0, 512, 768");
    // The half width drops to 256 with the viewport, and the scene's aspect of 0.5 halves the
    // result again, to about 0.104.
    EXPECT_FLOAT_EQ(stage.camera->GetAspect(), 256.0f * 0.5f / (384.0f * 3.2f));
}

TEST(ScenePrepareTest, LightsInUseBrightestFirst)
{
    stage_c stage;
    scene_c& scene = stage.scene;
    struct light_case_c
    {
        const char* name;
        vector3_c color;
        float intensity;
        // Flags taken away from the light. Losing the diffuse flag alone keeps a light in use;
        // losing both diffuse and specular takes it out.
        std::uint32_t cleared;
    } lights[] = {
        {"dim", {0.2f, 0.2f, 0.2f}, 1.0f, 0},
        {"off", {1, 1, 1}, 0.0f, 0},
        {"bright", {1, 1, 1}, 1.0f, 0},
        {"unlit", {1, 1, 1}, 1.0f, LIGHT_DIFFUSE | LIGHT_SPECULAR},
        {"black", {0, 0, 0}, 1.0f, 0},
        {"red", {1, 0, 0}, 1.0f, 0},
        {"specular only", {0, 0, 1}, 1.0f, LIGHT_DIFFUSE},
        {"negative", {-1, -1, -1}, 1.0f, 0},
    };
    for (const light_case_c& test : lights)
    {
        light_c* light = scene.AddNewLight(test.name);
        light->SetColor(test.color);
        light->SetIntensity(test.intensity);
        light->ClearFlags(test.cleared);
        light->SetPosition({0, 5, 0});
    }
    auto names = [&]()
    {
        names_t out;
        for (light_c* light : scene.GetLightVector())
            out.push_back(light->GetName().c_str());
        return out;
    };
    scene.SetGlobalLightIntensity(0.5f);
    scene.Prepare();
    // Brightness is a weighted sum of the components, not the largest one: pure red comes before
    // the 0.2 grey and pure blue after it. Black, negative and zero-intensity lights are left out,
    // as they add no light.
    EXPECT_EQ(names(), (names_t{"bright", "red", "dim", "specular only"}));
    light_c* bright = scene.GetLightVector()[0];
    // Colour x intensity x the scene's global intensity: 1 x 1 x 0.5.
    ExpectNear(bright->GetEffectiveColor(), {0.5f, 0.5f, 0.5f}, "effective colour");
    // Carried into the camera's space: 20 in front of the camera and 5 up.
    ExpectNear(Translation(bright->GetCameraSpaceMatrix()), {0, 5, 20}, "camera space");

    // A global intensity of 0 brings every effective colour to 0, so no light counts as being in
    // use.
    scene.SetGlobalLightIntensity(0.0f);
    scene.Prepare();
    EXPECT_TRUE(scene.GetLightVector().empty());
}

TEST(ScenePrepareTest, RenderListsAreOrderedByDepth)
{
    stage_c stage;
    scene_c& scene = stage.scene;
    // The items are added out of depth order, so a list that merely kept the order of adding would
    // fail.
    stage.Item("z10", 1, {0, 0, 10});
    stage.Item("z30", 2, {0, 0, 30});
    stage.Item("glass25", 3, {0, 0, 25}, 0.5f);
    stage.Item("z20", 4, {0, 0, 20});
    stage.Item("glass5", 5, {0, 0, 5}, 0.25f);
    stage.Item("hidden", 6, {0, 0, 15})->SetFlags(ITEM_DRAWN, false);

    scene.Prepare();
    // This list keeps the order of adding and holds opaque and translucent items together; only
    // the two lists split from it are sorted.
    EXPECT_EQ(stage.Names(scene.GetRenderedItems()), (names_t{"z10", "z30", "glass25", "z20", "glass5"}));
    EXPECT_EQ(stage.Names(scene.GetOpaqueList()), (names_t{"z10", "z20", "z30"})); // near to far
    // Translucent items go from far to near whatever the depth test is, because blending depends
    // on what is already behind them.
    EXPECT_EQ(stage.Names(scene.GetTranslucentList()), (names_t{"glass25", "glass5"}));

    // Without a depth test a later item overwrites an earlier one, so the opaque items have to be
    // drawn from far to near as well.
    scene.SetFlags(ITEM_DEPTH_TEST, false);
    scene.Prepare();
    EXPECT_EQ(stage.Names(scene.GetOpaqueList()), (names_t{"z30", "z20", "z10"})); // far to near
    EXPECT_EQ(stage.Names(scene.GetTranslucentList()), (names_t{"glass25", "glass5"}));

    // The scene's own transparency fades everything; at 1 nothing is rendered.
    scene.SetOwnTransparency(0.5f);
    scene.Prepare();
    // The scene's 0.5 combines with each item's own transparency, so even the opaque items move to
    // the translucent list, making five there in all.
    EXPECT_EQ(stage.Names(scene.GetOpaqueList()), names_t{});
    EXPECT_EQ(scene.GetTranslucentList().size(), 5u);
    scene.SetOwnTransparency(1.0f);
    scene.Prepare();
    EXPECT_TRUE(scene.GetRenderedItems().empty());
    EXPECT_TRUE(scene.GetTranslucentList().empty());
}

TEST(ScenePrepareTest, DepthWeightsChooseThePartOfTheBox)
{
    // "small" spans 39..41 in front of the camera, "long" 29..59: its near face is nearer, its far
    // face farther, and its middle (44) farther than "small"'s (40).
    struct weight_case_c
    {
        // The sort key is a weighted mix of the near and far ends. With far only, 41 comes before
        // 59; with near only, 29 comes before 39; with equal weights the middles decide, 40 before
        // 44.
        float near_weight, far_weight;
        names_t order;
    } cases[] = {
        {0.0f, 1.0f, {"small", "long"}},
        {1.0f, 0.0f, {"long", "small"}},
        {1.0f, 1.0f, {"small", "long"}},
        {0.0f, 0.0f, {"small", "long"}}, // no weight at all: the middles
    };
    for (const weight_case_c& test : cases)
    {
        stage_c stage;
        auto* small = new drawn_item_c("small", &stage.renderer, 1);
        small->SetPosition({0, 0, 20});
        auto* stretched = new drawn_item_c("long", &stage.renderer, 2, {-1, -1, -15}, {1, 1, 15});
        stretched->SetPosition({0, 0, 24});
        // "long" is added first, so the expected "small", "long" can come only from sorting.
        stage.scene.AddItem(stretched);
        stage.scene.AddItem(small);
        stage.scene.SetDepthWeights(test.near_weight, test.far_weight);
        stage.scene.Prepare();
        EXPECT_EQ(stage.Names(stage.scene.GetOpaqueList()), test.order)
            << test.near_weight << " " << test.far_weight;
    }

    // An item without a box is placed by the translation of its box matrix.
    stage_c stage;
    auto* boxless = new drawn_item_c("boxless", &stage.renderer, 1);
    // The box is emptied before Prepare reads it. The item then counts as 70 from the camera,
    // while the box reaches to 61, so it sorts last although it was added first.
    boxless->extent.SetEmpty();
    boxless->SetPosition({0, 0, 50});
    stage.scene.AddItem(boxless);
    stage.Item("box", 2, {0, 0, 40});
    stage.scene.Prepare();
    EXPECT_EQ(stage.Names(stage.scene.GetOpaqueList()), (names_t{"box", "boxless"}));
}

TEST(ScenePrepareTest, ShadowCastersNeedTheScenesFlag)
{
    stage_c stage;
    drawn_item_c* caster = stage.Item("caster", 1, {0, 0, 0});
    stage.Item("plain", 2, {0, 0, 5});
    caster->AddFlags(ITEM_SHADOW_CASTING);
    stage.scene.Prepare();
    // The item's own flag is not enough. Both it and the scene's flag are needed, and setting the
    // scene's flag takes effect at the next Prepare.
    EXPECT_TRUE(stage.scene.GetShadowList().empty());
    stage.scene.AddFlags(ITEM_SHADOW_CASTING);
    stage.scene.Prepare();
    EXPECT_EQ(stage.Names(stage.scene.GetShadowList()), names_t{"caster"});
}

// ---- Bucket sort ---------------------------------------------------------------------------------

TEST(SceneBucketSortTest, OrdersAndKeepsTies)
{
    using order_t = std::vector<std::size_t>;
    // The results are indices into the keys, not sorted keys. The descending order is the
    // ascending one read backwards, so items with equal keys appear in reverse input order there.
    struct sort_case_c
    {
        std::vector<float> keys;
        order_t ascending, descending;
    } cases[] = {
        {{3, 1, 2}, {1, 2, 0}, {0, 2, 1}},
        {{}, {}, {}},
        {{7}, {0}, {0}},
        {{1, 1, 1}, {0, 1, 2}, {2, 1, 0}},
        // 0.1 and 0.2 fall into the first bucket of 0..1000 with 0: they keep their input order.
        {{0.2f, 1000, 0, 0.1f}, {0, 2, 3, 1}, {1, 3, 2, 0}},
        {{-5, 5, 0, -5}, {0, 3, 2, 1}, {1, 2, 3, 0}},
    };
    for (const sort_case_c& test : cases)
    {
        // Keys are sorted only as finely as the buckets. One distant item stretches the range, and
        // close keys then share a bucket and may come out unsorted, as 0.2 before 0 does in the
        // cases above.
        EXPECT_EQ(BucketSortOrder(test.keys, false), test.ascending) << test.keys.size();
        EXPECT_EQ(BucketSortOrder(test.keys, true), test.descending) << test.keys.size();
    }

    // Keys that are not numbers or not finite still give every index once.
    const std::vector<float> odd = {NAN, 1.0f, INFINITY, -INFINITY, 2.0f, NAN};
    for (bool descending : {false, true})
    {
        order_t order = BucketSortOrder(odd, descending);
        // The position of such keys is left open; sorting the indices checks only that none is
        // lost or repeated. A lost index would drop an item from the frame, and a repeated one
        // would draw it twice.
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (order_t{0, 1, 2, 3, 4, 5}));
    }

    std::vector<const char*> out;
    const std::vector<const char*> items = {"c", "a", "b"};
    // Applies the order to real elements: the keys 3, 1, 2 belong to "c", "a", "b", so ascending
    // keys give "abc". The output vector starts empty, and BucketSort gives it its size.
    BucketSort(out, items, {3, 1, 2}, false);
    EXPECT_EQ(std::string(out[0]) + out[1] + out[2], "abc");
}

// ---- Draw ----------------------------------------------------------------------------------------

struct drawing_stage_c : stage_c
{
    // The base stage is complete before this body runs, so the scene and its camera are ready to
    // be filled. The images have to be registered before the setters that load them.
    drawing_stage_c()
    {
        files.Add("back.bmp", PatternImage(8, 8, FORMAT_BGR));
        files.Add("fore.bmp", PatternImage(4, 4, FORMAT_BGR));
        scene.SetBackgroundImage("back.bmp", false);
        scene.SetForegroundImage("fore.bmp", false);
        scene.SetForegroundValue(0.25f);
        scene.AddFlags(ITEM_SHADOW_CASTING | ITEM_SCENE_BLUR);
        scene.SetBlurStrength(0.75f);
        scene.SetAmbientColor({0.5f, 0.5f, 0.5f});
        scene.SetAmbientIntensity(0.4f);
        // "near" and "glass" cast shadows and "far" does not, so a frame with a shadow light
        // contains two shadow volumes.
        Item("near", 1, {0, 0, 0})->AddFlags(ITEM_SHADOW_CASTING);
        Item("far", 2, {0, 0, 10});
        Item("glass", 3, {0, 0, 5}, 0.5f)->AddFlags(ITEM_SHADOW_CASTING);
        // The brightest light casts no shadow, the spot may not, the point light does.
        key = scene.AddNewLight("key");
        key->SetColor({1, 1, 1});
        spot = scene.AddNewLight("spot");
        spot->SetColor({0.8f, 0.8f, 0.8f});
        spot->SetTypeBits(LIGHT_SPOT);
        // This flag is separate from the type bits: switching the type later with SetTypeBits
        // leaves it in place, which the directional case of the shadow test depends on.
        spot->SetType(LIGHT_CASTS_SHADOWS);
        point = scene.AddNewLight("point");
        point->SetColor({0.5f, 0.5f, 0.5f});
        point->SetTypeBits(LIGHT_POINT);
        point->SetType(LIGHT_CASTS_SHADOWS);
        // The shadow colour and strength come out again in the recorded ShadeShadows call, so they
        // differ from the values of the other lights.
        point->SetShadowColor({0.1f, 0.2f, 0.3f});
        point->SetShadowStrength(0.5f);
    }

    image_files_c files;
    light_c* key;
    light_c* spot;
    light_c* point;
};

TEST(SceneDrawTest, PhasesInOrder)
{
    drawing_stage_c stage;
    stage.scene.Prepare();
    // Drops the viewport call made by Prepare, so that the list holds the calls of Draw alone.
    stage.renderer.ClearCalls();
    stage.scene.Draw();
    // Level: (luminance of the light's colour 0.5 - ambient 0.5 x 0.4) x strength 0.5.
    const names_t expected = {
        "OnViewport 0, 0, 1024, 768",
        "DrawBackground object, 0, false, false",
        "BeginSceneDraw object, object, [object, object, object], object",
        "DrawScreenEffect 1, 0, 0, 0, 0",
        "DrawScreenEffect 2, 0, 0, 0, 0",
        "DrawScreenEffect 3, 1, 0, 0, 0",
        "DrawScreenEffect 1, 2, 0, 0, 0",
        "DrawScreenEffect 3, 2, 0, 0, 0",
        "EndSceneDraw",
        "ShadeShadows (0.1, 0.2, 0.3), 0.15",
        "BlurGlow 0.75",
        "DrawBackground object, 0.25, false, false",
    };
    // In the item lines the first number is the item's id and the second the pass: 0 for opaque, 1
    // for translucent, 2 for shadow volumes. "glass" therefore appears twice. The shading level is
    // (0.5 - 0.2) x 0.5 = 0.15.
    EXPECT_EQ(CallLines(stage.renderer), expected);
    const auto backgrounds = stage.renderer.GetCalls("DrawBackground");
    // The text form prints pointers only as "object", so swapped background and foreground maps
    // would go unnoticed without these comparisons.
    EXPECT_EQ(backgrounds[0].objects[0], stage.scene.GetBackgroundMap());
    EXPECT_EQ(backgrounds[1].objects[0], stage.scene.GetForegroundMap());
    const recorded_call_c begin = stage.renderer.GetCalls("BeginSceneDraw")[0];
    // The scene and the camera come first, then the lights from bright to dim, then the shadow
    // light. The point light is there twice, once as a light in use and once as the chosen shadow
    // light; the brighter spot is passed over.
    EXPECT_EQ(begin.objects, (std::vector<const void*>{&stage.scene, stage.camera, stage.key, stage.spot,
                                                       stage.point, stage.point}));
}

TEST(SceneDrawTest, ShadowLightNeedsCastersAndItsFlags)
{
    struct shadow_case_c
    {
        const char* what;
        // Runs before Prepare, so that the frame lists are built from the changed stage.
        std::function<void(drawing_stage_c&)> change;
        bool shadows;
    } cases[] = {
        {"as set up", [](drawing_stage_c&) {}, true},
        {"no casters", [](drawing_stage_c& _s) { _s.scene.RemoveFlags(ITEM_SHADOW_CASTING); }, false},
        {"light does not cast", [](drawing_stage_c& _s) { _s.point->ClearFlags(LIGHT_CASTS_SHADOWS); },
         false},
        {"light not diffuse", [](drawing_stage_c& _s) { _s.point->ClearFlags(LIGHT_DIFFUSE); }, false},
        {"directional caster", [](drawing_stage_c& _s) { _s.point->SetTypeBits(LIGHT_DIRECTIONAL); }, true},
        {"light not in use", [](drawing_stage_c& _s) { _s.point->SetIntensity(0.0f); }, false},
    };
    for (const shadow_case_c& test : cases)
    {
        drawing_stage_c stage;
        test.change(stage);
        stage.scene.Prepare();
        stage.renderer.ClearCalls();
        stage.scene.Draw();
        // Using at() makes a missing scene pass fail with an exception instead of reading past the
        // end of the list.
        const recorded_call_c begin = stage.renderer.GetCalls("BeginSceneDraw").at(0);
        // The shadow light has its own last slot, which is kept when there is none. With no
        // casters the point light is still the last light in use, so the check works only because
        // of that slot.
        EXPECT_EQ(begin.objects.back() == stage.point, test.shadows) << test.what;
        EXPECT_EQ(stage.renderer.CountCalls("ShadeShadows"), test.shadows ? 1u : 0u) << test.what;
        // Shadow volumes are drawn only with a shadow light.
        std::size_t volumes = 0;
        for (const recorded_call_c& call : stage.renderer.GetCalls("DrawScreenEffect"))
            if (call.arguments.find(", 2, ") != std::string::npos)
                ++volumes;
        EXPECT_EQ(volumes, test.shadows ? 2u : 0u) << test.what;
    }
}

TEST(SceneDrawTest, WithoutCameraOrItemsOnlyTheScreenLayers)
{
    drawing_stage_c stage;
    // Holding the removed camera keeps it alive for the rest of the test and frees it at the end.
    std::unique_ptr<camera_c> camera(stage.scene.RemoveCamera(stage.camera));
    stage.scene.Prepare();
    stage.renderer.ClearCalls();
    stage.scene.Draw();
    // The scene pass and the shadow shading fall away, but the background, the blur and the
    // foreground do not depend on a camera and are still drawn.
    EXPECT_EQ(stage.renderer.GetCallNames(),
              (names_t{"OnViewport", "DrawBackground", "BlurGlow", "DrawBackground"}));

    // A camera but nothing to draw: no scene pass either.
    scene_c empty("empty", &stage.renderer);
    empty.AddNewCamera("eye");
    empty.Prepare();
    stage.renderer.ClearCalls();
    empty.Draw();
    EXPECT_EQ(stage.renderer.GetCallNames(), names_t{"OnViewport"});
}

TEST(SceneDrawTest, AFailingDrawClosesTheScenePass)
{
    // An item whose resources cannot be made: its draw throws in the middle of the pass.
    class failing_item_c : public drawn_item_c
    {
    public:
        using drawn_item_c::drawn_item_c;
        void Draw(bool) override { throw d3d_error_c("Could not create vertex buffer!"); }
    };
    stage_c stage;
    stage.Item("first", 1, {0, 0, 0});
    // At z = 5 this item lies behind "first", so the near-to-far order draws "first" before the
    // exception is thrown.
    stage.scene.AddItem(new failing_item_c("failing", &stage.renderer, 2))->SetPosition({0, 0, 5});
    stage.scene.Prepare();
    stage.renderer.ClearCalls();
    EXPECT_THROW(stage.scene.Draw(), d3d_error_c);
    // The pass is closed although the exception leaves Draw, and the effect of "first" shows that
    // the pass was really under way.
    EXPECT_EQ(stage.renderer.GetCallNames(),
              (names_t{"OnViewport", "BeginSceneDraw", "DrawScreenEffect", "EndSceneDraw"}));
}

// ---- Picking -------------------------------------------------------------------------------------

TEST(ScenePickTest, NearestHitWins)
{
    stage_c stage;
    scene_c& scene = stage.scene;
    stage.Item("far", 1, {0, 0, 20});
    stage.Item("near", 2, {0, 0, 5});
    stage.Item("aside", 3, {10, 0, 0});
    // Lies in front of "near" on the first ray, so it would win if the flag were ignored.
    stage.Item("untestable", 4, {0, 0, 2})->SetFlags(ITEM_RAY_TESTABLE, false);
    drawn_item_c* hidden = stage.Item("hidden", 5, {0, 0, 1});
    hidden->SetFlags(ITEM_DRAWN, false);
    // PickRay searches the rendered items, which are empty until Prepare has run. Pick walks the
    // children and therefore also finds the hidden item.
    scene.Prepare();

    struct pick_case_c
    {
        ray_c ray;
        float max_distance;
        const char* pick;     // over all children
        const char* pick_ray; // over the rendered items
        // The distance expected from PickRay. The boxes reach 1 unit either way, so a ray from z =
        // -10 meets "near" at z = 4, which is 14 away. The third ray starts beyond "near" and must
        // not find it behind its origin. In the last case the limit of 5 is shorter than the way
        // to any box.
        float distance;
    } cases[] = {
        {{{0, 0, -10}, {0, 0, 1}}, 1000.0f, "hidden", "near", 14.0f},
        {{{10, 0, -10}, {0, 0, 1}}, 1000.0f, "aside", "aside", 9.0f},
        {{{0, 0, 10}, {0, 0, 1}}, 1000.0f, "far", "far", 9.0f},
        {{{0, 5, -10}, {0, 0, 1}}, 1000.0f, nullptr, nullptr, FLT_MAX},
        {{{0, 0, -10}, {0, 0, 1}}, 5.0f, nullptr, nullptr, FLT_MAX},
    };
    for (const pick_case_c& test : cases)
    {
        // The odd starting values show that the outputs are written on a miss as well.
        float distance = -1.0f;
        vector3_c hit = {7, 7, 7};
        null_object_c* picked = scene.Pick(distance, hit, test.ray, 0, 0, test.max_distance);
        // Two null pointers count as equal here, so a miss is checked by the same line as a hit.
        EXPECT_STREQ(picked ? picked->GetName().c_str() : nullptr, test.pick);
        float ray_distance = -1.0f;
        vector3_c ray_hit = {7, 7, 7};
        picked = scene.PickRay(ray_distance, ray_hit, test.ray, 0, 0, test.max_distance);
        EXPECT_STREQ(picked ? picked->GetName().c_str() : nullptr, test.pick_ray);
        EXPECT_FLOAT_EQ(ray_distance, test.distance) << test.pick_ray;
        // In these cases Pick misses whenever PickRay does, so the outputs of both can be checked
        // here: distance FLT_MAX and a zero point.
        if (!picked)
        {
            ExpectNear(ray_hit, {0, 0, 0}, "no hit");
            ExpectNear(hit, {0, 0, 0}, "no hit");
            EXPECT_EQ(distance, FLT_MAX);
        }
        else
            ExpectNear(ray_hit, {test.ray.origin.x, test.ray.origin.y, test.ray.origin.z + test.distance},
                       "hit point");
    }

    // Through the current camera: the middle of the view looks at "near".
    null_object_c* picked = scene.PickAtScreenPoint(0.5f, 0.5f, 0, 0, 1000.0f);
    ASSERT_NE(picked, nullptr);
    EXPECT_STREQ(picked->GetName().c_str(), "near");
    EXPECT_EQ(scene.PickAtScreenPoint(0.0f, 0.0f, 0, 0, 1000.0f), nullptr);
    std::unique_ptr<camera_c> camera(scene.RemoveCamera(stage.camera));
    // Without a current camera there is no ray to build, and the result is null rather than an
    // error.
    EXPECT_EQ(scene.PickAtScreenPoint(0.5f, 0.5f, 0, 0, 1000.0f), nullptr);
}

// ---- Copies --------------------------------------------------------------------------------------

TEST(SceneCopyTest, CloneCopiesSettingsChildrenAndMaps)
{
    image_files_c files;
    files.Add("back.bmp", PatternImage(8, 8, FORMAT_BGR));
    stage_c stage;
    scene_c& scene = stage.scene;
    camera_c* second = scene.AddNewCamera("second");
    // The second camera is made current so that a clone which simply fell back to its first camera
    // would be caught.
    scene.SetCurrentCamera(second);
    scene.AddNewLight("sun")->SetColor({1, 0, 0});
    stage.Item("box", 1, {0, 0, 5});
    scene.SetBackgroundImage("back.bmp", false);
    scene.SetViewport(0.1f, 0.2f, 0.3f, 0.4f);
    scene.SetClipPlanes(0.5f, 400.0f);
    scene.StartAnimation(1.0f, 2.0f, 3.0f, false);
    scene.GetFog().flag = 1;
    scene.GetFog().start = 12.0f;
    scene.SetAmbientColor({0.1f, 0.2f, 0.3f});
    // Fills the source's frame lists, without which the checks for empty lists in the clone would
    // prove nothing.
    scene.Prepare();

    std::unique_ptr<null_object_c> clone(scene.Clone());
    auto* copy = dynamic_cast<scene_c*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().c_str(), "stage");
    EXPECT_EQ(copy->GetRenderer(), &stage.renderer);
    // Three flag bits are left out on both sides, so the clone may differ from its source in
    // those.
    EXPECT_EQ(copy->GetFlags() & ~0x7000u, (scene.GetFlags() & ~0x7000u));
    EXPECT_EQ(copy->GetCameras().GetCount(), 2u);
    // The current camera is carried over by its place among the cameras, not by its pointer: the
    // clone uses its own second camera, as the source's one belongs to another scene.
    EXPECT_EQ(copy->GetCurrentCamera(), copy->GetCameras().At(1));
    EXPECT_NE(copy->GetCurrentCamera(), second);
    EXPECT_EQ(copy->GetItems().GetCount(), 1u);
    EXPECT_NE(copy->GetItems().GetHead(), scene.GetItems().GetHead());
    EXPECT_EQ(copy->GetViewportHeight(), 0.4f);
    EXPECT_EQ(copy->GetNearClipPlane(), 0.5f);
    EXPECT_EQ(copy->GetLastFrame(), 3.0f);
    EXPECT_EQ(copy->GetStartTime(), 1.0f);
    EXPECT_EQ(copy->GetFog().flag, 1);
    EXPECT_EQ(copy->GetFog().start, 12.0f);
    EXPECT_EQ(copy->GetAmbientColor().z, 0.3f);
    // The frame lists hold pointers to the source's children, so they are not copied; the clone
    // needs its own Prepare before it can draw.
    EXPECT_TRUE(copy->GetRenderedItems().empty());
    EXPECT_TRUE(copy->GetLightVector().empty());
    ASSERT_NE(copy->GetBackgroundMap(), nullptr);
    EXPECT_NE(copy->GetBackgroundMap(), scene.GetBackgroundMap());
    texture_c* texture = scene.GetBackgroundMap()->GetTexture(0);
    EXPECT_EQ(copy->GetBackgroundMap()->GetTexture(0), texture);
    // The clone has its own map object but shares the texture, which now counts two users.
    EXPECT_EQ(texture->GetUseCount(), 2);
    // Destroying the clone gives back its use of the texture and leaves the source's in place.
    // From here on the copy pointer must not be used.
    clone.reset();
    EXPECT_EQ(texture->GetUseCount(), 1);
}

} // namespace
