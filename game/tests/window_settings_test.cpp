/*
 * Checks the saving and loading of the window size and the choice of start state from the command
 * line. The settings tests prepare a registry store, set the globals Width and Height, call
 * LoadWindowSettings or SaveWindowSettings, then compare the globals and the stored values with
 * what is expected. Because the globals outlive a single load, they are put back to 1024 x 768
 * before each load whose result is checked. The failure test also changes the environment, the
 * working directory and the debug log, in an order its later steps depend on. The command line
 * test is a plain table of inputs and states.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/registry.h"
#include "game/debug_log.h"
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

// Reads through a fresh reader, so the result comes from the store and not from Width or Height. A
// missing value fails the running test, so call it only for values that must exist.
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
        // Loading alone must not create the key; only the save below does.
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
    // Without this reset Width would still be 800 from the load above, and the check below would
    // pass even if the store were not read.
    Defaults();
    LoadWindowSettings();
    EXPECT_EQ(Width, 800u);
    EXPECT_EQ(Height, 600u);
}

TEST_F(window_settings_test_c, ValuesOfAnotherTypeAreIgnored)
{
    {
        // Opening the writer creates the key, which RegOpenKeyExA below needs because it opens
        // existing keys only.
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
    // As an unsigned 32-bit value this is 4294967291, so it has to be refused as too large.
    const DWORD minus_five = static_cast<DWORD>(-5);
    // The rows sit on both sides of the limits: 640 x 480 and 4096 x 4096 are taken, while 639,
    // 479 and 4097 are refused. Width and height stand or fall together: 800 x 100000 gives 1024 x
    // 768, not 800 x 768. A missing value counts as its default, so a lone height of 1 is refused
    // as well.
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
        // 9999 marks a value that is not stored; no row uses it as a real size.
        const std::string label =
            std::to_string(entry.width.value_or(9999)) + " x " + std::to_string(entry.height.value_or(9999));
        // Each row starts without a store, otherwise a row that leaves out a value would find the
        // one written by the row before.
        std::filesystem::remove(store);
        {
            registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
            ASSERT_TRUE(writer.IsOpen());
            // A missing value skips the write and still passes, so the key exists without that
            // value.
            ASSERT_TRUE(!entry.width || writer.SetDword("Width", *entry.width));
            ASSERT_TRUE(!entry.height || writer.SetDword("Height", *entry.height));
        }
        Defaults();
        EXPECT_EQ(LoadWindowSettings(), entry.usable) << label;
        EXPECT_EQ(Width, entry.expected_width) << label;
        EXPECT_EQ(Height, entry.expected_height) << label;
        // What was stored stays as it was.
        EXPECT_EQ(entry.width.value_or(Width), entry.width ? Stored("Width") : Width) << label;
        // Stored is called only for values the row wrote, since it reports a missing one as a
        // failure.
        EXPECT_EQ(entry.height.value_or(Height), entry.height ? Stored("Height") : Height) << label;
    }
}

// A store that holds the window settings' key and one blob, so large that _room bytes are left
// before the store reaches the largest size the registry writes.
void FillStoreLeaving(const std::string& _store, std::size_t _room)
{
    constexpr std::size_t largest_store = std::size_t{4} << 20;
    std::vector<BYTE> blob(largest_store / 2);
    // The first pass measures what the store needs besides the blob. If that were 60 bytes and
    // _room 20, the blob would grow from 2097152 to 4194224 bytes, and the second pass would give
    // a file of 4194284, 20 short of 4194304. The resize after the second pass then changes
    // nothing.
    for (int pass = 0; pass < 2; ++pass)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, window_settings_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        // The second pass sizes the blob from what the first one's store measured.
        blob.resize(blob.size() + largest_store - std::filesystem::file_size(_store) - _room);
    }
    ASSERT_EQ(std::filesystem::file_size(_store), largest_store - _room);
}

// Settings that cannot be saved are told on stderr and in the debug log, naming the store, whichever
// step fails: the key cannot be made, or "Width" or "Height" cannot be written. The game goes on.
TEST_F(window_settings_test_c, AFailedSaveIsToldNamingTheStore)
{
    struct case_c
    {
        const char* what;
        std::function<void()> damage;
        // Whether "Width" can be read back after the failed save. It is true only where the save
        // gets past "Width" and stops at "Height": of 42 free bytes "Width" takes 21, and the 21
        // left are one too few for "Height".
        bool width_kept;
    };
    // A "Width" entry takes 21 bytes of the store, a "Height" entry 22.
    const case_c cases[] = {
        {"the configuration folder is a file",
         [&]
         {
             std::ofstream(folder + "/file") << "x";
             setenv("XDG_CONFIG_HOME", (folder + "/file").c_str(), 1);
         },
         false},
        {"the store's folder is a file", [&] { std::ofstream(folder + "/tovrane3d") << "x"; }, false},
        {"a folder stands in place of the store", [&] { std::filesystem::create_directories(store); }, false},
        {"no room for Width", [&] { FillStoreLeaving(store, 20); }, false},
        {"no room for Height", [&] { FillStoreLeaving(store, 21 + 21); }, true},
    };
    const std::filesystem::path home = folder;
    // The log is read by a relative name, so each pass works inside its own log folder and must
    // return here before the next pass deletes that folder.
    const std::filesystem::path saved_directory = std::filesystem::current_path();
    for (const case_c& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        for (const auto& item : std::filesystem::directory_iterator(home))
            std::filesystem::remove_all(item.path());
        // The first case points this variable at a file, so it is set again for every case.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::filesystem::create_directories(home / "log");
        std::filesystem::current_path(home / "log");
        the_debug_log = std::make_unique<debug_log_c>(1);
        entry.damage();
        std::string named;
        // Asked after the damage, because a case may have moved the configuration folder and the
        // message must name the store in use at the save.
        ASSERT_TRUE(GetRegistryStorePath(named));
        Width = 800;
        Height = 600;
        testing::internal::CaptureStderr();
        SaveWindowSettings();
        const std::string told = testing::internal::GetCapturedStderr();
        // The log object is destroyed before its file is read, and the file is read before the
        // working directory changes back.
        the_debug_log.reset();
        std::ifstream in("CorvisseDebug.txt");
        const std::string logged(std::istreambuf_iterator<char>(in), {});
        std::filesystem::current_path(saved_directory);
        const std::string line = "Can't Save Window Settings \"" + named + "\"\n";
        EXPECT_NE(told.find(line), std::string::npos) << told;
        // Equality, not a search: the log must hold this one line and nothing more, so a failed
        // save is told once.
        EXPECT_EQ(logged, line);
        registry_reader_c reader(HKEY_CURRENT_USER, window_settings_key);
        DWORD value = 0;
        EXPECT_EQ(reader.GetDword("Width", value), entry.width_kept);
    }
    // Once the store can be written again, a save says nothing.
    for (const auto& item : std::filesystem::directory_iterator(home))
        std::filesystem::remove_all(item.path());
    // The environment still points at the emptied folder from the last pass, and the_debug_log is
    // null, so this save also runs without a log.
    testing::internal::CaptureStderr();
    SaveWindowSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Stored("Width"), 800u);
    EXPECT_EQ(Stored("Height"), 600u);
    // Leaves the globals at their defaults for whatever runs next in this process.
    Defaults();
}

// Only the first character of the command line counts.
TEST(command_line_test, FirstCharacterChoosesTheStartState)
{
    struct case_c
    {
        const char* command_line;
        std::uint32_t state;
    };
    // The digits 1 to 4 give states 0 to 3, so "3x" gives 2 and "12" gives 0. Anything else falls
    // back to the menu, including a null pointer, an empty string and " 1", whose first character
    // is a space.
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
