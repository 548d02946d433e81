// What the tests that start the tovrane3d program share: a folder of their own with the generated
// content and a registry store, the program started there in the background with its output and
// exit code in files, its window found by its process, waiting, the screen read through the X
// server, and the menu's buttons found in the shipped page scripts.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/registry.h"
#include "game/tests/game_content_support.h"
#include "game/win_main.h"
#include "platform/testing/frame_gate_test.h"
#include "platform/testing/x_screen_test.h"
#include "platform/win/win_time.h"
#include "tools/content/menu_content.h"

namespace program_test
{
inline bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

inline std::string ReadFile(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int Shell(const std::string& _command)
{
    return std::system(_command.c_str());
}

inline std::string Quote(const std::filesystem::path& _path)
{
    return "'" + _path.string() + "'";
}

// The frame step of a program whose frames the test holds: its clocks count 25 frames a second.
constexpr int held_step_ms = 40;
constexpr int held_frames_per_second = 1000 / held_step_ms;

// The environment (words to put before the program in a shell command) that starts a program with
// its frames held at the gate listening at _gate and its clocks counting held_step_ms a frame.
inline std::string HeldEnvironment(const std::filesystem::path& _gate)
{
    return std::string(frame_step_variable) + "=" + std::to_string(held_step_ms) + " " + frame_gate_variable +
           "=" + Quote(_gate);
}

// Waits up to _seconds for _ready to hold.
template <typename ready_t> bool WaitFor(double _seconds, ready_t _ready)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (_ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return _ready();
}

inline std::size_t Count(const std::string& _text, const std::string& _part)
{
    std::size_t count = 0;
    for (std::size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1))
        ++count;
    return count;
}

// A button of a page script: its rectangle in screen fractions.
struct page_button_c
{
    std::string name;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// The placed buttons of a page script, in script order (both rectangle forms; the corner form
// wins, as the page reads them).
inline std::vector<page_button_c> ReadPageButtons(const std::filesystem::path& _script)
{
    std::vector<page_button_c> buttons;
    std::istringstream lines(ReadFile(_script));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream tokens(line);
        std::string keyword, name;
        tokens >> keyword >> name;
        if (keyword != "ButtonControl")
            continue;
        std::map<std::string, float> values;
        for (std::string token; tokens >> token;)
            if (const std::size_t equals = token.find('='); equals != std::string::npos)
                values[token.substr(0, equals)] = std::strtof(token.c_str() + equals + 1, nullptr);
        page_button_c button{name};
        auto has = [&](std::initializer_list<const char*> _keys) {
            return std::all_of(_keys.begin(), _keys.end(),
                               [&](const char* _key) { return values.count(_key); });
        };
        if (has({"x1", "x2", "y1", "y2"}))
            button = {name, values["x1"], values["y1"], values["x2"], values["y2"]};
        else if (has({"x", "y", "w", "h"}))
            button = {name, values["x"], values["y"], values["x"] + values["w"], values["y"] + values["h"]};
        else
            continue;
        buttons.push_back(button);
    }
    return buttons;
}

// A screen read once: RGB rows from the top.
struct screen_c
{
    int width = 0, height = 0;
    std::vector<BYTE> pixels;

