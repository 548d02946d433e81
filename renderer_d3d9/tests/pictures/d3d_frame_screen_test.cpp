// The frame operations on the OpenGL device: what the renderer's capture reads is what the X
// server shows, and the gamma ramp changes only the latter.
#include <vector>

#include "renderer_d3d9/tests/gl_renderer_support.h"

namespace
{
using D3dFrameScreen = gl_renderer_test_c;

// The rectangle is held in fractions of the screen, with y growing downwards, so the fills don't
// depend on the window's size; DrawFills turns them into pixels. Colour channels run from 0 to 1.
struct viewport_fill_c
{
    float x, y, width, height;
    vector3_c colour;
};

// Order matters: entry 0 is the black background, its colour also serves the frame's clear, and it
// would wipe out any fill drawn before it. The other three don't overlap one another.
const viewport_fill_c kFills[] = {
    {0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
    {0.0f, 0.0f, 0.5f, 0.25f, {1.0f, 0.0f, 0.0f}},
    {0.5f, 0.5f, 0.5f, 0.5f, {0.125f, 0.75f, 0.25f}},
    {0.1f, 0.6f, 0.2f, 0.3f, {0.5f, 0.5f, 1.0f}},
};

// The frame's clear takes the whole picture; the further fills are the device's clears of their
// viewports alone.
void DrawFills(d3d_renderer_c& _renderer)
{
    _renderer.Clear(kFills[0].colour, 0, true, false, false, false);
    const float width = float(_renderer.GetScreenWidth());
    const float height = float(_renderer.GetScreenHeight());
    for (const viewport_fill_c& fill : kFills)
    {
        // The casts drop any fraction of a pixel. The 0.1, 0.6, 0.2 and 0.3 of the last fill may
        // land between pixels, so the tests check no exact edge there.
        const D3DVIEWPORT9 viewport = {DWORD(fill.x * width),
                                       DWORD(fill.y * height),
                                       DWORD(fill.width * width),
                                       DWORD(fill.height * height),
                                       0.0f,
                                       1.0f};
        std::uint32_t colour = 0;
        PackColorRgb(colour, fill.colour);
        _renderer.GetDevice()->SetViewport(&viewport);
        // With no rectangles given, Clear fills the current viewport, so SetViewport has to come
        // first. Only the colour target is flagged, which leaves the depth and stencil arguments
        // unused.
        _renderer.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    // Without this the last fill's small viewport would stay set on the device.
    _renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    _renderer.Present();
}

// Counts the pixels where the capture and the screen differ; _invert compares the capture's
// complement.
int Differences(const image_c& _capture, const std::vector<BYTE>& _screen, bool _invert)
{
    int differences = 0;
    for (int y = 0; y < _capture.GetHeight(); ++y)
        for (int x = 0; x < _capture.GetWidth(); ++x)
        {
            const d3d9_argb_c pixel = PixelOf(_capture, x, y);
            // The screen's bytes are tightly packed RGB rows, top row first, with the capture's
            // width as stride: at width 640, pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
            // _screen must therefore cover the capture's full size.
            const BYTE* shown =
                &_screen[(std::size_t(y) * std::size_t(_capture.GetWidth()) + std::size_t(x)) * 3];
            const int r = _invert ? 255 - pixel.r : pixel.r;
            const int g = _invert ? 255 - pixel.g : pixel.g;
            const int b = _invert ? 255 - pixel.b : pixel.b;
            // A pixel counts once however many channels differ, and alpha is left out.
            if (shown[0] != r || shown[1] != g || shown[2] != b)
                ++differences;
        }
    return differences;
}

TEST_F(D3dFrameScreen, TheCaptureAndTheScreenAgreePixelForPixel)
{
    if (!x_screen_test::HaveScreenTools())
        GTEST_SKIP() << "no xwd or ImageMagick";
    if (x_screen_test::OthersShown())
        GTEST_SKIP() << "another window is on the screen";
    d3d_renderer_c& r = Start();
    ASSERT_EQ(r.GetScreenWidth(), kWidth);
    ASSERT_EQ(r.GetScreenHeight(), kHeight);
    DrawFills(r);

    image_c capture;
    r.CaptureScreen(capture);
    ASSERT_TRUE(capture.IsValid());
    ASSERT_EQ(capture.GetWidth(), kWidth);
    ASSERT_EQ(capture.GetHeight(), kHeight);
    // The red viewport is the top-left eighth: row 0 is the top in the capture too.
    EXPECT_EQ(PixelOf(capture, 0, 0), (d3d9_argb_c{255, 255, 0, 0}));
    // The last red pixel and its black right-hand neighbour together pin the viewport's edge to
    // the pixel.
    EXPECT_EQ(PixelOf(capture, kWidth / 2 - 1, kHeight / 4 - 1), (d3d9_argb_c{255, 255, 0, 0}));
    EXPECT_EQ(PixelOf(capture, kWidth / 2, kHeight / 4 - 1), (d3d9_argb_c{255, 0, 0, 0}));
    // Channels truncate: 0.125 x 255 = 31.875 is 31.
    EXPECT_EQ(PixelOf(capture, kWidth - 1, kHeight - 1), (d3d9_argb_c{255, 31, 191, 63}));

    const std::vector<BYTE> screen = x_screen_test::ScreenPixels({0, 0, kWidth, kHeight});
    // Differences indexes the bytes unchecked, so an empty result has to stop the test here.
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(Differences(capture, screen, false), 0);
}

TEST_F(D3dFrameScreen, AnInvertingRampInvertsTheScreenButNotTheCapture)
{
    if (!x_screen_test::HaveScreenTools())
        GTEST_SKIP() << "no xwd or ImageMagick";
    if (x_screen_test::OthersShown())
        GTEST_SKIP() << "another window is on the screen";
    d3d_renderer_c& r = Start(TestSettings(), 400, 300);
    // One entry per 8-bit level, running backwards: level 0 maps to 1.0 and level 255 to 0.0, so
    // pure red shows as cyan.
    std::vector<vector3_c> ramp(256);
    for (int i = 0; i < 256; ++i)
    {
        const float value = float(255 - i) / 255.0f;
        ramp[std::size_t(i)] = {value, value, value};
    }
    r.SetGammaRamp(ramp);
    DrawFills(r);

    image_c capture;
    r.CaptureScreen(capture);
    ASSERT_TRUE(capture.IsValid());
    EXPECT_EQ(PixelOf(capture, 0, 0), (d3d9_argb_c{255, 255, 0, 0}));
    // The rectangle is left, top, right, bottom in screen coordinates, hence the window's offset
    // in all four.
    const std::vector<BYTE> screen = x_screen_test::ScreenPixels({400, 300, 400 + kWidth, 300 + kHeight});
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(Differences(capture, screen, true), 0);
}
} // namespace
