/*
 * Exercises the text classes through their public calls and checks three things: the resulting
 * text, the recorded length, and what happens to the storage behind it. Storage is observed from
 * outside, by comparing capacities and the addresses returned by c_str(). Each test builds its own
 * objects, so the tests share no state and can run in any order. Positions recur throughout: a
 * negative one counts back from the end, and what happens outside the text depends on the
 * operation, which either clamps the position or ignores the call.
 */
#include "base/string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

TEST(StringTest, EmptyStringsShareOneBufferAndCompareEqualToEmptyText)
{
    string_c a;
    string_c b(static_cast<const char*>(nullptr));
    // EXPECT_EQ on two char pointers compares addresses, not text, so this passes only if both
    // empty strings point at the same buffer.
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_TRUE(a.Equals(""));
    EXPECT_TRUE(b.Equals(nullptr));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetLength(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
}

TEST(StringTest, ConstructorsAndNumbers)
{
    EXPECT_STREQ(string_c(std::string("standard")).c_str(), "standard");
    EXPECT_STREQ(string_c(std::string(100, 'x')).c_str(), std::string(100, 'x').c_str());
    EXPECT_STREQ(string_c(-42).c_str(), "-42");
    // The value is above 2147483647, so a conversion by way of a 32-bit int would print -294967296
    // instead.
    EXPECT_STREQ(string_c(4000000000u).c_str(), "4000000000");
    string_c copy(string_c("copied"));
    EXPECT_STREQ(copy.c_str(), "copied");
}

TEST(StringTest, FormatIsBoundedAndEmptyWhenNothingFormats)
{
    EXPECT_STREQ(string_c::Format("%d-%s", 7, "x").c_str(), "7-x");
    EXPECT_TRUE(string_c::Format(nullptr).IsEmpty());
    EXPECT_TRUE(string_c::Format("%s", "").IsEmpty());
    std::string big(5000, 'a');
    string_c cut = string_c::Format("%s", big.c_str());
    // Overlong output is cut rather than dropped: of 5000 characters 1023 remain, which with the
    // terminator fill 1024 bytes.
    EXPECT_EQ(cut.GetLength(), 1023u);
}

TEST(StringTest, ComparisonsFoldAsciiCaseOnly)
{
    string_c s("Level1\\Textures");
    EXPECT_TRUE(s.Equals("LEVEL1\\textures"));
    EXPECT_FALSE(s.NotEquals("level1\\TEXTURES"));
    EXPECT_TRUE(s.NotEquals("Level2\\Textures"));
    EXPECT_TRUE(s == string_c("level1\\textures"));
    EXPECT_TRUE(string_c("\xC4") != string_c("\xE4")); // bytes above 127 are never folded
}

TEST(StringTest, AtClampsPositions)
{
    string_c s("abc");
    EXPECT_EQ(*s.At(-1), 'c');
    // Counting back gives 3 - 10 = -7, which is clamped to the first character; positions past the
    // end stop at the terminator, so the result can still be dereferenced.
    EXPECT_EQ(s.At(-10), s.c_str());
    EXPECT_EQ(*s.At(10), '\0');
    EXPECT_EQ(s.At(10), s.c_str() + 3);
    EXPECT_EQ(*s.At(1), 'b');
}

// One text and position drive three operations; count applies to Erase and SubString, while
// Truncate takes the position alone.
struct edit_case_t
{
    const char* text;
    int position;
    unsigned count;
    const char* erased;
    const char* truncated;
    const char* sub;
};

TEST(StringTest, EraseTruncateAndSubStringClipOrIgnorePositions)
{
    // In the first row -2 means index 6 - 2 = 4, and the count of 10 is clipped to the two
    // characters left, so "ef" is cut out. In the -7 row the position lies before the start, and
    // the edits are ignored rather than clamped as At does. Truncating at 0 is valid and empties
    // the text.
    const edit_case_t cases[] = {
        {"abcdef", -2, 10, "abcd", "abcd", "ef"},
        {"abcdef", 6, 1, "abcdef", "abcdef", ""},
        {"abcdef", -3, 2, "abcf", "abc", "de"},
        {"abcdef", 0, 0, "abcdef", "", ""},
        {"abcdef", -7, 1, "abcdef", "abcdef", ""},
        {"abcdef", 1, 2, "adef", "a", "bc"},
        {"", 0, 1, "", "", ""},
    };
    for (const edit_case_t& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.position));
        string_c erased(c.text);
        erased.Erase(c.position, c.count);
        EXPECT_STREQ(erased.c_str(), c.erased);
        // EXPECT_STREQ stops at the first terminator, so a stale length would pass it; the length
        // is checked separately.
        EXPECT_EQ(erased.GetLength(), std::string(c.erased).size());
        string_c truncated(c.text);
        truncated.Truncate(c.position);
        EXPECT_STREQ(truncated.c_str(), c.truncated);
        EXPECT_STREQ(string_c(c.text).SubString(c.position, c.count).c_str(), c.sub);
    }
    EXPECT_STREQ(string_c("abcdef").Left(4).c_str(), "abcd");
    EXPECT_STREQ(string_c("ab").Left(40).c_str(), "ab");
}

