// The frame operations on the recording device: gamma, clears, the frame and scene-pass gates, the
// capture, and the resources Init makes for the frames.
#include <cstring>

#include "engine/camera.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
using D3dFrame = renderer_test_c;

// The flags word of each Clear call.
std::vector<std::uint64_t> ClearFlags(const d3d9_recording_c* _d3d)
{
    std::vector<std::uint64_t> flags;
    // Recorded arguments follow the order of IDirect3DDevice9::Clear: rectangle count, rectangles,
    // flags, colour, stencil. The float depth is kept apart in the call's floats, so the stencil
    // value sits at index 4 and not 5.
    for (const d3d9_call_c& call : _d3d->CallsNamed("Clear"))
        flags.push_back(call.args[2]);
    return flags;
}

// Steps by RowBytes between rows and by 4 bytes within one, so the image must hold 32-bit pixels
// in blue, green, red, alpha byte order. Nothing checks the coordinates; the caller keeps them
// inside the image.
d3d9_argb_c PixelOf(const image_c& _image, int _x, int _y)
{
    return D3DReadPixel(_image.GetPixels() + _y * _image.RowBytes() + _x * 4, D3DFMT_A8R8G8B8);
}

TEST_F(D3dFrame, GammaTakesExactly256EntriesClampedToWords)
{
    d3d_renderer_c& r = Start();
    // Tables one entry short and one entry long are both dropped without a device call, so a wrong
    // size leaves the current ramp in place.
    r.SetGammaRamp(std::vector<vector3_c>(255, {0.5f, 0.5f, 0.5f}));
    r.SetGammaRamp(std::vector<vector3_c>(257, {0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(d3d->CallsNamed("SetGammaRamp").empty());

    std::vector<vector3_c> ramp(256, {0.0f, 1.0f, 0.25f});
    // Entry 0 holds one value above the range, one below it and one inside it; the other entries
    // keep values that need no clamping.
    ramp[0] = {1.5f, -0.2f, 0.5f};
    r.SetGammaRamp(ramp);
    const auto calls = d3d->CallsNamed("SetGammaRamp");
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::uint64_t>& args = calls[0].args;
    // Two leading arguments, then 256 red, 256 green and 256 blue words: 770 in total. Entry i has
    // its red at 2 + i, its green at 258 + i and its blue at 514 + i.
    ASSERT_EQ(args.size(), 2u + 3 * 256);
    EXPECT_EQ(args[0], 0u); // swap chain 0
    EXPECT_EQ(args[1], D3DSGR_NO_CALIBRATION);
    EXPECT_EQ(args[2], 65535u);       // red 1.5
    EXPECT_EQ(args[2 + 256], 0u);     // green -0.2
    // 0.5 x 65535 is 32767.5, and the fraction is dropped. Rounding to nearest would give 32768
    // and fail here.
    EXPECT_EQ(args[2 + 512], 32767u); // blue 0.5, truncated
    EXPECT_EQ(args[3], 0u);
    EXPECT_EQ(args[3 + 256], 65535u);
    EXPECT_EQ(args[3 + 512], 16383u); // 16383.75
}

TEST_F(D3dFrame, ClearActsOnlyOutsideTheFrame)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    r.BeginScene();
    ASSERT_TRUE(r.IsFrameOpen());
    // After the colour and the stencil value come four switches: colour target, depth, stencil and
    // glow buffer. With the frame open, the whole request is dropped, not put off until EndScene.
    r.Clear({1.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    EXPECT_TRUE(d3d->CallsNamed("Clear").empty());
    r.BeginScene(); // a second one is ignored
    EXPECT_EQ(d3d->CallsNamed("BeginScene").size(), 1u);
    r.EndScene();
    // The second call finds no open frame and must not reach the device, where an EndScene without
    // a matching BeginScene is an error.
    r.EndScene();
    EXPECT_EQ(d3d->CallsNamed("EndScene").size(), 1u);
    EXPECT_FALSE(d3d->LastDevice()->InScene());
    r.Clear({1.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    ASSERT_EQ(d3d->CallsNamed("Clear").size(), 1u);
    // Red is packed into the colour word with a zero alpha byte. The depth buffer is cleared to
    // 1.0, the far end.
    EXPECT_EQ(d3d->CallsNamed("Clear")[0].args[3], 0xFF0000u);
    EXPECT_EQ(d3d->CallsNamed("Clear")[0].floats, std::vector<float>{1.0f});
}

TEST_F(D3dFrame, TheStencilIsClearedOnlyWithAStencilBuffer)
{
    for (const bool stencil : {false, true})
    {
        SCOPED_TRACE(stencil);
        d3d_renderer_c& r = Start(WithFlags(stencil ? d3d_settings_c::kStencil : 0));
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        r.Clear({0.0f, 0.0f, 0.0f}, 7, true, true, true, false);
        // A clear of the stencil alone has no flags left when there is no stencil buffer, so no
        // device call is made. That is why the list below has one entry without the buffer and two
        // with it.
        r.Clear({0.0f, 0.0f, 0.0f}, 7, false, false, true, false);
        const std::uint64_t all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
        EXPECT_EQ(ClearFlags(d3d), stencil
                                       ? (std::vector<std::uint64_t>{all, D3DCLEAR_STENCIL})
                                       : (std::vector<std::uint64_t>{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER}));
        // The stencil value is handed over even when the stencil flag is left out; the device then
        // ignores it.
        EXPECT_EQ(d3d->CallsNamed("Clear")[0].args[4], 7u);
        // The renderer must be gone before the next pass starts another one with different flags.
        renderer.reset();
    }
}

TEST_F(D3dFrame, TheGlowBufferIsClearedOnlyWithANormalClear)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kGlow));
    // The cast gives access to the Direct3D surface, whose address is compared with the recorded
    // SetRenderTarget arguments below.
    auto* glow = dynamic_cast<d3d_texture_c*>(r.GetGlowBuffer(0));
    ASSERT_NE(glow, nullptr);
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // The glow switch does nothing by itself: without the colour switch neither the screen nor the
    // glow buffer is cleared.
    r.Clear({1.0f, 1.0f, 1.0f}, 0, false, false, false, true);
    EXPECT_TRUE(d3d->CallsNamed("Clear").empty());
    r.Clear({1.0f, 1.0f, 1.0f}, 0, true, false, false, true);
    const auto clears = d3d->CallsNamed("Clear");
    ASSERT_EQ(clears.size(), 2u);
    // The second clear is the glow buffer's. Its colour is 0 although white was asked for: the
    // requested colour is for the screen, and a glow buffer has to start black.
    EXPECT_EQ(clears[1].args, (std::vector<std::uint64_t>{0, 0, D3DCLEAR_TARGET, 0, 0}));
    // Target 0 goes to the glow buffer for its clear, then back to the back buffer.
    const auto targets = d3d->CallsNamed("SetRenderTarget");
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[targets.size() - 2].args,
              (std::vector<std::uint64_t>{0, reinterpret_cast<std::uintptr_t>(glow->GetSurface())}));
    EXPECT_EQ(targets.back().args,
              (std::vector<std::uint64_t>{
                  0, reinterpret_cast<std::uintptr_t>(r.GetStateCache().GetTargetSetup().GetBackBuffer())}));
    // The frame's end points target 0 back at the back buffer.
    r.BeginScene();
    r.EndScene();
    EXPECT_EQ(d3d->CallsNamed("SetRenderTarget").back().args[1],
              reinterpret_cast<std::uintptr_t>(r.GetStateCache().GetTargetSetup().GetBackBuffer()));
}

TEST_F(D3dFrame, TheStateCacheSendsItsViewportAgainOnceTargetZeroMoved)
{
    // Binding another first target puts the device's viewport over that whole target: the same
    // viewport asked for again must reach the device, and a bind of the surface already there
    // changes nothing.
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kGlow));
    texture_c* glow = r.GetGlowBuffer(0);
    ASSERT_NE(glow, nullptr);
    d3d_state_cache_c& cache = r.GetStateCache();
    d3d_target_setup_c& targets = cache.GetTargetSetup();
    struct case_c
    {
        const char* name;
        std::vector<const texture_c*> binds; // target 0's surfaces in turn (null: the back buffer)
        bool sent;
    };
    // The middle case ends on the surface it began with, yet each bind on the way replaced the
    // device's viewport, so comparing the first and last surface would not be enough to decide
    // whether to send.
    const case_c cases[] = {
        {"to the glow buffer", {glow}, true},
        {"to the glow buffer and back", {glow, nullptr}, true},
        {"to the back buffer it is on", {nullptr}, false},
    };
    // A rectangle smaller than the targets, so that a viewport reset to the whole target can be
    // told from the requested one.
    const DWORD x = 8, y = 16, width = 64, height = 32;
    for (const case_c& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Puts target 0 on the back buffer before each case, since the first case leaves it on the
        // glow buffer. The viewport set next fills the cache that the case then tests.
        targets.Setup(0, true, true, true, true, nullptr);
        cache.SetViewport(x, y, width, height);
        for (const texture_c* bound : c.binds)
            targets.Setup(0, true, true, true, true, bound);
        d3d->ClearCalls();
        cache.SetViewport(x, y, width, height);
        EXPECT_EQ(d3d->CallsNamed("SetViewport").size(), c.sent ? 1u : 0u);
        // Counting calls is not enough: when nothing was sent, the device must really still have
        // the requested rectangle.
        D3DVIEWPORT9 viewport = {};
        ASSERT_EQ(d3d->LastDevice()->GetViewport(&viewport), D3D_OK);
        EXPECT_EQ(std::vector<DWORD>({viewport.X, viewport.Y, viewport.Width, viewport.Height}),
                  std::vector<DWORD>({x, y, width, height}));
        // Sent once, it is cached again.
        d3d->ClearCalls();
        cache.SetViewport(x, y, width, height);
        EXPECT_TRUE(d3d->CallsNamed("SetViewport").empty());
    }
}

