/*
 * Exercises the chunk reader on byte images built in memory. iff_bytes_c assembles an image,
 * ReadHeader frames a view over it, and the tests compare the view's pointers with addresses
 * inside the same buffer, so a view is expected to point into the caller's bytes and not at a
 * copy. A parameterised table covers the framing of a single header, while the plain tests cover
 * walking children with NextChunk, taking bytes with Take and the state left behind by a failure.
 * The byte vector must stay alive and unmoved for as long as a view on it is checked.
 */
#include "engine/chunk_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/file.h"

namespace
{

using bytes_t = std::vector<std::uint8_t>;

// Big-endian chunk images written out by hand.
class iff_bytes_c
{
public:
    // Copies exactly four characters and never looks for a terminator, so _id must hold at least
    // four.
    iff_bytes_c& Id(const char* _id)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(_id[i]));
        return *this;
    }
    // The casts drop the bits above each byte, so 0x0102 gives 01 02 and a value over 0xFFFF loses
    // its upper half.
    iff_bytes_c& U16(std::uint32_t _value)
    {
        bytes.push_back(static_cast<std::uint8_t>(_value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(_value));
        return *this;
    }
    // Two U16 calls, upper half first, keep the big-endian order: 0x00010203 gives 00 01 and then
    // 02 03.
    iff_bytes_c& U32(std::uint32_t _value)
    {
        U16(_value >> 16);
        return U16(_value & 0xFFFF);
    }
    // Adds no pad byte of its own. A caller that wants one counts it in: U32(5).Fill(6) is a body
    // of five bytes and its pad.
    iff_bytes_c& Fill(std::size_t _count, std::uint8_t _value = 0xAB)
    {
        bytes.insert(bytes.end(), _count, _value);
        return *this;
    }
    iff_bytes_c& Append(const bytes_t& _bytes)
    {
        bytes.insert(bytes.end(), _bytes.begin(), _bytes.end());
        return *this;
    }

    // The builder methods return an lvalue reference, so reading this at the end of a chain copies
    // the vector before the temporary builder dies.
    bytes_t bytes;
};

