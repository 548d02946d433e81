// The tovrane3d program with a screen size in its settings store that it cannot show: it starts at
// its default size with its menu on the screen, ends cleanly, and leaves the stored size as it was.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/registry.h"
#include "game/tests/program/program_test_support.h"
#include "game/win_main.h"

namespace
{
using namespace program_test;

class screen_size_program_test_c : public program_test_c
{
protected:
    // Writes "Width" and "Height" into the program's settings store before it starts.
    void StoreSize(DWORD _width, DWORD _height)
    {
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        const std::string saved_value = saved != nullptr ? saved : "";
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        {
            registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
            EXPECT_TRUE(writer.SetDword("Width", _width));
            EXPECT_TRUE(writer.SetDword("Height", _height));
        }
        if (saved != nullptr)
            setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    void ExpectTheDefaultSizeAndTheStoreKept(DWORD _width, DWORD _height)
    {
        StoreSize(_width, _height);
        Start();
        std::string window;
        ASSERT_TRUE(WaitForWindow(window)) << Output();
        ASSERT_TRUE(WaitFor(60, [&] { return Log().find("  - Chyba dziala... :P\n") != std::string::npos; }))
            << Output() << Log();
        const std::string taken = "Stored Screen Size " + std::to_string(_width) + "x" +
                                  std::to_string(_height) + " Cannot Be Used, Taking 1024x768\n";
        EXPECT_NE(Log().find(taken), std::string::npos) << Log();
        // Not a blank screen: the menu shows.
        if (x_screen_test::HaveScreenTools())
        {
            std::string why;
            EXPECT_TRUE(WaitForPage("main", why)) << why << Log();
        }
        ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
        ASSERT_TRUE(Ended(30)) << Log();
        EXPECT_EQ(ExitCode(), 0) << Output();
        ExpectClosedLast();
        EXPECT_EQ(StoredSetting("Width"), _width);
        EXPECT_EQ(StoredSetting("Height"), _height);
    }
};

// Once stopped every start with "Could not change display mode!".
TEST_F(screen_size_program_test_c, ASizeTooLargeStartsAtTheDefault)
{
    ExpectTheDefaultSizeAndTheStoreKept(100000, 768);
}

// Once gave a screen of one colour.
TEST_F(screen_size_program_test_c, ASizeTooSmallStartsAtTheDefault)
{
    ExpectTheDefaultSizeAndTheStoreKept(1, 1);
}

// A refused size is not written back at the start, but the size the player then chooses is.
TEST_F(screen_size_program_test_c, ASizeChosenAfterARefusedOneIsKept)
{
    StoreSize(1, 1);
    Start();
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    std::string why;
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    ChooseScreenSize800();
    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(Ended(30)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();
    ExpectClosedLast();
}
} // namespace
