// The BMP reader on hand-built bitmaps of every layout it accepts, and the writer's layout and
// round trips.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "image/codecs.h"
#include "image/image.h"
#include "image/tests/codec_test_support.h"

namespace
{

using codec_test::bmp_builder_s;
using codec_test::bytes_t;
using codec_test::DirectBmp;
using codec_test::palette_t;
using codec_test::Rows;

// The builder of a palette bitmap.
bmp_builder_s PaletteBmp(int _width, int _height, int _bits, const palette_t& _palette, bytes_t _data)
{
    // The colour count follows the palette, so an empty palette stores 0, which BMP readers take
    // as the full 2^bits entries. The ramp case for 4-bit pixels relies on that: 16 entries are
    // implied, but the file has none before its data.
    bmp_builder_s bmp;
    bmp.width = _width;
    bmp.height = _height;
    bmp.bit_count = static_cast<std::uint16_t>(_bits);
    bmp.colours_used = static_cast<std::uint32_t>(_palette.size());
    bmp.palette = _palette;
    bmp.data = std::move(_data);
    return bmp;
}

// Turns a bitmap into a bit-field one. The masks go either in _extra, written after a 40-byte
// header, or in _header, inside a longer header whose size must leave room for them; callers fill
// one list and leave the other empty. The builder is taken by value, so the change stays in the
// returned copy and calls can be nested around DirectBmp.
bmp_builder_s WithMasks(bmp_builder_s _bmp, std::vector<std::uint32_t> _extra,
                        std::vector<std::uint32_t> _header, std::uint32_t _header_size)
{
    _bmp.compression = 3;
    _bmp.extra_masks = std::move(_extra);
    _bmp.header_masks = std::move(_header);
    _bmp.header_size = _header_size;
    return _bmp;
}

// Overrides only the size field of the file header; the bytes that follow stay as they are, so the
// field can disagree with the real length.
bmp_builder_s WithFileSize(bmp_builder_s _bmp, std::uint32_t _file_size)
{
    _bmp.file_size = _file_size;
    return _bmp;
}

// Must wrap PaletteBmp, which sets the count from the palette itself. The stored palette is left
// alone, so the header can claim more entries than the file holds.
bmp_builder_s WithColoursUsed(bmp_builder_s _bmp, std::uint32_t _used)
{
    _bmp.colours_used = _used;
    return _bmp;
}

// The outcome of one load. An empty error means success, so tests check it before they look at the
// image.
struct load_result_s
{
    std::string error;
    image_c image;
};

// Fills the image through the reference captured by the lambda while the call itself yields the
// error text, so both the message and the state of the image are available after a failure.
load_result_s LoadBmpBytes(const bytes_t& _bytes, format_e _format)
{
    load_result_s result;
    result.error = codec_test::LoadBytes(_bytes, [&](const ifs_file_c& _file)
                                         { LoadBmp(result.image, _file, _format); });
    return result;
}

// Entries are in file order: blue, green, red, reserved. The reserved bytes differ from entry to
// entry, so a case that asks for alpha shows whether that byte was carried over, and the unequal
// channels keep the palette from counting as grey.
const palette_t colour_palette = {{10, 20, 30, 40}, {200, 100, 50, 60}, {0, 0, 255, 0}, {7, 7, 7, 7}};
// Every entry has three equal channels, which lets the reader choose a one-byte grey image. The
// value 90 at index 1 is neither the index nor a ramp step, so a reader that skips the palette
// lookup is caught.
const palette_t grey_palette = {{0, 0, 0, 0}, {90, 90, 90, 0}, {255, 255, 255, 0}};

// One bitmap, the format asked for and the image that must come out. The wish and the resulting
// format are separate because the reader may decline a wish: a grey wish on a colour palette gives
// BGR.
struct layout_case_s
{
    const char* name;
    bmp_builder_s bmp;
    format_e wish;
    format_e format;
    int width;
    // Positive even for a top-down bitmap, whose header stores the height as a negative number.
    int height;
    bytes_t pixels; // top row first, no padding
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const layout_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

// Holds no state; it only ties the table of cases to the test body below.
class BmpLayoutTest : public ::testing::TestWithParam<layout_case_s>
{
};

TEST_P(BmpLayoutTest, DecodesPixels)
{
    const layout_case_s& test = GetParam();
    const load_result_s result = LoadBmpBytes(test.bmp.Build(), test.wish);
    // Stops here on a failed load, since the checks below would then only repeat the failure on an
    // image without the expected pixels.
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.image.GetFormat(), test.format);
    EXPECT_EQ(result.image.GetWidth(), test.width);
    EXPECT_EQ(result.image.GetHeight(), test.height);
    // Rows in the file are padded to a multiple of four bytes; this checks that the padding does
    // not carry over into the loaded image.
    EXPECT_EQ(result.image.GetPadding(), 0);
    EXPECT_EQ(codec_test::PixelBytes(result.image), test.pixels);
}

// Twelve different values, so a swapped row, pixel or channel changes the result. The bottom-up
// and top-down cases share these bytes and differ only in the sign of the height.
const bytes_t rows_24 = Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});

