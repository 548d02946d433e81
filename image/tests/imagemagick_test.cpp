// Cross-check of the three readers against ImageMagick: fixtures are made by `convert` in a
// temporary directory, loaded through image_c::LoadFile from the disk, and compared with the
// RGBA pixels that `convert` itself reports for the same file; PNG files cut short are refused by
// both.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "image/image.h"
#include "image/tests/codec_test_support.h"

namespace
{

using codec_test::bytes_t;

const char* const convert_path = "/usr/bin/convert";

struct magick_case_s
{
    const char* name;
    const char* arguments; // what `convert` gets before the output name
    const char* output;    // output name with its ImageMagick format prefix, e.g. "BMP3:x.bmp"
    format_e wish;
    format_e format;
    int tolerance;      // largest allowed difference of a channel
    bool compare_alpha; // false where the file has no alpha and ours is the added byte 0
    // Header facts that make sure the fixture has the layout the case is about (-1: not checked).
    int bmp_bits = -1;
    int bmp_compression = -1;
    int png_depth = -1;
    int png_colour_type = -1;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const magick_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

bytes_t ReadFile(const std::string& _path)
{
    std::ifstream in(_path, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string& _path)
{
    return "'" + _path + "'";
}

bool RunConvert(const std::string& _arguments)
{
    const std::string command = std::string(convert_path) + " " + _arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Our pixel as R, G, B, A, with grey spread to the three colour channels; alpha 255 when the
// format has none.
std::array<int, 4> AsRgba(const image_c& _image, int _x, int _y)
{
    const bytes_t pixel = codec_test::PixelAt(_image, _x, _y);
    switch (_image.GetFormat())
    {
    case FORMAT_GREY:
        return {pixel[0], pixel[0], pixel[0], 255};
    case FORMAT_RGB:
        return {pixel[0], pixel[1], pixel[2], 255};
    case FORMAT_BGR:
        return {pixel[2], pixel[1], pixel[0], 255};
    case FORMAT_RGBA:
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    default:
        return {pixel[2], pixel[1], pixel[0], pixel[3]};
    }
}

// The temporary folder the fixtures are made in; skipped where ImageMagick is not installed.
class ConvertFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(convert_path, X_OK) != 0)
        {
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        }
        ASSERT_TRUE(directory.IsValid());
    }

    codec_test::temp_dir_c directory;
};

class ImageMagickTest : public ConvertFixture, public ::testing::WithParamInterface<magick_case_s>
{
};

class ImageMagickCutTest : public ConvertFixture
{
};

TEST_P(ImageMagickTest, DecodesLikeImageMagick)
{
    const magick_case_s& test = GetParam();
    const std::string output = test.output;
    const std::size_t colon = output.find(':');
    const std::string file = directory.File(output.substr(colon + 1));
    const std::string expected_file = directory.File("expected.rgba");
    ASSERT_TRUE(RunConvert(std::string(test.arguments) + " " + output.substr(0, colon + 1) + Quoted(file)));
    ASSERT_TRUE(RunConvert(Quoted(file) + " -depth 8 rgba:" + Quoted(expected_file)));
    const bytes_t bytes = ReadFile(file);
    const bytes_t expected = ReadFile(expected_file);

    ASSERT_GE(bytes.size(), 34u);
    if (test.bmp_bits >= 0)
    {
        EXPECT_EQ(bytes[28], test.bmp_bits) << "fixture has another bit count";
        EXPECT_EQ(bytes[30], test.bmp_compression) << "fixture has another compression";
    }
    if (test.png_depth >= 0)
    {
        EXPECT_EQ(bytes[24], test.png_depth) << "fixture has another bit depth";
        EXPECT_EQ(bytes[25], test.png_colour_type) << "fixture has another colour type";
    }

    image_c image;
    try
    {
        image.LoadFile(file.c_str(), test.wish);
    }
    catch (const file_error_c& _error)
    {
        FAIL() << "load failed: " << _error.what();
    }
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), test.format);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 4);

    int worst = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            const std::array<int, 4> ours = AsRgba(image, x, y);
            const std::uint8_t* theirs = &expected[(static_cast<std::size_t>(y) * image.GetWidth() + x) * 4];
            const int channels = test.compare_alpha ? 4 : 3;
            for (int c = 0; c < channels; ++c)
            {
                worst = std::max(worst, std::abs(ours[c] - theirs[c]));
            }
        }
    }
    RecordProperty("worst_difference", worst);
    EXPECT_LE(worst, test.tolerance);
}

