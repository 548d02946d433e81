/*
 * Checks byte streams written by ofs_file_c and read by ifs_file_c, first in memory and then on a
 * temporary folder of the real disk. Both classes go through global current objects, a
 * file_system_c for loading and a file_writer_c for saving, and constructing a test double makes
 * it current until it is destroyed. So a double has to exist before the file that uses it, and an
 * output file has to go out of scope before its result can be looked at, since the destructor does
 * the writing. Most checks are tables of cases whose reads return a marker value when nothing was
 * read. The disk tests turn thrown errors into text and compare the message and the file name.
 */
#include "base/file.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "base/path.h"
#include "base/tests/file_test_support.h"
#include "platform/tests/fifo_support.h"

namespace
{
// An input image over the given bytes, loaded through an in-memory file system.
struct image_fixture_c
{
    // The bytes go into the map before the file is constructed, because the ifs_file_c constructor
    // loads its contents at once from the current file system.
    explicit image_fixture_c(const bytes_t& _bytes)
    {
        system.files["image.bin"] = _bytes;
        file = std::make_unique<ifs_file_c>("image.bin");
    }

    // Declared before the file so that it is constructed, and thereby made current, first; members
    // are destroyed in reverse, so the file goes before it.
    memory_file_system_c system;
    std::unique_ptr<ifs_file_c> file;
};

// Turns bytes into text so that a failed comparison prints both sequences readably. Bytes 1 and
// 255 give "01 ff ", with a trailing blank.
std::string Hex(const bytes_t& _bytes)
{
    std::string text;
    // Two hex digits, a blank and the terminating NUL fill the four characters exactly.
    char digits[4];
    for (std::uint8_t byte : _bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x ", byte);
        text += digits;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The native stream layout: every item is written, compared byte for byte with a hand-written
// expectation and read back through an input image.

struct layout_case_c
{
    const char* what;
    std::function<void(ofs_file_c&)> write;
    // The whole stream, padding and length words included, in little-endian order.
    bytes_t expected;
    // Has to consume the stream completely, because the loop checks that the image is at its end
    // afterwards.
    std::function<void(ifs_file_c&)> read;
};

// The value starts as a marker, so a read that does not fit shows up as 0xDEADBEEF. The bounds
// cases rely on this, and an image holding those same bytes would be ambiguous.
std::uint32_t ReadU32(ifs_file_c& _file)
{
    std::uint32_t value = 0xDEADBEEF;
    _file >> value;
    return value;
}

// Works like ReadU32, with 0xEE as the marker for a byte that was not read.
std::uint8_t ReadU8(ifs_file_c& _file)
{
    std::uint8_t value = 0xEE;
    _file >> value;
    return value;
}

// A failed read leaves the text "unchanged", which keeps it distinct from a successful read of an
// empty string.
std::string ReadString(ifs_file_c& _file)
{
    string_c text("unchanged");
    _file >> text;
    return text.c_str();
}

TEST(NativeLayout, WritesExactBytesAndReadsThemBack)
{
    // The cases pin down these rules: a dword starts at a multiple of 4 from the start of its
    // stream, with zero bytes as padding; a string is an aligned length word, its characters and a
    // NUL that the length does not count; a block is an aligned count and its bytes, with no NUL.
    // Changing an expectation here means changing the stored format.
    const layout_case_c cases[] = {
        {"byte then aligned dword", [](ofs_file_c& f) { f << std::uint8_t(1) << std::uint32_t(7); },
         Bytes({1, 0, 0, 0, 7, 0, 0, 0}),
         [](ifs_file_c& f)
         {
             EXPECT_EQ(ReadU8(f), 1);
             // The position is 1 after the byte, so the read skips the padding at 1 to 3 and takes
             // the dword from 4.
             EXPECT_EQ(ReadU32(f), 7u);
         }},
        // The string item is 8 bytes, so the dword after it needs no padding.
        {"string then dword", [](ofs_file_c& f) { f << string_c("abc") << std::uint32_t(0x11223344); },
         Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0, 0x44, 0x33, 0x22, 0x11}),
         [](ifs_file_c& f)
         {
             EXPECT_EQ(ReadString(f), "abc");
             EXPECT_EQ(f.GetPosition(), 8u);
             EXPECT_EQ(ReadU32(f), 0x11223344u);
         }},
        {"odd string then padded dword", [](ofs_file_c& f) { f << string_c("ab") << std::uint32_t(5); },
         Bytes({2, 0, 0, 0, 'a', 'b', 0, 0, 5, 0, 0, 0}),
         [](ifs_file_c& f)
         {
             EXPECT_EQ(ReadString(f), "ab");
             // Length word 4, two characters and the NUL make 7. The padding belongs to the next
             // dword, not to the string, so the position is not rounded up yet.
             EXPECT_EQ(f.GetPosition(), 7u);
             EXPECT_EQ(ReadU32(f), 5u);
         }},
        {"empty string is only its length word", [](ofs_file_c& f) { f << string_c() << std::uint8_t(9); },
         Bytes({0, 0, 0, 0, 9}),
         [](ifs_file_c& f)
         {
             // A zero length has no NUL behind it, so the byte that follows is at offset 4 and not
             // 5.
             EXPECT_EQ(ReadString(f), "");
             EXPECT_EQ(ReadU8(f), 9);
         }},
        {"byte, string, byte, dword",
         [](ofs_file_c& f) { f << 'x' << string_c("hi!") << std::uint8_t(2) << std::uint32_t(0xA0B0C0D0); },
         Bytes({'x', 0, 0, 0, 3, 0, 0, 0, 'h', 'i', '!', 0, 2, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}),
         [](ifs_file_c& f)
         {
             // The byte is at 0, the length word at 4, the text and its NUL at 8 to 11, the next
             // byte at 12 and the dword at 16, after three more bytes of padding.
             char c = 0;
             f >> c;
             EXPECT_EQ(c, 'x');
             EXPECT_EQ(ReadString(f), "hi!");
             EXPECT_EQ(ReadU8(f), 2);
             EXPECT_EQ(ReadU32(f), 0xA0B0C0D0u);
         }},
        {"signed and float values", [](ofs_file_c& f) { f << std::int32_t(-2) << 1.0f << -0.5f; },
         Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xBF}),
         [](ifs_file_c& f)
         {
             // Two's complement makes -2 the dword 0xFFFFFFFE, while 1.0f is 0x3F800000 and -0.5f
             // is 0xBF000000, each stored low byte first.
             std::int32_t i = 0;
             float a = 0, b = 0;
             f >> i >> a >> b;
             EXPECT_EQ(i, -2);
             EXPECT_EQ(a, 1.0f);
             EXPECT_EQ(b, -0.5f);
         }},
        {"a count shorter than the text still ends with a NUL",
         [](ofs_file_c& f) { f.WriteString("abcdef", 3); }, Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0}),
         [](ifs_file_c& f) { EXPECT_EQ(ReadString(f), "abc"); }},
        {"null text and null block write a zero count",
         [](ofs_file_c& f)
         {
             // The lengths 5 and 3 are ignored when the pointer is null. Keeping them would
             // announce bytes that are not in the stream.
             f.WriteString(nullptr, 5);
             f.WriteBlock(nullptr, 3);
         },
         Bytes({0, 0, 0, 0, 0, 0, 0, 0}),
         [](ifs_file_c& f)
         {
             EXPECT_EQ(ReadString(f), "");
             // The zero count of the block is read as a plain dword here, which shows that nothing
             // else was written for it.
             EXPECT_EQ(ReadU32(f), 0u);
         }},
        {"raw bytes are unaligned",
         [](ofs_file_c& f)
         {
             f << std::uint8_t(1);
             // WriteBytes adds neither a count nor padding, so the reader has to know the length
             // by itself.
             f.WriteBytes("\x10\x20\x30", 3);
             f << std::uint8_t(4);
         },
         Bytes({1, 0x10, 0x20, 0x30, 4}),
         [](ifs_file_c& f)
         {
             for (int expected : {1, 0x10, 0x20, 0x30, 4})
                 EXPECT_EQ(ReadU8(f), expected);
         }},
        {"nested block, then a value after it",
         [](ofs_file_c& f)
         {
             // The inner stream is 14 bytes: 9 at 0, padding, 5 at 4, the length 1 at 8, then 'z'
             // and its NUL at 12 and 13. In the outer stream the count is at 4, the data at 8 to
             // 21 and 0xBB directly behind it at 22.
             ofs_file_c block;
             block << std::uint8_t(9) << std::uint32_t(5) << string_c("z");
             f << std::uint8_t(0xAA) << block << std::uint8_t(0xBB);
         },
         Bytes({0xAA, 0, 0, 0, 14, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 'z', 0, 0xBB}),
         [](ifs_file_c& f)
         {
             EXPECT_EQ(ReadU8(f), 0xAA);
             ifs_file_c block;
             f >> block;
             // Reading the block moves the outer position past all of its data, so the outer and
             // the inner image can then be read independently.
             EXPECT_EQ(block.GetSize(), 14u);
             EXPECT_EQ(block.GetPosition(), 0u);
             EXPECT_EQ(ReadU8(block), 9);
             EXPECT_EQ(ReadU32(block), 5u);
             EXPECT_EQ(ReadString(block), "z");
             EXPECT_TRUE(block.IsAtEnd());
             EXPECT_EQ(ReadU8(f), 0xBB);
         }},
        {"empty nested block",
         [](ofs_file_c& f)
         {
             ofs_file_c block;
             f << block << std::uint32_t(3);
         },
         Bytes({0, 0, 0, 0, 3, 0, 0, 0}),
         [](ifs_file_c& f)
         {
             ifs_file_c block;
             f >> block;
             // A block of zero bytes has a null data pointer rather than a pointer to the place
             // where its data would be.
             EXPECT_EQ(block.GetData(), nullptr);
             EXPECT_EQ(block.GetSize(), 0u);
             EXPECT_EQ(f.GetPosition(), 4u);
             EXPECT_EQ(ReadU32(f), 3u);
         }},
    };

    for (const layout_case_c& item : cases)
    {
        SCOPED_TRACE(item.what);
        ofs_file_c out;
        item.write(out);
        bytes_t written = Contents(out);
        EXPECT_EQ(Hex(written), Hex(item.expected));

        // Loads what was really written, not the expected bytes, so the read half tests a true
        // round trip.
        image_fixture_c image(written);
        item.read(*image.file);
        EXPECT_TRUE(image.file->IsAtEnd()) << "at " << image.file->GetPosition();
    }
}

