/*
 * Checks that DWORDs stored through registry_writer_c come back through registry_reader_c, and
 * that a failed read returns false and sets the output to zero. Round trips open a new reader
 * after the write, so a value has to pass through the store and not through a shared object. The
 * fixture gives the tests the store's folder and its raw bytes, which lets them damage it between
 * a write and a read. Odd starting values such as 77 show whether a call really set its output.
 */
#include "base/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/registry_store_support.h"

namespace
{
namespace fs = std::filesystem;

const char* const game_key = "Software\\Brevanto\\Tovrane3D";

using registry_test_c = registry_store_test_c<std::string>;

TEST_F(registry_test_c, WrittenValuesReadBackThroughANewReader)
{
    // XOR with 1 keeps Height one bit away from Width, so mixing up the two names shows: 1024
    // pairs with 1025, 0xFFFFFFFF with 0xFFFFFFFE. Zero is in the list because a failed read also
    // leaves 0, and only the returned bool tells the two apart.
    const DWORD values[] = {0, 1024, 768, 0xFFFFFFFFu};
    for (DWORD expected : values)
    {
        {
            registry_writer_c writer(HKEY_CURRENT_USER, game_key);
            ASSERT_TRUE(writer.IsOpen());
            EXPECT_EQ(writer.GetAccess(), KEY_WRITE);
            EXPECT_TRUE(writer.SetDword("Width", expected));
            EXPECT_TRUE(writer.SetDword("Height", expected ^ 1));
        }
        // Key and value names match without regard to case.
        registry_reader_c reader(HKEY_CURRENT_USER, "software\\BREVANTO\\tovrane3d");
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.GetAccess(), KEY_READ);
        DWORD value = 12345;
        EXPECT_TRUE(reader.GetDword("WIDTH", value));
        EXPECT_EQ(value, expected);
        EXPECT_TRUE(reader.GetDword("height", value));
        EXPECT_EQ(value, expected ^ 1);
    }
}

TEST_F(registry_test_c, MissingKeyOrValueGivesFalseAndZero)
{
    registry_reader_c missing_key(HKEY_CURRENT_USER, game_key);
    EXPECT_FALSE(missing_key.IsOpen());
    DWORD value = 77;
    EXPECT_FALSE(missing_key.GetDword("Width", value));
    EXPECT_EQ(value, 0u);
    // A reader never creates anything.
    EXPECT_FALSE(fs::exists(folder + "/tovrane3d"));

    // Opening a writer creates the key but no value, so this half covers a reader that is open and
    // still finds nothing.
    registry_writer_c writer(HKEY_CURRENT_USER, game_key);
    ASSERT_TRUE(writer.IsOpen());
    registry_reader_c reader(HKEY_CURRENT_USER, game_key);
    ASSERT_TRUE(reader.IsOpen());
    value = 77;
    EXPECT_FALSE(reader.GetDword("Width", value));
    EXPECT_EQ(value, 0u);
}

TEST_F(registry_test_c, ValueOfAnotherTypeOrSizeGivesFalseAndZero)
{
    struct case_c
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Type and size must both fit. Four bytes of text have a DWORD's size but the wrong type,
    // while a REG_DWORD of two or eight bytes has the right type and the wrong size; neither is
    // cut or padded into a number.
    const case_c cases[] = {
        {"text of four bytes", REG_SZ, {'1', '2', '3', 0}},
        {"text", REG_SZ, {'1', '0', '2', '4', 0}},
        {"eight-byte dword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"two-byte dword", REG_DWORD, {1, 2}},
        {"empty dword", REG_DWORD, {}},
        {"binary of four bytes", REG_BINARY, {1, 0, 0, 0}},
    };
    registry_writer_c writer(HKEY_CURRENT_USER, game_key);
    ASSERT_TRUE(writer.IsOpen());
    // The odd types and sizes go in through the plain API. RegOpenKeyExA opens existing keys only,
    // which is why the writer has to create the key first.
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_WRITE, &raw), ERROR_SUCCESS);
    for (const case_c& c : cases)
        ASSERT_EQ(RegSetValueExA(raw, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    RegCloseKey(raw);

    registry_reader_c reader(HKEY_CURRENT_USER, game_key);
    for (const case_c& c : cases)
    {
        DWORD value = 0xDEADBEEFu;
        EXPECT_FALSE(reader.GetDword(c.name, value)) << c.name;
        EXPECT_EQ(value, 0u) << c.name;
    }
}

TEST_F(registry_test_c, DamagedStoreReadsAsEmptyAndTheNextWriteWorks)
{
    registry_writer_c(HKEY_CURRENT_USER, game_key).SetDword("Width", 800);
    const std::string sound = ReadStore();
    ASSERT_GT(sound.size(), 12u);
    const std::string cases[] = {
        std::string("\x13\x37garbage\xff\xff\xff\xff", 13),
        sound.substr(0, sound.size() - 1),
        sound.substr(0, 10),
        std::string(),
    };
    for (const std::string& bytes : cases)
    {
        WriteStore(bytes);
        {
            registry_reader_c reader(HKEY_CURRENT_USER, game_key);
            EXPECT_FALSE(reader.IsOpen());
            DWORD value = 5;
            EXPECT_FALSE(reader.GetDword("Width", value));
            EXPECT_EQ(value, 0u);
        }
        {
            // Opening for writing gives a working store again. Height then reads back as 600 while
            // Width stays missing: the 800 saved earlier is not recovered, even when just the last
            // byte was cut off.
            registry_writer_c writer(HKEY_CURRENT_USER, game_key);
            ASSERT_TRUE(writer.IsOpen());
            EXPECT_TRUE(writer.SetDword("Height", 600));
        }
        registry_reader_c reader(HKEY_CURRENT_USER, game_key);
        DWORD value = 0;
        EXPECT_TRUE(reader.GetDword("Height", value));
        EXPECT_EQ(value, 600u);
        EXPECT_FALSE(reader.GetDword("Width", value));
    }
}

TEST_F(registry_test_c, WriterThatCannotOpenSaysSo)
{
    // The configuration folder is a plain file: the store cannot be made.
    std::string blocker = folder + "/blocker";
    std::ofstream(blocker) << "x";
    // A regular file cannot hold a folder's entries. The variable must be set before the writer is
    // constructed, since opening happens there.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    registry_writer_c writer(HKEY_CURRENT_USER, game_key);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.GetAccess(), 0u);
    EXPECT_FALSE(writer.SetDword("Width", 1024));
}

TEST_F(registry_test_c, CloseReleasesTheKey)
{
    registry_writer_c writer(HKEY_CURRENT_USER, game_key);
    ASSERT_TRUE(writer.SetDword("Width", 640));
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    // The write of 1 must be refused and not reach the store: the reader below still finds 640.
    EXPECT_FALSE(writer.SetDword("Width", 1));
    writer.Close(); // a second close is harmless

    registry_reader_c reader(HKEY_CURRENT_USER, game_key);
    DWORD value = 0;
    ASSERT_TRUE(reader.GetDword("Width", value));
    EXPECT_EQ(value, 640u);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.GetDword("Width", value));
    EXPECT_EQ(value, 0u);
}
} // namespace
