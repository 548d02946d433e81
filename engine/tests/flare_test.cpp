/*
 * Checks flares from settings to storage: keyword parsing, fades, size on screen, occlusion, child
 * flares and the "FLRE" chunk. The rendering tests share one path: a sprite_stage_c supplies
 * scene, camera and recording renderer, the flare is configured, RenderFlare updates its transform
 * and renders it, and the test then reads the draw lists and the flare matrix. Since the size is
 * the product of the fades, the nominal distance and the depth, one matrix element shows which
 * fade was applied. The chunk tests build the expected bytes by hand with FlareFields and
 * ChunkLayout, or write an object, read it back and compare the two byte strings.
 */
#include "engine/flare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/script.h"
#include "engine/aggregate.h"
#include "engine/anim_sprite.h"
#include "engine/engine_object.h"
#include "engine/tests/sprite_test_support.h"
#include "engine/texture_map.h"
#include "image/flare_desc.h"

namespace
{

// Outcome of one Render call. The lists hold plain pointers to the flare and its children, so a
// result must not be used after those objects are gone.
struct render_result_c
{
    // Render's own return value. It is kept apart from the lists so that a test can check that
    // both agree: a flare reported as not drawn must also have left the lists empty.
    bool drawn = false;
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
};

// Renders the flare straight into fresh lists, as an item directly under the scene (depth 0) or
// deeper.
render_result_c RenderFlare(sprite_stage_c& _stage, flare_c& _flare, int _depth = 0, float _parent = 0.0f)
{
    render_result_c result;
    // Tests move the same flare between calls, so the world matrix has to be brought up to date
    // before Render works out the position in camera space. The null argument stands for having no
    // parent transform.
    _flare.UpdateTransform(nullptr);
    result.drawn =
        _flare.Render(result.opaque, result.translucent, &_stage.scene, _stage.camera, _parent, 0, _depth);
    return result;
}

// The flare's size: with the camera unturned the flare matrix is the scale (s x distortion, s, 1).
float Size(const flare_c& _flare)
{
    // Element [1][1] is read because [0][0] also carries the distortion factor: a size of 20 with
    // a distortion of 3 gives 60 in [0][0] and 20 here.
    return _flare.GetFlareMatrix()[1][1];
}

// Row 3 of the 4x3 matrix holds the translation; rows 0 to 2 hold the axes.
vector3_c Translation(const matrix4x3_c& _m)
{
    return {_m[3][0], _m[3][1], _m[3][2]};
}

// Compares axis by axis with an absolute tolerance of 0.0001, which suits the small coordinates
// used here. The text names the child being checked, since the calls are made in a loop.
void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, const std::string& _what)
{
    EXPECT_NEAR(_actual.x, _expected.x, 1e-4f) << _what;
    EXPECT_NEAR(_actual.y, _expected.y, 1e-4f) << _what;
    EXPECT_NEAR(_actual.z, _expected.z, 1e-4f) << _what;
}

// ---- Construction and settings -------------------------------------------------------------------

TEST(FlareTest, ConstructionDefaults)
{
    recording_renderer_c renderer;
    flare_c flare("Sun:Flare", &renderer);
    // This flag value is the baseline for the later tests: the keyword table expects 0x1001 plus
    // the bit that a line sets, and the chunk tests store it for a default flare.
    EXPECT_EQ(flare.GetFlags(), 0x1001u);
    EXPECT_EQ(flare.GetIntensity(), 1.0f);
    EXPECT_EQ(flare.GetNominalDistance(), 1.0f);
    EXPECT_EQ(flare.GetDistortionFactor(), 1.0f);
    EXPECT_EQ(flare.GetAxisPosition(), 0.0f);
    EXPECT_EQ(flare.GetLocalTime(), 0.0f);
    EXPECT_EQ(flare.GetMap(), nullptr);
    EXPECT_TRUE(flare.GetChildren().IsEmpty());
    EXPECT_EQ(flare.GetChannelCount(), 184u);
    // Corners 0 and 3 fix the left edge at -1 and the top edge at 1. The box reaches one unit to
    // either side of the centre, so a flare of size s covers 2s in height.
    EXPECT_EQ(flare.GetFlareBox().GetCorner(0).x, -1.0f);
    EXPECT_EQ(flare.GetFlareBox().GetCorner(3).y, 1.0f);
}

// Zero, negative and NaN inputs are all raised to FLT_EPSILON, while a small but larger value such
// as 0.001 is kept exactly. NaN needs its own case because every ordered comparison with it is
// false: a check written as "if below the floor, use the floor" would let it through.
TEST(FlareTest, DistancesAndFactorsKeepAFloor)
{
    struct floor_case_c
    {
        float value;
        float stored;
    } cases[] = {
        {0.0f, FLT_EPSILON}, {-1.0f, FLT_EPSILON}, {FLT_EPSILON, FLT_EPSILON},
        {2.5f, 2.5f},        {1e-3f, 1e-3f},       {std::numeric_limits<float>::quiet_NaN(), FLT_EPSILON}};
    for (const floor_case_c& test : cases)
    {
        flare_c flare("f", nullptr);
        flare.SetNominalDistance(test.value);
        flare.SetDistortionFactor(test.value);
        EXPECT_EQ(flare.GetNominalDistance(), test.stored) << test.value;
        EXPECT_EQ(flare.GetDistortionFactor(), test.stored) << test.value;
    }
}