// One row of the header table: the input of a ReadHeader call and the view it must give. A framed
// chunk consumes at least its 6 or 8 header bytes, which leaves 0 free to stand for failure.
struct header_case_c
{
    const char* what;
    bytes_t bytes;
    std::uint32_t available; // ~0u: all of bytes
    int width;
    std::uint32_t expected_size;
    std::uint32_t expected_consumed; // 0: the view must be empty
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// header_case_c. Without it a failing row would be shown as a dump of raw bytes.
void PrintTo(const header_case_c& _case, std::ostream* _stream)
{
    *_stream << _case.what;
}

class ChunkHeaderTest : public ::testing::TestWithParam<header_case_c>
{
};

TEST_P(ChunkHeaderTest, FramesTheChunkOrLeavesTheViewEmpty)
{
    const header_case_c& test = GetParam();
    std::uint32_t available =
        test.available == ~0u ? static_cast<std::uint32_t>(test.bytes.size()) : test.available;

    chunk_reader_c chunk;
    // No row expects this value, so a call that forgets to write consumed is noticed.
    std::uint32_t consumed = 12345;
    chunk.ReadHeader("object.lwo", test.bytes.data(), available, consumed, test.width);

    // Checked before the branch because the name is set whether or not the framing succeeds.
    EXPECT_STREQ(chunk.GetFileName(), "object.lwo");
    EXPECT_EQ(consumed, test.expected_consumed);
    if (test.expected_consumed == 0)
    {
        EXPECT_EQ(chunk.GetId(), 0u);
        EXPECT_EQ(chunk.GetData(), nullptr);
        EXPECT_EQ(chunk.GetSize(), 0u);
        EXPECT_EQ(chunk.GetCursor(), nullptr);
        EXPECT_EQ(chunk.GetRemaining(), 0u);
        return;
    }
    // Four id bytes and the size field: 4 + 4 = 8 for width 4, and 4 + 2 = 6 for other widths, the
    // 3 in the table included.
    std::uint32_t header = test.width == 4 ? 8 : 6;
    EXPECT_EQ(chunk.GetId(), MakeTag("TEST"));
    EXPECT_EQ(chunk.GetSize(), test.expected_size);
    EXPECT_EQ(chunk.GetData(), test.bytes.data() + header);
    EXPECT_EQ(chunk.GetCursor(), chunk.GetData());
    EXPECT_EQ(chunk.GetRemaining(), test.expected_size);
}

// In the rows that succeed, consumed is header + size + (size & 1), for example 6 + 3 + 1 = 10.
// The failing rows fall short of that sum: a size of 5 with five body bytes has 13 bytes where 14
// are needed. For the size 0xFFFFFFFF a 32-bit sum would wrap to 8 and seem to fit in the 24 bytes
// present.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkHeaderTest,
    ::testing::Values(header_case_c{"odd size with a 4-byte field takes the pad byte (4 + 4 + 5 + 1)",
                                    iff_bytes_c().Id("TEST").U32(5).Fill(6).bytes, ~0u, 4, 5, 14},
                      header_case_c{"even size needs no pad byte",
                                    iff_bytes_c().Id("TEST").U32(6).Fill(6).bytes, ~0u, 4, 6, 14},
                      header_case_c{"empty body", iff_bytes_c().Id("TEST").U32(0).bytes, ~0u, 4, 0, 8},
                      header_case_c{"2-byte field of size 14 occupies 20 bytes",
                                    iff_bytes_c().Id("TEST").U16(14).Fill(14).bytes, ~0u, 2, 14, 20},
                      header_case_c{"odd size with a 2-byte field",
                                    iff_bytes_c().Id("TEST").U16(3).Fill(4).bytes, ~0u, 2, 3, 10},
                      header_case_c{"any width but 4 reads a 16-bit size",
                                    iff_bytes_c().Id("TEST").U16(2).Fill(2).bytes, ~0u, 3, 2, 8},
                      header_case_c{"more bytes than the chunk leaves the rest alone",
                                    iff_bytes_c().Id("TEST").U32(2).Fill(2).Id("NEXT").U32(0).bytes, ~0u, 4,
                                    2, 10},
                      header_case_c{"the size field is big-endian",
                                    iff_bytes_c().Id("TEST").U32(0x0102).Fill(0x0102).bytes, ~0u, 4, 0x0102,
                                    0x010A},
                      header_case_c{"missing pad byte at the end",
                                    iff_bytes_c().Id("TEST").U32(5).Fill(5).bytes, ~0u, 4, 0, 0},
                      header_case_c{"7 bytes cannot hold a 4-byte-size header",
                                    iff_bytes_c().Id("TEST").Fill(3, 0).bytes, ~0u, 4, 0, 0},
                      header_case_c{"5 bytes cannot hold a 2-byte-size header",
                                    iff_bytes_c().Id("TEST").Fill(1, 0).bytes, ~0u, 2, 0, 0},
                      header_case_c{"size past the available bytes",
                                    iff_bytes_c().Id("TEST").U32(100).Fill(20).bytes, ~0u, 4, 0, 0},
                      header_case_c{"only the announced bytes count, not the buffer",
                                    iff_bytes_c().Id("TEST").U32(4).Fill(4).bytes, 11, 4, 0, 0},
                      header_case_c{"a size near 4 GiB does not wrap around to a small length",
                                    iff_bytes_c().Id("TEST").U32(0xFFFFFFFF).Fill(16).bytes, ~0u, 4, 0, 0},
                      header_case_c{"a 16-bit size of 65535 past the end",
                                    iff_bytes_c().Id("TEST").U16(0xFFFF).Fill(16).bytes, ~0u, 2, 0, 0}));

TEST(ChunkReaderTest, DefaultViewIsAllZero)
{
    chunk_reader_c chunk;
    EXPECT_EQ(chunk.GetFileName(), nullptr);
    EXPECT_EQ(chunk.GetId(), 0u);
    EXPECT_EQ(chunk.GetData(), nullptr);
    EXPECT_EQ(chunk.GetSize(), 0u);
    EXPECT_EQ(chunk.GetCursor(), nullptr);
    EXPECT_EQ(chunk.GetRemaining(), 0u);
    // Nothing to frame and nothing to hand out, but no fault either.
    chunk_reader_c child;
    chunk.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), 0u);
    // Taking nothing returns the cursor, which is null in a default view.
    EXPECT_EQ(chunk.Take(0), nullptr);
    EXPECT_THROW(chunk.Take(1), file_error_c);
}

TEST(ChunkReaderTest, NullBytesGiveAnEmptyView)
{
    chunk_reader_c chunk;
    std::uint32_t consumed = 7;
    chunk.ReadHeader("x", nullptr, 100, consumed, 4);
    EXPECT_EQ(chunk.GetId(), 0u);
    EXPECT_EQ(consumed, 0u);
}

