#include "game/win_main.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "audio/dsound_audio.h"
#include "base/registry.h"
#include "engine/d3d_error.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "importers/register_importers.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/win_crt.h"
#include "platform/win/win_time.h"

DWORD Width = default_width;
DWORD Height = default_height;
game_c* the_game = nullptr;
std::unique_ptr<debug_log_c> the_debug_log;

namespace
{
constexpr const char* class_name = "_Tovrane";
constexpr const char* window_title = "Tovrane3D";
constexpr const char* init_error_caption = "App Initialization Error";
constexpr int failure = 1;

// The game object WinMain made; the_game points at it while it lives.
std::unique_ptr<game_c> own_game;

void DestroyGame()
{
    own_game.reset();
    the_game = nullptr;
}

// Puts the pointer in the middle of the window.
void CentreCursor(HWND _window)
{
    RECT rect{};
    GetWindowRect(_window, &rect);
    SetCursorPos((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
}

// The window closed, or its display went away: the game goes first, while the window system it
// draws through still stands, then the window system, then the log, then the process. The display
// may go away while either is taken down: the way the program ended is decided after both.
[[noreturn]] void EndProgram()
{
    DestroyGame();
    EndVideo();
    const bool lost = DisplayConnectionLost();
    if (the_debug_log != nullptr)
    {
        the_debug_log->Print("", lost ? "The connection to the display was lost.\n"
                                      : "App Closed Successfully\n");
        the_debug_log->Close();
        the_debug_log.reset();
    }
    std::exit(lost ? display_lost_exit_code : 0);
}

// A renderer or sound device error ends the program: it is logged and shown with its message, the
// game object is released (which puts the display back), and the process reports failure.
int EndWithEngineError(HWND _window, const char* _what, const std::runtime_error& _error)
{
    DestroyGame();
    the_debug_log->Print("", "%s: %s\n", _what, _error.what());
    std::string text = std::string(_what) + "\n" + _error.what();
    MessageBoxA(_window, text.c_str(), init_error_caption, MB_ICONHAND);
    return failure;
}

// A start-up failure's message, with the file that made it fail when a load named one: the player
// sees what to mend, not only that something failed.
std::string StartFailure(const char* _what)
{
    std::string text = _what;
    const std::string failed = the_debug_log->FailedFileText();
    if (!failed.empty())
        text += "\n" + failed;
    return text;
}
} // namespace

std::uint32_t StartStateFromCommandLine(const char* _command_line)
{
    if (_command_line == nullptr)
        return game_c::state_menu;
    switch (_command_line[0])
    {
    case '1':
        return 0;
    case '2':
        return 1;
    case '3':
        return 2;
    case '4':
        return 3;
    default:
        return game_c::state_menu;
    }
}

bool UsableScreenSize(DWORD _width, DWORD _height)
{
    if (_width < smallest_width || _height < smallest_height)
        return false;
    // The back buffer and the screen-sized render targets are textures of the device.
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr)
        return true;
    D3DCAPS9 caps{};
    const bool known = SUCCEEDED(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps));
    direct3d->Release();
    return !known || (_width <= caps.MaxTextureWidth && _height <= caps.MaxTextureHeight);
}

bool LoadWindowSettings()
{
    registry_reader_c reader(HKEY_CURRENT_USER, window_settings_key);
    DWORD width = Width, height = Height, value = 0;
    if (reader.GetDword("Width", value))
        width = value;
    if (reader.GetDword("Height", value))
        height = value;
    // A size the game cannot show would stop every start or blank the screen for good; the stored
    // one is left for the player to change, and the game starts at its default.
    if (!UsableScreenSize(width, height))
    {
        if (the_debug_log != nullptr)
            the_debug_log->Print("", "Stored Screen Size %ux%u Cannot Be Used, Taking %ux%u\n",
                                 static_cast<unsigned>(width), static_cast<unsigned>(height),
                                 static_cast<unsigned>(default_width), static_cast<unsigned>(default_height));
        Width = default_width;
        Height = default_height;
        return false;
    }
    Width = width;
    Height = height;
    return true;
}