TEST_F(D3dFrame, AGlowBufferNothingWasDrawnIntoSinceItsClearIsNeitherClearedAgainNorBlurred)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kGlow));
    texture_c* glow = r.GetGlowBuffer(0);
    ASSERT_NE(glow, nullptr);
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    d3d_target_setup_c& targets = r.GetStateCache().GetTargetSetup();
    struct frame_s
    {
        const char* what;
        bool drawsIntoGlow;
        std::size_t clears;
        std::size_t blurQuads;
    };
    // The first clear empties the new buffer; a frame's draw into it (as a glowing material's
    // draw binds it as target 1) makes its blur and the next clear's work.
    const frame_s frames[] = {{"first", false, 2, 0},
                              {"nothing glows", false, 1, 0},
                              {"something glows", true, 1, 2},
                              {"after the glow", false, 2, 0},
                              {"nothing glows again", false, 1, 0}};
    for (const frame_s& frame : frames)
    {
        SCOPED_TRACE(frame.what);
        d3d->ClearCalls();
        r.Clear({0.0f, 0.0f, 0.0f}, 0, true, false, false, true);
        r.BeginScene();
        if (frame.drawsIntoGlow)
        {
            // Binding the buffer as a target is what counts as drawing into it; no primitive is
            // issued here. The mark has to outlast the Reset, since BlurGlow runs after the target
            // is unbound.
            targets.Setup(1, true, true, true, true, glow);
            targets.Reset(1);
        }
        r.BlurGlow(1.0f);
        r.EndScene();
        EXPECT_EQ(d3d->CallsNamed("Clear").size(), frame.clears);
        EXPECT_EQ(d3d->CallsNamed("DrawPrimitiveUP").size(), frame.blurQuads);
    }
}

