/*
 * Feeds short scene texts to the token reader and pins down how it cuts them into words, lines,
 * quoted strings and numbers. The fixture's Open puts a text into a memory file system, loads it
 * as a file and hands back a reader on it, which the test then drives read by read. Position in
 * the stream is the state that matters: many checks finish by reading the next word, to prove how
 * much the call before it consumed. The last tests cover two string helpers that need no reader.
 */
#include "importers/lws_scanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"

namespace
{

// Scene texts served from memory; each reader is built on its own loaded image.
class LwsScannerTest : public ::testing::Test
{
protected:
    // Returns a reference into the fixture, valid until the test ends. Files and readers are held
    // through unique_ptr, so a further Open may grow the vectors without moving a file that an
    // earlier reader still refers to.
    lws_token_reader_c& Open(const std::string& _text, const char* _name = "scene.lws")
    {
        // Copies by iterators and not as a C string, so a NUL inside the text reaches the file.
        // Opening the same name again replaces the stored bytes.
        system.files[_name] = bytes_t(_text.begin(), _text.end());
        files.push_back(std::make_unique<ifs_file_c>(_name));
        readers.push_back(std::make_unique<lws_token_reader_c>(*files.back()));
        return *readers.back();
    }

    // Drains the reader with NextToken, which reports the end by returning false where the typed
    // reads throw, so an empty text gives an empty list.
    static std::vector<std::string> AllTokens(lws_token_reader_c& _reader)
    {
        std::vector<std::string> tokens;
        string_c token;
        while (_reader.NextToken(token))
            tokens.push_back(token.c_str());
        return tokens;
    }

