// The PNG reader's transforms for every colour type and wished format, PNG and JPEG round
// trips, and the JPEG reader's colour-space choice.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "base/file.h"
#include "image/codecs.h"
#include "image/image.h"
#include "image/tests/codec_test_support.h"

namespace
{

using codec_test::bytes_t;
using codec_test::png_fixture_s;

// Outcome of one load: the tests take an empty error as success and otherwise compare or print its
// text. The image stays available after a failure, so a test can check what state the reader left
// it in.
struct load_result_s
{
    std::string error;
    image_c image;
};

// Runs any reader called as (image, file, wished format) on bytes held in memory. LoadBytes hands
// the open file to the lambda, which fills result.image by reference, and the text LoadBytes
// returns becomes the error. The image starts out empty, so tests about replacing earlier pixels
// call LoadBytes themselves.
template <typename load_t> load_result_s LoadWith(const bytes_t& _bytes, format_e _format, load_t _load)
{
    load_result_s result;
    result.error =
        codec_test::LoadBytes(_bytes, [&](const ifs_file_c& _file) { _load(result.image, _file, _format); });
    return result;
}

load_result_s LoadPngBytes(const bytes_t& _bytes, format_e _format)
{
    return LoadWith(_bytes, _format, LoadPng);
}

load_result_s LoadJpegBytes(const bytes_t& _bytes, format_e _format)
{
    return LoadWith(_bytes, _format, LoadJpeg);
}

// Saves through any writer called as (image, output) and returns the whole output. With a non-zero
// _start the result also holds the bytes before that position, so callers skip _start bytes before
// comparing.
template <typename save_t> bytes_t SaveWith(const image_c& _image, save_t _save, std::uint32_t _start = 0)
{
    ofs_file_c out;
    out.Seek(static_cast<int>(_start), 0);
    _save(_image, out);
    // A writer has to leave the position at the end of its output, so that further data could
    // follow. This also holds when nothing is written from position 0, as both values are then 0.
    EXPECT_EQ(out.GetPosition(), out.GetSize());
    return Contents(out);
}

// Builds a fixture from rows of raw PNG sample bytes. The height is the number of rows, but the
// width must be given: below 8 bits per sample, several pixels share a byte and the row length
// does not tell how many are used.
png_fixture_s Fixture(int _colour_type, int _bit_depth, std::uint32_t _width, std::vector<bytes_t> _rows)
{
    png_fixture_s fixture;
    fixture.colour_type = _colour_type;
    fixture.bit_depth = _bit_depth;
    fixture.width = _width;
    fixture.height = static_cast<std::uint32_t>(_rows.size());
    fixture.rows = std::move(_rows);
    return fixture;
}

png_fixture_s Grey8()
{
    return Fixture(PNG_COLOR_TYPE_GRAY, 8, 2, {{10, 200}});
}

png_fixture_s Rgb8()
{
    return Fixture(PNG_COLOR_TYPE_RGB, 8, 2, {{1, 2, 3, 4, 5, 6}});
}

// The pixels are the indices 1 and 0, so the expected colours come in the reverse of the palette
// order: 40, 50, 60 and then 10, 20, 30. A reader that mixed up the lookup would show it.
png_fixture_s Palette8(bool _with_alpha)
{
    png_fixture_s fixture = Fixture(PNG_COLOR_TYPE_PALETTE, 8, 2, {{1, 0}});
    fixture.palette = {{10, 20, 30}, {40, 50, 60}};
    if (_with_alpha)
    {
        // One alpha per palette entry, not per pixel: the first pixel has index 1 and gets 128,
        // the second has index 0 and gets 255.
        fixture.palette_alpha = {255, 128};
    }
    return fixture;
}

// Grey and alpha alternate: grey 10 with alpha 100, then grey 200 with alpha 50.
png_fixture_s GreyAlpha8()
{
    return Fixture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, {{10, 100, 200, 50}});
}

