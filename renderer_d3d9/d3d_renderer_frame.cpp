// The renderer's frame operations: screen and viewport sizes, clears, the frame and the scene pass
// that gate every draw, the gamma ramp and the screen capture.
#include <algorithm>
#include <cstring>

#include "engine/camera.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "image/image.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
// The scene's wireframe bit among the null-object flags.
constexpr std::uint32_t kSceneWireframe = 0x800000;
// The cap holds for the diffuse and the specular list separately, so one scene pass keeps at most
// three lights in either.
constexpr std::size_t kShortListLength = 3;

// A negative size becomes zero, which IsDrawable then takes as nothing to draw on; without the
// clamp, -1 would turn into 4294967295 when cast.
std::uint32_t NotNegative(std::int32_t _value)
{
    return _value > 0 ? static_cast<std::uint32_t>(_value) : 0;
}

WORD GammaWord(float _channel)
{
    // Scales a 0 to 1 channel to the 16-bit range and drops the fraction: 0.5 gives 32767.5 and so
    // 32767.
    const double value = static_cast<double>(_channel) * 65535.0;
    // Written as a negated comparison so that NaN, which fails every comparison, also lands on 0
    // and never reaches the integer cast.
    if (!(value >= 1.0))
        return 0;
    if (value >= 65535.0)
        return 65535;
    return static_cast<WORD>(static_cast<std::int32_t>(value));
}
} // namespace

void d3d_renderer_c::OnResolution(std::int32_t _width, std::int32_t _height)
{
    screenPixelWidth = NotNegative(_width);
    screenPixelHeight = NotNegative(_height);
}

void d3d_renderer_c::OnViewport(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height)
{
    // A negative origin moves to 0 while the width and height stay as passed, so the rectangle
    // shifts and is not cropped.
    viewportPixelX = NotNegative(_x);
    viewportPixelY = NotNegative(_y);
    viewportPixelWidth = NotNegative(_width);
    viewportPixelHeight = NotNegative(_height);
}

bool d3d_renderer_c::IsDrawable() const
{
    // Clear, BeginScene and CaptureScreen all ask this first, so a missing device or a zero side
    // of screen or viewport makes them return without doing anything.
    return device && screenPixelWidth != 0 && screenPixelHeight != 0 && viewportPixelWidth != 0 &&
           viewportPixelHeight != 0;
}

