// The window layer on a real X display (the Xvfb that the test run starts); every test that needs a
// window is skipped when DISPLAY is unset. SDL events are injected with SDL_PushEvent into hidden
// windows, so no real pointer or keyboard gets in the way.
#include "platform/win/win_window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/frame_gate_test.h"
#include "platform/testing/sdl_input_test.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window_sdl.h"

// Xlib's macros (None, Bool, Status) would break the headers above: it comes last.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
struct seen_c
{
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;

    bool operator==(const seen_c&) const = default;
};

std::vector<seen_c> seen;
// While set, the procedure runs its own pump on WM_USER, as the game's nested screens do.
bool nest_on_user = false;

LRESULT CALLBACK_Record(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    seen.push_back({_window, _message, _wparam, _lparam});
    if (_message == WM_USER && nest_on_user)
    {
        MSG inner{};
        while (PeekMessageA(&inner, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&inner);
            DispatchMessageA(&inner);
        }
    }
    if (_message == WM_CLOSE)
        return DefWindowProcA(_window, _message, _wparam, _lparam);
    return 0;
}

bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

// A 64x64 window of a class of its own (registered on first use) whose procedure records.
HWND SmallRecordingWindow(const char* _class_name)
{
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = CALLBACK_Record;
    window_class.lpszClassName = _class_name;
    RegisterClassA(&window_class);
    return CreateWindowExA(0, _class_name, "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
}

// A 32-bit full-screen display mode of the given size.
DEVMODEA FullScreenMode(DWORD _width, DWORD _height)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = 32;
    mode.dmPelsWidth = _width;
    mode.dmPelsHeight = _height;
    return mode;
}

class win_window_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        seen.clear();
        nest_on_user = false;
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = CALLBACK_Record;
        window_class.lpszClassName = "window test";
        RegisterClassA(&window_class); // registered once per process; later calls are refused
        window = CreateWindowExA(0, "window test", "test", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        Drain();
        seen.clear();
    }

    void TearDown() override
    {
        if (window != nullptr && IsWindow(window))
            DestroyWindow(window);
        if (HaveDisplay())
            ChangeDisplaySettingsA(nullptr, 0);
    }

    Uint32 Id() const { return SDL_GetWindowID(GetSdlWindow(window)); }

    // Dispatches everything waiting, as the game's pump does.
    static void Drain()
    {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    void PushMotion(int _x, int _y) { ASSERT_TRUE(sdl_input_test::PushMouseMotion(window, _x, _y)); }

    void PushButton(Uint8 _button, bool _down, int _x, int _y)
    {
        ASSERT_TRUE(sdl_input_test::PushMouseButton(window, _button, _down, _x, _y));
    }

    void PushKey(SDL_Keycode _key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = Id();
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = _key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void PushText(const char* _text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = Id();
        std::strncpy(event.text.text, _text, sizeof(event.text.text) - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void PushClose()
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = Id();
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    HWND window = nullptr;
};

TEST_F(win_window_test_c, EventsBecomeWindowMessagesInOrder)
{
    PushMotion(10, 20);
    PushButton(SDL_BUTTON_LEFT, true, 11, 21);
    PushMotion(300, 200);
    PushButton(SDL_BUTTON_LEFT, false, 12, 22);
    PushButton(SDL_BUTTON_RIGHT, true, 13, 23);
    PushKey(SDLK_ESCAPE);
    PushKey(SDLK_a);                    // a key without a character of its own: only WM_KEYDOWN
    PushText("a \xC3\xA9\xE2\x82\xAC"); // 'a', ' ', e acute (233); the euro sign (beyond 255) is dropped
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_TAB);
    PushKey(SDLK_RETURN);
    PushClose();
    Drain();

    const std::vector<seen_c> expected = {
        {window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)},
        {window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, 21)},
        {window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200)},
        {window, WM_LBUTTONUP, 0, MAKELPARAM(12, 22)},
        {window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(13, 23)},
        {window, WM_KEYDOWN, VK_ESCAPE, 1},
        {window, WM_CHAR, 27, 1},
        {window, WM_KEYDOWN, 'A', 1},
        {window, WM_CHAR, 'a', 1},
        {window, WM_CHAR, ' ', 1},
        {window, WM_CHAR, 233, 1},
        {window, WM_KEYDOWN, VK_BACK, 1},
        {window, WM_CHAR, 8, 1},
        {window, WM_KEYDOWN, VK_TAB, 1},
        {window, WM_CHAR, 9, 1},
        {window, WM_KEYDOWN, VK_RETURN, 1},
        {window, WM_CHAR, 13, 1},
        {window, WM_CLOSE, 0, 0},
        {window, WM_DESTROY, 0, 0}, // DefWindowProcA destroys the window on WM_CLOSE
    };
    EXPECT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < std::min(seen.size(), expected.size()); ++i)
    {
        EXPECT_EQ(seen[i].message, expected[i].message) << i;
        EXPECT_EQ(seen[i].wparam, expected[i].wparam) << i;
        EXPECT_EQ(seen[i].lparam, expected[i].lparam) << i;
        EXPECT_EQ(seen[i].window, expected[i].window) << i;
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PostMessageA(window, WM_USER, 0, 0), FALSE);
}

