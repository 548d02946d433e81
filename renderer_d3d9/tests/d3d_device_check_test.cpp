/*
 * Feeds capability records and plain settings to the renderer's selection functions and compares
 * the answers with tables, creating no device. The capability tests start from FullCaps, edit
 * single fields and hand the record to CheckDeviceCaps or to d3d_caps_c::Set. CheckDeviceCaps
 * takes a choice that holds the wishes and changes it to what the device allows, so a choice is
 * built anew before each call. A d3d_caps_c answers for the record and mode of its last Set, which
 * is why Set follows every edit. The tests share no state and can run in any order.
 */
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "renderer_d3d9/d3d_caps.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/tests/caps_profile.h"

namespace
{
// ---- Device check ------------------------------------------------------------------------------

struct check_case_c
{
    // Shown by the trace when the row fails, so it has to tell the rows apart.
    const char* name;
    // Edits the row's own copy of FullCaps; what it leaves alone keeps the full profile's value.
    std::function<void(D3DCAPS9&)> change;
    // From here to vsync the fields are what the caller asks for; bones matters to the rows that
    // ask for skinning.
    bool stencil;
    bool tweening;
    bool skinning;
    std::uint32_t bones;
    bool vsync;
    // Expected:
    bool ok;
    // Compared only when ok is true, as are lights and vsyncAfter; rows that expect a refusal fill
    // them with 0 and false.
    std::int32_t mode;
    std::uint32_t lights;
    // The check can turn the vsync wish either way: on when the device lacks the immediate
    // interval, off when it lacks interval one.
    bool vsyncAfter;
};

// The edit of the row that tests the full profile as it stands.
void Nothing(D3DCAPS9&) {}

// Covers three outcomes: a refusal, a fall from hardware to mixed or software vertex processing,
// and a corrected light count or vsync flag. Several rows come in pairs that differ in one wish,
// to show that a missing capability counts only when the feature is asked for.
TEST(D3dDeviceCheck, ChoicesOverCapsProfiles)
{
    // The values are positional, in the order of the struct's fields. The palette rows mark a
    // boundary: an index limit of 37 holds 18 bones (2 x 18 + 1), too few for 20, so the mode
    // becomes mixed; 41 holds exactly 20 (2 x 20 + 1) and hardware stays.
    const check_case_c cases[] = {
        {"full device", Nothing, true, true, true, 20, true, true, D3D_VP_HARDWARE, 4, true},
        {"no immediate, vsync wanted", [](D3DCAPS9& c) { c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE; },
         false, false, false, 0, true, false, 0, 0, false},
        {"no immediate, vsync not wanted: forced on",
         [](D3DCAPS9& c) { c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE; }, false, false, false, 0,
         false, true, D3D_VP_HARDWARE, 4, true},
        {"no interval one, vsync wanted: dropped",
         [](D3DCAPS9& c) { c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE; }, false, false, false, 0,
         true, true, D3D_VP_HARDWARE, 4, false},
        {"no interval one, vsync not wanted",
         [](D3DCAPS9& c) { c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE; }, false, false, false, 0,
         false, false, 0, 0, false},
        {"stencil without incr", [](D3DCAPS9& c) { c.StencilCaps &= ~D3DSTENCILCAPS_INCR; }, true, false,
         false, 0, false, false, 0, 0, false},
        {"stencil without decr", [](D3DCAPS9& c) { c.StencilCaps &= ~D3DSTENCILCAPS_DECR; }, true, false,
         false, 0, false, false, 0, 0, false},
        {"no incr or decr, stencil not wanted",
         [](D3DCAPS9& c) { c.StencilCaps &= ~(D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR); }, false, false,
         false, 0, false, true, D3D_VP_HARDWARE, 4, false},
        {"two active lights, hardware", [](D3DCAPS9& c) { c.MaxActiveLights = 2; }, false, false, false, 0,
         false, true, D3D_VP_HARDWARE, 2, false},
        {"two active lights, mixed",
         [](D3DCAPS9& c)
         {
             // Vertex programs 1.0 turn hardware into mixed, yet the device's limit of two lights
             // still cuts the four asked for.
             c.MaxActiveLights = 2;
             c.VertexShaderVersion = D3DVS_VERSION(1, 0);
         },
         false, false, false, 0, false, true, D3D_VP_MIXED, 2, false},
        {"two active lights, software",
         [](D3DCAPS9& c)
         {
             // In software mode the device's light limit no longer applies, so the four lights
             // stay although the record allows two.
             c.MaxActiveLights = 2;
             c.VertexShaderVersion = 0;
             c.VertexProcessingCaps &= ~D3DVTXPCAPS_TEXGEN;
         },
         false, false, false, 0, false, true, D3D_VP_SOFTWARE, 4, false},
        {"tweening on one stream", [](D3DCAPS9& c) { c.MaxStreams = 1; }, false, true, false, 0, false, true,
         D3D_VP_MIXED, 4, false},
        {"tweening without the tweening cap",
         [](D3DCAPS9& c) { c.VertexProcessingCaps &= ~D3DVTXPCAPS_TWEENING; }, false, true, false, 0, false,
         true, D3D_VP_MIXED, 4, false},
        {"no tweening cap, tweening not wanted",
         [](D3DCAPS9& c) { c.VertexProcessingCaps &= ~D3DVTXPCAPS_TWEENING; }, false, false, false, 0, false,
         true, D3D_VP_HARDWARE, 4, false},
        {"skinning with two blend matrices", [](D3DCAPS9& c) { c.MaxVertexBlendMatrices = 2; }, false, false,
         true, 20, false, true, D3D_VP_MIXED, 4, false},
        {"skinning without UBYTE4", [](D3DCAPS9& c) { c.DeclTypes = 0; }, false, false, true, 20, false, true,
         D3D_VP_MIXED, 4, false},
        {"skinning, palette of 18 bones for 20", [](D3DCAPS9& c) { c.MaxVertexBlendMatrixIndex = 37; }, false,
         false, true, 20, false, true, D3D_VP_MIXED, 4, false},
        {"skinning, palette of 20 bones for 20", [](D3DCAPS9& c) { c.MaxVertexBlendMatrixIndex = 41; }, false,
         false, true, 20, false, true, D3D_VP_HARDWARE, 4, false},
        {"vertex programs 1.0", [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(1, 0); }, false,
         false, false, 0, false, true, D3D_VP_MIXED, 4, false},
        {"mixed without texture generation",
         [](D3DCAPS9& c)
         {
             // One stream is too few for tweening in hardware, which leads to mixed; mixed in turn
             // needs texture generation, so the result is software. A later row clears the same
             // texture generation bit alone and keeps hardware.
             c.MaxStreams = 1;
             c.VertexProcessingCaps &= ~D3DVTXPCAPS_TEXGEN;
         },
         false, true, false, 0, false, true, D3D_VP_SOFTWARE, 4, false},
        {"mixed without streams", [](D3DCAPS9& c) { c.MaxStreams = 0; }, false, true, false, 0, false, true,
         D3D_VP_SOFTWARE, 4, false},
        {"hardware keeps its mode without texture generation",
         [](D3DCAPS9& c) { c.VertexProcessingCaps &= ~D3DVTXPCAPS_TEXGEN; }, false, false, false, 0, false,
         true, D3D_VP_HARDWARE, 4, false},
        {"no FVF caps", [](D3DCAPS9& c) { c.FVFCaps = 0; }, false, false, false, 0, false, false, 0, 0,
         false},
        {"no blend stages", [](D3DCAPS9& c) { c.MaxTextureBlendStages = 0; }, false, false, false, 0, false,
         false, 0, 0, false},
        {"no simultaneous textures", [](D3DCAPS9& c) { c.MaxSimultaneousTextures = 0; }, false, false, false,
         0, false, false, 0, 0, false},
    };
    for (const check_case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new record for each row, so that no edit carries over to the next.
        D3DCAPS9 caps = FullCaps();
        test.change(caps);
        // Starts from four lights and hardware processing, the best result the table expects; the
        // rows show how far the check lowers them.
        d3d_device_choice_c choice = {4, D3D_VP_HARDWARE, test.vsync, true, true};
        const bool ok = d3d_renderer_c::CheckDeviceCaps(caps, test.stencil, true, test.tweening,
                                                        test.skinning, test.bones, choice);
        // A wrong verdict ends the whole test here, leaving the remaining rows unchecked, since
        // mode and lights would mean nothing after it.
        ASSERT_EQ(ok, test.ok);
        if (!ok)
            continue;
        EXPECT_EQ(choice.mode, test.mode);
        EXPECT_EQ(choice.lights, test.lights);
        EXPECT_EQ(choice.vsync, test.vsyncAfter);
    }
}

// Taking away any one required capability bit fails the check.
TEST(D3dDeviceCheck, EveryRequiredCapabilityIsRequired)
{
    // A pointer to member names the field, so one loop can clear bits in any DWORD field of the
    // record.
    struct required_c
    {
        DWORD D3DCAPS9::*field;
        DWORD bits;
    };
    const required_c required[] = {
        {&D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCCW},
        {&D3DCAPS9::RasterCaps, D3DPRASTERCAPS_FOGVERTEX},
        {&D3DCAPS9::ZCmpCaps, D3DPCMPCAPS_LESSEQUAL | D3DPCMPCAPS_ALWAYS},
        {&D3DCAPS9::SrcBlendCaps, D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA |
                                      D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTCOLOR},
        {&D3DCAPS9::DestBlendCaps,
         D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA},
        {&D3DCAPS9::AlphaCmpCaps, D3DPCMPCAPS_GREATEREQUAL},
        {&D3DCAPS9::ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                                   D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD},
        {&D3DCAPS9::TextureCaps,
         D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP},
        {&D3DCAPS9::TextureFilterCaps, D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                           D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR},
        {&D3DCAPS9::TextureAddressCaps, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP},
        {&D3DCAPS9::LineCaps, D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND},
        {&D3DCAPS9::StencilCaps,
         D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR},
        {&D3DCAPS9::TextureOpCaps, D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE |
                                       D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_ADD |
                                       D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                                       D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA},
    };
    for (std::size_t row = 0; row < std::size(required); ++row)
    {
        const required_c& entry = required[row];
        // Visits each of the 32 bits; shifting the top bit out gives 0 and ends the loop. The
        // TextureAddressCaps row, with wrap and clamp, thus makes two checks.
        for (DWORD bit = 1; bit != 0; bit <<= 1)
        {
            if (!(entry.bits & bit))
                continue;
            SCOPED_TRACE(testing::Message() << "row " << row << " bit 0x" << std::hex << bit);
            // Built again for every bit, so exactly one capability is missing and a refusal can
            // have no other cause.
            D3DCAPS9 caps = FullCaps();
            caps.*entry.field &= ~bit;
            d3d_device_choice_c choice = {4, D3D_VP_HARDWARE, false, false, false};
            // Stencil is asked for because the increment and decrement bits count only then: the
            // table above has a device without them pass when stencil is not wanted. EXPECT lets
            // the loop go on and report every bit that is not enforced.
            EXPECT_FALSE(d3d_renderer_c::CheckDeviceCaps(caps, true, true, false, false, 0, choice));
        }
    }
}

// Unlike the required bits, these two capabilities do not fail the check when missing; only the
// wish in the choice is taken back.
TEST(D3dDeviceCheck, WBufferAndPaletteAlphaStayOnlyWithTheirCaps)
{
    D3DCAPS9 caps = FullCaps();
    d3d_device_choice_c choice = {4, D3D_VP_HARDWARE, false, true, true};
    ASSERT_TRUE(d3d_renderer_c::CheckDeviceCaps(caps, false, true, false, false, 0, choice));
    EXPECT_TRUE(choice.wbuffer);
    EXPECT_TRUE(choice.paletteAlpha);

    caps.RasterCaps &= ~D3DPRASTERCAPS_WBUFFER;
    caps.TextureCaps &= ~D3DPTEXTURECAPS_ALPHAPALETTE;
    // Both wishes are set to true again, so a false afterwards must come from this second check.
    choice = {4, D3D_VP_HARDWARE, false, true, true};
    ASSERT_TRUE(d3d_renderer_c::CheckDeviceCaps(caps, false, true, false, false, 0, choice));
    EXPECT_FALSE(choice.wbuffer);
    EXPECT_FALSE(choice.paletteAlpha);
}

// ---- Depth formats, multisample lists, bit counts ----------------------------------------------

TEST(D3dDeviceChoice, DepthCandidatesFollowStencilPrecisionAndDisplay)
{
    // A negative precision asks for the 16-bit formats first and a positive one for the deeper
    // formats; 0 leaves it to the display.
    struct depth_case_c
    {
        bool stencil;
        std::int32_t precision;
        bool display16;
        D3DFORMAT expected[3];
    };
    // The -1 rows have a display that is not 16-bit and the +1 rows one that is, which proves that
    // an explicit precision wins over the display. With precision 0 a 16-bit display gives the -1
    // order and another display the +1 order.
    const depth_case_c cases[] = {
        {false, -1, false, {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}},
        {false, +1, true, {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}},
        {false, 0, true, {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}},
        {false, 0, false, {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}},
        {true, -1, false, {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4}},
        {true, +1, true, {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1}},
        {true, 0, true, {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4}},
        {true, 0, false, {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1}},
    };
    for (const depth_case_c& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.stencil << " " << test.precision << " " << test.display16);
        const D3DFORMAT* candidates =
            d3d_renderer_c::GetDepthCandidates(test.stencil, test.precision, test.display16);
        // The order is part of the result: each list must hold at least three entries, the
        // preferred format first.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(candidates[i], test.expected[i]) << i;
    }
}

