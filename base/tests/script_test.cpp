/*
 * Pins down how script text becomes records: script_c reads logical lines from a file, and
 * script_record_c splits each into positional tokens, the first being the keyword, and name=value
 * parameters. The first tests feed lines straight to a record and check its lookups. The later
 * ones put scripts in a memory_file_system_c, which has to be filled before a script_c is
 * constructed because the constructor already opens the file. NextRecord then delivers records,
 * following includes on the way, until it returns null.
 */
#include "base/script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/tests/file_test_support.h"

namespace
{
// One record as text: the positional tokens, then name=value for each parameter, joined by '|'.
std::string Dump(const script_record_c& _record)
{
    std::string out;
    for (const string_c& token : _record.GetTokens())
        out += (out.empty() ? "" : "|") + std::string(token.c_str());
    // Names and values are parallel lists, so index i in both makes one parameter. Parameters come
    // after the tokens wherever they stood in the line: Sprite Size=2 "My name" gives Sprite|My
    // name|Size=2.
    for (std::size_t i = 0; i < _record.GetNames().size(); ++i)
        out += (out.empty() ? "" : "|") + std::string(_record.GetNames()[i].c_str()) + "=" +
               _record.GetValues()[i].c_str();
    return out;
}

// Reads the way the game and the menu do: while the progress is below 1. A null keyword
// inside that loop is recorded as "<null>" so that a premature end shows up.
std::vector<std::string> ReadAll(script_c& _script)
{
    // The cap of 1000 ends the loop if the progress never reaches 1, so such a failure shows as a
    // wrong list instead of a hang.
    std::vector<std::string> records;
    while (_script.GetProgress() < 1.0 && records.size() < 1000)
    {
        const char* keyword = _script.NextRecord();
        records.push_back(keyword ? Dump(_script.GetRecord()) : "<null>");
    }
    return records;
}

using strings_t = std::vector<std::string>;
} // namespace

// ---------------------------------------------------------------------------------------------
// Splitting a line

TEST(ScriptRecord, ParseSplitsTokensAndParameters)
{
    struct case_t
    {
        const char* line;
        strings_t tokens;
        strings_t names;
        strings_t values;
    };
    // Quotes, angle brackets and braces group text without ending a token, so a"b c"d<e f>g{h i}j
    // is one token, ab cde fgh ij. Inside braces a run of blanks or line ends shrinks to one
    // space, while quotes keep their blanks. A group left open ends with the line. A word holding
    // '=' becomes a parameter and takes no token index, which leaves Image=<a b.bmp> without a
    // keyword.
    const case_t cases[] = {
        {"Sprite Size=2 \"My name\"", {"Sprite", "My name"}, {"Size"}, {"2"}},
        {"Image=<a b.bmp>", {}, {"Image"}, {"a b.bmp"}},
        {"Group {a b   c\td}", {"Group", "a b c d"}, {}, {}},
        // Only the blanks at the start of a group are dropped; a run before the brace stays one space.
        {"{  \t a  b }", {"a b "}, {}, {}},
        {"{a\r\n\r\nb}", {"a b"}, {}, {}},
        {"a\"b c\"d<e f>g{h  i}j", {"ab cde fgh ij"}, {}, {}},
        {"\"\" <> {}", {"", "", ""}, {}, {}},
        {"K \"unterminated  quote", {"K", "unterminated  quote"}, {}, {}},
        {"K <open angle", {"K", "open angle"}, {}, {}},
        {"K {open   brace", {"K", "open brace"}, {}, {}},
        {"K {", {"K", ""}, {}, {}},
        {"K \"", {"K", ""}, {}, {}},
        // The name ends at the first '='; either side may be empty.
        {"a==b x= =y =", {}, {"a", "x", "", ""}, {"=b", "", "y", ""}},
        // A quoted '=' still makes a parameter, and a quoted value keeps its blanks.
        {"K \"a=b\" Text=\"x = y\"", {"K"}, {"a", "Text"}, {"b", "x = y"}},
        {"  \t\r\nKey\r\n\tnext  ", {"Key", "next"}, {}, {}},
        {"path=C:\\dir\\a.bmp C:\\x\\", {"C:\\x\\"}, {"path"}, {"C:\\dir\\a.bmp"}},
        {"", {}, {}, {}},
        {" \t\r\n ", {}, {}, {}},
        {"Dup A=1 a=2", {"Dup"}, {"A", "a"}, {"1", "2"}},
    };
    for (const case_t& c : cases)
    {
        SCOPED_TRACE(c.line);
        script_record_c record;
        const char* keyword = record.Parse(c.line);
        strings_t tokens, names, values;
        for (const string_c& s : record.GetTokens())
            tokens.push_back(s.c_str());
        for (const string_c& s : record.GetNames())
            names.push_back(s.c_str());
        for (const string_c& s : record.GetValues())
            values.push_back(s.c_str());
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(values, c.values);
        if (c.tokens.empty())
            EXPECT_EQ(keyword, nullptr);
        else
        {
            ASSERT_NE(keyword, nullptr);
            EXPECT_STREQ(keyword, c.tokens[0].c_str());
            // Pointers are compared here, not text: Parse hands back the same keyword string that
            // the record gives out later.
            EXPECT_EQ(keyword, record.GetKeyword());
        }
    }
}