// ---------------------------------------------------------------------------------------------
// Reads that do not fit read nothing.

struct bounds_case_c
{
    const char* what;
    bytes_t image;
    // Offset from the start of the image at which the read begins; it may be unaligned or at the
    // very end.
    std::uint32_t start;
    std::function<void(ifs_file_c&)> read;
    // Tells a read refused outright from one refused halfway. A dword that does not fit leaves the
    // position untouched, even by alignment, while a string or block whose length word was read
    // but whose data does not fit stops behind that word, at 4.
    std::uint32_t position_after;
};

TEST(InputImage, ReadsThatDoNotFitReadNothing)
{
    const bytes_t eight = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    // The huge lengths guard against 32-bit wraparound. 0xFFFFFFFF plus one for the NUL is 0, and
    // 0xFFFFFFFE plus the NUL plus the position 4 is 3; either sum would pass a naive comparison
    // with the image size. The dword at 5 of 8 is refused because it would start at 8 after
    // alignment.
    const bounds_case_c cases[] = {
        {"dword at 5 of 8", eight, 5, [](ifs_file_c& f) { EXPECT_EQ(ReadU32(f), 0xDEADBEEFu); }, 5},
        {"dword at 4 of 8", eight, 4, [](ifs_file_c& f) { EXPECT_EQ(ReadU32(f), 0x08070605u); }, 8},
        {"dword at 1 is read from 4", eight, 1, [](ifs_file_c& f) { EXPECT_EQ(ReadU32(f), 0x08070605u); }, 8},
        {"dword in a 3-byte image", Bytes({1, 2, 3}), 0,
         [](ifs_file_c& f) { EXPECT_EQ(ReadU32(f), 0xDEADBEEFu); }, 0},
        {"byte at the end", eight, 8, [](ifs_file_c& f) { EXPECT_EQ(ReadU8(f), 0xEE); }, 8},
        {"string whose length word does not fit", Bytes({3, 0, 0}), 0,
         [](ifs_file_c& f) { EXPECT_EQ(ReadString(f), "unchanged"); }, 0},
        {"string whose NUL is missing", Bytes({3, 0, 0, 0, 'a', 'b', 'c'}), 0,
         [](ifs_file_c& f) { EXPECT_EQ(ReadString(f), "unchanged"); }, 4},
        {"string that just fits", Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0}), 0,
         [](ifs_file_c& f) { EXPECT_EQ(ReadString(f), "abc"); }, 8},
        {"string of length 0xFFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), 0,
         [](ifs_file_c& f) { EXPECT_EQ(ReadString(f), "unchanged"); }, 4},
        {"string of length 0xFFFFFFFE", Bytes({0xFE, 0xFF, 0xFF, 0xFF, 'a', 0}), 0,
         [](ifs_file_c& f) { EXPECT_EQ(ReadString(f), "unchanged"); }, 4},
        {"block longer than the rest", Bytes({5, 0, 0, 0, 1, 2, 3, 4}), 0,
         [](ifs_file_c& f)
         {
             // The count says 5 and four bytes are left, so the target stays empty instead of
             // receiving a shortened block.
             ifs_file_c block;
             f >> block;
             EXPECT_EQ(block.GetData(), nullptr);
         },
         4},
        {"block of length 0xFFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}), 0,
         [](ifs_file_c& f)
         {
             ifs_file_c block;
             f >> block;
             EXPECT_EQ(block.GetSize(), 0u);
         },
         4},
        {"block that fills the rest", Bytes({4, 0, 0, 0, 1, 2, 3, 4}), 0,
         [](ifs_file_c& f)
         {
             ifs_file_c block;
             f >> block;
             EXPECT_EQ(Hex(Contents(block)), Hex(Bytes({1, 2, 3, 4})));
         },
         8},
    };
    for (const bounds_case_c& item : cases)
    {
        SCOPED_TRACE(item.what);
        image_fixture_c image(item.image);
        // Origin 0 counts from the start of the image.
        image.file->Seek(static_cast<int>(item.start), 0);
        item.read(*image.file);
        EXPECT_EQ(image.file->GetPosition(), item.position_after);
    }
}

