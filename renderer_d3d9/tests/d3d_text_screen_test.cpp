// Fonts, text, the full-viewport passes, the debug drawings and the statistics on the recording
// device: the font record, the phases in which each draws, the states and constants it sends.
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "engine/bone.h"
#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/texture_map.h"
#include "renderer_d3d9/d3d_font.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/tests/font_height_support.h"
#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
using D3dTextScreen = renderer_test_c;

// The device's value of a render state (the cache sends only changes, so the log may not have it).
std::int64_t LastState(const d3d9_recording_c* _d3d, D3DRENDERSTATETYPE _state)
{
    // Reads the state back from the device itself, so a state set long before the last ClearCalls
    // is still seen. A failed read is reported and yields 0, because an ASSERT cannot be used in a
    // function that returns a value. Widening the DWORD to a signed 64-bit value lets callers
    // compare it with signed constants.
    DWORD value = 0;
    EXPECT_EQ(_d3d->LastDevice()->GetRenderState(_state, &value), D3D_OK);
    return value;
}

// Every call that draws.
std::size_t DrawCount(const d3d9_recording_c* _d3d)
{
    // Counts by the name's prefix, so DrawPrimitiveUP and DrawIndexedPrimitiveUP are both caught
    // without being listed. rfind with position 0 can match at the start of the name alone, so a
    // name with "Draw" further in does not count.
    std::size_t count = 0;
    for (const d3d9_call_c& call : _d3d->Calls())
        if (call.name.rfind("Draw", 0) == 0)
            ++count;
    return count;
}

font_def_c Definition(const char* _face, float _size)
{
    return font_def_c(_face, _size);
}

