// Text, the glow blur and the screen passes drawn by the renderer on the OpenGL device and read back
// through CaptureScreen (and for the text once more through xwd and ImageMagick): glyphs against
// the font's own coverage and ImageMagick's rendering of the same font file, the blur's weights in
// the small glow buffer, the fill and image passes' colours. Needs an X display with OpenGL 3.3
// (Xvfb with software rendering will do); skips without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/texture_map.h"
#include "image/image.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "platform/d3d9/d3dx9_font.h"
#include "platform/testing/x_screen_test.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_font.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/tests/font_height_support.h"
#include "renderer_d3d9/tests/gl_renderer_support.h"
#include "tools/testing/run_command.h"

namespace
{
// The window's place on the screen: away from the corner where the other picture tests put theirs.
constexpr int kLeft = 640;
constexpr int kTop = 480;

using rgb_t = rgb_picture_c::rgb_t;
using shot_c = rgb_picture_c;

class D3dTextScreenPicture : public gl_renderer_test_c
{
protected:
    void TearDown() override
    {
        fonts.clear();
        gl_renderer_test_c::TearDown();
    }

    d3d_renderer_c& Start(std::uint32_t _flags = 0)
    {
        d3d_settings_c settings;
        settings.flags = (settings.flags & ~0x41u) | _flags;
        d3d_renderer_c& r = gl_renderer_test_c::Start(settings, kLeft, kTop);
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        return r;
    }

    screen_font_c& Font(const char* _face, float _size, std::uint8_t font_def_c::*_flag = nullptr)
    {
        font_def_c definition(_face, _size);
        if (_flag)
            definition.*_flag = 1;
        fonts.push_back(AcquireFont(definition, *renderer));
        return *fonts.back();
    }

    static ID3DXFont* D3DXFontOf(screen_font_c& _font)
    {
        auto* font = dynamic_cast<d3d_font_c*>(_font.GetFont());
        return font ? font->GetD3DXFont() : nullptr;
    }

    // One frame: clear (with the glow buffer), the drawing, present; the screen captured.
    shot_c Frame(const std::function<void()>& _draw)
    {
        d3d_renderer_c& r = *renderer;
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        r.Clear({0.0f, 0.0f, 0.0f}, 0, true, true, false, true);
        r.BeginScene();
        _draw();
        r.EndScene();
        r.Present();
        image_c capture;
        r.CaptureScreen(capture);
        return capture.IsValid() ? RgbPictureOf(capture) : shot_c();
    }

    shot_c TextFrame(screen_font_c& _font, const char* _text, int _x, int _y,
                     const vector3_c& _colour = {1, 1, 1}, float _transparency = 0.0f)
    {
        return Frame([&] { renderer->DrawText(&_font, _x, _y, 200, 40, _text, _colour, _transparency); });
    }

    std::vector<std::unique_ptr<screen_font_c>> fonts;
};

// ---- Text ------------------------------------------------------------------------------------------

TEST_F(D3dTextScreenPicture, TextShowsTheFontsGlyphsWhereTheScreenAndTheXServerSeeThem)
{
    Start();
    // On the window's 240 rows, about the height 12 points have on 768.
    screen_font_c& font = Font("Arial", 38.0f);
    ID3DXFont* d3dx = D3DXFontOf(font);
    ASSERT_NE(d3dx, nullptr);
    const char* text = "Chicken Run";
    const int left = 10;
    const int top = 20;
    const shot_c shot = TextFrame(font, text, left, top);
    ASSERT_EQ(shot.width, kWidth);

    // Every pixel white where the font's coverage says so, black elsewhere.
    std::vector<BYTE> coverage;
    ASSERT_TRUE(
        D3DXGetTextCoverage(d3dx, text, DT_NOCLIP | DT_NOPREFIX, kWidth - left, kHeight - top, coverage));
    int wrong = 0;
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool inside = x >= left && y >= top;
            const BYTE value =
                inside ? coverage[std::size_t(y - top) * std::size_t(kWidth - left) + std::size_t(x - left)]
                       : 0;
            const rgb_t expected = value ? rgb_t{255, 255, 255} : rgb_t{0, 0, 0};
            if (shot.At(x, y) != expected)
                ++wrong;
            if (value)
                ++lit;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 100);

