/*
 * Checks the Win32-style low-level file calls and the path lookup against real files in a
 * temporary folder. The fixture builds a fresh tree for each test, and Win turns a path in that
 * tree into backslash form before it is handed to the calls. Results are then compared with what
 * the file system itself holds, spelled as on disk, and failures are checked through both the
 * return value and errno. The folder has to lie on a file system that tells upper from lower case,
 * because one test needs b.txt and B.TXT side by side.
 */
#include "platform/win/win_io.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "platform/tests/fifo_support.h"
#include "platform/tests/win_name_support.h"

namespace
{
class WinIo : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrane_io_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/Maps/Level1");
        // The content is five bytes long, and the seek and read test counts on that. The temporary
        // stream closes at the end of the statement, so the bytes are in the file before a test
        // body runs.
        std::ofstream(root + "/Maps/Level1/Scene.LWS") << "scene";
    }

    void TearDown() override { std::filesystem::remove_all(root); }

    // The folder in the shell's form.
    std::string Win(const std::string& _relative) const { return WinName(root + "\\" + _relative); }

    std::string root;
};

TEST_F(WinIo, ResolvesEachComponentWithoutRegardToCase)
{
    // Components that exist take the spelling found on disk, and from the first missing one on the
    // name stays as asked: maps\missing\Deeper\x.bin gives /Maps/missing/Deeper/x.bin. A doubled
    // separator collapses, while a "." component and a trailing separator are kept.
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Maps\\Level1\\Scene.LWS", "/Maps/Level1/Scene.LWS"},
        {"maps\\LEVEL1\\scene.lws", "/Maps/Level1/Scene.LWS"},
        {"MAPS\\level1\\new.bin", "/Maps/Level1/new.bin"},
        {"maps\\missing\\Deeper\\x.bin", "/Maps/missing/Deeper/x.bin"},
        {"maps\\\\level1\\.\\Scene.lws", "/Maps/Level1/./Scene.LWS"},
        {"maps\\level1\\", "/Maps/Level1/"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(ResolveDiskPath(Win(item.name).c_str()), root + item.expected);
    }
    EXPECT_EQ(ResolveDiskPath(""), "");
    EXPECT_EQ(ResolveDiskPath(nullptr), "");
}

TEST_F(WinIo, PrefersTheExactNameAndOtherwiseTheSmallest)
{
    std::ofstream(root + "/b.txt") << "lower";
    std::ofstream(root + "/B.TXT") << "upper";
    EXPECT_EQ(ResolveDiskPath(Win("b.txt").c_str()), root + "/b.txt");
    EXPECT_EQ(ResolveDiskPath(Win("B.TXT").c_str()), root + "/B.TXT");
    // No file is named exactly b.TXT and both match without regard to case. 'B' (0x42) sorts
    // before 'b' (0x62), so B.TXT is the smallest.
    EXPECT_EQ(ResolveDiskPath(Win("b.TXT").c_str()), root + "/B.TXT");
}

