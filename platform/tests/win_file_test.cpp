#include "platform/win/win_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tests/win_name_support.h"
#include "tools/testing/temp_dir.h"

namespace
{
class WinFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        root = folder.File("");
        std::filesystem::create_directories(root + "/Hud");
        std::ofstream(root + "/Hud/Table") << "old";
        std::ofstream(root + "/Hud/table.new") << "new";
    }

    // A name in the shell's form: backslashes, the letters' case as the game spells it.
    std::string Win(const std::string& _relative) const { return WinName(root + "\\" + _relative); }

    std::string Text(const std::string& _relative) const
    {
        std::ifstream in(root + "/" + _relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    temp_dir_c folder{"tovrane_file"};
    std::string root;
};

TEST_F(WinFile, ReplacesAnExistingFileOnlyWhenAskedAndFoldsNames)
{
    EXPECT_FALSE(MoveFileExA(Win("hud\\TABLE.NEW").c_str(), Win("hud\\table").c_str(), 0));
    EXPECT_EQ(Text("Hud/Table"), "old");
    EXPECT_TRUE(
        MoveFileExA(Win("hud\\TABLE.NEW").c_str(), Win("hud\\table").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Text("Hud/Table"), "new");
    EXPECT_FALSE(std::filesystem::exists(root + "/Hud/table.new"));
    // A new name is made as it is spelt.
    EXPECT_TRUE(MoveFileExA(Win("HUD\\table").c_str(), Win("hud\\Moved").c_str(), 0));
    EXPECT_EQ(Text("Hud/Moved"), "new");
    EXPECT_FALSE(
        MoveFileExA(Win("hud\\missing").c_str(), Win("hud\\other").c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST_F(WinFile, DeletesByAFoldedName)
{
    EXPECT_TRUE(DeleteFileA(Win("HUD\\TABLE").c_str()));
    EXPECT_FALSE(std::filesystem::exists(root + "/Hud/Table"));
    EXPECT_FALSE(DeleteFileA(Win("hud\\table").c_str()));
    EXPECT_FALSE(DeleteFileA(nullptr));
}
} // namespace

// A write-through move flushes the file while it still has its old name, then, once renamed, the
// folder that holds the new name.
TEST_F(WinFile, AWriteThroughMoveFlushesTheFileBeforeTheRenameAndTheFolderAfter)
{
    struct sync_c
    {
        std::string path;
        bool renamed;
    };
    std::vector<sync_c> syncs;
    win_file_test::SetSyncObserver(
        [&](const std::string& _path) {
            syncs.push_back({_path, Text("Hud/Table") == "new"});
        });
    EXPECT_TRUE(MoveFileExA(Win("hud\\TABLE.NEW").c_str(), Win("hud\\table").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Text("Hud/Table"), "new");
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(std::filesystem::path(syncs[0].path), std::filesystem::path(root + "/Hud/table.new"));
    EXPECT_FALSE(syncs[0].renamed);
    EXPECT_EQ(std::filesystem::path(syncs[1].path), std::filesystem::path(root + "/Hud"));
    EXPECT_TRUE(syncs[1].renamed);

    // Without the flag nothing is flushed; a move that cannot be made flushes no folder.
    syncs.clear();
    EXPECT_TRUE(MoveFileExA(Win("hud\\table").c_str(), Win("hud\\again").c_str(), 0));
    EXPECT_FALSE(MoveFileExA(Win("hud\\missing").c_str(), Win("hud\\other").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_TRUE(syncs.empty());
    win_file_test::SetSyncObserver(nullptr);
}
