/*
 * Creates renderers on a recording Direct3D 9 object and checks what they chose and what they
 * asked of it. A test shapes the device through the fixture's d3d (caps, format support, display
 * mode, scripted results), then runs Init or constructs a full-screen renderer, because the
 * choices are made there. It then reads the renderer's getters, the recorded calls or the number
 * of live devices. Renderers sit in inner blocks where a later step needs the earlier one gone.
 * Init reports failure by returning false, while the full-screen renderer throws from its
 * constructor.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/d3d9_recording.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/tests/caps_profile.h"
#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
// The game's settings (vsync off, no DXT preference, skinning with 20 bones) with a stencil buffer.
d3d_settings_c GameSettings()
{
    d3d_settings_c settings;
    // The masked bits are cleared before the two flags are set, and the other default flags stay
    // as the constructor of the settings left them.
    settings.flags = (settings.flags & ~0x41u) | d3d_settings_c::kSkinning | d3d_settings_c::kStencil;
    settings.maxBones = 20;
    return settings;
}

// A mode whose width is 0 leaves the display as it is, so renderers made with this one take the
// size of the current desktop.
const std::uint32_t kKeepDisplay[4] = {0, 0, 0, 0};

using D3dRenderer = renderer_test_c;

TEST_F(D3dRenderer, InitChoosesFormatsAndCreatesTheDevice)
{
    d3d_renderer_c renderer(GameSettings());
    ASSERT_TRUE(renderer.Init(nullptr, false));
    ASSERT_NE(renderer.GetDevice(), nullptr);
    EXPECT_EQ(renderer.GetVertexProcessing(), D3D_VP_HARDWARE);
    EXPECT_EQ(d3d->LastDevice()->GetBehaviour(), D3DCREATE_HARDWARE_VERTEXPROCESSING);

    const D3DPRESENT_PARAMETERS& parameters = renderer.GetPresentParameters();
    EXPECT_EQ(parameters.BackBufferWidth, d3d->displayMode.Width);
    EXPECT_EQ(parameters.BackBufferHeight, d3d->displayMode.Height);
    EXPECT_EQ(parameters.BackBufferFormat, d3d->displayMode.Format);
    EXPECT_EQ(parameters.BackBufferCount, 1u);
    EXPECT_EQ(parameters.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_FALSE(parameters.Windowed);
    EXPECT_TRUE(parameters.EnableAutoDepthStencil);
    EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D24S8);
    // With a zero mode and no window the refresh rate comes from the adapter's display mode. The
    // immediate interval below follows from vsync being off in the settings.
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, d3d->displayMode.RefreshRate);
    EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(renderer.GetDepthBits().depth, 24u);
    EXPECT_EQ(renderer.GetDepthBits().stencil, 8u);
    // Colour counts red, green and blue alone: 8 + 8 + 8 = 24. The other 8 bits of a 32-bit pixel
    // are left out, while R5G6B5 gives 5 + 6 + 5 = 16 in the depth format test.
    EXPECT_EQ(renderer.GetBackBufferBits().colour, 24u);
    EXPECT_EQ(renderer.GetScreenWidth(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(renderer.GetScreenHeight(), GetSystemMetrics(SM_CYSCREEN));
}

// The device the game runs on: the OpenGL device's own profile, untouched.
TEST_F(D3dRenderer, TheOpenGlProfileGetsAHardwareDeviceWithStencilAndNoWBuffer)
{
    // This overwrites the fixture's caps, so it has to come before the renderer is constructed and
    // reads them.
    d3d9_profile::GetCaps(&d3d->caps);
    d3d_fullscreen_renderer_c renderer(nullptr, GameSettings(), kKeepDisplay);
    EXPECT_EQ(renderer.GetVertexProcessing(), D3D_VP_HARDWARE);
    EXPECT_EQ(renderer.GetPresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_COLOUR_DXT), D3DFMT_UNKNOWN);
    EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_ALPHA_32), D3DFMT_A8R8G8B8);
    // Without a W-buffer a depth test enables the ordinary depth buffer.
    d3d->ClearCalls();
    // The log was emptied after construction, so front() is the first state this call sets and not
    // one left from setting up the device.
    renderer.GetStateCache().SetDepthState(true, true, D3DCMP_LESSEQUAL);
    EXPECT_EQ(d3d->RenderStates().front(), (std::pair<DWORD, DWORD>{D3DRS_ZENABLE, D3DZB_TRUE}));
}

TEST_F(D3dRenderer, TextureFormatsTakeTheFirstSupportedCandidate)
{
    // Each refused format is followed by an accepted one for the same slot, which shows the search
    // moving on: R8G8B8 to X8R8G8B8, R5G6B5 to X1R5G5B5, DXT5 to DXT3. V8U8 is refused with no
    // replacement.
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, false);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, true);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, false);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, true);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, false);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_DXT3, true);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, false);
    d3d_renderer_c renderer(GameSettings());
    ASSERT_TRUE(renderer.Init(nullptr, false));
    EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_COLOUR_32), D3DFMT_X8R8G8B8);
    EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_COLOUR_16), D3DFMT_X1R5G5B5);
    EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_ALPHA_DXT), D3DFMT_DXT3);
    // A missing bump format is no failure: Init returned true above and the slot holds
    // D3DFMT_UNKNOWN, which callers must be ready to meet.
    EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_BUMP), D3DFMT_UNKNOWN);
}

TEST_F(D3dRenderer, InitFailsWithoutColourOrAlphaFormats)
{
    // The first pass withdraws every opaque candidate listed, the second every alpha candidate.
    // Losing either group must be enough to make Init fail, even though the other group is
    // untouched.
    for (const bool colour : {true, false})
    {
        SCOPED_TRACE(colour);
        // A separate Direct3D object takes the refusals, so those of the first pass do not carry
        // over into the second or into the fixture's d3d.
        d3d9_recording_c* local = CreateRecordingDirect3D9();
        local->caps = FullCaps();
        InstallRecordingDirect3D9(local);
        const D3DFORMAT colours[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,
                                     D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8};
        const D3DFORMAT alphas[] = {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R3G3B2, D3DFMT_A8R8G8B8,
                                    D3DFMT_A8B8G8R8};
        if (colour)
            for (const D3DFORMAT format : colours)
                local->SetFormatSupport(0, D3DRTYPE_TEXTURE, format, false);
        else
            for (const D3DFORMAT format : alphas)
                local->SetFormatSupport(0, D3DRTYPE_TEXTURE, format, false);
        {
            // The block ends the renderer's life before the live devices are counted and the
            // Direct3D object it used is released.
            d3d_renderer_c renderer(GameSettings());
            EXPECT_FALSE(renderer.Init(nullptr, false));
            EXPECT_EQ(renderer.GetDevice(), nullptr);
        }
        // The fixture's object is installed again before the local one is released, so that later
        // code does not create its renderers on an object that is gone.
        InstallRecordingDirect3D9(d3d);
        EXPECT_EQ(local->LiveDevices(), 0);
        local->Release();
    }
}

TEST_F(D3dRenderer, DepthFormatFollowsTheDisplayDepthWithoutStencil)
{
    d3d->displayMode.Format = D3DFMT_R5G6B5;
    d3d->SetFormatSupport(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, true);
    d3d->SetDeviceTypeSupport(true);
    // The profile answers for a 32-bit desktop; a 16-bit one gets these.
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, true);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, true);
    for (const D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32})
    {
        d3d->SetFormatSupport(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth, true);
        d3d->SetDepthStencilMatch(depth, true);
    }
    d3d_settings_c settings = GameSettings();
    // With the stencil flag set D24S8 was chosen; without it the depth format depends on the bits
    // of the display format, as the three renderers below show.
    settings.flags &= ~d3d_settings_c::kStencil;
    {
        d3d_renderer_c renderer(settings);
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetPresentParameters().AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(renderer.GetBackBufferBits().colour, 16u);
    }
    // D16 is still a supported surface format but no longer matches the colour format. The choice
    // must then move on to D24X8, so both questions have to be asked of the device.
    d3d->SetDepthStencilMatch(D3DFMT_D16, false);
    {
        d3d_renderer_c renderer(settings);
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetPresentParameters().AutoDepthStencilFormat, D3DFMT_D24X8);
    }
    // Now the desktop has 32 bits and D32 is withdrawn as a depth surface, so the fallback is
    // again D24X8. The D16 mismatch from above still stands.
    d3d->displayMode.Format = D3DFMT_X8R8G8B8;
    d3d->SetFormatSupport(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, false);
    {
        d3d_renderer_c renderer(settings);
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetPresentParameters().AutoDepthStencilFormat, D3DFMT_D24X8);
    }
}

TEST_F(D3dRenderer, MultisamplingTakesTheBestSupportedCount)
{
    d3d_settings_c settings = GameSettings();
    settings.flags |= d3d_settings_c::kMultisampling | 0x100000;
    // With 4 samples refused and 3 accepted the search must step down to 3 and not give up
    // multisampling altogether.
    d3d->SetMultiSampleSupport(D3DMULTISAMPLE_4_SAMPLES, false);
    d3d->SetMultiSampleSupport(D3DMULTISAMPLE_3_SAMPLES, true);
    {
        d3d_renderer_c renderer(settings);
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_3_SAMPLES);
    }
    // Just the multisampling flag is cleared. The other bit added above stays set, and the result
    // shows that it does not turn multisampling on by itself.
    settings.flags &= ~d3d_settings_c::kMultisampling;
    {
        d3d_renderer_c renderer(settings);
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_NONE);
    }
}

TEST_F(D3dRenderer, LightCountIsLoweredToTheDeviceOnlyInHardwareProcessing)
{
    // In hardware processing the device's limit of 2 is below the 4 lights of the settings, so 2
    // wins.
    d3d->caps.MaxActiveLights = 2;
    {
        d3d_renderer_c renderer(GameSettings());
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetLightCount(), 2u);
    }
    // Taking away both the vertex shader version and the vertex processing caps leaves software
    // processing. MaxActiveLights is still 2 here, yet the count stays 4, because the limit is not
    // applied in that mode.
    d3d->caps.VertexShaderVersion = 0;
    d3d->caps.VertexProcessingCaps = 0;
    {
        d3d_renderer_c renderer(GameSettings());
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetVertexProcessing(), D3D_VP_SOFTWARE);
        EXPECT_EQ(d3d->LastDevice()->GetBehaviour(), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        EXPECT_EQ(renderer.GetLightCount(), 4u);
    }
}

TEST_F(D3dRenderer, GreyPaletteForPalettedLightMapsAndAlphaMaps)
{
    // Without L8 and A8 the grey and alpha-only slots both fall back to P8, whose indices mean
    // nothing until a palette is set.
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_L8, false);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_A8, false);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_P8, true);
    {
        d3d_renderer_c renderer(GameSettings());
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_GREY), D3DFMT_P8);
        EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_ALPHA_ONLY), D3DFMT_P8);
        // One palette serves both slots, so exactly one upload is expected although two formats
        // use it.
        ASSERT_EQ(d3d->CallsNamed("SetPaletteEntries").size(), 1u);
        EXPECT_EQ(d3d->CallsNamed("SetCurrentTexturePalette").size(), 1u);
    }
    // Without palette alpha the alpha maps get no format.
    d3d->caps.TextureCaps &= ~D3DPTEXTURECAPS_ALPHAPALETTE;
    d3d->ClearCalls();
    {
        d3d_renderer_c renderer(GameSettings());
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_GREY), D3DFMT_P8);
        EXPECT_EQ(renderer.GetTextureFormat(TEXTURE_SLOT_ALPHA_ONLY), D3DFMT_UNKNOWN);
        EXPECT_EQ(d3d->CallsNamed("SetPaletteEntries").size(), 1u);
    }
    // With L8 back the grey slot needs no palette. A8 is still refused and palette alpha is still
    // off, so the alpha-only slot does not ask for one either.
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_L8, true);
    d3d->ClearCalls();
    {
        d3d_renderer_c renderer(GameSettings());
        ASSERT_TRUE(renderer.Init(nullptr, false));
        EXPECT_TRUE(d3d->CallsNamed("SetPaletteEntries").empty());
    }
}

TEST_F(D3dRenderer, FailuresReleaseTheDeviceAndTheDirect3DObject)
{
    // The vertex declaration is made after the device exists, so its failure exercises the path
    // where Init has to release a device it already holds.
    d3d->ScriptResult("CreateVertexDeclaration", D3DERR_OUTOFVIDEOMEMORY);
    d3d_renderer_c renderer(GameSettings());
    EXPECT_FALSE(renderer.Init(nullptr, false));
    EXPECT_EQ(renderer.GetDevice(), nullptr);
    EXPECT_EQ(d3d->LiveDevices(), 0);

    // The same renderer is tried again after the failure, this time stopping before there is a
    // device at all.
    d3d->ScriptResult("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(renderer.Init(nullptr, false));
}

TEST_F(D3dRenderer, StencilWithoutIncrementFailsTheFullScreenRenderer)
{
    // The settings ask for a stencil buffer, and the device can no longer increment in it. The
    // constructor has no result to return, so the failure must arrive as an exception.
    d3d->caps.StencilCaps &= ~D3DSTENCILCAPS_INCR;
    try
    {
        d3d_fullscreen_renderer_c renderer(nullptr, GameSettings(), kKeepDisplay);
        FAIL() << "no exception";
    }
    catch (const d3d_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Could not create Direct3D device!");
    }
}

TEST_F(D3dRenderer, TheDisplayModeIsSetForTheRendererAndRestoredAfterIt)
{
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    const std::uint32_t mode[4] = {640, 480, 32, 0};
    {
        d3d_fullscreen_renderer_c renderer(nullptr, GameSettings(), mode);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
        EXPECT_EQ(renderer.GetScreenWidth(), 640);
        EXPECT_EQ(renderer.GetScreenHeight(), 480);
    }
    // The inner block has ended, so the destructor has already put the desktop width back.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);

    // A renderer that cannot be made puts the display back before it throws.
    d3d->caps.StencilCaps &= ~D3DSTENCILCAPS_DECR;
    // C++ runs no destructor for an object whose constructor throws, so the constructor itself
    // must restore the mode on this path.
    EXPECT_THROW(d3d_fullscreen_renderer_c(nullptr, GameSettings(), mode), d3d_error_c);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
}

TEST_F(D3dRenderer, AModeWithoutAWidthLeavesTheDisplayAlone)
{
    // A mode someone else set stays through the renderer's life and after it.
    DEVMODEA other;
    const std::uint32_t otherMode[4] = {800, 600, 32, 0};
    ASSERT_TRUE(d3d_fullscreen_renderer_c::BuildDisplayMode(otherMode, other));
    ASSERT_EQ(ChangeDisplaySettingsA(&other, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    // The zero width decides alone: the height of 480 is not applied either.
    const std::uint32_t noWidth[4] = {0, 480, 32, 0};
    {
        d3d_fullscreen_renderer_c renderer(nullptr, GameSettings(), noWidth);
        EXPECT_EQ(renderer.GetScreenWidth(), 800);
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    // A null mode returns Windows to the mode stored in the registry. Without this the tests that
    // follow would start at 800 x 600.
    ChangeDisplaySettingsA(nullptr, 0);
}

TEST_F(D3dRenderer, PresentThrowsOnlyForALostDevice)
{
    d3d_fullscreen_renderer_c renderer(nullptr, GameSettings(), kKeepDisplay);
    renderer.Present();
    EXPECT_EQ(d3d->CallsNamed("Present").size(), 1u);

    // Errors other than a lost device are swallowed by Present, so a caller gets no sign of them.
    d3d->ScriptResult("Present", D3DERR_DRIVERINTERNALERROR);
    EXPECT_NO_THROW(renderer.Present());

    d3d->ScriptResult("Present", D3DERR_DEVICELOST);
    try
    {
        renderer.Present();
        FAIL() << "no exception";
    }
    catch (const d3d_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Direct3D device lost!");
    }
}

TEST_F(D3dRenderer, AdapterInfoWithAndWithoutADevice)
{
    d3d_renderer_c renderer(GameSettings());
    string_c driver, description, version;
    // No Init has run yet, so this covers the path that has no device to take the identifier from.
    ASSERT_TRUE(renderer.GetAdapterInfo(driver, description, version));
    EXPECT_STREQ(version.c_str(), "6.14.10.4523");
    EXPECT_STREQ(driver.c_str(), "recording");
    EXPECT_STREQ(description.c_str(), "Recording device");

    ASSERT_TRUE(renderer.Init(nullptr, false));
    // The version is four 16-bit words read from the highest down: 0x0001, 0x0002, 0x0003, 0x0004
    // become 1.2.3.4.
    d3d->identifier.DriverVersion.QuadPart = 0x0001000200030004LL;
    // Emptied so that the string from the first query cannot satisfy the check below.
    version = "";
    ASSERT_TRUE(renderer.GetAdapterInfo(driver, description, version));
    // The identifier was read when the device was made.
    EXPECT_STREQ(version.c_str(), "6.14.10.4523");

    // A renderer without a device asks the adapter anew and so sees the changed version, while the
    // first one still reports its stored identifier.
    d3d_renderer_c fresh(GameSettings());
    ASSERT_TRUE(fresh.GetAdapterInfo(driver, description, version));
    EXPECT_STREQ(version.c_str(), "1.2.3.4");

    d3d->ScriptResult("GetAdapterIdentifier", D3DERR_INVALIDCALL);
    EXPECT_FALSE(fresh.GetAdapterInfo(driver, description, version));
    d3d->ScriptResult("Direct3DCreate9", E_FAIL);
    EXPECT_FALSE(fresh.GetAdapterInfo(driver, description, version));
}

TEST_F(D3dRenderer, TeardownLeavesNoDeviceAndInitCanRunAgain)
{
    d3d_renderer_c renderer(GameSettings());
    ASSERT_TRUE(renderer.Init(nullptr, false));
    // A second Init has to give up the first device before or while making the new one; a leak
    // would show as two live devices.
    ASSERT_TRUE(renderer.Init(nullptr, false));
    EXPECT_EQ(d3d->LiveDevices(), 1);
}
} // namespace
