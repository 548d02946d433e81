// A fresh directory under the system's temporary directory for a test's files, removed with
// everything in it when the object goes. Header-only, so tests of any layer can use it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class temp_dir_c
{
public:
    explicit temp_dir_c(const char* _prefix = "tovrane")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(_prefix) + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
        {
            path = pattern;
        }
    }
    ~temp_dir_c()
    {
        std::error_code ignored;
        if (!path.empty())
        {
            std::filesystem::remove_all(path, ignored);
        }
    }
    temp_dir_c(const temp_dir_c&) = delete;
    temp_dir_c& operator=(const temp_dir_c&) = delete;

    bool IsValid() const { return !path.empty(); }
    // Empty when the folder could not be made.
    std::string Path() const { return path.string(); }
    std::string File(const std::string& _name) const { return (path / _name).string(); }

private:
    std::filesystem::path path;
};
