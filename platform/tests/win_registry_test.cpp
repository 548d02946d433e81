/*
 * Runs the Win32 registry calls against a store held in a single file and checks return codes,
 * reported problems and the bytes on disk. Some tests write through the calls and inspect the
 * file; others plant a file, folder or FIFO at the store's path and watch how the calls take it.
 * Store images are put together by hand from small helpers, so the file layout is checked
 * independently of the code that writes it. The folder and store paths come from the base fixture,
 * and a test that points XDG_CONFIG_HOME elsewhere moves the file in use away from that store
 * path.
 */
#include "platform/win/win_registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/fifo_support.h"
#include "platform/tests/registry_store_support.h"

namespace
{
namespace fs = std::filesystem;

// This spelling is the one expected in the file, though lookups may use any case. The path has two
// parents, and creating it makes those openable too.
const char* const game_key = "Software\\Brevanto\\Tovrane3D";

// The template argument is the container for the store's raw bytes: ReadStore's result is compared
// with such a vector and WriteStore is given one.
class win_registry_test_c : public registry_store_test_c<std::vector<std::uint8_t>>
{
protected:
    // Asks for full access, so the handle can both set and query values. Tests about access rights
    // call RegCreateKeyExA directly with narrower rights instead.
    static LONG Create(const char* _path, HKEY& _key, DWORD* _disposition = nullptr)
    {
        return RegCreateKeyExA(HKEY_CURRENT_USER, _path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &_key, _disposition);
    }

    static LONG SetDword(HKEY _key, const char* _name, DWORD _value)
    {
        return RegSetValueExA(_key, _name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&_value), 4);
    }