TEST(ScriptRecord, ParseClearsThePreviousRecord)
{
    script_record_c record("Old a b X=1");
    EXPECT_STREQ(record.Parse("New"), "New");
    EXPECT_EQ(Dump(record), "New");
    EXPECT_EQ(record.Parse(nullptr), nullptr);
    EXPECT_TRUE(record.GetTokens().empty());
    EXPECT_TRUE(record.GetNames().empty());
    EXPECT_TRUE(record.GetValues().empty());
    EXPECT_EQ(script_record_c().GetKeyword(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Lookups

TEST(ScriptRecord, LookupsWithDefaults)
{
    // Tokens 0 to 3 are Light, 12, 2.5 and the quoted triple; parameters are not counted among
    // them, which makes index 6 miss although the line has more words. Radius stands before r, and
    // SIZE=7 before size=9, so the checks can tell the order in the record from the order of the
    // arguments.
    script_record_c record("Light 12 2.5 \"255 128 0\" Radius=3.5 SIZE=7 size=9 r=1 Col={0.5 0.5 0.5} "
                           "Count=42abc");
    EXPECT_STREQ(record.GetKeyword(), "Light");
    EXPECT_STREQ(record.FindToken(1), "12");
    EXPECT_EQ(record.FindToken(6), nullptr);
    EXPECT_EQ(record.FindToken(-1), nullptr);

    // Names compare without regard to case and the first match wins.
    EXPECT_STREQ(record.FindParameter("size"), "7");
    EXPECT_STREQ(record.FindParameter("radius"), "3.5");
    EXPECT_EQ(record.FindParameter("missing"), nullptr);
    EXPECT_EQ(record.FindParameter(nullptr), nullptr);
    // The either forms take the first parameter in the record matching either name.
    EXPECT_STREQ(record.FindEitherParameter("r", "Radius"), "3.5");
    EXPECT_STREQ(record.FindEitherParameter("nothing", "R"), "1");
    EXPECT_EQ(record.FindEitherParameter("nothing", nullptr), nullptr);

    // Conversion takes the leading digits and stops at the first other character: 42abc gives 42.
    // The default is for a missing parameter, not for trailing text.
    EXPECT_EQ(record.FindEitherParameterInt("count", "x", -1), 42);
    EXPECT_EQ(record.FindEitherParameterInt("x", "y", -1), -1);
    EXPECT_FLOAT_EQ(record.FindTokenFloat(2, 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(record.FindTokenFloat(9, -4.0f), -4.0f);
    EXPECT_FLOAT_EQ(record.FindParameterFloat("RADIUS", 0.0f), 3.5f);
    EXPECT_FLOAT_EQ(record.FindParameterFloat("none", 1.25f), 1.25f);
    EXPECT_FLOAT_EQ(record.FindEitherParameterFloat("none", "size", 0.0f), 7.0f);
    EXPECT_FLOAT_EQ(record.FindEitherParameterFloat("none", "nope", 0.75f), 0.75f);

    // Vector defaults, and the colour scaling of the Find forms.
    const vector3_c fallback = ParseVector("7 8 9");
    // One component is above 1, so the whole triple is divided by 255: 255 128 0 becomes 1, about
    // 0.502 and 0. The Col triple further down has none above 1 and stays at 0.5.
    vector3_c v = record.FindTokenVector(3, fallback);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.502f, 1e-3f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    // The default comes back as given: 7 8 9 has components above 1 and is still not divided by
    // 255.
    v = record.FindTokenVector(10, fallback);
    EXPECT_FLOAT_EQ(v.x, 7.0f);
    EXPECT_FLOAT_EQ(v.z, 9.0f);
    v = record.FindParameterVector("col", fallback);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 0.5f);
    EXPECT_FLOAT_EQ(v.z, 0.5f);
    v = record.FindParameterVector("none", fallback);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    v = record.FindEitherParameterVector("none", "COL", fallback);
    EXPECT_FLOAT_EQ(v.z, 0.5f);
    v = record.FindEitherParameterVector("none", "nope", fallback);
    EXPECT_FLOAT_EQ(v.x, 7.0f);

    // The throwing forms convert without colour scaling.
    EXPECT_STREQ(record.GetToken(0), "Light");
    EXPECT_EQ(record.GetTokenInt(1), 12);
    EXPECT_FLOAT_EQ(record.GetTokenFloat(2), 2.5f);
    EXPECT_STREQ(record.GetParameter("Size"), "7");
    EXPECT_EQ(record.GetParameterInt("count"), 42);
    EXPECT_FLOAT_EQ(record.GetParameterFloat("radius"), 3.5f);
    EXPECT_STREQ(record.GetEitherParameter("x", "r"), "1");
    EXPECT_FLOAT_EQ(record.GetEitherParameterFloat("RADIUS", "r"), 3.5f);
    vector3_c out = fallback;
    EXPECT_EQ(&record.GetTokenVector(out, 3), &out);
    EXPECT_FLOAT_EQ(out.x, 255.0f);
    EXPECT_FLOAT_EQ(out.y, 128.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_EQ(&record.GetParameterVector(out, "col"), &out);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
}

TEST(ScriptRecord, ThrowingLookupsNameKeywordAndParameter)
{
    struct case_t
    {
        const char* what;
        std::function<void(const script_record_c&)> call;
        const char* parameter;
    };
    vector3_c out{};
    // The record below has tokens 0 and 1 and the single parameter Size, so each lookup here
    // misses. The error names a token by its index as text, a parameter by the name in the
    // caller's spelling, and an either lookup by both names joined with " | ".
    const case_t cases[] = {
        {"GetToken 5", [](const script_record_c& r) { r.GetToken(5); }, "5"},
        {"GetToken -1", [](const script_record_c& r) { r.GetToken(-1); }, "-1"},
        {"GetTokenInt", [](const script_record_c& r) { r.GetTokenInt(2); }, "2"},
        {"GetTokenFloat", [](const script_record_c& r) { r.GetTokenFloat(3); }, "3"},
        {"GetTokenVector", [&](const script_record_c& r) { r.GetTokenVector(out, 12); }, "12"},
        {"GetParameter", [](const script_record_c& r) { r.GetParameter("Missing"); }, "Missing"},
        {"GetParameterInt", [](const script_record_c& r) { r.GetParameterInt("count"); }, "count"},
        {"GetParameterFloat", [](const script_record_c& r) { r.GetParameterFloat("Alpha"); }, "Alpha"},
        {"GetParameterVector", [&](const script_record_c& r) { r.GetParameterVector(out, "Color"); },
         "Color"},
        {"GetEitherParameter", [](const script_record_c& r) { r.GetEitherParameter("MIPMAPPING", "MIP"); },
         "MIPMAPPING | MIP"},
        {"GetEitherParameterFloat",
         [](const script_record_c& r) { r.GetEitherParameterFloat("HIGH_QUALITY", "HQ"); },
         "HIGH_QUALITY | HQ"},
    };
    const script_record_c record("Sprite Name Size=2");
    for (const case_t& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            c.call(record);
            ADD_FAILURE() << "no exception";
        }
        catch (const command_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Parameter not found!");
            EXPECT_STREQ(error.GetKeyword().c_str(), "Sprite");
            EXPECT_STREQ(error.GetParameter().c_str(), c.parameter);
            // The copy keeps all three fields.
            const command_error_c copy(error);
            EXPECT_STREQ(copy.what(), "Parameter not found!");
            EXPECT_STREQ(copy.GetKeyword().c_str(), "Sprite");
            EXPECT_STREQ(copy.GetParameter().c_str(), c.parameter);
        }
    }

    // A record without a keyword reports an empty one.
    const script_record_c unnamed("Size=2");
    try
    {
        unnamed.GetToken(0);
        ADD_FAILURE() << "no exception";
    }
    catch (const command_error_c& error)
    {
        EXPECT_STREQ(error.GetKeyword().c_str(), "");
        EXPECT_STREQ(error.GetParameter().c_str(), "0");
    }
    // Names must match in full: size2 does not find Size. Expecting std::runtime_error shows that
    // a handler for that type catches this error too.
    EXPECT_THROW(unnamed.GetParameter("size2"), std::runtime_error);
}

TEST(ScriptRecord, VectorConversions)
{
    struct case_t
    {
        const char* text;
        float plain[3];
        float color[3];
    };
    // The plain form does not scale. The colour form divides all three by 255 as soon as one
    // exceeds 1: with -1.5 20 3 the 20 decides, giving -1.5/255 = -0.00588, 20/255 = 0.0784 and
    // 3/255 = 0.01176. With 1 1 1 nothing exceeds 1, so it stays full white instead of turning
    // nearly black. Text that is no number gives 0.
    const case_t cases[] = {
        {"255 128 0", {255.0f, 128.0f, 0.0f}, {1.0f, 0.50196f, 0.0f}},
        {"0.5 0.5 0.5", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"1 1 1", {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        // One component above 1 is enough to take the triple as 0..255.
        {"1 1 2", {1.0f, 1.0f, 2.0f}, {0.0039216f, 0.0039216f, 0.0078431f}},
        {"  -1.5\t2e1   3 ", {-1.5f, 20.0f, 3.0f}, {-0.0058824f, 0.0784314f, 0.0117647f}},
        // Fewer than three numbers: the missing ones are 0.
        {"4", {4.0f, 0.0f, 0.0f}, {0.0156863f, 0.0f, 0.0f}},
        {"", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"x y z", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const case_t& c : cases)
    {
        SCOPED_TRACE(c.text);
        const vector3_c plain = ParseVector(c.text);
        const vector3_c color = ParseColorVector(c.text);
        EXPECT_FLOAT_EQ(plain.x, c.plain[0]);
        EXPECT_FLOAT_EQ(plain.y, c.plain[1]);
        EXPECT_FLOAT_EQ(plain.z, c.plain[2]);
        EXPECT_NEAR(color.x, c.color[0], 1e-5f);
        EXPECT_NEAR(color.y, c.color[1], 1e-5f);
        EXPECT_NEAR(color.z, c.color[2], 1e-5f);
    }
    const vector3_c none = ParseVector(nullptr);
    EXPECT_FLOAT_EQ(none.x, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Reading scripts

TEST(Script, ReadsLogicalLines)
{
    struct case_t
    {
        const char* what;
        // A std::string and not a pointer, because one case holds NUL bytes and passes its length,
        // 9; a plain C string would end at the first of them.
        std::string text;
        strings_t records;
    };
    const case_t cases[] = {
        {"quote and semicolon note", "Sprite Size=2 \"My name\" ; a note\n", {"Sprite|My name|Size=2"}},
        {"comment-only lines are skipped", "// heading\n; note\n   // indented\nKeyword 1\n", {"Keyword|1"}},
        {"comments end a line", "A b // c d\nE ;f\nG/H i/ /j\n", {"A|b", "E", "G/H|i/|/j"}},
        {"brace group over a continued line", "Group {a b   c\\\n   d}\n", {"Group|a b c d"}},
        {"continuation with blanks and comment, CRLF",
         "A \\  // note\r\n\t  B\r\nC \\\t; x\r\nD\r\n",
         {"A|B", "C|D"}},
        {"continuation over a blank line ends there", "A \\\n\nB\n", {"A", "B"}},
        {"continuation over CR only", "A\\\rB\rC", {"A|B", "C"}},
        {"backslash inside a line is a character", "path C:\\dir\\x \\y\n", {"path|C:\\dir\\x|\\y"}},
        {"backslash at the very end of the text", "a b\\", {"a|b"}},
        {"trailing blanks are trimmed before splitting", "K \"x  \t  \nL\n", {"K|x", "L"}},
        {"CR and LF line ends mixed", "a\rb\r\nc\n\rd", {"a", "b", "c", "d"}},
        {"last line without a line end", "A\nB 2", {"A", "B|2"}},
        {"unterminated quote at the end of the file", "K \"abc", {"K|abc"}},
        {"unterminated group ends with its line", "K {a\nL b}\n", {"K|a", "L|b}"}},
        {"a line of parameters only is skipped", "Size=2\nK\n", {"K"}},
        {"NUL bytes copy nothing", std::string("a\0b c\n\0\nd", 9), {"ab|c", "d"}},
        {"quoted semicolon still starts a comment", "K \"a;b\"\n", {"K|a"}},
    };
    for (const case_t& c : cases)
    {
        SCOPED_TRACE(c.what);
        memory_file_system_c files;
        files.Add("s.txt", c.text);
        script_c script("s.txt");
        EXPECT_EQ(ReadAll(script), c.records);
        // Exactly 1.0 matters because ReadAll goes on while the progress is below it; a value just
        // short of 1 would lead to one more call and a "<null>" entry.
        EXPECT_EQ(script.GetProgress(), 1.0);
        EXPECT_EQ(script.NextRecord(), nullptr);
        EXPECT_EQ(script.GetRecord().GetKeyword(), nullptr);
    }
}

TEST(Script, ProgressIsExactlyOneAfterTheLastRecord)
{
    // None of these tails adds a record. For the progress to be 1 right after Second, the reader
    // has to pass over them during that call and not leave them for the next one.
    const char* tails[] = {"",       "\n",       "\r\n\r\n  \t",       "\n// last words\n; more\n",
                           "  // c", "\n\\\n\n", "\n \\ // c\n  \t\n", "\n\t; c \\\n"};
    for (const char* tail : tails)
    {
        SCOPED_TRACE(testing::Message() << '"' << tail << '"');
        memory_file_system_c files;
        files.Add("s.txt", std::string("  // head\nFirst a\n\nSecond b") + tail);
        script_c script("s.txt");
        EXPECT_EQ(script.GetProgress(), 0.0);
        ASSERT_STREQ(script.NextRecord(), "First");
        const double middle = script.GetProgress();
        EXPECT_GT(middle, 0.0);
        EXPECT_LT(middle, 1.0);
        ASSERT_STREQ(script.NextRecord(), "Second");
        EXPECT_EQ(script.GetProgress(), 1.0);
        EXPECT_EQ(script.NextRecord(), nullptr);
        EXPECT_EQ(script.GetProgress(), 1.0);
    }
}

// A file cut short ends its last record's line without a line end; a whole file ends it with one,
// whatever blank or comment lines follow.
TEST(Script, TellsWhetherTheLastRecordsLineLacksItsLineEnd)
{
    struct case_c
    {
        const char* text;
        bool first_unended, last_unended;
    };
    const case_c cases[] = {
        {"First a\nSecond b\n", false, false},        {"First a\nSecond b\r\n", false, false},
        {"First a\nSecond b", false, true},           {"First a\nSecond menu\\butto", false, true},
        {"First a\nSecond b  ", false, true},         {"First a\nSecond b\n; last words", false, false},
        {"First a\nSecond b\n  \t", false, false},    {"First a\nSecond b \\\n c", false, true},
        {"First a\nSecond b \\\n c\n", false, false},
    };
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << test.text << '"');
        memory_file_system_c files;
        files.Add("s.txt", test.text);
        script_c script("s.txt");
        EXPECT_FALSE(script.LastLineUnended());
        ASSERT_STREQ(script.NextRecord(), "First");
        EXPECT_EQ(script.LastLineUnended(), test.first_unended);
        ASSERT_STREQ(script.NextRecord(), "Second");
        EXPECT_EQ(script.LastLineUnended(), test.last_unended);
    }
}

TEST(Script, EmptyAndBlankScripts)
{
    memory_file_system_c files;
    files.Add("empty.txt", "");
    files.Add("blank.txt", "\n\n  \t\r\n\n");
    files.Add("comments.txt", "// one\n;two\n  \\\n");

    // With no bytes to read, the progress stays at 0 even after the end, so here the null from
    // NextRecord is the sign of it. The blank and comment-only scripts below do have text to pass
    // over and go from 0 to 1 in one call.
    script_c empty("empty.txt");
    EXPECT_EQ(empty.GetProgress(), 0.0);
    EXPECT_EQ(empty.NextRecord(), nullptr);
    EXPECT_EQ(empty.GetProgress(), 0.0);

    for (const char* name : {"blank.txt", "comments.txt"})
    {
        SCOPED_TRACE(name);
        script_c script(name);
        EXPECT_EQ(script.GetProgress(), 0.0);
        EXPECT_EQ(script.NextRecord(), nullptr);
        EXPECT_EQ(script.GetProgress(), 1.0);
        EXPECT_EQ(script.NextRecord(), nullptr);
    }
}

TEST(Script, MissingFileThrowsTheFileError)
{
    memory_file_system_c files;
    try
    {
        script_c script("nothing.txt");
        FAIL() << "no exception";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "File does not exist!");
        EXPECT_STREQ(error.GetFileName().c_str(), "nothing.txt");
    }
}

TEST(Script, ReadRecordFillsTheGivenRecord)
{
    memory_file_system_c files;
    files.Add("s.txt", "One 1\nTwo X=2\n");
    script_c script("s.txt");
    script_record_c record;
    // ReadRecord and NextRecord move the same read position but fill different records: One goes
    // to the caller's record and leaves the script's own empty, and NextRecord then continues with
    // Two. At the end the caller's record is cleared as well.
    EXPECT_STREQ(script.ReadRecord(record), "One");
    EXPECT_EQ(Dump(record), "One|1");
    EXPECT_EQ(script.GetRecord().GetKeyword(), nullptr);
    EXPECT_STREQ(script.NextRecord(), "Two");
    EXPECT_EQ(script.GetRecord().GetParameterInt("x"), 2);
    EXPECT_EQ(script.ReadRecord(record), nullptr);
    EXPECT_EQ(record.GetKeyword(), nullptr);
}

TEST(Script, IncludesNestAcrossThreeFiles)
{
    memory_file_system_c files;
    // Records come out as if each file stood in place of its directive: A, then B from b.txt, C
    // from c.txt, back to D, back to E, and C once more. A file that has been read to its end can
    // be included again. The directive's case does not matter, and its file name may be quoted or
    // followed by a comment.
    files.Add("main.txt", "A 1\n#include b.txt\nE 5\n#Include c.txt ; again at the end\n\n");
    files.Add("b.txt", "B 2\n  #INCLUDE \"c.txt\"\nD 4\n");
    files.Add("c.txt", "// third file\nC 3\n");
    script_c script("main.txt");
    EXPECT_EQ(ReadAll(script), (strings_t{"A|1", "B|2", "C|3", "D|4", "E|5", "C|3"}));
    EXPECT_EQ(script.GetProgress(), 1.0);
    EXPECT_EQ(script.NextRecord(), nullptr);
}

TEST(Script, IncludeOnTheLastLineKeepsProgressBelowOneUntilItsRecordsAreRead)
{
    memory_file_system_c files;
    files.Add("main.txt", "A\n#include more.txt\n");
    files.Add("more.txt", "B\nC\n");
    script_c script("main.txt");
    EXPECT_STREQ(script.NextRecord(), "A");
    EXPECT_STREQ(script.NextRecord(), "B");
    // After B the main script has no record left, yet C still waits in more.txt. Progress must
    // stay below 1, or a loop such as ReadAll would stop and lose it.
    EXPECT_LT(script.GetProgress(), 1.0);
    EXPECT_STREQ(script.NextRecord(), "C");
    EXPECT_EQ(script.GetProgress(), 1.0);
    EXPECT_EQ(script.NextRecord(), nullptr);
}

TEST(Script, IncludedEmptyFilesAreSkipped)
{
    memory_file_system_c files;
    files.Add("main.txt", "A\n#include empty.txt\n#include blank.txt\nB\n");
    files.Add("empty.txt", "");
    files.Add("blank.txt", "\n// nothing\n");
    script_c script("main.txt");
    // The end of an included file is not the end of the script. NextRecord goes on in the
    // including file, past two such files in a row, and returns B instead of a null, which ReadAll
    // would list as "<null>".
    EXPECT_EQ(ReadAll(script), (strings_t{"A", "B"}));
}

TEST(Script, IncludeWithoutMemoryIsSkipped)
{
    memory_file_system_c files;
    files.Add("main.txt", "A\n#include huge.txt\nB\n");
    // A file that exists but cannot get its memory is passed over, unlike a missing one, which
    // throws.
    files.out_of_memory.insert("huge.txt");
    script_c script("main.txt");
    EXPECT_EQ(ReadAll(script), (strings_t{"A", "B"}));
    EXPECT_EQ(files.requests, (strings_t{"main.txt", "huge.txt"}));
}

TEST(Script, IncludeErrors)
{
    memory_file_system_c files;
    // Opening this script succeeds; the missing include matters only when reading reaches it, so A
    // is still delivered. The error names gone.txt, the file that was wanted, and not the script
    // that asked for it.
    files.Add("missing.txt", "A\n#include gone.txt\nB\n");
    files.Add("bare.txt", "#include\n");

    script_c missing("missing.txt");
    EXPECT_STREQ(missing.NextRecord(), "A");
    try
    {
        missing.NextRecord();
        ADD_FAILURE() << "no exception";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "File does not exist!");
        EXPECT_STREQ(error.GetFileName().c_str(), "gone.txt");
    }

    script_c bare("bare.txt");
    try
    {
        // The absent file name is reported as token 1 of #include, in the same form as a failed
        // GetToken(1).
        bare.NextRecord();
        ADD_FAILURE() << "no exception";
    }
    catch (const command_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Parameter not found!");
        EXPECT_STREQ(error.GetKeyword().c_str(), "#include");
        EXPECT_STREQ(error.GetParameter().c_str(), "1");
    }
}

TEST(Script, IncludeDepthIsBounded)
{
    memory_file_system_c files;
    // A script that includes itself would otherwise recurse until the stack runs out.
    files.Add("self.txt", "Self\n#include self.txt\n");
    files.Add("loop.txt", "#include loop.txt\n");
    script_c loop("loop.txt");
    // loop.txt yields no record between its includes, so a single call goes down through all the
    // levels and has to meet the limit by itself.
    EXPECT_THROW(loop.NextRecord(), command_error_c);

    script_c self("self.txt");
    // One Self comes from the outermost file and one from each of the max_include_depth nested
    // copies, hence <=. With a limit of 2 that would be three records; the call after them asks
    // for one level too many and throws.
    for (int i = 0; i <= script_c::max_include_depth; ++i)
        ASSERT_STREQ(self.NextRecord(), "Self") << i;
    try
    {
        self.NextRecord();
        ADD_FAILURE() << "no exception";
    }
    catch (const command_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Too many nested includes!");
        EXPECT_STREQ(error.GetKeyword().c_str(), "#include");
        EXPECT_STREQ(error.GetParameter().c_str(), "self.txt");
    }

    // A chain exactly as deep as the limit reads to its end.
    const int depth = script_c::max_include_depth;
    // Each file made here gives one record and includes the next; the one added after the loop
    // includes nothing. A limit of 2 would make f0, f1 and f2: two nested includes and three
    // records, L0, L1 and Last.
    for (int i = 0; i < depth; ++i)
        files.Add("f" + std::to_string(i) + ".txt",
                  "L" + std::to_string(i) + "\n#include f" + std::to_string(i + 1) + ".txt\n");
    files.Add("f" + std::to_string(depth) + ".txt", "Last\n");
    script_c chain("f0.txt");
    const strings_t records = ReadAll(chain);
    // The calls to front and back need a list that is not empty, so a wrong count must end the
    // test here.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(depth + 1));
    EXPECT_EQ(records.front(), "L0");
    EXPECT_EQ(records.back(), "Last");
}

TEST(Script, IncludeResolvesAgainstTheCurrentDirectoryOfTheMoment)
{
    memory_file_system_c files;
    // Both directives are the same text but open different files, since the name is resolved when
    // reading reaches the directive. The call that returns Root must therefore not look ahead and
    // open the second include: that has to wait for the scope below, where dir is the current
    // directory.
    files.Add("dir\\main.txt", "#include sub.txt\n#include sub.txt\n");
    files.Add("sub.txt", "Root\n");
    files.Add("dir\\sub.txt", "Dir\n");

    script_c script("dir\\main.txt");
    // Not the including script's directory: the current one, which is still empty.
    EXPECT_STREQ(script.NextRecord(), "Root");
    {
        directory_cache_c scope(string_c("dir\\main.txt"));
        EXPECT_STREQ(script.NextRecord(), "Dir");
    }
    EXPECT_EQ(script.NextRecord(), nullptr);
    // The first request for sub.txt has no directory in front, the second has dir, and the
    // script's own name is asked for as given.
    EXPECT_EQ(files.requests, (strings_t{"dir\\main.txt", "sub.txt", "dir\\sub.txt"}));
}
