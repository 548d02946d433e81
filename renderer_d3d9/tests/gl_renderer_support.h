// A renderer started on the OpenGL device in a shown window at the screen's corner, for the tests
// that read the picture back: through the renderer's own capture and through the X server's.
// Needs an X display (Xvfb with software OpenGL will do); skips without.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "platform/testing/x_screen_test.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/tests/renderer_support.h"

// A pixel of a BGRA capture.
inline d3d9_argb_c PixelOf(const image_c& _image, int _x, int _y)
{
    return D3DReadPixel(_image.GetPixels() + _y * _image.RowBytes() + _x * 4, D3DFMT_A8R8G8B8);
}

// A picture read back: rows top to bottom, pixels as 8-bit R, G, B.
struct rgb_picture_c
{
    using rgb_t = std::array<int, 3>;

    int width = 0;
    int height = 0;
    std::vector<rgb_t> pixels;

    const rgb_t& At(int _x, int _y) const { return pixels[std::size_t(_y * width + _x)]; }
    bool Lit(int _x, int _y) const { return At(_x, _y) != rgb_t{0, 0, 0}; }
    int LitCount() const
    {
        return int(std::count_if(pixels.begin(), pixels.end(),
                                 [](const rgb_t& _p) {
                                     return _p != rgb_t{0, 0, 0};
                                 }));
    }
};

// A BGRA capture as an RGB picture.
inline rgb_picture_c RgbPictureOf(const image_c& _image)
{
    rgb_picture_c picture;
    picture.width = _image.GetWidth();
    picture.height = _image.GetHeight();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const d3d9_argb_c pixel = PixelOf(_image, x, y);
            picture.pixels.push_back({int(pixel.r), int(pixel.g), int(pixel.b)});
        }
    return picture;
}

class gl_renderer_test_c : public testing::Test
{
public:
    // The window's client size, which the picture helpers outside the fixtures read as well.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "no X display";
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = [](HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
        { return DefWindowProcA(_window, _message, _wparam, _lparam); };
        window_class.lpszClassName = "gl renderer test";
        RegisterClassA(&window_class); // once per process; later calls are refused
        window = CreateWindowExA(0, "gl renderer test", "test", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        renderer.reset();
        if (window && IsWindow(window))
            DestroyWindow(window);
    }

    // The renderer on the window, shown at _x, _y; its back buffer is the window's client area. A
    // second call starts a new renderer on the same window once the first has let go of it.
    d3d_renderer_c& Start(const d3d_settings_c& _settings = TestSettings(), int _x = 0, int _y = 0)
    {
        SetWindowPos(window, nullptr, _x, _y, kWidth, kHeight, 0);
        ShowWindow(window, SW_SHOW);
        renderer.reset();
        renderer = std::make_unique<d3d_renderer_c>(_settings);
        EXPECT_TRUE(renderer->Init(window, true));
        return *renderer;
    }

    HWND window = nullptr;
    std::unique_ptr<d3d_renderer_c> renderer;
};
