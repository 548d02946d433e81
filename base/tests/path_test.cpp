/*
 * Checks how names are resolved against a current directory, how paths are cut apart and how text
 * is read line by line. The current directory is shared state kept as a stack: a directory_cache_c
 * makes the folder of its path current and its destructor restores the previous one, so scopes
 * must end in reverse order. MakeFullPath and the file readers resolve relative names against
 * whatever is current at the time of the call. File contents come from a memory_file_system_c that
 * a test fills before opening anything.
 */
#include "base/path.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

#include "base/file.h"
#include "base/tests/file_test_support.h"

namespace
{
// Makes the given directory current for its lifetime ("" through the default scope).
std::unique_ptr<directory_cache_c> ScopeOn(const std::string& _directory)
{
    // The default constructor makes the empty directory current, whereas an empty path would leave
    // the current one in place. Otherwise a file name is appended because the scope keeps only the
    // folder part: "data\" becomes "data\file.ext" and yields "data\".
    if (_directory.empty())
        return std::make_unique<directory_cache_c>();
    return std::make_unique<directory_cache_c>(string_c((_directory + "file.ext").c_str()));
}

// A scope left behind by one test would change the results of the next, so the check runs after
// each test and pins the leak on its cause.
class PathTest : public testing::Test
{
protected:
    // Every test must leave the shell as it found it.
    void TearDown() override { EXPECT_STREQ(GetCurrentDirectory().c_str(), ""); }
};

// A non-empty directory must end in a separator, because ScopeOn appends a file name straight to
// it.
struct full_path_case_c
{
    const char* directory;
    const char* name;
    const char* expected;
};

TEST_F(PathTest, MakeFullPathJoinsAndFolds)
{
    // A leading segment made of dots climbs one level fewer than it has dots: "." stays, ".." goes
    // up one and "..." goes up two, so "a\b\c\" with "...\x" gives "a\x". Names with a drive colon
    // or a leading separator ignore the current directory. Runs of backslashes fold into one, and
    // forward slashes come out as backslashes.
    const full_path_case_c cases[] = {
        {"Level1\\", "Textures\\a.bmp", "Level1\\Textures\\a.bmp"},
        {"data\\scenes\\", "..\\x.lwo", "data\\x.lwo"},
        {"", "..\\x.lwo", "..\\x.lwo"},
        {"data\\scenes\\", "C:\\\\games\\\\\\x.lwo", "C:\\games\\x.lwo"},
        {"data\\", "x:y", "x:y"},
        {"data\\", "\\abs\\\\x", "\\abs\\x"},
        {"data\\scenes\\", ".\\x", "data\\scenes\\x"},
        {"data\\scenes\\", ".\\\\\\x", "data\\scenes\\x"},
        {"a\\b\\c\\", "...\\x", "a\\x"},
        {"a\\b\\", "..\\..\\x", "x"},
        {"a\\b\\", "..\\.\\..\\x", "x"},
        {"data\\", "x\\\\y", "data\\x\\y"},
        {"data\\", "", "data\\"},
        {"data\\", ".", "data\\"},
        {"data\\", "..", ""},
        {"\\tmp\\", "..\\x", "\\x"},
        {"C:\\x\\", "..\\y", "C:\\y"},
        // Climbing above the start keeps climbing rather than losing levels.
        {"", "..\\..\\x", "..\\..\\x"},
        {"", "...\\x", "..\\..\\x"},
        {"..\\", "..\\x", "..\\..\\x"},
        {"..\\..\\", "..\\x", "..\\..\\..\\x"},
        {"a\\", "..\\x", "x"},
        {"a\\", "...\\x", "..\\x"},
        // A root has no parent.
        {"C:\\", "..\\x", "C:\\x"},
        {"\\", "..\\x", "\\x"},
        // Names from the Linux side.
        {"", "/tmp/dir/x.bin", "\\tmp\\dir\\x.bin"},
        {"data\\", "sub/y.bin", "data\\sub\\y.bin"},
        {"data\\scenes\\", "../x.lwo", "data\\x.lwo"},
    };
    for (const full_path_case_c& item : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << item.directory << "' + '" << item.name << "'");
        auto scope = ScopeOn(item.directory);
        // Stops the test if the scope did not take effect, since the expected path would then mean
        // nothing.
        ASSERT_STREQ(GetCurrentDirectory().c_str(), item.directory);
        EXPECT_STREQ(MakeFullPath(item.name).c_str(), item.expected);
    }
    auto scope = ScopeOn("data\\");
    // A null name acts like an empty one and yields the current directory itself.
    EXPECT_STREQ(MakeFullPath(nullptr).c_str(), "data\\");
}