    std::array<int, 3> At(int _x, int _y) const
    {
        const std::size_t at = (static_cast<std::size_t>(_y) * static_cast<std::size_t>(width) + _x) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
};

inline int Distance(const std::array<int, 3>& _a, const std::array<int, 3>& _b)
{
    return std::max({std::abs(_a[0] - _b[0]), std::abs(_a[1] - _b[1]), std::abs(_a[2] - _b[2])});
}

// The median colour of a rectangle of the screen, channel by channel.
inline std::array<int, 3> MedianColour(const screen_c& _screen, int _left, int _top, int _right, int _bottom)
{
    std::array<std::vector<int>, 3> channels;
    for (int y = std::max(_top, 0); y < std::min(_bottom, _screen.height); ++y)
        for (int x = std::max(_left, 0); x < std::min(_right, _screen.width); ++x)
        {
            const auto colour = _screen.At(x, y);
            for (int c = 0; c < 3; ++c)
                channels[c].push_back(colour[c]);
        }
    std::array<int, 3> median{};
    for (int c = 0; c < 3; ++c)
    {
        if (channels[c].empty())
            return {-1000, -1000, -1000};
        std::nth_element(channels[c].begin(), channels[c].begin() + channels[c].size() / 2,
                         channels[c].end());
        median[c] = channels[c][channels[c].size() / 2];
    }
    return median;
}

// Whether a captioned button shows at its place: its face (the median of its middle) stands out
// from the strip just above it, and its middle holds caption pixels far from the face's colour,
// more than a speck and less than half. _why says what was seen.
// Without _caption, only the face is looked for (a page whose string table gave it no texts).
inline bool CaptionedButtonShown(const screen_c& _screen, const page_button_c& _button, std::string& _why,
                                 bool _caption = true)
{
    const int left = static_cast<int>(_button.left * static_cast<float>(_screen.width));
    const int right = static_cast<int>(_button.right * static_cast<float>(_screen.width));
    const int top = static_cast<int>(_button.top * static_cast<float>(_screen.height));
    const int bottom = static_cast<int>(_button.bottom * static_cast<float>(_screen.height));
    const int inset_x = (right - left) / 10, inset_y = (bottom - top) / 5;
    const auto face = MedianColour(_screen, left + inset_x, top + inset_y, right - inset_x, bottom - inset_y);
    const auto above = MedianColour(_screen, left + inset_x, top - 8, right - inset_x, top - 3);
    std::size_t caption = 0, all = 0;
    for (int y = top + inset_y; y < bottom - inset_y; ++y)
        for (int x = left + inset_x; x < right - inset_x; ++x, ++all)
            caption += Distance(_screen.At(x, y), face) > 100;
    const double share = all != 0 ? static_cast<double>(caption) / static_cast<double>(all) : 0.0;
    std::ostringstream why;
    why << _button.name << ": face " << face[0] << "," << face[1] << "," << face[2] << " above " << above[0]
        << "," << above[1] << "," << above[2] << ", caption share " << share;
    _why = why.str();
    const int apart =
        std::abs(face[0] - above[0]) + std::abs(face[1] - above[1]) + std::abs(face[2] - above[2]);
    return apart > 60 && (!_caption || (share > 0.02 && share < 0.5));
}

// The pixels of a rectangle of the screen (fractions of its size) that a test counts.
template <typename pixel_t>
std::size_t CountPixels(const screen_c& _screen, double _left, double _top, double _right, double _bottom,
                        pixel_t _counted)
{
    std::size_t count = 0;
    for (int y = static_cast<int>(_top * _screen.height); y < static_cast<int>(_bottom * _screen.height); ++y)
        for (int x = static_cast<int>(_left * _screen.width); x < static_cast<int>(_right * _screen.width);
             ++x)
            count += _counted(_screen.At(x, y));
    return count;
}

inline bool White(const std::array<int, 3>& _colour)
{
    return _colour[0] > 200 && _colour[1] > 200 && _colour[2] > 200;
}

// The high-score table: white ranks "1." to "5." at 0.35 of the width, one every tenth of the
// height from 0.3 down, each row's letters hanging below its place.
inline bool HighScoresShown(const screen_c& _screen)
{
    if (_screen.pixels.empty())
        return false;
    for (int row = 0; row < 5; ++row)
    {
        const double y = 0.3 + 0.1 * row;
        if (CountPixels(_screen, 0.345, y, 0.395, y + 0.08, White) < 20)
            return false;
    }
    return true;
}

// The HUD clock's digits: full-strength blue, unlike any sky behind them.
inline bool HudBlue(const std::array<int, 3>& _colour)
{
    return _colour[2] > 230 && _colour[0] < 100 && _colour[2] - _colour[1] > 80;
}

class program_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        // One folder of a short name, whatever the test is called: a parameterised test's name ends
        // in "/<index>", which made the folder a subfolder of one that TearDown never removed, and
        // the frame gate's socket in the folder must fit a socket address wherever TMPDIR points.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrane_program_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder / "config");
        InstallContent(folder);
    }

