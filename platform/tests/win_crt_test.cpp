/*
 * Checks the win:: replacements for C runtime calls, the program entry and _strlwr against fixed
 * expected results. The random number tests depend on state held per thread, so they seed first or
 * draw in a new thread. The file tests open names in backslash form and in other letter case
 * through win::fopen, then look at the same files by their real path with the standard library to
 * see what reached the disk. The entry test hands CallWinMain a function that notes its arguments
 * in globals, and the locale test puts back the process-wide setting it changes.
 */
#include "platform/win/win_crt.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/fifo_support.h"
#include "platform/tests/win_name_support.h"
#include "platform/win/win_entry.h"
#include "platform/win/win_string.h"
#include "tools/testing/temp_dir.h"

namespace
{
// Advances the generator of the thread that calls it, so where it is called decides which sequence
// it reads.
std::vector<int> Draw(int _count)
{
    std::vector<int> values;
    for (int i = 0; i < _count; ++i)
        values.push_back(win::rand());
    return values;
}

TEST(win_crt_test, SeedOneGivesTheOriginalSequence)
{
    win::srand(1);
    EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    win::srand(1);
    EXPECT_EQ(Draw(3), (std::vector<int>{41, 18467, 6334}));
}

// A thread that never seeds starts where seed 1 starts, whatever other threads did.
TEST(win_crt_test, UnseededThreadStartsAtSeedOne)
{
    // Seeding this thread with another value first would show up in the other thread's numbers if
    // the two shared their state. The join comes before values is read.
    win::srand(12345);
    std::vector<int> values;
    std::thread other([&] { values = Draw(3); });
    other.join();
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334}));
}

TEST(win_crt_test, ValuesStayWithinFifteenBitsAndReachBothEnds)
{
    // The seed is fixed, so the 1,048,576 draws are the same on each run and the check for both
    // ends does not depend on luck. The ASSERTs stop at the first value out of range.
    win::srand(0xDEADBEEFu);
    bool zero = false, top = false;
    for (int i = 0; i < 1 << 20; ++i)
    {
        int value = win::rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, win::rand_max);
        zero = zero || value == 0;
        top = top || value == win::rand_max;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(top);
}

// The C library's own generator is left alone.
TEST(win_crt_test, LibraryRandIsUntouched)
{
    std::srand(1);
    int library = std::rand();
    win::srand(1);
    EXPECT_EQ(win::rand(), 41);
    std::srand(1);
    EXPECT_EQ(std::rand(), library);
}

// The entry takes a plain function, which cannot capture anything, so what it saw is passed to the
// test through these.
std::string seen_command_line;
HINSTANCE seen_instance = nullptr;
int seen_show = -1;

int RecordingWinMain(HINSTANCE _instance, HINSTANCE _previous, char* _command_line, int _show)
{
    seen_instance = _instance;
    // Copies the text, so the test can compare it after the entry has returned.
    seen_command_line = _command_line;
    seen_show = _show;
    // An arbitrary code that the test expects back from CallWinMain.
    return 7;
}

TEST(win_crt_test, EntryJoinsArgumentsAndUsesTheCLocale)
{
    struct case_c
    {
        std::vector<std::string> arguments;
        const char* command_line;
    };
    // The program's own name is left out and the rest is joined by single spaces without quotes,
    // so "two words" is no longer told apart from two arguments.
    const case_c cases[] = {
        {{"tovrane3d"}, ""},
        {{"tovrane3d", "3x"}, "3x"},
        {{"tovrane3d", "1", "-fast", "two words"}, "1 -fast two words"},
    };
    for (const case_c& entry : cases)
    {
        std::vector<char*> argv;
        for (const std::string& argument : entry.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // As in main, a null pointer ends argv and is not counted: {"tovrane3d", "3x"} gives a
        // count of 2 and three pointers.
        argv.push_back(nullptr);
        EXPECT_EQ(CallWinMain(static_cast<int>(entry.arguments.size()), argv.data(), RecordingWinMain), 7);
        EXPECT_EQ(seen_command_line, entry.command_line);
        EXPECT_EQ(seen_instance, GetModuleHandleA(nullptr));
        EXPECT_NE(seen_instance, nullptr);
        EXPECT_EQ(seen_show, SW_SHOWDEFAULT);
    }
    // A null locale only asks for the current one. In the C locale the point is the decimal sign,
    // which the atof below relies on.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_DOUBLE_EQ(std::atof("2.5"), 2.5);
}
} // namespace