TEST(ChunkReaderTest, AFailedHeaderEmptiesAViewThatHeldAChunk)
{
    bytes_t good = iff_bytes_c().Id("TEST").U32(2).Fill(2).bytes;
    // The header is complete but announces 9 body bytes where none follow, so the failure comes
    // from the size and not from a short header.
    bytes_t cut = iff_bytes_c().Id("CUTS").U32(9).bytes;
    chunk_reader_c chunk;
    std::uint32_t consumed = 0;
    chunk.ReadHeader("a", good.data(), static_cast<std::uint32_t>(good.size()), consumed, 4);
    ASSERT_EQ(chunk.GetId(), MakeTag("TEST"));
    chunk.ReadHeader("b", cut.data(), static_cast<std::uint32_t>(cut.size()), consumed, 4);
    EXPECT_EQ(chunk.GetId(), 0u);
    EXPECT_EQ(chunk.GetData(), nullptr);
    EXPECT_EQ(chunk.GetSize(), 0u);
    EXPECT_EQ(chunk.GetRemaining(), 0u);
    EXPECT_EQ(consumed, 0u);
    // The view is emptied, yet it carries the name of the failed call and not that of the earlier
    // good one.
    EXPECT_STREQ(chunk.GetFileName(), "b");
}

// FORM(14 + 8 + 2 + 8) holding "AAAA" of 5 bytes (and its pad), "BBBB" empty and "CCCC" of 2.
bytes_t ThreeChunkForm()
{
    // The size is 4 for the form type, 14 for AAAA (8 + 5 + 1 pad), 8 for BBBB and 10 for CCCC:
    // 36, which makes the image 44 bytes long.
    return iff_bytes_c()
        .Id("FORM")
        .U32(4 + 14 + 8 + 10)
        .Id("LWO2")
        .Id("AAAA")
        .U32(5)
        .Fill(5, 1)
        .Fill(1, 0)
        .Id("BBBB")
        .U32(0)
        .Id("CCCC")
        .U32(2)
        .Fill(2, 3)
        .bytes;
}

TEST(ChunkReaderTest, WalksTheChunksOfABodyAndStopsAtTheEnd)
{
    bytes_t file = ThreeChunkForm();
    chunk_reader_c form;
    std::uint32_t consumed = 0;
    form.ReadHeader("walk.lwo", file.data(), static_cast<std::uint32_t>(file.size()), consumed, 4);
    ASSERT_EQ(form.GetId(), MakeTag("FORM"));
    ASSERT_EQ(consumed, file.size());
    // The form type has no size field, so it must be taken before the first NextChunk. Otherwise
    // LWO2 would be read as an id and AAAA as its size.
    EXPECT_EQ(form.Take(4), file.data() + 8);

    chunk_reader_c child;
    form.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), MakeTag("AAAA"));
    EXPECT_EQ(child.GetSize(), 5u);
    EXPECT_STREQ(child.GetFileName(), "walk.lwo");
    // The next chunk starts after the pad byte.
    EXPECT_EQ(form.GetCursor(), file.data() + 12 + 14);
    // 36 bytes of body less 4 for the form type and 14 for AAAA.
    EXPECT_EQ(form.GetRemaining(), 18u);

    form.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), MakeTag("BBBB"));
    EXPECT_EQ(child.GetSize(), 0u);

    form.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), MakeTag("CCCC"));
    EXPECT_EQ(child.Take(2)[1], 3);

    const std::uint8_t* end = form.GetCursor();
    EXPECT_EQ(end, file.data() + file.size());
    form.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), 0u);
    EXPECT_EQ(form.GetCursor(), end);
    EXPECT_EQ(form.GetRemaining(), 0u);

    // Rewinding goes back to the start of the body, in front of the form type, so the four bytes
    // have to be taken again before the walk restarts.
    form.Rewind();
    EXPECT_EQ(form.GetCursor(), form.GetData());
    EXPECT_EQ(form.GetRemaining(), form.GetSize());
    form.Take(4);
    form.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), MakeTag("AAAA"));
}

TEST(ChunkReaderTest, SevenBytesLeftGiveAnEmptyChildAndTheCursorStays)
{
    // The size is 11: the form type and 7 bytes, one fewer than a header with a 4-byte size needs.
    // The last Fill is the pad of the odd size and lies outside the body.
    bytes_t file = iff_bytes_c().Id("FORM").U32(4 + 7).Id("LWO2").Id("PNTS").Fill(3, 0).Fill(1, 0).bytes;
    chunk_reader_c form;
    std::uint32_t consumed = 0;
    form.ReadHeader("short.lwo", file.data(), static_cast<std::uint32_t>(file.size()), consumed, 4);
    ASSERT_EQ(form.GetSize(), 11u);
    form.Take(4);
    const std::uint8_t* before = form.GetCursor();
    chunk_reader_c child;
    form.NextChunk(child, 4);
    EXPECT_EQ(child.GetId(), 0u);
    EXPECT_EQ(form.GetCursor(), before);
    EXPECT_EQ(form.GetRemaining(), 7u);
}

