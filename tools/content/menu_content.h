// The menu's content: the menu list, the two pages "main" and "res_main" with their string tables,
// the tool tip and the boards that frame the pages, the buttons' definitions and their lit 3D
// scenes, a graphic button, a note of the game's controls beside the main page's board, the
// farmyard behind the pages and the credits scene; and, apart from the pages, a fixture page with a
// control of every kind. Every run writes the same bytes.
#pragma once

#include <string>
#include <vector>

// Relative to the content root, with forward slashes; the game opens the list by this name.
constexpr const char* menu_list_file = "menu/allmenu.txt";
constexpr const char* credits_scene_file = "menu/credits/credits.lws";
// The credits scene: an opening second, a still at 1.5 s, a closing second.
constexpr float credits_seconds = 3.0f;

// A button drawn as a 3D object over the whole screen and picked by a ray, and a point of the
// screen (fractions from the top left) where the pointer is over it.
struct menu_graphic_button_c
{
    const char* name;
    float x, y;
};

struct menu_page_content_c
{
    const char* name;
    // The page script, relative to the content root.
    const char* script;
    // The buttons the game reads on this page, in the script's order, of either kind.
    std::vector<const char*> buttons;
    // Those of them that are graphic buttons.
    std::vector<menu_graphic_button_c> graphic_buttons;
};

// The pages of the menu list, in its order.
const std::vector<menu_page_content_c>& MenuPages();

// The sounds the buttons play, relative to the content root (written by MakeSounds).
constexpr const char* menu_over_sound = "menu/sfx/najazd.wav";
constexpr const char* menu_click_sound = "menu/sfx/klik.wav";
constexpr const char* menu_back_sound = "menu/sfx/powrot.wav";

// A page script holding one control of every kind (the game's pages use a few of them), with the
// definitions and scenes it reads, in a folder of its own that the menu list does not name.
constexpr const char* menu_fixture_page = "menu/fixtures/wszystkie.txt";

// Every file that MakeMenuContent writes, relative to the content root with forward slashes.
std::vector<std::string> MenuContentFiles();

// Writes the menu's files under _root, making the folders; throws std::runtime_error on a write
// failure.
void MakeMenuContent(const std::string& _root);