// Drives both animatable values with one ramp from 0 to 1 over two seconds. With a start time of
// 1, the global time 2 becomes the local time 1, which is halfway along the ramp and gives 0.5.
TEST(FlareTest, IntensityAndAxisPositionAreAnimatable)
{
    flare_c flare("f", nullptr);
    envelope_c ramp;
    ramp.keys.resize(2);
    ramp.keys[0].value = 0.0f;
    ramp.keys[0].shape = SHAPE_LINEAR;
    ramp.keys[1].time = 2.0f;
    ramp.keys[1].value = 1.0f;
    ramp.keys[1].shape = SHAPE_LINEAR;
    // GetChannel turns a channel number into a pointer to the animated float, and AddEnvelope
    // takes that pointer to find what the envelope drives. A slot that drives nothing yields null,
    // as the loop below checks.
    flare.AddEnvelope(ramp, flare.GetChannel(flare_c::CHANNEL_INTENSITY));
    flare.AddEnvelope(ramp, flare.GetChannel(flare_c::CHANNEL_AXIS_POSITION));
    flare.SetStartTime(1.0f);
    EXPECT_EQ(flare.Animate(2.0f), 1.0f);
    EXPECT_EQ(flare.GetLocalTime(), 1.0f);
    EXPECT_FLOAT_EQ(flare.GetIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(flare.GetAxisPosition(), 0.5f);
    // The flare's other own slots drive nothing.
    for (std::uint32_t channel = sprite_c::channel_count; channel < flare_c::channel_count; ++channel)
    {
        if (channel != flare_c::CHANNEL_INTENSITY && channel != flare_c::CHANNEL_AXIS_POSITION)
        {
            EXPECT_EQ(flare.GetChannel(channel), nullptr) << channel;
        }
    }
}

// Runs each line on a new flare and checks all the settings, so a keyword that also changed a
// neighbouring value would be noticed. Flag keywords ignore case and take any nonzero number as
// on: "FadeBehindObjects 3" adds 0x100000 to the default 0x1001.
TEST(FlareParameterTest, KeywordTable)
{
    struct parameter_case_c
    {
        const char* line;
        bool known;
        std::uint32_t flags;
        float nominal;
        // Text that is no number reads as 0 and then meets the setter's floor, so
        // "DistortionFactor wide" ends as FLT_EPSILON and not as the default 1.
        float distortion;
    } cases[] = {
        {"FadeOffScreen 1", true, 0x11001, 1, 1},
        {"FadeInFog 1", true, 0x81001, 1, 1},
        {"FadeWithDistance 1", true, 0x21001, 1, 1},
        {"GlowBehindObjects 1", true, 0x1005, 1, 1},
        {"FadeBehindObjects 3", true, 0x101001, 1, 1},
        {"fadeoffscreen 0", true, 0x1001, 1, 1},
        {"FadeOffScreen on", true, 0x1001, 1, 1}, // not a number reads as 0
        {"NominalDistance 0", true, 0x1001, FLT_EPSILON, 1},
        {"NominalDistance 4.5", true, 0x1001, 4.5f, 1},
        {"DistortionFactor -1", true, 0x1001, 1, FLT_EPSILON},
        {"DistortionFactor 2", true, 0x1001, 1, 2},
        {"DistortionFactor wide", true, 0x1001, 1, FLT_EPSILON},
        {"ShadowCasting 1", true, 0x1041, 1, 1},
        // The plain sprite's keywords are not a flare's.
        {"Additive 0", false, 0x1001, 1, 1},
        {"AlphaBlending 1", false, 0x1001, 1, 1},
        {"AlphaThreshold 0.5", false, 0x1001, 1, 1},
        {"MapList list.txt", false, 0x1001, 1, 1},
    };
    for (const parameter_case_c& test : cases)
    {
        flare_c flare("f", nullptr);
        // The return value tells whether the keyword was recognised. For an unknown one it is
        // false and the checks below expect the defaults, so a caller can go on to offer the line
        // elsewhere.
        EXPECT_EQ(flare.ReadParameters(script_record_c(test.line)), test.known) << test.line;
        EXPECT_EQ(flare.GetFlags(), test.flags) << test.line;
        EXPECT_EQ(flare.GetNominalDistance(), test.nominal) << test.line;
        EXPECT_EQ(flare.GetDistortionFactor(), test.distortion) << test.line;
        // The threshold is expected to stay at 0.01 in all cases, which matters for the
        // "AlphaThreshold 0.5" line: it has to be refused without being applied.
        EXPECT_EQ(flare.GetAlphaThreshold(), 0.01f) << test.line;
    }
    // A keyword without its value is an error, unlike an unknown keyword, which only returns
    // false. The flags must be unchanged after the exception.
    for (const char* line : {"Map", "FadeOffScreen", "NominalDistance", "FadeBehindObjects"})
    {
        flare_c flare("f", nullptr);
        EXPECT_THROW(flare.ReadParameters(script_record_c(line)), command_error_c) << line;
        EXPECT_EQ(flare.GetFlags(), 0x1001u) << line;
    }
}

// The message depends on the value and not on the keyword: a line with 0 adds no text. The whole
// collected text is compared after each line, so a repeated or additional message would fail the
// test.
TEST(FlareParameterTest, RayTracingIsAnnouncedOnceForEachLineThatSetsIt)
{
    recording_renderer_c renderer;
    flare_c flare("Sun:Flare", &renderer);
    flare.ReadParameters(script_record_c("FadeBehindObjects 0"));
    EXPECT_STREQ(renderer.GetMessageText().c_str(), "");
    flare.ReadParameters(script_record_c("FadeBehindObjects 1"));
    EXPECT_STREQ(renderer.GetMessageText().c_str(), "[Sun:Flare] Ray tracing enabled!\n");
    flare.ReadParameters(script_record_c("FadeBehindObjects 0"));
    EXPECT_STREQ(renderer.GetMessageText().c_str(), "[Sun:Flare] Ray tracing enabled!\n");
    EXPECT_EQ(flare.GetFlags() & FLARE_FADE_BEHIND_OBJECTS, 0u);
}

// Mipmapping and high quality are on unless the line turns them off, and both the short and the
// long option names are accepted. Each option acts alone: "MIP=0" leaves high quality on.
TEST(FlareParameterTest, MapGoesToTheFlareMapMipmappedAndOfHighQuality)
{
    struct map_case_c
    {
        const char* line;
        bool mipmapping;
        bool high_quality;
    } cases[] = {
        {"Map glow.bmp", true, true},
        {"Map glow.bmp MIP=0", false, true},
        {"Map glow.bmp MIPMAPPING=0 HIGH_QUALITY=0", false, false},
        {"Map glow.bmp HQ=0", true, false},
    };
    for (const map_case_c& test : cases)
    {
        sprite_stage_c stage;
        flare_c flare("f", &stage.renderer);
        ASSERT_TRUE(flare.ReadParameters(script_record_c(test.line))) << test.line;
        ASSERT_NE(flare.GetMap(), nullptr) << test.line;
        // The qualified call reaches the map of the sprite base class, which must stay empty. The
        // flare keeps its image in a map of its own, and that is the one the unqualified GetMap
        // returns.
        EXPECT_EQ(flare.sprite_c::GetMap(), nullptr) << test.line;
        const texture_def_c& definition = flare.GetMap()->GetTexture(0.0f)->GetDefinition();
        EXPECT_EQ(definition.GetType(), TEXTURE_IMAGE) << test.line;
        EXPECT_STREQ(definition.GetImagePath().c_str(), MakeFullPath("glow.bmp").c_str()) << test.line;
        EXPECT_EQ(definition.IsMipmapping(), test.mipmapping) << test.line;
        EXPECT_EQ(definition.IsHighQuality(), test.high_quality) << test.line;
        EXPECT_FALSE(flare.GetMap()->GetWrap()) << test.line;
    }
}

TEST(FlareTest, SetFlareMapPaintsTheDescriptionAndReplacesTheOldMap)
{
    sprite_stage_c stage;
    flare_c flare("f", &stage.renderer);
    flare.SetImageMap("glow.bmp", true, true);
    // Keeps the plain pointer to the first texture, because the map that leads to it is about to
    // be replaced. The check after the replacement reads the use count through it, so it relies on
    // the texture object living on at a count of 0.
    texture_c* image = flare.GetMap()->GetTexture(0.0f);
    flare_image_desc_c description;
    description.glowColor = {1.0f, 0.5f, 0.25f};
    // The one size argument sets both width and height, and the old image map gives up its texture
    // in the same call.
    flare.SetFlareMap(description, 32);
    EXPECT_EQ(image->GetUseCount(), 0);
    const texture_def_c& definition = flare.GetMap()->GetTexture(0.0f)->GetDefinition();
    EXPECT_EQ(definition.GetType(), TEXTURE_FLARE);
    EXPECT_EQ(definition.GetWidth(), 32);
    EXPECT_EQ(definition.GetHeight(), 32);
    EXPECT_TRUE(definition.IsMipmapping());
    EXPECT_TRUE(definition.IsHighQuality());
    EXPECT_EQ(definition.GetFlare().glowColor.y, 0.5f);
    // A null file name removes the map altogether, whichever kind it was.
    flare.SetImageMap(nullptr, true, true);
    EXPECT_EQ(flare.GetMap(), nullptr);

    flare_c alone("alone", nullptr);
    // Textures are made through the renderer, so a flare built without one throws here and does
    // not fail silently.
    EXPECT_THROW(alone.SetFlareMap(description, 32), std::invalid_argument);
}

// ---- Fades ---------------------------------------------------------------------------------------

TEST(FlareFadeTest, FadeValuesAtHandComputedPoints)
{
    // The camera's aspect is 4/3 and its zoom 1, so the size is s = f x nominal distance x p.z.
    struct fade_case_c
    {
        const char* what;
        std::uint32_t flags;
        vector3_c position;
        // Multiplied with the scene's global value and the fades to give f: 0.5 x 0.5 at depth 10
        // gives a size of 2.5. Once the product is zero or negative the flare is not drawn at all.
        float intensity;
        float global;
        // The cases far off screen use 10 so that the flare is large enough to reach into the
        // view. With 1, the corner case would have a size of 1.25 and span x from 14.08, past the
        // view's edge at 13.33, so the clip test would reject it before the fade could be seen.
        float nominal;
        // The off-screen fade reaches 0 when the centre is a fifth of the half view beyond the
        // edge: y = 12 at depth 10 gives ay = 1.2 and 1 - 0.2 x 5 = 0. A depth equal to the near
        // plane already counts as too close.
        bool drawn;
        float size;
    } cases[] = {
        {"plain", 0, {0, 0, 10}, 1, 1, 1, true, 10},
        {"intensities multiply", 0, {0, 0, 10}, 0.5f, 0.5f, 1, true, 2.5f},
        {"no global flare intensity", 0, {0, 0, 10}, 1, 0, 1, false, 0},
        {"negative intensity", 0, {0, 0, 10}, -1, 1, 1, false, 0},
        // ax = 14.666667 / (4/3 x 10) = 1.1: 1 - 0.1 x 5 = 0.5; ay = 0.5: 1.
        {"just off the right edge", FLARE_FADE_OFF_SCREEN, {14.666667f, 5, 10}, 1, 1, 1, true, 5},
        // ax = 1.15: 0.25; ay = 1.1: 0.5.
        {"off a corner", FLARE_FADE_OFF_SCREEN, {15.333333f, 11, 10}, 1, 1, 10, true, 12.5f},
        {"at the limit", FLARE_FADE_OFF_SCREEN, {0, 12, 10}, 1, 1, 10, false, 0},
        {"beyond the limit", FLARE_FADE_OFF_SCREEN, {-30, 0, 10}, 1, 1, 10, false, 0},
        {"inside the view", FLARE_FADE_OFF_SCREEN, {13.3f, -9.9f, 10}, 1, 1, 1, true, 10},
        {"off screen without the fade", 0, {15.333333f, 11, 10}, 1, 1, 10, true, 100},
        {"at the near plane", 0, {0, 0, 1}, 1, 1, 1, false, 0},
        {"before the near plane", 0, {0, 0, 0.5f}, 1, 1, 1, false, 0},
        {"behind the camera", 0, {0, 0, -10}, 1, 1, 1, false, 0},
    };
    for (const fade_case_c& test : cases)
    {
        sprite_stage_c stage;
        stage.scene.SetGlobalFlareIntensity(test.global);
        stage.PrepareCamera();
        flare_c flare("f", &stage.renderer);
        flare.AddFlags(test.flags);
        flare.SetIntensity(test.intensity);
        flare.SetNominalDistance(test.nominal);
        flare.SetPosition(test.position);
        const render_result_c result = RenderFlare(stage, flare);
        EXPECT_EQ(result.drawn, test.drawn) << test.what;
        if (!test.drawn)
        {
            EXPECT_TRUE(result.translucent.empty()) << test.what;
            // A flare that is not drawn has no meaningful matrix to compare, so its size is not
            // checked.
            continue;
        }
        // The tolerance grows with the expected size, from 0.00025 at 2.5 to 0.01 at 100, because
        // float rounding grows with it too.
        EXPECT_NEAR(Size(flare), test.size, 1e-4f * test.size) << test.what;
        // A flare always blends: it goes into the translucent list.
        EXPECT_TRUE(result.opaque.empty()) << test.what;
        ASSERT_EQ(result.translucent.size(), 1u) << test.what;
        EXPECT_EQ(result.translucent[0], &flare) << test.what;
    }
}

// The fade is 1 - (distance - start) / (end - start), held to the range 0 to 1, with the fog
// running from 10 to 30. It needs two flags, one on the scene and one on the flare; with either
// missing the size stays at the full depth.
TEST(FlareFadeTest, FogFadesBetweenItsStartAndEnd)
{
    struct fog_case_c
    {
        const char* what;
        bool fade_in_fog;
        bool scene_fog;
        vector3_c position;
        bool drawn;
        // The fade uses the distance from the camera but the size uses the depth alone. At (0, 15,
        // 20) the distance is 25 and the fade 0.25, and 0.25 x 20 gives 5, not 0.25 x 25.
        float size;
    } cases[] = {
        {"halfway", true, true, {0, 0, 20}, true, 10},                    // 1 - (20 - 10) / 20
        {"distance counts every axis", true, true, {0, 15, 20}, true, 5}, // |p| = 25: 0.25
        {"before the start", true, true, {0, 0, 8}, true, 8},
        {"at the end", true, true, {0, 0, 30}, false, 0},
        {"beyond the end", true, true, {0, 0, 40}, false, 0},
        {"scene without fog", true, false, {0, 0, 20}, true, 20},
        {"flare without the fade", false, true, {0, 0, 20}, true, 20},
    };
    for (const fog_case_c& test : cases)
    {
        sprite_stage_c stage;
        if (test.scene_fog)
            stage.scene.AddFlags(ITEM_SCENE_FOG);
        // The range is filled in even for the scene without fog, so that case shows that the flag
        // decides and not the range.
        stage.scene.GetFog().start = 10.0f;
        stage.scene.GetFog().end = 30.0f;
        stage.PrepareCamera();
        flare_c flare("f", &stage.renderer);
        if (test.fade_in_fog)
            flare.AddFlags(FLARE_FADE_IN_FOG);
        flare.SetPosition(test.position);
        const render_result_c result = RenderFlare(stage, flare);
        EXPECT_EQ(result.drawn, test.drawn) << test.what;
        if (test.drawn)
        {
            EXPECT_NEAR(Size(flare), test.size, 1e-4f) << test.what;
        }
    }

    // Fog that ends where it starts: nothing past that distance, no division by zero.
    sprite_stage_c stage;
    stage.scene.AddFlags(ITEM_SCENE_FOG);
    stage.scene.GetFog().start = 10.0f;
    stage.scene.GetFog().end = 10.0f;
    stage.PrepareCamera();
    flare_c flare("f", &stage.renderer);
    flare.AddFlags(FLARE_FADE_IN_FOG);
    flare.SetPosition({0, 0, 10});
    // At exactly 10 the distance is not yet past the start, so the flare is drawn in full.
    // Dividing here would be 0 / 0. Half a unit further on, the fog is already complete.
    EXPECT_TRUE(RenderFlare(stage, flare).drawn);
    flare.SetPosition({0, 0, 10.5f});
    EXPECT_FALSE(RenderFlare(stage, flare).drawn);
}

// Without the distance flag the size is nominal x depth / zoom, which cancels the perspective.
// With it the depth is left out, so the flare shrinks on screen as it moves away. Zoom divides in
// both cases: 2 / 4 = 0.5 in the last row.
TEST(FlareFadeTest, SizeWithDistanceZoomAndDistortion)
{
    struct size_case_c
    {
        bool with_distance;
        float zoom;
        float nominal;
        float distortion;
        // Height scale; the width is this times the distortion. The third case therefore expects
        // 60 in x and 20 in y, the last one 0.25 and 0.5.
        float size;
    } cases[] = {
        {false, 1, 2, 1, 40}, // 2 x 20 / 1: constant on screen
        {true, 1, 2, 1, 2},   // 2 / 1: constant in the world
        {false, 2, 2, 3, 20}, // 2 x 20 / 2
        {true, 4, 2, 0.5f, 0.5f},
    };
    for (const size_case_c& test : cases)
    {
        sprite_stage_c stage;
        stage.camera->SetZoom(test.zoom);
        stage.PrepareCamera();
        flare_c flare("f", &stage.renderer);
        if (test.with_distance)
            flare.AddFlags(FLARE_FADE_WITH_DISTANCE);
        flare.SetNominalDistance(test.nominal);
        flare.SetDistortionFactor(test.distortion);
        flare.SetPosition({0, 0, 20});
        ASSERT_TRUE(RenderFlare(stage, flare).drawn) << test.zoom;
        // The camera stands at the origin unturned, so the upper rows are pure scale and the last
        // row is the flare's position. The z axis keeps a scale of 1, since the flare is flat.
        const matrix4x3_c expected = {
            {{test.size * test.distortion, 0, 0}, {0, test.size, 0}, {0, 0, 1}, {0, 0, 20}}};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(flare.GetFlareMatrix()[row][column], expected[row][column], 1e-4f)
                    << test.zoom << " row " << row << " column " << column;
    }
}

// The far plane is inclusive: a flare at 50 is drawn and one at 50.5 is not. That differs from the
// near plane, where a flare exactly on it is already dropped.
TEST(FlareFadeTest, FarClipPlaneAndClipping)
{
    sprite_stage_c stage;
    stage.scene.SetClipPlanes(1.0f, 50.0f);
    stage.PrepareCamera();
    flare_c flare("f", &stage.renderer);
    // Keeps the flare small, so that the last case is rejected for its place alone: at depth 10
    // its size is 1, so it spans x from 39 to 41 while the view ends at about 13.3.
    flare.SetNominalDistance(0.1f);
    flare.SetPosition({0, 0, 50});
    EXPECT_TRUE(RenderFlare(stage, flare).drawn);
    flare.SetPosition({0, 0, 50.5f});
    EXPECT_FALSE(RenderFlare(stage, flare).drawn);
    // Wholly beside the view: the flare box's clip test rejects it.
    flare.SetPosition({40, 0, 10});
    EXPECT_FALSE(RenderFlare(stage, flare).drawn);
}

// Size 5 at depth 10 lies within the view's half height of 10, and size 15 crosses it. The
// recorded DrawSprite flag changes from false to true although Draw gets the same argument both
// times, so the flag comes from the clip result of the latest Render.
TEST(FlareRenderTest, DrawAndDebugBoxUseTheFlareBox)
{
    sprite_stage_c stage;
    stage.PrepareCamera();
    flare_c flare("f", &stage.renderer);
    flare.SetNominalDistance(0.5f);
    flare.SetPosition({0, 0, 10});
    ASSERT_TRUE(RenderFlare(stage, flare).drawn);
    // Compares addresses, not values: the box and the flare must use the same matrix object, so
    // the debug box cannot drift from what is drawn.
    EXPECT_EQ(&flare.GetBoxMatrix(), &flare.GetFlareMatrix());
    // Drops the calls recorded so far. The second RenderFlare below comes after this and adds
    // nothing to the list, as rendering only sorts the flare into lists and drawing happens in
    // Draw.
    stage.renderer.ClearCalls();
    flare.Draw(true);
    flare.DrawBoundingBox();
    // Across the top edge of the view now.
    flare.SetNominalDistance(1.5f);
    ASSERT_TRUE(RenderFlare(stage, flare).drawn);
    flare.Draw(true);
    EXPECT_EQ(CallLines(stage.renderer),
              (std::vector<std::string>{"DrawSprite object, false",
                                        "DrawBox (-1, -1, 0), (1, 1, 0), (0.5, 0.75, 0.75), 0.75, "
                                        "[5 0 0 0 5 0 0 0 1 0 0 10]",
                                        "DrawSprite object, true"}));
}

// ---- Occlusion -----------------------------------------------------------------------------------

TEST(FlareOcclusionTest, NineWeightedRaysThroughTheScene)
{
    // The flare stands at (0, 0, 20). Its sample rays pass the plane z = 10 at x in (-0.0667, 0,
    // 0.0667) and y in (0.05, 0, -0.05); a blocker of half size 0.02 there hides one sample.
    struct occlusion_case_c
    {
        const char* what;
        vector3_c position;
        vector3_c half;
        bool drawn;
        // One minus the weights of the hidden samples. The centre weighs 1/4, each middle of a
        // side 1/8 and each corner 1/16, which add up to 1. The top row hides 1/16 + 1/8 + 1/16 =
        // 1/4 and leaves 0.75; the middle column hides 1/8 + 1/4 + 1/8 and leaves 0.5.
        float visibility;
    } cases[] = {
        {"nothing in the way", {0, 0, 50}, {0.02f, 0.02f, 0.02f}, true, 1.0f},
        {"the centre sample", {0, 0, 10}, {0.02f, 0.02f, 0.02f}, true, 0.75f},
        {"the top left sample", {-0.0666667f, 0.05f, 10}, {0.02f, 0.02f, 0.02f}, true, 0.9375f},
        {"the right middle sample", {0.0666667f, 0, 10}, {0.02f, 0.02f, 0.02f}, true, 0.875f},
        {"the top row", {0, 0.05f, 10}, {0.2f, 0.02f, 0.02f}, true, 0.75f},
        {"the middle column", {0, 0, 10}, {0.02f, 0.2f, 0.02f}, true, 0.5f},
        {"every sample", {0, 0, 10}, {1, 1, 1}, false, 0.0f},
        {"behind the flare", {0, 0, 30}, {1, 1, 1}, true, 1.0f},
    };
    for (const occlusion_case_c& test : cases)
    {
        sprite_stage_c stage;
        // The half size of 0.02 is below the smallest gap between samples, 0.05 in y, so a blocker
        // centred on one sample cannot touch the next. The wide and tall blockers stretch along
        // one axis only to cover a whole row or column.
        auto* blocker = new drawn_item_c("blocker", &stage.renderer, 1, -test.half, test.half);
        blocker->SetPosition(test.position);
        stage.scene.AddItem(blocker);
        auto* flare = new flare_c("f", &stage.renderer);
        flare->AddFlags(FLARE_FADE_BEHIND_OBJECTS);
        flare->SetPosition({0, 0, 20});
        stage.scene.AddItem(flare);
        // Fills the scene's draw lists and brings the transforms up to date, so it must come after
        // both items are placed and before Visibility casts rays at them.
        stage.scene.Prepare();

        // Position in camera space. It equals the world position here because the camera stands at
        // the origin, unturned.
        vector3_c p = {0, 0, 20};
        EXPECT_FLOAT_EQ(flare->Visibility(stage.scene, *stage.camera, p), test.visibility) << test.what;
        const std::vector<null_object_c*>& translucent = stage.scene.GetTranslucentList();
        // Looks for this flare alone, so the result does not depend on which list the blocker ends
        // up in.
        const bool listed = std::find(translucent.begin(), translucent.end(), flare) != translucent.end();
        EXPECT_EQ(listed, test.drawn) << test.what;
        if (test.drawn)
        {
            // The visibility enters the size like any other fade: the nominal distance of 1 at
            // depth 20 gives 20 in full, and 15 with the centre sample hidden.
            EXPECT_NEAR(Size(*flare), 20.0f * test.visibility, 1e-4f) << test.what;
        }
    }
}

TEST(FlareOcclusionTest, OnlyFlaresDirectlyUnderTheSceneCastRays)
{
    sprite_stage_c stage;
    // The wall is far wider than the spread of the sample rays at z = 10, so a flare behind it
    // that casts rays loses all nine samples.
    stage.scene.AddItem(new drawn_item_c("wall", &stage.renderer, 1, {-5, -5, -0.5f}, {5, 5, 0.5f}))
        ->SetPosition({0, 0, 10});
    auto* group = new aggregate_c("group", &stage.renderer);
    auto* inside = new flare_c("inside", &stage.renderer);
    inside->AddFlags(FLARE_FADE_BEHIND_OBJECTS);
    inside->SetPosition({0, 0, 20});
    group->AddItem(inside);
    stage.scene.AddItem(group);
    auto* outside = new flare_c("outside", &stage.renderer);
    outside->AddFlags(FLARE_FADE_BEHIND_OBJECTS);
    outside->SetPosition({0, 0, 20});
    stage.scene.AddItem(outside);
    stage.scene.Prepare();
    const std::vector<null_object_c*>& translucent = stage.scene.GetTranslucentList();
    // Both flares have the same flag and position, and only the nesting differs. The one inside
    // the group is drawn at full size through the wall, and the one directly under the scene
    // disappears.
    EXPECT_NE(std::find(translucent.begin(), translucent.end(), inside), translucent.end());
    EXPECT_EQ(std::find(translucent.begin(), translucent.end(), outside), translucent.end());
    EXPECT_NEAR(Size(*inside), 20.0f, 1e-4f);
}

// ---- Child flares --------------------------------------------------------------------------------

TEST(FlareChildTest, ChildrenSitOnTheAxisThroughTheCentreOfTheView)
{
    sprite_stage_c stage;
    stage.camera->SetPosition({1, 2, -20});
    // A wall on the centre line, away from the parent's rays: the children would be hidden if they
    // cast rays.
    stage.scene
        .AddItem(new drawn_item_c("wall", &stage.renderer, 1, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}))
        ->SetPosition({1, 2, -10});
    // Prepares the wall and the camera before rays are cast. The parent flare is not an item of
    // the scene; RenderFlare renders it by hand at depth 0, where rays are allowed.
    stage.scene.Prepare();

    flare_c flare("parent", &stage.renderer);
    flare.AddFlags(FLARE_FADE_BEHIND_OBJECTS);
    flare.SetIntensity(0.8f);
    flare.SetOwnTransparency(0.5f);
    flare.SetPosition({3, 2, 0}); // camera space (2, 0, 20)
    flare.SetStartTime(1.0f);
    // A child sits at t times the parent's camera-space x and y, at the same depth. From (2, 0,
    // 20), t = -1 gives (-2, 0, 20), mirrored through the centre, and t = 0.5 gives (1, 0, 20).
    // Adding the camera position (1, 2, -20) yields the world positions expected below.
    const float axis[3] = {0.0f, -1.0f, 0.5f};
    for (float t : axis)
    {
        auto* child = new flare_c("child", &stage.renderer);
        child->AddFlags(FLARE_FADE_BEHIND_OBJECTS);
        child->SetAxisPosition(t);
        // The parent takes the child over, so the test keeps no pointer and deletes nothing.
        flare.AddChild(child);
    }
    // Animating the parent also sets the children's clocks. They get the parent's local time, 5 -
    // 1 = 4, without having a start time of their own set.
    flare.Animate(5.0f);
    const render_result_c result = RenderFlare(stage, flare);
    ASSERT_TRUE(result.drawn);
    EXPECT_NEAR(Size(flare), 0.8f * 20.0f, 1e-4f);

    // Three children and then the parent. Rendering the parent adds the children to the list
    // first, each in the order it was added.
    ASSERT_EQ(result.translucent.size(), 4u);
    const vector3_c world[3] = {{1, 2, 0}, {-1, 2, 0}, {2, 2, 0}};
    for (int i = 0; i < 3; ++i)
    {
        flare_c* child = flare.GetChild(i);
        const std::string what = "child " + std::to_string(i);
        EXPECT_EQ(result.translucent[i], child) << what;
        ExpectNear(child->GetPosition(), world[i], what);
        ExpectNear(Translation(child->GetWorldMatrix()), world[i], what);
        EXPECT_EQ(child->GetLocalTime(), 4.0f) << what;
        // The parent's fade reaches a child as transparency, not as size: an intensity of 0.8
        // gives 1 - 0.8 = 0.2. The parent's own transparency of 0.5 is combined with it only in
        // the effective value.
        EXPECT_NEAR(child->GetTransparency(), 0.2f, 1e-6f) << what;
        // 1 - (1 - 0.2)(1 - 0.5)
        EXPECT_NEAR(child->GetEffectiveTransparency(), 0.6f, 1e-6f) << what;
        // Children cast no rays: a child's own fade is its intensity alone.
        EXPECT_NEAR(Size(*child), 20.0f, 1e-4f) << what;
    }
    EXPECT_EQ(result.translucent[3], &flare);
}