    // The X server shows the same, when no other window may cover it.
    if (!x_screen_test::HaveScreenTools() || x_screen_test::OthersShown())
        return;
    const std::vector<BYTE> shown =
        x_screen_test::ScreenPixels({kLeft, kTop, kLeft + kWidth, kTop + kHeight});
    ASSERT_EQ(shown.size(), std::size_t(kWidth * kHeight * 3)) << "xwd or convert failed";
    int differences = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            if (shown[3 * i + c] != shot.pixels[i][c])
                ++differences;
    EXPECT_EQ(differences, 0);
}

// The window's picture is far smaller than the X screen: fonts take their height from the
// picture's rows.
TEST_F(D3dTextScreenPicture, FontHeightsFollowTheWindowsPictureNotTheScreen)
{
    d3d_renderer_c& r = Start();
    const int screen_rows = GetDeviceCaps(GetDC(window), VERTRES);
    ASSERT_NE(screen_rows, kHeight);
    const font_def_c definition("Arial", 24.0f);
    const auto height_on = [&](int _lines) { return DirectFontHeight(r, _lines, definition, "Egg"); };
    const std::int32_t height = RendererFontHeight(r, definition, "Egg");
    EXPECT_EQ(height, height_on(kHeight));
    EXPECT_NE(height, height_on(screen_rows));
}

TEST_F(D3dTextScreenPicture, MeasuredWidthIsImageMagicksWidthOfTheSameFile)
{
    if (RunCommand("convert -version").find("ImageMagick") == std::string::npos)
        GTEST_SKIP() << "ImageMagick is not installed";
    Start();
    screen_font_c& font = Font("Arial", 38.4f);
    std::string file;
    int index = 0;
    ASSERT_TRUE(D3DXGetFontFile(D3DXFontOf(font), file, index));
    for (const char* text : {"Chicken Run", "Score 4711", "Level complete"})
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
        font.GetFont()->MeasureText(width, height, text);
        int magick_width = 0;
        int magick_height = 0;
        // 38.4 points on the window's 240 rows: an 18-pixel em, as ImageMagick has it at 72 dots per
        // inch.
        std::sscanf(RunCommand("convert -font '" + file + "' -density 72 -pointsize 18 label:'" + text +
                               "' -format '%w %h' info:")
                        .c_str(),
                    "%d %d", &magick_width, &magick_height);
        ASSERT_GT(magick_width, 0);
        EXPECT_NEAR(width, magick_width, 2) << text;
        EXPECT_NEAR(height, magick_height, 2) << text;
    }
}

TEST_F(D3dTextScreenPicture, StylesChangeTheCoverageAndTheColourIsBlended)
{
    Start();
    // Sizes for the window's 240 rows: about what 12 points are on 768.
    const char* text = "Chicken";
    const shot_c plain = TextFrame(Font("Arial", 38.0f), text, 10, 10);
    const int plain_lit = plain.LitCount();
    ASSERT_GT(plain_lit, 50);
    EXPECT_GT(TextFrame(Font("Arial", 38.0f, &font_def_c::bold), text, 10, 10).LitCount(),
              plain_lit * 11 / 10);
    EXPECT_GT(TextFrame(Font("Arial", 38.0f, &font_def_c::underline), text, 10, 10).LitCount(), plain_lit);
    EXPECT_GT(TextFrame(Font("Arial", 38.0f, &font_def_c::strikeout), text, 10, 10).LitCount(), plain_lit);
    EXPECT_NE(TextFrame(Font("Arial", 38.0f, &font_def_c::italic), text, 10, 10).pixels, plain.pixels);

    // Orange at half transparency over black: half of each channel.
    const shot_c orange = TextFrame(Font("Arial", 38.0f), text, 10, 10, {1.0f, 0.5f, 0.0f}, 0.5f);
    int checked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (plain.Lit(x, y))
            {
                EXPECT_NEAR(orange.At(x, y)[0], 127, 2);
                EXPECT_NEAR(orange.At(x, y)[1], 63, 2);
                EXPECT_EQ(orange.At(x, y)[2], 0);
                ++checked;
            }
            else
            {
                EXPECT_FALSE(orange.Lit(x, y));
            }
    EXPECT_EQ(checked, plain_lit);
}

