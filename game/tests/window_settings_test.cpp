#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/registry.h"
#include "game/game.h"
#include "game/win_main.h"
#include "platform/tests/registry_store_support.h"

namespace
{
using window_settings_test_c = registry_store_test_c<std::vector<std::uint8_t>>;

void Defaults()
{
    Width = 1024;
    Height = 768;
}

DWORD Stored(const char* _name)
{
    registry_reader_c reader(HKEY_CURRENT_USER, window_settings_key);
    DWORD value = 0;
    EXPECT_TRUE(reader.GetDword(_name, value)) << _name;
    return value;
}

TEST_F(window_settings_test_c, NoKeyKeepsTheDefaultsAndSavingCreatesIt)
{
    Defaults();
    LoadWindowSettings();
    EXPECT_EQ(Width, 1024u);
    EXPECT_EQ(Height, 768u);
    {
        registry_reader_c reader(HKEY_CURRENT_USER, window_settings_key);
        EXPECT_FALSE(reader.IsOpen());
    }
    SaveWindowSettings();
    EXPECT_EQ(Stored("Width"), 1024u);
    EXPECT_EQ(Stored("Height"), 768u);
}

TEST_F(window_settings_test_c, EachStoredValueReplacesItsDefaultAlone)
{
    {
        registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
        ASSERT_TRUE(writer.SetDword("Width", 800));
    }
    Defaults();
    LoadWindowSettings();
    EXPECT_EQ(Width, 800u);
    EXPECT_EQ(Height, 768u);

    {
        registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
        ASSERT_TRUE(writer.SetDword("Height", 600));
    }
    Defaults();
    LoadWindowSettings();
    EXPECT_EQ(Width, 800u);
    EXPECT_EQ(Height, 600u);
}

TEST_F(window_settings_test_c, ValuesOfAnotherTypeAreIgnored)
{
    {
        registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
        ASSERT_TRUE(writer.IsOpen());
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, window_settings_key, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const BYTE text[] = "1280";
    ASSERT_EQ(RegSetValueExA(key, "Width", 0, REG_SZ, text, sizeof(text)), ERROR_SUCCESS);
    RegCloseKey(key);
    Defaults();
    LoadWindowSettings();
    EXPECT_EQ(Width, 1024u);
    EXPECT_EQ(Height, 768u);
}

// Only the first character of the command line counts.
TEST(command_line_test, FirstCharacterChoosesTheStartState)
{
    struct case_c
    {
        const char* command_line;
        std::uint32_t state;
    };
    const case_c cases[] = {
        {"1", 0},
        {"2", 1},
        {"3", 2},
        {"4", 3},
        {"3x", 2},
        {"12", 0},
        {"5", game_c::state_menu},
        {"", game_c::state_menu},
        {" 1", game_c::state_menu},
        {nullptr, game_c::state_menu},
        {"0", game_c::state_menu},
    };
    for (const case_c& entry : cases)
        EXPECT_EQ(StartStateFromCommandLine(entry.command_line), entry.state)
            << (entry.command_line != nullptr ? entry.command_line : "(null)");
}
} // namespace
