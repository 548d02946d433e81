/*
 * Creates, configures and tears down the Direct3D 9 device behind the renderer, and presents its
 * back buffer. Init drops whatever an earlier run left, makes the Direct3D object and calls
 * CreateDevice, which checks the capabilities, picks depth, texture and multisample formats
 * against the current display format, and then builds the device, the state cache and the device
 * resources in that order. Teardown undoes this in reverse and resets the fields, so it also
 * serves the constructor, a repeated Init and the destructors. The full-screen class wraps the
 * same path in a display-mode switch, which must come before Init and be undone only after
 * Teardown.
 */
#include "renderer_d3d9/d3d_renderer.h"

#include <cstdio>
#include <cstring>

#include "renderer_d3d9/d3d_utility.h"

namespace
{
// One row of the texture-format table: the resource type and the candidates, best first, ended by
// D3DFMT_UNKNOWN.
struct format_row_c
{
    // Passed to CheckDeviceFormat, so a cube slot is tested as a cube texture: a device may take a
    // format for plain textures and refuse it for cubes.
    D3DRESOURCETYPE type;
    // D3DFMT_UNKNOWN is 0, so the entries a row leaves out are zero-filled and end the list by
    // themselves. With five places, up to four candidates still leave an end mark.
    D3DFORMAT candidates[5];
};

// Indexed by d3d_format_slot_e: the rows must stay in the order of the enum, or a slot is filled
// from another slot's candidates. The grey and alpha-only rows fall back to the palette format P8,
// which then depends on the palette that SetGreyPalette loads.
constexpr format_row_c kFormatRows[TEXTURE_SLOT_COUNT] = {
    {D3DRTYPE_TEXTURE, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2}},
    {D3DRTYPE_TEXTURE, {D3DFMT_DXT1}},
    {D3DRTYPE_TEXTURE, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8}},
    {D3DRTYPE_TEXTURE, {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R3G3B2}},
    {D3DRTYPE_TEXTURE, {D3DFMT_DXT5, D3DFMT_DXT3, D3DFMT_DXT1}},
    {D3DRTYPE_TEXTURE, {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8}},
    {D3DRTYPE_CUBETEXTURE, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2}},
    {D3DRTYPE_CUBETEXTURE, {D3DFMT_DXT1}},
    {D3DRTYPE_CUBETEXTURE, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8}},
    {D3DRTYPE_TEXTURE, {D3DFMT_L8, D3DFMT_P8}},
    {D3DRTYPE_TEXTURE, {D3DFMT_A8, D3DFMT_P8}},
    {D3DRTYPE_TEXTURE, {D3DFMT_V8U8}},
};

// True only when every required bit is set. A plain test for a non-zero result would accept a
// partial match: caps 5 with required 3 gives 5 & 3 = 1, which is not 3, so the answer is false.
bool HasAll(DWORD _caps, DWORD _required)
{
    return (_caps & _required) == _required;
}
} // namespace

d3d_renderer_c::d3d_renderer_c(const d3d_settings_c& _settings) : settings(_settings)
{
    // The pointers and open flags must be cleared before the Teardown call below, which deletes or
    // releases what they point to and closes what they say is open.
    window = nullptr;
    windowDc = nullptr;
    direct3d = nullptr;
    device = nullptr;
    std::memset(glowBuffers, 0, sizeof(glowBuffers));
    diffuseMap = nullptr;
    std::memset(specularMaps, 0, sizeof(specularMaps));
    spriteGeometry = nullptr;
    sceneShadowLight = nullptr;
    sceneCamera = nullptr;
    sceneFog = nullptr;
    sceneIlluminationMap = nullptr;
    sceneReflectionMap = nullptr;
    sceneDepthTest = 0;
    frameOpen = scenePassOpen = meshPending = 0;
    pendingObject = nullptr;
    pendingMesh = pendingMorphTarget = nullptr;
    // Gives the remaining fields, such as the adapter, device type, formats and sizes, their
    // starting values, so that a new renderer and a torn-down one begin Init from the same state.
    Teardown();
}

d3d_renderer_c::~d3d_renderer_c()
{
    Teardown();
}