// Children are reached through the parent's Render, so a parent that is faded out leaves the lists
// empty even though its child has full intensity.
TEST(FlareChildTest, AHiddenParentRendersNoChildren)
{
    sprite_stage_c stage;
    stage.scene.SetGlobalFlareIntensity(0.0f);
    stage.PrepareCamera();
    flare_c flare("parent", &stage.renderer);
    flare.AddChild(new flare_c("child", &stage.renderer));
    // A null child is ignored, so the count stays at 1.
    flare.AddChild(nullptr);
    EXPECT_EQ(flare.GetChildren().GetCount(), 1u);
    flare.SetPosition({0, 0, 10});
    const render_result_c result = RenderFlare(stage, flare);
    EXPECT_FALSE(result.drawn);
    EXPECT_TRUE(result.translucent.empty());
}

// Children are copied as new objects while textures are shared by use count. The inner block ends
// the copy's life early, so the count can be seen to go from 2 back to 1.
TEST(FlareChildTest, CopiesCloneChildrenAndMapsAndPrepareMapsReachesThemAll)
{
    sprite_stage_c stage;
    flare_c flare("parent", &stage.renderer);
    flare.SetImageMap("glow.bmp", true, true);
    flare.SetIntensity(0.5f);
    auto* ring = new flare_c("ring", &stage.renderer);
    ring->SetAxisPosition(-0.5f);
    ring->SetImageMap("smoke.bmp", true, true);
    flare.AddChild(ring);
    flare.AddChild(new flare_c("halo", &stage.renderer));
    texture_c* glow = flare.GetMap()->GetTexture(0.0f);
    {
        std::unique_ptr<flare_c> copy(flare.Clone());
        EXPECT_EQ(copy->GetIntensity(), 0.5f);
        ASSERT_EQ(copy->GetChildren().GetCount(), 2u);
        EXPECT_NE(copy->GetChild(0), ring);
        EXPECT_STREQ(copy->GetChild(0)->GetName().c_str(), "ring");
        EXPECT_EQ(copy->GetChild(0)->GetAxisPosition(), -0.5f);
        EXPECT_STREQ(copy->GetChild(1)->GetName().c_str(), "halo");
        EXPECT_EQ(copy->GetMap()->GetTexture(0.0f), glow);
        EXPECT_EQ(glow->GetUseCount(), 2);
        // Comparing the written chunks also covers the fields that have no check of their own
        // above.
        EXPECT_EQ(Hex(Written(*copy)), Hex(Written(flare)));
    }
    EXPECT_EQ(glow->GetUseCount(), 1);
    stage.renderer.ClearCalls();
    flare.PrepareMaps();
    // One texture each for the parent and the ring. The halo has no map and so adds no call.
    EXPECT_EQ(stage.renderer.CountCalls("CreateTexture"), 2u);
}