const char* const alpha_ramp = "rose: -alpha set -channel A -fx 'i/w' +channel";

// Where a cut of a PNG file falls: in the signature, and in each chunk in the middle of its data
// and one byte short of its end (its CRC incomplete).
std::vector<std::size_t> PngCutPoints(const bytes_t& _file)
{
    std::vector<std::size_t> cuts = {0, 7};
    std::size_t at = 8;
    while (at + 12 <= _file.size())
    {
        const std::size_t length = static_cast<std::size_t>(_file[at]) << 24 | _file[at + 1] << 16 |
                                   _file[at + 2] << 8 | _file[at + 3];
        cuts.insert(cuts.end(), {at + 8 + length / 2, at + 12 + length - 1});
        at += 12 + length;
    }
    return cuts;
}

// A PNG file cut short anywhere (the damage a half-done copy leaves) is refused by our reader,
// naming the file and saying it ended early, and ImageMagick refuses each of these cuts too: no
// part of a picture is taken for the whole.
TEST_F(ImageMagickCutTest, EveryCutPngIsRefusedAsImageMagickRefusesIt)
{
    const struct
    {
        const char* arguments;
        const char* output;
    } fixtures[] = {
        {"rose: -interlace PNG", "PNG24:"},
        {alpha_ramp, "PNG8:"},
    };
    for (const auto& fixture : fixtures)
    {
        const std::string whole_file = directory.File("whole.png");
        ASSERT_TRUE(RunConvert(std::string(fixture.arguments) + " " + fixture.output + Quoted(whole_file)));
        const bytes_t whole = ReadFile(whole_file);
        ASSERT_GT(whole.size(), 8u) << fixture.arguments;
        image_c image;
        image.LoadFile(whole_file.c_str(), FORMAT_NONE);
        EXPECT_TRUE(image.IsValid()) << fixture.arguments;

        const std::vector<std::size_t> cuts = PngCutPoints(whole);
        ASSERT_GT(cuts.size(), 10u) << fixture.arguments;
        for (std::size_t cut : cuts)
        {
            const std::string file = directory.File("cut.png");
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
            }
            EXPECT_FALSE(RunConvert(Quoted(file) + " ppm:/dev/null"))
                << fixture.arguments << ": ImageMagick reads the cut at " << cut;
            try
            {
                image.LoadFile(file.c_str(), FORMAT_NONE);
                ADD_FAILURE() << fixture.arguments << ": the cut at " << cut << " of " << whole.size()
                              << " loaded";
            }
            catch (const file_error_c& _error)
            {
                EXPECT_STREQ(_error.what(), "Unexpected end of file!") << fixture.arguments << " " << cut;
                EXPECT_NE(std::string(_error.GetFileName().c_str()).find("cut.png"), std::string::npos)
                    << _error.GetFileName().c_str();
            }
            EXPECT_FALSE(image.IsValid()) << fixture.arguments << " " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ImageMagickTest,
    ::testing::Values(
        magick_case_s{"bmp_1_bit_grey", "-size 7x5 gradient: -colors 2 -type palette", "BMP3:g1.bmp",
                      FORMAT_NONE, FORMAT_GREY, 0, false, 1, 0},
        magick_case_s{"bmp_1_bit_colour", "rose: -colors 2 -type palette", "BMP3:c1.bmp", FORMAT_NONE,
                      FORMAT_BGR, 0, false, 1, 0},
        magick_case_s{"bmp_4_bit_grey", "-size 9x7 gradient: -type palette -compress None", "BMP3:g4.bmp",
                      FORMAT_NONE, FORMAT_GREY, 0, false, 4, 0},
        magick_case_s{"bmp_4_bit_colour", "rose: -colors 12 -type palette -compress None", "BMP3:c4.bmp",
                      FORMAT_NONE, FORMAT_BGR, 0, false, 4, 0},
        magick_case_s{"bmp_8_bit_grey", "-size 5x256 gradient: -type palette -compress None", "BMP3:g8.bmp",
                      FORMAT_NONE, FORMAT_GREY, 0, false, 8, 0},
        magick_case_s{"bmp_8_bit_colour", "rose: -colors 200 -type palette -compress None", "BMP3:c8.bmp",
                      FORMAT_NONE, FORMAT_BGR, 0, false, 8, 0},
        magick_case_s{"bmp_8_bit_colour_wish_rgb", "rose: -colors 200 -type palette -compress None",
                      "BMP3:c8.bmp", FORMAT_RGB, FORMAT_RGB, 0, false, 8, 0},
        magick_case_s{"bmp_rle8", "rose: -colors 200 -type palette -compress RLE", "BMP3:r8.bmp", FORMAT_NONE,
                      FORMAT_BGR, 0, false, 8, 1},
        magick_case_s{"bmp_24_bit", "rose: -type truecolor", "BMP3:c24.bmp", FORMAT_NONE, FORMAT_BGR, 0,
                      false, 24, 0},
        magick_case_s{"bmp_32_bit_alpha", alpha_ramp, "BMP:a32.bmp", FORMAT_NONE, FORMAT_BGRA, 0, true, 32,
                      3},
        magick_case_s{"png_palette", "rose:", "PNG8:p8.png", FORMAT_NONE, FORMAT_RGB, 0, false, -1, -1, 8, 3},
        magick_case_s{"png_palette_alpha", alpha_ramp, "PNG8:p8a.png", FORMAT_NONE, FORMAT_RGBA, 0, true, -1,
                      -1, 8, 3},
        magick_case_s{"png_rgb", "rose:", "PNG24:p24.png", FORMAT_NONE, FORMAT_RGB, 0, false, -1, -1, 8, 2},
        magick_case_s{"png_rgb_wish_bgr", "rose:", "PNG24:p24.png", FORMAT_BGR, FORMAT_BGR, 0, false, -1, -1,
                      8, 2},
        // The added alpha byte is 0; only the colour is compared.
        magick_case_s{"png_rgb_wish_bgra", "rose:", "PNG24:p24.png", FORMAT_BGRA, FORMAT_BGRA, 0, false, -1,
                      -1, 8, 2},
        magick_case_s{"png_rgba", alpha_ramp, "PNG32:p32.png", FORMAT_NONE, FORMAT_RGBA, 0, true, -1, -1, 8,
                      6},
        magick_case_s{"png_rgb_16_bit", "rose: -depth 16", "PNG48:p48.png", FORMAT_NONE, FORMAT_RGB, 1, false,
                      -1, -1, 16, 2},
        magick_case_s{"png_interlaced", "rose: -interlace PNG", "PNG24:pi.png", FORMAT_NONE, FORMAT_RGB, 0,
                      false, -1, -1, 8, 2},
        magick_case_s{"png_grey", "rose: -type Grayscale", "PNG:g.png", FORMAT_NONE, FORMAT_GREY, 0, false,
                      -1, -1, 8, 0},
        magick_case_s{"png_grey_2_bit", "-size 9x7 gradient: -depth 2 -type Grayscale", "PNG:g2.png",
                      FORMAT_NONE, FORMAT_GREY, 0, false, -1, -1, 2, 0},
        magick_case_s{"png_grey_2_bit_transparent_key",
                      "-size 9x7 gradient: -depth 2 -type Grayscale -transparent black", "PNG:g2t.png",
                      FORMAT_NONE, FORMAT_GREY, 0, false, -1, -1, 2, 0},
        magick_case_s{"png_grey_alpha", "rose: -alpha set -channel A -fx 'j/h' +channel -type GrayscaleAlpha",
                      "PNG:ga.png", FORMAT_NONE, FORMAT_RGBA, 0, true, -1, -1, 8, 4},
        magick_case_s{"jpeg_colour", "rose: -quality 90", "JPEG:c.jpg", FORMAT_NONE, FORMAT_RGB, 3, false},
        magick_case_s{"jpeg_grey", "rose: -type Grayscale", "JPEG:g.jpg", FORMAT_NONE, FORMAT_GREY, 3, false},
        magick_case_s{"jpeg_grey_wish_rgb", "rose: -type Grayscale", "JPEG:g.jpg", FORMAT_RGB, FORMAT_RGB, 3,
                      false},
        magick_case_s{"jpeg_progressive", "rose: -interlace Plane", "JPEG:p.jpg", FORMAT_NONE, FORMAT_RGB, 3,
                      false}),
    [](const ::testing::TestParamInfo<magick_case_s>& _info) { return std::string(_info.param.name); });

} // namespace
