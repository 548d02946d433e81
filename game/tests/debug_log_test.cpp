// The debug log's file: written line by line, and, when it cannot be opened (a FIFO or a folder in
// its place) or written (a full disk), told on stderr with the game going on without it; never
// waited on. A line the player must hear of goes to stderr and to the log.
#include "game/debug_log.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/fifo_support.h"
#include "tools/testing/temp_dir.h"

namespace
{
const char* const log_name = "CorvisseDebug.txt";
const char* const not_opened = "Can't Open Debug Log \"CorvisseDebug.txt\": the game runs without it\n";

class debug_log_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        saved_directory = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    void TearDown() override { std::filesystem::current_path(saved_directory); }

    static std::string Text(const char* _name)
    {
        std::ifstream in(_name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    temp_dir_c folder{"tovrane_log"};
    std::filesystem::path saved_directory;
};

TEST_F(debug_log_test_c, LinesAreWrittenAsGivenAndTheFileStartsEmpty)
{
    std::ofstream(log_name) << "an old run\n";
    testing::internal::CaptureStderr();
    {
        debug_log_c log(1);
        EXPECT_TRUE(log.IsOpen());
        log.Print("", "Line %i\n", 1);
        TellPlayer(&log, "Told %s\n", "twice");
        EXPECT_EQ(Text(log_name), "Line 1\nTold twice\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Told twice\n");
    // Without a log the player is told all the same.
    testing::internal::CaptureStderr();
    TellPlayer(nullptr, "Told %s\n", "alone");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Told alone\n");
}

// Takes from the calling thread (only) the administrator's right to open a file whatever its mode,
// so that it opens files as a player's game does; false when it cannot.
bool OpenFilesAsAPlayer()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return syscall(SYS_capset, &header, data) == 0;
}

// Whatever stands in place of the log, the game goes on without one, says so, and leaves it as it
// was; a FIFO is never waited on, with or without a reader at its other end.
TEST_F(debug_log_test_c, ALogThatCannotBeOpenedIsToldAndNeverWaitedOn)
{
    struct case_c
    {
        const char* what;
        std::function<void()> damage;
        bool reader; // something reads the FIFO while the log opens
    };
    const case_c cases[] = {
        {"a FIFO nobody reads", [] { MakeFifo(log_name); }, false},
        {"a FIFO that is read", [] { MakeFifo(log_name); }, true},
        {"a folder", [] { std::filesystem::create_directory(log_name); }, false},
        {"a file of mode 000",
         []
         {
             std::ofstream(log_name) << "an old run\n";
             std::filesystem::permissions(log_name, std::filesystem::perms::none);
         },
         false},
    };
    for (const case_c& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        std::filesystem::remove_all(log_name);
        entry.damage();
        const int reader = entry.reader ? open(log_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        bool open_log = true;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(EndsWithoutWaitingOn(log_name,
                                         [&]
                                         {
                                             ASSERT_TRUE(OpenFilesAsAPlayer());
                                             debug_log_c log(1);
                                             open_log = log.IsOpen();
                                             log.Print("", "A line\n");
                                         }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), not_opened);
        EXPECT_FALSE(open_log);
        if (reader >= 0)
        {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the log was written into the FIFO";
            close(reader);
        }
        if (std::filesystem::is_regular_file(log_name))
        {
            std::filesystem::permissions(log_name, std::filesystem::perms::owner_read);
            EXPECT_EQ(Text(log_name), "an old run\n");
        }
        else
            EXPECT_EQ(std::filesystem::is_fifo(log_name), !std::filesystem::is_directory(log_name));
    }
    std::filesystem::remove_all(log_name);
}

// The descriptor the process holds open on _path, or -1.
int DescriptorOf(const std::filesystem::path& _path)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error) == _path)
            return std::stoi(entry.path().filename().string());
    return -1;
}

// A disk that fills, from the first line or part-way through the log: the player is told once,
// naming the log, and the game runs on without it; nothing waits or tries again, and what was
// written before stays.
TEST_F(debug_log_test_c, ALogThatHitsAFullDiskIsToldOnceAndLeftOff)
{
    const char* const full = "Can't Write Debug Log \"CorvisseDebug.txt\" (No space left on device): the "
                             "game runs on without it\n";
    for (int lines_before : {0, 2})
    {
        SCOPED_TRACE(lines_before);
        std::filesystem::remove_all(log_name);
        debug_log_c log(1);
        ASSERT_TRUE(log.IsOpen());
        std::string before;
        for (int line = 0; line < lines_before; ++line)
        {
            log.Print("", "Before %i\n", line);
            before += "Before " + std::to_string(line) + "\n";
        }
        // The disk is full from here on: the log's descriptor now writes into /dev/full.
        const int descriptor = DescriptorOf(std::filesystem::absolute(log_name));
        ASSERT_GE(descriptor, 0);
        const int device = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(device, 0);
        ASSERT_EQ(dup2(device, descriptor), descriptor);
        close(device);
        testing::internal::CaptureStderr();
        log.Print("", "Lost %i\n", 1);
        log.Print("", "Lost %i\n", 2);
        TellPlayer(&log, "Told\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(full) + "Told\n");
        EXPECT_FALSE(log.IsOpen());
        EXPECT_EQ(Text(log_name), before);
    }
    std::filesystem::remove_all(log_name);
}
} // namespace