// Eight different values, so that a swapped channel or a dropped byte changes the expected pixels.
png_fixture_s Rgba8()
{
    return Fixture(PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8}});
}

// One fixture read with one wished format, and what must come out.
struct png_case_s
{
    const char* name;
    png_fixture_s fixture;
    format_e wish;
    // The format really delivered, which may differ from the wish: an RGB file read with a grey
    // wish stays RGB.
    format_e format;
    // Expected bytes in the channel order of the delivered format, row after row without gaps.
    bytes_t pixels;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const png_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

class PngTransformTest : public ::testing::TestWithParam<png_case_s>
{
};

// Writes the fixture to PNG bytes, loads them with the wish, then checks format, padding and
// pixels. The error is checked first, as the image means nothing after a failed load.
TEST_P(PngTransformTest, GivesTheFormatAndPixels)
{
    const png_case_s& test = GetParam();
    const bytes_t file = codec_test::WritePngFixture(test.fixture);
    ASSERT_FALSE(file.empty());
    const load_result_s result = LoadPngBytes(file, test.wish);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.image.GetFormat(), test.format);
    // Rows must follow each other directly, even when their length is no multiple of four, such as
    // the 6 bytes of two RGB pixels.
    EXPECT_EQ(result.image.GetPadding(), 0);
    EXPECT_EQ(codec_test::PixelBytes(result.image), test.pixels);
}

// Two 4-bit samples packed in one byte, the left pixel in the high half.
png_fixture_s Grey4()
{
    // 3 and 15 of 15 stretch to 51 and 255.
    return Fixture(PNG_COLOR_TYPE_GRAY, 4, 2, {{0x3F}});
}

png_fixture_s Grey2WithTransparentKey()
{
    // 0x1B is 00 01 10 11 in bits. The width of 3 uses the first three samples, which stretch by
    // 85 to 0, 85 and 170; the last two bits only fill the byte.
    png_fixture_s fixture = Fixture(PNG_COLOR_TYPE_GRAY, 2, 3, {{0x1B}}); // 0, 1, 2 of 3
    fixture.grey_key = true;
    // The key equals the first pixel, so the transparent value really occurs in the picture and
    // the test shows that it still reads as plain grey 0.
    fixture.grey_key_value = 0;
    return fixture;
}

// Samples are stored high byte first: 0x0102, 0x7FFF and 0xFE01. The last one tells cutting from
// scaling: its high byte is 0xFE, while 65025 / 257 would round to 253, or 0xFD.
png_fixture_s Rgb16()
{
    return Fixture(PNG_COLOR_TYPE_RGB, 16, 1, {{0x01, 0x02, 0x7F, 0xFF, 0xFE, 0x01}});
}

// One pixel with grey 0x8000 and alpha 0x40FF; a grey wish drops the alpha and leaves the single
// byte 0x80.
png_fixture_s GreyAlpha16()
{
    return Fixture(PNG_COLOR_TYPE_GRAY_ALPHA, 16, 1, {{0x80, 0x00, 0x40, 0xFF}});
}

// PNG interlacing works in tiles of 8 by 8 pixels, so 9 by 9 also covers the incomplete tiles at
// the right and bottom edges. Red holds the column and green the row, which makes each pixel
// unique and a misplaced one visible; the largest value, 8 * 20 = 160, fits a byte.
png_fixture_s InterlacedRgb()
{
    std::vector<bytes_t> rows;
    for (int y = 0; y < 9; ++y)
    {
        bytes_t row;
        for (int x = 0; x < 9; ++x)
        {
            row.insert(row.end(), {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20), 7});
        }
        rows.push_back(row);
    }
    png_fixture_s fixture = Fixture(PNG_COLOR_TYPE_RGB, 8, 9, rows);
    fixture.interlaced = true;
    return fixture;
}

