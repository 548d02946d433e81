// The window, message, cursor, device-context and display-mode calls of the game and the renderer,
// in their Windows shapes, over SDL2.
//
// A window is an SDL window made for OpenGL; HWND is an opaque pointer to this layer's record of it
// (platform/win_window_sdl.h gives the SDL window to the graphics device). There is one message
// queue for the process: PeekMessageA first turns every waiting SDL event into window messages,
// then hands out posted and translated messages in order. Pumps may nest (a window procedure may
// run its own PeekMessageA / DispatchMessageA loop).
//
// SDL events become:
//   mouse motion            WM_MOUSEMOVE (wParam: MK_* button flags, lParam: client x, y)
//   mouse buttons           WM_LBUTTONDOWN / UP, WM_RBUTTONDOWN / UP, WM_MBUTTONDOWN / UP
//   mouse wheel             WM_MOUSEWHEEL (high word of wParam: WHEEL_DELTA per notch)
//   key down / up           WM_KEYDOWN / WM_KEYUP (wParam: VK_* code); TranslateMessage adds
//                           WM_CHAR for Backspace, Tab, Enter and Escape
//   typed text              WM_CHAR for each character up to code 255 (Latin-1)
//   window close, quit      WM_CLOSE
// DefWindowProcA destroys the window on WM_CLOSE (sending WM_DESTROY) and answers 0 otherwise.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

// HWND (this layer's record of one window), HDC, RECT and POINT come from win_types.h.
struct instance_record_c;
struct cursor_record_c;
struct icon_record_c;
struct brush_record_c;
struct menu_record_c;

using HINSTANCE = instance_record_c*;
using HCURSOR = cursor_record_c*;
using HICON = icon_record_c*;
using HBRUSH = brush_record_c*;
using HMENU = menu_record_c*;
using ATOM = WORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

// The display-mode record, with the original field order and the 156-byte size the callers put in
// dmSize. Only the fields named below are read or written here.
struct DEVMODEA
{
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    std::int16_t dmOrientation_or_position[8]; // printer fields or display position, unused
    std::int16_t dmColor;
    std::int16_t dmDuplex;
    std::int16_t dmYResolution;
    std::int16_t dmTTOption;
    std::int16_t dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156);

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_USER = 0x0400;

// Mouse-message key flags and wheel step.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// Virtual-key codes of the keys that have no letter or digit of their own.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_PAUSE = 0x13;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;

// PeekMessageA.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Window class styles, window styles and extended styles (kept for the callers; a window here is
// always a borderless OpenGL window).
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// LoadCursorA: the standard arrow is the only cursor.
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32512));

// GetSystemMetrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// MessageBoxA.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// ChangeDisplaySettingsA and EnumDisplaySettingsA.
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;

// Packing of mouse coordinates into lParam and of two words into one.
constexpr WORD LOWORD(std::uintptr_t _value)
{
    return static_cast<WORD>(_value & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t _value)
{
    return static_cast<WORD>((_value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD _low, WORD _high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(_low) | (static_cast<DWORD>(_high) << 16));
}
// Signed client coordinates of a mouse message.
constexpr int GET_X_LPARAM(LPARAM _value)
{
    return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(_value)));
}
constexpr int GET_Y_LPARAM(LPARAM _value)
{
    return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(_value)));
}

// ---- Window classes and windows ----------------------------------------------------------------

// The instance handle of the running program (never null).
HINSTANCE GetModuleHandleA(const char* _module);

// Registers a class by name; 0 when the name is taken or the procedure is missing.
ATOM RegisterClassA(const WNDCLASSA* _class);
BOOL UnregisterClassA(const char* _class_name, HINSTANCE _instance);
HCURSOR LoadCursorA(HINSTANCE _instance, const char* _name);

// Creates a hidden borderless OpenGL window of a registered class at the given screen position and
// size (WS_VISIBLE shows it at once); null when the class is unknown or the video system or the
// window cannot be started: no display named (DISPLAY, WAYLAND_DISPLAY, or a driver in
// SDL_VIDEODRIVER), nothing listening there, a display that refuses or closes the connection, or
// one that does not answer within a few seconds, which the video system then never asks again
// (stderr says which). Also null once the connection to the display broke. While the program has
// set a display mode the window covers the screen.
HWND CreateWindowExA(DWORD _ex_style, const char* _class_name, const char* _title, DWORD _style, int _x,
                     int _y, int _width, int _height, HWND _parent, HMENU _menu, HINSTANCE _instance,
                     void* _parameter);