// What counts is the size of the stored texel, not its colour bits: X1R5G5B5 has 15 colour bits
// and X4R4G4B4 has 12, yet both are 16-bit formats.
TEST(D3dDeviceChoice, SixteenBitDisplayFormats)
{
    for (const D3DFORMAT format :
         {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4})
        EXPECT_TRUE(d3d_renderer_c::Is16BitFormat(format)) << format;
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R3G3B2})
        EXPECT_FALSE(d3d_renderer_c::Is16BitFormat(format)) << format;
}

TEST(D3dDeviceChoice, MultisampleListsByLevel)
{
    auto list = [](std::int32_t _level)
    {
        std::vector<int> types;
        // The list has no length; D3DMULTISAMPLE_NONE must close it, or this loop would read past
        // its end.
        for (const D3DMULTISAMPLE_TYPE* type = d3d_renderer_c::GetMultisampleCandidates(_level);
             *type != D3DMULTISAMPLE_NONE; ++type)
            types.push_back(*type);
        return types;
    };
    // Each higher level puts one larger sample count in front and keeps the smaller ones as
    // fallbacks.
    EXPECT_EQ(list(-1), (std::vector<int>{2}));
    EXPECT_EQ(list(0), (std::vector<int>{3, 2}));
    EXPECT_EQ(list(1), (std::vector<int>{4, 3, 2}));
}

