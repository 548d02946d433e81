// The scene-object draws on the recording device: sprites and their quads, the cross-fade, water
// constants and stages, and the states and calls of the forest, terrain, sky box, trail and
// emitter draws.
#include <bit>
#include <cmath>
#include <functional>
#include <memory>

#include "base/script.h"
#include "engine/anim_sprite.h"
#include "engine/camera.h"
#include "engine/emitter.h"
#include "engine/forest.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/scene.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "engine/trail.h"
#include "engine/water.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Puts a real scene and camera in front of the renderer and reads the result back from the
// recording device. The helpers come in two kinds: State, Stage, Texture and Registers ask for the
// current values, while Draws and DrawCount look through the log of calls since it was last
// cleared.
class D3dSceneObjects : public renderer_test_c
{
protected:
    D3dSceneObjects()
    {
        files.Add("\\fx\\glow.bmp", PatternImage(4, 4, FORMAT_BGR, 1));
        // The one image with an alpha channel; the tests of alpha test and texture-alpha blending
        // depend on it, and the BGR images serve as the counterpart.
        files.Add("\\fx\\alpha.png", PatternImage(4, 4, FORMAT_BGRA, 2), IMAGE_FILE_PNG);
        files.Add("\\fx\\frame0.bmp", PatternImage(4, 4, FORMAT_BGR, 3));
        files.Add("\\fx\\frame1.bmp", PatternImage(4, 4, FORMAT_BGR, 4));
        files.Add("\\fx\\frame2.bmp", PatternImage(4, 4, FORMAT_BGR, 5));
        files.Add("\\fx\\sky.bmp", PatternImage(24, 4, FORMAT_BGR, 6));
        files.Add("\\fx\\caustic.bmp", PatternImage(8, 8, FORMAT_BGR, 7));
    }

    void TearDown() override
    {
        // Items hold textures of the renderer's cache: they go first.
        scene.reset();
        camera.reset();
        renderer_test_c::TearDown();
    }

    // A renderer in an open frame with an open scene pass (depth test on, fog on) seen by a camera
    // that stands off the origin and looks a little down; the log starts empty.
    // The scene and camera of an earlier Open go first, before the renderer they were made for.
    d3d_renderer_c& Open(bool _open_pass = true)
    {
        scene.reset();
        camera.reset();
        d3d_renderer_c& r = Start();
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        scene = std::make_unique<scene_c>("scene", &r);
        scene->SetFlags(ITEM_DEPTH_TEST | ITEM_SCENE_FOG, true);
        // These values come back in the water test: the colour as the packed fog colour, 10 and
        // 100 as the start and end handed to the vertex program.
        scene->GetFog() = {1, {0.5f, 0.25f, 1.0f}, 10.0f, 100.0f, 0.5f};
        camera = std::make_unique<camera_c>("camera");
        camera->SetPosition({1.0f, 2.0f, -5.0f});
        // Turned about two axes and off the origin, so that a transposed matrix or a swapped
        // multiplication order gives different numbers from the expected ones.
        camera->SetRotation({0.3f, 0.2f, 0.0f});
        camera->UpdateTransform(nullptr);
        camera->UpdateAspect(r);
        camera->UpdateProjection(0.5f, 400.0f);
        r.BeginScene();
        // Tests that set the scene time before each pass, or that check drawing without a pass,
        // leave it closed and open it themselves.
        if (_open_pass)
            r.BeginSceneDraw(scene.get(), camera.get(), {}, nullptr);
        // Setting up the device, frame and pass makes calls of its own, which must not be counted
        // as those of the draw under test.
        d3d->ClearCalls();
        return r;
    }

    // Looked up on each use and not kept, because Open may be called several times in one test and
    // the device of an earlier renderer must not be queried.
    IDirect3DDevice9* Device() const { return d3d->LastDevice(); }

    // Reads the state in force, not the log, so a value set earlier and not repeated by the draw
    // is seen as well.
    DWORD State(D3DRENDERSTATETYPE _state) const
    {
        DWORD value = 0;
        Device()->GetRenderState(_state, &value);
        return value;
    }

    DWORD Stage(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type) const
    {
        DWORD value = 0;
        Device()->GetTextureStageState(_stage, _type, &value);
        return value;
    }

    // GetTexture adds a reference by the COM rules, and it is given back at once. The pointer
    // returned is therefore not owned and serves for comparison; it is null when the stage has no
    // texture.
    IDirect3DBaseTexture9* Texture(DWORD _stage) const
    {
        IDirect3DBaseTexture9* texture = nullptr;
        Device()->GetTexture(_stage, &texture);
        if (texture)
            texture->Release();
        return texture;
    }

    // The cast is unchecked and holds because these textures come from the Direct3D renderer. The
    // result can be compared directly with Texture().
    static IDirect3DBaseTexture9* DeviceTexture(const texture_c* _texture)
    {
        return static_cast<const d3d_texture_c*>(_texture)->GetBaseTexture();
    }

    // Returns the arguments of each recorded call in order. For DrawPrimitive they are the
    // primitive type, the first vertex and the number of primitives.
    std::vector<std::vector<std::uint64_t>> Draws(const char* _name = "DrawPrimitive") const
    {
        std::vector<std::vector<std::uint64_t>> draws;
        for (const d3d9_call_c& call : d3d->CallsNamed(_name))
            draws.push_back(call.args);
        return draws;
    }

    // Every draw call of either kind.
    std::size_t DrawCount() const
    {
        return d3d->CallsNamed("DrawPrimitive").size() + d3d->CallsNamed("DrawIndexedPrimitive").size();
    }