// Sends WM_DESTROY to the procedure, then closes the window; its waiting messages are dropped.
BOOL DestroyWindow(HWND _window);
BOOL IsWindow(HWND _window);
BOOL ShowWindow(HWND _window, int _command);
BOOL UpdateWindow(HWND _window);
HWND SetActiveWindow(HWND _window);
HWND SetFocus(HWND _window);
HWND GetForegroundWindow();
BOOL SetWindowPos(HWND _window, HWND _insert_after, int _x, int _y, int _width, int _height, UINT _flags);
// Screen rectangle of the window (a window has no frame, so the client area is the whole window).
BOOL GetWindowRect(HWND _window, RECT* _rect);
// Client rectangle: left and top 0, right and bottom the size.
BOOL GetClientRect(HWND _window, RECT* _rect);
BOOL ClientToScreen(HWND _window, POINT* _point);
BOOL ScreenToClient(HWND _window, POINT* _point);

// ---- Messages -----------------------------------------------------------------------------------

// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the first waiting message for _window (null: any)
// whose number lies in [_first, _last] (both 0: any); FALSE when none waits. Never waits itself.
BOOL PeekMessageA(MSG* _message, HWND _window, UINT _first, UINT _last, UINT _remove);
// Adds WM_CHAR for the key-down of Backspace, Tab, Enter and Escape, ahead of every waiting message.
BOOL TranslateMessage(const MSG* _message);
// Calls the procedure of the message's window and returns its answer (0 for a message without a
// live window).
LRESULT DispatchMessageA(const MSG* _message);
// Calls the window's procedure at once.
LRESULT SendMessageA(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam);
// Adds a message at the end of the queue; FALSE for a window that does not exist.
BOOL PostMessageA(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam);
void PostQuitMessage(int _exit_code);
LRESULT DefWindowProcA(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam);

// True once the connection to the display has broken. Every window then gets one WM_CLOSE from the
// next PeekMessageA, and from then on nothing more is asked of the display; a program that ends on
// that WM_CLOSE can tell this way that it did not end by choice.
bool DisplayConnectionLost();

// True when a start of the video was left waiting for a display that did not answer: a thread of
// the program is then still inside the video and X libraries, and the process must end without
// running their exit handlers (CallWinMain does so).
bool VideoStartLeftWaiting();

// Destroys every window, without a message to its procedure, and stops the video system, as the
// end of the process does; a program that ends by its own choice calls it first to learn whether
// the display went away on the way out (DisplayConnectionLost). Nothing waits for a lost display.
void EndVideo();

// Returns once the display has carried out every request the windows made so far (a picture just
// presented among them), so that another client reading the screen now sees it. Does nothing
// without a live window on an X display.
void SyncWithDisplay();

// ---- Cursor -------------------------------------------------------------------------------------

// Raises (TRUE) or lowers the display counter and returns the new count; the cursor shows while
// the count is 0 or more. The count starts at 0.
int ShowCursor(BOOL _show);
// Moves the pointer to a screen position (inside the window under it).
BOOL SetCursorPos(int _x, int _y);
BOOL GetCursorPos(POINT* _point);

// ---- Device contexts and screen -----------------------------------------------------------------

HDC GetDC(HWND _window);
int ReleaseDC(HWND _window, HDC _context);
// LOGPIXELSX / LOGPIXELSY are the standard 96 dots per inch, so text keeps the same pixel size on
// every screen; HORZRES, VERTRES and BITSPIXEL describe the current display mode.
int GetDeviceCaps(HDC _context, int _index);
// SM_CXSCREEN / SM_CYSCREEN: the size of the current display mode (the one set by
// ChangeDisplaySettingsA, else the desktop's).
int GetSystemMetrics(int _index);

// With a mode (width, height and bits per pixel filled, a frequency optional): switches the display
// to that mode when the screen offers it exactly, else covers the desktop with the program's
// windows at the desktop's own mode; either way every window of the program covers the screen and
// the call succeeds, and from then on the requested size is the current display mode. With null:
// back to the desktop's mode and windows as they were placed. Fails only for a mode without a size
// or when the video system cannot start.
LONG ChangeDisplaySettingsA(DEVMODEA* _mode, DWORD _flags);
// ENUM_CURRENT_SETTINGS: the current display mode (size, 32 bits per pixel, frequency, 0 when not
// known); other numbers list the modes the screen offers. FALSE past the end of the list.
BOOL EnumDisplaySettingsA(const char* _device, DWORD _mode_number, DEVMODEA* _mode);

// ---- Message boxes ------------------------------------------------------------------------------

// Writes "caption: text" to stderr; on an interactive display it also shows an SDL message box and
// waits for it. Under a test, a headless or virtual display (SDL's dummy or offscreen video, or
// TOVRANE_MESSAGE_BOX=stderr in the environment), or a display that did not answer, it returns at
// once. Returns IDOK.
int MessageBoxA(HWND _window, const char* _text, const char* _caption, UINT _type);
