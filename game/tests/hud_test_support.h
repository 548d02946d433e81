// A game object for the tests of its parts: a window of its own on the test run's X display (the
// tests skip without one), the renderer on the recording Direct3D device, the sound device
// recording its DirectSound calls with its output mixed only on request, and the clocks under the
// test's control. The working directory is a folder of the generated content (made once per run),
// where the debug log is written too.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/null_object.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/scene_object.h"
#include "game/win_main.h"
#include "platform/d3d9_recording.h"
#include "platform/dsound_test.h"
#include "platform/win_time.h"
#include "platform/win_window.h"
#include "tools/content/hud_content.h"
#include "tools/content/sounds.h"
#include "tools/testing/temp_dir.h"

namespace hud_test
{
inline bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

// A window of a class of its own (the program's class belongs to the tests of the program's
// window), handled by the program's window procedure; one for the whole run.
inline HWND PartsWindow()
{
    static HWND window = []
    {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = WindowProc;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = "_TovranePartsTest";
        if (!RegisterClassA(&window_class))
            return static_cast<HWND>(nullptr);
        return CreateWindowExA(0, "_TovranePartsTest", "Tovrane3D parts", WS_POPUP, 0, 0, 640, 480, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }();
    return window;
}

// The generated content, made once for the whole run and removed at its end.
inline const std::filesystem::path& ContentFolder()
{
    static temp_dir_c folder("tovrane_parts");
    static std::filesystem::path root = []
    {
        std::filesystem::path path = folder.File("content");
        MakeSounds(path.string());
        MakeHudContent(path.string());
        return path;
    }();
    return root;
}

// Moves a content file out of the way for the life of the object.
class hidden_file_c
{
public:
    explicit hidden_file_c(const std::string& _relative)
        : path(ContentFolder() / _relative), aside(path.string() + ".aside")
    {
        std::filesystem::rename(path, aside);
    }
    ~hidden_file_c() { std::filesystem::rename(aside, path); }
    hidden_file_c(const hidden_file_c&) = delete;
    hidden_file_c& operator=(const hidden_file_c&) = delete;

private:
    std::filesystem::path path;
    std::filesystem::path aside;
};

// Replaces a content file's text for the life of the object.
class replaced_file_c
{
public:
    replaced_file_c(const std::string& _relative, const std::string& _text) : hidden(_relative)
    {
        std::ofstream out(ContentFolder() / _relative, std::ios::binary);
        out << _text;
        path = ContentFolder() / _relative;
    }
    ~replaced_file_c() { std::filesystem::remove(path); }
    replaced_file_c(const replaced_file_c&) = delete;
    replaced_file_c& operator=(const replaced_file_c&) = delete;

private:
    hidden_file_c hidden;
    std::filesystem::path path;
};

class game_parts_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        win_time_test::Restore();
        LARGE_INTEGER frequency{};
        ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
        ticksPerSecond = static_cast<double>(frequency.QuadPart);
        SetSeconds(0.0);
        savedDirectory = std::filesystem::current_path();
        std::filesystem::current_path(ContentFolder());
        std::filesystem::remove("highscore");
        Width = 1024;
        Height = 768;
        window = PartsWindow();
        ASSERT_NE(window, nullptr);
        d3d = CreateRecordingDirect3D9();
        InstallRecordingDirect3D9(d3d);
        dsound_test::SetManualOutput(true);
        dsound_test::SetRecorder(&sound);
        log = std::make_unique<debug_log_c>(1);
        bool ok = false;
        game = std::make_unique<game_c>(log.get(), GetModuleHandleA(nullptr), window, ok);
        ASSERT_TRUE(ok);
    }

    void TearDown() override
    {
        game.reset();
        log.reset();
        dsound_test::SetRecorder(nullptr);
        dsound_test::SetManualOutput(false);
        if (d3d != nullptr)
        {
            InstallRecordingDirect3D9(nullptr);
            d3d->Release();
        }
        win_time_test::Restore();
        if (!savedDirectory.empty())
        {
            std::filesystem::remove("highscore");
            std::filesystem::current_path(savedDirectory);
        }
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // Both clocks (the timers' performance counter and the millisecond clock) at _seconds after the
    // test's start.
    void SetSeconds(double _seconds)
    {
        seconds = _seconds;
        win_time_test::SetFakePerformanceCounter(start_ticks + std::llround(_seconds * ticksPerSecond));
        win_time_test::SetFakeMilliseconds(
            static_cast<DWORD>(start_milliseconds + std::llround(_seconds * 1000.0)));
    }
    void AddSeconds(double _seconds) { SetSeconds(seconds + _seconds); }

    std::string LogText() const
    {
        log->Close();
        std::ifstream in(ContentFolder() / "CorvisseDebug.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static vector3_c Position(const scene_object_c* _object)
    {
        const float* p = _object->GetPosition();
        return {p[0], p[1], p[2]};
    }
    static vector3_c Scale(const scene_object_c* _object) { return _object->GetNode()->GetScale(); }

    static constexpr std::int64_t start_ticks = 1000000000;
    static constexpr std::int64_t start_milliseconds = 5000000;

    double ticksPerSecond = 1.0;
    double seconds = 0.0;
    std::filesystem::path savedDirectory;
    HWND window = nullptr;
    d3d9_recording_c* d3d = nullptr;
    dsound_test::recorder_c sound;
    std::unique_ptr<debug_log_c> log;
    std::unique_ptr<game_c> game;
};
} // namespace hud_test