// MakeLogFont is called without a renderer or a device: the number of rows and the definition are
// its whole input, which is why this is a plain TEST and not one on the fixture.
TEST(D3dFontRecord, HeightFollowsTheScreenRowsAndTheFlagsTheDefinition)
{
    struct font_case_c
    {
        int lines;
        float size;
        LONG height;
    };
    // The finite heights fit -(size * rows / 512) cut toward zero: 12 * 768 / 512 = 18, 12 * 480 /
    // 512 = 11.25 gives 11, and 0.5 * 600 / 512 gives 0. Sizes too large for a LONG are held at
    // 65536 in either direction, so the conversion from float cannot overflow. The sign is the
    // opposite of the size's; GDI reads a negative height as a character height, without the
    // internal leading.
    for (const font_case_c& c :
         {font_case_c{768, 12.0f, -18}, font_case_c{480, 12.0f, -11}, font_case_c{1024, 10.0f, -20},
          font_case_c{600, 0.5f, 0}, font_case_c{768, 1e30f, -65536}, font_case_c{768, -1e30f, 65536}})
        EXPECT_EQ(d3d_font_c::MakeLogFont(c.lines, Definition("Arial", c.size)).lfHeight, c.height)
            << c.lines << " " << c.size;

    // The numbers are the Win32 values for a plain font: weight 400 is normal, character set 1 is
    // the default set, quality 3 is not antialiased, and width 0 leaves the width to the font
    // mapper.
    font_def_c plain = Definition("Arial", 12.0f);
    const LOGFONTA normal = d3d_font_c::MakeLogFont(768, plain);
    EXPECT_EQ(normal.lfWeight, 400);
    EXPECT_EQ(normal.lfItalic + normal.lfUnderline + normal.lfStrikeOut, 0);
    EXPECT_EQ(normal.lfCharSet, 1);
    EXPECT_EQ(normal.lfQuality, 3);
    EXPECT_EQ(normal.lfWidth, 0);
    EXPECT_STREQ(normal.lfFaceName, "Arial");

    // Setting all five switches together shows that each reaches its own field: bold raises the
    // weight to 700, and antialiasing moves the quality from 3 to 4.
    font_def_c styled = plain;
    styled.bold = styled.italic = styled.underline = styled.strikeout = styled.antialiasing = 1;
    const LOGFONTA all = d3d_font_c::MakeLogFont(768, styled);
    EXPECT_EQ(all.lfWeight, 700);
    EXPECT_EQ(all.lfItalic, 1);
    EXPECT_EQ(all.lfUnderline, 1);
    EXPECT_EQ(all.lfStrikeOut, 1);
    EXPECT_EQ(all.lfQuality, 4);

    // lfFaceName holds 32 characters with its terminator. The name of 36 characters must therefore
    // be cut to 31 and still end in a null; reading it into a std::string would run past the field
    // otherwise.
    const LOGFONTA cut =
        d3d_font_c::MakeLogFont(768, Definition("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 12.0f));
    EXPECT_EQ(std::string(cut.lfFaceName), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
}

TEST_F(D3dTextScreen, FontDefinitionsWithoutASizeAndFontsWithoutTheirAtlasAreRefused)
{
    d3d_renderer_c& r = Start();
    // NaN is in the list because every ordered comparison with it is false: a check written as
    // "size <= 0" would let it through. The delete is reached only if no exception is thrown, and
    // then frees the font, so a failing case does not leak.
    for (float size : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(ThrownMessage([&] { delete r.CreateFont("font", Definition("Arial", size)); }),
                  "Invalid font definition!")
            << size;
    // The scripted failure is used up by one CreateTexture call, the one that makes the font's
    // atlas. The same definition then succeeds in the next creation, so the refusal leaves nothing
    // behind that would block a later font.
    d3d->ScriptResult("CreateTexture", E_OUTOFMEMORY);
    EXPECT_EQ(ThrownMessage([&] { delete r.CreateFont("font", Definition("Arial", 12.0f)); }),
              "Could not create font!");
    EXPECT_EQ(ThrownMessage([&] { delete r.CreateFont("font", Definition("Arial", 12.0f)); }), "");
}

TEST_F(D3dTextScreen, ScreenFontsMeasureThroughTheD3DXFont)
{
    d3d_renderer_c& r = Start();
    // The expected pixel sizes hold for 768 rows only, since a font's height grows with the rows.
    // On another display the test is skipped instead of reporting a false failure.
    if (GetDeviceCaps(nullptr, VERTRES) != 768)
        GTEST_SKIP() << "the display is not 768 rows high";
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    auto font = AcquireFont(Definition("Arial", 12.0f), r);
    ASSERT_NE(font->GetFont(), nullptr);
    // 12 points on 768 rows: an 18-pixel Liberation Sans with ascent 17 and descent 4.
    std::int32_t width = 0;
    std::int32_t height = 0;
    font->GetFont()->MeasureText(width, height, "Egg");
    EXPECT_EQ(height, 21);
    EXPECT_GT(width, 20);
    std::int32_t print_width = 0;
    std::int32_t print_height = 0;
    // Drawing text and printing text must agree on the size of a string, otherwise a layout
    // measured with one and drawn with the other would shift.
    font->GetFont()->MeasurePrintText(print_width, print_height, "Egg");
    EXPECT_EQ(print_width, width);
    EXPECT_EQ(print_height, height);

    // External leading adds to the line distance. Two lines measure 44, that is 22 rows each, one
    // more than the 21 (ascent 17 plus descent 4) of the font without it.
    font_def_c leading = Definition("Arial", 12.0f);
    leading.externalLeading = 1;
    auto leading_font = AcquireFont(leading, r);
    leading_font->GetFont()->MeasureText(width, height, "Egg\nEgg");
    EXPECT_EQ(height, 44);
    EXPECT_EQ(font->GetFont()->GetMemorySize(), 0u);
}

// A full-screen picture of fewer rows than the screen the window's context reports: the font's
// height is a share of the picture's rows, so that text keeps its place on any screen.
TEST_F(D3dTextScreen, FontHeightsFollowTheBackBufferRowsNotTheScreens)
{
    const int screen_rows = GetDeviceCaps(nullptr, VERTRES);
    // The picture must differ in rows from the real screen, or both ways of computing the height
    // would give the same number and the test could not tell them apart. On a 600-row screen it
    // therefore takes 480.
    const UINT rows = screen_rows == 600 ? 480 : 600;
    // The display mode is set before Start, so the renderer already finds it when it sets up its
    // back buffer.
    d3d->displayMode.Width = 800;
    d3d->displayMode.Height = rows;
    d3d_renderer_c& r = Start();
    const font_def_c definition = Definition("Arial", 24.0f);
    // The height of "Egg" in a D3DX font made for a screen of _lines rows.
    const auto height_on = [&](int _lines) { return DirectFontHeight(r, _lines, definition, "Egg"); };
    const std::int32_t height = RendererFontHeight(r, definition, "Egg");
    EXPECT_EQ(height, height_on(int(rows)));
    // Without a usable screen GetDeviceCaps may report 0 rows, and there is then no screen height
    // to compare with. The first expectation, against the back buffer's rows, is checked in either
    // case.
    if (screen_rows > 0)
    {
        EXPECT_NE(height, height_on(screen_rows));
    }
}

TEST_F(D3dTextScreen, TextIsDrawnOutsideTheScenePassOnly)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    auto font = AcquireFont(Definition("Arial", 12.0f), r);
    scene_c scene("scene", &r);
    camera_c camera("camera");
    r.BeginScene();
    r.BeginSceneDraw(&scene, &camera, {}, nullptr);
    // The log is cleared after the scene pass has begun, so calls sent by BeginScene and
    // BeginSceneDraw do not count against the text. The three ways to draw text that follow must
    // then leave it empty.
    d3d->ClearCalls();
    font->DrawText(0.1f, 0.1f, "Egg", {1.0f, 1.0f, 1.0f}, 0.0f, 0);
    font->PrintText(0.1f, 0.1f, "Egg", {1.0f, 1.0f, 1.0f}, 0.0f, 0);
    r.DrawText(font.get(), 10, 10, 40, 20, "Egg", {1.0f, 1.0f, 1.0f}, 0.0f);
    EXPECT_TRUE(d3d->Calls().empty());
    r.EndSceneDraw();

    // The same calls draw once EndSceneDraw has closed the pass while the frame is still open. The
    // log is not cleared here; counting DrawPrimitiveUP by name keeps other calls made in between
    // out of the result. One string makes one draw.
    font->DrawText(0.1f, 0.1f, "Egg", {1.0f, 0.0f, 0.0f}, 0.5f, 0);
    EXPECT_EQ(d3d->CallsNamed("DrawPrimitiveUP").size(), 1u);
    EXPECT_EQ(LastState(d3d, D3DRS_ALPHATESTENABLE), 1);
    font->PrintText(0.1f, 0.1f, "Egg", {1.0f, 0.0f, 0.0f}, 0.5f, 0);
    EXPECT_EQ(d3d->CallsNamed("DrawPrimitiveUP").size(), 2u);
    // A null text and a null font are accepted and draw nothing, so the count stays at 2.
    r.DrawText(font.get(), 10, 10, 40, 20, nullptr, {1.0f, 1.0f, 1.0f}, 0.0f);
    r.DrawText(nullptr, 10, 10, 40, 20, "Egg", {1.0f, 1.0f, 1.0f}, 0.0f);
    EXPECT_EQ(d3d->CallsNamed("DrawPrimitiveUP").size(), 2u);
    r.EndScene();
}

TEST_F(D3dTextScreen, StatisticsBeginWithTheAdapterAndTheCapabilities)
{
    d3d_renderer_c& r = Start();
    // The font is created before the statistics are taken so that the cache listing has an entry
    // to show, which the last expectation looks for.
    auto font = AcquireFont(Definition("Arial", 12.0f), r);
    std::ostringstream caps;
    r.GetStateCache().PrintCaps(caps);
    std::ostringstream caches;
    // The qualified name bypasses the virtual override and runs the base class's version. This
    // gives the part about the caches alone, from which the whole expected text is put together
    // below.
    r.renderer_c::PrintStatistics(caches);
    std::ostringstream statistics;
    r.PrintStatistics(statistics);
    // The order is fixed: adapter lines, capabilities, an empty line's break, then the caches.
    // Since the last two parts are produced by the renderer itself, the test checks how they are
    // joined; the two searches after it make sure that neither part is empty.
    EXPECT_EQ(statistics.str(), "Adapter Driver: \"recording\"\n"
                                "Adapter Description: Recording device\n"
                                "Adapter Version: 6.14.10.4523\n" +
                                    caps.str() + "\n" + caches.str());
    EXPECT_NE(caps.str().find("Maximum Texture Size: "), std::string::npos);
    EXPECT_NE(caches.str().find("Font={\"Arial\" 12 0 0 0 0 0 0}"), std::string::npos);
}

// ---- Glow blur -------------------------------------------------------------------------------------

class D3dGlow : public renderer_test_c
{
protected:
    // Starts a renderer with glow buffers, sets the viewport directly in pixels and opens a frame,
    // which the test has to close with EndScene. The log is cleared last, so it holds just what
    // the test causes. A missing buffer is reported with EXPECT, since this method returns a
    // reference and cannot stop early.
    d3d_renderer_c& StartGlow(std::uint32_t _width, std::uint32_t _height)
    {
        d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kGlow));
        EXPECT_NE(r.GetGlowBuffer(1), nullptr);
        r.OnViewport(0, 0, std::int32_t(_width), std::int32_t(_height));
        r.BeginScene();
        d3d->ClearCalls();
        return r;
    }

    // Reads shader constants back from the device, which keeps the latest value of a register. A
    // register has four floats, so component c of register _first + k is at index 4 * k + c.
    std::vector<float> PixelRegisters(UINT _first, UINT _count)
    {
        std::vector<float> values(4 * _count);
        IDirect3DDevice9* device = renderer->GetDevice();
        EXPECT_EQ(device->GetPixelShaderConstantF(_first, values.data(), _count), D3D_OK);
        return values;
    }
};

// The weights fall off as exp(-k * k / 18): from the centre to the first neighbour the ratio is
// 0.127325 / 0.134598 = 0.946. The centre is used once and the seven others on both sides, 15 taps
// in all, so normalised means weights[0] + 2 * (weights[1] + ... + weights[7]) = 1.
TEST_F(D3dGlow, WeightsAreTheNormalisedGaussian)
{
    float weights[8];
    d3d_renderer_c::GetBlurWeights(1.0f, weights);
    const float expected[8] = {0.134598f, 0.127325f, 0.107778f, 0.081638f,
                               0.055335f, 0.033562f, 0.018216f, 0.008847f};
    float taps = weights[0];
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_NEAR(weights[k], expected[k], 1e-6f) << k;
        if (k > 0)
            taps += 2.0f * weights[k];
    }
    EXPECT_NEAR(taps, 1.0f, 1e-6f);
    // The intensity is a plain factor on the weights, applied after normalising: at 2.5 the taps
    // add up to 2.5 and the glow gets brighter without getting wider.
    d3d_renderer_c::GetBlurWeights(2.5f, weights);
    EXPECT_NEAR(weights[3], 2.5f * expected[3], 1e-6f);
}