TEST(InputImage, SeekClampsToTheImage)
{
    image_fixture_c image(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ifs_file_c& f = *image.file;
    struct
    {
        // Origin 0 is the start, 1 the current position and 2 the end. The cases share one file
        // and depend on their order: 2 from the current position gives 5 because the case before
        // left it at 3. The unknown origin 7 gives 10, which is where the previous case ended.
        int offset, origin;
        std::uint32_t expected;
    } const cases[] = {
        {-5, 0, 0}, {20, 0, 10}, {3, 0, 3}, {2, 1, 5}, {-100, 1, 0}, {-2, 2, 8}, {5, 2, 10}, {4, 7, 10},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(testing::Message() << item.offset << " from " << item.origin);
        EXPECT_EQ(f.Seek(item.offset, item.origin), item.expected);
        EXPECT_EQ(f.GetPosition(), item.expected);
    }
}

TEST(InputImage, PointersAtThePosition)
{
    image_fixture_c image(Bytes({1, 2, 3, 4, 5, 6, 7}));
    ifs_file_c& f = *image.file;
    const std::uint8_t* base = f.GetData();

    // From position 1 a byte is taken in place, a word from 2 and a dword from 4. Peeking does not
    // move the position, otherwise the later checks in this group would see other addresses.
    f.Seek(1, 0);
    EXPECT_EQ(f.GetPosPointer(), base + 1);
    EXPECT_EQ(f.PeekByte(), base + 1);
    EXPECT_EQ(f.PeekWord(), base + 2);
    EXPECT_EQ(f.PeekDword(), nullptr); // 4..7 does not fit in 7 bytes

    f.Seek(0, 0);
    EXPECT_EQ(f.PeekDword(), base);

    f.Seek(5, 0);
    EXPECT_EQ(f.PeekWord(), nullptr); // rounded up to 6, one byte left
    EXPECT_EQ(f.PeekByte(), base + 5);

    // At the end there is no byte to point at, so the result is null and not one past the data.
    f.Seek(0, 2);
    EXPECT_EQ(f.GetPosPointer(), nullptr);
    EXPECT_EQ(f.PeekByte(), nullptr);
}

TEST(InputImage, NestedBlockIsAViewNamedAfterItsParent)
{
    image_fixture_c image(Bytes({3, 0, 0, 0, 'x', 'y', 'z', 0, 0xFF}));
    ifs_file_c& parent = *image.file;

    // The target owned a copy before; reading the block replaces (and frees) it.
    ifs_file_c block(parent);
    // Without this the address check after the read could not tell a replaced copy from a view.
    ASSERT_NE(block.GetData(), parent.GetData());
    // Moved away from zero so that the position check below proves that reading a block resets it.
    block.Seek(2, 0);

    parent >> block;
    // Points behind the length word inside the parent's own bytes, so the view is valid only while
    // the parent lives.
    EXPECT_EQ(block.GetData(), parent.GetData() + 4);
    EXPECT_EQ(block.GetSize(), 3u);
    EXPECT_EQ(block.GetPosition(), 0u);
    EXPECT_STREQ(block.GetName().c_str(), parent.GetName().c_str());
    // The length word and three bytes give 7. The two bytes left in the image are not part of the
    // block.
    EXPECT_EQ(parent.GetPosition(), 7u);

    // A copy of a view owns its bytes and outlives the parent.
    auto copy = std::make_unique<ifs_file_c>(block);
    // From here on only the copy may be read, as block still points into the bytes of the
    // destroyed parent.
    image.file.reset();
    EXPECT_EQ(Hex(Contents(*copy)), Hex(Bytes({'x', 'y', 'z'})));
    EXPECT_EQ(copy->GetPosition(), 0u);
}

TEST(InputImage, ReadingABlockIntoItselfChangesNothing)
{
    // The bytes form a valid block of length 2, so without a check for the same object the file
    // would turn into a view of its own data. Even the length word stays unread.
    image_fixture_c image(Bytes({2, 0, 0, 0, 1, 2}));
    ifs_file_c& f = *image.file;
    f >> f;
    EXPECT_EQ(f.GetPosition(), 0u);
    EXPECT_EQ(f.GetSize(), 6u);
}

TEST(InputImage, CopyOwnsItsBytesAndStartsAtZero)
{
    image_fixture_c image(Bytes({1, 2, 3, 4, 5}));
    // Gives the source a position other than zero, to show that a copy takes the bytes and the
    // name but not the position.
    image.file->Seek(3, 0);
    ifs_file_c copy(*image.file);
    EXPECT_NE(copy.GetData(), image.file->GetData());
    EXPECT_EQ(Hex(Contents(copy)), Hex(Contents(*image.file)));
    EXPECT_EQ(copy.GetPosition(), 0u);
    EXPECT_STREQ(copy.GetName().c_str(), image.file->GetName().c_str());

    ifs_file_c empty;
    ifs_file_c empty_copy(empty);
    EXPECT_EQ(empty_copy.GetData(), nullptr);
    EXPECT_EQ(empty_copy.GetSize(), 0u);
}

TEST(InputImage, LoadsThroughTheCurrentFileSystemUnderItsFullName)
{
    memory_file_system_c system;
    system.files["levels\\one\\scene.bin"] = Bytes({1, 2, 3});
    system.files["levels\\one\\empty.bin"] = {};

    directory_cache_c scope(string_c("levels\\one\\whatever"));
    ifs_file_c file("scene.bin");
    EXPECT_STREQ(file.GetName().c_str(), "levels\\one\\scene.bin");
    EXPECT_EQ(Hex(Contents(file)), Hex(Bytes({1, 2, 3})));
    EXPECT_EQ(file.GetPosition(), 0u);

    ifs_file_c empty("empty.bin");
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);
    // An empty image takes the same path as a read that does not fit: no exception, and the target
    // keeps its value.
    std::uint32_t value = 42;
    empty >> value;
    EXPECT_EQ(value, 42u);

    try
    {
        ifs_file_c missing("missing.bin");
        FAIL() << "no exception";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "File does not exist!");
        // The error carries the completed name, not the short one that was passed in.
        EXPECT_STREQ(error.GetFileName().c_str(), "levels\\one\\missing.bin");
    }
}

