// The whole generated content against the engine's name-keyed caches: scenes and objects open the
// files they refer to by bare name, the renderer shares images by file name without the path and
// shapes by object name, and the levels stay loaded side by side. So two files of the same name
// anywhere in the tree (names fold case, as the file shell does) must hold the same bytes, or a later
// load draws and picks the first one's data.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/content/game_content.h"
#include "tools/content/tests/generated_content_fixture.h"

namespace
{
struct whole_tree_suite_c
{
    static constexpr const char* prefix = "tovrane_file_names";
    static void Make(const std::string& _root) { MakeGameContent(_root); }
};

class file_names_test_c : public generated_content_test_c<whole_tree_suite_c>
{
};

std::string Lower(std::string _text)
{
    std::transform(_text.begin(), _text.end(), _text.begin(),
                   [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
    return _text;
}

std::string Bytes(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names the game itself opens from several folders by a full path, each folder's file its own:
// each level's lists and settings, and the two colours of the HUD's digits. The digit sets have the
// same shapes (the object-name test holds them to that) and differ in their surfaces, whose images
// have names of their own.
const std::set<std::string> opened_by_path = {
    "chickens.zvk",
    "settings.zvk",
    "walkingstartinglocations.zvk",
    "flyingstartinglocations.zvk",
    "walkinghidinglocations.zvk",
    "roosterstartingpositions.zvk",
    "roosterdestinations.zvk",
    "0.lwo",
    "1.lwo",
    "2.lwo",
    "3.lwo",
    "4.lwo",
    "5.lwo",
    "6.lwo",
    "7.lwo",
    "8.lwo",
    "9.lwo",
};

TEST_F(file_names_test_c, SameNamedFilesHoldTheSameBytes)
{
    std::map<std::string, std::vector<std::filesystem::path>> by_name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            by_name[Lower(entry.path().filename().string())].push_back(entry.path());
    ASSERT_GT(by_name.size(), 100u);

    std::ostringstream clashes;
    for (auto& [name, paths] : by_name)
    {
        if (paths.size() < 2 || opened_by_path.count(name))
            continue;
        std::sort(paths.begin(), paths.end());
        const std::string first = Bytes(paths.front());
        const bool differ =
            std::any_of(paths.begin() + 1, paths.end(),
                        [&first](const std::filesystem::path& _path) { return Bytes(_path) != first; });
        if (!differ)
            continue;
        clashes << name << ":";
        for (const std::filesystem::path& path : paths)
            clashes << " " << std::filesystem::relative(path, root).generic_string();
        clashes << "\n";
    }
    EXPECT_EQ(clashes.str(), "") << "files of the same name with different bytes";
}

// The exceptions above are the game's own names: the digits of both colours are there, in folders of
// their own, with their images under names of their own.
TEST_F(file_names_test_c, DigitColoursHaveImagesOfTheirOwn)
{
    for (const char* colour : {"red", "blue"})
        for (int digit = 0; digit < 10; ++digit)
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(root) / "hud" / "numbers" /
                                                         colour / (std::to_string(digit) + ".lwo")))
                << colour << " " << digit;
    std::set<std::string> images;
    for (const char* colour : {"red", "blue"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(root) / "hud" / "numbers" / colour))
        {
            if (Lower(entry.path().extension().string()) == ".png")
            {
                EXPECT_TRUE(images.insert(Lower(entry.path().filename().string())).second) << entry.path();
            }
        }
    EXPECT_EQ(images.size(), 2u);
}
} // namespace
