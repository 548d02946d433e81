// The fixture of the OpenGL device tests: a window, a device on it, and readers of its pixels.
// Needs an X display (Xvfb with software OpenGL will do); the tests skip without one.
#pragma once

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "platform/gl/gl_device.h"
#include "platform/win/win_window.h"

namespace
{
inline bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

inline LRESULT TestWindowProc(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    return DefWindowProcA(_window, _message, _wparam, _lparam);
}

inline GLint Integer(GLenum _name)
{
    GLint value = 0;
    glGetIntegerv(_name, &value);
    return value;
}

struct rgb_c
{
    int r, g, b;
    bool operator==(const rgb_c&) const = default;
};

inline void PrintTo(const rgb_c& _colour, std::ostream* _out)
{
    *_out << '(' << _colour.r << ", " << _colour.g << ", " << _colour.b << ')';
}

class gl_device_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = TestWindowProc;
        window_class.lpszClassName = "gl device test";
        RegisterClassA(&window_class); // once per process; later calls are refused
        window = CreateWindowExA(0, "gl device test", "test", WS_POPUP, 0, 0, windowWidth, windowHeight,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        d3d = CreateGLDirect3D9();
        ASSERT_NE(d3d, nullptr);
    }

    void TearDown() override
    {
        if (device)
        {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d)
        {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window && IsWindow(window))
            DestroyWindow(window);
    }

    // A device whose back buffer is _width x _height with the depth-stencil format _depth
    // (D3DFMT_UNKNOWN: none).
    void MakeDevice(UINT _width = windowWidth, UINT _height = windowHeight, D3DFORMAT _depth = D3DFMT_D24S8)
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = _width;
        parameters.BackBufferHeight = _height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.EnableAutoDepthStencil = _depth != D3DFMT_UNKNOWN;
        parameters.AutoDepthStencilFormat = _depth;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice9* made = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &made),
                  D3D_OK);
        device = made;
        gl = static_cast<gl_device_c*>(made);
    }

    void Set(D3DRENDERSTATETYPE _state, DWORD _value)
    {
        ASSERT_EQ(device->SetRenderState(_state, _value), D3D_OK);
        gl->FlushState();
    }

    // A pixel of the back buffer, counted from its top-left corner as Direct3D counts.
    rgb_c BackBufferPixel(int _x, int _y)
    {
        gl->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        unsigned char pixel[4] = {};
        glReadPixels(_x, _y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

    // A pixel of the window's own framebuffer after Present (software rendering keeps the
    // presented picture in it), counted from its top-left corner.
    rgb_c WindowPixel(int _x, int _y)
    {
        gl->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        unsigned char pixel[4] = {};
        glReadPixels(_x, windowHeight - 1 - _y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        return {pixel[0], pixel[1], pixel[2]};
    }

    static constexpr int windowWidth = 320;
    static constexpr int windowHeight = 240;
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    gl_device_c* gl = nullptr;
};
} // namespace
