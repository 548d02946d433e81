#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// A stored size the game cannot show gives the default size, and the store keeps what it holds; every
// other size is taken as it is.
TEST_F(window_settings_test_c, AnUnusableStoredSizeGivesTheDefaultAndStaysStored)
{
    struct case_c
    {
        std::optional<DWORD> width, height;
        DWORD expected_width, expected_height;
        bool usable;
    };
    const DWORD minus_five = static_cast<DWORD>(-5);
    const case_c cases[] = {
        {800, std::nullopt, 800, 768, true},
        {640, 480, 640, 480, true},
        {4096, 4096, 4096, 4096, true},
        {1280, 1024, 1280, 1024, true},
        {0, 0, 1024, 768, false},
        {1, 1, 1024, 768, false},
        {639, 480, 1024, 768, false},
        {640, 479, 1024, 768, false},
        {100000, 768, 1024, 768, false},
        {800, 100000, 1024, 768, false},
        {4097, 768, 1024, 768, false},
        {minus_five, minus_five, 1024, 768, false},
        {std::nullopt, 1, 1024, 768, false},
    };
    for (const case_c& entry : cases)
    {
        const std::string label =
            std::to_string(entry.width.value_or(9999)) + " x " + std::to_string(entry.height.value_or(9999));
        std::filesystem::remove(store);
        {
            registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
            ASSERT_TRUE(writer.IsOpen());
            ASSERT_TRUE(!entry.width || writer.SetDword("Width", *entry.width));
            ASSERT_TRUE(!entry.height || writer.SetDword("Height", *entry.height));
        }
        Defaults();
        EXPECT_EQ(LoadWindowSettings(), entry.usable) << label;
        EXPECT_EQ(Width, entry.expected_width) << label;
        EXPECT_EQ(Height, entry.expected_height) << label;
        // What was stored stays as it was.
        EXPECT_EQ(entry.width.value_or(Width), entry.width ? Stored("Width") : Width) << label;
        EXPECT_EQ(entry.height.value_or(Height), entry.height ? Stored("Height") : Height) << label;
    }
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