void d3d_renderer_c::ReleaseDeviceResources()
{
    // Each pointer is nulled after its delete, so a second call does nothing. That happens when a
    // failed Init has released the resources and Teardown follows later.
    delete spriteGeometry;
    spriteGeometry = nullptr;
    for (auto& map : specularMaps)
    {
        delete map;
        map = nullptr;
    }
    delete diffuseMap;
    diffuseMap = nullptr;
    for (auto& buffer : glowBuffers)
    {
        delete buffer;
        buffer = nullptr;
    }
}

template <class T> void d3d_renderer_c::ReleaseAll(node_list_c<T>& _elements)
{
    // The element is unlinked before it is deleted, so GetHead yields the next one on each pass
    // and the list never holds a deleted element. The loop ends when the list is empty.
    while (T* element = _elements.GetHead())
    {
        _elements.Remove(element);
        delete element;
    }
}

void d3d_renderer_c::Teardown()
{
    // Closed from the inside out: the pending mesh, then the scene pass, then the frame. This
    // comes first, while the device and the resources that drawing uses still exist.
    ResetPendingMesh();
    EndSceneDraw();
    EndScene();

    ReleaseDeviceResources();

    // Every cached resource goes now, also those still in use: the caches would delete them
    // after the device otherwise, and their device objects need the device to free themselves.
    ReleaseAll(font_cache_c::elements);
    ReleaseAll(texture_cache_c::elements);
    ReleaseAll(geometry_cache_c::elements);

    // The state cache was created on the device, and the device by the Direct3D object, so they
    // are released in the opposite order of their creation.
    stateCache.Release();
    ReleaseObject(device);
    ReleaseObject(direct3d);
    // The device context can only be given back together with its window, so this must run before
    // both handles are cleared below.
    if (windowDc)
        ReleaseDC(window, windowDc);

    window = nullptr;
    windowDc = nullptr;
    adapter = D3DADAPTER_DEFAULT;
    deviceType = D3DDEVTYPE_HAL;
    std::memset(&identifier, 0, sizeof(identifier));
    vertexProcessing = D3D_VP_SOFTWARE;
    for (auto& format : formats)
        format = D3DFMT_UNKNOWN;
    std::memset(&presentParameters, 0, sizeof(presentParameters));
    backBufferBits = {};
    depthBits = {};
    screenPixelWidth = screenPixelHeight = 0;
    viewportPixelX = viewportPixelY = viewportPixelWidth = viewportPixelHeight = 0;
    frameOpen = scenePassOpen = meshPending = 0;
    // Swapping with an empty temporary also frees the vector's storage, which clear() would keep.
    // The lights themselves are not deleted here; the vectors only point to them.
    std::vector<light_c*>().swap(diffuseLights);
    std::vector<light_c*>().swap(specularLights);
}

// ---- Device check and format choices -------------------------------------------------------------