void d3d_renderer_c::SetGammaRamp(const std::vector<vector3_c>& _ramp)
{
    // D3DGAMMARAMP holds 256 words for each channel, so a ramp of another length is ignored and
    // the current one stays in force.
    if (_ramp.size() != 256 || !device)
        return;
    D3DGAMMARAMP ramp;
    for (std::size_t i = 0; i < 256; ++i)
    {
        ramp.red[i] = GammaWord(_ramp[i].x);
        ramp.green[i] = GammaWord(_ramp[i].y);
        ramp.blue[i] = GammaWord(_ramp[i].z);
    }
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// Works between frames: once BeginScene has opened a frame, the call does nothing. It goes through
// the back buffer, then the glow buffer if asked, and leaves the back buffer bound with the stored
// viewport set.
void d3d_renderer_c::Clear(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
                           bool _stencil_buffer, bool _glow)
{
    if (!IsDrawable() || frameOpen)
        return;
    // Direct3D fails the whole Clear call when the stencil flag is given without a stencil buffer,
    // so the request is dropped here and colour and depth are still cleared.
    const bool stencil = _stencil_buffer && settings.Has(d3d_settings_c::kStencil);
    // With nothing left to clear the method ends here, and the glow buffer is not cleared either,
    // even if _glow is set.
    if (!_target && !_depth && !stencil)
        return;
    std::uint32_t colour;
    PackColorRgb(colour, _colour);

    // The frame's clear covers the whole picture: the stored viewport may still be the rectangle
    // of the last scene prepared (a button's, say), and a clear held to it would leave the rest of
    // the last frame on the screen. ClearViewport is the clear of the viewport alone.
    stateCache.SetViewport(0, 0, screenPixelWidth, screenPixelHeight);
    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    targets.Reset(1);
    const DWORD flags =
        (_target ? D3DCLEAR_TARGET : 0) | (_depth ? D3DCLEAR_ZBUFFER : 0) | (stencil ? D3DCLEAR_STENCIL : 0);
    // With no rectangles given, the clear covers the device's current viewport, which is why the
    // viewport and the target are set first. Depth is cleared to 1.0, the far end.
    device->Clear(0, nullptr, flags, colour, 1.0f, _stencil);

    // The glow clear is skipped while the buffer is still black from an earlier one: glowCleared
    // says it was cleared once, and the watch set below says nothing has touched it since.
    if (_glow && glowBuffers[0] && !(glowCleared && targets.IsWatchedUntouched()))
    {
        targets.Setup(0, true, true, true, true, glowBuffers[0]);
        targets.Reset(1);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // Back on the back buffer before the viewport below: a later move of target 0 would put
        // the device's viewport over the whole screen after the scene pass had set its own.
        targets.Setup(0, true, true, true, true, nullptr);
        // The watch starts after the clear and after the move back to the back buffer, so that
        // neither of them counts as a touch.
        targets.Watch(glowBuffers[0]);
        glowCleared = 1;
    }
    // What draws next finds the device on the stored viewport, as before the clear.
    stateCache.SetViewport(viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight);
}

// Opens the frame. While frameOpen is set, Clear and CaptureScreen refuse to run and
// BeginSceneDraw is allowed to, so the order is Clear, BeginScene, the scene passes, EndScene.
void d3d_renderer_c::BeginScene()
{
    if (!IsDrawable() || frameOpen)
        return;
    device->BeginScene();
    frameOpen = 1;
}

void d3d_renderer_c::EndScene()
{
    if (!frameOpen)
        return;
    if (device)
    {
        // Streams, shaders, texture stages and targets are dropped through the state cache, not
        // directly on the device, so that the cache's record of what is bound stays true for the
        // next frame.
        stateCache.SetStreams(nullptr, nullptr);
        stateCache.SetPixelShader(0);
        stateCache.SetVertexProgram(0, vertex_format_c(), vertex_format_c(), false, 0, 0);
        stateCache.GetStageSetup().Reset(0);
        stateCache.GetTargetSetup().Reset(0);
        device->EndScene();
    }
    // Cleared even when the device is gone, or the renderer would count the frame as open for good
    // and refuse the next BeginScene.
    frameOpen = 0;
}

// Opens a scene pass inside an open frame; passes do not nest, so a second call before
// EndSceneDraw is ignored. The scene, camera and lights are kept as plain pointers and must
// outlive the pass. Without a camera the projection stays as it was.
void d3d_renderer_c::BeginSceneDraw(scene_c* _scene, camera_c* _camera, const std::vector<light_c*>& _lights,
                                    light_c* _shadow_light)
{
    if (!frameOpen || scenePassOpen || !_scene || !device)
        return;
    stateCache.SetViewport(viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight);
    if (_camera)
        stateCache.SetProjection(_camera->GetProjection());
    stateCache.SetFillMode((_scene->GetFlags() & kSceneWireframe) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    stateCache.SetStencilState(false, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP);

    d3d_light_cache_c& lightCache = stateCache.GetLightCache();
    lightCache.SetAmbient(GetScaledColour(*_scene));
    // Lights past the limit are left out in list order: with 12 lights and a maxLights of 8, the
    // first 8 reach the light cache.
    const auto active = static_cast<std::uint32_t>(std::min<std::size_t>(_lights.size(), settings.maxLights));
    lightCache.SetActiveCount(active);
    for (std::uint32_t i = 0; i < active; ++i)
        if (_lights[i])
            lightCache.SetLight(i, *_lights[i]);

    diffuseLights.clear();
    specularLights.clear();
    // This walk covers the whole list, not just the active part, so a directional light beyond
    // maxLights can still enter the short lists. A light with both flags goes into both, and the
    // first three found win.
    for (light_c* light : _lights)
    {
        if (!light || !(light->GetFlags() & LIGHT_DIRECTIONAL))
            continue;
        if ((light->GetFlags() & LIGHT_DIFFUSE) && diffuseLights.size() < kShortListLength)
            diffuseLights.push_back(light);
        if ((light->GetFlags() & LIGHT_SPECULAR) && specularLights.size() < kShortListLength)
            specularLights.push_back(light);
    }

    sceneShadowLight = _shadow_light;
    sceneCamera = _camera;
    sceneFog = (_scene->GetFlags() & ITEM_SCENE_FOG) ? &_scene->GetFog() : nullptr;
    sceneIlluminationMap = _scene->GetIlluminationMap();
    sceneReflectionMap = _scene->GetReflectionMap();
    sceneDepthTest = (_scene->GetFlags() & ITEM_DEPTH_TEST) ? 1 : 0;
    scenePassOpen = 1;
}

void d3d_renderer_c::EndSceneDraw()
{
    if (!scenePassOpen)
        return;
    // Swapping with an empty vector also gives back the memory, which clear() would keep. The
    // lights themselves are not deleted, since the lists merely borrow them.
    std::vector<light_c*>().swap(diffuseLights);
    std::vector<light_c*>().swap(specularLights);
    sceneShadowLight = nullptr;
    sceneCamera = nullptr;
    sceneFog = nullptr;
    sceneIlluminationMap = nullptr;
    sceneReflectionMap = nullptr;
    sceneDepthTest = 0;
    scenePassOpen = 0;
}

// Copies the viewport's part of the front buffer, between frames. On any early return or failure
// _image is left as it was.
void d3d_renderer_c::CaptureScreen(image_c& _image)
{
    if (!IsDrawable() || frameOpen)
        return;
    IDirect3DSurface9* surface = nullptr;
    // GetFrontBufferData takes an A8R8G8B8 surface in system memory or scratch. Its bytes lie in
    // memory as blue, green, red, alpha, which lets the rows be copied straight into a BGRA image.
    if (FAILED(device->CreateOffscreenPlainSurface(screenPixelWidth, screenPixelHeight, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SCRATCH, &surface, nullptr)))
        return;
    D3DLOCKED_RECT locked;
    const RECT rect = {LONG(viewportPixelX), LONG(viewportPixelY), LONG(viewportPixelX + viewportPixelWidth),
                       LONG(viewportPixelY + viewportPixelHeight)};
    if (FAILED(device->GetFrontBufferData(0, surface)) ||
        FAILED(surface->LockRect(&locked, &rect, D3DLOCK_READONLY)))
    {
        surface->Release();
        return;
    }
    _image.Create(int(viewportPixelWidth), int(viewportPixelHeight), FORMAT_BGRA);
    const auto* source = static_cast<const std::uint8_t*>(locked.pBits);
    std::uint8_t* target = _image.GetPixels();
    // The pitch belongs to the full-width surface, so one copy will do just when a surface row is
    // as long as an image row. A viewport 640 wide on a 1024 screen has image rows of 2560 bytes
    // against a pitch of at least 4096, and is copied row by row.
    if (locked.Pitch == _image.RowBytes())
        std::memcpy(target, source, std::size_t(_image.ByteSize()));
    else
        for (std::uint32_t y = 0; y < viewportPixelHeight; ++y)
            std::memcpy(target + std::size_t(y) * std::size_t(_image.RowBytes()),
                        source + std::ptrdiff_t(y) * locked.Pitch, std::size_t(_image.RowBytes()));
    surface->UnlockRect();
    surface->Release();
}