// ---- Glow --------------------------------------------------------------------------------------------

TEST_F(D3dTextScreenPicture, OneWhitePixelSpreadsIntoTheBlurWeightsInTheSmallBuffer)
{
    d3d_renderer_c& r = Start(d3d_settings_c::kGlow);
    ASSERT_NE(r.GetGlowBuffer(0), nullptr) << "the device made no glow buffers";
    ASSERT_EQ(r.GetGlowBuffer(1)->GetWidth(), kWidth / 8);
    d3d_state_cache_c& cache = r.GetStateCache();
    // The small pixel (20, 15) reads the full buffer's pixel (164, 124).
    const int column = 20;
    const int row = 15;
    const shot_c shot = Frame(
        [&]
        {
            cache.GetTargetSetup().Setup(0, true, true, true, true, r.GetGlowBuffer(0));
            cache.GetTargetSetup().Reset(1);
            cache.SetViewport(0, 0, kWidth, kHeight);
            cache.SetCullMode(D3DCULL_NONE);
            cache.SetDepthState(false, false, D3DCMP_LESS);
            cache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
            cache.SetAlphaTest(false, 0.01f);
            cache.GetStageSetup().Reset(0);
            cache.SetPixelShader(PP_FIXED_FUNCTION);
            cache.SetVertexProgram(VP_FIXED_FUNCTION, vertex_format_c(false, 0, 0, false, true, 0),
                                   vertex_format_c(), false, 0, 0);
            r.DrawColorQuad(8 * column + 4, 8 * row + 4, 8 * column + 5, 8 * row + 5, 0xFFFFFFFFu);

            r.BlurGlow(1.0f);

            // The small buffer copied texel for texel onto a black picture.
            r.ClearViewport({0.0f, 0.0f, 0.0f}, 0, true, false, false);
            cache.GetTargetSetup().Setup(0, true, true, true, true, nullptr);
            cache.SetViewport(0, 0, kWidth, kHeight);
            cache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
            cache.SetPixelShader(PP_FIXED_FUNCTION);
            const d3d_stage_op_c select = {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT};
            cache.GetStageSetup().Setup(0, select, select, r.GetGlowBuffer(1), 0, nullptr, 0.0f);
            cache.GetStageSetup().Reset(1);
            cache.GetSamplerSetup().Setup(0, true, false, true);
            cache.SetVertexProgram(VP_FIXED_FUNCTION, vertex_format_c(false, 0, 0, false, true, 1),
                                   vertex_format_c(), false, 0, 0);
            const vector2_c uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
            r.DrawTexturedQuad(0, 0, kWidth / 8, kHeight / 8, 0xFFFFFFFFu, uv);
        });
    ASSERT_EQ(shot.width, kWidth);
    float weights[8];
    d3d_renderer_c::GetBlurWeights(1.0f, weights);
    for (int y = 0; y < kHeight / 8; ++y)
        for (int x = 0; x < kWidth / 8; ++x)
        {
            const int k = std::abs(x - column);
            const int expected = (y == row && k < 8) ? int(std::lround(weights[k] * 255.0f)) : 0;
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(shot.At(x, y)[std::size_t(channel)], expected, 1) << x << ", " << y;
        }
}