    std::vector<float> Registers(UINT _first, UINT _count) const
    {
        // A register is four floats wide, so two registers give eight values, the first register's
        // four in front.
        std::vector<float> values(4 * std::size_t(_count));
        Device()->GetVertexShaderConstantF(_first, values.data(), _count);
        return values;
    }

    image_files_c files;
    std::unique_ptr<scene_c> scene;
    std::unique_ptr<camera_c> camera;
};

// The transposed matrix in four registers: register i holds column i.
std::vector<float> Transposed(const matrix4x4_c& _m)
{
    // Vectors are rows here, so a translation sits in row 3. Element [3][0] comes out fourth and
    // lands in the last component of the first register.
    std::vector<float> out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out.push_back(_m[row][column]);
    return out;
}

// Multiplies row-vector matrices, so the left one applies first: Product(world, view) goes from
// the world to the camera. The sums are kept in double and rounded once, which keeps the expected
// values closer than float sums would.
matrix4x4_c Product(const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    matrix4x4_c out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(_a[i][k]) * double(_b[k][j]);
            out[i][j] = float(sum);
        }
    return out;
}

// Adds the fourth column that the 4x3 form leaves implicit: 0 for the three axis rows and 1 for
// the translation row, so that Product can combine it with the projection.
matrix4x4_c Widened(const matrix4x3_c& _m)
{
    matrix4x4_c out;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out[i][j] = _m[i][j];
        out[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return out;
}

void ExpectNear(const std::vector<float>& _actual, const std::vector<float>& _expected, float _tolerance)
{
    // Ends this helper on a size mismatch before the loop could index past the shorter vector; the
    // calling test goes on. A tolerance of 0 demands equal values.
    ASSERT_EQ(_actual.size(), _expected.size());
    for (std::size_t i = 0; i < _actual.size(); ++i)
        EXPECT_NEAR(_actual[i], _expected[i], _tolerance) << "element " << i;
}

// ---- Sprites ---------------------------------------------------------------------------------------

TEST_F(D3dSceneObjects, ASpriteDrawsTheQuadOfItsOpacity)
{
    // The quads lie four vertices apart, one for each opacity from 0 to 255, so the first vertex
    // is 4 x int(opacity x 255). Opacity 0.5 gives 127.5, cut to 127, and 4 x 127 = 508; full
    // opacity gives 4 x 255 = 1020. An opacity of 0.001 gives 0.255, which is quad 0 but still a
    // draw.
    const struct
    {
        float transparency;
        std::vector<std::vector<std::uint64_t>> draws;
        DWORD colourVertex;
        DWORD colourOp;
    } cases[] = {
        // Opacity 0.5: quad 127, its vertex alpha modulating the texture.
        {0.5f, {{D3DPT_TRIANGLESTRIP, 508, 2}}, 1, D3DTOP_MODULATE},
        // Opacity 1: quad 255 without vertex colour.
        {0.0f, {{D3DPT_TRIANGLESTRIP, 1020, 2}}, 0, D3DTOP_SELECTARG1},
        // An opacity above 1 never reaches beyond quad 255.
        {-0.5f, {{D3DPT_TRIANGLESTRIP, 1020, 2}}, 0, D3DTOP_SELECTARG1},
        // Barely visible: quad 0.
        {0.999f, {{D3DPT_TRIANGLESTRIP, 0, 2}}, 1, D3DTOP_MODULATE},
        // Wholly transparent, or more: nothing at all.
        {1.0f, {}, 0, D3DTOP_DISABLE},
        {1.5f, {}, 0, D3DTOP_DISABLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.transparency);
        d3d_renderer_c& r = Open();
        {
            // The sprite lives in its own block because the next Open replaces the renderer it was
            // made for.
            sprite_c sprite("glow", &r);
            sprite.SetMap("\\fx\\glow.bmp", false, false);
            sprite.SetOwnTransparency(c.transparency);
            // With 0 here the opacity drawn is 1 minus the sprite's own transparency alone.
            sprite.SetTransparency(0.0f);
            d3d->ClearCalls();
            r.DrawSprite(&sprite, true);
            EXPECT_EQ(Draws(), c.draws);
            // For the two cases without a draw these are the values Open left behind, so they show
            // that the states were not touched either.
            EXPECT_EQ(State(D3DRS_COLORVERTEX), c.colourVertex);
            EXPECT_EQ(Stage(0, D3DTSS_COLOROP), c.colourOp);
            if (!c.draws.empty())
            {
                EXPECT_EQ(Texture(0), DeviceTexture(sprite.GetMap()->GetTexture(0.0f)));
                EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
                // The second argument of DrawSprite was true. The blending test passes false and
                // expects clipping off.
                EXPECT_EQ(State(D3DRS_CLIPPING), 1u);
            }
        }
    }
}

TEST_F(D3dSceneObjects, SpriteBlendingFollowsItsFlagsAndTexture)
{
    // Blending starts when the sprite is additive, translucent or flagged for alpha blending, and
    // in each of those rows depth writing goes off. Additive sprites use ONE, ONE at full opacity
    // and need SRCALPHA as source to be weakened at half. The threshold of 0.5 becomes the
    // reference int(0.5 x 255) = 127, and has no effect on the image without alpha.
    const struct
    {
        const char* map;
        std::uint32_t flags;
        float transparency;
        float threshold;
        DWORD blend, source, destination, depthWrite, alphaTest, alphaReference;
    } cases[] = {
        {"\\fx\\glow.bmp", 0, 0.0f, 0.5f, 0, D3DBLEND_ONE, D3DBLEND_ZERO, 1, 0, 0},
        {"\\fx\\glow.bmp", SPRITE_ADDITIVE, 0.0f, 0.0f, 1, D3DBLEND_ONE, D3DBLEND_ONE, 0, 0, 0},
        {"\\fx\\glow.bmp", SPRITE_ADDITIVE, 0.5f, 0.0f, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, 0, 0},
        {"\\fx\\glow.bmp", 0, 0.25f, 0.0f, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0, 0},
        // The texture's alpha blends only with AlphaBlending; it is tested against the threshold.
        {"\\fx\\alpha.png", 0, 0.0f, 0.5f, 0, D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 127},
        {"\\fx\\alpha.png", SPRITE_ALPHA_BLENDING, 0.0f, 0.0f, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0,
         0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.flags << " " << c.transparency);
        d3d_renderer_c& r = Open();
        {
            sprite_c sprite("glow", &r);
            sprite.SetMap(c.map, false, false);
            // Depth testing is asked for explicitly, since the depth write column would say little
            // about a sprite that does not use the depth buffer.
            sprite.SetFlags(ITEM_DEPTH_TEST | c.flags, true);
            sprite.SetAlphaThreshold(c.threshold);
            sprite.SetOwnTransparency(c.transparency);
            sprite.SetTransparency(0.0f);
            r.DrawSprite(&sprite, false);
            EXPECT_EQ(DrawCount(), 1u);
            EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), c.blend);
            // The factors have no effect while blending is off, so they may hold anything then;
            // the same goes for the alpha reference below.
            if (c.blend)
            {
                EXPECT_EQ(State(D3DRS_SRCBLEND), c.source);
                EXPECT_EQ(State(D3DRS_DESTBLEND), c.destination);
            }
            EXPECT_EQ(State(D3DRS_ZWRITEENABLE), c.depthWrite);
            EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), c.alphaTest);
            if (c.alphaTest)
            {
                EXPECT_EQ(State(D3DRS_ALPHAREF), c.alphaReference);
            }
            EXPECT_EQ(State(D3DRS_CLIPPING), 0u);
        }
    }
}

