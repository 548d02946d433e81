// The whole generated content against one rule of the renderer: scenes name their objects by the
// bare file name, and the renderer's geometry cache shares one geometry between meshes of the same
// name whatever their points. So two object files of the same name anywhere in the content (the
// menu's farmyard and a level's ground, both loaded while the game runs) must hold the same points
// and polygons, or one of them is drawn and picked with the other's shape.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/content/creature_content.h"
#include "tools/content/hud_content.h"
#include "tools/content/level_content.h"
#include "tools/content/menu_content.h"
#include "tools/testing/temp_dir.h"

namespace
{
std::uint32_t BigEndian32(const std::string& _bytes, std::size_t _at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(_bytes[_at + i]);
    return value;
}

// The shape of an LWO2 object: its point and polygon chunks, in file order (empty for a file that
// is not one).
std::string ObjectShape(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "LWO2") != 0)
        return "";
    std::string shape;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = BigEndian32(bytes, at + 4);
        if (at + 8 + size > bytes.size())
            return "";
        if (id == "PNTS" || id == "POLS")
            shape += id + bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return shape;
}

TEST(object_names_test, SameNamedObjectsHaveTheSameShape)
{
    temp_dir_c dir("tovrane_object_names");
    ASSERT_TRUE(dir.IsValid());
    const std::string root = dir.File("content");
    MakeHudContent(root);
    MakeLevelContent(root);
    MakeCreatureContent(root);
    MakeMenuContent(root);

    std::map<std::string, std::vector<std::filesystem::path>> by_name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
        if (entry.is_regular_file() && name.ends_with(".lwo"))
            by_name[name].push_back(entry.path());
    }
    ASSERT_FALSE(by_name.empty());
    for (const auto& [name, paths] : by_name)
    {
        const std::string first = ObjectShape(paths.front());
        ASSERT_FALSE(first.empty()) << paths.front();
        for (const std::filesystem::path& path : paths)
            EXPECT_EQ(ObjectShape(path), first)
                << name << ": " << std::filesystem::relative(path, root) << " differs from "
                << std::filesystem::relative(paths.front(), root);
    }
}
} // namespace