// Joins the fixture's rows, which are kept in normal top-to-bottom order. They serve as the
// expected pixels unchanged because 8-bit RGB read without a wish needs no conversion.
bytes_t InterlacedRgbPixels()
{
    bytes_t pixels;
    for (const bytes_t& row : InterlacedRgb().rows)
    {
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
}

// The table fixes some rules that are easy to break. An alpha byte added for a wish is 0, not 255.
// A grey wish is followed for grey files, with or without alpha, but not for colour ones. An
// unknown wish value acts like no wish. A wish without alpha drops the alpha channel of RGBA and
// grey-alpha files, yet palette transparency read with a BGR wish still gives BGRA.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngTransformTest,
    ::testing::Values(
        png_case_s{"grey_wish_none", Grey8(), FORMAT_NONE, FORMAT_GREY, {10, 200}},
        png_case_s{"grey_wish_grey", Grey8(), FORMAT_GREY, FORMAT_GREY, {10, 200}},
        png_case_s{"grey_wish_rgb", Grey8(), FORMAT_RGB, FORMAT_RGB, {10, 10, 10, 200, 200, 200}},
        png_case_s{"grey_wish_bgr", Grey8(), FORMAT_BGR, FORMAT_BGR, {10, 10, 10, 200, 200, 200}},
        png_case_s{"grey_wish_rgba", Grey8(), FORMAT_RGBA, FORMAT_RGBA, {10, 10, 10, 0, 200, 200, 200, 0}},
        png_case_s{"grey_wish_bgra", Grey8(), FORMAT_BGRA, FORMAT_BGRA, {10, 10, 10, 0, 200, 200, 200, 0}},
        png_case_s{"grey_wish_other", Grey8(), static_cast<format_e>(9), FORMAT_GREY, {10, 200}},
        png_case_s{"grey4_wish_bgra", Grey4(), FORMAT_BGRA, FORMAT_BGRA, {51, 51, 51, 0, 255, 255, 255, 0}},
        png_case_s{"grey4_wish_none", Grey4(), FORMAT_NONE, FORMAT_GREY, {51, 255}},
        // A transparent grey key keeps a one-channel grey image.
        png_case_s{
            "grey2_with_key_wish_none", Grey2WithTransparentKey(), FORMAT_NONE, FORMAT_GREY, {0, 85, 170}},
        png_case_s{"grey2_with_key_wish_rgb",
                   Grey2WithTransparentKey(),
                   FORMAT_RGB,
                   FORMAT_RGB,
                   {0, 0, 0, 85, 85, 85, 170, 170, 170}},
        png_case_s{"rgb_wish_none", Rgb8(), FORMAT_NONE, FORMAT_RGB, {1, 2, 3, 4, 5, 6}},
        png_case_s{"rgb_wish_grey", Rgb8(), FORMAT_GREY, FORMAT_RGB, {1, 2, 3, 4, 5, 6}},
        png_case_s{"rgb_wish_bgr", Rgb8(), FORMAT_BGR, FORMAT_BGR, {3, 2, 1, 6, 5, 4}},
        png_case_s{"rgb_wish_rgba", Rgb8(), FORMAT_RGBA, FORMAT_RGBA, {1, 2, 3, 0, 4, 5, 6, 0}},
        png_case_s{"rgb_wish_bgra", Rgb8(), FORMAT_BGRA, FORMAT_BGRA, {3, 2, 1, 0, 6, 5, 4, 0}},
        png_case_s{"palette_wish_none", Palette8(false), FORMAT_NONE, FORMAT_RGB, {40, 50, 60, 10, 20, 30}},
        png_case_s{"palette_wish_bgr", Palette8(false), FORMAT_BGR, FORMAT_BGR, {60, 50, 40, 30, 20, 10}},
        png_case_s{
            "palette_wish_bgra", Palette8(false), FORMAT_BGRA, FORMAT_BGRA, {60, 50, 40, 0, 30, 20, 10, 0}},
        // Palette transparency becomes an alpha channel.
        png_case_s{"palette_alpha_wish_none",
                   Palette8(true),
                   FORMAT_NONE,
                   FORMAT_RGBA,
                   {40, 50, 60, 128, 10, 20, 30, 255}},
        png_case_s{"palette_alpha_wish_bgr",
                   Palette8(true),
                   FORMAT_BGR,
                   FORMAT_BGRA,
                   {60, 50, 40, 128, 30, 20, 10, 255}},
        png_case_s{"grey_alpha_wish_none",
                   GreyAlpha8(),
                   FORMAT_NONE,
                   FORMAT_RGBA,
                   {10, 10, 10, 100, 200, 200, 200, 50}},
        png_case_s{"grey_alpha_wish_grey", GreyAlpha8(), FORMAT_GREY, FORMAT_GREY, {10, 200}},
        png_case_s{"grey_alpha_wish_rgb", GreyAlpha8(), FORMAT_RGB, FORMAT_RGB, {10, 10, 10, 200, 200, 200}},
        png_case_s{"grey_alpha_wish_bgr", GreyAlpha8(), FORMAT_BGR, FORMAT_BGR, {10, 10, 10, 200, 200, 200}},
        png_case_s{"grey_alpha_wish_rgba",
                   GreyAlpha8(),
                   FORMAT_RGBA,
                   FORMAT_RGBA,
                   {10, 10, 10, 100, 200, 200, 200, 50}},
        png_case_s{"grey_alpha_wish_bgra",
                   GreyAlpha8(),
                   FORMAT_BGRA,
                   FORMAT_BGRA,
                   {10, 10, 10, 100, 200, 200, 200, 50}},
        png_case_s{"rgba_wish_none", Rgba8(), FORMAT_NONE, FORMAT_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}},
        png_case_s{"rgba_wish_grey", Rgba8(), FORMAT_GREY, FORMAT_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}},
        png_case_s{"rgba_wish_rgb", Rgba8(), FORMAT_RGB, FORMAT_RGB, {1, 2, 3, 5, 6, 7}},
        png_case_s{"rgba_wish_bgr", Rgba8(), FORMAT_BGR, FORMAT_BGR, {3, 2, 1, 7, 6, 5}},
        png_case_s{"rgba_wish_bgra", Rgba8(), FORMAT_BGRA, FORMAT_BGRA, {3, 2, 1, 4, 7, 6, 5, 8}},
        // 16-bit samples keep their high byte.
        png_case_s{"rgb16_wish_none", Rgb16(), FORMAT_NONE, FORMAT_RGB, {0x01, 0x7F, 0xFE}},
        png_case_s{"grey_alpha16_wish_grey", GreyAlpha16(), FORMAT_GREY, FORMAT_GREY, {0x80}},
        png_case_s{"interlaced_rgb", InterlacedRgb(), FORMAT_NONE, FORMAT_RGB, InterlacedRgbPixels()}),
    [](const ::testing::TestParamInfo<png_case_s>& _info) { return std::string(_info.param.name); });