TEST_F(D3dTextScreenPicture, TheBlurAddsTheGlowAroundItsSourceOntoThePicture)
{
    d3d_renderer_c& r = Start(d3d_settings_c::kGlow);
    ASSERT_NE(r.GetGlowBuffer(0), nullptr) << "the device made no glow buffers";
    d3d_state_cache_c& cache = r.GetStateCache();
    const shot_c shot = Frame(
        [&]
        {
            cache.GetTargetSetup().Setup(0, true, true, true, true, r.GetGlowBuffer(0));
            cache.GetTargetSetup().Reset(1);
            cache.SetViewport(0, 0, kWidth, kHeight);
            cache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
            cache.GetStageSetup().Reset(0);
            cache.SetPixelShader(PP_FIXED_FUNCTION);
            cache.SetVertexProgram(VP_FIXED_FUNCTION, vertex_format_c(false, 0, 0, false, true, 0),
                                   vertex_format_c(), false, 0, 0);
            // A white block of 8 x 8 small-buffer cells' worth in the middle of the screen.
            r.DrawColorQuad(128, 88, 192, 152, 0xFFFFFFFFu);
            r.BlurGlow(1.0f);
        });
    ASSERT_EQ(shot.width, kWidth);
    // Brightest in the middle, fading out to black 8 small pixels (64 pixels) beyond the block.
    const int middle = shot.At(160, 120)[1];
    EXPECT_GT(middle, 100);
    EXPECT_LT(shot.At(100, 120)[1], middle);
    EXPECT_GT(shot.At(100, 120)[1], 0);
    EXPECT_EQ(shot.At(10, 120), (rgb_t{0, 0, 0}));
    EXPECT_EQ(shot.At(160, 10), (rgb_t{0, 0, 0}));
    EXPECT_EQ(shot.At(160, 120)[0], shot.At(160, 120)[2]);
}

// ---- Screen passes ---------------------------------------------------------------------------------

