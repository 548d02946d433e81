/*
 * Checks the growing table of strings and the reader that fills it from a text file, one entry for
 * each line that is not blank. The table tests look at count, capacity and the limits of lookup;
 * the reading tests write small files into a temporary directory, read them and compare the whole
 * list of entries.
 */
#include "menu/string_array.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/testing/temp_dir.h"

namespace
{
// Copies the texts, so the result can be compared and printed and stays valid when the table
// changes.
std::vector<std::string> Entries(const string_array_c& _table)
{
    std::vector<std::string> entries;
    for (std::uint32_t i = 0; i < _table.GetCount(); ++i)
        entries.emplace_back(_table[i].c_str());
    return entries;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before it is read. Binary mode keeps "\r\n" as written.
void Write(const std::string& _path, const std::string& _bytes)
{
    std::ofstream(_path, std::ios::binary) << _bytes;
}

TEST(StringArrayTest, CapacityDoublesFromOneAndClearKeepsTheStorage)
{
    string_array_c table;
    std::vector<std::uint32_t> capacities;
    for (int i = 0; i < 5; ++i)
    {
        // The number becomes its decimal text. The returned reference is to the stored entry, and
        // is used before the next PushBack can move the storage.
        string_c& added = table.PushBack(string_c(i));
        EXPECT_EQ(&added, &table[i]);
        capacities.push_back(table.GetCapacity());
    }
    // Growth happens only when full: 1, 2, 4, then the fifth entry takes 4 to 8.
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(Entries(table), (std::vector<std::string>{"0", "1", "2", "3", "4"}));

    table.Reserve(3); // never below the count, never shrinks
    EXPECT_EQ(table.GetCapacity(), 8u);
    // Reserves exactly what is asked, not the next doubling.
    table.Reserve(20);
    EXPECT_EQ(table.GetCapacity(), 20u);
    EXPECT_EQ(Entries(table), (std::vector<std::string>{"0", "1", "2", "3", "4"}));

    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetCapacity(), 20u);
    // Looks past the count but within the capacity: Clear empties the entries too.
    EXPECT_TRUE(table[0].IsEmpty());
}

TEST(StringArrayTest, FindTextIsNullOutsideTheTable)
{
    string_array_c table;
    table.PushBack("Start");
    EXPECT_STREQ(table.FindText(0), "Start");
    EXPECT_EQ(table.FindText(1), nullptr);
    EXPECT_EQ(table.FindText(-1), nullptr);
}

TEST(StringArrayTest, ReadsTrimmedNonBlankLines)
{
    temp_dir_c dir;
    ASSERT_TRUE(dir.IsValid());
    struct case_c
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
    };
    const std::string long_line(300, 'a');
    // A read takes at most 255 characters, so 300 become 255 + 45. A last line without a line end
    // still counts, as "Quit" shows.
    const case_c cases[] = {
        {"three lines", "  Start \r\n\n\tQuit", {"Start", "Quit"}},
        {"inner blanks stay", "\tHigh  scores \t\r\n", {"High  scores"}},
        {"empty file", "", {}},
        {"only blanks", " \r\n\t\n\r\n", {}},
        {"over-long line is split",
         long_line + "\nEnd\n",
         {std::string(255, 'a'), std::string(45, 'a'), "End"}},
    };
    for (const case_c& test : cases)
    {
        const std::string path = dir.File("strings.txt");
        Write(path, test.bytes);
        string_array_c table;
        ReadStringTable(table, path.c_str());
        EXPECT_EQ(Entries(table), test.entries) << test.name;
    }
}

TEST(StringArrayTest, ASecondFileReplacesEveryEntryAndAMissingFileEmptiesTheTable)
{
    temp_dir_c dir;
    ASSERT_TRUE(dir.IsValid());
    Write(dir.File("first.txt"), "One\nTwo\nThree\n");
    Write(dir.File("second.txt"), "Four\n");
    string_array_c table;
    ReadStringTable(table, dir.File("first.txt").c_str());
    EXPECT_EQ(Entries(table), (std::vector<std::string>{"One", "Two", "Three"}));
    // One entry in place of three: the reader replaces and does not append.
    ReadStringTable(table, dir.File("second.txt").c_str());
    EXPECT_EQ(Entries(table), (std::vector<std::string>{"Four"}));
    // The reading ends at once instead of waiting for an end of file that never comes.
    ReadStringTable(table, dir.File("absent.txt").c_str());
    EXPECT_EQ(table.GetCount(), 0u);
}
} // namespace