// Every image format saved as PNG reads back byte for byte with the same wish.
class PngRoundTripTest : public ::testing::TestWithParam<format_e>
{
};

// The wish is the saved format, so a BGR or BGRA image must come back in its own channel order.
// PNG is lossless, hence the exact comparison.
TEST_P(PngRoundTripTest, ReadsBackTheSameBytes)
{
    const image_c image = codec_test::MakePattern(13, 7, GetParam());
    const load_result_s result = LoadPngBytes(SaveWith(image, SavePng), GetParam());
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.image.GetFormat(), GetParam());
    EXPECT_EQ(codec_test::PixelBytes(result.image), codec_test::PixelBytes(image));
}

INSTANTIATE_TEST_SUITE_P(Formats, PngRoundTripTest,
                         ::testing::Values(FORMAT_GREY, FORMAT_RGB, FORMAT_BGR, FORMAT_RGBA, FORMAT_BGRA));

// Reads without a wish to see the order stored in the file. The round trip alone would miss a
// writer and a reader that both forgot to swap red and blue.
TEST(PngWriteTest, FileHoldsRedGreenBlueOrder)
{
    const image_c image = codec_test::MakePattern(4, 3, FORMAT_BGRA);
    const load_result_s result = LoadPngBytes(SaveWith(image, SavePng), FORMAT_NONE);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.image.GetFormat(), FORMAT_RGBA);
    EXPECT_EQ(codec_test::PixelBytes(result.image), codec_test::PixelBytes(image_c(image, FORMAT_RGBA)));
}