TEST_F(PathTest, DotsFollowedByOtherCharactersAreInvalid)
{
    // Dots are judged at the front of the name, and again after each dot segment is used up:
    // ".\..y" fails on its "..y". In "a.b\.c" below, the ".c" follows an ordinary segment and is
    // accepted.
    for (const char* name : {".x", "..x", ".\\..y", "...a\\b", "./.hidden"})
    {
        SCOPED_TRACE(name);
        auto scope = ScopeOn("data\\");
        try
        {
            MakeFullPath(name);
            ADD_FAILURE() << "no exception";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Invalid path!");
            EXPECT_FALSE(error.GetFileName().IsEmpty());
        }
    }
    // Dots inside a name are ordinary characters.
    EXPECT_STREQ(MakeFullPath("a.b\\.c").c_str(), "a.b\\.c");
}

TEST_F(PathTest, ExtractDirectory)
{
    // The cut comes after the last backslash or, if there is none, after the first colon: "C:a\b"
    // gives "C:a\" and "a:b:c" gives "a:". A forward slash does not count as a separator here,
    // unlike in MakeFullPath.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a\\b\\c.txt", "a\\b\\"},
        {"C:file", "C:"},
        {"C:\\x", "C:\\"},
        {"a:b:c", "a:"},
        {"file", ""},
        {"", ""},
        {"\\", "\\"},
        {"dir\\", "dir\\"},
        {"C:a\\b", "C:a\\"},
        {"a/b/c", ""},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.path);
        EXPECT_STREQ(ExtractDirectory(item.path).c_str(), item.expected);
    }
    EXPECT_STREQ(ExtractDirectory(nullptr).c_str(), "");
}

TEST_F(PathTest, StripPathKeepsTheBareName)
{
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"Objects\\Trees\\tree.lwo", "tree.lwo"},
        {"tree.lwo", "tree.lwo"},
        {"C:\\dir\\", ""},
    };
    for (const auto& item : cases)
        EXPECT_STREQ(StripPath(item.path).c_str(), item.expected) << item.path;
    EXPECT_STREQ(StripPath(nullptr).c_str(), "");
}

// The true argument also drops the extension, from the last dot of the bare name onwards.
// "rock.large.lwo" keeps "rock.large", ".lwo" leaves nothing, and the dot in "dir.v2\scene" has no
// effect because it belongs to the folder.
TEST_F(PathTest, StripPathAndExtension)
{
    // Object names and scene names alike.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"models\\tree.lwo", "tree"},
        {"tree", "tree"},
        {"a.b\\c", "c"},
        {"c:\\data\\objects\\rock.large.lwo", "rock.large"},
        {"models\\", ""},
        {".lwo", ""},
        {"tree.", "tree"},
        {"models/tree.lwo", "models/tree"}, // only the backslash separates folders
        {"", ""},
        {"C:\\game\\levels\\Level_01.lws", "Level_01"},
        {"Level_01.lws", "Level_01"},
        {"levels\\Level_01", "Level_01"},
        {"dir.v2\\scene", "scene"},
        {"archive.tar.gz", "archive.tar"},
        {"levels\\", ""},
    };
    for (const auto& item : cases)
        EXPECT_STREQ(StripPath(item.path, true).c_str(), item.expected) << item.path;
    EXPECT_STREQ(StripPath(nullptr, true).c_str(), "");

    // The path may be the result's own text.
    string_c self("objects\\barn.lwo");
    // The argument points into the string being assigned, so the name must be copied out before
    // the old text is overwritten or freed.
    self = StripPath(self.c_str(), true);
    EXPECT_STREQ(self.c_str(), "barn");
}

TEST_F(PathTest, ScopesNestAndRestoreInOrder)
{
    {
        directory_cache_c outer(string_c("levels\\one\\scene.scn"));
        EXPECT_STREQ(GetCurrentDirectory().c_str(), "levels\\one\\");
        {
            // MakeFullPath runs before the constructor does, so the name is still resolved against
            // the outer scope's "levels\one\".
            directory_cache_c inner(MakeFullPath("objects\\tree.obj"));
            EXPECT_STREQ(GetCurrentDirectory().c_str(), "levels\\one\\objects\\");
            {
                // An empty path opens a scope that keeps the current directory, while the default
                // constructor below switches to the empty one.
                directory_cache_c unchanged{string_c()};
                EXPECT_STREQ(GetCurrentDirectory().c_str(), "levels\\one\\objects\\");
                {
                    directory_cache_c working;
                    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");
                    EXPECT_STREQ(MakeFullPath("sound.wav").c_str(), "sound.wav");
                }
                EXPECT_STREQ(GetCurrentDirectory().c_str(), "levels\\one\\objects\\");
            }
        }
        EXPECT_STREQ(GetCurrentDirectory().c_str(), "levels\\one\\");
    }
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");
}

TEST_F(PathTest, OutOfOrderDestructionThrowsAndKeepsTheStackSound)
{
    // Heap objects are used because automatic ones are destroyed in reverse order and could not
    // produce this sequence.
    auto* outer = new directory_cache_c(string_c("outer\\f"));
    auto* inner = new directory_cache_c(string_c("inner\\f"));
    try
    {
        // Destructors are noexcept by default, so the catch is reached only because this one lets
        // exceptions out; otherwise the program would terminate.
        delete outer; // the memory is released even though the destructor throws
        ADD_FAILURE() << "no exception";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ(error.what(), "directory_cache_c::~directory_cache_c()");
    }
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "inner\\");

    // The inner scope now restores what was current before both.
    delete inner;
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");

    // The stack works normally afterwards.
    {
        // b is declared last and so destroyed first, which is the order the stack requires.
        directory_cache_c a(string_c("a\\f"));
        directory_cache_c b(string_c("b\\f"));
        EXPECT_STREQ(GetCurrentDirectory().c_str(), "b\\");
    }
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");
}

