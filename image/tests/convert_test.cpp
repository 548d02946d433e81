/*
 * Checks ConvertPixels byte for byte against fixed tables. SourcePixels gives the same two pixels
 * in five formats and the conversions table holds the result for each ordered pair, so a test
 * builds its input from the first and compares the output with the second. Both must change
 * together, because the expected bytes are written out and not computed. Destinations are filled
 * with kGuard beforehand, and the bytes outside the picture are compared as well, so a stray write
 * fails the test just as a wrong channel does.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace
{

using bytes_t = std::vector<std::uint8_t>;

// Two pixels in every format: (R 10, G 20, B 30, A 40) and (R 255, G 128, B 1, A 255); grey 200 and 7.
bytes_t SourcePixels(format_e _format)
{
    // Any other value gives an empty vector, so a new format needs its own case here before a
    // table row can use it.
    switch (_format)
    {
    case FORMAT_GREY:
        return {200, 7};
    case FORMAT_RGB:
        return {10, 20, 30, 255, 128, 1};
    case FORMAT_BGR:
        return {30, 20, 10, 1, 128, 255};
    case FORMAT_RGBA:
        return {10, 20, 30, 40, 255, 128, 1, 255};
    case FORMAT_BGRA:
        return {30, 20, 10, 40, 1, 128, 255, 255};
    default:
        return {};
    }
}

// The expected bytes cover the two pixels of SourcePixels without padding. A source without alpha
// yields alpha 0, not 255: RGB to RGBA turns 10, 20, 30 into 10, 20, 30, 0. A source with alpha
// keeps it when the target has one, and drops it otherwise.
struct conversion_s
{
    format_e from;
    format_e to;
    bytes_t expected;
};

// Every ordered pair of different formats. Greys: (10, 20, 30) -> 18, (255, 128, 1) -> 152.
const conversion_s conversions[] = {
    {FORMAT_GREY, FORMAT_RGB, {200, 200, 200, 7, 7, 7}},
    {FORMAT_GREY, FORMAT_BGR, {200, 200, 200, 7, 7, 7}},
    {FORMAT_GREY, FORMAT_RGBA, {200, 200, 200, 0, 7, 7, 7, 0}},
    {FORMAT_GREY, FORMAT_BGRA, {200, 200, 200, 0, 7, 7, 7, 0}},
    {FORMAT_RGB, FORMAT_GREY, {18, 152}},
    {FORMAT_RGB, FORMAT_BGR, {30, 20, 10, 1, 128, 255}},
    {FORMAT_RGB, FORMAT_RGBA, {10, 20, 30, 0, 255, 128, 1, 0}},
    {FORMAT_RGB, FORMAT_BGRA, {30, 20, 10, 0, 1, 128, 255, 0}},
    {FORMAT_BGR, FORMAT_GREY, {18, 152}},
    {FORMAT_BGR, FORMAT_RGB, {10, 20, 30, 255, 128, 1}},
    {FORMAT_BGR, FORMAT_RGBA, {10, 20, 30, 0, 255, 128, 1, 0}},
    {FORMAT_BGR, FORMAT_BGRA, {30, 20, 10, 0, 1, 128, 255, 0}},
    {FORMAT_RGBA, FORMAT_GREY, {18, 152}},
    {FORMAT_RGBA, FORMAT_RGB, {10, 20, 30, 255, 128, 1}},
    {FORMAT_RGBA, FORMAT_BGR, {30, 20, 10, 1, 128, 255}},
    {FORMAT_RGBA, FORMAT_BGRA, {30, 20, 10, 40, 1, 128, 255, 255}},
    {FORMAT_BGRA, FORMAT_GREY, {18, 152}},
    {FORMAT_BGRA, FORMAT_RGB, {10, 20, 30, 255, 128, 1}},
    {FORMAT_BGRA, FORMAT_BGR, {30, 20, 10, 1, 128, 255}},
    {FORMAT_BGRA, FORMAT_RGBA, {10, 20, 30, 40, 255, 128, 1, 255}},
};

// This value occurs in no source or expected row, so a guard byte that was overwritten with
// picture data can't pass as untouched.
constexpr std::uint8_t kGuard = 0xEE;

} // namespace

TEST(ConvertPixels, EveryFormatPair)
{
    for (const conversion_s& row : conversions)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        const bytes_t source = SourcePixels(row.from);
        // Four extra bytes follow the two pixels, room for one whole pixel of the widest format,
        // so an overrun lands inside the vector and is seen by the second check.
        bytes_t destination(row.expected.size() + 4, kGuard);
        ConvertPixels(destination.data(), 0, row.to, source.data(), 0, row.from, 2, 1);
        EXPECT_EQ(bytes_t(destination.begin(), destination.begin() + row.expected.size()), row.expected);
        EXPECT_EQ(bytes_t(destination.end() - 4, destination.end()), bytes_t(4, kGuard));
    }
}

TEST(ConvertPixels, PaddedBlocksOnBothSides)
{
    // Each pair again, as two rows: the source with one pixel of padding, the destination with two.
    // The padding bytes must be skipped on both sides and left untouched in the destination.
    for (const conversion_s& row : conversions)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        const int source_bpp = BytesPerPixel(row.from);
        const int destination_bpp = BytesPerPixel(row.to);
        const bytes_t pixels = SourcePixels(row.from);
        bytes_t source;
        // Padding follows each row, the last one included. An RGB source thus has two rows of 6
        // picture bytes and 3 bytes of 0x55, a value found in no expected row, so padding read as
        // a pixel shows up.
        for (int y = 0; y < 2; ++y)
        {
            source.insert(source.end(), pixels.begin(), pixels.end());
            source.insert(source.end(), static_cast<std::size_t>(source_bpp), 0x55);
        }
        // Each destination row is two pixels plus two of padding, hence 4 pixels times 2 rows: 8
        // bytes for grey, 32 for BGRA.
        bytes_t destination(static_cast<std::size_t>(destination_bpp * 4 * 2), kGuard);
        // Paddings are counted in pixels of their own side's format, not in bytes. For RGB to BGRA
        // the source skips 3 bytes after a row and the destination 8.
        ConvertPixels(destination.data(), 2, row.to, source.data(), 1, row.from, 2, 2);
        bytes_t expected;
        for (int y = 0; y < 2; ++y)
        {
            expected.insert(expected.end(), row.expected.begin(), row.expected.end());
            expected.insert(expected.end(), static_cast<std::size_t>(destination_bpp * 2), kGuard);
        }
        EXPECT_EQ(destination, expected);
    }
}

// Source and destination are the same block. With equal pixel sizes and equal padding each pixel
// is written over the bytes it was read from, so red must be held before blue is stored over it,
// or one of them is lost.
TEST(ConvertPixels, InPlaceBetweenEqualPixelSizes)
{
    struct row_s
    {
        format_e from;
        format_e to;
    };
    // These are the four ordered pairs of different formats that share a pixel size; the others
    // would move pixels to new offsets.
    const row_s rows[] = {{FORMAT_RGB, FORMAT_BGR},
                          {FORMAT_BGR, FORMAT_RGB},
                          {FORMAT_RGBA, FORMAT_BGRA},
                          {FORMAT_BGRA, FORMAT_RGBA}};
    for (const row_s& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        const int bpp = BytesPerPixel(row.from);
        const bytes_t pixels = SourcePixels(row.from);
        bytes_t block;
        for (int y = 0; y < 2; ++y)
        {
            block.insert(block.end(), pixels.begin(), pixels.end());
            block.insert(block.end(), static_cast<std::size_t>(bpp), kGuard);
        }
        ConvertPixels(block.data(), 1, row.to, block.data(), 1, row.from, 2, 2);
        // The target's own source row serves as the expected result, since these pairs only swap
        // red and blue and lose nothing: 10, 20, 30, 40 becomes 30, 20, 10, 40.
        const bytes_t converted = SourcePixels(row.to);
        bytes_t expected;
        for (int y = 0; y < 2; ++y)
        {
            expected.insert(expected.end(), converted.begin(), converted.end());
            expected.insert(expected.end(), static_cast<std::size_t>(bpp), kGuard);
        }
        EXPECT_EQ(block, expected);
    }
}

TEST(ConvertPixels, GreyWeights)
{
    struct row_s
    {
        std::uint8_t r, g, b;
        std::uint8_t grey;
    };
    // The greys fit weights of 30, 59 and 11 percent with the fraction dropped once, after adding:
    // 16, 32, 48 gives 4.80 + 18.88 + 5.28 = 28.96, so 28. Dropping it per channel would make
    // white 76 + 150 + 28 = 254 instead of 255.
    const row_s rows[] = {{255, 255, 255, 255}, {255, 0, 0, 76},  {0, 255, 0, 150}, {0, 0, 255, 28},
                          {0, 0, 0, 0},         {10, 20, 30, 18}, {16, 32, 48, 28}, {255, 128, 1, 152}};
    for (const row_s& row : rows)
    {
        const std::uint8_t rgb[3] = {row.r, row.g, row.b};
        std::uint8_t grey = 0;
        ConvertPixels(&grey, 0, FORMAT_GREY, rgb, 0, FORMAT_RGB, 1, 1);
        EXPECT_EQ(grey, row.grey) << int(row.r) << "," << int(row.g) << "," << int(row.b);
    }
}

TEST(ConvertPixels, WritesNothingWhenNotApplicable)
{
    const bytes_t source = SourcePixels(FORMAT_RGBA);
    struct row_s
    {
        const char* what;
        int destination_padding;
        format_e destination_format;
        const std::uint8_t* source;
        int source_padding;
        format_e source_format;
        int width;
        int height;
    };
    // Each row spoils one argument of a call that would otherwise convert, so a failure points at
    // one precondition. The formats 0 and 6 lie just outside the five valid ones.
    const row_s rows[] = {
        {"same format", 0, FORMAT_RGBA, source.data(), 0, FORMAT_RGBA, 2, 1},
        {"no source block", 0, FORMAT_BGRA, nullptr, 0, FORMAT_RGBA, 2, 1},
        {"no width", 0, FORMAT_BGRA, source.data(), 0, FORMAT_RGBA, 0, 1},
        {"no height", 0, FORMAT_BGRA, source.data(), 0, FORMAT_RGBA, 2, 0},
        {"negative source padding", 0, FORMAT_BGRA, source.data(), -1, FORMAT_RGBA, 2, 1},
        {"negative destination padding", -1, FORMAT_BGRA, source.data(), 0, FORMAT_RGBA, 2, 1},
        {"source format 0", 0, FORMAT_BGRA, source.data(), 0, FORMAT_NONE, 2, 1},
        {"destination format 0", 0, FORMAT_NONE, source.data(), 0, FORMAT_RGBA, 2, 1},
        {"source format 6", 0, FORMAT_BGRA, source.data(), 0, static_cast<format_e>(6), 2, 1},
        {"destination format 6", 0, static_cast<format_e>(6), source.data(), 0, FORMAT_RGBA, 2, 1},
    };
    for (const row_s& row : rows)
    {
        // A 2 x 1 BGRA result needs 8 bytes; the buffer has twice that, and all 16 must stay as
        // they were.
        bytes_t destination(16, kGuard);
        ConvertPixels(destination.data(), row.destination_padding, row.destination_format, row.source,
                      row.source_padding, row.source_format, row.width, row.height);
        EXPECT_EQ(destination, bytes_t(16, kGuard)) << row.what;
    }
    ConvertPixels(nullptr, 0, FORMAT_BGRA, source.data(), 0, FORMAT_RGBA, 2, 1); // must not crash
}