// ---- The "FLRE" chunk ------------------------------------------------------------------------------

layout_c FlareFields(std::uint32_t _flags, float _intensity, float _nominal, float _distortion, float _axis)
{
    // Fixed part of a flare's chunk body: the common item fields, then intensity, nominal
    // distance, distortion factor and axis position as four floats. Map records and child chunks
    // follow it when present, so a caller can append them to the result.
    return ItemBody(_flags).F32(_intensity).F32(_nominal).F32(_distortion).F32(_axis);
}

// Both flares are named "ab" because ItemBody is given only the flags, and its fixed bytes have to
// fit both. The child chunk lies inside the parent's body, after the four floats, so the parent's
// length covers it.
TEST(FlareChunkTest, FlareWithAChildHasTheDocumentedBytes)
{
    flare_c flare("ab", nullptr);
    flare.SetIntensity(0.5f);
    flare.SetNominalDistance(2.0f);
    flare.SetDistortionFactor(3.0f);
    flare.SetAxisPosition(0.25f);
    flare.AddChild(new flare_c("ab", nullptr));
    const bytes_t child = ChunkLayout("FLRE", 4, FlareFields(0x1001, 1, 1, 1, 0).bytes);
    const bytes_t expected =
        ChunkLayout("FLRE", 4, FlareFields(0x1001, 0.5f, 2, 3, 0.25f).Append(child).bytes);
    // Two headers of 12 bytes and two bodies of 92 bytes of item fields plus 16 bytes of floats
    // make 240. This is checked first, so a wrong layout helper shows up before the byte
    // comparison.
    ASSERT_EQ(expected.size(), 2 * 12 + 2 * (92 + 16) + 0u);
    EXPECT_EQ(Hex(Written(flare)), Hex(expected));
}

