// The game object on a real window (the test run's X display; tests skip without one), with the
// renderer on the recording Direct3D device, the sound device recording its DirectSound calls, and
// the generated content in the test's own working folder with the tests' own menu and credits.
#pragma once

#include "audio/dsound_audio.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/tests/game_content_support.h"
#include "game/tests/game_menu_support.h"
#include "game/win_main.h"
#include "image/image.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/testing/dsound_test.h"
#include "platform/tests/registry_store_support.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>

constexpr float pi = std::numbers::pi_v<float>;

inline bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

// One window for the whole run, as the program has.
inline HWND TheWindow()
{
    static HWND window = []
    {
        HWND created = nullptr;
        InitWindow(GetModuleHandleA(nullptr), SW_SHOW, created);
        return created;
    }();
    return window;
}

class game_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        win_time_test::Restore();
        folder = std::filesystem::temp_directory_path() /
                 ("tovrane_game_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        InstallContent(folder);
        WriteTestCredits(folder);
        WriteTestMenu(folder);
        saved_directory = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        Width = 1024;
        Height = 768;
        window = TheWindow();
        ASSERT_NE(window, nullptr);
        d3d = CreateRecordingDirect3D9();
        InstallRecordingDirect3D9(d3d);
        dsound_test::SetManualOutput(true);
        dsound_test::SetRecorder(&sound);
        log = std::make_unique<debug_log_c>(1);
        Recreate();
        ASSERT_TRUE(GetWindowRect(window, &rect));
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
        if (!saved_directory.empty())
        {
            std::filesystem::current_path(saved_directory);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        // Nothing posted by one test reaches the next.
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // A fresh game object in place of the current one.
    void Recreate()
    {
        game = nullptr;
        bool ok = false;
        game = std::make_unique<game_c>(log.get(), GetModuleHandleA(nullptr), window, ok);
        ASSERT_TRUE(ok);
    }

    // A move message with the pointer at a fraction of the window (0 left or top, 1 right or bottom).
    // The window's size is read afresh: a new game object has just changed the display mode.
    void MoveTo(float _fx, float _fy)
    {
        ASSERT_TRUE(GetWindowRect(window, &rect));
        auto x = static_cast<WORD>(_fx * static_cast<float>(rect.right - rect.left));
        auto y = static_cast<WORD>(_fy * static_cast<float>(rect.bottom - rect.top));
        game->OnMouseMove(0, static_cast<std::uint32_t>(MAKELPARAM(x, y)));
    }

    std::string LogText() const
    {
        log->Close();
        std::ifstream in(folder / "CorvisseDebug.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder, saved_directory;
    HWND window = nullptr;
    RECT rect{};
    d3d9_recording_c* d3d = nullptr;
    dsound_test::recorder_c sound;
    std::unique_ptr<debug_log_c> log;
    std::unique_ptr<game_c> game;
};
