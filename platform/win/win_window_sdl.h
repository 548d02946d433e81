// For the graphics device only: the SDL window behind a window handle, on which it makes its
// OpenGL context, and the size the window really has on the screen (which may differ from the
// display mode the program asked for, when the screen could not switch to it).
#pragma once

#include "platform/win/win_window.h"

struct SDL_Window;

// Null for a null or destroyed window.
SDL_Window* GetSdlWindow(HWND _window);

// The window's drawable size in pixels; false for a null or destroyed window.
bool GetSdlDrawableSize(HWND _window, int& _width, int& _height);