namespace
{
class win_crt_file_test : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        root = folder.File("");
        std::filesystem::create_directories(root + "/Level1");
        // Binary mode keeps the bytes as spelt: two lines ending in CR LF, a lone CR inside the
        // second, and a lone CR at the end. The stream is a temporary, so the file is closed
        // before a test opens it.
        std::ofstream(root + "/Level1/Settings.zvk", std::ios::binary) << "LevelTime 90\r\nA\rB\r\nlast\r";
    }

    // The name in the shell's form: the folder's slashes as backslashes.
    std::string Win(const std::string& _relative) const { return WinName(root + _relative); }

    temp_dir_c folder{"tovrane_crt"};
    std::string root;
};

TEST_F(win_crt_file_test, TextReadsDropTheCrBeforeLfAndFoldNames)
{
    // Folder and file are both spelt in another case than on disk, so the open succeeds only if
    // each part of the name is folded.
    std::FILE* file = win::fopen(Win("level1\\SETTINGS.ZVK").c_str(), "rt");
    ASSERT_NE(file, nullptr);
    char line[256];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof(line), file))
        lines.push_back(line);
    // A CR that is not followed by LF stays, also the last byte of the file.
    EXPECT_EQ(lines, (std::vector<std::string>{"LevelTime 90\n", "A\rB\n", "last\r"}));
    // A rewind reads the file again from its start.
    ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    ASSERT_NE(std::fgets(line, sizeof(line), file), nullptr);
    EXPECT_STREQ(line, "LevelTime 90\n");
    EXPECT_EQ(std::fclose(file), 0);
}

TEST_F(win_crt_file_test, BinaryReadsAndWritesPassBytesUnchanged)
{
    std::FILE* file = win::fopen(Win("LEVEL1\\settings.zvk").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char bytes[64] = {};
    // The file has 24 bytes, so one read into 64 takes it whole and would show extra bytes too.
    const std::size_t count = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    EXPECT_EQ(std::string(bytes, count), "LevelTime 90\r\nA\rB\r\nlast\r");

    // A new file is created under the folded folder with its name as given.
    std::FILE* out = win::fopen(Win("level1\\highscore").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite("a\r\nb", 1, 4, out), 4u);
    std::fclose(out);
    // Read back by its exact name on disk, which shows that the existing Level1 was used and no
    // second folder level1 was made.
    std::ifstream in(root + "/Level1/highscore", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb");

    EXPECT_EQ(win::fopen(Win("Level1\\missing.zvk").c_str(), "rt"), nullptr);
    EXPECT_EQ(win::fopen(nullptr, "rt"), nullptr);
}

// Every mode of the runtime keeps its meaning: what it truncates, creates, appends to or refuses.
TEST_F(win_crt_file_test, ModesOpenCreateTruncateAndAppendAsTheRuntimeDoes)
{
    const std::string file = root + "/Level1/table";
    // With "old" in the file, "ab" adds to the end and gives "oldxy", while "r+b" writes over the
    // start and gives "xyd". A refused open must leave "old" as it was, and a null after means
    // that no file may be there.
    const struct
    {
        const char* mode;
        bool exists; // the file is there before the open
        bool opens;
        const char* after; // the file's bytes after "xy" is written (or nothing, when reading)
    } cases[] = {
        {"wb", true, true, "xy"},      {"wt", false, true, "xy"},     {"w+b", true, true, "xy"},
        {"ab", true, true, "oldxy"},   {"a", false, true, "xy"},      {"r+b", true, true, "xyd"},
        {"r+", false, false, nullptr}, {"rb", false, false, nullptr}, {"wxb", true, false, "old"},
        {"wxb", false, true, "xy"},    {"q", true, false, "old"},     {"", true, false, "old"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.mode) + (item.exists ? " over a file" : " where none is"));
        // Each case starts from a known state, whatever the one before left behind.
        std::filesystem::remove(file);
        if (item.exists)
            std::ofstream(file, std::ios::binary) << "old";
        errno = 0;
        std::FILE* stream = win::fopen(Win("LEVEL1\\table").c_str(), item.mode);
        EXPECT_EQ(stream != nullptr, item.opens);
        // A mode that is none of reading, writing or appending is an invalid argument.
        if (std::string("rwa").find(item.mode[0]) == std::string::npos)
        {
            // The empty mode comes here too: its first character is the terminating null, which
            // find does not see in "rwa".
            EXPECT_EQ(errno, EINVAL);
        }
        if (stream)
        {
            EXPECT_EQ(std::fwrite("xy", 1, 2, stream), 2u);
            // Closing writes out the buffered bytes, so it must come before the file is read back.
            EXPECT_EQ(std::fclose(stream), 0);
        }
        if (item.after == nullptr)
        {
            // "r+" and "rb" must not create the file they fail to find.
            EXPECT_FALSE(std::filesystem::exists(file));
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), item.after);
    }
}