// The tree has three levels, with a painted map, an image map and flares without a map, so the
// reader has to tell apart the optional pieces after the fixed fields.
TEST(FlareChunkTest, RoundTripKeepsMapsAndNestedChildren)
{
    sprite_stage_c stage;
    flare_c flare("Sun:Flare", &stage.renderer);
    flare_image_desc_c description;
    description.ringColor = {0.3f, 0.1f, 0.05f};
    flare.SetFlareMap(description, 16);
    flare.AddFlags(FLARE_FADE_OFF_SCREEN | FLARE_FADE_BEHIND_OBJECTS);
    flare.SetIntensity(0.75f);
    flare.SetDistortionFactor(1.5f);
    flare.SetRotation({0, 0, -0.5f});
    auto* ring = new flare_c("ring", &stage.renderer);
    ring->SetAxisPosition(-1.0f);
    ring->SetImageMap("glow.bmp", false, true);
    auto* inner = new flare_c("inner", &stage.renderer);
    inner->SetAxisPosition(0.5f);
    ring->AddChild(inner);
    flare.AddChild(ring);
    flare.AddChild(new flare_c("disc", &stage.renderer));

    ofs_file_c file;
    flare.Write(file);
    // A marker behind the chunk. If the reader took too much or too little, the value read at the
    // end would not be 77.
    file << std::uint32_t(77);
    input_stream_c input(Contents(file));
    // Reads through the general entry point, which picks the class by the chunk's tag. The cast
    // below then confirms that a flare came back.
    std::unique_ptr<null_object_c> read(ReadEngineObject(*input.file, &stage.renderer, false));
    auto* copy = dynamic_cast<flare_c*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().c_str(), "Sun:Flare");
    EXPECT_EQ(copy->GetFlags(), flare.GetFlags());
    EXPECT_EQ(copy->GetIntensity(), 0.75f);
    EXPECT_EQ(copy->GetDistortionFactor(), 1.5f);
    EXPECT_EQ(copy->GetRotation().z, -0.5f);
    ASSERT_NE(copy->GetMap(), nullptr);
    // The same texture object, not an equal one: the renderer finds the existing texture for an
    // identical description, and the copy shares it.
    EXPECT_EQ(copy->GetMap()->GetTexture(0.0f), flare.GetMap()->GetTexture(0.0f));
    ASSERT_EQ(copy->GetChildren().GetCount(), 2u);
    EXPECT_STREQ(copy->GetChild(0)->GetName().c_str(), "ring");
    EXPECT_EQ(copy->GetChild(0)->GetAxisPosition(), -1.0f);
    ASSERT_NE(copy->GetChild(0)->GetMap(), nullptr);
    ASSERT_EQ(copy->GetChild(0)->GetChildren().GetCount(), 1u);
    EXPECT_EQ(copy->GetChild(0)->GetChild(0)->GetAxisPosition(), 0.5f);
    EXPECT_STREQ(copy->GetChild(1)->GetName().c_str(), "disc");
    EXPECT_EQ(Hex(Written(*copy)), Hex(Written(flare)));
    std::uint32_t after = 0;
    *input.file >> after;
    EXPECT_EQ(after, 77u);
}

