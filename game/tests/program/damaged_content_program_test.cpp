// The program started on the generated content with one file damaged: a start that cannot go on
// ends with exit code 1 and names the file and what is wrong with it on stderr, and a level 1 that
// cannot start from the menu is told while the menu goes on.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

class damaged_content_program_test_c : public program_test_c
{
protected:
    void Write(const std::string& _file, const std::string& _text)
    {
        std::ofstream(folder / _file, std::ios::binary) << _text;
    }

    // The file cut in half, inside a line (a cut that falls at a line's end moves one byte back).
    void CutInHalf(const std::string& _file)
    {
        std::string text = ReadFile(folder / _file);
        ASSERT_GT(text.size(), 4u) << _file;
        std::size_t half = text.size() / 2;
        while (half > 1 && (text[half - 1] == '\n' || text[half - 1] == '\r'))
            --half;
        Write(_file, text.substr(0, half));
    }
};

TEST_F(damaged_content_program_test_c, AStartOnADamagedFileEndsNamingIt)
{
    struct case_c
    {
        const char* name;
        std::function<void()> damage;
        const char* arguments;
        const char* told;
    };
    const case_c cases[] = {
        {"a main page of one byte", [&] { Write("menu/main.txt", "x"); }, "",
         "App Initialization Error: Can't Load Data\nmenu\\main.txt: The page \"main\" has none of the "
         "game's controls!\n"},
        {"every level file emptied",
         [&]
         {
             for (const auto& entry : std::filesystem::directory_iterator(folder / "Level1"))
                 if (entry.path().extension() == ".zvk")
                     Write("Level1/" + entry.path().filename().string(), "");
         },
         "1", "App Initialization Error: Can't Load Data\nLevel1\\Chickens.zvk: File is empty!\n"},
        {"a location list cut in half", [&] { CutInHalf("Level1/WalkingStartingLocations.zvk"); }, "1",
         "App Initialization Error: Can't Load Data\nLevel1\\WalkingStartingLocations.zvk: File ends inside "
         "a line!\n"},
        {"no creature counts", [&] { std::filesystem::remove(folder / "Level3/Chickens.zvk"); }, "3",
         "App Initialization Error: Can't Load Data\nLevel3\\Chickens.zvk: File does not exist!\n"},
    };
    for (const case_c& c : cases)
    {
        InstallContent(folder);
        std::filesystem::remove(folder / "exit_code.txt");
        c.damage();
        Start("", c.arguments);
        ASSERT_TRUE(Ended(120)) << c.name << "\n" << Output();
        EXPECT_EQ(ExitCode(), 1) << c.name << "\n" << Output();
        EXPECT_NE(Output().find(c.told), std::string::npos) << c.name << "\n" << Output();
        const std::string output = Output();
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
    }
}

// "Startgame" with level 1's creature counts gone: the player is told which file, the menu goes on
// and Escape ends the program as from any menu.
TEST_F(damaged_content_program_test_c, AStartgameThatFailsIsToldAndTheMenuGoesOn)
{
    if (!x_screen_test::HaveScreenTools())
        GTEST_SKIP() << "no xwd or ImageMagick";
    std::filesystem::remove(folder / "Level1/Chickens.zvk");
    StartHeld();
    ASSERT_TRUE(gate->RunFree());
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    std::string why;
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    ASSERT_TRUE(ClickButton("main", "Startgame"));
    const std::string told = "Tovrane3D: Can't Load Level 1\nLevel1\\Chickens.zvk: File does not exist!\n";
    ASSERT_TRUE(WaitFor(60, [&] { return Output().find(told) != std::string::npos; })) << Output() << Log();
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    EXPECT_EQ(Log().find("First Level:\n"), std::string::npos);
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(60)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();
    ExpectClosedLast();
}
} // namespace
