#include "platform/win/win_file.h"

#include <unistd.h>

#include <cerrno>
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

namespace
{
// What the flush calls of a move saw: the path each descriptor is open on, and the result the test
// makes the flush give (the real flush's while -1 is not asked for).
struct sync_calls_c
{
    std::vector<std::string> paths;
    int fail_at = -1;
};
sync_calls_c sync_calls;

int RecordingSync(int _descriptor)
{
    const std::size_t index = sync_calls.paths.size();
    std::error_code error;
    sync_calls.paths.push_back(
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(_descriptor), error).string());
    if (static_cast<int>(index) == sync_calls.fail_at)
    {
        errno = EIO;
        return -1;
    }
    return fsync(_descriptor);
}
} // namespace

// The flush itself is made, on a descriptor open on the file and then on its folder, and a flush
// that fails fails the move.
TEST_F(WinFile, AWriteThroughMoveFlushesThroughTheFlushCallAndFailsWithIt)
{
    struct case_c
    {
        int fail_at;
        bool moved;
        bool renamed;
        std::size_t calls;
    };
    for (const case_c& c : {case_c{-1, true, true, 2}, case_c{0, false, false, 1}, case_c{1, false, true, 2}})
    {
        SCOPED_TRACE(c.fail_at);
        std::ofstream(root + "/Hud/Table") << "old";
        std::ofstream(root + "/Hud/table.new") << "new";
        sync_calls = {};
        sync_calls.fail_at = c.fail_at;
        win_file_test::SetSyncCall(RecordingSync);
        const BOOL moved = MoveFileExA(Win("hud\\TABLE.NEW").c_str(), Win("hud\\table").c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        win_file_test::SetSyncCall(nullptr);
        EXPECT_EQ(moved != FALSE, c.moved);
        EXPECT_EQ(Text("Hud/Table"), c.renamed ? "new" : "old");
        ASSERT_EQ(sync_calls.paths.size(), c.calls);
        // The file is flushed under the name it had then; the folder after the rename.
        const std::string folder_path = std::filesystem::canonical(root + "/Hud").string();
        EXPECT_EQ(sync_calls.paths[0], folder_path + "/table.new");
        if (c.calls > 1)
        {
            EXPECT_EQ(sync_calls.paths[1], folder_path);
        }
    }
    // Put back, the real flush serves the move.
    sync_calls = {};
    std::ofstream(root + "/Hud/table.new") << "again";
    EXPECT_TRUE(MoveFileExA(Win("hud\\TABLE.NEW").c_str(), Win("hud\\table").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_TRUE(sync_calls.paths.empty());
    EXPECT_EQ(Text("Hud/Table"), "again");
}
