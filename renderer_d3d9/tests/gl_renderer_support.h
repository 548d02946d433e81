// A renderer started on the OpenGL device in a shown window at the screen's corner, for the tests
// that read the picture back: through the renderer's own capture and through the X server's.
// Needs an X display (Xvfb with software OpenGL will do); skips without.
#pragma once

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "image/image.h"
#include "platform/d3d9_pixels.h"
#include "platform/win_window.h"
#include "platform/x_screen_test.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/tests/renderer_support.h"

// A pixel of a BGRA capture.
inline d3d9_argb_c PixelOf(const image_c& _image, int _x, int _y)
{
    return D3DReadPixel(_image.GetPixels() + _y * _image.RowBytes() + _x * 4, D3DFMT_A8R8G8B8);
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
