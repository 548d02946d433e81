#include "platform/win/win_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win/thread_safety.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window_sdl.h"

struct instance_record_c
{
};

struct cursor_record_c
{
};

struct HDC__
{
    HWND window = nullptr;
};

struct HWND__
{
    SDL_Window* sdl = nullptr;
    Uint32 id = 0;
    WNDPROC procedure = nullptr;
    bool alive = false;
    // Where the program last placed the window, so it goes back there when the display mode ends.
    RECT placed{};
    HDC__ context;
};

namespace
{
struct window_class_c
{
    std::string name;
    WNDCLASSA description{};
};

struct display_mode_c
{
    int width = 0;
    int height = 0;
    int bits = 32;
    int frequency = 0;
};

struct window_system_c
{
    bool video_started = false;
    std::vector<window_class_c> classes;
    // Records are never freed while the program runs, so a stale handle never names a new window.
    std::vector<std::unique_ptr<HWND__>> windows;
    std::deque<MSG> queue;
    int cursor_count = 0;
    WPARAM buttons = 0;
    HWND foreground = nullptr;
    bool mode_set = false;
    display_mode_c mode;
    // Set once the connection to the X server broke: nothing may talk to the display after that.
    bool display_lost = false;
    // Whether Xlib lets the program go on after the connection broke (it ends the process itself
    // otherwise), and whether the windows have been told.
    bool loss_survivable = false;
    bool loss_reported = false;
    // Set when the display took the connection but did not answer: SDL's video start still waits
    // for it on a thread of its own, inside SDL and Xlib, so the process must end without running
    // the libraries' exit handlers.
    bool display_silent = false;
};

// How long the display may take to answer when the video starts.
constexpr int display_wait_seconds = 5;
// How long an attempt begun just before the display's time is up may still take: one on a display
// that refuses ends in milliseconds, but on a loaded machine it may run past that time, and it must
// not be taken for a display that never answers.
constexpr auto late_attempt_grace = std::chrono::seconds(2);

instance_record_c program_instance;
cursor_record_c arrow_cursor;

window_system_c& System()
{
    static window_system_c system;
    return system;
}

// False once the connection to the display broke. Asked again before every call that may wait for
// the display's answer: the call before it may be the one that found the connection broken, and
// after that, SDL's waits for a window to be mapped or unmapped go on for ever.
bool DisplayUsable()
{
    return !System().display_lost;
}

void StopVideo()
{
    window_system_c& system = System();
    for (auto& window : system.windows)
    {
        if (window->sdl != nullptr && DisplayUsable())
            SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
        window->alive = false;
    }
    if (!DisplayUsable())
        return;
    if (system.video_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    system.video_started = false;
    SDL_Quit();
}

// Xlib's handlers of a broken connection, declared here as Xlib has them (the display as an opaque
// pointer) and looked up in the process, where SDL's X11 driver has loaded Xlib. The exit handler,
// one per connection, is newer than the rest of Xlib and may be missing.
using x_io_error_handler_t = int (*)(void*);
using x_set_io_error_handler_t = x_io_error_handler_t (*)(x_io_error_handler_t);
using x_io_error_exit_handler_t = void (*)(void*, void*);
using x_set_io_error_exit_handler_t = void (*)(void*, x_io_error_exit_handler_t, void*);

// A connection in this state cannot be used again. The message goes out at once; the windows are
// told through the message queue (PeekMessageA posts WM_CLOSE), so the program ends its own way,
// taking its parts down while this layer still stands. Where Xlib would end the process as soon
// as this returns, it ends here instead, without running any destructor: the program's parts would
// otherwise go after the window system they use.
int DisplayLost(void*)
{
    window_system_c& system = System();
    if (!system.display_lost)
    {
        system.display_lost = true;
        std::fputs("The connection to the display was lost.\n", stderr);
        std::fflush(stderr);
    }
    if (!system.loss_survivable)
        _exit(EXIT_FAILURE);
    return 0;
}

// Xlib calls this after DisplayLost; returning keeps the process alive, and every later request on
// the broken connection returns at once.
void KeepRunningWithoutDisplay(void*, void*) {}

void WatchDisplayConnection()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || strcasecmp(driver, "x11") != 0)
        return;
    if (auto set = reinterpret_cast<x_set_io_error_handler_t>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler")))
        set(DisplayLost);
}

// The Xlib connection of SDL's X11 driver, which only a window tells (every window shares it);
// null for a window on another video driver.
void* XDisplayOf(SDL_Window* _window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(_window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

// Xlib's calls for reading a window property, looked up as the handlers above are. Windows and
// atoms are Xlib's 32-bit identifiers in an unsigned long.
using x_id_t = unsigned long;
using x_error_handler_t = int (*)(void*, void*);
using x_set_error_handler_t = x_error_handler_t (*)(x_error_handler_t);
using x_intern_atom_t = x_id_t (*)(void*, const char*, int);
using x_default_root_window_t = x_id_t (*)(void*);
using x_get_window_property_t = int (*)(void*, x_id_t, x_id_t, long, long, int, x_id_t, x_id_t*, int*,
                                        unsigned long*, unsigned long*, unsigned char**);
using x_free_t = int (*)(void*);
using x_sync_t = int (*)(void*, int);

// Xlib's errors go to a handler; SDL's would end the process on the error that reading from a
// window that is gone gives, which the read below answers as the window lacking the property.
int IgnoreXError(void*, void*)
{
    return 0;
}

// The window a property of type WINDOW names, or 0 where the window lacks it.
x_id_t WindowProperty(void* _display, x_id_t _window, x_id_t _property)
{
    auto get = reinterpret_cast<x_get_window_property_t>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    auto release = reinterpret_cast<x_free_t>(dlsym(RTLD_DEFAULT, "XFree"));
    if (get == nullptr || release == nullptr)
        return 0;
    constexpr x_id_t window_type = 33; // XA_WINDOW
    x_id_t type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    x_id_t named = 0;
    if (get(_display, _window, _property, 0, 1, 0, window_type, &type, &format, &count, &left, &data) == 0 &&
        type == window_type && format == 32 && count == 1 && data != nullptr)
        std::memcpy(&named, data, sizeof(named));
    if (data != nullptr)
        release(data);
    return named;
}

// Whether a window manager runs on the X display of _window, as such a manager announces itself:
// the root window names a window of the manager's, which names itself. A manager that ended leaves
// the root naming a window that is gone. Not on X: a compositor is taken to be there.
bool WindowManagerRuns(SDL_Window* _window)
{
    void* display = XDisplayOf(_window);
    if (display == nullptr)
        return true;
    auto intern = reinterpret_cast<x_intern_atom_t>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    auto root_of = reinterpret_cast<x_default_root_window_t>(dlsym(RTLD_DEFAULT, "XDefaultRootWindow"));
    auto set_handler = reinterpret_cast<x_set_error_handler_t>(dlsym(RTLD_DEFAULT, "XSetErrorHandler"));
    auto sync = reinterpret_cast<x_sync_t>(dlsym(RTLD_DEFAULT, "XSync"));
    if (intern == nullptr || root_of == nullptr || set_handler == nullptr || sync == nullptr)
        return true;
    // An atom that was never made was never announced.
    const x_id_t check = intern(display, "_NET_SUPPORTING_WM_CHECK", 1);
    if (check == 0)
        return false;
    const x_id_t manager = WindowProperty(display, root_of(display), check);
    if (manager == 0)
        return false;
    // The errors of requests made before go to SDL's handler, not to this one.
    sync(display, 0);
    const x_error_handler_t previous = set_handler(IgnoreXError);
    // A reply or an error ends the request: the error is handled when it returns.
    const x_id_t named = WindowProperty(display, manager, check);
    set_handler(previous);
    return named == manager;
}

// The exit handler belongs to SDL's connection.
void SurviveDisplayLoss(SDL_Window* _window)
{
    window_system_c& system = System();
    if (system.loss_survivable)
        return;
    void* display = XDisplayOf(_window);
    if (display == nullptr)
        return;
    if (auto set =
            reinterpret_cast<x_set_io_error_exit_handler_t>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler")))
    {
        set(display, KeepRunningWithoutDisplay, nullptr);
        system.loss_survivable = true;
    }
}

bool NamedDisplay(const char* _variable)
{
    const char* value = std::getenv(_variable);
    return value != nullptr && *value != 0;
}

// One start of SDL's video, run on a thread of its own: a display that takes the connection but
// never answers holds that thread, not the program.
struct video_attempt_c
{
    mutex_c lock;
    condition_c finished_signal;
    bool finished GUARDED_BY(lock) = false;
    bool started GUARDED_BY(lock) = false;
    // SDL keeps its error text per thread.
    std::string error GUARDED_BY(lock);
};

// Starts SDL's video, waiting until _give_up at the latest. False when the start failed; when it
// is still waiting for the display at _give_up, _answered is false as well, and the thread is left
// to it: it ends by itself if the display ever answers or closes.
bool InitVideoUntil(std::chrono::steady_clock::time_point _give_up, bool& _answered)
{
    auto attempt = std::make_shared<video_attempt_c>();
    std::thread starter;
    try
    {
        starter = std::thread(
            [attempt]
            {
                const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
                const std::string error = started ? "" : SDL_GetError();
                scoped_lock_c guard(attempt->lock);
                attempt->started = started;
                attempt->error = error;
                attempt->finished = true;
                attempt->finished_signal.NotifyAll();
            });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the start waits for the display here.
        _answered = true;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    bool started = false;
    {
        scoped_lock_c guard(attempt->lock);
        while (!attempt->finished && attempt->finished_signal.WaitUntil(attempt->lock, _give_up))
        {
        }
        _answered = attempt->finished;
        started = attempt->started;
        if (_answered && !started)
            SDL_SetError("%s", attempt->error.c_str());
    }
    if (_answered)
        starter.join();
    else
        starter.detach();
    return started;
}

// What became of a start of the video on an X display that failed.
enum class display_answer_e
{
    // Nothing takes connections at the display's address.
    NOTHING_LISTENING,
    // Something takes connections there, and refused or closed this one.
    CONNECTION_CLOSED,
    // The address could not be told or tried.
    UNKNOWN,
};

// Connects to _address and closes the connection at once.
display_answer_e TryAddress(const sockaddr* _address, socklen_t _length)
{
    const int socket_fd = socket(_address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0)
        return display_answer_e::UNKNOWN;
    const int result = connect(socket_fd, _address, _length);
    const int error = errno;
    close(socket_fd);
    if (result == 0)
        return display_answer_e::CONNECTION_CLOSED;
    return error == ECONNREFUSED || error == ENOENT ? display_answer_e::NOTHING_LISTENING
                                                    : display_answer_e::UNKNOWN;
}

// Asks the address that an X display name ("host:N.S", ":N", "unix:N") stands for whether anything
// takes connections there: SDL says only that the start failed, not why.
display_answer_e AskXDisplay(const std::string& _name)
{
    const std::size_t colon = _name.rfind(':');
    if (colon == std::string::npos || colon + 1 >= _name.size() || _name[colon + 1] < '0' ||
        _name[colon + 1] > '9')
        return display_answer_e::UNKNOWN;
    std::string host = _name.substr(0, colon);
    if (!host.empty() && host.back() == ':')
        return display_answer_e::UNKNOWN; // DECnet
    const long number = std::strtol(_name.c_str() + colon + 1, nullptr, 10);
    if (number < 0 || number > 59535)
        return display_answer_e::UNKNOWN;
    if (host.empty() || host == "unix")
    {
        // The X library looks in the abstract namespace first, then at the socket file.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        display_answer_e answer = display_answer_e::NOTHING_LISTENING;
        for (const bool abstract : {true, false})
        {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::size_t skip = abstract ? 1 : 0;
            std::memcpy(address.sun_path + skip, path.data(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size() +
                                                       (abstract ? 0 : 1));
            const display_answer_e tried = TryAddress(reinterpret_cast<const sockaddr*>(&address), length);
            if (tried == display_answer_e::CONNECTION_CLOSED)
                return tried;
            if (tried == display_answer_e::UNKNOWN)
                answer = tried;
        }
        return answer;
    }
    if (host.find('/') != std::string::npos)
        return display_answer_e::UNKNOWN;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0)
        return display_answer_e::UNKNOWN;
    display_answer_e answer = display_answer_e::UNKNOWN;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
    {
        answer = TryAddress(entry->ai_addr, entry->ai_addrlen);
        if (answer != display_answer_e::UNKNOWN)
            break;
    }
    freeaddrinfo(found);
    return answer;
}

// Starts SDL's video on the display the environment names. Left to itself, SDL falls back to its
// offscreen driver when no display is named or the X server does not answer at once, and the game
// would then run with no window at all; so a display must be named, or a driver chosen in
// SDL_VIDEODRIVER, which is left to SDL. An X server that has just lost its last client resets
// and refuses connections for a moment, so a refused display is asked again for a few seconds
// before the start fails; a display that takes the connection and then says nothing gets the
// same few seconds. No attempt starts after them.
bool InitVideoOnDisplay()
{
    if (NamedDisplay("SDL_VIDEODRIVER"))
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string drivers;
    if (NamedDisplay("DISPLAY"))
        drivers = "x11";
    if (NamedDisplay("WAYLAND_DISPLAY"))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty())
    {
        SDL_SetError("no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    const std::string x_display = NamedDisplay("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string shown = !x_display.empty() ? x_display : std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(display_wait_seconds);
    bool started = false, answered = true, any_answered = false;
    display_answer_e answer = display_answer_e::UNKNOWN;
    std::string error;
    for (;;)
    {
        started = InitVideoUntil(std::max(give_up, std::chrono::steady_clock::now() + late_attempt_grace),
                                 answered);
        if (started || !answered)
            break;
        any_answered = true;
        error = SDL_GetError();
        answer = x_display.empty() ? display_answer_e::UNKNOWN : AskXDisplay(x_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::chrono::steady_clock::now() >= give_up)
            break;
    }
    if (!answered)
        // SDL is busy in the waiting thread: nothing may touch it again, not even a message box.
        System().display_silent = true;
    if (started)
    {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        return true;
    }
    // Said after the attempt that answered last: a display that refused or closed the connection
    // may also have kept the very last attempt past the time given.
    if (!any_answered)
        SDL_SetError("the display %s did not answer within %d seconds", shown.c_str(), display_wait_seconds);
    else if (answer == display_answer_e::NOTHING_LISTENING)
        SDL_SetError("nothing listens on the display %s", shown.c_str());
    else if (answer == display_answer_e::CONNECTION_CLOSED)
        SDL_SetError("the display %s refused or closed the connection", shown.c_str());
    else
        SDL_SetError("the display %s could not be opened (%s)", shown.c_str(), error.c_str());
    if (answered)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return false;
}

// A write to a display connection that the server closed raises SIGPIPE, which would end the
// process then and there; the write's error is what tells the window system of the loss.
void IgnoreBrokenPipes()
{
    struct sigaction current
    {
    };
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

bool StartVideo()
{
    window_system_c& system = System();
    if (system.video_started)
        return true;
    if (system.display_silent)
        return false;
    // A full-screen window that loses the focus stays where it is instead of minimising.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    IgnoreBrokenPipes();
    if (!InitVideoOnDisplay())
    {
        std::fprintf(stderr, "Video start failed: %s\n", SDL_GetError());
        return false;
    }
    static bool exit_hook = false;
    if (!exit_hook)
    {
        // The game ends the process from its window procedure; the display mode and the windows
        // still go back to the system.
        std::atexit(StopVideo);
        exit_hook = true;
    }
    WatchDisplayConnection();
    system.video_started = true;
    SDL_ShowCursor(system.cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

HWND__* Live(HWND _window)
{
    if (_window == nullptr)
        return nullptr;
    for (auto& window : System().windows)
        if (window.get() == _window)
            return window->alive ? window.get() : nullptr;
    return nullptr;
}

HWND__* FromSdlId(Uint32 _id)
{
    window_system_c& system = System();
    for (auto& window : system.windows)
        if (window->alive && window->id == _id)
            return window.get();
    // Events without a window of their own go to the active window, else the first live one.
    if (Live(system.foreground) != nullptr)
        return system.foreground;
    for (auto& window : system.windows)
        if (window->alive)
            return window.get();
    return nullptr;
}

const window_class_c* FindClass(const char* _name)
{
    if (_name == nullptr)
        return nullptr;
    for (const window_class_c& entry : System().classes)
        if (strcasecmp(entry.name.c_str(), _name) == 0)
            return &entry;
    return nullptr;
}

void Post(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    MSG message{};
    message.hwnd = _window;
    message.message = _message;
    message.wParam = _wparam;
    message.lParam = _lparam;
    message.time = timeGetTime();
    GetCursorPos(&message.pt);
    System().queue.push_back(message);
}

// Puts a window into the current display mode: full screen at the requested mode when the screen
// offers exactly that size, else full screen over the desktop.
void EnterDisplayMode(HWND__& _window)
{
    const display_mode_c& mode = System().mode;
    int display = std::max(SDL_GetWindowDisplayIndex(_window.sdl), 0);
    SDL_DisplayMode chosen{};
    bool exact = false;
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count && !exact; ++i)
    {
        SDL_DisplayMode offered{};
        if (SDL_GetDisplayMode(display, i, &offered) != 0)
            continue;
        if (offered.w == mode.width && offered.h == mode.height &&
            (mode.frequency == 0 || offered.refresh_rate == mode.frequency))
        {
            chosen = offered;
            exact = true;
        }
    }
    // Without a window manager the full-screen request alone moves nothing, so the window is
    // first laid over the whole display (windowed, where SDL still places it itself). A change of
    // full-screen state may wait for the display's answer.
    if (!DisplayUsable())
        return;
    SDL_SetWindowFullscreen(_window.sdl, 0);
    SDL_Rect bounds{};
    if (DisplayUsable() && SDL_GetDisplayBounds(display, &bounds) == 0)
    {
        SDL_SetWindowPosition(_window.sdl, bounds.x, bounds.y);
        SDL_SetWindowSize(_window.sdl, exact ? chosen.w : bounds.w, exact ? chosen.h : bounds.h);
    }
    // Full screen is a window manager's to give: SDL asks it, then waits a tenth of a second for
    // its answer. With no manager on the X display nothing answers, and the window, laid over
    // the display above, is as full screen as it will be; only a change of the display's own mode
    // still needs SDL.
    SDL_DisplayMode desktop{};
    const bool same_as_desktop = SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w == chosen.w &&
                                 desktop.h == chosen.h && desktop.refresh_rate == chosen.refresh_rate;
    if ((!exact || same_as_desktop) && DisplayUsable() && !WindowManagerRuns(_window.sdl))
        return;
    if (exact && DisplayUsable() && SDL_SetWindowDisplayMode(_window.sdl, &chosen) == 0 && DisplayUsable() &&
        SDL_SetWindowFullscreen(_window.sdl, SDL_WINDOW_FULLSCREEN) == 0)
        return;
    if (DisplayUsable())
        SDL_SetWindowFullscreen(_window.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void LeaveDisplayMode(HWND__& _window)
{
    if (!DisplayUsable())
        return;
    SDL_SetWindowFullscreen(_window.sdl, 0);
    if (!DisplayUsable())
        return;
    SDL_SetWindowPosition(_window.sdl, _window.placed.left, _window.placed.top);
    SDL_SetWindowSize(_window.sdl, std::max<LONG>(_window.placed.right - _window.placed.left, 1),
                      std::max<LONG>(_window.placed.bottom - _window.placed.top, 1));
}

WPARAM VirtualKey(SDL_Keycode _key)
{
    if (_key >= SDLK_a && _key <= SDLK_z)
        return static_cast<WPARAM>('A' + (_key - SDLK_a));
    if (_key >= SDLK_0 && _key <= SDLK_9)
        return static_cast<WPARAM>('0' + (_key - SDLK_0));
    if (_key >= SDLK_F1 && _key <= SDLK_F12)
        return VK_F1 + static_cast<WPARAM>(_key - SDLK_F1);
    switch (_key)
    {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    default:
        return 0;
    }
}

WPARAM KeyFlags()
{
    SDL_Keymod modifiers = SDL_GetModState();
    WPARAM flags = System().buttons;
    if ((modifiers & KMOD_SHIFT) != 0)
        flags |= MK_SHIFT;
    if ((modifiers & KMOD_CTRL) != 0)
        flags |= MK_CONTROL;
    return flags;
}

LPARAM PackPoint(Sint32 _x, Sint32 _y)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(_x)),
                      static_cast<WORD>(static_cast<std::int16_t>(_y)));
}

// Typed text arrives as UTF-8; characters up to code 255 become WM_CHAR, others are dropped.
void PostText(HWND _window, const char* _text)
{
    const auto* byte = reinterpret_cast<const unsigned char*>(_text);
    while (*byte != 0)
    {
        unsigned code = *byte;
        int extra = code < 0x80             ? 0
                    : (code & 0xE0) == 0xC0 ? 1
                    : (code & 0xF0) == 0xE0 ? 2
                    : (code & 0xF8) == 0xF0 ? 3
                                            : -1;
        ++byte;
        if (extra < 0)
            continue; // a stray continuation byte
        if (extra > 0)
            code &= 0x3F >> extra;
        bool complete = true;
        for (int i = 0; i < extra; ++i, ++byte)
        {
            if ((*byte & 0xC0) != 0x80)
            {
                complete = false;
                break;
            }
            code = (code << 6) | (*byte & 0x3F);
        }
        if (complete && code <= 255)
            Post(_window, WM_CHAR, code, 1);
    }
}

WPARAM ButtonFlag(Uint8 _button)
{
    switch (_button)
    {
    case SDL_BUTTON_LEFT:
        return MK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return MK_MBUTTON;
    default:
        return 0;
    }
}

UINT ButtonMessage(Uint8 _button, bool _down)
{
    switch (_button)
    {
    case SDL_BUTTON_LEFT:
        return _down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT:
        return _down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE:
        return _down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return WM_NULL;
    }
}

bool CloseWaiting(HWND _window)
{
    for (const MSG& message : System().queue)
        if (message.hwnd == _window && message.message == WM_CLOSE)
            return true;
    return false;
}

void Translate(const SDL_Event& _event)
{
    window_system_c& system = System();
    switch (_event.type)
    {
    case SDL_MOUSEMOTION:
        if (HWND__* window = FromSdlId(_event.motion.windowID))
            Post(window, WM_MOUSEMOVE, KeyFlags(), PackPoint(_event.motion.x, _event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        bool down = _event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = ButtonMessage(_event.button.button, down);
        HWND__* window = FromSdlId(_event.button.windowID);
        if (message == WM_NULL || window == nullptr)
            break;
        if (down)
            system.buttons |= ButtonFlag(_event.button.button);
        else
            system.buttons &= ~ButtonFlag(_event.button.button);
        Post(window, message, KeyFlags(), PackPoint(_event.button.x, _event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL:
        if (HWND__* window = FromSdlId(_event.wheel.windowID))
        {
            int x = 0, y = 0;
            SDL_GetGlobalMouseState(&x, &y);
            auto delta = static_cast<WORD>(static_cast<std::int16_t>(_event.wheel.y * WHEEL_DELTA));
            Post(window, WM_MOUSEWHEEL, (static_cast<WPARAM>(delta) << 16) | KeyFlags(), PackPoint(x, y));
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (HWND__* window = FromSdlId(_event.key.windowID))
        {
            WPARAM key = VirtualKey(_event.key.keysym.sym);
            if (key != 0)
                Post(window, _event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, key,
                     _event.key.repeat != 0 ? 0x40000001 : 1);
        }
        break;
    case SDL_TEXTINPUT:
        if (HWND__* window = FromSdlId(_event.text.windowID))
            PostText(window, _event.text.text);
        break;
    case SDL_WINDOWEVENT:
        if (_event.window.event == SDL_WINDOWEVENT_CLOSE)
            if (HWND__* window = FromSdlId(_event.window.windowID); window && !CloseWaiting(window))
                Post(window, WM_CLOSE, 0, 0);
        break;
    case SDL_QUIT:
        if (HWND__* window = FromSdlId(0); window && !CloseWaiting(window))
            Post(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// After the display is lost every window is asked to close, once, as when its close button was
// pressed; nothing more is read from the display.
void ReportDisplayLoss()
{
    window_system_c& system = System();
    if (system.loss_reported)
        return;
    system.loss_reported = true;
    for (auto& window : system.windows)
        if (window->alive && !CloseWaiting(window.get()))
            Post(window.get(), WM_CLOSE, 0, 0);
}

void PumpSdlEvents()
{
    if (!System().video_started)
        return;
    if (System().display_lost)
    {
        ReportDisplayLoss();
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
        Translate(event);
}

bool Matches(const MSG& _message, HWND _window, UINT _first, UINT _last)
{
    if (_window != nullptr && _message.hwnd != _window)
        return false;
    if (_first == 0 && _last == 0)
        return true;
    return _message.message >= _first && _message.message <= _last;
}

bool Interactive()
{
    const char* choice = std::getenv("TOVRANE_MESSAGE_BOX");
    if ((choice != nullptr && std::strcmp(choice, "stderr") == 0) || System().display_lost ||
        System().display_silent)
        return false;
    const char* driver =
        System().video_started ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0))
        return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display != nullptr && *display != 0) || (wayland != nullptr && *wayland != 0);
}

display_mode_c CurrentMode()
{
    window_system_c& system = System();
    if (system.mode_set)
        return system.mode;
    display_mode_c mode;
    SDL_DisplayMode desktop{};
    if (StartVideo() && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    {
        mode.width = desktop.w;
        mode.height = desktop.h;
        mode.frequency = desktop.refresh_rate;
    }
    return mode;
}
} // namespace

// ---- Window classes and windows ----------------------------------------------------------------

HINSTANCE GetModuleHandleA(const char* _module)
{
    return &program_instance;
}

ATOM RegisterClassA(const WNDCLASSA* _class)
{
    if (_class == nullptr || _class->lpfnWndProc == nullptr || _class->lpszClassName == nullptr ||
        FindClass(_class->lpszClassName) != nullptr)
        return 0;
    window_system_c& system = System();
    system.classes.push_back({_class->lpszClassName, *_class});
    return static_cast<ATOM>(0xC000 + system.classes.size());
}

BOOL UnregisterClassA(const char* _class_name, HINSTANCE _instance)
{
    window_system_c& system = System();
    const window_class_c* entry = FindClass(_class_name);
    if (entry == nullptr)
        return FALSE;
    system.classes.erase(system.classes.begin() + (entry - system.classes.data()));
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE _instance, const char* _name)
{
    return _name == IDC_ARROW ? &arrow_cursor : nullptr;
}

HWND CreateWindowExA(DWORD _ex_style, const char* _class_name, const char* _title, DWORD _style, int _x,
                     int _y, int _width, int _height, HWND _parent, HMENU _menu, HINSTANCE _instance,
                     void* _parameter)
{
    const window_class_c* entry = FindClass(_class_name);
    if (entry == nullptr || !StartVideo() || !DisplayUsable())
        return nullptr;
    window_system_c& system = System();
    // The graphics device renders with OpenGL 3.3 core into this window.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if ((_ex_style & WS_EX_TOPMOST) != 0)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    int width = std::max(_width, 1), height = std::max(_height, 1);
    SDL_Window* sdl = SDL_CreateWindow(_title != nullptr ? _title : "", _x, _y, width, height, flags);
    if (sdl == nullptr)
    {
        std::fprintf(stderr, "Window creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    auto window = std::make_unique<HWND__>();
    window->sdl = sdl;
    window->id = SDL_GetWindowID(sdl);
    window->procedure = entry->description.lpfnWndProc;
    window->alive = true;
    window->placed = {_x, _y, _x + width, _y + height};
    window->context.window = window.get();
    HWND handle = window.get();
    system.windows.push_back(std::move(window));
    SurviveDisplayLoss(sdl);
    if (system.mode_set)
        EnterDisplayMode(*handle);
    if ((_style & WS_VISIBLE) != 0)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND _window)
{
    HWND__* window = Live(_window);
    if (window == nullptr)
        return FALSE;
    window->procedure(window, WM_DESTROY, 0, 0);
    // The procedure may have destroyed it already.
    if (!window->alive)
        return TRUE;
    window->alive = false;
    // Destroying hides the window first and waits until the display says it is hidden.
    if (DisplayUsable())
        SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    window_system_c& system = System();
    std::erase_if(system.queue, [&](const MSG& _message) { return _message.hwnd == _window; });
    if (system.foreground == _window)
        system.foreground = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND _window)
{
    return Live(_window) != nullptr ? TRUE : FALSE;
}

BOOL ShowWindow(HWND _window, int _command)
{
    HWND__* window = Live(_window);
    if (window == nullptr)
        return FALSE;
    BOOL was_visible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0 ? TRUE : FALSE;
    // Both wait until the display says the window is shown or hidden.
    if (!DisplayUsable())
        return was_visible;
    if (_command == SW_HIDE)
        SDL_HideWindow(window->sdl);
    else
        SDL_ShowWindow(window->sdl);
    return was_visible;
}

BOOL UpdateWindow(HWND _window)
{
    // Nothing is painted through messages: the graphics device draws every frame.
    return Live(_window) != nullptr ? TRUE : FALSE;
}

HWND SetActiveWindow(HWND _window)
{
    window_system_c& system = System();
    HWND previous = system.foreground;
    if (HWND__* window = Live(_window))
    {
        SDL_RaiseWindow(window->sdl);
        system.foreground = window;
    }
    return previous;
}

HWND SetFocus(HWND _window)
{
    window_system_c& system = System();
    HWND previous = system.foreground;
    if (HWND__* window = Live(_window))
    {
        if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0)
            SDL_SetWindowInputFocus(window->sdl);
        system.foreground = window;
    }
    return previous;
}

HWND GetForegroundWindow()
{
    return Live(System().foreground);
}

BOOL SetWindowPos(HWND _window, HWND _insert_after, int _x, int _y, int _width, int _height, UINT _flags)
{
    HWND__* window = Live(_window);
    if (window == nullptr)
        return FALSE;
    RECT& placed = window->placed;
    if ((_flags & SWP_NOMOVE) == 0)
    {
        LONG width = placed.right - placed.left, height = placed.bottom - placed.top;
        placed = {_x, _y, _x + width, _y + height};
        if (DisplayUsable())
            SDL_SetWindowPosition(window->sdl, _x, _y);
    }
    if ((_flags & SWP_NOSIZE) == 0)
    {
        placed.right = placed.left + std::max(_width, 1);
        placed.bottom = placed.top + std::max(_height, 1);
        if (DisplayUsable())
            SDL_SetWindowSize(window->sdl, std::max(_width, 1), std::max(_height, 1));
    }
    if ((_flags & SWP_NOZORDER) == 0 && _insert_after == HWND_TOPMOST && DisplayUsable())
        SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
    if ((_flags & SWP_SHOWWINDOW) != 0 && DisplayUsable())
        SDL_ShowWindow(window->sdl);
    if ((_flags & SWP_HIDEWINDOW) != 0 && DisplayUsable())
        SDL_HideWindow(window->sdl);
    return TRUE;
}

BOOL GetWindowRect(HWND _window, RECT* _rect)
{
    RECT client{};
    POINT corner{0, 0};
    if (_rect == nullptr || !GetClientRect(_window, &client) || !ClientToScreen(_window, &corner))
        return FALSE;
    *_rect = {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    return TRUE;
}

BOOL GetClientRect(HWND _window, RECT* _rect)
{
    HWND__* window = Live(_window);
    if (window == nullptr || _rect == nullptr)
        return FALSE;
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    *_rect = {0, 0, width, height};
    return TRUE;
}

namespace
{
// Moves a point by the window's screen position, forwards (_sign 1) or back (-1).
BOOL OffsetByWindow(HWND _window, POINT* _point, int _sign)
{
    HWND__* window = Live(_window);
    if (window == nullptr || _point == nullptr)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    _point->x += _sign * x;
    _point->y += _sign * y;
    return TRUE;
}
} // namespace

BOOL ClientToScreen(HWND _window, POINT* _point)
{
    return OffsetByWindow(_window, _point, 1);
}

BOOL ScreenToClient(HWND _window, POINT* _point)
{
    return OffsetByWindow(_window, _point, -1);
}

bool DisplayConnectionLost()
{
    return System().display_lost;
}

bool VideoStartLeftWaiting()
{
    return System().display_silent;
}

void EndVideo()
{
    StopVideo();
}

void SyncWithDisplay()
{
    window_system_c& system = System();
    if (system.display_lost)
        return;
    using x_sync_t = int (*)(void*, int);
    for (auto& window : system.windows)
    {
        void* display = window->alive && window->sdl != nullptr ? XDisplayOf(window->sdl) : nullptr;
        if (display == nullptr)
            continue;
        // Every window shares SDL's one connection: one round trip covers them all.
        if (auto sync = reinterpret_cast<x_sync_t>(dlsym(RTLD_DEFAULT, "XSync")))
            sync(display, 0);
        return;
    }
}

SDL_Window* GetSdlWindow(HWND _window)
{
    HWND__* window = Live(_window);
    return window != nullptr ? window->sdl : nullptr;
}

bool GetSdlDrawableSize(HWND _window, int& _width, int& _height)
{
    HWND__* window = Live(_window);
    if (window == nullptr)
        return false;
    SDL_GL_GetDrawableSize(window->sdl, &_width, &_height);
    return true;
}

// ---- Messages -----------------------------------------------------------------------------------

BOOL PeekMessageA(MSG* _message, HWND _window, UINT _first, UINT _last, UINT _remove)
{
    if (_message == nullptr)
        return FALSE;
    PumpSdlEvents();
    std::deque<MSG>& queue = System().queue;
    auto found = std::find_if(queue.begin(), queue.end(),
                              [&](const MSG& _waiting) { return Matches(_waiting, _window, _first, _last); });
    if (found == queue.end())
        return FALSE;
    *_message = *found;
    if ((_remove & PM_REMOVE) != 0)
        queue.erase(found);
    return TRUE;
}

BOOL TranslateMessage(const MSG* _message)
{
    if (_message == nullptr || _message->message != WM_KEYDOWN)
        return FALSE;
    switch (_message->wParam)
    {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
        break;
    default:
        return FALSE;
    }
    MSG character = *_message;
    character.message = WM_CHAR;
    System().queue.push_front(character);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* _message)
{
    if (_message == nullptr)
        return 0;
    HWND__* window = Live(_message->hwnd);
    if (window == nullptr)
        return 0;
    return window->procedure(window, _message->message, _message->wParam, _message->lParam);
}

LRESULT SendMessageA(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    HWND__* window = Live(_window);
    return window != nullptr ? window->procedure(window, _message, _wparam, _lparam) : 0;
}

BOOL PostMessageA(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    if (_window != nullptr && Live(_window) == nullptr)
        return FALSE;
    Post(_window, _message, _wparam, _lparam);
    return TRUE;
}

void PostQuitMessage(int _exit_code)
{
    Post(nullptr, WM_QUIT, static_cast<WPARAM>(_exit_code), 0);
}

LRESULT DefWindowProcA(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    if (_message == WM_CLOSE)
        DestroyWindow(_window);
    return 0;
}

// ---- Cursor -------------------------------------------------------------------------------------

int ShowCursor(BOOL _show)
{
    window_system_c& system = System();
    system.cursor_count += _show != FALSE ? 1 : -1;
    if (system.video_started && !system.display_lost)
        SDL_ShowCursor(system.cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return system.cursor_count;
}

BOOL SetCursorPos(int _x, int _y)
{
    if (!System().video_started || System().display_lost)
        return FALSE;
    // Warping inside a window keeps SDL's own idea of the pointer in step, and the move arrives
    // as a WM_MOUSEMOVE like any other.
    for (auto& window : System().windows)
    {
        if (!window->alive)
            continue;
        RECT rect{};
        GetWindowRect(window.get(), &rect);
        if (_x >= rect.left && _x < rect.right && _y >= rect.top && _y < rect.bottom)
        {
            SDL_WarpMouseInWindow(window->sdl, _x - rect.left, _y - rect.top);
            return TRUE;
        }
    }
    return SDL_WarpMouseGlobal(_x, _y) == 0 ? TRUE : FALSE;
}

BOOL GetCursorPos(POINT* _point)
{
    if (_point == nullptr)
        return FALSE;
    int x = 0, y = 0;
    if (System().video_started && !System().display_lost)
        SDL_GetGlobalMouseState(&x, &y);
    _point->x = x;
    _point->y = y;
    return TRUE;
}

// ---- Device contexts and screen -----------------------------------------------------------------

HDC GetDC(HWND _window)
{
    HWND__* window = Live(_window);
    return window != nullptr ? &window->context : nullptr;
}

int ReleaseDC(HWND _window, HDC _context)
{
    return _context != nullptr ? 1 : 0;
}

int GetDeviceCaps(HDC _context, int _index)
{
    switch (_index)
    {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case HORZRES:
        return CurrentMode().width;
    case VERTRES:
        return CurrentMode().height;
    case BITSPIXEL:
        return CurrentMode().bits;
    default:
        return 0;
    }
}

int GetSystemMetrics(int _index)
{
    switch (_index)
    {
    case SM_CXSCREEN:
        return CurrentMode().width;
    case SM_CYSCREEN:
        return CurrentMode().height;
    default:
        return 0;
    }
}

LONG ChangeDisplaySettingsA(DEVMODEA* _mode, DWORD _flags)
{
    window_system_c& system = System();
    if (_mode == nullptr)
    {
        if (system.mode_set && !system.display_lost)
            for (auto& window : system.windows)
                if (window->alive)
                    LeaveDisplayMode(*window);
        system.mode_set = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    display_mode_c mode = CurrentMode();
    if ((_mode->dmFields & DM_PELSWIDTH) != 0)
        mode.width = static_cast<int>(_mode->dmPelsWidth);
    if ((_mode->dmFields & DM_PELSHEIGHT) != 0)
        mode.height = static_cast<int>(_mode->dmPelsHeight);
    if ((_mode->dmFields & DM_BITSPERPEL) != 0)
        mode.bits = static_cast<int>(_mode->dmBitsPerPel);
    mode.frequency =
        (_mode->dmFields & DM_DISPLAYFREQUENCY) != 0 ? static_cast<int>(_mode->dmDisplayFrequency) : 0;
    if (!system.video_started || !DisplayUsable())
        return DISP_CHANGE_FAILED;
    if (mode.width <= 0 || mode.height <= 0 || mode.width > 32767 || mode.height > 32767)
        return DISP_CHANGE_BADMODE;
    system.mode = mode;
    system.mode_set = true;
    for (auto& window : system.windows)
        if (window->alive)
            EnterDisplayMode(*window);
    return DISP_CHANGE_SUCCESSFUL;
}

BOOL EnumDisplaySettingsA(const char* _device, DWORD _mode_number, DEVMODEA* _mode)
{
    if (_mode == nullptr || !StartVideo())
        return FALSE;
    display_mode_c mode;
    if (_mode_number == ENUM_CURRENT_SETTINGS)
    {
        mode = CurrentMode();
    }
    else
    {
        SDL_DisplayMode offered{};
        if (_mode_number > 0x7FFFFFFF || static_cast<int>(_mode_number) >= SDL_GetNumDisplayModes(0) ||
            SDL_GetDisplayMode(0, static_cast<int>(_mode_number), &offered) != 0)
            return FALSE;
        mode.width = offered.w;
        mode.height = offered.h;
        mode.frequency = offered.refresh_rate;
    }
    _mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    _mode->dmBitsPerPel = static_cast<DWORD>(mode.bits);
    _mode->dmPelsWidth = static_cast<DWORD>(mode.width);
    _mode->dmPelsHeight = static_cast<DWORD>(mode.height);
    _mode->dmDisplayFrequency = static_cast<DWORD>(mode.frequency);
    return TRUE;
}

// ---- Message boxes ------------------------------------------------------------------------------

int MessageBoxA(HWND _window, const char* _text, const char* _caption, UINT _type)
{
    const char* text = _text != nullptr ? _text : "";
    const char* caption = _caption != nullptr ? _caption : "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (!Interactive())
        return IDOK;
    Uint32 flags = (_type & 0xF0) == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                   : (_type & 0xF0) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
    // No parent: a full-screen window would keep a child box out of sight.
    SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
    return IDOK;
}
