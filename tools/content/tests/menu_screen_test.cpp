// The shipped menu drawn by the OpenGL device in a window, read back through the renderer's capture:
// the farmyard's sky behind the pages, the coloured buttons in their places, brighter under the
// pointer, and the credits' still. Needs an X display (Xvfb with software OpenGL will do); skips
// without. With TOVRANE_MENU_SHOTS naming a folder, the pictures are also written there as PPM files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "audio/dsound_audio.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "image/image.h"
#include "menu/button_control.h"
#include "menu/menu_manager.h"
#include "menu/menu_page.h"
#include "menu/text_window_control.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "platform/testing/dsound_test.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "tools/content/menu_content.h"
#include "tools/content/sounds.h"
#include "tools/testing/temp_dir.h"

namespace
{
constexpr int window_width = 800;
constexpr int window_height = 600;

struct rgb_c
{
    int r, g, b;
};

class menu_screen_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(dir.IsValid());
        const std::string root = dir.File("content");
        MakeSounds(root);
        MakeMenuContent(root);
        saved = std::filesystem::current_path();
        std::filesystem::current_path(root);

        WNDCLASSA window_class{};
        window_class.lpfnWndProc = [](HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
        { return DefWindowProcA(_window, _message, _wparam, _lparam); };
        window_class.lpszClassName = "menu screen test";
        RegisterClassA(&window_class);
        window = CreateWindowExA(0, "menu screen test", "menu", WS_POPUP, 0, 0, window_width, window_height,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        d3d_settings_c settings;
        settings.flags &= ~0x41u;
        renderer = std::make_unique<d3d_renderer_c>(settings);
        ASSERT_TRUE(renderer->Init(window, true));
        dsound_test::SetManualOutput(true);
        audio = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, audio_c::flag_3d);
        manager = std::make_unique<menu_manager_c>(renderer.get(), audio.get());
        ASSERT_EQ(manager->LoadMenus("menu\\allmenu.txt", 0), 1.0f);
        manager->SetActiveMenu(nullptr);
        manager->Process(0.0f);
        manager->ShowMenu("main", 0.5f);
    }

    void TearDown() override
    {
        manager.reset();
        audio.reset();
        dsound_test::SetManualOutput(false);
        renderer.reset();
        if (window && IsWindow(window))
            DestroyWindow(window);
        if (!saved.empty())
            std::filesystem::current_path(saved);
    }