TEST(D3dDeviceChoice, FormatBits)
{
    struct bits_case_c
    {
        D3DFORMAT format;
        d3d_format_bits_c bits;
    };
    // The four numbers are colour, alpha, depth and stencil bits. Unused X bits are not counted,
    // so X8R8G8B8 gives 24 and D24X4S4 gives 24 and 4. L8 and DXT1 give zeros throughout.
    const bits_case_c cases[] = {
        {D3DFMT_R8G8B8, {24, 0, 0, 0}},   {D3DFMT_X8R8G8B8, {24, 0, 0, 0}},
        {D3DFMT_A8R8G8B8, {24, 8, 0, 0}}, {D3DFMT_R5G6B5, {16, 0, 0, 0}},
        {D3DFMT_X1R5G5B5, {15, 0, 0, 0}}, {D3DFMT_A1R5G5B5, {15, 1, 0, 0}},
        {D3DFMT_A4R4G4B4, {12, 4, 0, 0}}, {D3DFMT_X4R4G4B4, {12, 0, 0, 0}},
        {D3DFMT_R3G3B2, {8, 0, 0, 0}},    {D3DFMT_A8, {0, 8, 0, 0}},
        {D3DFMT_A8R3G3B2, {8, 8, 0, 0}},  {D3DFMT_A2B10G10R10, {30, 2, 0, 0}},
        {D3DFMT_D16, {0, 0, 16, 0}},      {D3DFMT_D16_LOCKABLE, {0, 0, 16, 0}},
        {D3DFMT_D32, {0, 0, 32, 0}},      {D3DFMT_D15S1, {0, 0, 15, 1}},
        {D3DFMT_D24S8, {0, 0, 24, 8}},    {D3DFMT_D24X8, {0, 0, 24, 0}},
        {D3DFMT_D24X4S4, {0, 0, 24, 4}},  {D3DFMT_L8, {0, 0, 0, 0}},
        {D3DFMT_DXT1, {0, 0, 0, 0}},
    };
    for (const bits_case_c& test : cases)
    {
        const d3d_format_bits_c bits = d3d_renderer_c::GetFormatBits(test.format);
        EXPECT_EQ(bits.colour, test.bits.colour) << test.format;
        EXPECT_EQ(bits.alpha, test.bits.alpha) << test.format;
        EXPECT_EQ(bits.depth, test.bits.depth) << test.format;
        EXPECT_EQ(bits.stencil, test.bits.stencil) << test.format;
    }
}