// A FIFO where a file of the game belongs is refused at once, in every mode, as a folder is; so is a
// device that would be read. Nothing waits for a partner that never comes.
TEST_F(win_crt_file_test, NothingButAFileOpensAndNothingWaitsOnAFifo)
{
    const std::string fifo = root + "/Level1/highscore";
    ASSERT_TRUE(MakeFifo(fifo));
    const struct
    {
        // A whole name, not one relative to the root, because /dev/null lies outside the test's
        // folder.
        std::string name;
        const char* mode;
        bool opens;
    } cases[] = {
        {Win("level1\\highscore"), "rb", false},
        {Win("level1\\highscore"), "rt", false},
        {Win("level1\\highscore"), "wb", false},
        {Win("level1\\HIGHSCORE"), "wt", false},
        {Win("level1\\highscore"), "ab", false},
        {Win("level1\\highscore"), "r+b", false},
        {Win("level1"), "rb", false},
        {Win("level1"), "wb", false},
        {"/dev/null", "rb", false},
        {"/dev/null", "wb", true},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name + " " + item.mode);
        std::FILE* stream = nullptr;
        int error = 0;
        EXPECT_TRUE(EndsWithoutWaitingOn(fifo,
                                         [&]
                                         {
                                             // errno belongs to the calling thread and later calls
                                             // may change it, so it is cleared and copied right
                                             // around the open.
                                             errno = 0;
                                             stream = win::fopen(item.name.c_str(), item.mode);
                                             error = errno;
                                         }));
        EXPECT_EQ(stream != nullptr, item.opens);
        if (stream)
            std::fclose(stream);
        else
            EXPECT_EQ(error, EACCES);
    }
    // The writing modes must not have put a regular file in the FIFO's place.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(win_crt_number_test, NumbersReadInTheCFormatWhateverTheLocale)
{
    // A locale with a decimal comma, when the machine has one; the C format holds regardless.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // Where the locale is missing this call fails and changes nothing, and the checks below still
    // hold. Where it exists, a reader that followed it would stop at the point and give 12 for
    // "12.5".
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(win::atof(" 12.5 -3"), 12.5);
    EXPECT_DOUBLE_EQ(win::atof(" -3"), -3.0);
    EXPECT_DOUBLE_EQ(win::atof("x"), 0.0);
    EXPECT_EQ(win::atoi(" 90\n"), 90);
    EXPECT_EQ(win::atoi("12.5"), 12);
    EXPECT_EQ(win::atoi(""), 0);
    // The value does not fit an int and is held at the largest one.
    EXPECT_EQ(win::atoi("99999999999"), INT_MAX);
    std::setlocale(LC_NUMERIC, saved.c_str());
}
} // namespace

TEST(win_string_test, StrlwrLowersAsciiLettersOnly)
{
    // The bytes above 0x7F must stay as they are. @ and [ stand just before A and just after Z, so
    // a range check that is off by one would change them.
    char text[] = "NormalFOV 45 \xC4\xD6 Z@[";
    // Compares pointers: the text is changed in place and the same buffer is returned.
    EXPECT_EQ(_strlwr(text), text);
    EXPECT_STREQ(text, "normalfov 45 \xC4\xD6 z@[");
}