TEST_F(D3dTextScreenPicture, FillsMixAddAndMultiplyThePicture)
{
    d3d_renderer_c& r = Start();
    const shot_c shot = Frame(
        [&]
        {
            r.FillViewport({1.0f, 0.6f, 0.2f}, 0.0f, false, false);
            r.SetViewport(0.0f, 0.0f, 0.5f, 1.0f, 1.0f);
            r.FillViewport({0.5f, 0.5f, 0.5f}, 0.0f, false, true);
            r.SetViewport(0.5f, 0.0f, 0.5f, 0.5f, 1.0f);
            r.FillViewport({0.0f, 0.2f, 0.4f}, 0.0f, true, false);
            r.SetViewport(0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
            r.FillViewport({0.0f, 0.0f, 1.0f}, 0.5f, false, false);
            // Depth only: the colours stay.
            r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
            r.ClearViewport({0.0f, 1.0f, 0.0f}, 0, false, true, false);
        });
    ASSERT_EQ(shot.width, kWidth);
    const auto near = [](const rgb_t& _a, const rgb_t& _b)
    { return std::abs(_a[0] - _b[0]) <= 2 && std::abs(_a[1] - _b[1]) <= 2 && std::abs(_a[2] - _b[2]) <= 2; };
    EXPECT_PRED2(near, shot.At(40, 120), (rgb_t{127, 76, 25}));   // multiplied by a half
    EXPECT_PRED2(near, shot.At(240, 60), (rgb_t{255, 204, 153})); // added
    EXPECT_PRED2(near, shot.At(240, 180), (rgb_t{127, 76, 152})); // mixed half and half
}

TEST_F(D3dTextScreenPicture, BackgroundShowsTheMapsImageAndTheWipeItsTexelsAboveTheProgress)
{
    d3d_renderer_c& r = Start();
    // Four quadrants: red, green / blue, white; alpha 0.2, 0.4 / 0.8, 1.0 for the wipe. Large enough
    // that however the device's format and size treat the image, the quadrants' middles stay.
    texture_def_c definition(TEXTURE_IMAGE, nullptr, false, true);
    image_c& image = definition.GetImage();
    image.Create(64, 64, FORMAT_BGRA);
    const std::uint8_t quadrants[4][4] = {
        {0, 0, 255, 51}, {0, 255, 0, 102}, {255, 0, 0, 204}, {255, 255, 255, 255}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            std::copy(quadrants[(y / 32) * 2 + x / 32], quadrants[(y / 32) * 2 + x / 32] + 4,
                      image.GetPixels() + y * image.RowBytes() + x * 4);
    still_map_c map(definition, &r);
    map.SetFiltering(false);
    ASSERT_NE(map.GetTexture(0.0f), nullptr);
    ASSERT_TRUE(map.GetTexture(0.0f)->HasAlpha());

    const shot_c wiped = Frame([&] { r.DrawWipe(&map, 0.4f, false, false); });
    ASSERT_EQ(wiped.width, kWidth);
    // 1 - 0.4 = 0.6: only the blue and white texels pass.
    EXPECT_EQ(wiped.At(80, 60), (rgb_t{0, 0, 0}));
    EXPECT_EQ(wiped.At(240, 60), (rgb_t{0, 0, 0}));
    EXPECT_EQ(wiped.At(80, 180), (rgb_t{0, 0, 255}));
    EXPECT_EQ(wiped.At(240, 180), (rgb_t{255, 255, 255}));

    // The background mixes each texel by its alpha over the picture (black here); a 16-bit texture
    // keeps four bits of each channel.
    const shot_c background = Frame([&] { r.DrawBackground(&map, 0.0f, false, false); });
    EXPECT_NEAR(background.At(80, 60)[0], 51, 10);
    EXPECT_EQ(background.At(80, 60)[1], 0);
    EXPECT_NEAR(background.At(240, 60)[1], 102, 10);
    EXPECT_NEAR(background.At(80, 180)[2], 204, 10);
    EXPECT_EQ(background.At(240, 180), (rgb_t{255, 255, 255}));
    // Drawn half transparent: half of that.
    const shot_c faded = Frame([&] { r.DrawBackground(&map, 0.5f, false, false); });
    EXPECT_NEAR(faded.At(240, 180)[1], 127, 3);
}

// ---- Debug drawings --------------------------------------------------------------------------------

TEST_F(D3dTextScreenPicture, ABoundingBoxCoversTheMiddleOfTheViewInItsColour)
{
    d3d_renderer_c& r = Start();
    scene_c scene("scene", &r);
    camera_c* camera = scene.AddCamera(new camera_c("camera"));
    scene.Prepare();
    // The box placed 5 units ahead of the camera, in the camera's space.
    matrix4x3_c ahead;
    ahead.SetIdentity();
    ahead[3][2] = 5.0f;
    const bound_box_c box({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    const shot_c outside = Frame([&] { r.DrawBoundingBox(box, {1.0f, 0.5f, 0.0f}, 0.0f, ahead); });
    ASSERT_EQ(outside.width, kWidth);
    EXPECT_EQ(outside.LitCount(), 0);

    const shot_c shot = Frame(
        [&]
        {
            r.BeginSceneDraw(&scene, camera, {}, nullptr);
            r.DrawBoundingBox(box, {1.0f, 0.5f, 0.0f}, 0.0f, ahead);
            r.EndSceneDraw();
        });
    // Opaque faces in the colour over black; the corners of the view stay black.
    EXPECT_NEAR(shot.At(kWidth / 2, kHeight / 2)[0], 255, 2);
    EXPECT_NEAR(shot.At(kWidth / 2, kHeight / 2)[1], 127, 2);
    EXPECT_EQ(shot.At(kWidth / 2, kHeight / 2)[2], 0);
    EXPECT_EQ(shot.At(2, 2), (rgb_t{0, 0, 0}));
    EXPECT_EQ(shot.At(kWidth - 3, kHeight - 3), (rgb_t{0, 0, 0}));
}
} // namespace