// ---- Caps queries and the report ----------------------------------------------------------------

TEST(D3dCaps, QueriesByModeAndCaps)
{
    d3d_caps_c caps;
    D3DCAPS9 record = FullCaps();
    caps.Set(record, D3D_VP_HARDWARE);
    EXPECT_EQ(caps.GetMaxAnisotropy(), 16u);
    EXPECT_EQ(caps.GetMaxAspectRatio(), 512u);
    // The limit is the record's MaxVertexIndex, although its MaxPrimitiveCount of 0xFFFFF is
    // smaller. In hardware mode the flag changes nothing.
    EXPECT_EQ(caps.GetMaxVertexCount(false), 0xFFFFFF);
    EXPECT_EQ(caps.GetMaxVertexCount(true), 0xFFFFFF);
    EXPECT_TRUE(caps.SupportsVertexShader(2, 0, false));
    EXPECT_FALSE(caps.SupportsVertexShader(3, 0, true));
    EXPECT_TRUE(caps.SupportsPixelShader(2, 0));
    EXPECT_FALSE(caps.SupportsPixelShader(3, 0));

    caps.Set(record, D3D_VP_MIXED);
    // In mixed mode the flag selects the software side, which reports -1 for no limit; without it
    // the device's limit holds.
    EXPECT_EQ(caps.GetMaxVertexCount(true), -1);
    EXPECT_EQ(caps.GetMaxVertexCount(false), 0xFFFFFF);
    // The software side goes up to vertex shader 3.0 and no further, whatever the device itself
    // offers.
    EXPECT_TRUE(caps.SupportsVertexShader(3, 0, true));
    EXPECT_FALSE(caps.SupportsVertexShader(3, 1, true));
    EXPECT_FALSE(caps.SupportsVertexShader(3, 0, false));

    caps.Set(record, D3D_VP_SOFTWARE);
    EXPECT_EQ(caps.GetMaxVertexCount(false), -1);
    EXPECT_TRUE(caps.SupportsVertexShader(3, 0, false));

    // With a MaxPrimitiveCount of 65535 even software mode has a limit, where the larger count
    // before gave -1.
    record.MaxPrimitiveCount = 65535;
    caps.Set(record, D3D_VP_SOFTWARE);
    EXPECT_EQ(caps.GetMaxVertexCount(false), 65535);

    // Only the capability bit is cleared, so the degree of 1 follows from the bit and not from a
    // changed MaxAnisotropy.
    record.RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    record.MaxTextureAspectRatio = 0;
    caps.Set(record, D3D_VP_HARDWARE);
    EXPECT_EQ(caps.GetMaxAnisotropy(), 1u);
    // An aspect ratio of 0 in the record sets no limit of its own; the answer is then 4096, the
    // texture width that the report test prints.
    EXPECT_EQ(caps.GetMaxAspectRatio(), 4096u);
    // Square-only textures override the aspect ratio field and force 1.
    record.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    caps.Set(record, D3D_VP_HARDWARE);
    EXPECT_EQ(caps.GetMaxAspectRatio(), 1u);
}