void SaveWindowSettings()
{
    registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
    const bool saved =
        writer.IsOpen() && writer.SetDword("Width", Width) && writer.SetDword("Height", Height);
    writer.Close();
    // The game goes on at its size, but the player hears that the next start will not know it.
    if (!saved)
    {
        std::string store;
        if (!GetRegistryStorePath(store))
            store = "(no home folder)";
        TellPlayer(the_debug_log.get(), "Can't Save Window Settings \"%s\"\n", store.c_str());
    }
}

bool InitWindow(HINSTANCE _instance, int _show, HWND& _window)
{
    WNDCLASSA window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = _instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.lpszClassName = class_name;
    if (RegisterClassA(&window_class) != 0)
        _window = CreateWindowExA(WS_EX_TOPMOST, class_name, window_title, WS_POPUP, 0, 0, 640, 480, nullptr,
                                  nullptr, _instance, nullptr);
    else
        _window = nullptr;
    if (_window == nullptr)
    {
        MessageBoxA(GetForegroundWindow(), "Can't Create Window", "App initialization failed", MB_ICONHAND);
        return false;
    }
    ShowWindow(_window, _show);
    UpdateWindow(_window);
    SetActiveWindow(_window);
    SetFocus(_window);
    return true;
}

LRESULT WindowProc(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    auto wparam = static_cast<std::uint32_t>(_wparam);
    auto lparam = static_cast<std::uint32_t>(_lparam);
    switch (_message)
    {
    case WM_MOUSEMOVE:
        if (the_game != nullptr)
            the_game->OnMouseMove(wparam, lparam);
        return 0;
    case WM_LBUTTONDOWN:
        if (the_game != nullptr)
            the_game->OnLeftButtonDown(wparam, lparam);
        return 0;
    case WM_LBUTTONUP:
        if (the_game != nullptr)
            the_game->OnLeftButtonUp();
        return 0;
    case WM_RBUTTONDOWN:
        if (the_game != nullptr)
            the_game->OnRightButtonDown();
        return 0;
    case WM_CHAR:
        if (the_game != nullptr)
            the_game->OnChar(wparam);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_DESTROY:
    case WM_CLOSE:
        EndProgram();
    default:
        return DefWindowProcA(_window, _message, _wparam, _lparam);
    }
}

int WinMain(HINSTANCE _instance, HINSTANCE _previous, char* _command_line, int _show)
{
    // The engine's loaders know the foreign scene and object formats from here on.
    RegisterImporters();

    HWND window = nullptr;
    if (!InitWindow(_instance, _show, window))
        return failure;

    try
    {
        the_debug_log = std::make_unique<debug_log_c>(1);
    }
    catch (const std::bad_alloc&)
    {
        MessageBoxA(window, "Can't Initialize Game Engine...", init_error_caption, MB_ICONHAND);
        return failure;
    }

    Width = default_width;
    Height = default_height;
    // A stored size that was refused stays stored until the player chooses another.
    bool save = LoadWindowSettings();

    for (;;)
    {
        if (save)
            SaveWindowSettings();
        save = true;

        bool ok = false;
        the_debug_log->ForgetFailedFile();
        try
        {
            own_game = std::make_unique<game_c>(the_debug_log.get(), _instance, window, ok);
            the_game = own_game.get();
        }
        catch (const d3d_error_c& error)
        {
            return EndWithEngineError(window, "Can't Initialize Game Engine", error);
        }
        catch (const dsound_error_c& error)
        {
            return EndWithEngineError(window, "Can't Initialize Game Engine", error);
        }
        if (!ok)
        {
            const std::string text = StartFailure("Can't Initialize Game Engine");
            DestroyGame();
            MessageBoxA(window, text.c_str(), init_error_caption, MB_ICONHAND);
            return failure;
        }

        if (!the_game->Load(StartStateFromCommandLine(_command_line)))
        {
            const std::string text = StartFailure("Can't Load Data");
            DestroyGame();
            MessageBoxA(window, text.c_str(), init_error_caption, MB_ICONHAND);
            return failure;
        }

        CentreCursor(window);
        win::srand(timeGetTime());

        try
        {
            MSG message{};
            for (;;)
            {
                if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                {
                    TranslateMessage(&message);
                    DispatchMessageA(&message);
                }
                else if (!the_game->Frame())
                {
                    break;
                }
            }
        }
        catch (const d3d_error_c& error)
        {
            return EndWithEngineError(window, "Game Engine Error", error);
        }

        DestroyGame();
    }
}