TEST_F(D3dFrame, AViewportWithoutWidthDisablesTheFrame)
{
    d3d_renderer_c& r = Start();
    // A zero width makes the renderer undrawable, and from then on the frame, the clear and the
    // capture each return without touching the device. The image passed to CaptureScreen stays
    // invalid.
    r.SetViewport(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(r.IsDrawable());
    r.BeginScene();
    EXPECT_FALSE(r.IsFrameOpen());
    r.Clear({0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    image_c capture;
    r.CaptureScreen(capture);
    EXPECT_FALSE(capture.IsValid());
    // This covers everything since Start, the SetViewport call included: an empty viewport is not
    // sent to the device either.
    EXPECT_TRUE(d3d->Calls().empty());
}

TEST_F(D3dFrame, TheScenePassKeepsThreeDirectionalLightsPerList)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    scene_c scene("scene", &r);
    scene.SetAmbientColor({1.0f, 0.5f, 0.0f});
    scene.SetAmbientIntensity(0.5f);
    scene.SetFlags(ITEM_SCENE_FOG, true);
    camera_c camera("camera");
    std::vector<std::unique_ptr<light_c>> owned;
    // Plain pointers into the lights that owned keeps alive. Light 0 is a point light and the
    // other five stay directional, so the lists must skip the first entry and then stop after
    // three.
    std::vector<light_c*> lights;
    light_c* point = nullptr;
    for (int i = 0; i < 6; ++i)
    {
        owned.push_back(std::make_unique<light_c>("light"));
        if (i == 0)
        {
            owned.back()->SetTypeBits(LIGHT_POINT);
            point = owned.back().get();
        }
        lights.push_back(owned.back().get());
    }
    // Outside a frame the pass does not open.
    r.BeginSceneDraw(&scene, &camera, lights, nullptr);
    EXPECT_FALSE(r.IsScenePassOpen());

    r.BeginScene();
    d3d->ClearCalls();
    r.BeginSceneDraw(&scene, &camera, lights, point);
    ASSERT_TRUE(r.IsScenePassOpen());
    // Lights 1 to 3 are taken in the order given; 4 and 5 are directional as well but come too
    // late. The point light is in neither list and is reported as the shadow light because it was
    // passed as such.
    EXPECT_EQ(r.GetDiffuseLights(), (std::vector<light_c*>{lights[1], lights[2], lights[3]}));
    EXPECT_EQ(r.GetSpecularLights(), (std::vector<light_c*>{lights[1], lights[2], lights[3]}));
    EXPECT_EQ(r.GetSceneShadowLight(), point);
    EXPECT_EQ(r.GetSceneCamera(), &camera);
    EXPECT_EQ(r.GetSceneFog(), &scene.GetFog());
    // Four of the six lights (the settings' count) are on.
    const auto enables = d3d->CallsNamed("LightEnable");
    ASSERT_EQ(enables.size(), 4u);
    // The arguments are the light index and the on switch, so the last of the four calls turns on
    // light 3.
    EXPECT_EQ(enables.back().args, (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(d3d->CallsNamed("SetLight").size(), 4u);
    // The ambient state is colour times intensity, truncated to bytes: 1.0 x 0.5 x 255 = 127.5
    // gives 0x7F, 0.5 x 0.5 x 255 = 63.75 gives 0x3F, and blue stays 0.
    const auto states = d3d->RenderStates();
    EXPECT_NE(std::find(states.begin(), states.end(), std::pair<DWORD, DWORD>{D3DRS_AMBIENT, 0x7F3F00}),
              states.end());

    // Closing the pass drops the lights, camera and fog, which belong to the caller and may not
    // outlive the pass.
    r.EndSceneDraw();
    EXPECT_FALSE(r.IsScenePassOpen());
    EXPECT_TRUE(r.GetDiffuseLights().empty());
    EXPECT_EQ(r.GetSceneCamera(), nullptr);
    EXPECT_EQ(r.GetSceneFog(), nullptr);
    r.EndScene();
}

TEST_F(D3dFrame, GlowBuffersAreTheScreenAndAnEighthOfIt)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kGlow));
    const int width = r.GetScreenWidth();
    const int height = r.GetScreenHeight();
    ASSERT_NE(r.GetGlowBuffer(0), nullptr);
    EXPECT_EQ(r.GetGlowBuffer(0)->GetWidth(), width);
    EXPECT_EQ(r.GetGlowBuffer(0)->GetHeight(), height);
    EXPECT_EQ(r.GetGlowBuffer(1)->GetWidth(), width / 8);
    EXPECT_EQ(r.GetGlowBuffer(1)->GetHeight(), height / 8);
    EXPECT_EQ(r.GetGlowBuffer(0)->GetUploadCount(), 1u);
    EXPECT_EQ(r.GetGlowBuffer(0)->GetName(), string_c("Glow Buffer"));
}

TEST_F(D3dFrame, GlowBuffersOfA1024By768ScreenAre1024By768And128By96)
{
    // Built directly instead of through Start, because the size has to come from a chosen display
    // mode and not from the machine running the test. The smaller buffer is then 1024 / 8 = 128 by
    // 768 / 8 = 96.
    const std::uint32_t mode[4] = {1024, 768, 32, 0};
    d3d_fullscreen_renderer_c r(nullptr, WithFlags(d3d_settings_c::kGlow), mode);
    ASSERT_NE(r.GetGlowBuffer(1), nullptr);
    EXPECT_EQ(r.GetGlowBuffer(0)->GetWidth(), 1024);
    EXPECT_EQ(r.GetGlowBuffer(0)->GetHeight(), 768);
    EXPECT_EQ(r.GetGlowBuffer(1)->GetWidth(), 128);
    EXPECT_EQ(r.GetGlowBuffer(1)->GetHeight(), 96);
    // Render targets in the default pool, one level, the display's format.
    const auto creates = d3d->CallsNamed("CreateTexture");
    ASSERT_GE(creates.size(), 2u);
    // Index 1 is the small glow buffer, which relies on the two glow buffers being the first
    // textures the renderer creates.
    EXPECT_EQ(creates[1].args, (std::vector<std::uint64_t>{128, 96, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                                           D3DPOOL_DEFAULT}));
}

TEST_F(D3dFrame, WithoutTheGlowFlagOrTheDeviceSupportThereAreNoGlowBuffers)
{
    EXPECT_EQ(Start().GetGlowBuffer(0), nullptr);
    renderer.reset();
    // The capabilities have to change before the renderer starts, since the glow buffers are made
    // while it initialises. Pixel shader 1.4 is not enough even with the glow flag set.
    d3d->caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    EXPECT_EQ(Start(WithFlags(d3d_settings_c::kGlow)).GetGlowBuffer(0), nullptr);
}

TEST_F(D3dFrame, LightMapsFallOffFromTheCentre)
{
    image_c diffuse;
    // Here d is the squared distance from the centre, measured in half widths, and a pixel is 255
    // x (1 - d) ^ (power / 2), truncated. At x = 48 the offset is 16 / 32 = 1/2, so d = 1/4 and
    // the value is 220.8, stored as 220. In the corner d is 2, so 1 - d has to be held at 0 before
    // the root.
    d3d_renderer_c::PaintLightMap(diffuse, 64, 64, 1.0f);
    ASSERT_EQ(diffuse.GetFormat(), FORMAT_GREY);
    const std::uint8_t* p = diffuse.GetPixels();
    EXPECT_EQ(p[32 * 64 + 32], 255); // centre
    EXPECT_EQ(p[32 * 64 + 0], 0);    // left edge, d = 1
    EXPECT_EQ(p[0], 0);              // corner
    EXPECT_EQ(p[32 * 64 + 48], 220); // d = 1/4: 255 x sqrt(3/4)
    image_c specular;
    d3d_renderer_c::PaintLightMap(specular, 32, 32, 4.0f);
    EXPECT_EQ(specular.GetPixels()[16 * 32 + 16], 255);
    EXPECT_EQ(specular.GetPixels()[16 * 32 + 24], 143); // 255 x (3/4)^2
}

TEST_F(D3dFrame, InitMakesTheLightMapsAndTheSpriteGeometry)
{
    d3d_renderer_c& r = Start();
    ASSERT_NE(r.GetDiffuseMap(), nullptr);
    EXPECT_EQ(r.GetDiffuseMap()->GetWidth(), 64);
    EXPECT_EQ(r.GetDiffuseMap()->GetName(), string_c("Diffuse Map"));
    // A 64-pixel map has seven levels, 64, 32, 16, 8, 4, 2 and 1, which matches the seven uploads.
    EXPECT_EQ(r.GetDiffuseMap()->GetUploadCount(), 7u);
    for (std::uint32_t i = 0; i < 10; ++i)
    {
        ASSERT_NE(r.GetSpecularMap(i), nullptr);
        EXPECT_EQ(r.GetSpecularMap(i)->GetWidth(), 32);
        EXPECT_EQ(r.GetSpecularMap(i)->GetName(), string_c("Specular Map"));
    }
    auto* sprites = dynamic_cast<d3d_geometry_c*>(r.GetSpriteGeometry());
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->GetName(), string_c("Sprite Geometry"));
    // 1024 vertices are 256 quads of four, as many as the alpha byte can number. The stride of 24
    // is 12 bytes of position, 4 of colour and 8 of texture coordinates.
    EXPECT_EQ(sprites->GetVertexCount(), 1024u);
    EXPECT_EQ(sprites->GetStride(), 24u);
    void* data = nullptr;
    ASSERT_EQ(sprites->GetVertexBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // Quad 5, corner 3: (1, -1, 0), white with 5 in the alpha byte, (1, 1).
    float position[3];
    std::uint32_t colour;
    float uv[2];
    // Vertex 5 x 4 + 3 = 23 starts at byte 552. The fields are copied out with memcpy because the
    // locked memory is plain bytes.
    const auto* vertex = static_cast<const std::uint8_t*>(data) + (5 * 4 + 3) * 24;
    std::memcpy(position, vertex, 12);
    std::memcpy(&colour, vertex + 12, 4);
    std::memcpy(uv, vertex + 16, 8);
    sprites->GetVertexBuffer()->Unlock();
    EXPECT_EQ(position[0], 1.0f);
    EXPECT_EQ(position[1], -1.0f);
    EXPECT_EQ(colour, 0x05FFFFFFu);
    EXPECT_EQ(uv[0], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);
}

// Viewports cleared in colours come back from the presented picture where they were drawn, row 0
// at the top.
TEST_F(D3dFrame, TheCaptureShowsTheClearedViewports)
{
    // The back buffer is the screen.
    d3d->displayMode.Width = UINT(GetSystemMetrics(SM_CXSCREEN));
    d3d->displayMode.Height = UINT(GetSystemMetrics(SM_CYSCREEN));
    d3d_renderer_c& r = Start();
    const int w = r.GetScreenWidth();
    const int h = r.GetScreenHeight();
    // The viewports below are halves and quarters of the screen. Sizes divisible by 4 put their
    // edges on whole pixels, so the exact edge checks hold.
    ASSERT_TRUE(w % 4 == 0 && h % 4 == 0 && w > 0 && h > 0);
    // The frame's clear takes the whole picture whatever the viewport; the device's own clears of
    // two viewports paint over it.
    r.SetViewport(0.25f, 0.25f, 0.25f, 0.25f, 1.0f);
    r.Clear({0.0f, 0.0f, 1.0f}, 0, true, false, false, false);
    IDirect3DDevice9* device = d3d->LastDevice();
    D3DVIEWPORT9 after{};
    device->GetViewport(&after);
    EXPECT_EQ(std::vector<DWORD>({after.X, after.Y, after.Width, after.Height}),
              std::vector<DWORD>({DWORD(w / 4), DWORD(h / 4), DWORD(w / 4), DWORD(h / 4)}))
        << "what draws next finds the stored viewport";
    const auto paint = [&](int _x, int _y, int _width, int _height, D3DCOLOR _colour)
    {
        // A device Clear without rectangles fills the current viewport, which is what lets this
        // paint a plain block without drawing geometry.
        const D3DVIEWPORT9 viewport = {DWORD(_x), DWORD(_y), DWORD(_width), DWORD(_height), 0.0f, 1.0f};
        device->SetViewport(&viewport);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, _colour, 1.0f, 0);
    };
    paint(0, 0, w / 2, h / 2, 0xFF0000);
    paint(w * 3 / 4, h / 2, w / 4, h / 2, 0x00FF00);
    image_c before;
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // The capture reads what has been presented, not the back buffer, so the blocks painted above
    // are still absent and the picture is opaque black.
    r.CaptureScreen(before);
    ASSERT_TRUE(before.IsValid());
    EXPECT_EQ(PixelOf(before, 0, 0), (d3d9_argb_c{255, 0, 0, 0})); // nothing presented yet
    r.Present();

    image_c capture;
    r.CaptureScreen(capture);
    ASSERT_TRUE(capture.IsValid());
    ASSERT_EQ(capture.GetFormat(), FORMAT_BGRA);
    EXPECT_EQ(capture.GetWidth(), w);
    EXPECT_EQ(capture.GetHeight(), h);
    const d3d9_argb_c red = {255, 255, 0, 0}, green = {255, 0, 255, 0}, blue = {255, 0, 0, 255};
    // The probes sit on both sides of the block edges: the red block ends at w / 2 - 1, h / 2 - 1,
    // and one pixel to the right or below is already blue. A picture stored bottom row first would
    // fail at once, as red is in the top half.
    EXPECT_EQ(PixelOf(capture, 0, 0), red);
    EXPECT_EQ(PixelOf(capture, w / 2 - 1, h / 2 - 1), red);
    EXPECT_EQ(PixelOf(capture, w / 2, h / 2 - 1), blue);
    EXPECT_EQ(PixelOf(capture, w / 2 - 1, h / 2), blue);
    EXPECT_EQ(PixelOf(capture, w * 3 / 4, h / 2), green);
    EXPECT_EQ(PixelOf(capture, w - 1, h - 1), green);
    EXPECT_EQ(PixelOf(capture, w * 3 / 4 - 1, h - 1), blue);

    // A viewport's capture is that rectangle alone.
    image_c corner;
    // This is exactly the green block. The presented picture has not changed, so no further
    // Present is needed, and one column or row of offset would bring in blue.
    r.SetViewport(0.75f, 0.5f, 0.25f, 0.5f, 1.0f);
    r.CaptureScreen(corner);
    ASSERT_EQ(corner.GetWidth(), w / 4);
    ASSERT_EQ(corner.GetHeight(), h / 2);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 4; ++x)
            ASSERT_EQ(PixelOf(corner, x, y), green) << x << "," << y;
}
} // namespace