TEST(D3dCaps, SoftwareProcessingNeedsInMixedMode)
{
    // One record with too little for each feature serves all three modes, so the answers differ by
    // mode alone.
    D3DCAPS9 record = FullCaps();
    record.MaxStreams = 1;
    record.VertexShaderVersion = D3DVS_VERSION(1, 0);
    record.MaxVertexBlendMatrixIndex = 37; // 18 bones
    d3d_caps_c caps;

    caps.Set(record, D3D_VP_SOFTWARE);
    // Software mode answers true even when nothing is asked for, and hardware mode answers false
    // even when everything is.
    EXPECT_TRUE(caps.NeedsSoftwareProcessing(false, false, false, 0));
    caps.Set(record, D3D_VP_HARDWARE);
    EXPECT_FALSE(caps.NeedsSoftwareProcessing(true, true, true, 100));

    caps.Set(record, D3D_VP_MIXED);
    EXPECT_FALSE(caps.NeedsSoftwareProcessing(false, false, false, 0));
    EXPECT_TRUE(caps.NeedsSoftwareProcessing(false, true, false, 0));
    EXPECT_TRUE(caps.NeedsSoftwareProcessing(true, false, false, 0));
    // The bone count decides only at the palette's edge: 18 bones just fit the index limit of 37,
    // and one more needs software processing.
    EXPECT_FALSE(caps.NeedsSoftwareProcessing(false, false, true, 18));
    EXPECT_TRUE(caps.NeedsSoftwareProcessing(false, false, true, 19));
}

