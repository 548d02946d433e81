#include "platform/win/win_file.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tests/fifo_support.h"
#include "platform/tests/win_name_support.h"
#include "tools/testing/temp_dir.h"

namespace
{
// The path a descriptor is open on, as the process's descriptor table shows it.
std::string PathOf(int _descriptor)
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(_descriptor), error).string();
}

// The descriptors that reached the system's flush while a test listened.
std::mutex system_flushes_lock;
std::vector<std::string>* system_flushes = nullptr;
} // namespace

// The test program's own fsync is found before the C library's, by the file layer as by anyone: it
// notes each descriptor and hands it to the kernel's fsync. So a test sees what the file layer's
// flush call, whichever one it was left with, asked of the system.
extern "C" int fsync(int _descriptor)
{
    {
        std::lock_guard<std::mutex> guard(system_flushes_lock);
        if (system_flushes != nullptr)
            system_flushes->push_back(PathOf(_descriptor));
    }
    return static_cast<int>(syscall(SYS_fsync, _descriptor));
}

namespace
{
// The paths that reached the system's flush while _run ran.
template <typename run_t> std::vector<std::string> SystemFlushes(run_t _run)
{
    std::vector<std::string> flushes;
    {
        std::lock_guard<std::mutex> guard(system_flushes_lock);
        system_flushes = &flushes;
    }
    _run();
    std::lock_guard<std::mutex> guard(system_flushes_lock);
    system_flushes = nullptr;
    return flushes;
}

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

// A FIFO moved with write-through is not waited on until someone writes to it: it is no file to
// flush, and the move fails before anything is renamed.
TEST_F(WinFile, AWriteThroughMoveOfAFifoFailsWithoutWaiting)
{
    const std::string fifo = root + "/Hud/pipe.new";
    ASSERT_TRUE(MakeFifo(fifo));
    BOOL moved = TRUE;
    EXPECT_TRUE(EndsWithoutWaitingOn(fifo,
                                     [&]
                                     {
                                         moved = MoveFileExA(
                                             Win("hud\\pipe.new").c_str(), Win("hud\\table").c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                                     }));
    EXPECT_FALSE(moved);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(Text("Hud/Table"), "old");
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
    sync_calls.paths.push_back(PathOf(_descriptor));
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
    // Put back, the system's flush serves the move again, for the file and for its folder.
    sync_calls = {};
    std::ofstream(root + "/Hud/table.new") << "again";
    const std::vector<std::string> flushes = SystemFlushes(
        [&]
        {
            EXPECT_TRUE(MoveFileExA(Win("hud\\TABLE.NEW").c_str(), Win("hud\\table").c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        });
    EXPECT_TRUE(sync_calls.paths.empty());
    EXPECT_EQ(Text("Hud/Table"), "again");
    const std::string folder_path = std::filesystem::canonical(root + "/Hud").string();
    EXPECT_EQ(flushes, (std::vector<std::string>{folder_path + "/table.new", folder_path}));
}

namespace
{
// A write-through move in a fresh folder, with the flush call the process started with: 0 when
// the file and then its folder reached the system's flush; 1 (and what did reach it, on stderr)
// when not.
int FlushesOfAFreshProcess()
{
    int result = 1;
    {
        temp_dir_c folder{"tovrane_file_flush"};
        std::ofstream(folder.File("table.new")) << "new";
        const std::vector<std::string> flushes = SystemFlushes(
            [&]
            {
                MoveFileExA(WinName(folder.File("table.new")).c_str(), WinName(folder.File("table")).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            });
        const std::string canonical = std::filesystem::canonical(folder.File("")).string();
        if (flushes == std::vector<std::string>{canonical + "/table.new", canonical})
            result = 0;
        for (const std::string& flush : flushes)
            std::fprintf(stderr, "flushed %s\n", flush.c_str());
    }
    return result;
}
} // namespace

// Before any test puts a call of its own in, a write-through move flushes through the system. The
// check runs in a new process of this program, where no test has touched the flush call yet.
TEST(WinFileFresh, AWriteThroughMoveReachesTheSystemsFlushFromTheStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FlushesOfAFreshProcess()), testing::ExitedWithCode(0), "");
}
