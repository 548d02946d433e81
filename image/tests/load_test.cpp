// image_c::Load picks the decoder by content, image_c::Save the encoder by type, and LoadFile
// goes through the current file system.
#include <cstdint>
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

using codec_test::bytes_t;

// Encodes through a writer that was given no file name and hands back what it collected. The
// position check also states that Save leaves the writer at the end of its output.
bytes_t Saved(const image_c& _image, int _type)
{
    ofs_file_c out;
    _image.Save(out, _type);
    // A fatal ASSERT would not compile here, because it returns without a value from a function
    // that must return bytes.
    EXPECT_EQ(out.GetPosition(), out.GetSize());
    return Contents(out);
}

// The eight bytes that begin every PNG file. The tests cut it with Prefix to get incomplete
// signatures.
const bytes_t png_signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One row of the table below. When error is set, format is never compared, so failing rows just
// carry FORMAT_NONE.
struct dispatch_case_s
{
    // Also becomes the suffix of the test's name, so it has to be unique and limited to letters,
    // digits and underscores.
    const char* name;
    bytes_t bytes;
    const char* error; // expected part of the error text; "" when the file loads
    format_e format;   // the loaded format
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const dispatch_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

// Stateless fixture that only binds the parameter type. The plain TESTs with the same suite name
// do not use this class, and the table's tests are listed under the prefix Contents/.
class LoadDispatchTest : public ::testing::TestWithParam<dispatch_case_s>
{
};

TEST_P(LoadDispatchTest, ChoosesTheDecoderByContent)
{
    const dispatch_case_s& test = GetParam();
    image_c image;
    // Start from a valid image of another size and format: a failed load must then be seen to
    // discard it, and a good load to replace it.
    image.Create(2, 2, FORMAT_GREY);
    const std::string error =
        codec_test::LoadBytes(test.bytes, [&](const ifs_file_c& _file) { image.Load(_file, FORMAT_NONE); });
    // All loadable rows are made from 5 x 4 patterns, hence the fixed size. FORMAT_NONE asks for
    // no conversion, so the format found is the decoder's own.
    if (std::string(test.error).empty())
    {
        ASSERT_EQ(error, "");
        EXPECT_EQ(image.GetFormat(), test.format);
        EXPECT_EQ(image.GetWidth(), 5);
        EXPECT_EQ(image.GetHeight(), 4);
    }
    else
    {
        // A substring is enough, since rows such as "Not a JPEG file" give only the beginning of a
        // longer message.
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
        EXPECT_FALSE(image.IsValid());
    }
}

// _count must not exceed the size of _bytes, or the end iterator would run past the vector.
bytes_t Prefix(const bytes_t& _bytes, std::size_t _count)
{
    return bytes_t(_bytes.begin(), _bytes.begin() + _count);
}

// The first three rows are encoded by Saved, the others are written by hand. A signature cut to 1,
// 4 or 7 bytes still selects PNG, while one differing byte ('X' for 'G') sends the file to JPEG.
INSTANTIATE_TEST_SUITE_P(
    Contents, LoadDispatchTest,
    ::testing::Values(
        dispatch_case_s{"bmp", Saved(codec_test::MakePattern(5, 4, FORMAT_BGR), 0), "", FORMAT_BGR},
        dispatch_case_s{"png", Saved(codec_test::MakePattern(5, 4, FORMAT_RGBA), 1), "", FORMAT_RGBA},
        dispatch_case_s{"jpeg", Saved(codec_test::MakePattern(5, 4, FORMAT_RGB), 2), "", FORMAT_RGB},
        // 14 bytes starting "BM" go to the BMP reader, fewer to the PNG test and then JPEG.
        dispatch_case_s{"bm_with_14_bytes_is_bmp",
                        {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                        "Invalid file offset!",
                        FORMAT_NONE},
        dispatch_case_s{"bm_with_13_bytes_is_jpeg",
                        {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                        "Not a JPEG file: starts with 0x42 0x4d",
                        FORMAT_NONE},
        // An empty file passes the PNG test, with nothing to compare.
        dispatch_case_s{"empty_is_png", {}, "Unexpected end of file!", FORMAT_NONE},
        dispatch_case_s{"png_signature_1_byte", Prefix(png_signature, 1), "Unexpected end of file!",
                        FORMAT_NONE},
        dispatch_case_s{"png_signature_4_bytes", Prefix(png_signature, 4), "Unexpected end of file!",
                        FORMAT_NONE},
        dispatch_case_s{"png_signature_7_bytes", Prefix(png_signature, 7), "Unexpected end of file!",
                        FORMAT_NONE},
        dispatch_case_s{"png_signature_8_bytes", png_signature, "Unexpected end of file!", FORMAT_NONE},
        dispatch_case_s{"png_signature_wrong_start", {0x89, 'P', 'N', 'X'}, "Not a JPEG file", FORMAT_NONE},
        dispatch_case_s{"anything_else_is_jpeg",
                        {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                        "Not a JPEG file",
                        FORMAT_NONE}),
    [](const ::testing::TestParamInfo<dispatch_case_s>& _info) { return std::string(_info.param.name); });

// Covers lengths 1 to 8. Even the full signature fails, because no data follows it, and the exact
// message shows that the PNG reader was the one that ran.
TEST(LoadDispatchTest, EveryPngSignaturePrefixGoesToThePngReader)
{
    for (std::size_t count = 1; count <= png_signature.size(); ++count)
    {
        image_c image;
        const std::string error = codec_test::LoadBytes(
            Prefix(png_signature, count), [&](const ifs_file_c& _file) { image.Load(_file, FORMAT_NONE); });
        EXPECT_EQ(error, "Unexpected end of file!") << count << " bytes";
    }
}

// The decoder reads from the file's read position, for each of the three formats.
TEST(LoadDispatchTest, DecodesAtTheReadPosition)
{
    for (int type : {0, 1, 2})
    {
        // Three bytes of junk beginning with "BM". A detector that looked at offset 0 instead of
        // the read position would take all three files for BMP.
        bytes_t bytes = {'B', 'M', 0x89};
        const bytes_t file = Saved(codec_test::MakeSmooth(5, 4, FORMAT_RGB), type);
        bytes.insert(bytes.end(), file.begin(), file.end());
        image_c image;
        const std::string error = codec_test::LoadBytes(bytes,
                                                        [&](const ifs_file_c& _file)
                                                        {
                                                            // Seeking changes the file object, so the const
                                                            // reference has to be cast. Position 3, counted from
                                                            // the start, is the first byte after the junk.
                                                            const_cast<ifs_file_c&>(_file).Seek(3, 0);
                                                            image.Load(_file, FORMAT_RGB);
                                                        });
        ASSERT_EQ(error, "") << "type " << type;
        EXPECT_EQ(image.GetWidth(), 5);
        EXPECT_EQ(image.GetHeight(), 4);
    }
}

TEST(SaveDispatchTest, TypeChoosesTheEncoder)
{
    const image_c image = codec_test::MakePattern(5, 4, FORMAT_BGR);
    const bytes_t bmp = Saved(image, 0);
    const bytes_t png = Saved(image, 1);
    const bytes_t jpeg = Saved(image, 2);
    // The size checks are fatal because indexing a shorter vector would be undefined.
    ASSERT_GE(bmp.size(), 2u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    ASSERT_GE(png.size(), 8u);
    EXPECT_TRUE(IsPngSignature(png.data(), 8));
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
}

TEST(SaveDispatchTest, OtherTypesAndInvalidImagesWriteNothing)
{
    const image_c image = codec_test::MakePattern(5, 4, FORMAT_BGR);
    for (int type : {3, -1, 100})
    {
        ofs_file_c out;
        // Leaves the writer at position 2 with size 2, so the checks below notice output added at
        // the end as well as a moved position.
        out.Seek(2, 0);
        image.Save(out, type);
        EXPECT_EQ(out.GetPosition(), 2u) << "type " << type;
        EXPECT_EQ(out.GetSize(), 2u) << "type " << type;
    }
    for (int type : {0, 1, 2})
    {
        EXPECT_TRUE(Saved(image_c(), type).empty()) << "type " << type;
    }
}

// JPEG is left out because it is lossy. A row of 6 BGR pixels takes 18 bytes, which BMP stores as
// 20, so the row padding is exercised too.
TEST(SaveDispatchTest, LosslessTypesReadBackThroughLoad)
{
    const image_c image = codec_test::MakePattern(6, 5, FORMAT_BGR);
    for (int type : {0, 1})
    {
        image_c loaded;
        const std::string error = codec_test::LoadBytes(Saved(image, type), [&](const ifs_file_c& _file)
                                                        { loaded.Load(_file, FORMAT_BGR); });
        ASSERT_EQ(error, "");
        EXPECT_EQ(codec_test::PixelBytes(loaded), codec_test::PixelBytes(image)) << "type " << type;
    }
}

// LoadFile and the loading constructor on the disk file system.
class LoadFileTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(directory.IsValid()); }

    codec_test::temp_dir_c directory;
};

TEST_F(LoadFileTest, MissingFileThrows)
{
    image_c image;
    const std::string missing = directory.File("missing.png");
    // Written out by hand because EXPECT_THROW alone would not check the message.
    try
    {
        image.LoadFile(missing.c_str(), FORMAT_NONE);
        FAIL() << "no error";
    }
    catch (const file_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "File does not exist!");
    }
    EXPECT_THROW(image_c(missing.c_str(), FORMAT_NONE), file_error_c);
}

TEST_F(LoadFileTest, LoadsFilesWrittenThroughTheFileWriter)
{
    const image_c image = codec_test::MakePattern(7, 3, FORMAT_RGBA);
    const std::string names[3] = {directory.File("x.bmp"), directory.File("x.png"), directory.File("x.jpg")};
    for (int type : {0, 1, 2})
    {
        // The writer is destroyed at the end of each pass, so no file is still held open for
        // writing when the loops below read it.
        ofs_file_c out(names[type].c_str());
        image.Save(out, type);
    }
    for (int type : {0, 1})
    {
        const image_c loaded(names[type].c_str(), FORMAT_RGBA);
        EXPECT_EQ(codec_test::PixelBytes(loaded), codec_test::PixelBytes(image)) << names[type];
    }
    // Lossy pixels cannot be compared byte for byte, so only the shape is checked. The alpha
    // channel is gone: RGBA was saved, RGB comes back.
    image_c jpeg;
    jpeg.LoadFile(names[2].c_str(), FORMAT_NONE);
    EXPECT_EQ(jpeg.GetFormat(), FORMAT_RGB);
    EXPECT_EQ(jpeg.GetWidth(), 7);
    EXPECT_EQ(jpeg.GetHeight(), 3);
}

} // namespace