bool d3d_renderer_c::CheckDeviceCaps(const D3DCAPS9& _caps, bool _stencil, bool _require_vertex_programs,
                                     bool _tweening, bool _skinning, std::uint32_t _bones,
                                     d3d_device_choice_c& _choice)
{
    // From here on, each test either adjusts _choice in place or rejects the device. After a false
    // result _choice may be partly changed, so a caller should use it only when the check
    // succeeds, as CreateDevice does.
    const bool hasOne = (_caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) != 0;
    const bool hasImmediate = (_caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE) != 0;
    if (_choice.vsync)
    {
        if (!hasOne)
            _choice.vsync = false;
        if (!hasImmediate)
            return false;
    }
    else
    {
        if (!hasImmediate)
            _choice.vsync = true;
        if (!hasOne)
            return false;
    }

    // The w-buffer is optional: without it the device is still accepted and only the request is
    // dropped. The large test that follows has no such fallback, and one missing bit there rejects
    // the device.
    if (!(_caps.RasterCaps & D3DPRASTERCAPS_WBUFFER))
        _choice.wbuffer = false;

    if (!HasAll(_caps.PrimitiveMiscCaps, D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCCW) ||
        !HasAll(_caps.RasterCaps, D3DPRASTERCAPS_FOGVERTEX) ||
        !HasAll(_caps.ZCmpCaps, D3DPCMPCAPS_LESSEQUAL | D3DPCMPCAPS_ALWAYS) ||
        !HasAll(_caps.SrcBlendCaps, D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA |
                                        D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTCOLOR) ||
        !HasAll(_caps.DestBlendCaps, D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA |
                                         D3DPBLENDCAPS_INVSRCALPHA) ||
        !HasAll(_caps.AlphaCmpCaps, D3DPCMPCAPS_GREATEREQUAL) ||
        !HasAll(_caps.ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD) ||
        !HasAll(_caps.TextureCaps,
                D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP) ||
        !HasAll(_caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                             D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR) ||
        !HasAll(_caps.TextureAddressCaps, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP) ||
        !HasAll(_caps.LineCaps, D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND))
        return false;

    // Stencil operations are demanded only when the stencil buffer is asked for, so a device
    // without them still passes if the setting is off.
    if (_stencil && !HasAll(_caps.StencilCaps, D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_REPLACE |
                                                   D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR))
        return false;

    if (_caps.FVFCaps == 0 || _caps.MaxTextureBlendStages == 0 || _caps.MaxSimultaneousTextures == 0 ||
        !HasAll(_caps.TextureOpCaps, D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE |
                                         D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_ADD |
                                         D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                                         D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA))
        return false;

    // The mode only ever steps down, and both steps can happen in one call. A hardware request on
    // a device that cannot run vertex programs becomes mixed here; if that device also reports
    // MaxStreams 0, the next test turns mixed into software.
    if (_choice.mode == D3D_VP_HARDWARE)
    {
        if ((_tweening && !d3d_caps_c::CanTween(_caps)) ||
            (_skinning && !d3d_caps_c::CanSkin(_caps, _bones)) ||
            (_require_vertex_programs && !d3d_caps_c::CanRunVertexPrograms(_caps)))
            _choice.mode = D3D_VP_MIXED;
    }
    if (_choice.mode == D3D_VP_MIXED &&
        (!HasAll(_caps.VertexProcessingCaps,
                 D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS) ||
         _caps.MaxStreams == 0))
        _choice.mode = D3D_VP_SOFTWARE;

    // The reported light limit applies to vertex processing on the device, so software mode keeps
    // the requested count. In the other modes a request for 16 lights on a device reporting 8
    // becomes 8.
    if (_choice.mode != D3D_VP_SOFTWARE && _caps.MaxActiveLights < _choice.lights)
        _choice.lights = _caps.MaxActiveLights;

    // ChooseTextureFormats needs this later: without palette alpha, P8 cannot stand in for an
    // alpha-only texture.
    if (!(_caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE))
        _choice.paletteAlpha = false;
    return true;
}

bool d3d_renderer_c::Is16BitFormat(D3DFORMAT _format)
{
    // Goes by the storage size of a pixel, not by its colour bits: X1R5G5B5 has 15 colour bits in
    // GetFormatBits and still counts as a 16-bit format.
    return _format == D3DFMT_R5G6B5 || _format == D3DFMT_X1R5G5B5 || _format == D3DFMT_A1R5G5B5 ||
           _format == D3DFMT_A4R4G4B4 || _format == D3DFMT_X4R4G4B4;
}

const D3DFORMAT* d3d_renderer_c::GetDepthCandidates(bool _stencil, std::int32_t _precision, bool _display_16)
{
    // Each list must hold exactly three formats, since ChooseDepthFormat reads three entries and
    // there is no end mark. The low lists start with the smallest format and the high lists with a
    // larger one, but both go on to the others, so the precision is a preference and not a demand.
    static constexpr D3DFORMAT kDepthLow[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
    static constexpr D3DFORMAT kDepthHigh[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
    static constexpr D3DFORMAT kStencilLow[] = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4};
    static constexpr D3DFORMAT kStencilHigh[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};
    // Precision 0 follows the display: a 16-bit display gets the low list.
    const bool low = _precision < 0 || (_precision == 0 && _display_16);
    // Example: precision 0 on an R5G6B5 display makes low true, so with stencil D15S1 is tried
    // first; on X8R8G8B8 the same settings start with D24S8.
    if (_stencil)
        return low ? kStencilLow : kStencilHigh;
    return low ? kDepthLow : kDepthHigh;
}

const D3DMULTISAMPLE_TYPE* d3d_renderer_c::GetMultisampleCandidates(std::int32_t _level)
{
    static constexpr D3DMULTISAMPLE_TYPE kLow[] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_NONE};
    static constexpr D3DMULTISAMPLE_TYPE kMiddle[] = {D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_2_SAMPLES,
                                                      D3DMULTISAMPLE_NONE};
    static constexpr D3DMULTISAMPLE_TYPE kHigh[] = {D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                                    D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_NONE};
    // A negative level starts at 2 samples, 0 at 3 and a positive level at 4. Each list then works
    // down to D3DMULTISAMPLE_NONE, which the caller's loop needs as its end mark.
    return _level < 0 ? kLow : _level > 0 ? kHigh : kMiddle;
}