TEST_F(win_window_test_c, CoordinatesPackAsSignedWords)
{
    PushMotion(-5, 40000);
    Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(seen[0].lparam), -5);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(seen[0].lparam)), 0xFFFB);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(seen[0].lparam)), static_cast<WORD>(40000 & 0xFFFF));
}

TEST_F(win_window_test_c, PostedMessagesKeepTheirOrderAndFiltersWork)
{
    ASSERT_EQ(PostMessageA(window, WM_USER + 1, 1, 2), TRUE);
    ASSERT_EQ(PostMessageA(window, WM_USER + 2, 3, 4), TRUE);
    ASSERT_EQ(PostMessageA(window, WM_DESTROY, 0, 0), TRUE);

    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
    EXPECT_EQ(message.message, WM_DESTROY);
    EXPECT_FALSE(PeekMessageA(&message, window, WM_DESTROY, WM_DESTROY, PM_REMOVE));
    Drain();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (seen_c{window, WM_USER + 1, 1, 2}));
    EXPECT_EQ(seen[1], (seen_c{window, WM_USER + 2, 3, 4}));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// A procedure that pumps inside a dispatched message sees the rest of the queue once, in order,
// and the outer pump then finds nothing left.
TEST_F(win_window_test_c, NestedPumpsShareOneQueue)
{
    nest_on_user = true;
    PostMessageA(window, WM_USER, 0, 0);
    PushKey(SDLK_ESCAPE);
    PostMessageA(window, WM_USER + 5, 0, 0);
    Drain();
    std::vector<UINT> messages;
    for (const seen_c& entry : seen)
        messages.push_back(entry.message);
    EXPECT_EQ(messages, (std::vector<UINT>{WM_USER, WM_USER + 5, WM_KEYDOWN, WM_CHAR}));
}