TEST_F(PathTest, ReadersResolveNamesInTheirOwnDirectory)
{
    memory_file_system_c system;
    system.files["levels\\one\\scene.scn"] = Bytes("scene");
    system.files["levels\\one\\objects\\tree.obj"] = Bytes("tree");
    system.files["levels\\one\\objects\\bark.bmp"] = Bytes("bark");
    system.files["levels\\one\\sky.bmp"] = Bytes("sky");

    ifs_file_c scene("levels\\one\\scene.scn");
    directory_cache_c scene_scope(scene.GetName());
    {
        ifs_file_c object("objects\\tree.obj");
        // GetName returns the resolved path, not the short name passed in. The scope therefore
        // becomes "levels\one\objects\", the only place where "bark.bmp" exists.
        directory_cache_c object_scope(object.GetName());
        ifs_file_c texture("bark.bmp");
        EXPECT_STREQ(texture.GetName().c_str(), "levels\\one\\objects\\bark.bmp");
    }
    // The object's scope has ended, so this name is looked up beside the scene again.
    ifs_file_c sky("sky.bmp");
    EXPECT_EQ(Contents(sky), Bytes("sky"));
}

// ---------------------------------------------------------------------------------------------
// Text streams and GetLine

std::vector<std::string> AllLines(std::istream& _stream, char _delimiter = '\n')
{
    std::vector<std::string> lines;
    string_c line;
    while (GetLine(_stream, line, _delimiter))
        lines.push_back(line.c_str());
    // The failing call that ends the loop must clear the line instead of leaving the previous text
    // in it.
    EXPECT_TRUE(line.IsEmpty());
    return lines;
}

TEST_F(PathTest, TextStreamDropsNulAndCarriageReturn)
{
    memory_file_system_c system;
    // 13 and 10 are carriage return and line feed. The line feed still ends the first line, while
    // the zero byte vanishes and joins "b" and "c".
    system.files["text.txt"] = Bytes({'a', 13, 10, 'b', 0, 'c'});
    text_file_stream_c stream("text.txt");
    EXPECT_EQ(AllLines(stream), (std::vector<std::string>{"a", "bc"}));
}

TEST_F(PathTest, TextStreamReadsTheWholeImageFromItsStart)
{
    memory_file_system_c system;
    system.files["t.txt"] = Bytes("one\n\ntwo;three\n");
    ifs_file_c image("t.txt");
    // Wherever this leaves the read position, both streams below must begin at the first byte, the
    // second one even after the first has read everything.
    image.Seek(0, 2);
    {
        text_file_stream_c stream(image);
        EXPECT_EQ(AllLines(stream), (std::vector<std::string>{"one", "", "two;three"}));
    }
    text_file_stream_c stream(image);
    // With another delimiter, newlines are ordinary text. The last piece is returned although no
    // ';' follows it.
    EXPECT_EQ(AllLines(stream, ';'), (std::vector<std::string>{"one\n\ntwo", "three\n"}));

    // A default-constructed file gives a stream without lines rather than an error.
    ifs_file_c empty;
    text_file_stream_c nothing(empty);
    EXPECT_EQ(AllLines(nothing), std::vector<std::string>{});
}

TEST_F(PathTest, TextStreamOfAMissingFileThrows)
{
    memory_file_system_c system;
    EXPECT_THROW(text_file_stream_c stream("missing.txt"), file_error_c);
}

TEST_F(PathTest, GetLineIsBoundedTo1023Characters)
{
    std::string longest(1023, 'x');
    // A line of exactly 1023 characters fits, and its newline is consumed, so the next call starts
    // cleanly at "next".
    std::istringstream fits(longest + "\nnext\n");
    string_c line;
    EXPECT_TRUE(GetLine(fits, line));
    EXPECT_EQ(line.GetLength(), 1023u);
    EXPECT_TRUE(GetLine(fits, line));
    EXPECT_STREQ(line.c_str(), "next");

    std::istringstream too_long(std::string(1024, 'y') + "\nnext\n");
    // Old text is put in first to show that a failed read empties the line: 1024 characters are
    // refused, not cut to 1023.
    line = "old";
    EXPECT_FALSE(GetLine(too_long, line));
    EXPECT_TRUE(too_long.fail());
    EXPECT_TRUE(line.IsEmpty());

    std::istringstream huge(std::string(100000, 'z'));
    line = "old";
    EXPECT_FALSE(GetLine(huge, line));
    EXPECT_TRUE(line.IsEmpty());
}
} // namespace
