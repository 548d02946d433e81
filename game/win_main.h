// The program entry of the game: the one window, the debug log, the screen size kept in the
// registry, and the outer loop that creates the game object, loads it and pumps messages, calling
// the game's frame whenever no message waits.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win/win_types.h"
#include "platform/win/win_window.h"

class debug_log_c;
class game_c;

// The screen size in pixels, read from and written to the registry; 1024 x 768 by default.
constexpr DWORD default_width = 1024;
constexpr DWORD default_height = 768;
// The smallest size the menu offers.
constexpr DWORD smallest_width = 640;
constexpr DWORD smallest_height = 480;
extern DWORD Width;
extern DWORD Height;

// The current game object, to which the window procedure hands the input (null while none exists),
// and the debug log (null before the start and after the window closed).
extern game_c* the_game;
extern std::unique_ptr<debug_log_c> the_debug_log;

// The registry key of the window settings, under HKEY_CURRENT_USER.
constexpr const char* window_settings_key = "Software\\Brevanto\\Tovrane3D";

// The process's exit code when the connection to the display broke while the game ran.
constexpr int display_lost_exit_code = 2;

// Runs the game until the window closes (which ends the process, with 0, or with
// display_lost_exit_code when the display went away). Returns 1 when the program cannot start: no
// window, no game engine (a renderer or sound device error is logged and shown with its message),
// or no data.
int WinMain(HINSTANCE _instance, HINSTANCE _previous, char* _command_line, int _show);
bool InitWindow(HINSTANCE _instance, int _show, HWND& _window);
LRESULT WindowProc(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam);
// Whether the game can run at that size: at least the smallest the menu offers, and no larger than
// the device draws.
bool UsableScreenSize(DWORD _width, DWORD _height);
// Each of "Width" and "Height" that is stored as a DWORD replaces the current value. When the size
// that gives is not usable, both take their defaults instead (written to the debug log when it is
// open) and the result is false.
bool LoadWindowSettings();
// Writes "Width", and "Height" only when that succeeded. A failure is told on stderr and in the
// debug log, naming the registry store.
void SaveWindowSettings();
// The start state named by the first character of the command line: "1" to "4" the levels (0 to
// 3), anything else the menu (65535).
std::uint32_t StartStateFromCommandLine(const char* _command_line);