TEST_F(WinIo, ReadsSeeksAndClosesLikeTheRuntimeLibrary)
{
    int handle = _open(Win("maps\\level1\\scene.lws").c_str(), _O_RDONLY | _O_BINARY | _O_SEQUENTIAL);
    ASSERT_GE(handle, 0);
    // Origin 2 counts from the end of the file and origin 0 from its start, so this returns the
    // file's length.
    EXPECT_EQ(_lseek(handle, 0, 2), 5);
    EXPECT_EQ(_lseek(handle, 1, 0), 1);
    char buffer[8] = {};
    // Four of the five bytes remain after offset 1, so a request for eight comes back short. The
    // zeroed buffer supplies the terminator that the string comparison needs.
    EXPECT_EQ(_read(handle, buffer, 8), 4);
    EXPECT_STREQ(buffer, "cene");
    EXPECT_EQ(_read(handle, buffer, 8), 0);
    EXPECT_EQ(_close(handle), 0);

    // A successful call need not reset errno, so it is cleared before each failing call; otherwise
    // a leftover EBADF could pass for a new one.
    errno = 0;
    EXPECT_EQ(_read(handle, buffer, 1), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(_lseek(handle, 0, 0), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(_close(handle), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(WinIo, CreatesWritesAndTruncates)
{
    const int flags = _O_BINARY | _O_TRUNC | _O_CREAT | _O_SEQUENTIAL | _O_WRONLY;
    int handle = _open(Win("MAPS\\out.bin").c_str(), flags, _S_IREAD | _S_IWRITE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(_write(handle, "abcdef", 6), 6);
    EXPECT_EQ(_close(handle), 0);
    EXPECT_EQ(std::filesystem::file_size(root + "/Maps/out.bin"), 6u);
    auto permissions = std::filesystem::status(root + "/Maps/out.bin").permissions();
    EXPECT_EQ(permissions, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The other spelling must reach the same file, and _O_TRUNC must drop its six old bytes. A
    // second file would leave out.bin at 6 bytes, and so would a missing truncation, with
    // "xycdef".
    handle = _open(Win("maps\\OUT.BIN").c_str(), flags, _S_IREAD | _S_IWRITE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(_write(handle, "xy", 2), 2);
    EXPECT_EQ(_close(handle), 0);
    EXPECT_EQ(std::filesystem::file_size(root + "/Maps/out.bin"), 2u);
}

TEST_F(WinIo, ErrorCodesByCause)
{
    // The codes differ from those of a plain POSIX open: a file used as a directory gives ENOENT
    // instead of ENOTDIR, and a directory is refused with EACCES even for reading. The name is a
    // std::string because Win returns a temporary that a bare pointer would outlive.
    const struct
    {
        const char* what;
        std::string name;
        int flags;
        int error;
    } cases[] = {
        {"missing file", Win("nothing.bin"), _O_RDONLY, ENOENT},
        {"missing directory", Win("none\\x.bin"), _O_WRONLY | _O_CREAT, ENOENT},
        {"file used as a directory", Win("maps\\level1\\scene.lws\\x"), _O_RDONLY, ENOENT},
        {"directory opened for reading", Win("maps"), _O_RDONLY, EACCES},
        {"directory opened for writing", Win("maps"), _O_WRONLY | _O_CREAT | _O_TRUNC, EACCES},
        {"invalid access mode", Win("maps\\level1\\scene.lws"), 3, EINVAL},
        {"empty name", "", _O_RDONLY, ENOENT},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        errno = 0;
        EXPECT_EQ(_open(item.name.c_str(), item.flags, _S_IREAD | _S_IWRITE), -1);
        EXPECT_EQ(errno, item.error);
    }
    errno = 0;
    // A null name is an invalid argument, whereas the empty name in the table above counts as a
    // missing file.
    EXPECT_EQ(_open(nullptr, _O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);

    int handle = _open(Win("maps\\level1\\scene.lws").c_str(), _O_RDONLY);
    ASSERT_GE(handle, 0);
    errno = 0;
    // On Linux 3 is SEEK_DATA, which lseek itself would accept here, so the origin has to be
    // checked before it is passed on.
    EXPECT_EQ(_lseek(handle, 0, 3), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(_lseek(handle, -1, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(_write(handle, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(_close(handle), 0);
}
// Only a file opens: a FIFO, for reading or for writing, is refused at once instead of waiting for
// a partner that never comes, and so is a device that would be read; a device written to takes what
// it is given.
TEST_F(WinIo, NothingButAFileOpensAndNothingWaitsOnAFifo)
{
    const std::string fifo = root + "/Pipe";
    ASSERT_TRUE(MakeFifo(fifo));
    const struct
    {
        const char* what;
        std::string name;
        int flags;
        int error; // 0: it opens
    } cases[] = {
        {"FIFO read", Win("pipe"), _O_RDONLY | _O_BINARY, EACCES},
        {"FIFO written", Win("PIPE"), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, EACCES},
        {"FIFO appended to", Win("pipe"), _O_WRONLY | _O_APPEND, EACCES},
        {"FIFO read and written", Win("pipe"), _O_RDWR, EACCES},
        {"device read", "/dev/null", _O_RDONLY, EACCES},
        {"device read and written", "/dev/null", _O_RDWR, EACCES},
        {"device written", "/dev/null", _O_WRONLY | _O_TRUNC, 0},
        {"file read", Win("maps\\level1\\scene.lws"), _O_RDONLY, 0},
        {"file written", Win("maps\\new.bin"), _O_WRONLY | _O_CREAT, 0},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        int handle = -1;
        int error = 0;
        EXPECT_TRUE(EndsWithoutWaitingOn(fifo,
                                         [&]
                                         {
                                             errno = 0;
                                             handle =
                                                 _open(item.name.c_str(), item.flags, _S_IREAD | _S_IWRITE);
                                             // errno is copied inside the callback, straight after
                                             // the call, because whatever runs before the checks
                                             // below may change it.
                                             error = errno;
                                         }));
        if (item.error != 0)
        {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(error, item.error);
        }
        else
        {
            ASSERT_GE(handle, 0);
            // What opens waits for its reads and writes as any file does.
            EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
        }
        if (handle >= 0)
            _close(handle);
    }
    // The cases with _O_CREAT and _O_TRUNC must not have put a regular file in the FIFO's place.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}
} // namespace