    void TearDown() override
    {
        if (folder.empty())
            return;
        // A program left running by a failed check goes now.
        std::string pid = ReadFile(folder / "pid.txt");
        if (!pid.empty() && !std::filesystem::exists(folder / "exit_code.txt"))
            Shell("kill " + pid.substr(0, pid.find('\n')) + " 2>/dev/null");
        gate.reset();
        // A sanitizer's report fails the test whatever its checks said and whatever the exit code.
        const std::string output = ReadFile(folder / "output.txt");
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Starts the program in the test folder with its own registry; its exit code lands in
    // exit_code.txt, its output in output.txt.
    //
    // The pointer goes to the middle of the screen first. The window that appears under it reports
    // where it is, and in a level the view turns by its offset from the middle. A pointer left
    // anywhere by an earlier test would otherwise aim the view at random.
    void Start(const std::string& _environment = "", const std::string& _arguments = "")
    {
        int width = 0, height = 0;
        ScreenSize(width, height);
        ASSERT_EQ(Shell("xdotool mousemove " + std::to_string(width / 2) + " " + std::to_string(height / 2)),
                  0);
        std::string command = "cd " + Quote(folder) + " && (XDG_CONFIG_HOME=" + Quote(folder / "config") +
                              " TOVRANE_MESSAGE_BOX=stderr " + _environment + " " + TOVRANE3D_BINARY + " " +
                              _arguments +
                              " > output.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > exit_code.txt) &";
        ASSERT_EQ(Shell(command), 0);
    }

    // Starts the program as Start does, with its frames held by the test (platform/testing/
    // frame_gate_test.h) and its clocks counting them: it waits at its first frame, and from then on
    // it moves only as the test steps it (gate->Step) or lets it run free (gate->RunFree). What it
    // does between two frames then no longer depends on how fast the machine is.
    void StartHeld(const std::string& _environment = "", const std::string& _arguments = "")
    {
        gate = std::make_unique<frame_gate_test::frame_gate_c>((folder / "gate").string());
        ASSERT_TRUE(gate->Listening());
        Start(HeldEnvironment(gate->Path()) + " " + _environment, _arguments);
    }

    // Steps a held program a frame at a time until _ready holds after a frame, for at most _seconds
    // of its clock; false when that time ran out or the program ended first.
    template <typename ready_t> bool PlayUntil(double _seconds, ready_t _ready)
    {
        const int frames = static_cast<int>(_seconds * held_frames_per_second);
        for (int frame = 0; frame < frames; ++frame)
        {
            if (!gate->Step())
                return false;
            if (_ready())
                return true;
        }
        return false;
    }

    // Steps a held program until a level shows (its clock is on the screen), for at most _seconds of
    // its clock; PlayUntilTheLevelEnds, until the clock has gone again.
    bool PlayUntilALevelShows(double _seconds) { return PlayUntilTheClockShows(_seconds, true); }
    bool PlayUntilTheLevelEnds(double _seconds) { return PlayUntilTheClockShows(_seconds, false); }

    bool Ended(double _seconds)
    {
        return WaitFor(_seconds, [&] { return !ReadFile(folder / "exit_code.txt").empty(); });
    }

    // The program's window, found by its process (the windows of tests running beside this one do
    // not count); empty until it shows.
    std::string FindWindow()
    {
        std::string pid = ReadFile(folder / "pid.txt");
        pid = pid.substr(0, pid.find('\n'));
        if (pid.empty() ||
            Shell("xdotool search --all --onlyvisible --pid " + pid + " --name '^Tovrane3D$' > " +
                  Quote(folder / "window.txt") + " 2>/dev/null") != 0)
            return "";
        std::string window = ReadFile(folder / "window.txt");
        return window.substr(0, window.find('\n'));
    }

    // Waits for the window, which _window then names.
    bool WaitForWindow(std::string& _window, double _seconds = 60)
    {
        return WaitFor(_seconds, [&] { return !(_window = FindWindow()).empty(); });
    }

    // The X screen's size.
    void ScreenSize(int& _width, int& _height)
    {
        _width = _height = 0;
        if (Shell("xdotool getdisplaygeometry > " + Quote(folder / "screen.txt")) != 0)
            return;
        std::istringstream screen(ReadFile(folder / "screen.txt"));
        screen >> _width >> _height;
    }

    screen_c ReadScreen()
    {
        screen_c screen;
        ScreenSize(screen.width, screen.height);
        screen.pixels = x_screen_test::ScreenPixels({0, 0, screen.width, screen.height});
        if (screen.pixels.size() != static_cast<std::size_t>(screen.width) * screen.height * 3)
            screen.pixels.clear();
        return screen;
    }

    // Whether a level runs: its clock's blue digits show at the top right.
    static bool HudClockShown(const screen_c& _screen)
    {
        const std::size_t area = static_cast<std::size_t>(_screen.width * _screen.height / 30);
        return !_screen.pixels.empty() && CountPixels(_screen, 0.75, 0.0, 1.0, 0.1, HudBlue) > area / 40;
    }

    // The screen of _width x _height asked of the X server directly: quick enough to watch a level
    // without taking the game's processor time.
    static screen_c ReadScreenNow(int _width, int _height)
    {
        screen_c screen{_width, _height, x_screen_test::ScreenPixelsNow({0, 0, _width, _height})};
        if (screen.pixels.size() != static_cast<std::size_t>(_width) * _height * 3)
            screen.pixels.clear();
        return screen;
    }

    // Keeps a screen read before as the PNG file _png, for a person to look at.
    void KeepScreen(const screen_c& _screen, const std::filesystem::path& _png)
    {
        if (_screen.pixels.empty())
            return;
        const std::filesystem::path raw = folder / (_png.stem().string() + ".ppm");
        {
            std::ofstream out(raw, std::ios::binary);
            out << "P6\n" << _screen.width << " " << _screen.height << "\n255\n";
            out.write(reinterpret_cast<const char*>(_screen.pixels.data()),
                      static_cast<std::streamsize>(_screen.pixels.size()));
        }
        EXPECT_EQ(Shell("convert " + Quote(raw) + " " + Quote(_png)), 0);
    }

    // The buttons of a shipped menu page ("main", "res_main").
    std::vector<page_button_c> PageButtons(const std::string& _page)
    {
        return ReadPageButtons(folder / "menu" / (_page + ".txt"));
    }

    // Waits until every button of the page shows with its caption; _why tells the last look.
    bool WaitForPage(const std::string& _page, std::string& _why, double _seconds = 60)
    {
        const std::vector<page_button_c> buttons = PageButtons(_page);
        if (buttons.empty())
        {
            _why = "no buttons in the page script";
            return false;
        }
        return WaitFor(_seconds,
                       [&]
                       {
                           const screen_c screen = ReadScreen();
                           if (screen.pixels.empty())
                               return false;
                           _why.clear();
                           bool all = true;
                           for (const page_button_c& button : buttons)
                           {
                               std::string one;
                               all = CaptionedButtonShown(screen, button, one) && all;
                               _why += one + "\n";
                           }
                           return all;
                       });
    }

    // The median colour of a button's face on the screen now.
    std::array<int, 3> ButtonFace(const page_button_c& _button)
    {
        const screen_c screen = ReadScreen();
        if (screen.pixels.empty())
            return {-1000, -1000, -1000};
        const int left = static_cast<int>(_button.left * static_cast<float>(screen.width));
        const int right = static_cast<int>(_button.right * static_cast<float>(screen.width));
        const int top = static_cast<int>(_button.top * static_cast<float>(screen.height));
        const int bottom = static_cast<int>(_button.bottom * static_cast<float>(screen.height));
        return MedianColour(screen, left + (right - left) / 10, top + (bottom - top) / 5,
                            right - (right - left) / 10, bottom - (bottom - top) / 5);
    }

    // Moves the real pointer to the middle of a button of a page and clicks it (xdotool through the
    // X server, as a player's mouse). The click waits until the button shows that it is under the
    // pointer (its face changes), as a player waits: a slow frame may come long after the move.
    bool ClickPageButton(const page_button_c& _button)
    {
        int width = 0, height = 0;
        ScreenSize(width, height);
        const auto idle = ButtonFace(_button);
        const int x = static_cast<int>((_button.left + _button.right) / 2.0f * static_cast<float>(width));
        const int y = static_cast<int>((_button.top + _button.bottom) / 2.0f * static_cast<float>(height));
        if (Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)) != 0)
            return false;
        WaitFor(20, [&] { return Distance(ButtonFace(_button), idle) > 20; });
        return Shell("xdotool click 1") == 0;
    }

    bool ClickButton(const std::string& _page, const std::string& _name)
    {
        for (const page_button_c& button : PageButtons(_page))
            if (button.name == _name)
                return ClickPageButton(button);
        // A graphic button has no rectangle: the pointer goes to a point over its object, and the
        // click waits three frames of a program started held for the page to see the pointer there.
        for (const menu_page_content_c& page : MenuPages())
            if (_page == page.name)
                for (const menu_graphic_button_c& button : page.graphic_buttons)
                    if (_name == button.name)
                    {
                        int width = 0, height = 0;
                        ScreenSize(width, height);
                        const int x = static_cast<int>(button.x * static_cast<float>(width));
                        const int y = static_cast<int>(button.y * static_cast<float>(height));
                        if (!gate ||
                            Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)) != 0 ||
                            !gate->Steps(3) || Shell("xdotool click 1") != 0)
                            return false;
                        return gate->RunFree();
                    }
        return false;
    }

    // A DWORD of the program's window settings in the test's registry store.
    std::optional<DWORD> StoredSetting(const char* _name)
    {
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        const std::string saved_value = saved != nullptr ? saved : "";
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        DWORD value = 0;
        const bool found = registry_reader_c(HKEY_CURRENT_USER, window_settings_key).GetDword(_name, value);
        if (saved != nullptr)
            setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        return found ? std::optional<DWORD>(value) : std::nullopt;
    }

    // From the menu page "main": "res", then "resolution_800". The game is built again (its second
    // start in the log) at 800 x 600, kept in the registry store, and its menu shows again.
    void ChooseScreenSize800()
    {
        ASSERT_TRUE(ClickButton("main", "res"));
        std::string why;
        ASSERT_TRUE(WaitForPage("res_main", why)) << why << Log();
        ASSERT_TRUE(ClickButton("res_main", "resolution_800"));
        ASSERT_TRUE(WaitFor(60, [&] { return Count(Log(), "  - Chyba dziala... :P\n") == 2; })) << Log();
        EXPECT_EQ(StoredSetting("Width"), 800u);
        EXPECT_EQ(StoredSetting("Height"), 600u);
        ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    }

    int ExitCode() { return std::atoi(ReadFile(folder / "exit_code.txt").c_str()); }

    std::string Log() { return ReadFile(folder / "CorvisseDebug.txt"); }

    std::string Output() { return ReadFile(folder / "output.txt"); }

    // The log ends with "App Closed Successfully".
    void ExpectClosedLast()
    {
        const std::string log = Log();
        const std::string last = "App Closed Successfully\n";
        ASSERT_GE(log.size(), last.size()) << log;
        EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
    }

    bool PlayUntilTheClockShows(double _seconds, bool _shown)
    {
        int width = 0, height = 0;
        ScreenSize(width, height);
        return PlayUntil(_seconds, [&] { return HudClockShown(ReadScreenNow(width, height)) == _shown; });
    }

    std::filesystem::path folder;
    // The hold on the frames of a program started by StartHeld.
    std::unique_ptr<frame_gate_test::frame_gate_c> gate;
};