// The small picture has an eighth of the viewport's sides with the fraction dropped: 1000 / 8 =
// 125 and 700 / 8 = 87.5, cut to 87. The blur needs two passes, one along x and one along y, and
// the second puts the full viewport back.
TEST_F(D3dGlow, A1000By700ViewportBlursInto125By87)
{
    d3d_renderer_c& r = StartGlow(1000, 700);
    r.BlurGlow(1.0f);
    const std::vector<d3d9_call_c> viewports = d3d->CallsNamed("SetViewport");
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0].args, (std::vector<std::uint64_t>{0, 0, 125, 87}));
    EXPECT_EQ(viewports[1].args, (std::vector<std::uint64_t>{0, 0, 1000, 700}));
    const std::vector<d3d9_call_c> draws = d3d->CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    // args follow the parameters of DrawPrimitiveUP, so args[0] is the primitive type and args[3]
    // the size of a vertex in bytes.
    for (const d3d9_call_c& draw : draws)
    {
        EXPECT_EQ(draw.args[0], std::uint64_t(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(draw.args[3], 48u);
    }
    // First into the small buffer, then onto the back buffer, each with the program.
    const std::vector<d3d9_call_c> targets = d3d->CallsNamed("SetRenderTarget");
    ASSERT_GE(targets.size(), 2u);
    auto* small = dynamic_cast<d3d_texture_c*>(r.GetGlowBuffer(1));
    ASSERT_NE(small, nullptr);
    // args[1] of SetRenderTarget is the surface. The first and the last one set must differ,
    // otherwise the second pass would read and write the same picture or the result would never
    // leave the small buffer.
    EXPECT_NE(targets.front().args[1], 0u);
    EXPECT_NE(targets.front().args[1], targets.back().args[1]);
    EXPECT_NE(r.GetStateCache().GetPixelProgram(PP_GLOW_BLUR), nullptr);
    // ONE and ONE add the blurred picture to what is already on the back buffer. These are the
    // states left by the second pass, as the device keeps the latest value.
    EXPECT_EQ(LastState(d3d, D3DRS_ALPHABLENDENABLE), 1);
    EXPECT_EQ(LastState(d3d, D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(LastState(d3d, D3DRS_DESTBLEND), D3DBLEND_ONE);

    // The weights stay; the offsets are those of the second pass, 1/87 apart downwards.
    float weights[8];
    d3d_renderer_c::GetBlurWeights(1.0f, weights);
    // Registers 0 to 7 hold the weights, repeated in x, y and z. Registers 8 to 14 hold the
    // offsets of taps 1 to 7; the centre tap has none, hence k - 1 in the index below.
    const std::vector<float> weight_registers = PixelRegisters(0, 8);
    const std::vector<float> delta_registers = PixelRegisters(8, 7);
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(weight_registers[std::size_t(4 * k + c)], weights[k]) << k;
    for (int k = 1; k < 8; ++k)
    {
        EXPECT_FLOAT_EQ(delta_registers[std::size_t(4 * (k - 1))], 0.0f);
        EXPECT_FLOAT_EQ(delta_registers[std::size_t(4 * (k - 1) + 1)], float(k) / 87.0f);
    }
    // The first pass's offsets went across, 1/125 apart.
    bool across = false;
    // The second pass has overwritten the first one's offsets on the device, so they can be found
    // only in the log. Register 9 belongs to tap 2, whose offset across is 2 / 125 with 0
    // downwards.
    for (const d3d9_call_c& call : d3d->CallsNamed("SetPixelShaderConstantF"))
        if (call.args[0] == 9 && call.floats.size() >= 2 && call.floats[0] == 2.0f / 125.0f &&
            call.floats[1] == 0.0f)
            across = true;
    EXPECT_TRUE(across);
    r.EndScene();
}

TEST_F(D3dGlow, NothingIsBlurredWithoutIntensityBuffersOrRoom)
{
    d3d_renderer_c& r = StartGlow(1000, 700);
    // Zero, negative and NaN intensities are all refused before a single device call is made. The
    // log is left uncleared through the small viewports too, so one check covers all five
    // attempts.
    for (float intensity : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        r.BlurGlow(intensity);
    // Narrower or lower than 8 pixels: nothing in the small buffer to divide by.
    r.OnViewport(0, 0, 7, 700);
    r.BlurGlow(1.0f);
    r.OnViewport(0, 0, 1000, 7);
    r.BlurGlow(1.0f);
    EXPECT_TRUE(d3d->Calls().empty());
    // 8 x 8 is the smallest viewport that works: it divides to a buffer of 1 x 1, and both passes
    // are drawn.
    r.OnViewport(0, 0, 8, 8);
    r.BlurGlow(1.0f);
    EXPECT_EQ(DrawCount(d3d), 2u);
    r.EndScene();

    // Now with a valid intensity and viewport but after EndScene: outside a frame the blur makes
    // no device call.
    d3d->ClearCalls();
    r.BlurGlow(1.0f);
    EXPECT_TRUE(d3d->Calls().empty());

    // This renderer is started without kGlow. Here the frame is open and the intensity valid,
    // which leaves the missing glow buffers as the reason for drawing nothing.
    d3d_renderer_c& plain = Start();
    plain.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    plain.BeginScene();
    d3d->ClearCalls();
    plain.BlurGlow(1.0f);
    EXPECT_TRUE(d3d->Calls().empty());
    plain.EndScene();
}

// ---- Screen passes ---------------------------------------------------------------------------------

TEST_F(D3dTextScreen, ClearViewportWritesOnlyWhatItIsAsked)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    r.BeginScene();
    d3d->ClearCalls();
    r.ClearViewport({0.0f, 0.0f, 0.0f}, 0, false, false, false);
    r.ClearViewport({0.0f, 0.0f, 0.0f}, 0, false, false, true); // no stencil buffer in the settings
    EXPECT_TRUE(d3d->Calls().empty());

    // The menu's depth reset: depth written everywhere, no colour channel.
    r.ClearViewport({0.0f, 0.0f, 0.0f}, 0, false, true, false);
    // Direct3D 9 writes no depth while the depth test is off, so the test has to be enabled and
    // made to pass with ALWAYS. A colour mask of 0 keeps the picture as it is.
    EXPECT_EQ(LastState(d3d, D3DRS_ZENABLE), 1);
    EXPECT_EQ(LastState(d3d, D3DRS_ZWRITEENABLE), 1);
    EXPECT_EQ(LastState(d3d, D3DRS_ZFUNC), D3DCMP_ALWAYS);
    EXPECT_EQ(LastState(d3d, D3DRS_COLORWRITEENABLE), 0);
    EXPECT_EQ(DrawCount(d3d), 1u);
    EXPECT_EQ(d3d->CallsNamed("DrawPrimitiveUP")[0].args[3], 20u);

    d3d->ClearCalls();
    r.ClearViewport({1.0f, 0.0f, 0.0f}, 0, true, false, false);
    // The mask has to come back to all four channels after the depth reset set it to 0. With
    // colour alone asked for, the depth test is off and the depth buffer keeps its content.
    EXPECT_EQ(LastState(d3d, D3DRS_COLORWRITEENABLE), 0xF);
    EXPECT_EQ(LastState(d3d, D3DRS_ZENABLE), 0);
    EXPECT_EQ(DrawCount(d3d), 1u);
    r.EndScene();
}

TEST_F(D3dTextScreen, ClearViewportWritesTheStencilWithAStencilBuffer)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kStencil));
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    r.BeginScene();
    d3d->ClearCalls();
    // The same request that draws nothing without a stencil buffer draws here. The value 5 travels
    // as the stencil reference, and REPLACE writes that reference wherever the quad passes.
    r.ClearViewport({0.0f, 0.0f, 0.0f}, 5, false, false, true);
    EXPECT_EQ(LastState(d3d, D3DRS_STENCILENABLE), 1);
    EXPECT_EQ(LastState(d3d, D3DRS_STENCILREF), 5);
    EXPECT_EQ(LastState(d3d, D3DRS_STENCILPASS), D3DSTENCILOP_REPLACE);
    EXPECT_EQ(DrawCount(d3d), 1u);
    r.EndScene();
}

