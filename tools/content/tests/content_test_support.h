// Readers of the generated files' own text for the content tests: the still images an object's
// clips name, the latest key of a scene file, and whether every image the objects under a folder
// name lies beside its object and loads.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "image/image.h"

// The still images an object file's clips name (each "STIL" sub-chunk's file name).
inline std::vector<std::string> StillImages(const std::string& _name)
{
    std::ifstream in(_name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> names;
    for (std::size_t at = bytes.find("STIL"); at != std::string::npos; at = bytes.find("STIL", at + 4))
        if (at + 6 < bytes.size())
            names.push_back(bytes.substr(at + 6).c_str());
    return names;
}

// The latest key time of a scene file's motions.
inline float LastKey(const std::string& _name)
{
    std::ifstream in(_name);
    std::string word;
    float last = 0.0f;
    while (in >> word)
        if (word == "Key")
        {
            float value = 0.0f, time = 0.0f;
            in >> value >> time;
            last = std::max(last, time);
        }
    return last;
}

// Checks every image that an object under _folder names: it lies beside the object and loads as an
// image of at least 16 pixels across. Returns how many images were checked.
inline int CheckObjectImages(const std::filesystem::path& _folder)
{
    int images = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_folder))
    {
        if (entry.path().extension() != ".lwo")
            continue;
        for (const std::string& still : StillImages(entry.path().string()))
        {
            const std::filesystem::path image = entry.path().parent_path() / still;
            EXPECT_TRUE(std::filesystem::is_regular_file(image)) << entry.path() << " names " << still;
            if (!std::filesystem::is_regular_file(image))
                continue;
            image_c loaded;
            loaded.LoadFile(image.string().c_str(), FORMAT_RGBA);
            EXPECT_GE(loaded.GetWidth(), 16) << image;
            EXPECT_TRUE(loaded.IsValid()) << image;
            ++images;
        }
    }
    return images;
}