d3d_format_bits_c d3d_renderer_c::GetFormatBits(D3DFORMAT _format)
{
    // Padding bits are not counted: X8R8G8B8 gives 24 colour bits and no alpha, while A8R8G8B8
    // gives 24 and 8. CreateDevice uses this to record the bits of the display and depth formats
    // it settled on.
    switch (_format)
    {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
        return {24, 0, 0, 0};
    case D3DFMT_A8R8G8B8:
        return {24, 8, 0, 0};
    case D3DFMT_R5G6B5:
        return {16, 0, 0, 0};
    case D3DFMT_X1R5G5B5:
        return {15, 0, 0, 0};
    case D3DFMT_A1R5G5B5:
        return {15, 1, 0, 0};
    case D3DFMT_A4R4G4B4:
        return {12, 4, 0, 0};
    case D3DFMT_X4R4G4B4:
        return {12, 0, 0, 0};
    case D3DFMT_R3G3B2:
        return {8, 0, 0, 0};
    case D3DFMT_A8:
        return {0, 8, 0, 0};
    case D3DFMT_A8R3G3B2:
        return {8, 8, 0, 0};
    case D3DFMT_A2B10G10R10:
        return {30, 2, 0, 0};
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return {0, 0, 16, 0};
    case D3DFMT_D32:
        return {0, 0, 32, 0};
    case D3DFMT_D15S1:
        return {0, 0, 15, 1};
    case D3DFMT_D24S8:
        return {0, 0, 24, 8};
    case D3DFMT_D24X8:
        return {0, 0, 24, 0};
    case D3DFMT_D24X4S4:
        return {0, 0, 24, 4};
    default:
        return {0, 0, 0, 0};
    }
}

bool d3d_renderer_c::ChooseDepthFormat(D3DFORMAT _display, D3DFORMAT& _depth) const
{
    const D3DFORMAT* candidates = GetDepthCandidates(settings.Has(d3d_settings_c::kStencil),
                                                     settings.GetDepthPrecision(), Is16BitFormat(_display));
    for (int i = 0; i < 3; ++i)
    {
        // Two separate questions: whether the device can make such a depth surface at all in this
        // display mode, and whether it works together with a render target of the display format.
        // The first candidate that passes both is taken; _depth is left untouched when none does.
        if (SUCCEEDED(direct3d->CheckDeviceFormat(adapter, deviceType, _display, D3DUSAGE_DEPTHSTENCIL,
                                                  D3DRTYPE_SURFACE, candidates[i])) &&
            SUCCEEDED(
                direct3d->CheckDepthStencilMatch(adapter, deviceType, _display, _display, candidates[i])))
        {
            _depth = candidates[i];
            return true;
        }
    }
    return false;
}

bool d3d_renderer_c::ChooseTextureFormats(D3DFORMAT _display, bool _palette_alpha)
{
    for (std::uint32_t slot = 0; slot < TEXTURE_SLOT_COUNT; ++slot)
    {
        // Cleared first, so a slot with no supported candidate ends up unknown instead of keeping
        // an earlier choice.
        formats[slot] = D3DFMT_UNKNOWN;
        for (const D3DFORMAT candidate : kFormatRows[slot].candidates)
        {
            if (candidate == D3DFMT_UNKNOWN)
                break;
            // The first supported candidate wins. If R8G8B8 is refused and X8R8G8B8 accepted, the
            // 32-bit colour slot becomes X8R8G8B8 and the rest of its row is not asked.
            if (SUCCEEDED(direct3d->CheckDeviceFormat(adapter, deviceType, _display, 0,
                                                      kFormatRows[slot].type, candidate)))
            {
                formats[slot] = candidate;
                break;
            }
        }
    }
    // A palette of alpha values is of no use to a device that ignores palette alpha.
    if (formats[TEXTURE_SLOT_ALPHA_ONLY] == D3DFMT_P8 && !_palette_alpha)
        formats[TEXTURE_SLOT_ALPHA_ONLY] = D3DFMT_UNKNOWN;
    // Success needs one uncompressed colour format and one uncompressed format with alpha, in 16
    // or 32 bits. The compressed, cube, grey, alpha-only and bump slots may stay unknown, so code
    // that reads them must allow for D3DFMT_UNKNOWN.
    return (formats[TEXTURE_SLOT_COLOUR_16] != D3DFMT_UNKNOWN ||
            formats[TEXTURE_SLOT_COLOUR_32] != D3DFMT_UNKNOWN) &&
           (formats[TEXTURE_SLOT_ALPHA_16] != D3DFMT_UNKNOWN ||
            formats[TEXTURE_SLOT_ALPHA_32] != D3DFMT_UNKNOWN);
}