// A file system that announces more bytes than it delivers.
class short_file_system_c : public file_system_c
{
public:
    // Announces eight bytes, while ReadFile fills and returns three.
    std::uint32_t FileSize(const char*) override { return 8; }
    std::uint32_t ReadFile(const char*, void* _buffer, std::uint32_t) override
    {
        std::memset(_buffer, 0x55, 3);
        return 3;
    }
};

TEST(InputImage, KeepsOnlyTheBytesTheFileSystemDelivered)
{
    // Becomes current on construction, so the next line loads through it. The size has to come
    // from the count that ReadFile returns, or five bytes that were never delivered would count as
    // contents.
    short_file_system_c system;
    ifs_file_c file("short.bin");
    EXPECT_EQ(Hex(Contents(file)), Hex(Bytes({0x55, 0x55, 0x55})));
}

// ---------------------------------------------------------------------------------------------
// Output growth

TEST(OutputFile, GrowsByDoublingAndZeroFills)
{
    ofs_file_c f;
    EXPECT_EQ(f.GetCapacity(), 0u);
    // Seeking past the end extends the file with zeros. The new capacity is the larger of twice
    // the old one and the size needed: here 0 against 3 gives 3.
    EXPECT_EQ(f.Seek(3, 0), 3u);
    EXPECT_EQ(f.GetCapacity(), 3u);
    EXPECT_EQ(f.GetSize(), 3u);
    EXPECT_EQ(Hex(Contents(f)), Hex(Bytes({0, 0, 0})));

    EXPECT_EQ(f.Seek(4, 0), 4u);
    // Twice 3 beats the 4 bytes needed, and the size still follows the position and not the
    // capacity.
    EXPECT_EQ(f.GetCapacity(), 6u);
    EXPECT_EQ(f.GetSize(), 4u);

    // Far beyond twice the capacity: the target itself.
    EXPECT_EQ(f.Seek(20, 1), 24u);
    EXPECT_EQ(f.GetCapacity(), 24u);
    EXPECT_EQ(Hex(Contents(f)), Hex(bytes_t(24, 0)));

    // Going back keeps the size; writing there overwrites in place.
    EXPECT_EQ(f.Seek(-30, 1), 0u);
    EXPECT_EQ(f.GetPosition(), 0u);
    f << std::uint32_t(0x04030201);
    EXPECT_EQ(f.GetSize(), 24u);
    EXPECT_EQ(f.Seek(0, 2), 24u);
    // 24 minus 20 gives 4, and the unknown origin 9 on the next line leaves that position as it
    // is.
    EXPECT_EQ(f.Seek(-20, 2), 4u);
    EXPECT_EQ(f.Seek(1, 9), 4u);
    EXPECT_EQ(Hex(bytes_t(f.GetData(), f.GetData() + 5)), Hex(Bytes({1, 2, 3, 4, 0})));
}

