/*
 * Drives a sprite through construction, placement, facing the camera, sorting into draw lists,
 * script parameters, copying and its chunk. The renderer, where a test needs one, records calls
 * instead of drawing, so results are checked through getters, recorded call text or exact bytes.
 * Drawing tests keep one order: prepare the camera, update the sprite's transform, render it into
 * the lists, then draw. Chunk tests set the written bytes against a layout assembled by hand, so a
 * change of field order or width shows up there.
 */
#include "engine/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/script.h"
#include "engine/engine_object.h"
#include "engine/tests/sprite_test_support.h"
#include "engine/texture_map.h"

namespace
{

// Compares all twelve entries within 1e-5 and carries on after a mismatch, so one run reports each
// entry that differs by row and column. Rows 0 to 2 hold the axes and row 3 the translation.
void ExpectMatrixNear(const matrix4x3_c& _actual, const matrix4x3_c& _expected, const std::string& _what)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(_actual[row][column], _expected[row][column], 1e-5f)
                << _what << " row " << row << " column " << column;
}

// Scale, then a turn by _bank about z, then the translation.
matrix4x3_c ScaleBankMove(const vector3_c& _scale, float _bank, const vector3_c& _at)
{
    // Vectors are rows here, so the scale multiplies whole rows of the turn. Scale (2, 3, 1) with
    // bank 0.5 gives row 0 about (1.755, 0.959, 0) and row 1 about (-1.438, 2.633, 0); scaling
    // columns instead would mix 2 and 3 within a row.
    const float c = std::cos(_bank);
    const float s = std::sin(_bank);
    return matrix4x3_c{{{_scale.x * c, _scale.x * s, 0},
                        {-_scale.y * s, _scale.y * c, 0},
                        {0, 0, _scale.z},
                        {_at.x, _at.y, _at.z}}};
}

// Dereferences the map and its texture without a check, so callers assert that the map is there
// first.
const texture_def_c& MapDefinition(const map_c* _map)
{
    return _map->GetTexture(0.0f)->GetDefinition();
}

// ---- Construction and transform ------------------------------------------------------------------