TEST(StringTest, FindMatchesEitherCaseForwardAndBackward)
{
    EXPECT_EQ(string_c("xa").Find('A'), 1);
    // A negative start searches backward: -1 is index 4, the 'c', and the first dot met on the way
    // down is at 3. The next line starts at 2 and reaches the same dot going forward.
    EXPECT_EQ(string_c("a.b.c").FindFrom('.', -1), 3);
    EXPECT_EQ(string_c("a.b.c").FindFrom('.', 2), 3);
    EXPECT_EQ(string_c("a.b.c").FindFrom('.', 99), -1);
    EXPECT_EQ(string_c("a.b.c").FindFrom('.', -99), -1); // clamped to index 0, which is 'a'
    EXPECT_EQ(string_c("a.b.c").FindFrom('A', -99), 0);
    // The terminator at index 3 is not part of the text, so searching for it finds nothing.
    EXPECT_EQ(string_c("abc").Find('\0'), -1);
    EXPECT_EQ(string_c().Find('a'), -1);
    EXPECT_EQ(string_c("abc").Find('z'), -1);
}

TEST(StringTest, AppendDoublesCapacityOrTakesWhatIsNeeded)
{
    string_c s("12345678");
    // Fatal on failure, because the growth figures below hold only from a starting capacity of 8.
    ASSERT_EQ(s.GetCapacity(), 8u);
    s += 'x';
    EXPECT_EQ(s.GetCapacity(), 16u);
    string_c t("12345678");
    // 8 + 20 = 28 characters are needed, more than the doubled 16, so the capacity becomes exactly
    // 28.
    t += "abcdefghijklmnopqrst";
    EXPECT_EQ(t.GetCapacity(), 28u);
    EXPECT_STREQ(t.c_str(), "12345678abcdefghijklmnopqrst");
}

TEST(StringTest, BlockIsKeptWhenTheStringEmpties)
{
    string_c s("some text");
    // The address is kept to show that neither clearing nor a shorter assignment replaces the
    // block; "short" needs 5 of its 9 characters.
    const char* block = s.c_str();
    s.Clear();
    EXPECT_EQ(s.c_str(), block);
    EXPECT_EQ(s.GetCapacity(), 9u);
    s = "short";
    EXPECT_EQ(s.c_str(), block);
}

TEST(StringTest, AssignmentHandlesSelfNullAndNulCharacter)
{
    string_c s("same");
    // Through a reference, as self-assignment happens in real code.
    const string_c& same = s;
    s = same;
    EXPECT_STREQ(s.c_str(), "same");
    // The source is the string's own buffer, so the assignment must not destroy the old text
    // before reading it.
    s = s.c_str();
    EXPECT_STREQ(s.c_str(), "same");
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.c_str(), "");
    s = 'q';
    EXPECT_STREQ(s.c_str(), "q");
    s = '\0';
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringTest, AppendingOwnTextAndNumbers)
{
    string_c s("ab");
    s += s;
    EXPECT_STREQ(s.c_str(), "abab");
    // Appends "bab", the tail of "abab". Growing may replace the block the argument points into,
    // so the source has to stay readable until it is copied.
    s += s.c_str() + 1;
    EXPECT_STREQ(s.c_str(), "ababbab");
    s += static_cast<const char*>(nullptr);
    s += '\0';
    EXPECT_STREQ(s.c_str(), "ababbab");
    string_c n("n=");
    n += 17u;
    EXPECT_STREQ(n.c_str(), "n=17");
}