TEST_F(win_window_test_c, DisplayModeCoversTheScreenAndFallsBackToTheDesktop)
{
    int desktop_width = GetSystemMetrics(SM_CXSCREEN), desktop_height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(desktop_width, 0);
    ASSERT_GT(desktop_height, 0);
    ShowWindow(window, SW_SHOW);

    // The fallback first: from a small window, the request alone must already cover the screen.
    for (DWORD width : {800u, static_cast<DWORD>(desktop_width)})
    {
        DWORD height = width == 800u ? 600u : static_cast<DWORD>(desktop_height);
        DEVMODEA mode = FullScreenMode(width, height);
        ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL) << width;
        Drain();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(width));
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), static_cast<int>(height));
        DEVMODEA current{};
        ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
        EXPECT_EQ(current.dmPelsWidth, width);
        EXPECT_EQ(current.dmBitsPerPel, 32u);
        // Either way the window covers the real screen.
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_GE(rect.right, desktop_width) << width;
        EXPECT_GE(rect.bottom, desktop_height) << width;
    }

    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    Drain();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktop_width);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 240);

    DEVMODEA empty{};
    empty.dmSize = sizeof(empty);
    empty.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    EXPECT_NE(ChangeDisplaySettingsA(&empty, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
}

// SDL asks a window manager for full screen and waits a while for its answer. The test display
// has none, and then nothing is asked; a manager that announces itself on the root window is
// asked for each mode, and one that ended, leaving the root naming its window, is not.
TEST_F(win_window_test_c, FullScreenIsAskedOfAWindowManagerOnly)
{
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    struct closer_c
    {
        Display* x;
        Atom check;
        ~closer_c()
        {
            XDeleteProperty(x, DefaultRootWindow(x), check);
            XCloseDisplay(x);
        }
    } closer{x, XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False)};
    const Window root = DefaultRootWindow(x);
    const Atom check = closer.check, state = XInternAtom(x, "_NET_WM_STATE", False),
               fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data);
        if (data != nullptr)
            XFree(data);
        if (count != 0)
            GTEST_SKIP() << "a window manager runs on this display";
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(GetSdlWindow(window), &info), SDL_TRUE);
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const Window own = info.info.x11.window;
    // Full-screen requests go to the root window, where a manager listens.
    XSelectInput(x, root, SubstructureNotifyMask);
    XSync(x, False);
    auto requests = [&]
    {
        XSync(x, False);
        int seen_requests = 0;
        while (XPending(x) > 0)
        {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == ClientMessage && event.xclient.window == own &&
                event.xclient.message_type == state && event.xclient.data.l[0] == 1 &&
                static_cast<Atom>(event.xclient.data.l[1]) == fullscreen)
                ++seen_requests;
        }
        return seen_requests;
    };
    ShowWindow(window, SW_SHOW);
    const int desktop_width = GetSystemMetrics(SM_CXSCREEN), desktop_height = GetSystemMetrics(SM_CYSCREEN);
    auto enter = [&](DWORD _width, DWORD _height)
    {
        DEVMODEA mode = FullScreenMode(_width, _height);
        EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
        Drain();
        RECT rect{};
        EXPECT_TRUE(GetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_GE(rect.right, desktop_width);
        EXPECT_GE(rect.bottom, desktop_height);
        const int asked = requests();
        EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
        Drain();
        requests();
        return asked;
    };
    const std::pair<DWORD, DWORD> modes[] = {
        {800, 600}, {static_cast<DWORD>(desktop_width), static_cast<DWORD>(desktop_height)}};
    for (auto [width, height] : modes)
        EXPECT_EQ(enter(width, height), 0) << "no manager, " << width;

    Window manager = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(x, manager, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&manager), 1);
    XChangeProperty(x, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&manager), 1);
    requests();
    for (auto [width, height] : modes)
        EXPECT_EQ(enter(width, height), 1) << "a manager, " << width;

    XDestroyWindow(x, manager);
    requests();
    for (auto [width, height] : modes)
        EXPECT_EQ(enter(width, height), 0) << "a manager that ended, " << width;
}

TEST_F(win_window_test_c, PlacementAndCoordinates)
{
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 30, 40, 200, 100, SWP_SHOWWINDOW));
    Drain();
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 100);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    POINT point{5, 6};
    ASSERT_TRUE(ClientToScreen(window, &point));
    EXPECT_EQ(point.x, rect.left + 5);
    EXPECT_EQ(point.y, rect.top + 6);
    ASSERT_TRUE(ScreenToClient(window, &point));
    EXPECT_EQ(point.x, 5);

    int width = 0, height = 0;
    ASSERT_TRUE(GetSdlDrawableSize(window, width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);

    ASSERT_TRUE(SetCursorPos(rect.left + 50, rect.top + 60));
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, rect.left + 50);
    EXPECT_EQ(cursor.y, rect.top + 60);
}