TEST(OutputFile, SmallWritesDoubleTheCapacity)
{
    ofs_file_c f;
    std::vector<std::uint32_t> capacities;
    for (std::uint32_t i = 0; i < 9; ++i)
    {
        f << i;
        capacities.push_back(f.GetCapacity());
    }
    // The third dword needs 12 bytes and doubles 8 to 16, the fifth needs 20 and gets 32, and the
    // ninth needs 36 and gets 64.
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{4, 8, 16, 16, 32, 32, 32, 32, 64}));
    EXPECT_EQ(f.GetSize(), 36u);
}

TEST(OutputFile, WritingABlockIntoItselfUsesTheOldBytes)
{
    ofs_file_c f;
    f << std::uint8_t(7);
    f << f; // the block is read before the file grows under it
    // The first 7 is followed by padding, the count 1 and the old content. The count is the size
    // before the write, not the size after padding or growth.
    EXPECT_EQ(Hex(Contents(f)), Hex(Bytes({7, 0, 0, 0, 1, 0, 0, 0, 7})));
}

TEST(OutputFile, NamedFileIsHandedToTheCurrentWriterUnderItsFullName)
{
    // Declared outside the inner block because the files hand over their bytes when that block
    // ends, and the writer has to be alive and current then.
    memory_file_writer_c writer;
    {
        directory_cache_c scope(string_c("out\\dir\\x"));
        ofs_file_c named("result.bin");
        named << std::uint32_t(0x0A0B0C0D);
        ofs_file_c unnamed;
        unnamed << std::uint32_t(1);
        ofs_file_c empty("empty.bin");
    }
    // The named file and the empty one are written. The unnamed one is dropped although it holds
    // data, and the empty one is written although it holds none.
    EXPECT_EQ(writer.writes, 2);
    ASSERT_EQ(writer.files.count("out\\dir\\result.bin"), 1u);
    EXPECT_EQ(Hex(writer.files["out\\dir\\result.bin"]), Hex(Bytes({0x0D, 0x0C, 0x0B, 0x0A})));
    ASSERT_EQ(writer.files.count("out\\dir\\empty.bin"), 1u);
    EXPECT_TRUE(writer.files["out\\dir\\empty.bin"].empty());
}

TEST(OutputFile, WriterErrorLeavesTheDestructor)
{
    memory_file_writer_c writer;
    writer.fail_with = "Disk full!";
    try
    {
        // The write happens when the object leaves the try block, so the exception comes out of
        // its destructor. This needs a destructor declared to allow exceptions; with the default
        // noexcept the program would terminate.
        ofs_file_c named("x.bin");
        named << std::uint8_t(1);
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Disk full!");
        EXPECT_STREQ(error.GetFileName().c_str(), "x.bin");
        return;
    }
    FAIL() << "no exception";
}

