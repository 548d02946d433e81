// A renderer on the OpenGL device for the benchmarks that draw or upload through OpenGL.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"

// A renderer on the OpenGL device in a window of its own of the size, with the default settings
// without DXT textures plus _flags; empty without an X display.
struct gl_renderer_s
{
    HWND window = nullptr;
    std::unique_ptr<d3d_renderer_c> renderer;

    explicit gl_renderer_s(int _width = 640, int _height = 480, std::uint32_t _flags = 0)
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return;
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = [](HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
        { return DefWindowProcA(_window, _message, _wparam, _lparam); };
        window_class.lpszClassName = "gl bench";
        RegisterClassA(&window_class); // once per process; later calls are refused
        window = CreateWindowExA(0, "gl bench", "bench", WS_POPUP, 0, 0, _width, _height, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (!window)
            return;
        d3d_settings_c settings;
        settings.flags = (settings.flags & ~d3d_settings_c::kPreferDxt) | _flags;
        renderer = std::make_unique<d3d_renderer_c>(settings);
        if (!renderer->Init(window, true))
            renderer.reset();
    }

    ~gl_renderer_s()
    {
        renderer.reset();
        if (window)
            DestroyWindow(window);
    }

    IDirect3DDevice9* Device() const { return renderer ? renderer->GetDevice() : nullptr; }
};
