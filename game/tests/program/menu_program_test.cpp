// The game's menu end to end on the test run's X display (skipped without one or without xwd and
// ImageMagick), driven with the real pointer through xdotool on the shipped menu: "Startgame"
// plays level 1 and Escape comes back to the menu, a screen size builds the game again at that
// size and keeps it in the registry store, and "quit" ends the program.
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
} // namespace
