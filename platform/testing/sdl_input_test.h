// Test access to the input a window receives: pointer events put into SDL's event queue as if the
// pointer had moved or a button had changed over the window, so that tests above the platform can
// drive the whole path from the event through PeekMessageA to a window procedure without a real
// pointer in the way.
#pragma once

#include "platform/win/win_window.h"

namespace sdl_input_test
{
// Mouse buttons as SDL numbers them.
constexpr int button_left = 1;
constexpr int button_right = 3;

// The pointer at client position (_x, _y) of the window; false for a window that does not exist or
// a full event queue.
bool PushMouseMotion(HWND _window, int _x, int _y);
// A button pressed (_down) or released at client position (_x, _y).
bool PushMouseButton(HWND _window, int _button, bool _down, int _x, int _y);
} // namespace sdl_input_test