TEST(D3dCaps, ReportListsSizesStagesFilteringAndMode)
{
    d3d_caps_c caps;
    D3DCAPS9 record = FullCaps();
    // Without this bit the report has to print a filtering degree of 1.
    record.RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    caps.Set(record, D3D_VP_MIXED);
    std::ostringstream report;
    caps.Print(report);
    // The point size of 64.5 appears without its fraction, and the unequal width and height show
    // that each comes from its own field.
    EXPECT_EQ(report.str(), "Maximum Point Size: 64\n"
                            "Maximum Texture Size: 4096x2048\n"
                            "Maximum Texture Aspect Ratio: 512\n"
                            "Maximum Blending Stages: 8\n"
                            "Maximum Active Textures: 8\n"
                            "Maximum Texture Filtering Degree: 1\n"
                            "Mixed Vertex Processing\n");

    // A mode outside the known values, such as 3, adds no line.
    const std::pair<std::int32_t, const char*> modes[] = {
        {0, "Software Vertex Processing\n"}, {2, "Hardware Vertex Processing\n"}, {3, ""}};
    for (const auto& [mode, line] : modes)
    {
        caps.Set(record, mode);
        std::ostringstream text;
        caps.Print(text);
        // The expected end includes the degree line, so the mode line must follow it directly; for
        // mode 3 this proves that nothing comes after it.
        EXPECT_TRUE(text.str().ends_with(std::string("Degree: 1\n") + line)) << text.str();
    }
}

// ---- Display mode --------------------------------------------------------------------------------

TEST(D3dDisplayMode, RecordFieldsAndFrequency)
{
    DEVMODEA mode;
    // The order is width, height, bits per pixel and refresh rate.
    const std::uint32_t withRefresh[4] = {800, 600, 32, 75};
    ASSERT_TRUE(d3d_fullscreen_renderer_c::BuildDisplayMode(withRefresh, mode));
    EXPECT_EQ(mode.dmSize, 156);
    EXPECT_EQ(mode.dmFields, 0x5C0000u);
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(mode.dmPelsHeight, 600u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(mode.dmDisplayFrequency, 75u);

    const std::uint32_t withoutRefresh[4] = {800, 600, 32, 0};
    ASSERT_TRUE(d3d_fullscreen_renderer_c::BuildDisplayMode(withoutRefresh, mode));
    // The mask loses 0x400000, the display frequency flag, when the refresh rate is 0. The record
    // is the one used before, so the flag of the earlier call must not survive.
    EXPECT_EQ(mode.dmFields, 0x1C0000u);

    // Zeroes width, height and bits per pixel in turn, and each must be refused; only the refresh
    // rate may be 0.
    for (int zero = 0; zero < 3; ++zero)
    {
        std::uint32_t partial[4] = {800, 600, 32, 60};
        partial[zero] = 0;
        EXPECT_FALSE(d3d_fullscreen_renderer_c::BuildDisplayMode(partial, mode)) << zero;
    }
}
} // namespace