TEST(OutputFile, WriterErrorDuringUnwindingKeepsTheFirstError)
{
    memory_file_writer_c writer;
    writer.fail_with = "Disk full!";
    try
    {
        ofs_file_c named("x.bin");
        // The file is destroyed while this exception is in flight. A second exception escaping
        // from the destructor would call std::terminate, so the writer's error has to be swallowed
        // there.
        throw std::runtime_error("first");
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "first");
    }
}

// ---------------------------------------------------------------------------------------------
// The global file system and writer

TEST(FileShellGlobals, DiskObjectsAreCurrentBeforeMain)
{
    // These checks also depend on every earlier test in the process having restored the globals.
    EXPECT_NE(dynamic_cast<disk_file_system_c*>(file_system_c::GetCurrent()), nullptr);
    EXPECT_NE(dynamic_cast<disk_file_writer_c*>(file_writer_c::GetCurrent()), nullptr);
    EXPECT_TRUE(GetCurrentDirectory().IsEmpty());
}

TEST(FileShellGlobals, ConstructionStacksAndDestructionRestores)
{
    file_system_c* disk_system = file_system_c::GetCurrent();
    file_writer_c* disk_writer = file_writer_c::GetCurrent();
    {
        memory_file_system_c outer;
        EXPECT_EQ(file_system_c::GetCurrent(), &outer);
        {
            memory_file_system_c inner;
            memory_file_writer_c writer;
            EXPECT_EQ(file_system_c::GetCurrent(), &inner);
            EXPECT_EQ(file_writer_c::GetCurrent(), &writer);
        }
        EXPECT_EQ(file_system_c::GetCurrent(), &outer);
        // The system and the writer are tracked separately, so ending the inner block restores
        // each to its own predecessor.
        EXPECT_EQ(file_writer_c::GetCurrent(), disk_writer);
    }
    EXPECT_EQ(file_system_c::GetCurrent(), disk_system);
}

TEST(FileShellGlobals, OutOfOrderDestructionLeavesNoDanglingLink)
{
    file_system_c* disk_system = file_system_c::GetCurrent();
    auto* first = new memory_file_system_c;
    auto* second = new memory_file_system_c;
    // The second object was constructed while the first was current. Removing the first has to
    // relink the second to the disk system, or deleting the second would make a destroyed object
    // current.
    delete first;
    EXPECT_EQ(file_system_c::GetCurrent(), second);
    delete second;
    EXPECT_EQ(file_system_c::GetCurrent(), disk_system);

    file_writer_c* disk_writer = file_writer_c::GetCurrent();
    auto* first_writer = new memory_file_writer_c;
    auto* second_writer = new memory_file_writer_c;
    delete first_writer;
    delete second_writer;
    EXPECT_EQ(file_writer_c::GetCurrent(), disk_writer);
}

TEST(FileError, CarriesMessageAndFileName)
{
    file_error_c error("dir\\a.bin", "Could not read file!");
    // Throwing and catching may copy the exception, so both texts have to survive a copy.
    file_error_c copy(error);
    EXPECT_STREQ(copy.what(), "Could not read file!");
    EXPECT_STREQ(copy.GetFileName().c_str(), "dir\\a.bin");
    const std::runtime_error& base = copy;
    EXPECT_STREQ(base.what(), "Could not read file!");
}

// ---------------------------------------------------------------------------------------------
// The disk file system and writer, on a temporary folder

class DiskFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // result is read back from the same buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrane_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(root); }

    // The shell's full name of a file in the folder.
    std::string Full(const std::string& _relative) const
    {
        return MakeFullPath((root + "/" + _relative).c_str()).c_str();
    }

    // Runs the action and returns the message of the file_error_c it throws, or "no error". The
    // file name is stored only when such an error occurs, and any other exception type passes
    // through and fails the test.
    static std::string ErrorOf(const std::function<void()>& _action, std::string* _file_name = nullptr)
    {
        try
        {
            _action();
        }
        catch (const file_error_c& error)
        {
            if (_file_name)
                *_file_name = error.GetFileName().c_str();
            return error.what();
        }
        return "no error";
    }

    std::string root;
};

TEST_F(DiskFiles, RoundTripThroughTheDisk)
{
    // The values are multiples of 7 reduced to a byte, so i = 37 gives 259 and is stored as 3.
    bytes_t payload;
    for (int i = 0; i < 5000; ++i)
        payload.push_back(static_cast<std::uint8_t>(i * 7));
    {
        ofs_file_c out((root + "/data.bin").c_str());
        out << string_c("header");
        out.WriteBlock(payload.data(), static_cast<std::uint32_t>(payload.size()));
    }
    // Length word, "header" with its NUL, one byte of padding from 11 to 12, the block count and
    // the data: 5016 bytes.
    EXPECT_EQ(std::filesystem::file_size(root + "/data.bin"), 4u + 7u + 1u + 4u + 5000u);

    ifs_file_c in((root + "/data.bin").c_str());
    EXPECT_STREQ(in.GetName().c_str(), Full("data.bin").c_str());
    string_c header;
    ifs_file_c block;
    in >> header >> block;
    EXPECT_STREQ(header.c_str(), "header");
    EXPECT_EQ(Contents(block), payload);
    EXPECT_TRUE(in.IsAtEnd());

    {
        ofs_file_c empty((root + "/empty.bin").c_str());
    }
    ifs_file_c empty((root + "/empty.bin").c_str());
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetData(), nullptr);
}