// Reading bypasses the floor of the setters. SetNominalDistance(0) would store FLT_EPSILON, but a
// stored 0 comes back as 0, so writing the flare again does not change its bytes.
TEST(FlareChunkTest, StoredValuesAreKeptAndForeignPiecesSkipped)
{
    // A nominal distance of 0 is kept as stored; a child of another version and an unknown record
    // are skipped whole, and the child after them is still read.
    const bytes_t old_child = ChunkLayout("FLRE", 3, FlareFields(0x1001, 1, 1, 1, 0).bytes);
    const bytes_t child = ChunkLayout("FLRE", 4, FlareFields(0x1001, 1, 1, 1, 0.75f).bytes);
    layout_c body = FlareFields(0x1001, 2, 0, 0, 1);
    // The 4 after the unknown tag is the length of its payload, here one 32-bit number, and lets
    // the reader step over a record it does not know.
    body.Append(old_child).Text("xtra").U32(4).U32(5).Append(child);
    input_stream_c input(ChunkLayout("FLRE", 4, body.bytes));
    std::unique_ptr<flare_c> flare(flare_c::Read(*input.file, nullptr));
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->GetIntensity(), 2.0f);
    EXPECT_EQ(flare->GetNominalDistance(), 0.0f);
    EXPECT_EQ(flare->GetDistortionFactor(), 0.0f);
    EXPECT_EQ(flare->GetAxisPosition(), 1.0f);
    ASSERT_EQ(flare->GetChildren().GetCount(), 1u);
    // The skipped child has axis position 0 and the current one 0.75, so this shows which of the
    // two was kept.
    EXPECT_EQ(flare->GetChild(0)->GetAxisPosition(), 0.75f);
    EXPECT_EQ(input.file->GetPosition(), input.file->GetSize());
}