TEST(SpriteTest, ConstructionDefaults)
{
    // Declared before the sprite, so it is destroyed after it; the sprite holds a pointer to it.
    recording_renderer_c renderer;
    sprite_c sprite("puff", &renderer);
    EXPECT_STREQ(sprite.GetName().c_str(), "puff");
    EXPECT_EQ(sprite.GetFlags(), 1u);
    EXPECT_EQ(sprite.GetAlphaThreshold(), 0.01f);
    EXPECT_EQ(sprite.GetMap(), nullptr);
    EXPECT_EQ(sprite.GetRenderer(), &renderer);
    EXPECT_TRUE(sprite.GetMatrixFlag());
    EXPECT_EQ(sprite.GetChannelCount(), 133u);
    // Corner order of the square: x changes fastest, then y, so corner 1 is (1, -1) and corner 2
    // is (-1, 1). Code that picks corners by index depends on this.
    const vector3_c corners[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sprite.GetBox().GetCorner(i).x, corners[i].x) << i;
        EXPECT_EQ(sprite.GetBox().GetCorner(i).y, corners[i].y) << i;
        EXPECT_EQ(sprite.GetBox().GetCorner(i).z, 0.0f) << i;
    }
    box_extent_c extent;
    sprite.GetBoundingBox(extent);
    // The reported extent is the half diagonal of the square, sqrt(1 + 1) = 1.414, on z as well
    // although the square is flat. A box of that size holds the square however it is turned
    // towards the camera.
    EXPECT_FLOAT_EQ(extent.minimum.x, -std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(extent.minimum.z, -std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(extent.maximum.y, std::sqrt(2.0f));
}

// The parent has a turn and a scale of 5 that must leave no trace: the expected place is simply
// (1, 2, 3) + (10, 20, 30) = (11, 22, 33). Of the sprite's own three angles just the third, 0.5,
// enters the matrix; 0.4 and 0.2 are there to show that they are ignored.
TEST(SpriteTransformTest, OnlyTheBankTurnsAndOnlyTheParentsTranslationMoves)
{
    null_object_c parent("parent");
    parent.SetPosition({10, 20, 30});
    parent.SetRotation({0.7f, 0.3f, 1.1f});
    parent.SetScale({5, 5, 5});
    // The parent is brought up to date before the sprite, whose own update then works with the
    // parent's current place.
    parent.UpdateTransform(nullptr);

    sprite_c sprite("s", nullptr);
    sprite.SetPosition({1, 2, 3});
    sprite.SetRotation({0.4f, 0.2f, 0.5f});
    sprite.SetScale({2, 3, 1});
    sprite.SetParent(&parent);
    sprite.UpdateTransform(nullptr);
    ExpectMatrixNear(sprite.GetWorldMatrix(), ScaleBankMove({2, 3, 1}, 0.5f, {11, 22, 33}), "own parent");
    // The world rotation is kept apart from the scale: its first entry is cos(0.5) itself, not
    // twice that as in the world matrix with x scale 2.
    const matrix3x3_c& turn = sprite.GetWorldRotation();
    EXPECT_NEAR(turn[0][0], std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(turn[0][1], std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(turn[2][2], 1.0f, 1e-6f);

    // Without a parent of its own the default parent places it; without either the position alone.
    sprite.SetParent(nullptr);
    // The argument stands in for a missing parent. It is the same object as before, so the result
    // has to be the same matrix, again without its turn and scale.
    sprite.UpdateTransform(&parent);
    ExpectMatrixNear(sprite.GetWorldMatrix(), ScaleBankMove({2, 3, 1}, 0.5f, {11, 22, 33}), "default parent");
    sprite.UpdateTransform(nullptr);
    ExpectMatrixNear(sprite.GetWorldMatrix(), ScaleBankMove({2, 3, 1}, 0.5f, {1, 2, 3}), "no parent");
}

// The flag compares the three scales without tolerance: 2.0001 beside 2 already clears it. The
// sign does not matter as long as all three agree, so (-1, -1, -1) counts as uniform.
TEST(SpriteTransformTest, UniformScaleFlagNeedsExactlyEqualScales)
{
    struct scale_case_c
    {
        vector3_c scale;
        bool uniform;
    } cases[] = {{{2, 2, 2}, true}, {{2, 2, 2.0001f}, false}, {{1, 2, 1}, false}, {{-1, -1, -1}, true}};
    for (const scale_case_c& test : cases)
    {
        sprite_c sprite("s", nullptr);
        sprite.SetScale(test.scale);
        sprite.UpdateTransform(nullptr);
        EXPECT_EQ(sprite.GetMatrixFlag(), test.uniform) << test.scale.z;
    }
}

// The camera is moved and turned on all three angles, yet the expected billboard holds just the
// sprite's own scale and bank. The camera's view decides where the centre lands in camera space
// and has no part in the shape.
TEST(SpriteTransformTest, FaceCameraKeepsTheSpritesOwnShapeInCameraSpace)
{
    sprite_stage_c stage;
    stage.camera->SetPosition({3, -1, -8});
    stage.camera->SetRotation({0.6f, -0.2f, 0.1f});
    // The view matrix is read both by FaceCamera and by the expected place below, so the camera
    // has to be updated after its position and rotation are set.
    stage.PrepareCamera();

    sprite_c sprite("s", &stage.renderer);
    sprite.SetPosition({4, 5, 6});
    sprite.SetScale({2, 1, 1});
    sprite.SetRotation({0, 0, 0.25f});
    sprite.UpdateTransform(nullptr);
    sprite.FaceCamera(*stage.camera);

    vector3_c place;
    MulVector3Matrix4x3(place, {4, 5, 6}, stage.camera->GetViewMatrix());
    ExpectMatrixNear(sprite.GetBillboardMatrix(), ScaleBankMove({2, 1, 1}, 0.25f, place), "billboard");
    // Compares addresses, not values: the box matrix is the billboard matrix itself, so the two
    // cannot drift apart.
    EXPECT_EQ(&sprite.GetBoxMatrix(), &sprite.GetBillboardMatrix());
}

// ---- Render and draw -----------------------------------------------------------------------------

TEST(SpriteRenderTest, ListsByBlendFlagsAndTransparency)
{
    enum where_e
    {
        NOWHERE,
        OPAQUE,
        TRANSLUCENT
    };
    // The flags are the sprite's whole flag word, while own and parent are transparencies from 0,
    // solid, to 1, invisible. One blend flag or a partial transparency from either side moves the
    // sprite to the translucent list; a full 1 on either side drops it.
    struct list_case_c
    {
        const char* what;
        std::uint32_t flags;
        float own;
        float parent;
        where_e where;
    } cases[] = {
        {"plain", 1, 0, 0, OPAQUE},
        {"additive", 1 | SPRITE_ADDITIVE, 0, 0, TRANSLUCENT},
        {"alpha blending", 1 | SPRITE_ALPHA_BLENDING, 0, 0, TRANSLUCENT},
        {"transparent", 1, 0.5f, 0, TRANSLUCENT},
        {"under a transparent parent", 1, 0, 0.25f, TRANSLUCENT},
        {"not drawn", 0, 0, 0, NOWHERE},
        {"invisible", 1, 1, 0, NOWHERE},
        {"under an invisible parent", 1, 0, 1, NOWHERE},
    };
    for (const list_case_c& test : cases)
    {
        sprite_stage_c stage;
        stage.PrepareCamera();
        sprite_c sprite("s", &stage.renderer);
        // The constructor leaves flag 1 set, and AddFlags can only add. Clearing every bit first
        // lets the "not drawn" case really start from 0.
        sprite.RemoveFlags(~0u);
        sprite.AddFlags(test.flags);
        sprite.SetOwnTransparency(test.own);
        // Straight ahead of the camera and well inside the view, so a sprite that is not listed
        // was dropped for its flags or transparency and not for its place.
        sprite.SetPosition({0, 0, 10});
        sprite.UpdateTransform(nullptr);
        std::vector<null_object_c*> opaque;
        std::vector<null_object_c*> translucent;
        const bool drawn = sprite.Render(opaque, translucent, &stage.scene, stage.camera, test.parent, 0, 0);
        // The return value and both list sizes are checked together: true has to mean one entry in
        // exactly one list, and false none in either.
        EXPECT_EQ(drawn, test.where != NOWHERE) << test.what;
        EXPECT_EQ(opaque.size(), test.where == OPAQUE ? 1u : 0u) << test.what;
        EXPECT_EQ(translucent.size(), test.where == TRANSLUCENT ? 1u : 0u) << test.what;
    }
}

TEST(SpriteRenderTest, ClipStateReachesDrawSprite)
{
    // At depth 10 the view ends at x = 13.33 and y = -10. The unit square at x = 13 spans 12 to 14
    // and the one at y = -10.5 spans -11.5 to -9.5, so both straddle an edge; at x = 20 even the
    // half diagonal of 1.41 stays outside.
    struct clip_case_c
    {
        vector3_c position;
        bool drawn;
        const char* arguments;
    } cases[] = {
        {{0, 0, 10}, true, "object, false"},     // wholly inside the view
        {{13, 0, 10}, true, "object, true"},     // across the right edge (x = 4/3 z)
        {{0, -10.5f, 10}, true, "object, true"}, // across the bottom edge
        {{20, 0, 10}, false, nullptr},           // wholly right of the view
        {{0, 0, -10}, false, nullptr},           // behind the camera
    };
    for (const clip_case_c& test : cases)
    {
        sprite_stage_c stage;
        stage.PrepareCamera();
        sprite_c sprite("s", &stage.renderer);
        sprite.SetPosition(test.position);
        sprite.UpdateTransform(nullptr);
        std::vector<null_object_c*> opaque;
        std::vector<null_object_c*> translucent;
        EXPECT_EQ(sprite.Render(opaque, translucent, &stage.scene, stage.camera, 0, 0, 0), test.drawn)
            << test.position.x;
        // The undrawn cases carry a null argument string and have no clip state to look at, so
        // they stop before the comparison.
        if (!test.drawn)
            continue;
        stage.renderer.ClearCalls();
        // Render has to come first, as it works out the clip state that is passed on here. The
        // false given to Draw is not that state: the straddling cases still record "object, true".
        sprite.Draw(false);
        ASSERT_EQ(stage.renderer.GetCalls().size(), 1u);
        EXPECT_EQ(stage.renderer.GetCalls()[0].name, "DrawSprite");
        EXPECT_EQ(stage.renderer.GetCalls()[0].arguments, test.arguments) << test.position.x;
        EXPECT_EQ(stage.renderer.GetCalls()[0].objects[0], static_cast<const void*>(&sprite));
    }
}

TEST(SpriteRenderTest, ThroughTheScenesFrame)
{
    sprite_stage_c stage;
    // The helper adds both sprites and prepares the scene, which fills the lists that the
    // following Draw works from. Calls recorded up to then are cleared afterwards so that they
    // don't mix with the frame's.
    ExpectPlainOpaqueAndAdditiveTranslucent<sprite_c>(stage);
    stage.renderer.ClearCalls();
    stage.scene.Draw();
    // Both sprites are recorded as plain "object", so the lines pin the number of draws, their
    // unclipped state and the bracketing by begin and end, but not which sprite goes first.
    EXPECT_EQ(
        CallLines(stage.renderer),
        (std::vector<std::string>{"OnViewport 0, 0, 1024, 768", "BeginSceneDraw object, object, [], null",
                                  "DrawSprite object, false", "DrawSprite object, false", "EndSceneDraw"}));
}

TEST(SpriteRenderTest, DrawBoundingBoxShowsTheSquareOnTheBillboard)
{
    sprite_stage_c stage;
    stage.PrepareCamera();
    sprite_c sprite("s", &stage.renderer);
    sprite.SetPosition({1, 2, 10});
    sprite.SetScale({2, 2, 2});
    sprite.UpdateTransform(nullptr);
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    ASSERT_TRUE(sprite.Render(opaque, translucent, &stage.scene, stage.camera, 0, 0, 0));
    stage.renderer.ClearCalls();
    sprite.DrawBoundingBox();
    // The corners are those of the unscaled square; size and place come from the matrix, printed
    // row by row. The stage camera stands unturned at the origin, so camera space equals world
    // space and the rows show the scale 2 and the position (1, 2, 10) unchanged.
    EXPECT_EQ(CallLines(stage.renderer),
              (std::vector<std::string>{"DrawBox (-1, -1, 0), (1, 1, 0), (0.5, 0.75, 0.75), 0.75, "
                                        "[2 0 0 0 2 0 0 0 2 1 2 10]"}));
}

// ---- Settings and parameters ---------------------------------------------------------------------

TEST(SpriteParameterTest, KeywordTable)
{
    // Each line is applied to a new sprite with flags 1 and threshold 0.01, so the expected values
    // show what the line changed. Thresholds are clamped to 0..1 and NaN ends at 0. A switch turns
    // its bit on for a nonzero number, as in "AlphaBlending 5", giving 0x2000 | 1. Unknown
    // keywords and the empty line return false and change nothing.
    struct parameter_case_c
    {
        const char* line;
        bool known;
        std::uint32_t flags;
        float alpha_threshold;
    } cases[] = {
        {"AlphaThreshold -3", true, 1, 0.0f},
        {"AlphaThreshold 7", true, 1, 1.0f},
        {"AlphaThreshold 0.5", true, 1, 0.5f},
        {"AlphaThreshold 1", true, 1, 1.0f},
        {"AlphaThreshold nan", true, 1, 0.0f},
        {"AlphaThreshold soft", true, 1, 0.0f}, // not a number reads as 0
        {"ALPHATHRESHOLD 0.25", true, 1, 0.25f},
        {"Additive 1", true, 0x1001, 0.01f},
        {"additive 0", true, 1, 0.01f},
        {"AlphaBlending 5", true, 0x2001, 0.01f},
        {"Additive yes", true, 1, 0.01f}, // not a number reads as 0
        {"DepthTest 1", true, 5, 0.01f},
        {"ShadowCasting 1", true, 0x41, 0.01f},
        {"Filtering 1", false, 1, 0.01f},
        {"FadeOffScreen 1", false, 1, 0.01f},
        {"MapList fire.txt", false, 1, 0.01f},
        {"", false, 1, 0.01f},
    };
    for (const parameter_case_c& test : cases)
    {
        sprite_c sprite("s", nullptr);
        EXPECT_EQ(sprite.ReadParameters(script_record_c(test.line)), test.known) << test.line;
        EXPECT_EQ(sprite.GetFlags(), test.flags) << test.line;
        // Exact comparison is sound: the values are clamp limits, the untouched default or
        // fractions such as 0.25 that a float holds exactly.
        EXPECT_EQ(sprite.GetAlphaThreshold(), test.alpha_threshold) << test.line;
    }
}

TEST(SpriteParameterTest, MissingValuesThrowTheScriptError)
{
    // "Map MIP=0" has an option but no file name and counts as missing its value just like the
    // bare "Map".
    for (const char* line : {"Map", "Additive", "AlphaBlending", "AlphaThreshold", "Map MIP=0"})
    {
        // There is no renderer, so a map line that got as far as loading would fail with another
        // exception type. Catching the script error shows that the value is looked for first.
        sprite_c sprite("s", nullptr);
        try
        {
            sprite.ReadParameters(script_record_c(line));
            ADD_FAILURE() << line << ": read";
        }
        catch (const command_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Parameter not found!") << line;
        }
        // A failed line leaves the sprite as it was: no flag bit set and no map attached.
        EXPECT_EQ(sprite.GetFlags(), 1u) << line;
        EXPECT_EQ(sprite.GetMap(), nullptr) << line;
    }
}

TEST(SpriteParameterTest, MapOptionsInLongAndShortForms)
{
    // Without options mipmapping is on and high quality off. The long and short option names are
    // interchangeable, and a nonzero number such as HQ=2 means on.
    struct map_case_c
    {
        const char* line;
        bool mipmapping;
        bool high_quality;
    } cases[] = {
        {"Map smoke.bmp", true, false},
        {"Map smoke.bmp MIP=0", false, false},
        {"Map smoke.bmp MIPMAPPING=0 HIGH_QUALITY=1", false, true},
        {"Map smoke.bmp HQ=2", true, true},
        {"Map smoke.bmp MIP=x", false, false}, // not a number reads as 0
    };
    for (const map_case_c& test : cases)
    {
        sprite_stage_c stage;
        sprite_c sprite("s", &stage.renderer);
        ASSERT_TRUE(sprite.ReadParameters(script_record_c(test.line))) << test.line;
        ASSERT_NE(sprite.GetMap(), nullptr) << test.line;
        const texture_def_c& definition = MapDefinition(sprite.GetMap());
        EXPECT_EQ(definition.GetType(), TEXTURE_IMAGE) << test.line;
        EXPECT_STREQ(definition.GetImagePath().c_str(), MakeFullPath("smoke.bmp").c_str()) << test.line;
        EXPECT_EQ(definition.IsMipmapping(), test.mipmapping) << test.line;
        EXPECT_EQ(definition.IsHighQuality(), test.high_quality) << test.line;
        EXPECT_FALSE(sprite.GetMap()->GetWrap()) << test.line;
    }
}

// Follows the use counts of two textures as maps come and go. A map holds one use of its texture
// and gives it back when it is replaced or removed.
TEST(SpriteParameterTest, ASecondMapReplacesAndGivesBackTheFirst)
{
    sprite_stage_c stage;
    sprite_c sprite("s", &stage.renderer);
    ASSERT_TRUE(sprite.ReadParameters(script_record_c("Map smoke.bmp")));
    texture_c* first = sprite.GetMap()->GetTexture(0.0f);
    EXPECT_EQ(first->GetUseCount(), 1);
    ASSERT_TRUE(sprite.ReadParameters(script_record_c("Map glow.bmp")));
    // Reads a texture that has no user left, so the test needs the renderer to keep the texture
    // object alive at count 0.
    EXPECT_EQ(first->GetUseCount(), 0);
    texture_c* second = sprite.GetMap()->GetTexture(0.0f);
    EXPECT_STREQ(second->GetDefinition().GetImagePath().c_str(), MakeFullPath("glow.bmp").c_str());

    // A file that is not there fails and keeps the map; a null name removes it.
    EXPECT_THROW(sprite.ReadParameters(script_record_c("Map missing.bmp")), file_error_c);
    // The new image is loaded before the old map is let go, which is why a missing file leaves the
    // sprite with the same texture as before.
    ASSERT_NE(sprite.GetMap(), nullptr);
    EXPECT_EQ(sprite.GetMap()->GetTexture(0.0f), second);
    sprite.SetMap(nullptr, true, false);
    EXPECT_EQ(sprite.GetMap(), nullptr);
    EXPECT_EQ(second->GetUseCount(), 0);

    // Without a renderer there is no texture cache to take the image from.
    sprite_c alone("alone", nullptr);
    EXPECT_THROW(alone.SetMap("smoke.bmp", true, false), std::invalid_argument);
    EXPECT_EQ(alone.GetMap(), nullptr);
}

// A copy gets a map object of its own, but both maps point at one texture, so the texture's use
// count is what shows the sharing: 2 while the copy lives and 1 once it is destroyed at the end of
// the inner block.
TEST(SpriteTest, CopiesCloneTheMapAndPrepareMapsRebuildsIt)
{
    sprite_stage_c stage;
    sprite_c sprite("s", &stage.renderer);
    sprite.SetMap("smoke.bmp", true, false);
    sprite.SetAlphaThreshold(0.3f);
    sprite.AddFlags(SPRITE_ADDITIVE);
    sprite.SetPosition({0, 0, 10});
    sprite.UpdateTransform(nullptr);
    texture_c* texture = sprite.GetMap()->GetTexture(0.0f);
    {
        std::unique_ptr<sprite_c> copy(sprite.Clone());
        ASSERT_NE(copy->GetMap(), nullptr);
        EXPECT_NE(copy->GetMap(), sprite.GetMap());
        EXPECT_EQ(copy->GetMap()->GetTexture(0.0f), texture);
        EXPECT_EQ(texture->GetUseCount(), 2);
        EXPECT_EQ(copy->GetAlphaThreshold(), 0.3f);
        EXPECT_EQ(copy->GetFlags(), 0x1001u);
        EXPECT_EQ(copy->GetRenderer(), &stage.renderer);
        // The world matrix is copied along with the settings; the copy has not had its transform
        // updated.
        ExpectMatrixNear(copy->GetWorldMatrix(), sprite.GetWorldMatrix(), "copy");
    }
    EXPECT_EQ(texture->GetUseCount(), 1);

    stage.renderer.ClearCalls();
    sprite.PrepareMaps();
    EXPECT_EQ(stage.renderer.CountCalls("CreateTexture"), 1u);
    sprite_c bare("bare", &stage.renderer);
    bare.PrepareMaps();
    // The count is still the total since the calls were cleared, so staying at 1 means that the
    // sprite without a map created no texture.
    EXPECT_EQ(stage.renderer.CountCalls("CreateTexture"), 1u);
}

// ---- The "SPRT" chunk ------------------------------------------------------------------------------

TEST(SpriteChunkTest, SmallSpriteHasTheDocumentedBytes)
{
    sprite_c sprite("ab", nullptr);
    sprite.AddFlags(SPRITE_ALPHA_BLENDING);
    sprite.SetAlphaThreshold(0.5f);
    const bytes_t expected = ChunkLayout("SPRT", 4, ItemBody(0x2001).F32(0.5f).bytes);
    // A header of 12 bytes, made up of tag, version and body length, then 92 bytes of item body
    // and 4 of threshold: 12 + 92 + 4 = 108. Checking the size first guards the expected layout
    // itself.
    ASSERT_EQ(expected.size(), 108u);
    EXPECT_EQ(Hex(Written(sprite)), Hex(expected));
}

TEST(SpriteChunkTest, TheMapTravelsInAColorSubChunk)
{
    sprite_stage_c stage;
    sprite_c sprite("ab", &stage.renderer);
    sprite.SetMap("smoke.bmp", false, true);
    // The map's bytes come from the map's own Write, so this test pins just the wrapping: the tag
    // "colr", a length and then those bytes, placed after the threshold.
    ofs_file_c map_chunk;
    sprite.GetMap()->Write(map_chunk);
    layout_c body =
        ItemBody(1).F32(0.01f).Text("colr").U32(static_cast<std::uint32_t>(Contents(map_chunk).size()));
    body.Append(Contents(map_chunk));
    EXPECT_EQ(Hex(Written(sprite)), Hex(ChunkLayout("SPRT", 4, body.bytes)));
}

TEST(SpriteChunkTest, RoundTripKeepsEverything)
{
    sprite_stage_c stage;
    sprite_c sprite("Smoke puff", &stage.renderer);
    sprite.SetMap("smoke.bmp", false, true);
    sprite.AddFlags(SPRITE_ADDITIVE | 4u);
    sprite.SetAlphaThreshold(0.75f);
    sprite.SetPosition({1, 2, 3});
    sprite.SetRotation({0, 0, 0.5f});
    sprite.SetOwnTransparency(0.25f);
    ofs_file_c file;
    sprite.Write(file);
    // A marker behind the chunk. Reading it back as 77 at the end proves that the reader stopped
    // exactly at the chunk's last byte, neither short nor beyond.
    file << std::uint32_t(77);

    input_stream_c input(Contents(file));
    std::unique_ptr<null_object_c> read(ReadEngineObject(*input.file, &stage.renderer, false));
    auto* copy = dynamic_cast<sprite_c*>(read.get());
    ASSERT_NE(copy, nullptr);
    // The cast above would also accept a class derived from the sprite; comparing the type ids
    // demands the sprite class itself.
    EXPECT_EQ(typeid(*copy), typeid(sprite_c));
    EXPECT_STREQ(copy->GetName().c_str(), "Smoke puff");
    EXPECT_EQ(copy->GetFlags(), sprite.GetFlags());
    EXPECT_EQ(copy->GetAlphaThreshold(), 0.75f);
    EXPECT_EQ(copy->GetPosition().z, 3.0f);
    EXPECT_EQ(copy->GetRotation().z, 0.5f);
    EXPECT_EQ(copy->GetTransparency(), 0.25f);
    EXPECT_EQ(copy->GetRenderer(), &stage.renderer);
    ASSERT_NE(copy->GetMap(), nullptr);
    EXPECT_EQ(copy->GetMap()->GetTexture(0.0f), sprite.GetMap()->GetTexture(0.0f));
    EXPECT_FALSE(copy->GetMap()->GetWrap());
    EXPECT_EQ(Hex(Written(*copy)), Hex(Written(sprite)));
    std::uint32_t after = 0;
    *input.file >> after;
    EXPECT_EQ(after, 77u);
}

TEST(SpriteChunkTest, ReadKeepsTheStoredThresholdAndSkipsUnknownSubChunks)
{
    // An alpha threshold outside 0..1 is read as stored; a sub-chunk of another tag is skipped.
    const bytes_t body = ItemBody(1).F32(3.0f).Text("xtra").U32(4).U32(9).bytes;
    input_stream_c input(ChunkLayout("SPRT", 4, body));
    std::unique_ptr<sprite_c> sprite(sprite_c::Read(*input.file, nullptr));
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->GetName().c_str(), "ab");
    EXPECT_EQ(sprite->GetAlphaThreshold(), 3.0f);
    EXPECT_EQ(sprite->GetMap(), nullptr);
    // Reaching the end shows that the unknown sub-chunk was passed over by its stated length of 4.
    EXPECT_EQ(input.file->GetPosition(), input.file->GetSize());
}

TEST(SpriteChunkTest, OtherTagsAndVersionsAreLeftUnread)
{
    const bytes_t body = ItemBody(1).F32(0.5f).bytes;
    // The version has to be exactly 4, the tag is case-sensitive, and two bytes are too few for a
    // tag. In each case the reader declines without an error, so that another reader could try the
    // same bytes.
    for (const bytes_t& bytes :
         {ChunkLayout("SPRT", 3, body), ChunkLayout("SPRT", 5, body), ChunkLayout("sprt", 4, body),
          ChunkLayout("ANIM", 4, body), bytes_t{'S', 'P'}})
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return sprite_c::Read(_file, nullptr); });
    input_stream_c input(ChunkLayout("SPRT", 3, body));
    EXPECT_EQ(ReadEngineObject(*input.file, nullptr, false), nullptr);
    EXPECT_EQ(input.file->GetPosition(), 0u);
}