TEST_F(DiskFiles, MissingFileNamesItsFullPath)
{
    std::string file_name;
    EXPECT_EQ(ErrorOf([&] { ifs_file_c file((root + "/missing.bin").c_str()); }, &file_name),
              "File does not exist!");
    EXPECT_EQ(file_name, Full("missing.bin"));
    // Full names use backslashes, even though the name was passed in with forward slashes.
    EXPECT_EQ(file_name.find('/'), std::string::npos);
    EXPECT_EQ(ErrorOf([&] { ifs_file_c file((root + "/nodir/missing.bin").c_str()); }),
              "File does not exist!");
    // A file in place of a directory is a missing path, as on the original platform.
    {
        ofs_file_c plain((root + "/plain").c_str());
    }
    EXPECT_EQ(ErrorOf([&] { ifs_file_c file((root + "/plain/x.bin").c_str()); }), "File does not exist!");
}

TEST_F(DiskFiles, NamesMatchWithoutRegardToCase)
{
    std::filesystem::create_directory(root + "/Dir");
    {
        ofs_file_c out((root + "/Dir/File.TXT").c_str());
        out << std::uint32_t(1);
    }
    // The first write creates the file with its capitals kept; folding applies to looking names
    // up, not to creating them.
    ASSERT_TRUE(std::filesystem::exists(root + "/Dir/File.TXT"));

    ifs_file_c in((root + "\\dir\\file.txt").c_str());
    EXPECT_EQ(Hex(Contents(in)), Hex(Bytes({1, 0, 0, 0})));

    // Writing under another case reuses the existing file rather than adding a second one.
    {
        ofs_file_c out((root + "\\DIR\\file.txt").c_str());
        out << std::uint32_t(2);
    }
    int entries = 0;
    // Listing the directory catches a second entry that differs only in case, which reading the
    // file back would not reveal.
    for (const auto& entry : std::filesystem::directory_iterator(root + "/Dir"))
    {
        EXPECT_EQ(entry.path().filename(), "File.TXT");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    ifs_file_c again((root + "/dir/FILE.txt").c_str());
    EXPECT_EQ(Hex(Contents(again)), Hex(Bytes({2, 0, 0, 0})));

    // A new file under a folded directory keeps its own name.
    {
        // Nothing is streamed into it; the destructor creates the empty file. DIR has to resolve
        // to the existing Dir.
        ofs_file_c out((root + "/DIR/New.bin").c_str());
    }
    EXPECT_TRUE(std::filesystem::exists(root + "/Dir/New.bin"));
}

TEST_F(DiskFiles, WriterErrors)
{
    disk_file_writer_c writer;
    const char data[] = "x";
    std::string file_name;
    std::string missing = Full("nodir/x.bin");
    // A missing directory is reported differently by the two sides: "Invalid path!" when writing,
    // "File does not exist!" when reading.
    EXPECT_EQ(ErrorOf([&] { writer.WriteFile(missing.c_str(), data, 1); }, &file_name), "Invalid path!");
    EXPECT_EQ(file_name, missing);

    std::filesystem::create_directory(root + "/folder");
    EXPECT_EQ(ErrorOf([&] { writer.WriteFile(Full("folder").c_str(), data, 1); }), "Access denied!");

    // Through the destructor of a named output file as well.
    EXPECT_EQ(ErrorOf([&] { ofs_file_c out((root + "/nodir/y.bin").c_str()); }), "Invalid path!");
}

TEST_F(DiskFiles, DiskFullIsReported)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // /dev/full fails every write with a no-space error. The error is expected from Write itself,
    // not from a later close.
    output_file_c out;
    out.Create("/dev/full");
    EXPECT_EQ(ErrorOf([&] { out.Write("abc", 3); }), "Disk full!");
}

TEST_F(DiskFiles, ReadingErrors)
{
    disk_file_system_c system;
    {
        ofs_file_c out((root + "/four.bin").c_str());
        out << std::uint32_t(0x01020304);
    }
    std::string four = Full("four.bin");
    EXPECT_EQ(system.FileSize(four.c_str()), 4u);
    std::uint8_t buffer[4];
    // The file has 4 bytes and the buffer is said to hold 3. Reading is refused as a whole instead
    // of delivering the first three bytes.
    EXPECT_EQ(ErrorOf([&] { system.ReadFile(four.c_str(), buffer, 3); }), "Out of buffer!");
    EXPECT_EQ(system.ReadFile(four.c_str(), buffer, 4), 4u);
    EXPECT_EQ(Hex(bytes_t(buffer, buffer + 4)), Hex(Bytes({4, 3, 2, 1})));

    std::filesystem::create_directory(root + "/folder");
    EXPECT_EQ(ErrorOf([&] { system.FileSize(Full("folder").c_str()); }), "Access denied!");
}