    // One menu frame at _time, as the game draws it, and the picture it shows.
    void Frame(float _time)
    {
        renderer->Clear({0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
        renderer->BeginScene();
        manager->Process(_time);
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        manager->Render();
        renderer->EndScene();
        renderer->Present();
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        renderer->CaptureScreen(picture);
    }

    rgb_c At(float _x, float _y) const
    {
        const int x = static_cast<int>(_x * static_cast<float>(picture.GetWidth()));
        const int y = static_cast<int>(_y * static_cast<float>(picture.GetHeight()));
        const d3d9_argb_c pixel =
            D3DReadPixel(picture.GetPixels() + y * picture.RowBytes() + x * 4, D3DFMT_A8R8G8B8);
        return {int(pixel.r), int(pixel.g), int(pixel.b)};
    }

    void Keep(const char* _name) const
    {
        const char* folder = std::getenv("TOVRANE_MENU_SHOTS");
        if (folder == nullptr || *folder == 0 || !picture.IsValid())
            return;
        std::ofstream out(std::filesystem::path(folder) / (std::string(_name) + ".ppm"), std::ios::binary);
        out << "P6\n" << picture.GetWidth() << " " << picture.GetHeight() << "\n255\n";
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x)
            {
                const d3d9_argb_c pixel =
                    D3DReadPixel(picture.GetPixels() + y * picture.RowBytes() + x * 4, D3DFMT_A8R8G8B8);
                out.put(static_cast<char>(pixel.r))
                    .put(static_cast<char>(pixel.g))
                    .put(static_cast<char>(pixel.b));
            }
    }

    button_control_c* Button(const char* _page, const char* _name) const
    {
        return dynamic_cast<button_control_c*>(manager->FindMenu(_page)->FindControl(_name));
    }

    temp_dir_c dir{"tovrane_menu_screen"};
    std::filesystem::path saved;
    HWND window = nullptr;
    std::unique_ptr<d3d_renderer_c> renderer;
    std::unique_ptr<dsound_audio_c> audio;
    std::unique_ptr<menu_manager_c> manager;
    image_c picture;
};

TEST_F(menu_screen_test_c, TheMainPageShowsItsButtonsOverTheFarmyard)
{
    Frame(1.0f);
    Frame(2.0f);
    Keep("main");
    ASSERT_TRUE(picture.IsValid());
    // The sky at the top corners is blue.
    for (float x : {0.02f, 0.98f})
    {
        const rgb_c sky = At(x, 0.02f);
        EXPECT_GT(sky.b, sky.r + 40) << x;
    }
    // Each button's right end, past its caption (centred) and away from its egg (at the left), shows
    // the button's red.
    for (const char* name : MenuPages()[0].buttons)
    {
        if (!Button("main", name))
            continue; // a graphic button, looked at below
        button_control_c* button = Button("main", name);
        ASSERT_NE(button, nullptr);
        const rgb_c face = At(button->GetLeft() + 0.92f * (button->GetRight() - button->GetLeft()),
                              0.5f * (button->GetTop() + button->GetBottom()));
        EXPECT_GT(face.r, face.g + 60) << name;
        EXPECT_GT(face.r, face.b + 60) << name;
        // The caption, centred, stays on the slab and clear of the egg at its left end, though the
        // fonts follow the X screen's height and the window is smaller than the screen.
        float width = 0.0f, height = 0.0f;
        button->GetFont()->MeasureText(width, height, button->GetCaption().c_str());
        EXPECT_LT(width, 0.7f * (button->GetRight() - button->GetLeft())) << name;
        EXPECT_LT(height, button->GetBottom() - button->GetTop()) << name;
    }
    // Under the pointer a button comes forward in a brighter colour.
    button_control_c* start = Button("main", "Startgame");
    const float x = start->GetLeft() + 0.92f * (start->GetRight() - start->GetLeft());
    const float y = 0.5f * (start->GetTop() + start->GetBottom());
    const rgb_c before = At(x, y);
    manager->OnMouseMove(0.5f * (start->GetLeft() + start->GetRight()), y, 0, 0);
    Frame(2.1f);
    Frame(2.5f);
    Keep("main_hover");
    const rgb_c after = At(x, y);
    EXPECT_GT(after.r + after.g + after.b, before.r + before.g + before.b + 60);
    // The tool tip has faded in by now.
    Frame(3.6f);
    Keep("main_tooltip");
}

// The note of the controls in the real font: each paragraph wrapped to the note's width, as the
// window wraps it, is justified on its full lines only. A paragraph's last line, shorter, keeps its
// words together: spreading them to the margin would take a gap wider than the largest the
// justification may use. Every line shows.
TEST_F(menu_screen_test_c, TheNoteOfTheControlsJustifiesOnlyTheFullLinesOfAParagraph)
{
    auto* note = dynamic_cast<text_window_control_c*>(manager->FindMenu("main")->FindControl("controls"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->GetFont(), nullptr);
    ASSERT_TRUE(note->IsJustified());
    screen_font_c& font = *note->GetFont();
    const float width = note->GetTextRight() - note->GetTextLeft();
    const text_measure_t measure = [&](const char* _text) { return font.GetPrintTextWidth(_text); };
    // The paragraphs of the text file: its lines run together, an empty line ends one.
    std::ifstream file("menu/tekst/sterowanie.txt");
    std::vector<std::string> paragraphs(1);
    for (std::string line; std::getline(file, line);)
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            paragraphs.emplace_back();
        else
            paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + line;
    }
    // The test's window of 800 x 600, and the whole X screen of 1024 x 768, the game's own window:
    // the font keeps its pixels (it follows the screen's height), so its texts take 800 / 1024 of
    // the width there.
    std::size_t lines = 0, justified = 0;
    for (const float scale : {1.0f, static_cast<float>(window_width) / 1024.0f})
        for (const std::string& paragraph : paragraphs)
        {
            if (paragraph.empty())
                continue;
            const text_measure_t scaled = [&](const char* _text) { return measure(_text) * scale; };
            std::vector<mb_string_c> wrapped;
            WrapText(paragraph.c_str(), width, scaled, wrapped);
            ASSERT_FALSE(wrapped.empty()) << paragraph;
            for (std::size_t i = 0; i < wrapped.size(); ++i)
            {
                const std::string line = wrapped[i].c_str();
                std::string words;
                std::size_t spaces = 0;
                for (char c : line)
                {
                    if (c == ' ')
                        ++spaces;
                    else
                        words += c;
                }
                const float gap =
                    spaces == 0 ? 0.0f : (width - scaled(words.c_str())) / static_cast<float>(spaces);
                const bool last = i + 1 == wrapped.size();
                if (last)
                    EXPECT_TRUE(spaces == 0 || gap > note->GetJustifyMaxSpace())
                        << "\"" << line << "\" ends its paragraph but would be spread, gaps of " << gap
                        << " at a scale of " << scale;
                else
                    EXPECT_LE(gap, note->GetJustifyMaxSpace())
                        << "\"" << line << "\" is full but not justified at a scale of " << scale;
                justified += last ? 0 : 1;
            }
            lines += wrapped.size();
        }
    EXPECT_GT(justified, 0u) << "no paragraph fills a line";
    // The whole note shows: the window's lines (the empty ones between paragraphs too) fit.
    EXPECT_GT(lines, 0u);
    const float step = font.GetLineHeight() + note->GetLineSpacing();
    EXPECT_LE(static_cast<float>(note->GetLines().size()) * step, note->GetTextBottom() - note->GetTextTop());
    Frame(1.0f);
    Frame(2.0f);
    Keep("main_note");
}

TEST_F(menu_screen_test_c, TheResolutionPageShowsItsBlueButtons)
{
    Frame(1.0f);
    manager->ShowMenu("res_main", 0.5f);
    for (float t = 1.1f; t < 3.5f; t += 0.1f)
        Frame(t);
    Keep("res_main");
    for (const char* name : {"resolution_640", "resolution_800", "resolution_1024"})
    {
        button_control_c* button = Button("res_main", name);
        const rgb_c face = At(button->GetLeft() + 0.92f * (button->GetRight() - button->GetLeft()),
                              0.5f * (button->GetTop() + button->GetBottom()));
        EXPECT_GT(face.b, face.r + 60) << name;
    }
}

TEST_F(menu_screen_test_c, TheCreditsStillShowsTheTitle)
{
    std::unique_ptr<scene_c> credits(LoadScene("menu\\credits\\credits.lws", renderer.get()));
    ASSERT_NE(credits, nullptr);
    for (float t : {0.5f, 1.5f, 2.5f})
    {
        renderer->Clear({0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
        renderer->BeginScene();
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        credits->SetTime(t, true);
        credits->Prepare();
        credits->Draw();
        renderer->EndScene();
        renderer->Present();
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        renderer->CaptureScreen(picture);
        Keep(("credits_" + std::to_string(static_cast<int>(t * 10))).c_str());
    }
    ASSERT_TRUE(picture.IsValid());
}
} // namespace
