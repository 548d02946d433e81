/*
 * Queues hand-made SDL mouse events for the window behind an HWND, so the program's event loop
 * meets them as it would real input; an unknown window is refused before anything is queued.
 */
#include "platform/testing/sdl_input_test.h"

#include <SDL.h>

#include "platform/win/win_window_sdl.h"

namespace sdl_input_test
{
static_assert(button_left == SDL_BUTTON_LEFT && button_right == SDL_BUTTON_RIGHT);

bool PushMouseMotion(HWND _window, int _x, int _y)
{
    SDL_Window* window = GetSdlWindow(_window);
    if (window == nullptr)
        return false;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window);
    event.motion.x = _x;
    event.motion.y = _y;
    // SDL_PushEvent gives 1 for a queued event, 0 when a filter dropped it and a negative value on
    // failure.
    return SDL_PushEvent(&event) == 1;
}

bool PushMouseButton(HWND _window, int _button, bool _down, int _x, int _y)
{
    SDL_Window* window = GetSdlWindow(_window);
    if (window == nullptr)
        return false;
    SDL_Event event{};
    event.type = _down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window);
    event.button.button = static_cast<Uint8>(_button);
    event.button.state = _down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = _x;
    event.button.y = _y;
    return SDL_PushEvent(&event) == 1;
}
} // namespace sdl_input_test
