// The generated content for the game tests: a copy in the test's folder, where the game looks for
// its files. "normal" is the content as the game ships; "short" gives every level five seconds;
// "passing" gives every level five seconds and asks for no points; "aim_line" starts the walking
// chickens straight ahead; "playthrough" gives every level twenty seconds, asks for no points and
// starts the walking chickens straight ahead.
#pragma once

#include <filesystem>
#include <string>

inline void InstallContent(const std::filesystem::path& _folder, const char* _variant = "normal")
{
    std::filesystem::copy(std::filesystem::path(TOVRANE_TEST_CONTENT) / _variant, _folder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}