TEST_F(D3dSceneObjects, ACrossFadedSpriteWeighsTwoFramesByTheFramePosition)
{
    d3d_renderer_c& r = Open();
    anim_sprite_c sprite("fire", &r);
    sprite.SetMapList({"\\fx\\frame0.bmp", "\\fx\\frame1.bmp", "\\fx\\frame2.bmp"}, 0, 12.0f, true, false,
                      false, false);
    ASSERT_TRUE(sprite.GetFlags() & ANIM_SPRITE_FILTERING);
    const map_c* map = sprite.GetMap();
    // The frame position is a float carried in an integer parameter by its bits, not converted.
    // 1.25 means frame 1 with a fraction of 0.25 towards frame 2; passing the integer 1 would be
    // read as a tiny float.
    r.DrawBlendedSprite(&sprite, std::bit_cast<std::uint32_t>(1.25f), 1);

    EXPECT_EQ(Draws(), (std::vector<std::vector<std::uint64_t>>{{D3DPT_TRIANGLESTRIP, 1020, 2}}));
    // f = 0.25 in the texture factor: frame 1 x 0.75, then frame 2 x 0.25 added.
    EXPECT_EQ(State(D3DRS_TEXTUREFACTOR), 0x3F3F3F3Fu);
    EXPECT_EQ(Texture(0), DeviceTexture(map->GetTexture(1.0f)));
    EXPECT_EQ(Texture(1), DeviceTexture(map->GetTexture(2.0f)));
    // Stage 0 scales the first frame by the complement of the factor. Stage 1 computes argument 0
    // plus argument 1 times argument 2, that is the current colour plus the second frame times the
    // factor. A channel of 200 in the first frame and 100 in the second gives about 200 x 0.75 +
    // 100 x 0.25 = 175.
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(0, D3DTSS_COLORARG2), D3DTA_TFACTOR | D3DTA_COMPLEMENT);
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_MULTIPLYADD));
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG0), D3DTA_CURRENT);
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG2), D3DTA_TFACTOR);
    // The second stage reads coordinate set 0 as well, so the two frames cover the quad in the
    // same place.
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Stage(2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(State(D3DRS_CLIPPING), 1u);

    // Translucent: a third stage multiplies in the vertex alpha of the quad.
    sprite.SetOwnTransparency(0.5f);
    sprite.SetTransparency(0.0f);
    d3d->ClearCalls();
    r.DrawBlendedSprite(&sprite, std::bit_cast<std::uint32_t>(0.5f), 0);
    EXPECT_EQ(Draws(), (std::vector<std::vector<std::uint64_t>>{{D3DPT_TRIANGLESTRIP, 508, 2}}));
    // The first two stages are taken up by the cross-fade, so the opacity, here from quad 127 at
    // vertex 508, has to wait for the third.
    EXPECT_EQ(Stage(2, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(2, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(State(D3DRS_CLIPPING), 0u);

    // Without filtering the frame at the position is drawn alone.
    sprite.SetFlags(ANIM_SPRITE_FILTERING, false);
    // At 2.5 the whole part picks the frame and the fraction is dropped. Stage 1 must be switched
    // off again, or the second frame of the previous draw would still be added.
    r.DrawBlendedSprite(&sprite, std::bit_cast<std::uint32_t>(2.5f), 0);
    EXPECT_EQ(Texture(0), DeviceTexture(map->GetTexture(2.0f)));
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
}

TEST_F(D3dSceneObjects, ASpriteWithoutAMapDrawsNothing)
{
    d3d_renderer_c& r = Open();
    sprite_c bare("bare", &r);
    r.DrawSprite(&bare, false);
    r.DrawBlendedSprite(&bare, 0, 0);
    // A null sprite is accepted like one without a map. The log is checked as a whole, so not even
    // a state may be set for these three calls.
    r.DrawSprite(nullptr, false);
    EXPECT_TRUE(d3d->Calls().empty());
}

// ---- Water -----------------------------------------------------------------------------------------

struct water_setup_c
{
    // Caustics need a scale and an intensity other than 0 and a map; the state test takes each of
    // the three away in turn.
    float causticScale;
    float causticIntensity;
    bool causticMap;
};

// Makes a water item whose numbers give easily worked constants. Extent and geography map are set
// before BuildMesh, and the transform is updated last, after position and rotation, so that the
// world matrix the draw reads is current.
std::unique_ptr<water_c> MakeWater(d3d_renderer_c& _renderer, const water_setup_c& _setup)
{
    auto water = std::make_unique<water_c>("lake", &_renderer);
    image_c geography;
    geography.Create(4, 4, FORMAT_GREY);
    // 16 is 4 x 4 pixels of one byte each, so the whole map gets the same value.
    std::fill(geography.GetPixels(), geography.GetPixels() + 16, std::uint8_t(255));
    water->SetExtent(20.0f);
    water->SetGeographyMap(geography);
    water->BuildMesh();
    water->SetReflectionMap("\\fx\\sky.bmp", false);
    if (_setup.causticMap)
        water->SetCausticMapList({"\\fx\\caustic.bmp"}, 10.0f, false, false);
    water->SetCausticScale(_setup.causticScale);
    water->SetCausticIntensity(_setup.causticIntensity);
    // (3, 0, 4) has length 5, which makes its unit direction exactly (0.6, 0.8). The third wave
    // stands still and covers the case where there is no length to divide by.
    water->SetWaveVelocity(0, {3.0f, 0.0f, 4.0f});
    water->SetWaveVelocity(1, {0.0f, 0.0f, -2.0f});
    water->SetWaveVelocity(2, {0.0f, 0.0f, 0.0f});
    water->SetWaveAmplitude(0, 0.5f);
    water->SetWaveAmplitude(1, 0.25f);
    water->SetWaveAmplitude(2, 0.125f);
    water->SetWaveLength(0, 8.0f);
    water->SetWaveLength(1, 2.0f);
    water->SetWaveLength(2, 1.0f);
    water->SetPosition({2.0f, -1.0f, 10.0f});
    water->SetRotation({0.5f, 0.0f, 0.0f});
    water->UpdateTransform(nullptr);
    return water;
}

TEST_F(D3dSceneObjects, WaterLoadsItsTenConstants)
{
    d3d_renderer_c& r = Open();
    std::unique_ptr<water_c> water = MakeWater(r, {4.0f, 0.75f, true});
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    ASSERT_TRUE(water->Render(opaque, translucent, scene.get(), camera.get(), 0.0f, 0, 0));
    d3d->ClearCalls();
    const float time = 1.5f;
    r.DrawWater(water.get(), time, true);
    ASSERT_EQ(DrawCount(), 1u);

    // transformation: world x view x projection, transposed.
    matrix4x4_c view = Widened(camera->GetViewMatrix());
    // Vectors are rows, so the world matrix comes first and the projection last; Transposed then
    // turns the product into the order the registers use.
    const matrix4x4_c expected =
        Product(Product(Widened(water->GetWorldMatrix()), view), camera->GetProjection());
    ExpectNear(Registers(0, 4), Transposed(expected), 1e-4f);
    // orientation: the world rotation, three columns.
    std::vector<float> orientation;
    // Each register takes one column of the 3x3 rotation, padded with 0, in the same transposed
    // layout as the full matrix but without its translation.
    const matrix3x3_c& rotation = water->GetWorldRotation();
    for (int column = 0; column < 3; ++column)
        orientation.insert(orientation.end(),
                           {rotation[0][column], rotation[1][column], rotation[2][column], 0.0f});
    ExpectNear(Registers(4, 3), orientation, 1e-6f);
    // Wave 0 travels along (0.6, 0.8) at 5, wave 1 along -z at 2, wave 2 not at all.
    ExpectNear(Registers(7, 1), {0.6f, 0.0f, 0.0f, 1.0f}, 1e-6f);
    // Registers 7 to 11 are arranged by quantity, not by wave: x, y and z belong to waves 0, 1 and
    // 2, and w is 1. Register 7 holds the x parts of the directions and this one the z parts.
    ExpectNear(Registers(8, 1), {0.8f, -1.0f, 0.0f, 1.0f}, 1e-6f);
    // The distance each wave has travelled, speed times time: 5 x 1.5 = 7.5 and 2 x 1.5 = 3.
    ExpectNear(Registers(9, 1), {5.0f * time, 2.0f * time, 0.0f, 1.0f}, 1e-5f);
    ExpectNear(Registers(10, 1), {0.5f, 0.25f, 0.125f, 1.0f}, 0.0f);
    // The wave numbers, 2 pi divided by the length: a length of 8 gives pi / 4, 2 gives pi and 1
    // gives 2 pi.
    ExpectNear(Registers(11, 1), {2.0f * kPi / 8.0f, kPi, 2.0f * kPi, 1.0f}, 1e-5f);
    // The camera at (1, 2, -5) seen from the water at (2, -1, 10) turned by 0.5 about y.
    const float dx = 1.0f - 2.0f;
    // The offset is (-1, 3, -15), the 3 being 2 - (-1). Turning it back by the water's rotation
    // gives about x = 0.479 x 15 - 0.878 = 6.31 and z = -0.479 - 0.878 x 15 = -13.64, with the
    // height unchanged.
    const float dz = -5.0f - 10.0f;
    ExpectNear(
        Registers(12, 1),
        {dx * std::cos(0.5f) - dz * std::sin(0.5f), 3.0f, dx * std::sin(0.5f) + dz * std::cos(0.5f), 1.0f},
        1e-4f);
    // The first register holds the reciprocal of the caustic scale, 1 / 4 = 0.25, and the second
    // the intensity as it was set.
    ExpectNear(Registers(13, 2), {0.25f, 0.0f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.0f}, 0.0f);

    // The program of the newest variant the device runs.
    const auto shaders = d3d->CallsNamed("SetVertexShader");
    ASSERT_EQ(shaders.size(), 1u);
    // The log keeps arguments as 64-bit integers, so the program's pointer is converted the same
    // way before comparing.
    EXPECT_EQ(shaders[0].args[0], std::uint64_t(reinterpret_cast<std::uintptr_t>(
                                      r.GetStateCache().GetVertexProgram(VP_WATER, 1))));
}

TEST_F(D3dSceneObjects, WaterStatesAndItsCausticStage)
{
    // One case with everything present, then three that each lack a single condition, so that no
    // condition can hide behind another.
    const struct
    {
        water_setup_c setup;
        bool caustics;
    } cases[] = {
        {{4.0f, 0.75f, true}, true},
        {{4.0f, 0.0f, true}, false},
        {{0.0f, 0.75f, true}, false},
        {{4.0f, 0.75f, false}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.setup.causticScale << " " << c.setup.causticIntensity << " " << c.setup.causticMap);
        d3d_renderer_c& r = Open();
        {
            std::unique_ptr<water_c> water = MakeWater(r, c.setup);
            d3d->ClearCalls();
            r.DrawWater(water.get(), 0.5f, false);
            ASSERT_EQ(Draws("DrawIndexedPrimitive").size(), 1u);
            EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
            EXPECT_EQ(State(D3DRS_ZENABLE), 1u);
            // The depth test stays on but the water writes no depth, since what lies behind it has
            // to show through.
            EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
            EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
            // The source colour is added in full and the background is weighed by 1 - alpha: with
            // an alpha of 0.25, three quarters of the background remain under the reflection.
            EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
            EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
            EXPECT_EQ(State(D3DRS_SHADEMODE), DWORD(D3DSHADE_GOURAUD));
            EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
            // The scene's fog colour (0.5, 0.25, 1) packed with the fractions cut: 127.5 to 0x7F,
            // 63.75 to 0x3F and 255 to 0xFF.
            EXPECT_EQ(State(D3DRS_FOGCOLOR), 0x7F3FFFu);
            EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
            EXPECT_EQ(Stage(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
            // The alpha comes from the vertex program's diffuse output alone, so the reflection
            // map colours the water without changing how transparent it is.
            EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
            EXPECT_EQ(Stage(0, D3DTSS_ALPHAARG1), D3DTA_DIFFUSE);
            EXPECT_EQ(Texture(0), DeviceTexture(water->GetReflectionMap()->GetTexture(0.5f)));
            if (c.caustics)
            {
                // Adds the caustic map times the specular colour to the reflection already
                // computed. The alpha is passed on unchanged, and the map has coordinates of its
                // own in set 1.
                EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_MULTIPLYADD));
                EXPECT_EQ(Stage(1, D3DTSS_COLORARG0), D3DTA_CURRENT);
                EXPECT_EQ(Stage(1, D3DTSS_COLORARG1), D3DTA_TEXTURE);
                EXPECT_EQ(Stage(1, D3DTSS_COLORARG2), D3DTA_SPECULAR);
                EXPECT_EQ(Stage(1, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
                EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 1u);
                EXPECT_EQ(Texture(1), DeviceTexture(water->GetCausticMap()->GetTexture(0.5f)));
            }
            else
            {
                EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
                // The stage must also let go of its texture, not just be disabled.
                EXPECT_EQ(Texture(1), nullptr);
            }
            // The constants are loaded either way, and the fog's start and end for the program.
            EXPECT_EQ(d3d->CallsNamed("SetVertexShaderConstantF").size(), 11u);
            ExpectNear(Registers(15, 1), {10.0f, 100.0f, 0.0f, 0.0f}, 0.0f);
        }
    }
}

// ---- Forest, terrain, sky box ----------------------------------------------------------------------

TEST_F(D3dSceneObjects, TheForestDrawsItsTreesTwoSidedWithAlphaTest)
{
    d3d_renderer_c& r = Open();
    forest_c forest("wood", &r);
    forest.SetExtent(10.0f);
    forest.SetTreeDensity(1.0f);
    image_c density;
    density.Create(2, 2, FORMAT_GREY);
    std::fill(density.GetPixels(), density.GetPixels() + 4, std::uint8_t(255));
    forest.SetDensityMap(density);
    forest.SetMap("\\fx\\alpha.png", true, false);
    forest.ReadParameters(script_record_c("Fix"));
    // The extent, density, density map and texture are in place before the mesh is built from
    // them. The check that follows makes sure there are trees, because an empty forest would give
    // no draw to look at.
    forest.BuildMesh();
    ASSERT_FALSE(forest.GetMeshes().IsEmpty());
    d3d->ClearCalls();
    r.DrawForest(&forest, true);
    EXPECT_EQ(Draws("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 1u);
    // The trees are cut out and not blended: a pixel either fails the alpha test or is written
    // with its depth, so they need no sorting from back to front.
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ALPHAREF), 127u);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(Stage(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    // The trees' vertex colours carry no alpha: the alpha test reads the texture's alone.
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(Texture(0), DeviceTexture(forest.GetMap()->GetTexture(0.0f)));
}

TEST_F(D3dSceneObjects, TheTerrainFixesItsDetailMapToTheGround)
{
    d3d_renderer_c& r = Open();
    terrain_c terrain("hills", &r);
    geometry_def_c definition("hills");
    definition.format = vertex_format_c(true, 0, 0, true, false, 1);
    auto* set = new triangle_set_c;
    definition.primitiveSets.emplace_back(set);
    // A single triangle in the ground plane is enough for one draw. The detail coordinates do not
    // come from its vertices, so none are filled in.
    set->vertices.resize(3);
    set->vertices[1].position = {1.0f, 0.0f, 0.0f};
    set->vertices[2].position = {0.0f, 0.0f, 1.0f};
    set->indices.push_back(triangle_c(0, 1, 2));
    terrain.SetMesh(new mesh_c("hills", definition, &r));
    terrain.SetColourMap(0, MakeImageMap(&r, "\\fx\\glow.bmp", false, false).release());
    std::unique_ptr<map_c> detail = MakeImageMap(&r, "\\fx\\caustic.bmp", true, false);
    matrix4x3_c tiling;
    // Repeats the detail map 8 times per unit of the terrain, the factor looked for at the end of
    // the test.
    ScalingMatrix4x3(tiling, {8.0f, 8.0f, 1.0f});
    detail->SetTextureMatrix(tiling);
    terrain.SetColourMap(1, detail.release());
    terrain.SetPosition({0.0f, -2.0f, 3.0f});
    terrain.UpdateTransform(nullptr);
    // Needs the transform updated just before, since it combines the terrain's placement with the
    // camera. The detail map's texture matrix is checked against its result.
    terrain.UpdateBoxMatrix(*camera);
    d3d->ClearCalls();

    r.DrawTerrain(&terrain, false);
    EXPECT_EQ(Draws("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(State(D3DRS_SHADEMODE), DWORD(D3DSHADE_FLAT));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    // The high bits make the device generate the coordinates from the vertex position in camera
    // space; the low bits carry the index 1. The texture matrix then has to undo the camera, or
    // the detail would slide over the ground as it moves.
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEPOSITION | 1);
    EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));

    // A camera-space point of the terrain's origin lands on texture (0, 0), one unit along its x
    // axis on 8: the detail map goes with the ground.
    D3DMATRIX transform;
    Device()->GetTransform(D3DTS_TEXTURE1, &transform);
    vector3_c origin;
    // Takes the two ground points into camera space, which is what the device feeds to the texture
    // matrix.
    MulVector3Matrix4x3(origin, {0.0f, 0.0f, 0.0f}, terrain.GetBoxMatrix());
    vector3_c along;
    MulVector3Matrix4x3(along, {1.0f, 0.0f, 0.0f}, terrain.GetBoxMatrix());
    // Applies one column of the texture matrix to a point as a row vector with an implied w of 1,
    // which is why row 3 is added unscaled.
    auto apply = [&](const vector3_c& _p, int _column)
    {
        return _p.x * transform.m[0][_column] + _p.y * transform.m[1][_column] +
               _p.z * transform.m[2][_column] + transform.m[3][_column];
    };
    EXPECT_NEAR(apply(origin, 0), 0.0f, 1e-4f);
    EXPECT_NEAR(apply(origin, 1), 0.0f, 1e-4f);
    // One unit along x times the tiling of 8 gives 8 in the first coordinate, while the second
    // does not move.
    EXPECT_NEAR(apply(along, 0), 8.0f, 1e-4f);
    EXPECT_NEAR(apply(along, 1), 0.0f, 1e-4f);
}

TEST_F(D3dSceneObjects, ASkyBoxDrawsTheFacesThatHaveMaps)
{
    d3d_renderer_c& r = Open();
    sky_box_c sky("sky", &r);
    // Faces with a gap between them show that the vertex offset follows the face number and not
    // the count of faces drawn: 4 x 0 = 0, 4 x 2 = 8 and 4 x 5 = 20.
    for (std::uint32_t face : {0u, 2u, 5u})
        sky.SetFaceMap(face, "\\fx\\glow.bmp", false, false);
    d3d->ClearCalls();
    r.DrawSkyBox(&sky, true);
    // Each face is a strip of its own four corners.
    EXPECT_EQ(Draws(),
              (std::vector<std::vector<std::uint64_t>>{
                  {D3DPT_TRIANGLESTRIP, 0, 2}, {D3DPT_TRIANGLESTRIP, 8, 2}, {D3DPT_TRIANGLESTRIP, 20, 2}}));
    // The sky is tested against the depth buffer but leaves no depth of its own, so it cannot hide
    // items drawn after it.
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(State(D3DRS_SHADEMODE), DWORD(D3DSHADE_FLAT));
    // The sky takes no fog.
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
}

// A sequence of the three frame images at 12 frames a second, looping.
std::unique_ptr<sequent_map_c> FrameSequence(d3d_renderer_c& _renderer)
{
    std::vector<texture_def_c> frames;
    for (const char* name : {"\\fx\\frame0.bmp", "\\fx\\frame1.bmp", "\\fx\\frame2.bmp"})
        frames.emplace_back(name, false, false);
    return std::make_unique<sequent_map_c>(frames, 0, 12.0f, true, false, &_renderer);
}

TEST_F(D3dSceneObjects, SkyBoxFacesShowTheFrameOfTheSceneTime)
{
    d3d_renderer_c& r = Open(false);
    const std::unique_ptr<sequent_map_c> sequence = FrameSequence(r);
    // A sky box read with the sequence on its first face: the chunk of a sky box without maps,
    // the face's map record appended and the chunk's length mended.
    bytes_t bytes;
    {
        sky_box_c plain("sky", &r);
        ofs_file_c out;
        plain.Write(out);
        bytes = Contents(out);
        ofs_file_c map;
        sequence->Write(map);
        const bytes_t record = Contents(map);
        // The record is introduced by its tag and its size, each written as four bytes with the
        // lowest first, which the two loops spell out.
        const std::uint32_t tag = MakeTag("col0"), size = std::uint32_t(record.size());
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(tag >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(size >> (8 * i)));
        bytes.insert(bytes.end(), record.begin(), record.end());
        // The length sits at offset 8 and counts what follows the 12-byte header. A chunk grown to
        // 100 bytes must store 88; the old value would end the chunk before the appended map.
        const std::uint32_t length = std::uint32_t(bytes.size() - 12);
        for (int i = 0; i < 4; ++i)
            bytes[8 + std::size_t(i)] = std::uint8_t(length >> (8 * i));
    }
    files.AddBytes("\\fx\\sky.bin", bytes);
    ifs_file_c in("\\fx\\sky.bin");
    sky_box_c* sky = sky_box_c::Read(in, &r);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->GetFaceMap(0), nullptr);
    // Confirms that the appended record was really read as a sequence before any frame is
    // compared.
    ASSERT_EQ(sky->GetFaceMap(0)->GetFrameCount(), 3u);
    scene->AddItem(sky);
    scene->StartAnimation(0.0f, 0.0f, 10.0f, true);
    // At 12 frames a second these times give 0, 1.2 and 2.4, so frames 0, 1 and 2 are each shown
    // once.
    for (const float time : {0.0f, 0.1f, 0.2f})
    {
        SCOPED_TRACE(time);
        scene->SetTime(time, true);
        r.BeginSceneDraw(scene.get(), camera.get(), {}, nullptr);
        d3d->ClearCalls();
        r.DrawSkyBox(sky, false);
        r.EndSceneDraw();
        // The sky box read its own sequence from the file, yet the textures can be compared by
        // pointer because the same image file gives the same texture from the renderer's cache.
        EXPECT_EQ(Texture(0), DeviceTexture(sequence->GetTexture(time)));
    }
    // If the frames shared one texture the loop above would pass without proving that the time
    // matters.
    EXPECT_NE(sequence->GetTexture(0.1f), sequence->GetTexture(0.0f));
}

TEST_F(D3dSceneObjects, BackgroundAndForegroundShowTheFrameOfTheSceneTime)
{
    // The pass is left closed because scene->Draw runs the whole drawing of the scene itself.
    d3d_renderer_c& r = Open(false);
    scene->StartAnimation(0.0f, 0.0f, 10.0f, true);
    scene->SetBackgroundMap(FrameSequence(r).release());
    for (const float time : {0.0f, 0.1f, 0.2f})
    {
        SCOPED_TRACE(time);
        scene->SetTime(time, true);
        d3d->ClearCalls();
        scene->Draw();
        // Makes sure this draw bound a texture, so that the comparison does not read one left over
        // from the previous time.
        ASSERT_FALSE(d3d->CallsNamed("SetTexture").empty());
        EXPECT_EQ(Texture(0), DeviceTexture(scene->GetBackgroundMap()->GetTexture(time)));
    }
    // The background goes first, so that the texture found in stage 0 afterwards can be put down
    // to the foreground.
    scene->SetBackgroundMap(nullptr);
    scene->SetForegroundMap(FrameSequence(r).release());
    for (const float time : {0.1f, 0.2f})
    {
        SCOPED_TRACE(time);
        scene->SetTime(time, true);
        scene->Draw();
        EXPECT_EQ(Texture(0), DeviceTexture(scene->GetForegroundMap()->GetTexture(time)));
    }
}

// ---- Trail and emitter -----------------------------------------------------------------------------

TEST_F(D3dSceneObjects, TheTrailLoadsItsHeadEdgesAndFadesOverItsLifetime)
{
    d3d_renderer_c& r = Open();
    trail_c trail("tail", &r);
    trail.SetSegments(8);
    trail.SetLifetime(4.0f);
    trail.SetMap("\\fx\\glow.bmp", false, false);
    // The mesh is built for the segments and lifetime set above, and the draw needs it to exist.
    trail.Build();
    trail.Drop();
    ASSERT_NE(trail.GetMesh(), nullptr);
    d3d->ClearCalls();
    r.DrawTrail(&trail, 2.5f, true);
    EXPECT_EQ(DrawCount(), 1u);
    matrix4x4_c view = Widened(camera->GetViewMatrix());
    // There is no world matrix in the product, unlike for the water: the trail's points are
    // already in world space.
    ExpectNear(Registers(0, 4), Transposed(Product(view, camera->GetProjection())), 1e-5f);
    // The time of the draw and the reciprocal of the lifetime, 1 / 4 = 0.25, so that an age can be
    // turned into a fraction by a multiplication.
    ExpectNear(Registers(8, 1), {2.5f, 0.25f, 0.0f, 0.0f}, 0.0f);
    vector3_c a;
    vector3_c b;
    trail.GetHeadEdges(a, b);
    // The two edges of the trail's head go into registers 9 and 10 as points, each with a w of 1.
    ExpectNear(Registers(9, 2), {a.x, a.y, a.z, 1.0f, b.x, b.y, b.z, 1.0f}, 0.0f);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ALPHAREF), 2u);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(State(D3DRS_SHADEMODE), DWORD(D3DSHADE_GOURAUD));
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));

    trail.SetFlags(TRAIL_ADDITIVE, true);
    r.DrawTrail(&trail, 2.5f, true);
    // Additive mode replaces the destination factor, so the background is no longer dimmed by the
    // trail's alpha.
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
}

