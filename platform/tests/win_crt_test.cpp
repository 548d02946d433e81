#include "platform/win_crt.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win_entry.h"

namespace
{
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
    win::srand(12345);
    std::vector<int> values;
    std::thread other([&] { values = Draw(3); });
    other.join();
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334}));
}

TEST(win_crt_test, ValuesStayWithinFifteenBitsAndReachBothEnds)
{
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

std::string seen_command_line;
HINSTANCE seen_instance = nullptr;
int seen_show = -1;

int RecordingWinMain(HINSTANCE _instance, HINSTANCE _previous, char* _command_line, int _show)
{
    seen_instance = _instance;
    seen_command_line = _command_line;
    seen_show = _show;
    return 7;
}

TEST(win_crt_test, EntryJoinsArgumentsAndUsesTheCLocale)
{
    struct case_c
    {
        std::vector<std::string> arguments;
        const char* command_line;
    };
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
        argv.push_back(nullptr);
        EXPECT_EQ(CallWinMain(static_cast<int>(entry.arguments.size()), argv.data(), RecordingWinMain), 7);
        EXPECT_EQ(seen_command_line, entry.command_line);
        EXPECT_EQ(seen_instance, GetModuleHandleA(nullptr));
        EXPECT_NE(seen_instance, nullptr);
        EXPECT_EQ(seen_show, SW_SHOWDEFAULT);
    }
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_DOUBLE_EQ(std::atof("2.5"), 2.5);
}
} // namespace
