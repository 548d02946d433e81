// A small menu and credits scene written by the tests into a game folder, in place of the shipped
// ones: the pages "main" and "res_main" with every button the game reads, each button a body
// scene with a camera and a 0.5 s "Action" range, and a three-second credits scene whose camera
// moves one unit along x each second (so its x tells the scene time drawn).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/lws/lws_writer.h"

// Where a test button lies on its page: left, top, right, bottom.
struct test_button_c
{
    const char* name;
    float left, top, right, bottom;
};

inline const std::vector<test_button_c>& TestMainButtons()
{
    static const std::vector<test_button_c> buttons = {
        {"Startgame", 0.1f, 0.1f, 0.4f, 0.2f}, {"quit", 0.1f, 0.25f, 0.4f, 0.35f},
        {"credits", 0.1f, 0.4f, 0.4f, 0.5f},   {"highscore", 0.1f, 0.55f, 0.4f, 0.65f},
        {"res", 0.1f, 0.7f, 0.4f, 0.8f},
    };
    return buttons;
}

inline const std::vector<test_button_c>& TestResolutionButtons()
{
    static const std::vector<test_button_c> buttons = {
        {"resolution_back", 0.6f, 0.1f, 0.9f, 0.2f},
        {"resolution_640", 0.6f, 0.25f, 0.9f, 0.35f},
        {"resolution_800", 0.6f, 0.4f, 0.9f, 0.5f},
        {"resolution_1024", 0.6f, 0.55f, 0.9f, 0.65f},
    };
    return buttons;
}

// The credits scene's camera runs x = t from 0 to 3 s.
inline void WriteTestCredits(const std::filesystem::path& _folder)
{
    std::filesystem::create_directories(_folder / "menu" / "credits");
    lws_scene_c scene;
    scene.last_frame = 90;
    lws_camera_c camera;
    camera.motion = lws_motion_c{};
    camera.motion.Key(0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    camera.motion.Key(3.0f, {3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    scene.cameras.push_back(camera);
    SaveLws(scene, (_folder / "menu" / "credits" / "credits.lws").string());
}

// The list "menu\allmenu.txt" with the two pages; _main_extra is added to the page "main".
inline void WriteTestMenu(const std::filesystem::path& _folder, const std::string& _main_extra = "")
{
    const std::filesystem::path menu = _folder / "menu";
    std::filesystem::create_directories(menu);
    lws_scene_c body;
    body.last_frame = 180;
    body.cameras.push_back(lws_camera_c{});
    SaveLws(body, (menu / "button.lws").string());
    std::ofstream(menu / "button.txt") << "BodyFile \"menu\\button.lws\"\n"
                                          "Disabled start=0 end=0.25 loop=0\n"
                                          "Enabled start=1 end=2 loop=1\n"
                                          "MouseOver start=3 end=4 loop=1\n"
                                          "Action start=5 end=5.5 loop=0\n";
    auto page = [](const std::vector<test_button_c>& _buttons)
    {
        std::string text;
        int index = 0;
        for (const test_button_c& button : _buttons)
            text += "ButtonControl " + std::string(button.name) +
                    " \"menu\\button.txt\" x1=" + std::to_string(button.left) +
                    " y1=" + std::to_string(button.top) + " x2=" + std::to_string(button.right) +
                    " y2=" + std::to_string(button.bottom) + " text=" + std::to_string(index++) + "\n";
        return text;
    };
    std::string strings;
    for (const test_button_c& button : TestMainButtons())
        strings += std::string(button.name) + "\n";
    std::ofstream(menu / "strings.txt") << strings;
    std::ofstream(menu / "main.txt") << "StringTableFile \"menu\\strings.txt\"\n"
                                     << page(TestMainButtons()) << _main_extra;
    std::ofstream(menu / "res_main.txt") << "StringTableFile \"menu\\strings.txt\"\n"
                                         << page(TestResolutionButtons());
    std::ofstream(menu / "allmenu.txt") << "AddMenu main \"menu\\main.txt\"\n"
                                           "AddMenu res_main \"menu\\res_main.txt\"\n";
}