TEST(ChunkReaderTest, AChildCannotReachPastItsParent)
{
    // The parent ends two bytes into the child's body although the buffer goes on.
    bytes_t file = iff_bytes_c().Id("SURF").U32(8).Id("COLR").U16(4).Fill(2).Fill(40).bytes;
    chunk_reader_c surface;
    std::uint32_t consumed = 0;
    surface.ReadHeader("a.lwo", file.data(), static_cast<std::uint32_t>(file.size()), consumed, 4);
    ASSERT_EQ(consumed, 16u);
    chunk_reader_c sub;
    // The child needs 6 + 4 = 10 bytes and the parent's body has 8, so the framing must fail
    // although 40 more bytes follow in the buffer.
    surface.NextChunk(sub, 2);
    EXPECT_EQ(sub.GetId(), 0u);
    EXPECT_EQ(surface.GetRemaining(), 8u);
}

TEST(ChunkReaderTest, SubChunksWithTwoByteSizesNestInsideChunks)
{
    // COLR takes 6 + 14 = 20 bytes of the surface. SIDE takes 6 + 2 = 8, and the stray byte makes
    // up the 9.
    bytes_t file = iff_bytes_c()
                       .Id("SURF")
                       .U32(20 + 9)
                       .Id("COLR")
                       .U16(14)
                       .Fill(14, 7)
                       .Id("SIDE")
                       .U16(2)
                       .U16(3)
                       .Fill(1, 0) // a stray last byte of the surface body
                       .Fill(1, 0) // the surface chunk's pad byte (29 is odd)
                       .bytes;
    chunk_reader_c surface;
    std::uint32_t consumed = 0;
    surface.ReadHeader("s.lwo", file.data(), static_cast<std::uint32_t>(file.size()), consumed, 4);
    ASSERT_EQ(consumed, 8u + 29 + 1);

    chunk_reader_c sub;
    surface.NextChunk(sub, 2);
    EXPECT_EQ(sub.GetId(), MakeTag("COLR"));
    EXPECT_EQ(sub.GetSize(), 14u);
    EXPECT_EQ(surface.GetRemaining(), 9u);
    surface.NextChunk(sub, 2);
    EXPECT_EQ(sub.GetId(), MakeTag("SIDE"));
    const std::uint8_t* value = sub.Take(2);
    // The shift binds tighter than the or, so the bytes 00 03 give 0 << 8 | 3 = 3.
    EXPECT_EQ(value[0] << 8 | value[1], 3);
    surface.NextChunk(sub, 2);
    EXPECT_EQ(sub.GetId(), 0u);
    // One byte is left over in the surface: too little for a header, not an error.
    EXPECT_EQ(surface.GetRemaining(), 1u);
}

TEST(ChunkReaderTest, TakeHandsOutBytesInOrderAndThrowsOnAShortBody)
{
    bytes_t file = iff_bytes_c().Id("TEST").U32(6).Fill(6, 9).bytes;
    chunk_reader_c chunk;
    std::uint32_t consumed = 0;
    chunk.ReadHeader("take.lwo", file.data(), static_cast<std::uint32_t>(file.size()), consumed, 4);

    EXPECT_EQ(chunk.Take(4), file.data() + 8);
    EXPECT_EQ(chunk.GetRemaining(), 2u);
    try
    {
        // Two bytes are left, so asking for three has to throw and not hand out the two.
        chunk.Take(3);
        FAIL() << "a take past the end must throw";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Unexpected end of file!");
        EXPECT_STREQ(error.GetFileName().c_str(), "take.lwo");
    }
    // The failed take moved nothing.
    EXPECT_EQ(chunk.GetCursor(), file.data() + 12);
    EXPECT_EQ(chunk.GetRemaining(), 2u);

    EXPECT_EQ(chunk.Take(2), file.data() + 12);
    // At the end: taking nothing is fine and gives the end pointer; taking one byte is not.
    EXPECT_EQ(chunk.Take(0), file.data() + 14);
    EXPECT_THROW(chunk.Take(1), file_error_c);
    // Added in 32 bits to the 6 bytes already taken, this count would wrap to 5 and look valid.
    EXPECT_THROW(chunk.Take(0xFFFFFFFF), file_error_c);
    EXPECT_EQ(chunk.GetRemaining(), 0u);
}

} // namespace