TEST(SpriteChunkTest, CutShortOrCorruptChunksFailCleanly)
{
    sprite_stage_c stage;
    sprite_c sprite("ab", &stage.renderer);
    sprite.SetMap("smoke.bmp", true, false);
    const bytes_t whole = Written(sprite);
    // Drops the 12 header bytes, because the checks below build a new header around shortened or
    // altered bodies.
    const bytes_t body(whole.begin() + 12, whole.end());
    const std::size_t fixed = ItemBody(1).F32(0).bytes.size();
    ExpectCutShortChunksFail("SPRT", 4, body, fixed,
                             [&](ifs_file_c& _file) { return sprite_c::Read(_file, &stage.renderer); });

    // A sub-chunk whose block claims more than is there.
    bytes_t long_block = body;
    // The sub-chunk begins at fixed with its four tag bytes, so its length word is at fixed + 4 to
    // fixed + 7, lowest byte first. Setting its lowest and highest bytes makes it at least
    // 0x7F0000FF, far beyond the data, while it stays positive even as a signed number.
    long_block[fixed + 4] = 0xFF;
    long_block[fixed + 7] = 0x7F;
    input_stream_c input(ChunkLayout("SPRT", 4, long_block));
    EXPECT_THROW(std::unique_ptr<sprite_c>(sprite_c::Read(*input.file, &stage.renderer)), file_error_c);

    // A map needs a renderer to take its texture from.
    input_stream_c no_renderer(whole);
    EXPECT_THROW(std::unique_ptr<sprite_c>(sprite_c::Read(*no_renderer.file, nullptr)),
                 std::invalid_argument);
}

TEST(SpriteChunkTest, SaveWritesTheChunkIntoAFile)
{
    // Takes the place of the disk: saved data lands in its files map under the full path. It has
    // to exist before Save is called.
    memory_file_writer_c writer;
    sprite_c sprite("saved", nullptr);
    sprite.Save("saved.spr");
    const std::string name = MakeFullPath("saved.spr").c_str();
    // Asserted before the lookup below, since indexing the map with a missing name would quietly
    // add an empty file.
    ASSERT_EQ(writer.files.count(name), 1u);
    EXPECT_EQ(Hex(writer.files[name]), Hex(Written(sprite)));
}

} // namespace
