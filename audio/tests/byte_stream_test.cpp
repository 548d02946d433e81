/*
 * Checks the byte streams against small memory blocks: short reads, peeks, skips, seeks, slices,
 * nested streams, read buffering, bit access and padding. Many blocks hold counting bytes, so the
 * value read tells which offset it came from. Two helper streams serve the tests: one logs the
 * size of its raw reads, the other can only go forward. For buffering, one script of steps runs on
 * a plain stream and on buffered ones, and the logs must be equal. State carries over from line to
 * line inside a test, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "audio/byte_stream.h"
#include "audio/tests/byte_stream_test_support.h"

namespace
{
// Byte i holds i modulo 256, since the count wraps when stored in a byte: offset 600 reads as 88.
std::vector<std::uint8_t> Counting(std::size_t _size)
{
    std::vector<std::uint8_t> bytes(_size);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// A memory stream that records the size of every raw read.
class logging_stream_c : public memory_stream_c
{
public:
    // Logs the size asked for before reading, so a read cut short at the end still appears with
    // its full request.
    std::int32_t Read(void* _buffer, std::int32_t _bytes) override
    {
        reads.push_back(_bytes);
        return memory_stream_c::Read(_buffer, _bytes);
    }

    std::vector<std::int32_t> reads;
};

TEST(byte_stream_test, TenByteMemoryStreamReadsShortThenNothing)
{
    std::vector<std::uint8_t> bytes = Counting(10);
    memory_stream_c stream;
    stream.Open(bytes.data(), 10, 0);
    EXPECT_EQ(stream.GetMode(),
              byte_stream_c::mode_open | byte_stream_c::mode_readable | byte_stream_c::mode_seekable);
    EXPECT_EQ(stream.Control(byte_stream_c::control_at_end, 0, 0), 0);
    std::uint8_t out[16] = {};
    EXPECT_EQ(stream.ReadBytes(out, 16), 10);
    EXPECT_EQ(out[9], 9);
    EXPECT_EQ(stream.Control(byte_stream_c::control_short_read, 0, 0), 1);
    EXPECT_EQ(stream.Control(byte_stream_c::control_at_end, 0, 0), 1);
    // A read at the end gives 0 and leaves the short-read flag set, which the next line relies on.
    EXPECT_EQ(stream.ReadBytes(out, 16), 0);
    // Taking the flag returns it and clears it in one step, so the plain query that follows gives
    // 0.
    EXPECT_EQ(stream.Control(byte_stream_c::control_take_short_read, 0, 0), 1);
    EXPECT_EQ(stream.Control(byte_stream_c::control_short_read, 0, 0), 0);
    // Not writable: writes do nothing.
    EXPECT_EQ(stream.WriteBytes(out, 4), 0);
}

TEST(byte_stream_test, BigEndianPeeksDoNotMove)
{
    std::vector<std::uint8_t> bytes = {0x49, 0x44, 0x33, 0x04, 0x00, 0x7F};
    memory_stream_c stream;
    stream.Open(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    // The first byte is the most significant: 49 44 33 04 gives 0x49443304.
    EXPECT_EQ(stream.PeekU32BE(), 0x49443304u);
    EXPECT_EQ(stream.Control(byte_stream_c::control_position, 0, 0), 0);
    EXPECT_EQ(stream.PeekU16BE(), 0x4944u);
    EXPECT_EQ(stream.ReadU32BE(), 0x49443304u);
    // The four-byte read moved to offset 4, so this takes 00 7F and leaves the stream at its end.
    EXPECT_EQ(stream.ReadU16BE(), 0x007Fu);
    // Missing bytes read as 0.
    EXPECT_EQ(stream.ReadU8(), 0u);
    EXPECT_EQ(stream.PeekU32BE(), 0u);
}

TEST(byte_stream_test, NullReadSkipsInPiecesOf256)
{
    std::vector<std::uint8_t> bytes = Counting(1000);
    logging_stream_c stream;
    stream.Open(bytes.data(), 1000, 0);
    EXPECT_EQ(stream.ReadBytes(nullptr, 600), 600);
    // 600 is split as 256 + 256 + 88; the last piece asks for just what is left.
    EXPECT_EQ(stream.reads, (std::vector<std::int32_t>{256, 256, 88}));
    EXPECT_EQ(stream.Control(byte_stream_c::control_position, 0, 0), 600);
    EXPECT_EQ(stream.ReadU8(), 600u % 256u);
    // A skip past the end stops at the first short piece.
    stream.reads.clear();
    // The stream stands at 601 after the single byte above, so 399 bytes are left: a full piece of
    // 256, then 143 of the next 256 asked for.
    EXPECT_EQ(stream.ReadBytes(nullptr, 1000), 399);
    EXPECT_EQ(stream.reads, (std::vector<std::int32_t>{256, 256}));
}

TEST(byte_stream_test, SliceIsCutToTheInnerStream)
{
    std::vector<std::uint8_t> bytes = Counting(50);
    memory_stream_c inner;
    inner.Open(bytes.data(), 50, 0);
    slice_stream_c slice;
    ASSERT_EQ(slice.Open(&inner, 4, 100), 0);
    // The slice starts at 4 in a stream of 50, so 46 of the 100 bytes asked for remain.
    EXPECT_EQ(slice.Control(byte_stream_c::control_length, 0, 0), 46);
    EXPECT_EQ(slice.Seek(60), 46);
    EXPECT_EQ(slice.Seek(0), 0);
    EXPECT_EQ(slice.SeekTo(60), 46);
    EXPECT_EQ(slice.SeekTo(10), 10);
    // Slice offset 10 is inner offset 4 + 10 = 14.
    EXPECT_EQ(slice.ReadU8(), 14u);
    std::uint8_t out[64] = {};
    // Eleven of the 46 bytes lie behind the position now, which leaves 35; the last of them is
    // inner byte 49.
    EXPECT_EQ(slice.ReadBytes(out, 64), 35);
    EXPECT_EQ(out[34], 49);
    EXPECT_EQ(slice.Control(byte_stream_c::control_at_end, 0, 0), 1);
}

TEST(byte_stream_test, SliceLimitsAreNeverNegative)
{
    std::vector<std::uint8_t> bytes = Counting(50);
    memory_stream_c inner;
    inner.Open(bytes.data(), 50, 0);
    slice_stream_c slice;
    // A negative length, an offset past the end and a negative offset. Opening succeeds for each
    // of them, and the limits are cut instead.
    for (auto [offset, length] : {std::pair{10, -5}, std::pair{60, 10}, std::pair{-3, 4}})
    {
        ASSERT_EQ(slice.Open(&inner, offset, length), 0);
        const auto slice_length = slice.Control(byte_stream_c::control_length, 0, 0);
        EXPECT_GE(slice_length, 0);
        EXPECT_LE(slice_length, 50);
        std::uint8_t out[64] = {};
        // The length may be cut in more than one way, but a read must deliver exactly what the
        // slice reports. The 64-byte array is larger than the whole inner stream, so it never
        // limits the read.
        EXPECT_EQ(slice.ReadBytes(out, 64), slice_length);
    }
}

TEST(byte_stream_test, SliceOverAForwardStreamNeedsItsPosition)
{
    forward_stream_c inner(Counting(20));
    slice_stream_c slice;
    // The inner stream stands at 0 and cannot seek to 4, so the slice is refused until the caller
    // has skipped there itself.
    EXPECT_EQ(slice.Open(&inner, 4, 10), -1);
    inner.ReadBytes(nullptr, 4);
    ASSERT_EQ(slice.Open(&inner, 4, 10), 0);
    EXPECT_EQ(slice.GetMode() & byte_stream_c::mode_seekable, 0u);
    std::uint8_t out[16] = {};
    // The inner stream still has 16 bytes, but the slice stops after its 10, inner bytes 4 to 13.
    EXPECT_EQ(slice.ReadBytes(out, 16), 10);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[9], 13);
    // A growable-only or closed inner stream carries no slice.
    memory_stream_c closed;
    EXPECT_EQ(slice.Open(&closed, 0, 10), -1);
}

TEST(byte_stream_test, ControlGoesThroughInnerStreams)
{
    std::vector<std::uint8_t> bytes = Counting(30);
    memory_stream_c inner;
    inner.Open(bytes.data(), 30, 0);
    inner.ReadBytes(nullptr, 7);
    byte_stream_c outer;
    outer.SetInner(&inner, false);
    EXPECT_EQ(outer.Control(byte_stream_c::control_length, 0, 0), 30);
    EXPECT_EQ(outer.Control(byte_stream_c::control_position, 0, 0), 7);
    EXPECT_EQ(outer.Control(byte_stream_c::control_remaining, 0, 0), 23);
    EXPECT_EQ(outer.GetMode(), inner.GetMode());
    // The outer stream keeps no position of its own: a read through it moves the inner one from 7
    // to 8.
    EXPECT_EQ(outer.ReadU8(), 7u);
    EXPECT_EQ(inner.Control(byte_stream_c::control_position, 0, 0), 8);
}

TEST(byte_stream_test, BufferedReadsPeeksAndSeeks)
{
    std::vector<std::uint8_t> bytes = Counting(200);
    logging_stream_c stream;
    stream.Open(bytes.data(), 200, 0);
    ASSERT_EQ(stream.Control(byte_stream_c::control_resize_read_buffer, 0, 64), 1);
    EXPECT_EQ(stream.Control(byte_stream_c::control_read_buffer_capacity, 0, 0), 64);
    EXPECT_EQ(stream.ReadU8(), 0u);
    // Reading one byte filled the whole 64-byte buffer, so 63 bytes wait in it.
    EXPECT_EQ(stream.Control(byte_stream_c::control_buffered, 0, 0), 63);
    EXPECT_EQ(stream.PeekU32BE(), 0x01020304u);
    // A seek inside the buffer moves the read index only.
    const std::size_t raw_reads = stream.reads.size();
    EXPECT_EQ(stream.SeekTo(40), 40);
    EXPECT_EQ(stream.ReadU8(), 40u);
    EXPECT_EQ(stream.reads.size(), raw_reads);
    // Offset 150 lies outside the buffered bytes 0 to 63, so the data has to be fetched anew; 50
    // bytes are left from there.
    EXPECT_EQ(stream.SeekTo(150), 150);
    std::uint8_t out[100] = {};
    EXPECT_EQ(stream.ReadBytes(out, 100), 50);
    EXPECT_EQ(out[49], 199);
    EXPECT_EQ(stream.Control(byte_stream_c::control_read_end, 0, 0), 1);
}

// One step of a read script: read, peek, skip (a null read), seek to, or seek by n.
struct step_c
{
    // 'r' reads, 'p' peeks, 'k' skips, 's' seeks to a position and 'b' seeks by a distance.
    char kind;
    // A byte count, a position or a signed distance, depending on the kind.
    std::int32_t n;
};

// Runs a script on a stream and records every count, byte and position it gives.
std::vector<std::int32_t> RunScript(byte_stream_c& _stream, const std::vector<step_c>& _script)
{
    std::vector<std::int32_t> log;
    for (const step_c& step : _script)
    {
        // A negative distance must not become a huge vector size, hence the lower limit of 0. The
        // filler 0xEE is not among the bytes 0 to 63 used by the scripts, so a byte counted but
        // never written shows up in the log.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(step.n, 0)), 0xEE);
        std::int32_t count = 0;
        switch (step.kind)
        {
        case 'r':
            count = _stream.ReadBytes(out.data(), step.n);
            break;
        case 'p':
            count = _stream.PeekBytes(out.data(), step.n);
            break;
        case 'k':
            count = _stream.ReadBytes(nullptr, step.n);
            break;
        case 's':
            count = _stream.SeekTo(step.n);
            break;
        case 'b':
            count = _stream.SeekBy(step.n);
            break;
        }
        log.push_back(count);
        if (step.kind == 'r' || step.kind == 'p')
        {
            // Logs the delivered bytes only. The clamp keeps a wrong count from running outside
            // the vector, so that it fails in the comparison instead.
            log.insert(log.end(), out.begin(), out.begin() + std::clamp(count, 0, step.n));
        }
        // Logged after each step, so a peek that moves the stream is noticed as well.
        log.push_back(static_cast<std::int32_t>(_stream.Control(byte_stream_c::control_position, 0, 0)));
    }
    return log;
}

// Reads, peeks, skips and seeks that cross the ends of the read buffer give the bytes and positions
// of the same stream without a buffer, for buffers smaller and larger than the reads.
TEST(byte_stream_test, BufferedStreamsAgreeWithTheUnbufferedOne)
{
    const std::vector<std::uint8_t> bytes = Counting(64);
    // Has no seeks, so a forward-only stream can run it. The reads and skips reach 52 before the
    // second read of 16, which therefore gets 12 bytes; the steps after it run at the end.
    std::vector<step_c> forward = {{'r', 4}, {'r', 20}, {'p', 8},  {'r', 1}, {'r', 13}, {'p', 3},
                                   {'r', 3}, {'k', 9},  {'p', 17}, {'r', 2}, {'r', 16}, {'k', 1},
                                   {'p', 1}, {'r', 30}, {'p', 4},  {'r', 4}};
    std::vector<step_c> seeking = {{'r', 14}, {'p', 8},  {'r', 4},   {'s', 2},  {'r', 20},
                                   {'b', -5}, {'p', 6},  {'r', 7},   {'s', 40}, {'r', 3},
                                   {'b', 10}, {'r', 12}, {'s', 15},  {'p', 20}, {'r', 33},
                                   {'s', 63}, {'r', 4},  {'b', -60}, {'k', 17}, {'r', 16}};
    // A longer mixed script from a fixed sequence of pseudo-random numbers.
    std::uint32_t random = 12345;
    auto next = [&random](std::uint32_t _range)
    {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each platform.
        // The upper bits are used because the low bits of such a generator repeat quickly.
        random = random * 1103515245u + 12345u;
        return static_cast<std::int32_t>((random >> 16) % _range);
    };
    for (int i = 0; i < 200; ++i)
    {
        const char kinds[] = {'r', 'p', 'k', 's', 'b'};
        const char kind = kinds[next(5)];
        // Seek targets run from 0 to 69, a little past the 64 bytes; distances run from -20 to 20
        // and counts from 1 to 25.
        seeking.push_back({kind, kind == 's' ? next(70) : (kind == 'b' ? next(41) - 20 : next(25) + 1)});
        if (kind != 's' && kind != 'b')
        {
            // Draws a count of its own from the same sequence, so adding or removing a draw
            // changes all later steps of both scripts.
            forward.push_back({kind, next(25) + 1});
        }
    }

    memory_stream_c reference;
    // Open takes a pointer to non-const bytes. The cast goes with flags of 0, which leave the
    // stream unwritable.
    reference.Open(const_cast<std::uint8_t*>(bytes.data()), 64, 0);
    const std::vector<std::int32_t> expected_seeking = RunScript(reference, seeking);
    // From a single byte, through sizes around 8 and 16, to the whole source and beyond it.
    for (std::int32_t size : {1, 4, 8, 9, 16, 17, 31, 64, 100})
    {
        memory_stream_c memory;
        memory.Open(const_cast<std::uint8_t*>(bytes.data()), 64, 0);
        ASSERT_EQ(memory.Control(byte_stream_c::control_resize_read_buffer, 0, size), 1);
        EXPECT_EQ(RunScript(memory, seeking), expected_seeking) << "seekable, buffer of " << size;

        // A stream that cannot seek peeks through its buffer, so no further than the buffer holds.
        std::vector<step_c> script = forward;
        for (step_c& step : script)
        {
            // The peeks differ with the buffer size, so the expected log has to be made again for
            // each size, with the same shortened script.
            step.n = step.kind == 'p' ? std::min(step.n, size) : step.n;
        }
        forward_stream_c forward_reference(bytes);
        const std::vector<std::int32_t> expected_forward = RunScript(forward_reference, script);
        forward_stream_c source(bytes);
        ASSERT_EQ(source.Control(byte_stream_c::control_resize_read_buffer, 0, size), 1);
        EXPECT_EQ(RunScript(source, script), expected_forward) << "forward only, buffer of " << size;
    }

    // The two cases first seen wrong, on a 16-byte buffer.
    memory_stream_c memory;
    memory.Open(const_cast<std::uint8_t*>(bytes.data()), 64, 0);
    ASSERT_EQ(memory.Control(byte_stream_c::control_resize_read_buffer, 0, 16), 1);
    std::uint8_t out[20] = {};
    ASSERT_EQ(memory.ReadBytes(out, 4), 4);
    // A 16-byte buffer filled from 0 ends inside this read of bytes 4 to 23, so the data must be
    // joined from two fills without a gap.
    ASSERT_EQ(memory.ReadBytes(out, 20), 20);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 20),
              std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 24));
    memory.SeekTo(0);
    ASSERT_EQ(memory.ReadBytes(out, 14), 14);
    // The same border for a peek: bytes 14 to 21 lie on both sides of offset 16.
    ASSERT_EQ(memory.PeekBytes(out, 8), 8);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8),
              std::vector<std::uint8_t>(bytes.begin() + 14, bytes.begin() + 22));
}

TEST(byte_stream_test, BitsRoundTripThroughAGrowableStream)
{
    // One byte from malloc, opened with length 0: the writes below need three, so the stream has
    // to grow the block. The test does not free it or use this pointer after Open.
    auto* memory = static_cast<std::uint8_t*>(std::malloc(1));
    memory_stream_c stream;
    stream.Open(memory, 0, memory_stream_c::open_writable | memory_stream_c::open_owned);
    stream.SetGrowable(16);
    stream.WriteBits(0x5, 3);
    stream.WriteBits(0x1234, 13);
    stream.WriteBits(0x1, 1);
    // 3 + 13 + 1 bits make 17, one more than two bytes hold; the flush writes out the part-filled
    // third byte.
    stream.FlushBits();
    EXPECT_EQ(stream.Control(byte_stream_c::control_length, 0, 0), 3);
    EXPECT_EQ(stream.Control(memory_stream_c::control_changed, 0, 0), 1);
    stream.SeekTo(0);
    EXPECT_EQ(stream.ReadBits(3), 0x5u);
    EXPECT_EQ(stream.ReadBits(13), 0x1234u);
    EXPECT_EQ(stream.ReadBits(1), 0x1u);
    // Drops the seven unused bits of the third byte, so that the position ends on a byte border.
    stream.AlignBits();
    EXPECT_EQ(stream.Control(byte_stream_c::control_position, 0, 0), 3);
}

TEST(byte_stream_test, FillBytePadsShortReads)
{
    std::vector<std::uint8_t> bytes = Counting(4);
    memory_stream_c stream;
    stream.Open(bytes.data(), 4, 0);
    // The -1 is no failure here: the padding below shows that the fill byte was taken.
    EXPECT_EQ(stream.Control(byte_stream_c::control_set_fill_byte, 0, 0xAA), -1);
    std::uint8_t out[6] = {};
    // The count covers the real bytes only; the two padded ones are written but not counted.
    EXPECT_EQ(stream.ReadBytes(out, 6), 4);
    EXPECT_EQ(out[3], 3);
    EXPECT_EQ(out[4], 0xAA);
    EXPECT_EQ(out[5], 0xAA);
}
} // namespace