// The view's rows lie inside the longer rows of its source, while image_c(view) holds a separate
// image of the same pixels. Both must give the same file, also when it starts at position 6 of the
// output.
TEST(PngWriteTest, WritesAtTheOutputPositionAndFromPaddedViews)
{
    const image_c source = codec_test::MakePattern(9, 6, FORMAT_RGB);
    const sub_image_c view(source, 3, 2, 4, 3);
    const bytes_t alone = SaveWith(image_c(view), SavePng);
    const bytes_t shifted = SaveWith(view, SavePng, 6);
    ASSERT_EQ(shifted.size(), alone.size() + 6);
    EXPECT_EQ(bytes_t(shifted.begin() + 6, shifted.end()), alone);
    EXPECT_TRUE(IsPngSignature(alone.data(), 8));
}

// A default-constructed image has no pixels; both writers must leave the output empty without
// throwing.
TEST(PngWriteTest, InvalidImageWritesNothing)
{
    EXPECT_TRUE(SaveWith(image_c(), SavePng).empty());
    EXPECT_TRUE(SaveWith(image_c(), SaveJpeg).empty());
}

// Only the given number of bytes is compared. The second array differs in its fourth byte, so it
// passes with a count of 3 and fails with 4. A count of 0 matches even with a null pointer, so a
// true result proves a full signature only for a count of 8.
TEST(PngSignatureTest, ComparesTheBytesGiven)
{
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const std::uint8_t other[8] = {0x89, 'P', 'N', 'X', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(IsPngSignature(signature, 8));
    EXPECT_TRUE(IsPngSignature(signature, 3));
    EXPECT_TRUE(IsPngSignature(other, 3));
    EXPECT_FALSE(IsPngSignature(other, 4));
    EXPECT_FALSE(IsPngSignature(other, 8));
    EXPECT_TRUE(IsPngSignature(nullptr, 0));
}

// JPEG.

struct pixel_difference_s
{
    int max;
    double mean;
};

// Compares byte by byte: {10, 20} against {13, 20} gives a maximum of 3 and a mean of 1.5.
pixel_difference_s Difference(const bytes_t& _a, const bytes_t& _b)
{
    pixel_difference_s difference = {0, 0.0};
    if (_a.size() != _b.size() || _a.empty())
    {
        // 256 is more than two bytes can differ, so a wrong size or two empty inputs fail any
        // sensible limit instead of passing as equal.
        return {256, 256.0};
    }
    long total = 0;
    for (std::size_t i = 0; i < _a.size(); ++i)
    {
        const int d = std::abs(int(_a[i]) - int(_b[i]));
        difference.max = std::max(difference.max, d);
        total += d;
    }
    difference.mean = double(total) / double(_a.size());
    return difference;
}

// Format of the image that is saved, the wish for reading it back, and the format the reader must
// deliver, which can differ from both.
struct jpeg_round_trip_case_s
{
    const char* name;
    format_e saved;
    format_e wish;
    format_e loaded;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const jpeg_round_trip_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

class JpegRoundTripTest : public ::testing::TestWithParam<jpeg_round_trip_case_s>
{
};

// JPEG loses detail, so the pixels only have to stay within limits. The original is converted to
// the loaded format first, otherwise the channels would not line up.
TEST_P(JpegRoundTripTest, ReadsBackCloseToTheImage)
{
    const jpeg_round_trip_case_s& test = GetParam();
    const image_c image = codec_test::MakeSmooth(48, 40, test.saved);
    const bytes_t file = SaveWith(image, SaveJpeg);
    ASSERT_GE(file.size(), 4u);
    // 0xFF 0xD8 is the marker that starts a JPEG file.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    const load_result_s result = LoadJpegBytes(file, test.wish);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.image.GetFormat(), test.loaded);
    EXPECT_EQ(result.image.GetWidth(), 48);
    EXPECT_EQ(result.image.GetHeight(), 40);
    // Compare in the loaded format; alpha is not stored.
    const pixel_difference_s difference =
        Difference(codec_test::PixelBytes(result.image), codec_test::PixelBytes(image_c(image, test.loaded)));
    // The maximum allows for single pixels that are further off, while the mean catches a small
    // shift over the whole picture.
    EXPECT_LE(difference.max, 24);
    EXPECT_LE(difference.mean, 3.0);
}

// Unlike the PNG reader, the JPEG reader follows a grey wish for a colour file too. The other
// wishes in the table give RGB for a colour file, whatever order the image had before saving.
INSTANTIATE_TEST_SUITE_P(
    Formats, JpegRoundTripTest,
    ::testing::Values(
        jpeg_round_trip_case_s{"grey_wish_none", FORMAT_GREY, FORMAT_NONE, FORMAT_GREY},
        jpeg_round_trip_case_s{"grey_wish_grey", FORMAT_GREY, FORMAT_GREY, FORMAT_GREY},
        // A grey JPEG read with a colour wish comes as RGB, never in another colour format.
        jpeg_round_trip_case_s{"grey_wish_rgb", FORMAT_GREY, FORMAT_RGB, FORMAT_RGB},
        jpeg_round_trip_case_s{"grey_wish_bgr", FORMAT_GREY, FORMAT_BGR, FORMAT_RGB},
        jpeg_round_trip_case_s{"grey_wish_bgra", FORMAT_GREY, FORMAT_BGRA, FORMAT_RGB},
        jpeg_round_trip_case_s{"rgb_wish_none", FORMAT_RGB, FORMAT_NONE, FORMAT_RGB},
        jpeg_round_trip_case_s{"rgb_wish_grey", FORMAT_RGB, FORMAT_GREY, FORMAT_GREY},
        jpeg_round_trip_case_s{"rgb_wish_rgba", FORMAT_RGB, FORMAT_RGBA, FORMAT_RGB},
        jpeg_round_trip_case_s{"bgr_saved_as_rgb", FORMAT_BGR, FORMAT_NONE, FORMAT_RGB},
        jpeg_round_trip_case_s{"rgba_saved_without_alpha", FORMAT_RGBA, FORMAT_NONE, FORMAT_RGB},
        jpeg_round_trip_case_s{"bgra_saved_without_alpha", FORMAT_BGRA, FORMAT_NONE, FORMAT_RGB}),
    [](const ::testing::TestParamInfo<jpeg_round_trip_case_s>& _info)
    { return std::string(_info.param.name); });

// Reads the number of components from the frame header.
int JpegComponents(const bytes_t& _file)
{
    // Starts behind the two-byte start marker. The bound keeps the read at i + 9 inside the file
    // and also holds for files shorter than that.
    for (std::size_t i = 2; i + 9 < _file.size(); ++i)
    {
        // 0xC0 marks a baseline frame and 0xC2 a progressive one.
        if (_file[i] == 0xFF && (_file[i + 1] == 0xC0 || _file[i + 1] == 0xC2))
        {
            // The count follows the marker (2 bytes), segment length (2), sample precision (1),
            // height (2) and width (2), which puts it at offset 9.
            return _file[i + 9];
        }
    }
    // 0 means that no frame header was found and matches neither expected count.
    return 0;
}

TEST(JpegWriteTest, GreyImageGivesOneComponentAndColourThree)
{
    EXPECT_EQ(JpegComponents(SaveWith(codec_test::MakeSmooth(8, 8, FORMAT_GREY), SaveJpeg)), 1);
    EXPECT_EQ(JpegComponents(SaveWith(codec_test::MakeSmooth(8, 8, FORMAT_BGRA), SaveJpeg)), 3);
}

// An output of many buffers lands whole at the output position.
TEST(JpegWriteTest, WritesManyBuffersAtTheOutputPosition)
{
    image_c noisy;
    noisy.Create(160, 160, FORMAT_RGB);
    // A fixed seed gives the same noise in each run. Noise compresses badly, which makes the file
    // long.
    std::uint32_t seed = 12345;
    for (int i = 0; i < noisy.ByteSize(); ++i)
    {
        // The unsigned product wraps at 32 bits, which is well defined. The pixel takes the top
        // byte because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        noisy.GetPixels()[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    const bytes_t alone = SaveWith(noisy, SaveJpeg);
    // Makes sure the file is longer than three blocks of 4096 bytes; a shorter one would not test
    // what happens when buffers fill up.
    ASSERT_GT(alone.size(), 3u * 4096u);
    // 0xFF 0xD9 is the end marker. Finding it last shows that the final, partly filled buffer was
    // written out with nothing after it.
    EXPECT_EQ(alone[alone.size() - 2], 0xFF);
    EXPECT_EQ(alone[alone.size() - 1], 0xD9);
    const bytes_t shifted = SaveWith(noisy, SaveJpeg, 3);
    ASSERT_EQ(shifted.size(), alone.size() + 3);
    EXPECT_EQ(bytes_t(shifted.begin() + 3, shifted.end()), alone);
}

// Both calls encode the same pixels, so the files must be equal byte for byte. A writer that took
// the view's width for the distance between rows would read the wrong source pixels.
TEST(JpegWriteTest, PaddedViewIsWrittenLikeItsPixels)
{
    const image_c source = codec_test::MakeSmooth(30, 20, FORMAT_RGB);
    const sub_image_c view(source, 5, 4, 16, 8);
    EXPECT_EQ(SaveWith(view, SaveJpeg), SaveWith(image_c(view), SaveJpeg));
}

TEST(JpegReadTest, FailedLoadReleasesThePreviousPixels)
{
    load_result_s result;
    // The image gets pixels before the load, so the test can tell whether the failure released
    // them.
    result.image.Create(3, 3, FORMAT_RGB);
    // The data ends right after the start marker and the first byte of the next marker, so there
    // is no picture to decode.
    result.error = codec_test::LoadBytes(bytes_t{0xFF, 0xD8, 0xFF}, [&](const ifs_file_c& _file)
                                         { LoadJpeg(result.image, _file, FORMAT_NONE); });
    EXPECT_NE(result.error, "");
    EXPECT_FALSE(result.image.IsValid());
    EXPECT_EQ(result.image.GetFormat(), FORMAT_NONE);
}

TEST(PngReadTest, FailedLoadReleasesThePreviousPixels)
{
    load_result_s result;
    result.image.Create(3, 3, FORMAT_RGB);
    bytes_t file = SaveWith(codec_test::MakePattern(5, 5, FORMAT_RGB), SavePng);
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
    // chunk before it: its 4-byte CRC and 4 bytes ahead of that.
    file.erase(file.end() - 20, file.end());
    result.error = codec_test::LoadBytes(file, [&](const ifs_file_c& _file)
                                         { LoadPng(result.image, _file, FORMAT_NONE); });
    EXPECT_EQ(result.error, "Unexpected end of file!");
    EXPECT_FALSE(result.image.IsValid());
}

} // namespace