TEST(StringTest, ConcatenationAllocatesExactly)
{
    string_c a("left");
    string_c r = a + string_c("right");
    EXPECT_STREQ(r.c_str(), "leftright");
    // 4 + 5 = 9: a concatenation result gets no spare room, unlike the doubling of +=.
    EXPECT_EQ(r.GetCapacity(), 9u);
    EXPECT_STREQ((a + static_cast<const char*>(nullptr)).c_str(), "left");
    EXPECT_STREQ((a + '!').c_str(), "left!");
    EXPECT_TRUE((string_c() + "").IsEmpty());
}

TEST(StringTest, InsertClampsPositionAndCountsFromTheEnd)
{
    string_c s("ace");
    s.Insert(1, 'b');
    EXPECT_STREQ(s.c_str(), "abce");
    // Position -1 is 4 - 1 = 3 in "abce", so the text goes before the last character, not after
    // it.
    s.Insert(-1, "d");
    EXPECT_STREQ(s.c_str(), "abcde");
    s.Insert(99, "f");
    EXPECT_STREQ(s.c_str(), "abcdef");
    s.Insert(-99, "_");
    EXPECT_STREQ(s.c_str(), "_abcdef");
    s.Insert(0, static_cast<const char*>(nullptr));
    s.Insert(0, '\0');
    EXPECT_STREQ(s.c_str(), "_abcdef");
    // The source "abcdef" spans the insertion point, so moving the tail first would change what is
    // still to be copied. The expected text is "_ab", "abcdef", then "cdef".
    s.Insert(3, s.c_str() + 1); // text from inside the string itself
    EXPECT_STREQ(s.c_str(), "_ababcdefcdef");
}

TEST(StringTest, StreamsReadOneBoundedWordAndWriteTheText)
{
    std::istringstream in("  first second");
    string_c word;
    in >> word;
    EXPECT_STREQ(word.c_str(), "first");
    std::istringstream big(std::string(3000, 'w'));
    // Reading into a word that already holds "first" replaces it, and the 3000 characters are cut
    // to 1023.
    big >> word;
    EXPECT_EQ(word.GetLength(), 1023u);
    std::ostringstream out;
    out << string_c("written");
    EXPECT_EQ(out.str(), "written");
}

TEST(MbStringTest, CharactersAreBytesAndWideCodesTakeTwo)
{
    mb_string_c s("hello");
    EXPECT_EQ(s.GetCount(), 5u);
    EXPECT_EQ(*s.At(-1), 'o');
    EXPECT_EQ(*s.At(5), '\0');
    EXPECT_EQ(s.Find('L'), 2);
    EXPECT_EQ(s.Find(0u), -1);
    s.Erase(1, 3);
    EXPECT_STREQ(s.c_str(), "ho");
    s.Insert(1, 'e');
    EXPECT_STREQ(s.c_str(), "heo");
    s += 0u;
    EXPECT_STREQ(s.c_str(), "heo");
    // A code above one byte is stored high byte first: 0x41 is 'A' and 0x42 is 'B'.
    s += 0x4142u;
    EXPECT_STREQ(s.c_str(), "heoAB");
    EXPECT_EQ(s.GetBytes(), 5u);
    // Positions count bytes, so 5 - 2 = 3 removes both bytes of the wide code.
    s.Truncate(-2);
    EXPECT_STREQ(s.c_str(), "heo");
    mb_string_c copy(s);
    // The temporary is destroyed at the end of this statement, so copy must hold its own text for
    // the next check.
    copy = string_c("other").c_str();
    EXPECT_STREQ(copy.c_str(), "other");
    EXPECT_STREQ(mb_string_c(string_c("from")).c_str(), "from");
}

TEST(ListErrorTest, CarriesNameAndMessage)
{
    list_error_c e("Bird", "Could not find item!");
    list_error_c copy(e);
    EXPECT_STREQ(copy.what(), "Could not find item!");
    EXPECT_STREQ(copy.GetItemName().c_str(), "Bird");
    EXPECT_TRUE(list_error_c(nullptr, "m").GetItemName().IsEmpty());
}

} // namespace