// The tests that read the screen: skipped also without xwd and ImageMagick.
class screen_program_test_c : public program_test_c
{
protected:
    void SetUp() override
    {
        program_test_c::SetUp();
        if (IsSkipped())
            return;
        if (!x_screen_test::HaveScreenTools())
            GTEST_SKIP() << "no xwd or ImageMagick";
    }

    // Turns the view as a player's mouse would: the pointer moved to _x, _y from the centre of a
    // _width x _height screen, where the game puts it back.
    static void MovePointer(int _x, int _y, int _width, int _height)
    {
        Shell("xdotool mousemove " + std::to_string(_width / 2 + _x) + " " +
              std::to_string(_height / 2 + _y));
    }

    // The pixels of the square around the crosshair that differ from _empty in _screen: how many,
    // and their mean offset from the crosshair.
    static std::size_t ChangedAtTheCrosshair(const screen_c& _empty, const screen_c& _screen, int& _x,
                                             int& _y)
    {
        _x = _y = 0;
        if (_empty.pixels.size() != _screen.pixels.size() || _screen.pixels.empty())
            return 0;
        const int half = _screen.height / 16;
        long long sum_x = 0, sum_y = 0, changed = 0;
        for (int y = -half; y < half; ++y)
            for (int x = -half; x < half; ++x)
            {
                const int at_x = _screen.width / 2 + x, at_y = _screen.height / 2 + y;
                if (Distance(_screen.At(at_x, at_y), _empty.At(at_x, at_y)) > 40)
                {
                    sum_x += x;
                    sum_y += y;
                    ++changed;
                }
            }
        if (changed != 0)
        {
            _x = static_cast<int>(sum_x / changed);
            _y = static_cast<int>(sum_y / changed);
        }
        return static_cast<std::size_t>(changed);
    }

