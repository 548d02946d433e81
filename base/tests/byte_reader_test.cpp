/*
 * Tests a bounds-checked reader over a span of bytes. One table of field reads drives two tests:
 * the first checks the value and the end position of each read, the second repeats the reads with
 * the span cut short at each smaller size and expects the end-of-file error. The remaining tests
 * cover tags, nested readers, count checks, alignment and a reader without data.
 */
#include "base/byte_reader.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/file.h"

namespace
{
// Neighbouring bytes differ, so a swapped byte order shows. 0x82 and 0x84 have the top bit set,
// which makes signed reads negative, and 3F 80 00 00 is 1.0 as a big-endian float.
const std::uint8_t kBytes[] = {0x01, 0x82, 0x03, 0x84, 0x3F, 0x80, 0x00, 0x00};

// A smaller _size cuts the span short; it must not exceed the 8 bytes of the array.
byte_reader_c Reader(std::uint32_t _size = sizeof(kBytes))
{
    return byte_reader_c("data\\fields.bin", kBytes, _size);
}

// Every field kind read from the same bytes: the value, and how far it moved.
struct field_case_c
{
    const char* what;
    // A double holds each 8-, 16- and 32-bit integer and each 32-bit float exactly, so one return
    // type serves all rows.
    std::function<double(byte_reader_c&)> read;
    double expected;
    // The end position, skipped bytes included: "i32 big" skips 1 and reads 4, so 5.
    std::uint32_t width;
};

const field_case_c kFields[] = {
    {"u8", [](byte_reader_c& _r) { return _r.U8(); }, 0x01, 1},
    {"i8",
     [](byte_reader_c& _r)
     {
         _r.Skip(1);
         return _r.I8();
     },
     -126, 2},
    {"u16 little", [](byte_reader_c& _r) { return _r.U16Le(); }, 0x8201, 2},
    {"u16 big", [](byte_reader_c& _r) { return _r.U16Be(); }, 0x0182, 2},
    {"i16 little", [](byte_reader_c& _r) { return _r.I16Le(); }, -32255, 2},
    {"i16 big",
     [](byte_reader_c& _r)
     {
         _r.Skip(1);
         return _r.I16Be();
     },
     -32253, 3},
    {"u32 little", [](byte_reader_c& _r) { return _r.U32Le(); }, 0x84038201u, 4},
    {"u32 big", [](byte_reader_c& _r) { return _r.U32Be(); }, 0x01820384u, 4},
    {"i32 little", [](byte_reader_c& _r) { return _r.I32Le(); }, -2080210431, 4},
    {"i32 big",
     [](byte_reader_c& _r)
     {
         _r.Skip(1);
         return _r.I32Be();
     },
     -2113697729, 5},
    {"f32 big",
     [](byte_reader_c& _r)
     {
         _r.Skip(4);
         return _r.F32Be();
     },
     1.0, 8},
    {"f32 little",
     [](byte_reader_c& _r)
     {
         _r.Skip(4);
         return _r.F32Le();
     },
     4.6006e-41, 8},
    {"tag", [](byte_reader_c& _r) { return _r.Tag(); }, 0x84038201u, 4},
};

TEST(ByteReaderTest, ReadsEveryFieldInBothByteOrders)
{
    for (const field_case_c& field : kFields)
    {
        SCOPED_TRACE(field.what);
        byte_reader_c reader = Reader();
        // The tolerance scales with the value, because a fixed one would let 0 pass for
        // 4.6006e-41.
        EXPECT_NEAR(field.read(reader), field.expected, std::abs(field.expected) * 1e-4);
        EXPECT_EQ(reader.GetPosition(), field.width);
    }
}

TEST(ByteReaderTest, EveryFieldPastTheLimitIsTheFilesEndErrorAndMovesNothing)
{
    for (const field_case_c& field : kFields)
        for (std::uint32_t limit = 0; limit < field.width; ++limit)
        {
            SCOPED_TRACE(std::string(field.what) + " limit " + std::to_string(limit));
            byte_reader_c reader = Reader(limit);
            try
            {
                field.read(reader);
                ADD_FAILURE() << "read past the limit";
            }
            catch (const file_error_c& error)
            {
                EXPECT_STREQ(error.what(), "Unexpected end of file!");
                EXPECT_EQ(error.GetFileName(), "data\\fields.bin");
            }
            // Not compared with 0, as a row's Skip may have succeeded before its read failed.
            EXPECT_LE(reader.GetPosition(), limit);
        }
}

TEST(ByteReaderTest, TagsMatchMakeTag)
{
    const std::uint8_t bytes[] = {'F', 'O', 'R', 'M'};
    byte_reader_c reader("x", bytes, 4);
    EXPECT_EQ(reader.Tag(), MakeTag("FORM"));
}

TEST(ByteReaderTest, SubReaderEndsAtTheNestedChunk)
{
    byte_reader_c reader = Reader();
    reader.Skip(1);
    byte_reader_c chunk = reader.Sub(3);
    EXPECT_EQ(reader.GetPosition(), 4u);
    EXPECT_EQ(chunk.U16Be(), 0x8203);
    EXPECT_EQ(chunk.GetRemaining(), 1u);
    // One byte is left in the chunk, so this must fail although the outer span goes on. The next
    // read still gets 0x84, so the failed one consumed nothing.
    EXPECT_THROW(chunk.U16Be(), file_error_c);
    EXPECT_EQ(chunk.U8(), 0x84);
    EXPECT_TRUE(chunk.IsAtEnd());
    // The outer reader goes on behind the chunk.
    EXPECT_EQ(reader.U8(), 0x3F);
    EXPECT_THROW(reader.Sub(4), file_error_c);
    EXPECT_EQ(reader.GetPosition(), 5u);
}

TEST(ByteReaderTest, CountsAreCheckedAgainstWhatRemains)
{
    byte_reader_c reader = Reader();
    reader.Skip(2);
    // Six bytes remain: 3 items of 2 just fit, 4 do not.
    EXPECT_NO_THROW(reader.Require(3, 2));
    EXPECT_THROW(reader.Require(4, 2), file_error_c);
    // A count whose product with the item size passes 64 bits is refused, not wrapped.
    EXPECT_THROW(reader.Require(0xFFFFFFFFFFFFFFFFull, 16), file_error_c);
    // Wrapped to 64 bits this product would be 4, which would fit in the 6 bytes left.
    EXPECT_THROW(reader.Require(0x4000000000000001ull, 4), file_error_c);
    EXPECT_NO_THROW(reader.Require(0xFFFFFFFFull, 0));
}

TEST(ByteReaderTest, AlignCountsFromTheSpanStart)
{
    byte_reader_c reader = Reader();
    reader.Skip(1);
    reader.Align(4);
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.Align(4);
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.Skip(3);
    reader.Align(4);
    // From 7 the next multiple of 4 is 8, the end of the span, which is still allowed.
    EXPECT_EQ(reader.GetPosition(), 8u);
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(ByteReaderTest, AnEmptyReaderReadsNothing)
{
    byte_reader_c reader;
    EXPECT_TRUE(reader.IsAtEnd());
    // Peeking at zero bytes works even at the end; asking for one more gives null instead of
    // throwing.
    EXPECT_EQ(reader.Peek(0), reader.GetCursor());
    EXPECT_EQ(reader.Peek(1), nullptr);
    EXPECT_THROW(reader.U8(), file_error_c);
}
} // namespace