// To trace a case, take pal4_three_wide: the first file row 0x01 0x20 holds indices 0, 1, 2 and
// becomes the bottom row, while 0x32 0x10 holds 3, 2, 1 and becomes the top one, so the expected
// bytes begin with entry 3, or 7, 7, 7. The last nibble of each row is filler. Where the file has
// no alpha mask and no palette, a wish with alpha gives 0, not 255. The names become part of the
// test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpLayoutTest,
    ::testing::Values(
        // Rows of 6 pixel bytes and 2 pad bytes; the last file row is the top image row.
        layout_case_s{"bgr24_bottom_up",
                      DirectBmp(2, 2, 24, rows_24),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      2,
                      2,
                      {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        layout_case_s{"bgr24_top_down",
                      DirectBmp(2, -2, 24, rows_24),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      2,
                      2,
                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        layout_case_s{"bgr24_grey_wish_stays_bgr",
                      DirectBmp(2, 2, 24, rows_24),
                      FORMAT_GREY,
                      FORMAT_BGR,
                      2,
                      2,
                      {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        // 9 pixels of 1 bit: 1 0 1 1 0 0 0 1 | 1, the first pixel in the top bit.
        layout_case_s{"pal1_nine_wide",
                      PaletteBmp(9, 1, 1, {colour_palette[0], colour_palette[1]}, Rows({{0xB1, 0x80}})),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      9,
                      1,
                      {200, 100, 50, 10, 20, 30, 200, 100, 50,  200, 100, 50,  10, 20,
                       30,  10,  20, 30, 10, 20, 30,  200, 100, 50,  200, 100, 50}},
        // 4-bit pixels, high nibble first, two rows bottom-up.
        layout_case_s{"pal4_three_wide",
                      PaletteBmp(3, 2, 4, colour_palette, Rows({{0x01, 0x20}, {0x32, 0x10}})),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      3,
                      2,
                      {7, 7, 7, 0, 0, 255, 200, 100, 50, 10, 20, 30, 200, 100, 50, 0, 0, 255}},
        layout_case_s{"pal8_grey_palette_gives_grey",
                      PaletteBmp(3, 1, 8, grey_palette, Rows({{2, 0, 1}})),
                      FORMAT_NONE,
                      FORMAT_GREY,
                      3,
                      1,
                      {255, 0, 90}},
        layout_case_s{"pal8_grey_palette_wish_bgr",
                      PaletteBmp(2, 1, 8, grey_palette, Rows({{2, 1}})),
                      FORMAT_BGR,
                      FORMAT_BGR,
                      2,
                      1,
                      {255, 255, 255, 90, 90, 90}},
        layout_case_s{"pal8_colour_palette_wish_grey_gives_bgr",
                      PaletteBmp(2, 1, 8, colour_palette, Rows({{0, 2}})),
                      FORMAT_GREY,
                      FORMAT_BGR,
                      2,
                      1,
                      {10, 20, 30, 0, 0, 255}},
        layout_case_s{"pal8_wish_rgb",
                      PaletteBmp(2, 1, 8, colour_palette, Rows({{0, 1}})),
                      FORMAT_RGB,
                      FORMAT_RGB,
                      2,
                      1,
                      {30, 20, 10, 50, 100, 200}},
        // The palette's reserved byte becomes the alpha channel.
        layout_case_s{"pal8_wish_rgba",
                      PaletteBmp(2, 1, 8, colour_palette, Rows({{0, 1}})),
                      FORMAT_RGBA,
                      FORMAT_RGBA,
                      2,
                      1,
                      {30, 20, 10, 40, 50, 100, 200, 60}},
        layout_case_s{"pal8_wish_bgra",
                      PaletteBmp(2, 1, 8, colour_palette, Rows({{0, 1}})),
                      FORMAT_BGRA,
                      FORMAT_BGRA,
                      2,
                      1,
                      {10, 20, 30, 40, 200, 100, 50, 60}},
        layout_case_s{"pal8_grey_palette_wish_grey",
                      PaletteBmp(1, 1, 8, grey_palette, Rows({{1}})),
                      FORMAT_GREY,
                      FORMAT_GREY,
                      1,
                      1,
                      {90}},
        // An index past the entries the file gives is black, not a read past the palette.
        layout_case_s{"pal8_index_past_palette",
                      PaletteBmp(2, 1, 8, {colour_palette[0], colour_palette[1]}, Rows({{1, 200}})),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      2,
                      1,
                      {200, 100, 50, 0, 0, 0}},
        // No room for the palette before the data: a grey ramp 0, 17, 34, ... 255.
        layout_case_s{"pal4_ramp_without_palette",
                      PaletteBmp(4, 1, 4, {}, Rows({{0x01, 0x2F}})),
                      FORMAT_NONE,
                      FORMAT_GREY,
                      4,
                      1,
                      {0, 17, 34, 255}},
        // A colour count larger than the file holds also falls back to the ramp.
        layout_case_s{"pal8_colour_count_past_data",
                      WithColoursUsed(PaletteBmp(2, 1, 8, colour_palette, Rows({{200, 3}})), 0xFFFFFFFF),
                      FORMAT_NONE,
                      FORMAT_GREY,
                      2,
                      1,
                      {200, 3}},
        // 5-5-5: 0x7FFF is white, 0x0001 is blue 8, 0x7C00 pure red.
        layout_case_s{"rgb16_555",
                      DirectBmp(3, 1, 16, Rows({{0xFF, 0x7F, 0x01, 0x00, 0x00, 0x7C}})),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      3,
                      1,
                      {255, 255, 255, 8, 0, 0, 0, 0, 255}},
        layout_case_s{"rgb16_555_wish_rgba_alpha_0",
                      DirectBmp(1, 1, 16, Rows({{0xE0, 0x03}})),
                      FORMAT_RGBA,
                      FORMAT_RGBA,
                      1,
                      1,
                      {0, 255, 0, 0}},
        // 5-6-5 bit fields after a 40-byte header; green 1 of 63 stretches to 4.
        layout_case_s{"rgb16_565_bitfields",
                      WithMasks(DirectBmp(3, 1, 16, Rows({{0xFF, 0xFF, 0xE0, 0x07, 0x20, 0x00}})),
                                {0xF800, 0x07E0, 0x001F}, {}, 40),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      3,
                      1,
                      {255, 255, 255, 0, 255, 0, 0, 4, 0}},
        // All eight bits of each channel survive: blue 0x01 stays 1, green 0xFE stays 254.
        layout_case_s{"rgb32_keeps_low_bits",
                      DirectBmp(2, 1, 32, Rows({{0x01, 0xFE, 0x80, 0x55, 0, 0, 0xFF, 9}})),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      2,
                      1,
                      {0x01, 0xFE, 0x80, 0, 0, 0xFF}},
        layout_case_s{"rgb32_wish_bgra_alpha_0",
                      DirectBmp(1, 1, 32, Rows({{1, 2, 3, 4}})),
                      FORMAT_BGRA,
                      FORMAT_BGRA,
                      1,
                      1,
                      {1, 2, 3, 0}},
        layout_case_s{"rgb32_bitfields_with_alpha",
                      WithMasks(DirectBmp(2, 1, 32, Rows({{1, 2, 3, 4, 0xFE, 0xFF, 0, 0x80}})), {},
                                {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 56),
                      FORMAT_NONE,
                      FORMAT_BGRA,
                      2,
                      1,
                      {1, 2, 3, 4, 0xFE, 0xFF, 0, 0x80}},
        layout_case_s{"rgb32_bitfields_wish_rgba",
                      WithMasks(DirectBmp(1, 1, 32, Rows({{1, 2, 3, 4}})), {},
                                {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 108),
                      FORMAT_RGBA,
                      FORMAT_RGBA,
                      1,
                      1,
                      {3, 2, 1, 4}},
        layout_case_s{"rgb32_bitfields_without_alpha",
                      WithMasks(DirectBmp(1, 1, 32, Rows({{1, 2, 3, 4}})),
                                {0x00FF0000, 0x0000FF00, 0x000000FF}, {}, 40),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      1,
                      1,
                      {1, 2, 3}},
        // A file-size field of 0 (some writers store it): the data runs to the end of the file.
        layout_case_s{"file_size_zero",
                      WithFileSize(DirectBmp(2, 2, 24, rows_24), 0),
                      FORMAT_NONE,
                      FORMAT_BGR,
                      2,
                      2,
                      {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}}),
    [](const ::testing::TestParamInfo<layout_case_s>& _info) { return std::string(_info.param.name); });

// RLE streams on a palette whose entry 0 marks the pixels the stream never sets.
struct rle_case_s
{
    const char* name;
    // 8 or 4; it decides both the palette size and the compression code put in the header.
    int bits;
    int width;
    int height;
    // Goes into the file as the pixel data unchanged. Any pad bytes of absolute runs have to be
    // written out here.
    bytes_t stream;
    std::vector<std::uint8_t> indices; // top row first
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const rle_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

class BmpRleTest : public ::testing::TestWithParam<rle_case_s>
{
};

// Entry i of the palette is i, 100 + i, 7, so the expected pixels can be computed from the indices
// alone: index 5 must come out as 5, 105, 7.
TEST_P(BmpRleTest, PaintsRuns)
{
    const rle_case_s& test = GetParam();
    palette_t palette;
    // The palette is filled completely, with 256 or 16 entries, so every index a stream can hold
    // has a colour of its own. The green value wraps above index 155, but blue still tells the
    // entries apart.
    for (int i = 0; i < (1 << test.bits); ++i)
    {
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(100 + i), 7, 0});
    }
    bmp_builder_s bmp = PaletteBmp(test.width, test.height, test.bits, palette, test.stream);
    // Compression 1 is RLE with 8-bit indices, 2 is RLE with 4-bit indices.
    bmp.compression = test.bits == 8 ? 1 : 2;
    const load_result_s result = LoadBmpBytes(bmp.Build(), FORMAT_NONE);
    ASSERT_EQ(result.error, "");
    // Blue and green differ in every entry, so the palette is not grey and three bytes per pixel
    // are expected below.
    ASSERT_EQ(result.image.GetFormat(), FORMAT_BGR);
    bytes_t expected;
    for (std::uint8_t index : test.indices)
    {
        expected.insert(expected.end(), {index, static_cast<std::uint8_t>(100 + index), 7});
    }
    EXPECT_EQ(codec_test::PixelBytes(result.image), expected);
}

// Streams paint from the bottom row upwards while the indices list the top row first. In
// rle8_absolute_eol_delta, 9, 8, 7 land in the bottom row, 00 00 moves to the start of the top
// row, the delta 02 00 moves two columns right, and 01 06 paints a 6 in column 2, giving 0, 0, 6,
// 0 above 9, 8, 7, 0. Several streams end without the 00 01 code and must still load without an
// error.
INSTANTIATE_TEST_SUITE_P(
    Streams, BmpRleTest,
    ::testing::Values(
        // Three pixels of index 5 in the bottom row, the rest entry 0.
        rle_case_s{
            "rle8_run_then_end", 8, 4, 2, {0x03, 0x05, 0x00, 0x00, 0x00, 0x01}, {0, 0, 0, 0, 5, 5, 5, 0}},
        // An absolute run of 3 bytes has one pad byte; end of line, then a delta 2 to the right.
        rle_case_s{"rle8_absolute_eol_delta",
                   8,
                   4,
                   2,
                   {0x00, 0x03, 9, 8, 7, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01, 0x06, 0x00, 0x01},
                   {0, 0, 6, 0, 9, 8, 7, 0}},
        // A delta moves right and up.
        rle_case_s{"rle8_delta_moves_up", 8, 2, 2, {0x00, 0x02, 0x01, 0x01, 0x01, 0x05}, {0, 5, 0, 0}},
        // A run past the row end is dropped and the position stays.
        rle_case_s{"rle8_run_past_row_dropped", 8, 4, 1, {0x05, 0x07, 0x02, 0x03}, {3, 3, 0, 0}},
        // An absolute run past the row end is skipped with its pad byte.
        rle_case_s{
            "rle8_absolute_past_row_skipped", 8, 2, 1, {0x00, 0x03, 9, 9, 9, 0x00, 0x01, 0x04}, {4, 0}},
        // Lines past the top of the image draw nothing.
        rle_case_s{"rle8_lines_past_height",
                   8,
                   2,
                   1,
                   {0x00, 0x00, 0x02, 0x03, 0x00, 0x02, 0x00, 0x09, 0x01, 0x05},
                   {0, 0}},
        // The end-of-bitmap code stops decoding.
        rle_case_s{"rle8_end_of_bitmap_stops", 8, 3, 1, {0x01, 0x02, 0x00, 0x01, 0x02, 0x03}, {2, 0, 0}},
        // A stream that ends inside an absolute run supplies index 0.
        rle_case_s{"rle8_absolute_cut_short", 8, 4, 1, {0x00, 0x04, 0x09}, {9, 0, 0, 0}},
        // A delta cut short stops decoding.
        rle_case_s{"rle8_delta_cut_short", 8, 3, 1, {0x01, 0x02, 0x00, 0x02, 0x01}, {2, 0, 0}},
        // Encoded RLE4 runs alternate the two nibbles, high first.
        rle_case_s{"rle4_encoded_alternates", 4, 5, 1, {0x05, 0x1A}, {1, 10, 1, 10, 1}},
        // 3 pixels take 2 bytes and no pad; 5 pixels take 3 bytes and a pad byte.
        rle_case_s{"rle4_absolute_runs",
                   4,
                   9,
                   1,
                   {0x00, 0x03, 0x12, 0x30, 0x00, 0x05, 0x45, 0x67, 0x80, 0x00, 0x01, 0xF0},
                   {1, 2, 3, 4, 5, 6, 7, 8, 15}},
        rle_case_s{"rle4_two_lines", 4, 2, 2, {0x02, 0x12, 0x00, 0x00, 0x01, 0x30}, {3, 0, 1, 2}}),
    [](const ::testing::TestParamInfo<rle_case_s>& _info) { return std::string(_info.param.name); });

// The stream paints one pixel with index 1 and then ends the bitmap, so the second pixel comes
// from the fill. Expecting 1, 2, 3, 4 there shows that the fill takes all four bytes of entry 0,
// the reserved one included, rather than plain zeros.
TEST(BmpReadTest, RleFillUsesPaletteEntryZeroWithItsReservedByteAsAlpha)
{
    bmp_builder_s bmp = PaletteBmp(2, 1, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0x01, 0x01, 0x00, 0x01});
    bmp.compression = 1;
    const load_result_s result = LoadBmpBytes(bmp.Build(), FORMAT_BGRA);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(codec_test::PixelBytes(result.image), (bytes_t{5, 6, 7, 8, 1, 2, 3, 4}));
}

// Three filler bytes stand before the bitmap. The data offset in its header counts from the 'B',
// so a reader that applied it from the start of the file would fetch pixels three bytes too early.
TEST(BmpReadTest, ReadsAtTheFilesReadPosition)
{
    bytes_t bytes = {0xAA, 0xBB, 0xCC};
    const bytes_t bmp = DirectBmp(2, 2, 24, rows_24).Build();
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    image_c image;
    const std::string error = codec_test::LoadBytes(bytes,
                                                    [&](const ifs_file_c& _file)
                                                    {
                                                        // The callback receives a const reference, but the
                                                        // read position has to be moved before the load
                                                        // starts.
                                                        ifs_file_c& file = const_cast<ifs_file_c&>(_file);
                                                        file.Seek(3, 0);
                                                        LoadBmp(image, file, FORMAT_NONE);
                                                    });
    ASSERT_EQ(error, "");
    EXPECT_EQ(codec_test::PixelBytes(image), (bytes_t{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

// The image owns 4 x 4 pixels before the load, so stale contents would be noticed. After the error
// it must be empty, with width 0 and no format, and not keep the old picture.
TEST(BmpReadTest, FailedLoadReleasesThePreviousPixels)
{
    load_result_s result;
    result.image.Create(4, 4, FORMAT_BGR);
    // The signature is right and the header stops after four bytes, so the failure is the end of
    // the file and not a wrong file type.
    result.error = codec_test::LoadBytes(bytes_t{'B', 'M', 0, 0}, [&](const ifs_file_c& _file)
                                         { LoadBmp(result.image, _file, FORMAT_NONE); });
    EXPECT_EQ(result.error, "Unexpected end of file!");
    EXPECT_FALSE(result.image.IsValid());
    EXPECT_EQ(result.image.GetWidth(), 0);
    EXPECT_EQ(result.image.GetFormat(), FORMAT_NONE);
}

// Catches the exception itself, because the helper used elsewhere hands back only the message and
// the file name would be lost.
TEST(BmpReadTest, ErrorCarriesTheFileName)
{
    // The file below is opened by name alone, so this object must exist and hold the entry before
    // that line, and it outlives the file because it is declared first.
    memory_file_system_c files;
    files.Add("broken.bmp", bytes_t{'B', 'M'});
    const ifs_file_c file("broken.bmp");
    image_c image;
    try
    {
        LoadBmp(image, file, FORMAT_NONE);
        // Reached only if the load returns normally. The failure is recorded and the test function
        // left; an exception of another type is not caught here and fails the test as well.
        FAIL() << "no error";
    }
    catch (const file_error_c& _error)
    {
        EXPECT_EQ(_error.GetFileName(), file.GetName());
        EXPECT_STREQ(_error.what(), "Unexpected end of file!");
    }
}

// Every kind of mask decodes as the mask's value stretched to 0..255 (value * 255 / largest value),
// whatever the layout asked for: the usual 32-bit masks with and without alpha, byte masks in
// another order, narrow and odd masks, and masks wider than a byte.
TEST(BmpReadTest, EveryMaskKindStretchesItsValues)
{
    struct mask_case_s
    {
        int bits;
        // A mask of 0 means that the channel is absent.
        std::vector<std::uint32_t> masks; // red, green, blue, alpha
    };
    // The mask 0x81 has a gap: its largest value is 129, so the possible values 0, 1, 128 and 129
    // must become 0, 1, 253 and 255. The two-bit alpha mask 0xC0000000 gives 0, 85, 170 or 255,
    // and in a ten-bit mask 512 of 1023 gives 127, as the division rounds down.
    const mask_case_s cases[] = {
        {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
        {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
        {32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
        {32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}},
        {32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
        {32, {0x00000081, 0x00007E00, 0x00FF0000, 0x0F000000}},
        {16, {0xF800, 0x07E0, 0x001F, 0}},
        {16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
        {16, {0xFF00, 0x00F0, 0x000F, 0}},
    };
    // Works out the expected channel independently of the reader: shift the masked bits down to
    // bit 0, then scale by the largest value the mask allows. With mask 0x7E00 the shift is 9 and
    // the largest value 63, so a channel value of 1 becomes 255 / 63, or 4.
    const auto stretch = [](std::uint32_t _pixel, std::uint32_t _mask) -> std::uint8_t
    {
        // Must come before the loop, which looks for the lowest set bit and would shift past the
        // width of the mask if there were none.
        if (_mask == 0)
        {
            return 0;
        }
        int shift = 0;
        while (((_mask >> shift) & 1) == 0)
        {
            ++shift;
        }
        // The product is formed in 64 bits because a channel value above 0x01010101 times 255 no
        // longer fits in 32. The parentheses matter: the shift comes before the scaling.
        return static_cast<std::uint8_t>(std::uint64_t((_pixel & _mask) >> shift) * 255 / (_mask >> shift));
    };
    // An odd width makes a 16-bit row 14 bytes long, so it also needs two pad bytes.
    constexpr int width = 7;
    // A fixed start makes each run use the same pixels. The value is carried from one case to the
    // next, so the cases do not share their pixels.
    std::uint32_t seed = 99;
    for (const mask_case_s& test : cases)
    {
        bytes_t data;
        std::vector<std::uint32_t> pixels;
        for (int x = 0; x < width; ++x)
        {
            // A linear congruential generator; the unsigned arithmetic wraps modulo 2^32, which is
            // part of the method.
            seed = seed * 1664525u + 1013904223u;
            // A 16-bit pixel takes the upper half, since the low bits of such a generator repeat
            // after short periods.
            pixels.push_back(test.bits == 16 ? seed >> 16 : seed);
            for (int i = 0; i < test.bits / 8; ++i)
            {
                // Lowest byte first, the byte order of BMP pixels.
                data.push_back(static_cast<std::uint8_t>(pixels.back() >> (8 * i)));
            }
        }
        // All four masks sit inside the 108-byte header, so even the 16-bit cases can carry an
        // alpha mask. The same file is then loaded once per wish.
        const bytes_t file =
            WithMasks(DirectBmp(width, 1, test.bits, Rows({data})), {}, test.masks, 108).Build();
        for (const format_e wish : {FORMAT_RGB, FORMAT_BGR, FORMAT_RGBA, FORMAT_BGRA})
        {
            const load_result_s result = LoadBmpBytes(file, wish);
            ASSERT_EQ(result.error, "");
            ASSERT_EQ(result.image.GetFormat(), wish);
            bytes_t expected;
            for (const std::uint32_t pixel : pixels)
            {
                const std::uint8_t red = stretch(pixel, test.masks[0]);
                const std::uint8_t green = stretch(pixel, test.masks[1]);
                const std::uint8_t blue = stretch(pixel, test.masks[2]);
                const bool rgb = wish == FORMAT_RGB || wish == FORMAT_RGBA;
                // Green is in the middle in both orders; only red and blue change places.
                expected.insert(expected.end(), {rgb ? red : blue, green, rgb ? blue : red});
                if (wish == FORMAT_RGBA || wish == FORMAT_BGRA)
                {
                    // With an alpha mask of 0 this expects 0, so a missing alpha channel must not
                    // be read as opaque.
                    expected.push_back(stretch(pixel, test.masks[3]));
                }
            }
            EXPECT_EQ(codec_test::PixelBytes(result.image), expected)
                << test.bits << " bits, red mask " << std::hex << test.masks[0] << ", wish " << wish;
        }
    }
}

// Writer.

bytes_t SaveBmpBytes(const image_c& _image, std::uint32_t _start = 0)
{
    // Saves into an output file from position _start on. The result holds the whole file, so any
    // bytes before _start are included and callers have to skip them.
    ofs_file_c out;
    out.Seek(static_cast<int>(_start), 0);
    SaveBmp(_image, out);
    // The writer must leave the position at the end of what it wrote, so that further output would
    // follow the bitmap. This is an EXPECT because an ASSERT can only be used in a function that
    // returns void.
    EXPECT_EQ(out.GetPosition(), out.GetSize());
    return Contents(out);
}

// Reads a little-endian number. The top byte is cast before the shift because 0x80 or more shifted
// by 24 would reach the sign bit of an int. The range is not checked, so the tests assert the size
// of the file first.
std::uint32_t Get32(const bytes_t& _bytes, std::size_t _at)
{
    return _bytes[_at] | (_bytes[_at + 1] << 8) | (_bytes[_at + 2] << 16) |
           (static_cast<std::uint32_t>(_bytes[_at + 3]) << 24);
}

// The size is 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes and one
// row of 3 pixels padded to 4: 54 + 1024 + 4 = 1082, with the pixels starting at 1078.
TEST(BmpWriteTest, GreyImageHasAGreyPaletteAndPaddedRows)
{
    image_c image;
    image.Create(3, 1, FORMAT_GREY);
    image.GetPixels()[0] = 5, image.GetPixels()[1] = 6, image.GetPixels()[2] = 7;
    const bytes_t bytes = SaveBmpBytes(image);
    ASSERT_EQ(bytes.size(), 1082u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Get32(bytes, 2), 1082u);
    EXPECT_EQ(Get32(bytes, 10), 1078u);
    EXPECT_EQ(Get32(bytes, 14), 40u);
    EXPECT_EQ(Get32(bytes, 18), 3u);
    EXPECT_EQ(Get32(bytes, 22), 1u);
    EXPECT_EQ(bytes[28], 8);
    EXPECT_EQ(Get32(bytes, 30), 0u);
    EXPECT_EQ(Get32(bytes, 34), 4u);
    EXPECT_EQ(Get32(bytes, 46), 256u);
    // Entry 200 of the palette: blue, green and red are all 200, or 0xC8, and the reserved byte is
    // 0.
    EXPECT_EQ(Get32(bytes, 54 + 4 * 200), 0x00C8C8C8u);
    EXPECT_EQ(bytes_t(bytes.begin() + 1078, bytes.end()), (bytes_t{5, 6, 7, 0}));
}

// Each row is one pixel of 3 bytes plus a pad byte, and no palette is written, so the file has 54
// + 8 = 62 bytes. The second image row, 4, 5, 6, must come first.
TEST(BmpWriteTest, BgrImageIsWrittenBottomUp)
{
    image_c image;
    image.Create(1, 2, FORMAT_BGR);
    std::uint8_t* pixels = image.GetPixels();
    pixels[0] = 1, pixels[1] = 2, pixels[2] = 3, pixels[3] = 4, pixels[4] = 5, pixels[5] = 6;
    const bytes_t bytes = SaveBmpBytes(image);
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(Get32(bytes, 10), 54u);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(bytes_t(bytes.begin() + 54, bytes.end()), (bytes_t{4, 5, 6, 0, 1, 2, 3, 0}));
}

// The 56-byte header ends at 14 + 56 = 70 and holds the four masks from offset 54 on. The red,
// green and blue masks are then repeated in 12 further bytes, so the pixels start at 82 and two of
// them end the file at 90.
TEST(BmpWriteTest, BgraImageUsesBitFields)
{
    const bytes_t bytes = SaveBmpBytes(codec_test::MakePattern(2, 1, FORMAT_BGRA));
    ASSERT_EQ(bytes.size(), 90u);
    EXPECT_EQ(Get32(bytes, 10), 82u);
    EXPECT_EQ(Get32(bytes, 14), 56u);
    EXPECT_EQ(bytes[28], 32);
    EXPECT_EQ(Get32(bytes, 30), 3u);
    EXPECT_EQ(Get32(bytes, 54), 0x00FF0000u);
    EXPECT_EQ(Get32(bytes, 58), 0x0000FF00u);
    EXPECT_EQ(Get32(bytes, 62), 0x000000FFu);
    EXPECT_EQ(Get32(bytes, 66), 0xFF000000u);
    EXPECT_EQ(Get32(bytes, 70), 0x00FF0000u);
    EXPECT_EQ(Get32(bytes, 74), 0x0000FF00u);
    EXPECT_EQ(Get32(bytes, 78), 0x000000FFu);
}

// Five bytes precede the second bitmap, yet its own bytes must equal those of the first. The size
// and offset fields therefore have to count from the start of the bitmap and not from the start of
// the file.
TEST(BmpWriteTest, WritesAtTheOutputPosition)
{
    const image_c image = codec_test::MakePattern(3, 2, FORMAT_BGR);
    const bytes_t alone = SaveBmpBytes(image);
    const bytes_t shifted = SaveBmpBytes(image, 5);
    ASSERT_EQ(shifted.size(), alone.size() + 5);
    EXPECT_EQ(bytes_t(shifted.begin() + 5, shifted.end()), alone);
}

// A default-constructed image is skipped without an error, and not even a header may be left
// behind.
TEST(BmpWriteTest, InvalidImageWritesNothing)
{
    EXPECT_TRUE(SaveBmpBytes(image_c()).empty());
}

// The view takes 3 x 3 pixels out of rows 7 pixels wide, so the writer has to step over the 4
// pixels between its rows. Writing the rows as if they were adjacent would give different bytes
// from the copy.
TEST(BmpWriteTest, PaddedViewIsWrittenLikeItsPixels)
{
    const image_c source = codec_test::MakePattern(7, 5, FORMAT_BGR);
    const sub_image_c view(source, 2, 1, 3, 3);
    const image_c copy(view);
    EXPECT_EQ(SaveBmpBytes(view), SaveBmpBytes(copy));
}

// Every format written and read back with the same wish returns the same pixels, all channel
// values included (0, 1, 254 and 255 among them). 24-bit files always load as BGR.
struct round_trip_case_s
{
    const char* name;
    format_e format;
    int width;
    int height;
    // Differs from the format only for RGB input.
    format_e loaded;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const round_trip_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

class BmpRoundTripTest : public ::testing::TestWithParam<round_trip_case_s>
{
};

TEST_P(BmpRoundTripTest, ReadsBackTheSamePixels)
{
    const round_trip_case_s& test = GetParam();
    image_c image = codec_test::MakePattern(test.width, test.height, test.format);
    // Values one step from either end of the range, in the first and the last byte, would reveal a
    // loss of low bits or a cut at the corners. In an image of a single byte both writes hit the
    // same place and 254 remains.
    image.GetPixels()[0] = 1;
    image.GetPixels()[image.ByteSize() - 1] = 254;
    const load_result_s result = LoadBmpBytes(SaveBmpBytes(image), test.format);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.image.GetFormat(), test.loaded);
    // The loaded image is converted to the format of the source before the comparison, since an
    // RGB source comes back as BGR and its bytes would otherwise be in a different order.
    EXPECT_EQ(codec_test::PixelBytes(image_c(result.image, test.format)), codec_test::PixelBytes(image));
}

// The widths cover different amounts of row padding: 3 bytes for 1 and 5 grey pixels and for 3
// pixels of 24 bits, 1 byte for 5 pixels of 24 bits, and none for 32-bit pixels.
INSTANTIATE_TEST_SUITE_P(Formats, BmpRoundTripTest,
                         ::testing::Values(round_trip_case_s{"grey_1x1", FORMAT_GREY, 1, 1, FORMAT_GREY},
                                           round_trip_case_s{"grey_5x3", FORMAT_GREY, 5, 3, FORMAT_GREY},
                                           round_trip_case_s{"rgb_3x2", FORMAT_RGB, 3, 2, FORMAT_BGR},
                                           round_trip_case_s{"bgr_5x4", FORMAT_BGR, 5, 4, FORMAT_BGR},
                                           round_trip_case_s{"rgba_3x3", FORMAT_RGBA, 3, 3, FORMAT_RGBA},
                                           round_trip_case_s{"bgra_6x2", FORMAT_BGRA, 6, 2, FORMAT_BGRA},
                                           round_trip_case_s{"bgra_64x64", FORMAT_BGRA, 64, 64, FORMAT_BGRA}),
                         [](const ::testing::TestParamInfo<round_trip_case_s>& _info)
                         { return std::string(_info.param.name); });

// With no wish the reader has only the file to go by, so this shows that the writer stores enough
// to tell grey, 24-bit and alpha images apart. Formats with red first are not listed, as they are
// not expected to come back in that order without a wish.
TEST(BmpRoundTripTest, GreyAndBgraFilesLoadInTheirOwnFormatWithoutAWish)
{
    for (format_e format : {FORMAT_GREY, FORMAT_BGR, FORMAT_BGRA})
    {
        const load_result_s result =
            LoadBmpBytes(SaveBmpBytes(codec_test::MakePattern(4, 3, format)), FORMAT_NONE);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.image.GetFormat(), format);
    }
}

} // namespace