    // Shoots, as a player would, at the walkers of a held program's level whose walking chickens
    // come straight at the player, from the frame _start (a frame count of the gate), once the level
    // shows, for _seconds of the level's clock. The view turns down onto the place where the walkers
    // stop to throw (a move of the pointer turns the view by twice its offset from the centre over
    // the screen's size). The ground around the crosshair is kept as it looks before any walker has
    // come. Whenever something stands over it, the view turns onto it (a pointer offset turns the
    // view by about three pixels on the screen for each pixel) and the shotgun fires; it allows a
    // shot every 1.5 s of the level's clock, so the next look comes after that. Each move and each
    // click takes effect in the frame that follows it. While _hold holds for the screen just read,
    // nothing is shot. Shooting stops when the level ends or its time here is up (stopping well
    // before the level's end leaves every click to the level); the view then turns back up. Returns
    // the number of shots; last_level_screen is the last look at the level.
    int ShootHeld(std::uint64_t _start, double _seconds,
                  const std::function<bool(const screen_c&)>& _hold = {})
    {
        const std::size_t levels = Count(Log(), " Level:\n");
        int width = 0, height = 0;
        ScreenSize(width, height);
        const int down = static_cast<int>(std::lround(0.26 * height / 2.0));
        const int half = height / 16;
        const std::size_t standing = static_cast<std::size_t>(4 * half * half / 20);
        const auto last = _start + static_cast<std::uint64_t>(_seconds * held_frames_per_second);
        auto step = [&](int _frames = 1) { return gate->Frames() < last && gate->Steps(_frames); };
        MovePointer(0, down, width, height);
        // The empty ground: two looks in a row that agree, once the view has turned.
        if (!step(12))
            return 0;
        screen_c empty = ReadScreenNow(width, height);
        for (int x = 0, y = 0; step(8);)
        {
            screen_c next = ReadScreenNow(width, height);
            const bool still =
                !next.pixels.empty() && ChangedAtTheCrosshair(empty, next, x, y) < standing / 4;
            empty = std::move(next);
            if (still)
                break;
        }
        int shots = 0;
        while (step())
        {
            screen_c screen = ReadScreenNow(width, height);
            if (!HudClockShown(screen) || Count(Log(), " Level:\n") != levels)
                break;
            last_level_screen = screen;
            if (_hold && _hold(screen))
                continue;
            int x = 0, y = 0;
            if (ChangedAtTheCrosshair(empty, screen, x, y) < standing)
                continue;
            MovePointer(x / 3, y / 3, width, height);
            if (!step())
                break;
            Shell("xdotool click 1");
            ++shots;
            if (!step())
                break;
            MovePointer(-x / 3, -y / 3, width, height);
            if (!step(40))
                break;
        }
        MovePointer(0, -down, width, height);
        gate->Step();
        return shots;
    }

    screen_c last_level_screen;
};
} // namespace program_test