// Only a file is a file to the shell: a FIFO (read or written) or a device that would be read is
// refused with an error naming it, at once, never waiting for the other end of the FIFO.
TEST_F(DiskFiles, NothingButAFileIsReadOrWrittenAndNothingWaits)
{
    // The capital P matters: the cases use other spellings, so each one first has to find the FIFO
    // without regard to case.
    const std::string fifo = root + "/Pipe.bin";
    ASSERT_TRUE(MakeFifo(fifo));
    disk_file_system_c system;
    disk_file_writer_c writer;
    std::uint8_t buffer[4];
    const struct
    {
        const char* what;
        std::string name;
        std::function<void(const char*)> use;
    } cases[] = {
        {"a FIFO read whole", Full("pipe.bin"), [&](const char* _name) { ifs_file_c file(_name); }},
        {"a FIFO sized", Full("PIPE.BIN"), [&](const char* _name) { system.FileSize(_name); }},
        {"a FIFO read", Full("pipe.bin"), [&](const char* _name) { system.ReadFile(_name, buffer, 4); }},
        {"a FIFO written", Full("pipe.bin"), [&](const char* _name) { writer.WriteFile(_name, "x", 1); }},
        {"a device read whole", "/dev/null", [&](const char* _name) { ifs_file_c file(_name); }},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        // Fresh for each case, so a case that throws nothing cannot pass on the texts of the one
        // before.
        std::string error, file_name;
        EXPECT_TRUE(EndsWithoutWaitingOn(
            fifo, [&] { error = ErrorOf([&] { item.use(item.name.c_str()); }, &file_name); }));
        EXPECT_EQ(error, "Access denied!");
        EXPECT_STREQ(file_name.c_str(), MakeFullPath(item.name.c_str()).c_str());
    }
    // The refused write must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(DiskFiles, FilesOf4GiBAreRefused)
{
    std::string path = root + "/huge.bin";
    // Uses the system calls directly because the size is set without writing any data.
    int handle = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(handle, 0);
    // Sparse: no space is used.
    int result = ftruncate(handle, 0x100000000LL);
    close(handle);
    if (result != 0)
        GTEST_SKIP() << "no sparse files here";
    // 0x100000000 is one more than a 32-bit size can hold; cut to 32 bits it would be 0 and the
    // file would look empty.
    EXPECT_EQ(ErrorOf([&] { ifs_file_c file(path.c_str()); }), "File is too large!");
}

TEST_F(DiskFiles, FileHandleOperations)
{
    {
        ofs_file_c out((root + "/h.bin").c_str());
        out << std::uint32_t(0x44332211);
    }
    std::string name = Full("h.bin");

    file_handle_c handle;
    std::uint8_t buffer[8] = {};
    // A handle that was never opened reads nothing and seeks to 0 without throwing, unlike the
    // invalid descriptor further down.
    EXPECT_EQ(handle.Read(buffer, 4), 0u);
    EXPECT_EQ(handle.Seek(0, 2), 0u);
    EXPECT_FALSE(handle.IsOpen());

    handle.Open(name.c_str());
    EXPECT_TRUE(handle.IsOpen());
    // Attaching is refused while a file is open, since the descriptor already held would be lost.
    // The handle keeps working on its first file, as the reads below show.
    EXPECT_EQ(ErrorOf([&] { handle.Attach(name.c_str(), 0); }), "Could not reassign file handle!");
    EXPECT_EQ(handle.Seek(1, 0), 1u);
    EXPECT_EQ(handle.Read(buffer, 2), 2u);
    // The file holds 11 22 33 44, so two bytes from offset 1 are 22 and 33.
    EXPECT_EQ(Hex(bytes_t(buffer, buffer + 2)), Hex(Bytes({0x22, 0x33})));
    // One byte is left and 8 are asked for. A handle treats a short read as an error, where an
    // input image leaves the target unchanged.
    EXPECT_EQ(ErrorOf([&] { handle.Read(buffer, 8); }), "Could not read file!");
    EXPECT_EQ(ErrorOf([&] { handle.Seek(0, 9); }), "Invalid function arguments!");
    // A target before the start throws here, whereas Seek on an image clamps it to 0.
    EXPECT_EQ(ErrorOf([&] { handle.Seek(-10, 0); }), "Invalid function arguments!");
    // Opening again closes the first handle.
    handle.Open(name.c_str());
    // Moving by 0 from the current position reports that position; 0 shows that the second opening
    // starts afresh.
    EXPECT_EQ(handle.Seek(0, 1), 0u);
    handle.Close();
    EXPECT_FALSE(handle.IsOpen());

    // A handle that is not open in the process.
    handle.Attach(name.c_str(), 1 << 20);
    // Descriptor 1048576 is meant to be far above the numbers this process has open, so the system
    // rejects it.
    EXPECT_EQ(ErrorOf([&] { handle.Read(buffer, 1); }), "Invalid file handle!");
    EXPECT_EQ(ErrorOf([&] { handle.Seek(0, 0); }), "Invalid file handle!");
    std::string file_name;
    EXPECT_EQ(ErrorOf([&] { handle.Close(); }, &file_name), "Invalid file handle!");
    EXPECT_EQ(file_name, name);
    // The failed Close still lets go of the descriptor, so the handle does not try to close it
    // again when it is destroyed.
    EXPECT_FALSE(handle.IsOpen());
}
} // namespace
