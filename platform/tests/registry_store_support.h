// A test fixture that points the registry store at a fresh temporary folder for each test and
// puts the environment back afterwards. bytes_t is how the tests spell the store's bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

// A bytes_t needs data() and size() for writing and a constructor from two char iterators for
// reading, as std::string has.
template <typename bytes_t> class registry_store_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both values are saved before anything can fail, since TearDown puts them back even after
        // a failed ASSERT here. HOME is not changed by the fixture, so a test is free to change or
        // unset it.
        Save("XDG_CONFIG_HOME", saved_config_home);
        Save("HOME", saved_home);
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrane_registry_XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        store = folder + "/tovrane3d/registry";
    }

    void TearDown() override
    {
        Put("XDG_CONFIG_HOME", saved_config_home);
        Put("HOME", saved_home);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void WriteStore(const bytes_t& _bytes)
    {
        std::filesystem::create_directories(folder + "/tovrane3d");
        std::ofstream out(store, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
    }

    bytes_t ReadStore() const
    {
        // A store that was never written reads as empty bytes, the same as an empty one.
        std::ifstream in(store, std::ios::binary);
        return bytes_t(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder, store;

private:
    static void Save(const char* _name, std::optional<std::string>& _value)
    {
        // A variable that is not set is kept apart from one set to an empty string, so Put can
        // unset it again.
        const char* value = std::getenv(_name);
        _value = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    static void Put(const char* _name, const std::optional<std::string>& _value)
    {
        if (_value)
            setenv(_name, _value->c_str(), 1);
        else
            unsetenv(_name);
    }

    std::optional<std::string> saved_config_home, saved_home;
};