    // The order of these three matters: members are destroyed in reverse, so the readers go before
    // the files they refer to, and the files before the file system.
    memory_file_system_c system;
    std::vector<std::unique_ptr<ifs_file_c>> files;
    std::vector<std::unique_ptr<lws_token_reader_c>> readers;
};

// Holds a blank line, a path with a space and a quoted text with a space, the places where reading
// by word and reading by line give different results.
const char SCENE_LF[] = "LWSC\n"
                        "3\n"
                        "\n"
                        "FirstFrame 1\n"
                        "LoadObjectLayer 1 Objects/Chicken Run.lwo\n"
                        "AmbientColor 1 0.5 0.25\n"
                        "Plugin \"a b\" end\n";

std::string WithCrLf(const std::string& _text)
{
    std::string out;
    for (char c : _text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Splitting by words pays no heed to quotes: "a b" in quotes comes out as two tokens, each keeping
// its own quote mark. ReadQuoted is the call that joins them.
TEST_F(LwsScannerTest, CrLfLineEndsScanLikeLfLineEnds)
{
    lws_token_reader_c& lf = Open(SCENE_LF, "lf.lws");
    lws_token_reader_c& crlf = Open(WithCrLf(SCENE_LF), "crlf.lws");
    std::vector<std::string> expected = {"LWSC",
                                         "3",
                                         "FirstFrame",
                                         "1",
                                         "LoadObjectLayer",
                                         "1",
                                         "Objects/Chicken",
                                         "Run.lwo",
                                         "AmbientColor",
                                         "1",
                                         "0.5",
                                         "0.25",
                                         "Plugin",
                                         "\"a",
                                         "b\"",
                                         "end"};
    EXPECT_EQ(AllTokens(lf), expected);
    EXPECT_EQ(AllTokens(crlf), expected);

    // Lines too: no carriage return is left at the end of a line.
    lws_token_reader_c& lf_lines = Open(SCENE_LF, "lf2.lws");
    lws_token_reader_c& crlf_lines = Open(WithCrLf(SCENE_LF), "crlf2.lws");
    // Six reads cover the seven lines of the text, because ReadLine passes over the blank third
    // line. After the loop b therefore holds the Plugin line, which the last check relies on.
    string_c a, b;
    for (int i = 0; i < 6; ++i)
    {
        lf_lines.ReadLine(a);
        crlf_lines.ReadLine(b);
        EXPECT_STREQ(a.c_str(), b.c_str()) << "line " << i;
        EXPECT_EQ(a.Find('\r'), -1);
    }
    EXPECT_STREQ(b.c_str(), "Plugin \"a b\" end");
}

// The blanks between the number and the path are dropped, while the two after "one.lwo" are kept,
// so a caller that wants a bare file name has to trim the end itself.
TEST_F(LwsScannerTest, ReadLineTakesTheRestOfTheLineWithTrailingBlanks)
{
    lws_token_reader_c& reader = Open("LoadObjectLayer 1   Objects/box one.lwo  \nShowObject 6 3\n");
    string_c text;
    EXPECT_STREQ(reader.ReadToken(text).c_str(), "LoadObjectLayer");
    EXPECT_EQ(reader.ReadInt(), 1);
    EXPECT_STREQ(reader.ReadLine(text).c_str(), "Objects/box one.lwo  ");
    // The line end stays in the stream and the next read passes over it.
    EXPECT_STREQ(reader.ReadToken(text).c_str(), "ShowObject");
}

// ReadLine first skips blanks and line ends alike, so a command whose value is missing takes the
// following line as its value. Here it passes two empty lines and one of blanks only. "End" has no
// line end and is still returned; the read after it throws.
TEST_F(LwsScannerTest, ReadLineOnAnEmptyValueLineTakesTheNextNonEmptyLine)
{
    lws_token_reader_c& reader = Open("Plugin\n\n \t\n  next line here\nEnd");
    string_c text;
    reader.ReadToken(text);
    EXPECT_STREQ(reader.ReadLine(text).c_str(), "next line here");
    EXPECT_STREQ(reader.ReadLine(text).c_str(), "End");
    EXPECT_THROW(reader.ReadLine(text), file_error_c);
}

// One read returns at most 1023 characters. Of the 1030 here, indices 0 to 1022 go to the first
// read; the marker R at index 1023 opens the second, which returns the remaining 7 characters.
// Nothing is lost or skipped at the seam.
TEST_F(LwsScannerTest, ALongLineLeavesItsRemainderForTheNextRead)
{
    std::string line(1030, 'x');
    line[1023] = 'R';
    lws_token_reader_c& reader = Open(line + "\nAfter\n");
    string_c text;
    reader.ReadLine(text);
    EXPECT_EQ(text.GetLength(), 1023u);
    EXPECT_STREQ(reader.ReadLine(text).c_str(), "Rxxxxxx");
    EXPECT_STREQ(reader.ReadToken(text).c_str(), "After");
}

// The word limit is 1023 characters as well: 2000 characters come out as tokens of 1023 and 977.
// The overlong word is neither cut short nor an error, but it does count as two words.
TEST_F(LwsScannerTest, ALongWordIsSplitAtTheWordLimit)
{
    std::string word(2000, 'w');
    lws_token_reader_c& reader = Open(word + " next");
    std::vector<std::string> tokens = AllTokens(reader);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].size(), 1023u);
    EXPECT_EQ(tokens[1].size(), 2000u - 1023u);
    EXPECT_EQ(tokens[2], "next");
}

// A quoted text may run over a line end. The empty pair of quotes must give an empty string and
// not leave the text of the read before it in the variable.
TEST_F(LwsScannerTest, ReadQuotedKeepsSpacesAndLineEnds)
{
    lws_token_reader_c& reader = Open("  \"Images/sky blue.png\" \"two\nlines\" \"\" tail");
    string_c text = "old";
    EXPECT_STREQ(reader.ReadQuoted(text).c_str(), "Images/sky blue.png");
    EXPECT_STREQ(reader.ReadQuoted(text).c_str(), "two\nlines");
    EXPECT_STREQ(reader.ReadQuoted(text).c_str(), "");
    EXPECT_STREQ(reader.ReadToken(text).c_str(), "tail");
}

// The first character after the blanks must be a quote: name.png" fails although a quote comes
// later. A quote that is never closed and a text of blanks alone fail in the same way.
TEST_F(LwsScannerTest, ReadQuotedRejectsAMissingOrUnterminatedQuote)
{
    string_c text;
    EXPECT_THROW(Open("name.png\"").ReadQuoted(text), file_error_c);
    EXPECT_THROW(Open("\"never closed").ReadQuoted(text), file_error_c);
    EXPECT_THROW(Open("   ").ReadQuoted(text), file_error_c);
}

// Running out of words is a normal end for NextToken, and asking again after the end keeps
// returning false.
TEST_F(LwsScannerTest, NextTokenEndsWithoutErrorAndKeepsTheLastWord)
{
    EXPECT_EQ(AllTokens(Open("")), std::vector<std::string>{});
    EXPECT_EQ(AllTokens(Open(" \n\t\n ")), std::vector<std::string>{});
    // A last word right at the end of the text, with no line end after it, is still a word.
    EXPECT_EQ(AllTokens(Open("a\tb\nc")), (std::vector<std::string>{"a", "b", "c"}));
    // NUL bytes of the file are left out like carriage returns.
    EXPECT_EQ(AllTokens(Open(std::string("ab\0c d", 6))), (std::vector<std::string>{"abc", "d"}));

    lws_token_reader_c& reader = Open("x");
    string_c token;
    EXPECT_TRUE(reader.NextToken(token));
    EXPECT_FALSE(reader.NextToken(token));
    EXPECT_FALSE(reader.NextToken(token));
}

// One word with the value it must give when read as a decimal integer, as a float and as a
// hexadecimal number.
struct number_case_c
{
    const char* word;
    int int_value;
    float float_value;
    std::uint32_t hex_value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// number_case_c. Without it a failing case would be printed as raw bytes.
void PrintTo(const number_case_c& _case, std::ostream* _stream)
{
    *_stream << '"' << _case.word << '"';
}

// Takes Open from the scanner fixture and the word under test from the parameter interface.
class LwsNumberTest : public LwsScannerTest, public ::testing::WithParamInterface<number_case_c>
{
};

// The word is written three times because each typed read consumes one copy. Floats are compared
// exactly, which also works for the infinities.
TEST_P(LwsNumberTest, ReadsTheWordAsIntFloatAndHex)
{
    const number_case_c& test = GetParam();
    std::string word = test.word;
    lws_token_reader_c& reader = Open(word + " " + word + " " + word + " after");
    EXPECT_EQ(reader.ReadInt(), test.int_value);
    EXPECT_EQ(reader.ReadFloat(), test.float_value);
    EXPECT_EQ(reader.ReadHex(), test.hex_value);
    // Each typed read takes exactly one word, parsed or not.
    string_c next;
    EXPECT_STREQ(reader.ReadToken(next).c_str(), "after");
}

const float INF = std::numeric_limits<float>::infinity();

// Parsing stops at the first character that does not fit, and a word with no number gives 0. So
// 1e3 is 1 as an integer, 1000 as a float and 0x1E3 in hex; 0x1F is 0 as an integer, since the x
// ends it. Values out of range clamp: 99999999999 becomes INT_MAX, 1e300 becomes infinity, and
// negative words read as hex give 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Words, LwsNumberTest,
    ::testing::Values(number_case_c{"1.5", 1, 1.5f, 1},
                      number_case_c{"1000000A", 1000000, 1000000.0f, 0x1000000Au},
                      number_case_c{"-7", -7, -7.0f, 0xFFFFFFFFu}, number_case_c{"+3", 3, 3.0f, 3},
                      number_case_c{"ff", 0, 0.0f, 0xFF}, number_case_c{"0x1F", 0, 31.0f, 0x1F},
                      number_case_c{"Light", 0, 0.0f, 0}, number_case_c{"zebra", 0, 0.0f, 0},
                      number_case_c{"1e3", 1, 1000.0f, 0x1E3},
                      number_case_c{"99999999999", INT_MAX, 99999999999.0f, 0xFFFFFFFFu},
                      number_case_c{"-99999999999", INT_MIN, -99999999999.0f, 0xFFFFFFFFu},
                      number_case_c{"1e300", 1, INF, 0x1E300},
                      number_case_c{"-1e300", -1, -INF, 0xFFFFFFFFu}));

// 90 degrees times pi/180 is 1.5707964. The three values land in x, y and z as they stand in the
// text, with no axis swapped or negated.
TEST_F(LwsScannerTest, ReadAnglesTurnsDegreesIntoRadiansInFileOrder)
{
    vector3_c angles = Open("90 0 -180").ReadAngles();
    EXPECT_EQ(angles.x, 1.5707964f);
    EXPECT_EQ(angles.y, 0.0f);
    EXPECT_EQ(angles.z, -3.1415927f);
}

// The word "x" is no number, so it counts as 0 for the third component; it is not skipped in
// favour of the 7 behind it.
TEST_F(LwsScannerTest, ReadVectorReadsXYZInFileOrder)
{
    vector3_c v = Open("1.5 -2 x 7").ReadVector();
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// The first value goes to bits 16 to 23, the last to bits 0 to 7. Components are masked and not
// clamped: 256 leaves 0x00, -1 leaves 0xFF and 300 (0x12C) leaves 0x2C.
TEST_F(LwsScannerTest, ReadColorPacksTheLowThreeBytes)
{
    EXPECT_EQ(Open("255 128 0").ReadColor(), 0xFF8000u);
    EXPECT_EQ(Open("1 2 3").ReadColor(), 0x010203u);
    // Out-of-range components stay in their own byte.
    EXPECT_EQ(Open("256 -1 300").ReadColor(), 0x00FF2Cu);
}

// Covers texts that are empty or blank and texts that end partway through a vector, an angle
// triple or a colour. The compound reads must fail as the single ones do and not fill in the
// values that are absent.
TEST_F(LwsScannerTest, EveryReadPastTheEndThrowsWithTheSceneFileName)
{
    struct read_case_c
    {
        const char* what;
        const char* text;
        std::function<void(lws_token_reader_c&)> read;
    };
    const std::vector<read_case_c> cases = {
        {"ReadToken", " ",
         [](lws_token_reader_c& _r)
         {
             string_c s;
             _r.ReadToken(s);
         }},
        {"ReadLine", "\n\n",
         [](lws_token_reader_c& _r)
         {
             string_c s;
             _r.ReadLine(s);
         }},
        {"ReadQuoted", "",
         [](lws_token_reader_c& _r)
         {
             string_c s;
             _r.ReadQuoted(s);
         }},
        {"ReadInt", "", [](lws_token_reader_c& _r) { _r.ReadInt(); }},
        {"ReadFloat", "\t", [](lws_token_reader_c& _r) { _r.ReadFloat(); }},
        {"ReadHex", "", [](lws_token_reader_c& _r) { _r.ReadHex(); }},
        {"ReadVector with two values", "1 2", [](lws_token_reader_c& _r) { _r.ReadVector(); }},
        {"ReadAngles with one value", "90", [](lws_token_reader_c& _r) { _r.ReadAngles(); }},
        {"ReadColor with two values", "1 2\n", [](lws_token_reader_c& _r) { _r.ReadColor(); }},
    };
    for (const read_case_c& test : cases)
    {
        lws_token_reader_c& reader = Open(test.text, "level1.lws");
        try
        {
            test.read(reader);
            ADD_FAILURE() << test.what << " did not throw";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unexpected end of file!") << test.what;
            // Compared with the name the file itself reports and not with the literal passed to
            // Open. files.back() is the file of this round, since Open has just appended it.
            EXPECT_STREQ(error.GetFileName().c_str(), files.back()->GetName().c_str()) << test.what;
            EXPECT_STREQ(reader.GetFileName().c_str(), files.back()->GetName().c_str());
        }
        // Once at the end, the reader stays there.
        string_c token;
        EXPECT_FALSE(reader.NextToken(token)) << test.what;
        EXPECT_THROW(reader.ReadToken(token), file_error_c) << test.what;
    }
}

// An empty string must pass through unchanged.
TEST(LwsStringHelpersTest, SlashesBecomeBackslashes)
{
    string_c path = "Objects/Level1/tree.lwo";
    SlashesToBackslashes(path);
    EXPECT_STREQ(path.c_str(), "Objects\\Level1\\tree.lwo");
    string_c empty;
    SlashesToBackslashes(empty);
    EXPECT_STREQ(empty.c_str(), "");
}

// The suffix goes on the end even when the name already has one. 4294967295 is the largest 32-bit
// unsigned value and would show as -1 if it were formatted as signed.
TEST(LwsStringHelpersTest, AppendNumberSuffixAddsTheNumberInParentheses)
{
    string_c name = "Bone";
    AppendNumberSuffix(name, 2);
    EXPECT_STREQ(name.c_str(), "Bone (2)");
    AppendNumberSuffix(name, 4294967295u);
    EXPECT_STREQ(name.c_str(), "Bone (2) (4294967295)");
}

} // namespace
