// The game's menu end to end on the test run's X display (skipped without one or without xwd and
// ImageMagick), driven with the real pointer through xdotool on the shipped menu: "Startgame"
// plays level 1 and Escape comes back to the menu, a screen size builds the game again at that
// size and keeps it in the registry store, "quit" ends the program, and a move and a click that
// reach the program between the same two frames act on the button under the click.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

class menu_program_test_c : public screen_program_test_c
{
protected:
    // Starts the program, its frames running free, and waits for its menu.
    void StartInTheMenu()
    {
        StartHeld();
        ASSERT_TRUE(gate->RunFree());
        ASSERT_TRUE(WaitForWindow(window)) << Output();
        std::string why;
        ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    }

    // "quit" ends the program cleanly.
    void Quit()
    {
        ASSERT_TRUE(ClickButton("main", "quit"));
        ASSERT_TRUE(Ended(30)) << Log();
        EXPECT_EQ(ExitCode(), 0) << Output();
        ExpectClosedLast();
    }

    // The middle of a button of a page, in pixels of the screen.
    bool ButtonMiddle(const std::string& _page, const std::string& _name, int& _x, int& _y)
    {
        int width = 0, height = 0;
        ScreenSize(width, height);
        for (const page_button_c& button : PageButtons(_page))
            if (button.name == _name)
            {
                _x = static_cast<int>((button.left + button.right) / 2.0f * static_cast<float>(width));
                _y = static_cast<int>((button.top + button.bottom) / 2.0f * static_cast<float>(height));
                return true;
            }
        return false;
    }

    // With the frames held, the real pointer moves to the middle of a button and clicks there in
    // one go, between two frames (xdotool waits for the server, which hands both events to the
    // program before its next frame); the frames then run free.
    void MoveAndClickInOneFrame(const std::string& _page, const std::string& _name)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(ButtonMiddle(_page, _name, x, y)) << _name;
        ASSERT_EQ(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
        ASSERT_TRUE(gate->RunFree());
    }

    // Waits until the face of a button of a page leans to one colour channel (0 red, 2 blue) by a
    // clear margin: the buttons of "main" are red and those of "res_main" blue, so this tells which
    // page shows where the two pages' buttons overlap.
    bool WaitForTint(const std::string& _page, const std::string& _name, int _channel)
    {
        for (const page_button_c& button : PageButtons(_page))
            if (button.name == _name)
                return WaitFor(60,
                               [&]
                               {
                                   const auto face = ButtonFace(button);
                                   return face[_channel] > face[2 - _channel] + 40 &&
                                          face[_channel] > face[1] + 40;
                               });
        return false;
    }

    std::string window;
};

TEST_F(menu_program_test_c, StartgamePlaysLevelOneAndEscapeComesBack)
{
    StartInTheMenu();
    ASSERT_TRUE(ClickButton("main", "Startgame"));
    // Escape while the level loads would wait with the other messages: it goes once the level shows.
    ASSERT_TRUE(PlayUntilALevelShows(120)) << Log();
    const std::string log = Log();
    const std::size_t rock = log.find("Let's Rock\n");
    ASSERT_NE(rock, std::string::npos) << log;
    EXPECT_LT(rock, log.find("First Level:\n"));

    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(gate->RunFree());
    std::string why;
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    EXPECT_NE(Log().find("Key Pressed: 27\nESC Pressed\n", rock), std::string::npos);
    Quit();
    EXPECT_EQ(Log().find("Menu Is NULL"), std::string::npos);
}

// "res", then "resolution_800": the game is built again (its second start in the log) at 800 x 600,
// kept in the registry store, and its menu shows again.
TEST_F(menu_program_test_c, ScreenSizeBuildsTheGameAgainAndIsKept)
{
    StartInTheMenu();
    EXPECT_EQ(StoredSetting("Width"), 1024u);
    EXPECT_EQ(StoredSetting("Height"), 768u);
    ASSERT_NO_FATAL_FAILURE(ChooseScreenSize800());
    // Still one window, covering the screen.
    EXPECT_EQ(FindWindow(), window);
    Quit();
    EXPECT_EQ(Count(Log(), "- Inicjalizacja Calosci\n"), 2u);
}
// A click acts on the button under it even when no frame came between the pointer's move and the
// click: from off the buttons onto "Screen size" ("res"), whose page then comes; and from "High
// scores", lit under the pointer, onto "Quit", which ends the program (the high scores never open).
TEST_F(menu_program_test_c, AMoveAndAClickInOneFrameActOnTheButtonUnderTheClick)
{
    StartInTheMenu();
    int width = 0, height = 0;
    ScreenSize(width, height);
    // A corner of the screen, off every button of the page.
    const int off_x = width / 20, off_y = height / 20;
    for (const page_button_c& button : PageButtons("main"))
        ASSERT_FALSE(button.left * width <= off_x && off_x <= button.right * width &&
                     button.top * height <= off_y && off_y <= button.bottom * height)
            << button.name;
    ASSERT_EQ(Shell("xdotool mousemove " + std::to_string(off_x) + " " + std::to_string(off_y)), 0);
    // Held from here; frames see the pointer off the buttons.
    ASSERT_TRUE(gate->Steps(3));
    ASSERT_NO_FATAL_FAILURE(MoveAndClickInOneFrame("main", "res"));
    std::string why;
    ASSERT_TRUE(WaitForPage("res_main", why)) << why << Log();
    ASSERT_TRUE(WaitForTint("res_main", "resolution_800", 2)) << Log();

    ASSERT_TRUE(ClickButton("res_main", "resolution_back"));
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    ASSERT_TRUE(WaitForTint("main", "highscore", 0)) << Log();
    // "High scores" lights under the pointer, as a player sees before moving on.
    for (const page_button_c& button : PageButtons("main"))
        if (button.name == "highscore")
        {
            const auto idle = ButtonFace(button);
            int x = 0, y = 0;
            ASSERT_TRUE(ButtonMiddle("main", "highscore", x, y));
            ASSERT_EQ(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)), 0);
            ASSERT_TRUE(WaitFor(60, [&] { return Distance(ButtonFace(button), idle) > 20; }));
        }
    ASSERT_TRUE(gate->Steps(2));
    ASSERT_NO_FATAL_FAILURE(MoveAndClickInOneFrame("main", "quit"));
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();
    ExpectClosedLast();
}
} // namespace