TEST_F(D3dSceneObjects, TheEmitterLoadsItsParticleBlocks)
{
    d3d_renderer_c& r = Open();
    emitter_c emitter("smoke", &r);
    emitter.SetParticleCount(10);
    // Start and end values differ in size and in each colour channel, so the changes worked out
    // from them cannot be mistaken for either end.
    emitter.SetParticleSize(1.0f, 3.0f);
    emitter.SetParticleColor({1.0f, 0.5f, 0.25f}, {0.0f, 1.0f, 0.5f});
    emitter.SetGravity({0.0f, -9.0f, 1.0f});
    emitter.SetMap("\\fx\\glow.bmp", false, false);
    emitter.SetFlags(EMITTER_ADDITIVE, true);
    emitter.Build();
    ASSERT_NE(emitter.GetMesh(), nullptr);
    d3d->ClearCalls();
    r.DrawEmitter(&emitter, 3.0f, false);
    EXPECT_EQ(Draws("DrawIndexedPrimitive").size(), 1u);
    matrix4x4_c view = Widened(camera->GetViewMatrix());
    ExpectNear(Registers(0, 4), Transposed(Product(view, camera->GetProjection())), 1e-5f);
    const matrix4x4_c& projection = camera->GetProjection();
    // Six registers, 8 to 13, make 24 floats. Half the gravity is (0, -9, 1) / 2 = (0, -4.5, 0.5),
    // the factor of time squared in a fall. The size starts at 1 and changes by 3 - 1 = 2, and the
    // colour changes by (0 - 1, 1 - 0.5, 0.5 - 0.25) = (-1, 0.5, 0.25).
    ExpectNear(Registers(8, 6),
               {3.0f,
                0.0f,
                0.0f,
                0.0f, // time
                0.0f,
                -4.5f,
                0.5f,
                0.0f, // half the gravity
                1.0f,
                0.5f,
                0.25f,
                1.0f, // colour at birth
                1.0f,
                2.0f,
                0.0f,
                1.0f, // size and its change
                projection[0][0],
                projection[1][1],
                0.0f,
                0.0f, // the projection's scales
                -1.0f,
                0.5f,
                0.25f,
                0.0f}, // colour change
               1e-6f);
    EXPECT_EQ(State(D3DRS_SHADEMODE), DWORD(D3DSHADE_FLAT));
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(D3DRS_CLIPPING), 0u);
}