TEST_F(win_window_test_c, DeviceContextReportsStandardDpi)
{
    HDC context = GetDC(window);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetDeviceCaps(context, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(context, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(context, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(ReleaseDC(window, context), 1);
    DestroyWindow(window);
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_EQ(GetSdlWindow(window), nullptr);
}

// The counter works as on Windows: the cursor shows while it is 0 or more.
// A test that holds the frames reads the screen through a connection of its own: by the time it
// hears of a frame, every request the windows made before it has been carried out. The request
// here, the window's name set over SDL's connection, only waits in Xlib's buffer until something
// sends it.
TEST_F(win_window_test_c, AFrameTheTestHoldsHasReachedTheDisplay)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(GetSdlWindow(window), &info), SDL_TRUE);
    if (info.subsystem != SDL_SYSWM_X11)
        GTEST_SKIP() << "not on an X display";
    Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    XStoreName(info.info.x11.display, info.info.x11.window, "held frame");

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tovrane_window_gate_" + std::to_string(getpid()));
    auto gate = std::make_unique<frame_gate_test::frame_gate_c>(path.string());
    ASSERT_TRUE(gate->Listening());
    win_time_test::Restore();
    setenv(frame_gate_variable, path.c_str(), 1);
    std::thread program([] { AdvanceFrameClock(); });
    const bool held = gate->Step();
    char* name = nullptr;
    XFetchName(own, info.info.x11.window, &name);
    const std::string shown = name != nullptr ? name : "";
    if (name != nullptr)
        XFree(name);
    gate.reset();
    program.join();
    unsetenv(frame_gate_variable);
    win_time_test::Restore();
    XCloseDisplay(own);
    ASSERT_TRUE(held);
    EXPECT_EQ(shown, "held frame");
}

TEST(win_cursor_test, ShowCursorCounts)
{
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
    if (HaveDisplay())
    {
        HWND window = SmallRecordingWindow("cursor test");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        ShowCursor(FALSE);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        ShowCursor(TRUE);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        DestroyWindow(window);
    }
}

TEST(win_class_test, RegistrationAndUnknownClasses)
{
    WNDCLASSA window_class{};
    window_class.lpszClassName = "no procedure";
    EXPECT_EQ(RegisterClassA(&window_class), 0);
    window_class.lpfnWndProc = CALLBACK_Record;
    window_class.lpszClassName = "Twice";
    EXPECT_NE(RegisterClassA(&window_class), 0);
    window_class.lpszClassName = "TWICE"; // names compare without regard to case
    EXPECT_EQ(RegisterClassA(&window_class), 0);
    EXPECT_EQ(CreateWindowExA(0, "never registered", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(UnregisterClassA("twice", nullptr), TRUE);
    EXPECT_EQ(UnregisterClassA("twice", nullptr), FALSE);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW) != nullptr, true);
}

// Creates a window in a fresh process (SDL's video starts once per process) and ends it with 0 when
// the window exists on SDL's video driver _driver, with 1 when there is no window, and with 2 when
// the window went to another driver.
[[noreturn]] void ExitWithWindowDriver(const char* _display, const char* _driver)
{
    setenv("DISPLAY", _display, 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    HWND window = SmallRecordingWindow("driver test");
    const char* driver = SDL_GetCurrentVideoDriver();
    std::_Exit(window == nullptr ? 1 : driver != nullptr && std::strcmp(driver, _driver) == 0 ? 0 : 2);
}

// A window goes to the X display that DISPLAY names; a display that does not answer gives no
// window and says why, rather than a window that nobody can see on SDL's offscreen driver.
TEST(win_window_driver_test, TheNamedDisplayOrNoWindow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithWindowDriver(":4093", "x11"), testing::ExitedWithCode(1), "Video start failed");
    if (HaveDisplay())
    {
        const std::string display = std::getenv("DISPLAY");
        EXPECT_EXIT(ExitWithWindowDriver(display.c_str(), "x11"), testing::ExitedWithCode(0), "");
    }
}

// Under a test a message box only writes its text and returns at once.
TEST(win_message_box_test, WritesToStderrAndReturnsAtOnce)
{
    // The tests after this one keep the choice the run was started with: with the X server's core
    // fonts installed, a box shown for real waits for a click.
    const char* started_with = std::getenv("TOVRANE_MESSAGE_BOX");
    const std::string saved = started_with != nullptr ? started_with : "";
    setenv("TOVRANE_MESSAGE_BOX", "stderr", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        MessageBoxA(nullptr, "Could not create Direct3D device!", "App Initialization Error", MB_ICONHAND),
        IDOK);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "App Initialization Error: Could not create Direct3D device!\n");
    if (started_with != nullptr)
        setenv("TOVRANE_MESSAGE_BOX", saved.c_str(), 1);
    else
        unsetenv("TOVRANE_MESSAGE_BOX");
}
} // namespace