TEST_F(D3dTextScreen, FillBlendsByItsModes)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    r.BeginScene();
    d3d->ClearCalls();
    // A transparency of 1 or more is fully invisible, so nothing is sent, whether the fill is
    // plain or additive.
    r.FadeViewport({1.0f, 1.0f, 1.0f}, 1.0f, false, false);
    r.FillViewport({1.0f, 1.0f, 1.0f}, 1.5f, true, false);
    EXPECT_TRUE(d3d->Calls().empty());

    struct blend_case_c
    {
        float transparency;
        bool additive;
        bool modulate;
        std::int64_t enable, source, destination;
    };
    // The modes decide the factors. Additive adds the colour, modulate multiplies the picture by
    // it, and both together give picture * colour + picture. Plain mode blends by alpha, and only
    // if it is partly transparent. In the opaque case blending is off and its factors have no
    // effect, so -1 marks them as not checked.
    const blend_case_c cases[] = {
        {0.0f, false, false, 0, -1, -1},
        {0.5f, false, false, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {0.0f, true, false, 1, D3DBLEND_ONE, D3DBLEND_ONE},
        {0.0f, false, true, 1, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
        {0.25f, true, true, 1, D3DBLEND_DESTCOLOR, D3DBLEND_ONE},
    };
    for (const blend_case_c& c : cases)
    {
        d3d->ClearCalls();
        r.FadeViewport({0.5f, 0.5f, 0.5f}, c.transparency, c.additive, c.modulate);
        EXPECT_EQ(DrawCount(d3d), 1u);
        EXPECT_EQ(LastState(d3d, D3DRS_ALPHABLENDENABLE), c.enable)
            << c.transparency << c.additive << c.modulate;
        if (c.enable)
        {
            EXPECT_EQ(LastState(d3d, D3DRS_SRCBLEND), c.source) << c.transparency << c.additive << c.modulate;
            EXPECT_EQ(LastState(d3d, D3DRS_DESTBLEND), c.destination)
                << c.transparency << c.additive << c.modulate;
        }
        // Turn blending off again for the next case.
        r.FadeViewport({0.5f, 0.5f, 0.5f}, 0.0f, false, false);
    }
    r.EndScene();
}

TEST_F(D3dTextScreen, BackgroundAndWipeDrawTheMapsImage)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // A BGR image has no alpha, which the assertions confirm. Any blending or alpha test seen
    // later must therefore come from the arguments and not from the texture.
    texture_def_c definition(TEXTURE_IMAGE, nullptr, false, false);
    definition.GetImage() = PatternImage(8, 8, FORMAT_BGR);
    still_map_c map(definition, &r);
    ASSERT_NE(map.GetTexture(0.0f), nullptr);
    ASSERT_FALSE(map.GetTexture(0.0f)->HasAlpha());
    r.BeginScene();
    d3d->ClearCalls();
    // Three ways to ask for nothing: a fully transparent background, no map, and a wipe whose
    // progress is still 0.
    r.DrawBackground(&map, 1.0f, false, false);
    r.DrawBackground(nullptr, 0.0f, false, false);
    r.DrawWipe(&map, 0.0f, false, false);
    EXPECT_TRUE(d3d->Calls().empty());

    // Opaque: no blending, no alpha test.
    r.DrawBackground(&map, 0.0f, false, false);
    EXPECT_EQ(DrawCount(d3d), 1u);
    EXPECT_EQ(d3d->CallsNamed("DrawPrimitiveUP")[0].args[3], 28u);
    EXPECT_NE(LastState(d3d, D3DRS_ALPHABLENDENABLE), 1);
    EXPECT_NE(LastState(d3d, D3DRS_ALPHATESTENABLE), 1);
    const std::vector<d3d9_call_c> textures = d3d->CallsNamed("SetTexture");
    ASSERT_FALSE(textures.empty());
    // args[1] of SetTexture is the texture. The last one set must not be null, or the quad would
    // be drawn without the map's image.
    EXPECT_NE(textures.back().args[1], 0u);

    d3d->ClearCalls();
    r.DrawBackground(&map, 0.25f, false, false);
    EXPECT_EQ(LastState(d3d, D3DRS_ALPHABLENDENABLE), 1);
    EXPECT_EQ(LastState(d3d, D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);

    // The wipe: texels above 1 - progress show.
    d3d->ClearCalls();
    r.DrawWipe(&map, 0.25f, true, false);
    EXPECT_EQ(LastState(d3d, D3DRS_ALPHATESTENABLE), 1);
    // With a progress of 0.25 the threshold is (1 - 0.25) * 255 = 191.25, sent as the whole number
    // 191. The higher the progress, the lower the threshold and the more of the image appears.
    EXPECT_EQ(LastState(d3d, D3DRS_ALPHAREF), 191);
    EXPECT_EQ(LastState(d3d, D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(LastState(d3d, D3DRS_DESTBLEND), D3DBLEND_ONE);
    EXPECT_EQ(DrawCount(d3d), 1u);

    // Inside the scene pass neither draws.
    scene_c scene("scene", &r);
    camera_c camera("camera");
    // The arguments below would all draw outside the pass: opaque, progress 1, colour and depth
    // both asked for. The phase is then the one reason left for the empty log.
    r.BeginSceneDraw(&scene, &camera, {}, nullptr);
    d3d->ClearCalls();
    r.DrawBackground(&map, 0.0f, false, false);
    r.DrawWipe(&map, 1.0f, false, false);
    r.FillViewport({0.0f, 0.0f, 0.0f}, 0.0f, false, false);
    r.ClearViewport({0.0f, 0.0f, 0.0f}, 0, true, true, false);
    EXPECT_TRUE(d3d->Calls().empty());
    r.EndSceneDraw();
    r.EndScene();
}

// ---- Debug drawings --------------------------------------------------------------------------------

TEST_F(D3dTextScreen, DebugShapesDrawFacesThenEdgesInsideTheScenePass)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    scene_c scene("scene", &r);
    // The depth test of the debug shapes follows this scene flag and is checked after the draws.
    // Depth writing stays off, so the shapes do not hide what is drawn later.
    scene.SetFlags(ITEM_DEPTH_TEST, true);
    camera_c camera("camera");
    bone_c bone("bone");
    bone.SetRestLength(2.0f);
    light_c directional("sun");
    light_c point("lamp");
    point.SetTypeBits(LIGHT_POINT);
    const bound_box_c box({-1.0f, -1.0f, -1.0f}, {1.0f, 2.0f, 3.0f});
    const bound_rect_c rect({0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f});
    matrix4x3_c identity;
    identity.SetIdentity();

    // Draws the five shapes in the order of the rows in the expected table; a change here must be
    // made there too. It runs before the frame, in the frame but outside the scene pass, and
    // inside the pass, and only the last may draw.
    auto draw_all = [&]
    {
        r.DrawBone(&bone, {1.0f, 0.0f, 0.0f}, 0.75f);
        r.DrawBoundingBox(box, {1.0f, 0.0f, 0.0f}, 0.75f, identity);
        r.DrawBox(rect, {1.0f, 0.0f, 0.0f}, 0.75f, identity);
        r.DrawLightIcon(&directional);
        r.DrawLightIcon(&point);
    };
    draw_all();
    r.BeginScene();
    d3d->ClearCalls();
    draw_all();
    EXPECT_TRUE(d3d->Calls().empty());

    r.BeginSceneDraw(&scene, &camera, {}, nullptr);
    d3d->ClearCalls();
    draw_all();
    const std::vector<d3d9_call_c> draws = d3d->CallsNamed("DrawIndexedPrimitiveUP");
    // Five shapes with two draws each. This has to be an ASSERT, as the loop below indexes all
    // ten.
    ASSERT_EQ(draws.size(), 10u);
    // Primitive type, vertices, primitives of faces and edges for each shape.
    const std::uint64_t expected[5][2][3] = {
        {{D3DPT_TRIANGLELIST, 6, 8}, {D3DPT_LINELIST, 6, 12}},
        {{D3DPT_TRIANGLELIST, 8, 12}, {D3DPT_LINELIST, 8, 12}},
        {{D3DPT_TRIANGLELIST, 8, 12}, {D3DPT_LINELIST, 8, 12}},
        {{D3DPT_TRIANGLELIST, 5, 6}, {D3DPT_LINELIST, 5, 8}},
        {{D3DPT_TRIANGLELIST, 6, 8}, {D3DPT_LINELIST, 6, 12}},
    };
    // i / 2 picks the shape and i % 2 faces or edges: draw 7 is the directional light's edges, 5
    // vertices and 8 lines, the counts of a square pyramid. Of the parameters of
    // DrawIndexedPrimitiveUP, args[2] is the number of vertices, args[3] the number of primitives
    // and args[7] the vertex size.
    for (std::size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(draws[i].args[0], expected[i / 2][i % 2][0]) << i;
        EXPECT_EQ(draws[i].args[2], expected[i / 2][i % 2][1]) << i;
        EXPECT_EQ(draws[i].args[3], expected[i / 2][i % 2][2]) << i;
        EXPECT_EQ(draws[i].args[7], 16u) << i;
    }
    EXPECT_EQ(LastState(d3d, D3DRS_ZENABLE), 1);
    EXPECT_EQ(LastState(d3d, D3DRS_ZWRITEENABLE), 0);

    // The box faces mix in, their edges add; a light icon's faces add too.
    auto blends = [&](D3DRENDERSTATETYPE _state)
    {
        std::vector<DWORD> values;
        for (const auto& [state, value] : d3d->RenderStates())
            if (state == _state)
                values.push_back(value);
        return values;
    };
    d3d->ClearCalls();
    r.DrawBoundingBox(box, {1.0f, 0.0f, 0.0f}, 0.75f, identity);
    // The cache sends a factor only if it changes, so two entries mean that faces and edges differ
    // and that the shape drawn before had left another value. Reordering these draws can shorten
    // the lists without any change in the blending.
    EXPECT_EQ(blends(D3DRS_DESTBLEND), (std::vector<DWORD>{D3DBLEND_INVSRCALPHA, D3DBLEND_ONE}));
    d3d->ClearCalls();
    r.DrawLightIcon(&point);
    // The icon's faces use ONE as the source factor and ignore alpha, while its edges are weighted
    // by alpha.
    EXPECT_EQ(blends(D3DRS_SRCBLEND), (std::vector<DWORD>{D3DBLEND_ONE, D3DBLEND_SRCALPHA}));
    r.EndSceneDraw();
    r.EndScene();
}

TEST_F(D3dTextScreen, SpriteQuadAndScreenEffectDrawNothingInAnyPhase)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    scene_c scene("scene", &r);
    camera_c camera("camera");
    // Both methods are called before the frame, in the frame and in the scene pass, also with a
    // null sprite. The log is cleared once the pass has begun, so the check covers the last two
    // calls.
    r.DrawSpriteQuad(nullptr);
    r.DrawScreenEffect(1, 0.5f, 1, 2, 3);
    r.BeginScene();
    r.DrawSpriteQuad(nullptr);
    r.DrawScreenEffect(1, 0.5f, 1, 2, 3);
    r.BeginSceneDraw(&scene, &camera, {}, nullptr);
    d3d->ClearCalls();
    r.DrawSpriteQuad(nullptr);
    r.DrawScreenEffect(1, 0.5f, 1, 2, 3);
    EXPECT_TRUE(d3d->Calls().empty());
    r.EndSceneDraw();
    r.EndScene();
}
} // namespace