D3DMULTISAMPLE_TYPE d3d_renderer_c::ChooseMultisampleType(D3DFORMAT _display, D3DFORMAT _depth,
                                                          bool _windowed) const
{
    if (!settings.Has(d3d_settings_c::kMultisampling))
        return D3DMULTISAMPLE_NONE;
    for (const D3DMULTISAMPLE_TYPE* type = GetMultisampleCandidates(settings.GetMultisampleLevel());
         *type != D3DMULTISAMPLE_NONE; ++type)
    {
        // The back buffer and the depth buffer are used together and must have the same sample
        // count, so a type counts only when both formats support it. If none passes, the device is
        // created without multisampling.
        if (SUCCEEDED(direct3d->CheckDeviceMultiSampleType(adapter, deviceType, _display, _windowed, *type,
                                                           nullptr)) &&
            SUCCEEDED(
                direct3d->CheckDeviceMultiSampleType(adapter, deviceType, _depth, _windowed, *type, nullptr)))
            return *type;
    }
    return D3DMULTISAMPLE_NONE;
}

// ---- Init ----------------------------------------------------------------------------------------

bool d3d_renderer_c::Init(HWND _window, bool _windowed)
{
    // Makes a repeated Init start from nothing: the old device and its resources go before new
    // ones are made.
    Teardown();

    // In a window the resolution is the client area, while the screen size is passed along for the
    // aspect. In full screen the resolution is the whole screen, which the full-screen constructor
    // has already switched to its mode.
    if (_windowed)
    {
        RECT client;
        GetClientRect(_window, &client);
        SetResolutionAndAspect(client.right - client.left, client.bottom - client.top,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    else
    {
        SetResolution(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }

    window = _window;
    windowDc = GetDC(_window);
    direct3d = Direct3DCreate9(kSdkVersion);
    if (!direct3d)
        return false;

    // CreateDevice can fail at any step, also after the device exists, and cleans up little
    // itself. Everything is therefore released here, with the resources and the state cache going
    // before the device they belong to.
    if (!CreateDevice(_window, _windowed))
    {
        ReleaseDeviceResources();
        stateCache.Release();
        ReleaseObject(device);
        ReleaseObject(direct3d);
        return false;
    }
    return true;
}

bool d3d_renderer_c::CreateDevice(HWND _window, bool _windowed)
{
    const bool stencil = settings.Has(d3d_settings_c::kStencil);
    const bool tweening = settings.Has(d3d_settings_c::kTweening);
    const bool skinning = settings.Has(d3d_settings_c::kSkinning);

    D3DCAPS9 caps;
    if (FAILED(direct3d->GetDeviceCaps(adapter, deviceType, &caps)))
        return false;
    // Starts from the best case, hardware processing with palette alpha, and lets the check lower
    // it. Vertex programs are passed as required, so a device that lacks them leaves hardware mode
    // but is not rejected for that alone.
    d3d_device_choice_c choice = {settings.maxLights, D3D_VP_HARDWARE,
                                  settings.Has(d3d_settings_c::kVerticalSync),
                                  settings.Has(d3d_settings_c::kWBuffer), true};
    if (!CheckDeviceCaps(caps, stencil, true, tweening, skinning, settings.maxBones, choice))
        return false;
    // Written back into the settings, so GetLightCount and the state cache see the count the
    // device can handle. The lowered value stays in force for a later Init of this renderer.
    settings.maxLights = choice.lights;
    vertexProcessing = choice.mode;

    D3DDISPLAYMODE mode;
    if (FAILED(direct3d->GetAdapterIdentifier(adapter, 0, &identifier)) ||
        FAILED(direct3d->GetAdapterDisplayMode(adapter, &mode)))
        return false;
    // The back buffer takes the desktop's current format, so there is no colour conversion to
    // arrange. Every later format check is made against this one value.
    const D3DFORMAT display = mode.Format;
    if (FAILED(direct3d->CheckDeviceFormat(adapter, deviceType, display, D3DUSAGE_RENDERTARGET,
                                           D3DRTYPE_SURFACE, display)) ||
        FAILED(direct3d->CheckDeviceType(adapter, deviceType, display, display, _windowed)))
        return false;

    D3DFORMAT depth;
    if (!ChooseDepthFormat(display, depth) || !ChooseTextureFormats(display, choice.paletteAlpha))
        return false;

    // In a window, 0 makes Direct3D take the size from the client area, and the refresh rate below
    // has to be 0 as well. In full screen the values must name a real display mode, so they are
    // copied from the current one.
    presentParameters.BackBufferWidth = _windowed ? 0 : mode.Width;
    presentParameters.BackBufferHeight = _windowed ? 0 : mode.Height;
    presentParameters.BackBufferFormat = display;
    presentParameters.BackBufferCount = 1;
    presentParameters.MultiSampleType = ChooseMultisampleType(display, depth, _windowed);
    presentParameters.MultiSampleQuality = 0;
    // Direct3D 9 allows multisampling only with the discard swap effect. The back buffer's content
    // is undefined after Present, so each frame has to be drawn anew.
    presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.hDeviceWindow = _window;
    presentParameters.Windowed = _windowed;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = depth;
    presentParameters.Flags = 0;
    presentParameters.FullScreen_RefreshRateInHz = _windowed ? 0 : mode.RefreshRate;
    presentParameters.PresentationInterval =
        choice.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    // Indexed by vertexProcessing, so the order of these flags must match the values of the
    // D3D_VP_ modes.
    static constexpr DWORD kBehaviour[] = {D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                           D3DCREATE_MIXED_VERTEXPROCESSING,
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING};
    if (FAILED(direct3d->CreateDevice(adapter, deviceType, _window, kBehaviour[vertexProcessing],
                                      &presentParameters, &device)))
    {
        // Keeps the pointer null after a failure, so the release in Init has nothing to free.
        device = nullptr;
        return false;
    }

    backBufferBits = GetFormatBits(display);
    depthBits = GetFormatBits(depth);

    // Turns the signed setting into the level the state cache takes: 0 with filtering off,
    // otherwise 1 for a negative setting, 2 for zero and 4 for a positive one.
    std::uint32_t filterLevel = 0;
    if (settings.Has(d3d_settings_c::kFiltering))
        filterLevel = settings.GetFilterLevel() < 0 ? 1 : settings.GetFilterLevel() > 0 ? 4 : 2;

    // The state cache must exist before the device resources are made. A false from here on leaves
    // a live device behind, which Init releases.
    if (!stateCache.Create(device, vertexProcessing, tweening, skinning, settings.maxBones,
                           settings.maxLights, choice.wbuffer, stencil, filterLevel))
        return false;
    if (!CreateDeviceResources(display))
        return false;

    // P8 textures hold only indices, so grey and alpha-only images show the right values only once
    // this palette is set. With other formats in both slots no palette is needed.
    if (formats[TEXTURE_SLOT_GREY] == D3DFMT_P8 || formats[TEXTURE_SLOT_ALPHA_ONLY] == D3DFMT_P8)
        SetGreyPalette();
    return true;
}

void d3d_renderer_c::SetGreyPalette()
{
    // One palette serves both slots. Index 128 becomes red, green and blue 128, with alpha 128
    // when alpha-only textures use P8 and alpha 0 otherwise.
    const bool alpha = formats[TEXTURE_SLOT_ALPHA_ONLY] == D3DFMT_P8;
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i)
    {
        const auto value = static_cast<BYTE>(i);
        entries[i] = {value, value, value, alpha ? value : BYTE(0)};
    }
    device->SetPaletteEntries(0, entries);
    device->SetCurrentTexturePalette(0);
}

// ---- Frame ---------------------------------------------------------------------------------------

void d3d_renderer_c::Present()
{
    // Does nothing while a frame is open, as Direct3D does not allow Present between BeginScene
    // and EndScene, or when there is no device.
    if (frameOpen || !device)
        return;
    // Only a lost device is reported, as an exception; the other results of Present are ignored.
    if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        throw d3d_error_c("Direct3D device lost!");
}

bool d3d_renderer_c::GetAdapterInfo(string_c& _driver, string_c& _description, string_c& _version)
{
    D3DADAPTER_IDENTIFIER9 info;
    if (direct3d)
    {
        // CreateDevice stored this record, so with a Direct3D object present the adapter is not
        // queried again.
        info = identifier;
    }
    else
    {
        IDirect3D9* temporary = Direct3DCreate9(kSdkVersion);
        if (!temporary)
            return false;
        const HRESULT result = temporary->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &info);
        // Released before the result is tested, so the temporary object is freed on failure too.
        temporary->Release();
        if (FAILED(result))
            return false;
    }
    _driver = info.Driver;
    _description = info.Description;
    // The 64-bit version packs four 16-bit numbers, highest first. For 6.14.10.4523, high is
    // 0x0006000E and low is 0x000A11AB, and each splits into its upper and lower 16 bits. Working
    // on unsigned values keeps the shifts free of sign extension.
    const auto version = static_cast<std::uint64_t>(info.DriverVersion.QuadPart);
    const auto high = static_cast<std::uint32_t>(version >> 32);
    const auto low = static_cast<std::uint32_t>(version);
    _version = string_c::Format("%d.%d.%d.%d", static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF),
                                static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
    return true;
}

// ---- Full-screen renderer ------------------------------------------------------------------------

bool d3d_fullscreen_renderer_c::BuildDisplayMode(const std::uint32_t _mode[4], DEVMODEA& _devmode)
{
    // A zero in any of these means that the display should be left as it is. False is therefore
    // not an error: the constructor just skips the switch.
    if (_mode[0] == 0 || _mode[1] == 0 || _mode[2] == 0)
        return false;
    std::memset(&_devmode, 0, sizeof(_devmode));
    _devmode.dmSize = 156;
    _devmode.dmBitsPerPel = _mode[2];
    _devmode.dmPelsWidth = _mode[0];
    _devmode.dmPelsHeight = _mode[1];
    _devmode.dmDisplayFrequency = _mode[3];
    // Windows reads only the fields named here. A refresh rate of 0 is left out of the flags, so
    // the driver chooses: 1024 x 768 x 16 at 0 sets the first three flags only.
    _devmode.dmFields =
        DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | (_mode[3] > 0 ? DM_DISPLAYFREQUENCY : 0);
    return true;
}

d3d_fullscreen_renderer_c::d3d_fullscreen_renderer_c(HWND _window, const d3d_settings_c& _settings,
                                                     const std::uint32_t _mode[4])
    : d3d_renderer_c(_settings), width(_mode[0]), height(_mode[1]), bitsPerPixel(_mode[2])
{
    DEVMODEA devmode;
    // The mode is switched only if a record could be built. On failure there is nothing to
    // restore, and the base class destructor still runs because the base part is already complete.
    if (BuildDisplayMode(_mode, devmode) &&
        ChangeDisplaySettingsA(&devmode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
        throw d3d_error_c("Could not change display mode!");
    // Must follow the mode switch: Init reads the screen size, and CreateDevice the display format
    // and refresh rate, from the mode that is current at that moment.
    if (!Init(_window, false))
    {
        // The destructor does not run for an object whose constructor throws: the display goes
        // back here.
        Teardown();
        RestoreDisplayMode();
        throw d3d_error_c("Could not create Direct3D device!");
    }
}

d3d_fullscreen_renderer_c::~d3d_fullscreen_renderer_c()
{
    // Called here although the base destructor calls it too: the full-screen device has to be gone
    // before the display mode changes, and the base destructor runs only after this body. The
    // second call then finds nothing left to release.
    Teardown();
    RestoreDisplayMode();
}

void d3d_fullscreen_renderer_c::RestoreDisplayMode()
{
    // The same test as in BuildDisplayMode, so the display is reset only if this object asked for
    // a mode of its own. A null mode with no flags makes Windows return to the mode stored in the
    // registry.
    if (width != 0 && height != 0 && bitsPerPixel != 0)
        ChangeDisplaySettingsA(nullptr, 0);
}