// ---- The gates -------------------------------------------------------------------------------------

TEST_F(D3dSceneObjects, NothingDrawsOutsideTheScenePass)
{
    // The frame is open but no pass is, which is the first of the three states tested.
    d3d_renderer_c& r = Open(false);
    sprite_c sprite("glow", &r);
    sprite.SetMap("\\fx\\glow.bmp", false, false);
    // These items are given the maps and meshes they draw with, so that the closed pass is what
    // keeps them from drawing.
    std::unique_ptr<water_c> water = MakeWater(r, {4.0f, 0.75f, true});
    sky_box_c sky("sky", &r);
    sky.SetFaceMap(0, "\\fx\\glow.bmp", false, false);
    trail_c trail("tail", &r);
    trail.SetSegments(4);
    trail.Build();
    trail.Drop();
    emitter_c emitter("smoke", &r);
    emitter.SetParticleCount(4);
    emitter.Build();
    forest_c forest("wood", &r);
    terrain_c terrain("hills", &r);
    // The lambdas refer to the items above and are run three times, so the items have to outlive
    // the loop.
    const std::function<void()> draws[] = {
        [&] { r.DrawSprite(&sprite, false); },          [&] { r.DrawBlendedSprite(&sprite, 0, 0); },
        [&] { r.DrawWater(water.get(), 0.0f, false); }, [&] { r.DrawSkyBox(&sky, false); },
        [&] { r.DrawTrail(&trail, 0.0f, false); },      [&] { r.DrawEmitter(&emitter, 0.0f, false); },
        [&] { r.DrawForest(&forest, false); },          [&] { r.DrawTerrain(&terrain, false); },
    };
    d3d->ClearCalls();
    // In the frame before the pass, after the pass, and outside the frame.
    for (int phase = 0; phase < 3; ++phase)
    {
        // The phases build on each other: phase 1 opens and closes a pass within the frame, and
        // phase 2 ends that same frame.
        if (phase == 1)
        {
            r.BeginSceneDraw(scene.get(), camera.get(), {}, nullptr);
            r.EndSceneDraw();
        }
        if (phase == 2)
            r.EndScene();
        // Drops the calls made by opening and closing the pass or ending the frame; what is left
        // in the log can come from the draws alone.
        d3d->ClearCalls();
        for (const auto& draw : draws)
            draw();
        EXPECT_TRUE(d3d->Calls().empty()) << "phase " << phase;
    }
}
} // namespace