// A chunk that is not a version 4 flare is refused without moving the read position, so the caller
// can try another reader on the same bytes. This holds for older and newer versions, another tag,
// and a stream too short to hold a tag.
TEST(FlareChunkTest, OtherTagsAndVersionsAreLeftUnread)
{
    const bytes_t body = FlareFields(0x1001, 1, 1, 1, 0).bytes;
    for (const bytes_t& bytes : {ChunkLayout("FLRE", 3, body), ChunkLayout("FLRE", 5, body),
                                 ChunkLayout("ANIM", 4, body), bytes_t{'F'}})
    {
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return flare_c::Read(_file, nullptr); });
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return ReadEngineObject(_file, nullptr, false); });
    }
}

// Builds the chunk from the inside out: each pass wraps the result so far as the only child of a
// new flare. The count includes the outermost flare, so 1 gives a flare without children and 0
// gives no bytes.
bytes_t NestedFlares(int _levels)
{
    bytes_t chunk;
    for (int level = 0; level < _levels; ++level)
        chunk = ChunkLayout("FLRE", 4, FlareFields(0x1001, 1, 1, 1, 0).Append(chunk).bytes);
    return chunk;
}

// The limit itself is still allowed and one level more is an error. Nested chunks are read
// recursively, so without a bound the depth of the data would decide how much stack is used.
TEST(FlareChunkTest, NestingIsBounded)
{
    input_stream_c deep_enough(NestedFlares(max_object_nesting));
    std::unique_ptr<flare_c> flare(flare_c::Read(*deep_enough.file, nullptr));
    ASSERT_NE(flare, nullptr);
    // Starts at 1 for the outermost flare, matching the way NestedFlares counts. The loop ends at
    // the innermost flare, which has no child.
    int depth = 1;
    for (const flare_c* level = flare.get(); level->GetChildren().GetCount() == 1; level = level->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, max_object_nesting);

    input_stream_c too_deep(NestedFlares(max_object_nesting + 1));
    try
    {
        std::unique_ptr<flare_c> read(flare_c::Read(*too_deep.file, nullptr));
        ADD_FAILURE() << "read";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Objects nested too deeply!");
    }
}