    // Writes one value under a fresh key and reads it back through a new handle.
    static void ExpectRoundTrip()
    {
        // A failed ASSERT returns from this helper only, so the calling test carries on with its
        // own checks.
        HKEY key = nullptr;
        ASSERT_EQ(Create(game_key, key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, "Width", 800), ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_SUCCESS);
        // The size goes in as the buffer's capacity and comes back as the length of the stored
        // data.
        DWORD value = 0, type = 0, size = 4;
        EXPECT_EQ(RegQueryValueExA(key, "Width", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, 800u);
        RegCloseKey(key);
    }

    // A damaged store is reported on stderr, naming the file; the tests capture the report so that
    // it stays out of the test log.
    void ExpectDamageReported(const std::string& _stderr) const
    {
        // The text is matched only up to the opening bracket, because the reason that follows
        // depends on the kind of damage.
        EXPECT_NE(_stderr.find("registry store \"" + store + "\" is damaged ("), std::string::npos)
            << _stderr;
    }
};

// Appends the lowest byte first whatever the host's byte order: 1024 (0x400) becomes 00 04 00 00.
void PutU32(std::vector<std::uint8_t>& _out, std::uint32_t _value)
{
    for (int shift = 0; shift < 32; shift += 8)
        _out.push_back(static_cast<std::uint8_t>(_value >> shift));
}

// Writes a length and then the bytes, with no terminator added. Names, key paths and string data
// share this form.
void PutText(std::vector<std::uint8_t>& _out, const std::string& _text)
{
    PutU32(_out, static_cast<std::uint32_t>(_text.size()));
    _out.insert(_out.end(), _text.begin(), _text.end());
}

// Makes the first 12 bytes of a store: four of magic, then the version and the key count. The
// count is not tied to what a caller appends, which lets the damage tests promise more keys than
// follow.
std::vector<std::uint8_t> Header(std::uint32_t _key_count, std::uint32_t _version = 1)
{
    std::vector<std::uint8_t> out = {'T', 'V', 'R', 'G'};
    PutU32(out, _version);
    PutU32(out, _key_count);
    return out;
}

// The store holding game_key with Width = 1024 (REG_DWORD) and Name = "ab" (REG_SZ).
std::vector<std::uint8_t> SampleStore()
{
    std::vector<std::uint8_t> out = Header(1);
    PutText(out, game_key);
    // After each key path comes the number of its values, and each value is a name, a type, a data
    // length and the data.
    PutU32(out, 2);
    PutText(out, "Width");
    PutU32(out, REG_DWORD);
    PutU32(out, 4);
    PutU32(out, 1024);
    PutText(out, "Name");
    PutU32(out, REG_SZ);
    // The explicit length 3 keeps the terminating NUL as part of the data. Without it the string
    // would end at "ab" and the stored length would be 2.
    PutText(out, std::string("ab\0", 3));
    return out;
}

TEST_F(win_registry_test_c, StoreLocationFollowsTheEnvironment)
{
    struct case_c
    {
        const char* config_home; // null: unset
        const char* home;
        const char* expected;
    };
    // XDG_CONFIG_HOME counts only when it is an absolute path. Unset, empty and relative settings
    // all fall back to .config under HOME.
    const case_c cases[] = {
        {"/cfg", "/home/u", "/cfg/tovrane3d/registry"},
        {nullptr, "/home/u", "/home/u/.config/tovrane3d/registry"},
        {"", "/home/u", "/home/u/.config/tovrane3d/registry"},
        {"relative/cfg", "/home/u", "/home/u/.config/tovrane3d/registry"},
    };
    for (const case_c& c : cases)
    {
        if (c.config_home != nullptr)
            setenv("XDG_CONFIG_HOME", c.config_home, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        std::string path;
        ASSERT_TRUE(GetRegistryStorePath(path));
        EXPECT_EQ(path, c.expected) << (c.config_home ? c.config_home : "(unset)");
    }
}

TEST_F(win_registry_test_c, CreateSetThenQueryThroughANewHandle)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(Create(game_key, key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetDword(key, "Width", 1024), ERROR_SUCCESS);
    const char text[] = "ab";
    // The size 3 includes the terminator, which is stored and handed back like any other byte; the
    // later query expects 3 as well.
    ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 3), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The file is exactly the documented layout.
    EXPECT_EQ(ReadStore(), SampleStore());

    ASSERT_EQ(Create(game_key, key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    // Names are matched without regard to case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\brevanto\\TOVRANE3d", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 4, value = 0;
    ASSERT_EQ(RegQueryValueExA(key, "wIDTH", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value, 1024u);

    char buffer[8] = {};
    size = sizeof(buffer);
    ASSERT_EQ(RegQueryValueExA(key, "name", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(buffer, "ab");
    RegCloseKey(key);
}

TEST_F(win_registry_test_c, ValuesKeepTheirTypeAndSize)
{
    HKEY key = nullptr;
    ASSERT_EQ(Create(game_key, key), ERROR_SUCCESS);
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The type is only a label here: eight bytes stored as REG_DWORD are accepted and come back as
    // eight.
    ASSERT_EQ(RegSetValueExA(key, "Big", 0, REG_DWORD, eight, 8), ERROR_SUCCESS);
    // Null data is fine as long as the size is zero; the same call with size 4 is refused further
    // down.
    ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_QWORD, eight, 8), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // Size query without a buffer.
    ASSERT_EQ(RegQueryValueExA(key, "Big", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 8u);

    // Too small a buffer: the size needed comes back and the buffer is untouched.
    BYTE small[4] = {9, 9, 9, 9};
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "Big", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(small[0], 9);

    BYTE large[16] = {};
    size = sizeof(large);
    ASSERT_EQ(RegQueryValueExA(key, "Big", nullptr, nullptr, large, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::memcmp(large, eight, 8), 0);

    size = sizeof(large);
    ASSERT_EQ(RegQueryValueExA(key, "Empty", nullptr, &type, large, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 0u);

    // A null and an empty name both mean the key's unnamed value.
    ASSERT_EQ(RegQueryValueExA(key, "", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_QWORD);
    EXPECT_EQ(size, 8u);

    // Overwriting replaces type and size.
    ASSERT_EQ(SetDword(key, "big", 7), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExA(key, "Big", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size gives the call no capacity to respect, so it is refused
    // outright.
    EXPECT_EQ(RegQueryValueExA(key, "Big", nullptr, &type, large, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(win_registry_test_c, KeysAndTheirParents)
{
    HKEY key = nullptr;
    // Opening a missing key fails and writes nothing.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(fs::exists(folder + "/tovrane3d"));

    ASSERT_EQ(Create("A\\BC\\D", key), ERROR_SUCCESS);
    RegCloseKey(key);

    struct case_c
    {
        const char* path;
        LONG expected;
    };
    // Only A\BC\D was created. Its parents open as well, and the empty path opens the root itself.
    // A\B and AB share leading characters with existing paths but are not whole components, so
    // they are missing. A leading, doubled or trailing backslash makes the path malformed, which
    // is a different error from a missing key.
    const case_c cases[] = {
        {"A", ERROR_SUCCESS},         {"a\\bc", ERROR_SUCCESS},       {"A\\BC\\D", ERROR_SUCCESS},
        {"", ERROR_SUCCESS},          {"A\\B", ERROR_FILE_NOT_FOUND}, {"A\\BC\\D\\E", ERROR_FILE_NOT_FOUND},
        {"AB", ERROR_FILE_NOT_FOUND}, {"\\A", ERROR_BAD_PATHNAME},    {"A\\\\BC", ERROR_BAD_PATHNAME},
        {"A\\", ERROR_BAD_PATHNAME},
    };
    for (const case_c& c : cases)
    {
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &opened), c.expected) << c.path;
        // The output handle must be set exactly when the call succeeds.
        EXPECT_EQ(opened != nullptr, c.expected == ERROR_SUCCESS) << c.path;
        // For the failed cases this passes null, which is answered with ERROR_INVALID_HANDLE and
        // has no effect.
        RegCloseKey(opened);
    }

    // Component names are limited to 255 characters.
    std::string longest(255, 'x');
    ASSERT_EQ(Create(longest.c_str(), key), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string too_long(256, 'x');
    EXPECT_EQ(Create(too_long.c_str(), key), ERROR_BAD_PATHNAME);
    // The variable still held the handle closed above, so null here shows that a failed create
    // clears its output.
    EXPECT_EQ(key, nullptr);

    // Paths are taken relative to an open key as well.
    HKEY parent = nullptr;
    // The parent is opened with full access because a key is created below it; a parent opened
    // with KEY_READ alone is refused for that, as AccessAndHandles checks.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(parent, "BC\\D", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(parent, "New", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(parent);
    // Finding the key by its full path shows that the relative name was joined to the parent's
    // path.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "a\\new", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // Only non-volatile keys are kept.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "V", 0, nullptr, 1, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(win_registry_test_c, AccessAndHandles)
{
    HKEY writer = nullptr, reader = nullptr, read_only_parent = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, game_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &writer, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &reader), ERROR_SUCCESS);
    // "Software" was never created by name; it can be opened because it is a parent of game_key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &read_only_parent), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(SetDword(reader, "Width", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(writer, "Width", 1), ERROR_SUCCESS);
    // KEY_WRITE does not include the right to query, so a handle that has just set the value still
    // cannot read it.
    EXPECT_EQ(RegQueryValueExA(writer, "Width", nullptr, &type, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExA(reader, "Width", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(read_only_parent, "Child", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);

    // A closed handle is refused, not used.
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(reader, "Width", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(reader, "Width", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // The predefined root never has to be opened, and closing it succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(writer);
    RegCloseKey(read_only_parent);
}

TEST_F(win_registry_test_c, WritesReplaceTheFileWhole)
{
    HKEY key = nullptr;
    ASSERT_EQ(Create(game_key, key), ERROR_SUCCESS);
    for (DWORD i = 0; i < 5; ++i)
        ASSERT_EQ(SetDword(key, "Width", i), ERROR_SUCCESS);
    RegCloseKey(key);
    // Nothing but the store itself is left in its folder: every temporary file was renamed.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/tovrane3d"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"registry"});
    // The struct keyword is required because the function stat has the same name as the type.
    struct stat info
    {
    };
    ASSERT_EQ(stat(store.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(win_registry_test_c, DamagedStoreReadsAsEmptyAndIsReplaced)
{
    // Each image below breaks one rule and is otherwise sound, so a reader gets as far as the
    // fault. Lengths and counts near the top of the 32-bit range matter because adding them to a
    // 32-bit position would wrap and look small.
    std::vector<std::uint8_t> key_path_runs_over = Header(1);
    PutU32(key_path_runs_over, 0xFFFFFFFFu);
    std::vector<std::uint8_t> value_count_runs_over = Header(1);
    PutText(value_count_runs_over, game_key);
    PutU32(value_count_runs_over, 0xFFFFFFFFu);
    std::vector<std::uint8_t> value_data_runs_over = Header(1);
    PutText(value_data_runs_over, game_key);
    PutU32(value_data_runs_over, 1);
    PutText(value_data_runs_over, "Width");
    PutU32(value_data_runs_over, REG_DWORD);
    // The length promises 0x7FFFFFFF bytes of data, but only the four of the next line follow.
    PutU32(value_data_runs_over, 0x7FFFFFFFu);
    PutU32(value_data_runs_over, 1024);
    std::vector<std::uint8_t> trailing = SampleStore();
    trailing.push_back(0);
    // The two paths differ only in case. Since lookups ignore case they name the same key, and a
    // store may hold a key only once.
    std::vector<std::uint8_t> twice = Header(2);
    PutText(twice, game_key);
    PutU32(twice, 0);
    PutText(twice, "software\\brevanto\\tovrane3d");
    PutU32(twice, 0);
    std::vector<std::uint8_t> empty_component = Header(1);
    PutText(empty_component, "Software\\\\Tovrane3D");
    PutU32(empty_component, 0);
    std::vector<std::uint8_t> nul_in_name = Header(1);
    PutText(nul_in_name, game_key);
    PutU32(nul_in_name, 1);
    // The length 6 carries the embedded NUL into the name; without it the string would end at
    // "Wid" and the name would be valid.
    PutText(nul_in_name, std::string("Wid\0th", 6));
    PutU32(nul_in_name, REG_DWORD);
    PutU32(nul_in_name, 0);
    std::vector<std::uint8_t> bad_magic = SampleStore();
    bad_magic[0] = 'X';
    std::vector<std::uint8_t> bad_version = SampleStore();
    // Byte 4 is the lowest byte of the version, right after the four magic bytes, so the version
    // now reads 2.
    bad_version[4] = 2;

    struct case_c
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<case_c> cases = {
        {"empty file", {}},
        {"garbage", {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0xff, 0xff, 0xff, 0xff, 0x00, 0x41}},
        {"bad magic", bad_magic},
        {"bad version", bad_version},
        {"key count past the end", Header(0xFFFFFFFFu)},
        {"key path past the end", key_path_runs_over},
        {"value count past the end", value_count_runs_over},
        {"value data past the end", value_data_runs_over},
        {"trailing byte", trailing},
        {"key twice", twice},
        {"empty path component", empty_component},
        {"NUL in a value name", nul_in_name},
    };
    // Every cut of a sound store is damaged too.
    const std::vector<std::uint8_t> sample = SampleStore();
    // The sample is 87 bytes long, so this adds the cuts of 0 to 86 bytes. Even a cut between two
    // values is noticeable: the first 68 bytes end exactly after Width, but the value count
    // already promised two.
    for (std::size_t length = 0; length < sample.size(); ++length)
        cases.push_back({"truncated", std::vector<std::uint8_t>(sample.begin(), sample.begin() + length)});

    for (const case_c& c : cases)
    {
        // The byte count tells the many "truncated" cases apart when one of them fails.
        SCOPED_TRACE(c.name + std::string(" (") + std::to_string(c.bytes.size()) + " bytes)");
        WriteStore(c.bytes);
        // Capturing starts before the first call that reads the damaged store and ends after the
        // round trip, so the report is caught whichever call makes it.
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        // Damage is not passed on as a read error: the store counts as empty, so the key is simply
        // missing.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_NE(GetRegistryStoreProblem(), "");
        // A later write starts a fresh store that reads back.
        ExpectRoundTrip();
        ExpectDamageReported(testing::internal::GetCapturedStderr());
        // Once a sound store has been written the problem is cleared, so the text describes the
        // present state and not a past one.
        EXPECT_EQ(GetRegistryStoreProblem(), "");
    }

    // The sound store itself reads fine.
    WriteStore(sample);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(GetRegistryStoreProblem(), "");
    RegCloseKey(key);
}

TEST_F(win_registry_test_c, OversizedStoreIsNotLoaded)
{
    // A sparse file far larger than any store: refused by its size, never read into memory.
    WriteStore(SampleStore());
    // The size is 4 GiB. The wide type is needed because shifting a 32-bit integer by 32 is
    // undefined.
    fs::resize_file(store, std::uintmax_t{1} << 32);
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(GetRegistryStoreProblem(), "");
    ExpectRoundTrip();
    ExpectDamageReported(testing::internal::GetCapturedStderr());
    // The fresh store takes 68 bytes: 12 for the header, 31 for the key path, 4 for the value
    // count, 9 for the value name and 12 for type, length and data. Nothing of the huge file may
    // remain.
    EXPECT_LT(fs::file_size(store), 100u);
}

TEST_F(win_registry_test_c, StoreSizeIsBounded)
{
    HKEY key = nullptr;
    ASSERT_EQ(Create(game_key, key), ERROR_SUCCESS);
    // One block of 3 MiB fits, while two would make more than 6 MiB.
    std::vector<BYTE> block(3u << 20, 0x5a);
    ASSERT_EQ(RegSetValueExA(key, "First", 0, REG_BINARY, block.data(), static_cast<DWORD>(block.size())),
              ERROR_SUCCESS);
    // The second block would make a store that a later read refuses: the write fails instead and the
    // store keeps what it had.
    EXPECT_EQ(RegSetValueExA(key, "Second", 0, REG_BINARY, block.data(), static_cast<DWORD>(block.size())),
              ERROR_CANTWRITE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "First", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, block.size());
    EXPECT_EQ(RegQueryValueExA(key, "Second", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // One byte over 4 MiB is too much for a single value. That is reported as a bad argument,
    // unlike the total size, which fails as a write error.
    std::vector<BYTE> huge((4u << 20) + 1);
    EXPECT_EQ(RegSetValueExA(key, "Huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(win_registry_test_c, UnreadableStoreIsNeverOverwritten)
{
    // Something that is not a file sits where the store belongs. It is told once, naming the store,
    // however many calls find it.
    fs::create_directories(store);
    HKEY key = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_CANTREAD);
    // Creating fails as well, because a store that cannot be read might hold something worth
    // keeping. This is the opposite of a damaged store, which is replaced on the next write.
    EXPECT_EQ(Create(game_key, key), ERROR_CANTREAD);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_CANTREAD);
    const std::string told = testing::internal::GetCapturedStderr();
    // The whole captured text is compared, so a second report from any of the three calls would
    // fail here.
    EXPECT_EQ(told, "registry store \"" + store +
                        "\" cannot be read (a folder stands in its place); no setting is kept\n");
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(fs::is_directory(store));
}

// A FIFO where the store belongs is not waited on until someone writes to it: it cannot be read,
// so it is told once and never replaced, like any store that cannot be read.
TEST_F(win_registry_test_c, AFifoInPlaceOfTheStoreIsNeverWaitedOnNorReplaced)
{
    // Making the FIFO does not create parent folders, so the store's folder has to exist first.
    fs::create_directories(folder + "/tovrane3d");
    ASSERT_TRUE(MakeFifo(store));
    // Both start as ERROR_SUCCESS, which is not the expected result, so a callback that never ran
    // could not pass the checks.
    LONG opened = ERROR_SUCCESS, created = ERROR_SUCCESS;
    HKEY key = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(EndsWithoutWaitingOn(store,
                                     [&]
                                     {
                                         opened =
                                             RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key);
                                         created = Create(game_key, key);
                                     }));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, ERROR_CANTREAD);
    EXPECT_EQ(created, ERROR_CANTREAD);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(told,
              "registry store \"" + store + "\" cannot be read (not a regular file); no setting is kept\n");
    EXPECT_TRUE(fs::is_fifo(store));
}

TEST_F(win_registry_test_c, UnwritableFolderFailsTheCreate)
{
    // The configuration folder is a plain file, so no store folder can be made below it.
    std::string blocker = folder + "/blocker";
    std::ofstream(blocker) << "x";
    // From here on the store is looked for below a path whose parent is a plain file.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(Create(game_key, key), ERROR_CANTWRITE);
    EXPECT_EQ(key, nullptr);
    // For reading, a store that cannot exist there is the same as no store yet: the key is
    // missing, and there is no read error.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(win_registry_test_c, MissingFoldersAreCreated)
{
    std::string nested = folder + "/a/b";
    setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
    // The test makes neither a nor a/b, so the first write has to create both, and the store's own
    // folder below them.
    ExpectRoundTrip();
    EXPECT_TRUE(fs::is_regular_file(nested + "/tovrane3d/registry"));
}

TEST_F(win_registry_test_c, WriteThroughAnOpenKeyRestoresALostStore)
{
    HKEY key = nullptr;
    ASSERT_EQ(Create(game_key, key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Width", 640), ERROR_SUCCESS);
    // The file disappears while the handle is still open.
    fs::remove(store);
    // Setting a value must recreate the file together with the key's path, although the key was
    // created before the loss.
    ASSERT_EQ(SetDword(key, "Height", 480), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, game_key, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Height", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 480u);
    // Width went with the deleted file. The open handle does not bring back earlier values, only
    // the key and what is written after the loss.
    EXPECT_EQ(RegQueryValueExA(key, "Width", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}
} // namespace