TEST(FlareChunkTest, CutShortOrCorruptChunksFailCleanly)
{
    sprite_stage_c stage;
    flare_c flare("ab", &stage.renderer);
    flare.SetImageMap("glow.bmp", true, true);
    flare.AddChild(new flare_c("child", &stage.renderer));
    const bytes_t whole = Written(flare);
    // Removes the 12 header bytes, because the helpers below wrap each shortened body in a header
    // of their own.
    const bytes_t body(whole.begin() + 12, whole.end());
    // Length of the part that must be present, 108 bytes. The values do not matter, but the
    // flare's name does: "ab" matches the item fields that ItemBody lays out.
    const std::size_t fixed = FlareFields(0, 0, 0, 0, 0).bytes.size();
    ExpectCutShortChunksFail("FLRE", 4, body, fixed,
                             [&](ifs_file_c& _file) { return flare_c::Read(_file, &stage.renderer); });

    // The map's record and the child each cut inside.
    const bytes_t child = Written(*flare.GetChild(0));
    // The child is the last piece of the body, so its start is found by counting back from the
    // end.
    const std::size_t child_at = body.size() - child.size();
    // Two cuts fall early in the map's record, one in the child's 12-byte header, one in the
    // child's fields, and one drops only the last byte. The outer chunk is wrapped anew around
    // what is left, so the break lies in the inner piece.
    for (std::size_t size : {fixed + 6, fixed + 20, child_at + 8, child_at + 40, body.size() - 1})
    {
        input_stream_c input(ChunkLayout("FLRE", 4, bytes_t(body.begin(), body.begin() + size)));
        // The unique_ptr frees the flare if the read should succeed after all, so a failing check
        // does not leak.
        EXPECT_THROW(std::unique_ptr<flare_c>(flare_c::Read(*input.file, &stage.renderer)), file_error_c)
            << size;
    }

    input_stream_c no_renderer(whole);
    // The bytes are complete here. The map record needs a renderer to make its texture, so a null
    // one gives the same exception type as SetFlareMap, not a file error.
    EXPECT_THROW(std::unique_ptr<flare_c>(flare_c::Read(*no_renderer.file, nullptr)), std::invalid_argument);
}

// ---- In a scene file ----------------------------------------------------------------------------

TEST(FlareSceneFileTest, TheSpriteKindsTravelInsideAScene)
{
    // Writes a sprite, an animated sprite and a flare with a child in one scene, and expects them
    // back in the same order, each as its own class.
    sprite_stage_c stage;
    auto* sprite = new sprite_c("puff", &stage.renderer);
    sprite->SetMap("smoke.bmp", true, false);
    stage.scene.AddItem(sprite);
    auto* fire = new anim_sprite_c("fire", &stage.renderer);
    fire->SetMapList({"smoke.bmp", "glow.bmp"}, 0, 12.0f, true, false, true, false);
    stage.scene.AddItem(fire);
    auto* flare = new flare_c("Sun:Flare", &stage.renderer);
    flare->AddChild(new flare_c("ring", &stage.renderer));
    stage.scene.AddItem(flare);
    // Makes the sprite the flare's transform parent, which is separate from the list of child
    // flares. The link has to survive the file although it joins two items of the scene.
    stage.scene.SetParent(flare, sprite);

    ofs_file_c file;
    stage.scene.Write(file);
    input_stream_c input(Contents(file));
    std::unique_ptr<scene_c> read(scene_c::Read(*input.file, &stage.renderer));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetItems().GetCount(), 3u);
    auto* read_sprite = dynamic_cast<sprite_c*>(read->GetItems().At(0));
    auto* read_fire = dynamic_cast<anim_sprite_c*>(read->GetItems().At(1));
    auto* read_flare = dynamic_cast<flare_c*>(read->GetItems().At(2));
    ASSERT_NE(read_sprite, nullptr);
    ASSERT_NE(read_fire, nullptr);
    ASSERT_NE(read_flare, nullptr);
    EXPECT_NE(read_sprite->GetMap(), nullptr);
    EXPECT_EQ(read_fire->GetFrameRate(), 12.0f);
    EXPECT_EQ(read_fire->GetMap()->GetFrameCount(), 2u);
    EXPECT_EQ(read_flare->GetChildren().GetCount(), 1u);
    // The link must lead to the sprite that was just read, not to the one in the original scene.
    EXPECT_EQ(read_flare->GetParent(), read_sprite);
    EXPECT_EQ(Hex(Written(*read)), Hex(Written(stage.scene)));
}

} // namespace
