// Malformed, truncated and hostile files for the three readers: each must fail with the
// reader's file_error_c and a clear message, never crash, read outside the file or allocate
// the gigabytes a header claims.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "base/file.h"
#include "image/codecs.h"
#include "image/image.h"
#include "image/tests/codec_test_support.h"

namespace
{

using codec_test::bmp_builder_s;
using codec_test::bytes_t;
using codec_test::DirectBmp;
using codec_test::Rows;

using reader_t = void (*)(image_c&, const ifs_file_c&, format_e);

// Bitmaps.

bytes_t ValidBmp()
{
    // Each 6-byte row is padded to 8, so the file is 14 + 40 + 16 = 70 bytes with its pixels at
    // offset 54. The cases that set a size or offset of 71 rely on this: they point one byte past
    // the end.
    return DirectBmp(2, 2, 24, Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})).Build();
}

bytes_t BmpWith(std::function<void(bmp_builder_s&)> _change)
{
    // The change is made to the builder before the bytes exist, so fields that aren't set by hand
    // still agree with each other. Adding masks, for instance, moves the data offset and the file
    // size along. To break a single stored field, set file_size or data_offset, or use Patched on
    // the finished bytes.
    bmp_builder_s bmp = DirectBmp(2, 2, 24, Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    _change(bmp);
    return bmp.Build();
}

bytes_t Patched(bytes_t _bytes, std::size_t _at, std::uint32_t _value)
{
    // Four bytes are overwritten, low byte first, so _at + 4 must not exceed the size. Patching
    // 0x00005842 at 0 writes 'B', 'X', 0, 0: it spoils the type and also clears the low half of
    // the file size behind it.
    codec_test::Put32(_bytes, _at, _value);
    return _bytes;
}

// PNG files made chunk by chunk.

void PutBigEndian(bytes_t& _bytes, std::uint32_t _value)
{
    // PNG stores its numbers high byte first, unlike the bitmap helpers. The shift has to be
    // signed, since the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        _bytes.push_back(static_cast<std::uint8_t>(_value >> shift));
    }
}

// A chunk is the data length, four type letters, the data and a checksum. The length counts the
// data alone, so an empty IEND chunk is 12 bytes long with a length of 0.
bytes_t PngChunk(const char* _type, const bytes_t& _data, bool _good_crc = true)
{
    bytes_t chunk;
    PutBigEndian(chunk, static_cast<std::uint32_t>(_data.size()));
    chunk.insert(chunk.end(), _type, _type + 4);
    chunk.insert(chunk.end(), _data.begin(), _data.end());
    // The checksum covers the type and the data but not the length, so it starts 4 bytes in and
    // must be taken before it is appended itself.
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    if (!_good_crc)
    {
        // Flipping one bit is enough to guarantee a mismatch, while the rest of the chunk stays
        // well formed.
        crc ^= 1;
    }
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc));
    return chunk;
}

bytes_t PngHeaderData(std::uint32_t _width, std::uint32_t _height, int _depth, int _colour_type)
{
    bytes_t data;
    PutBigEndian(data, _width);
    PutBigEndian(data, _height);
    // The three zeros are the compression method, the filter method and no interlacing. With the
    // two sizes, the depth and the colour type they make up the 13 bytes an IHDR chunk must have.
    data.insert(data.end(),
                {static_cast<std::uint8_t>(_depth), static_cast<std::uint8_t>(_colour_type), 0, 0, 0});
    return data;
}

bytes_t PngSignature()
{
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

bytes_t PngFile(std::initializer_list<bytes_t> _chunks)
{
    bytes_t file = PngSignature();
    for (const bytes_t& chunk : _chunks)
    {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// The zlib stream of one 1 x 1 grey row (filter byte 0, sample 0).
bytes_t OnePixelImageData()
{
    const std::uint8_t raw[2] = {0, 0};
    bytes_t packed(64);
    // compress reads the capacity from size and replaces it with the length it wrote, so the
    // vector can then be shrunk to the stream.
    uLongf size = static_cast<uLongf>(packed.size());
    compress(packed.data(), &size, raw, sizeof(raw));
    packed.resize(size);
    return packed;
}

bytes_t PngWithHeader(std::uint32_t _width, std::uint32_t _height, int _depth, int _colour_type)
{
    // The image data is the 1 x 1 grey stream whatever the header says, which keeps files with
    // huge claimed sizes tiny. A case built on this has to fail through its header or a missing
    // chunk, before the pixels matter.
    return PngFile({PngChunk("IHDR", PngHeaderData(_width, _height, _depth, _colour_type)),
                    PngChunk("IDAT", OnePixelImageData()), PngChunk("IEND", {})});
}

bytes_t ValidPng()
{
    ofs_file_c out;
    // The picture comes from the library's own writer, so the cut files are damaged versions of
    // what SavePng really produces.
    SavePng(codec_test::MakePattern(16, 16, FORMAT_RGB), out);
    return Contents(out);
}

bytes_t Cut(bytes_t _bytes, std::size_t _size)
{
    // _size must not be more than the present length, since resize would then append zeros instead
    // of cutting.
    _bytes.resize(_size);
    return _bytes;
}

// JPEG files.

bytes_t WithEndMarker(bytes_t _bytes)
{
    // 0xFF 0xD9 is the JPEG end-of-image marker. Added to a cut file, it makes the scan end
    // formally while rows are still due, a different path from running out of bytes.
    _bytes.push_back(0xFF);
    _bytes.push_back(0xD9);
    return _bytes;
}

bytes_t ValidJpeg()
{
    ofs_file_c out;
    // SaveJpeg writes the 32 x 24 picture, and the helpers below patch its header in place, so
    // they depend on the kind of frame header it writes.
    SaveJpeg(codec_test::MakeSmooth(32, 24, FORMAT_RGB), out);
    return Contents(out);
}

// Offset of the frame header's height field.
std::size_t JpegFrameSize(const bytes_t& _file)
{
    // The search starts behind the two-byte start-of-image marker and looks for 0xFF 0xC0, the
    // baseline frame header. After the marker come two length bytes and one precision byte, which
    // puts the height at i + 5 and the width at i + 7. The bound i + 8 keeps both fields inside
    // the file.
    for (std::size_t i = 2; i + 8 < _file.size(); ++i)
    {
        if (_file[i] == 0xFF && _file[i + 1] == 0xC0)
        {
            return i + 5;
        }
    }
    return 0;
}

bytes_t JpegWithSize(std::uint16_t _width, std::uint16_t _height)
{
    bytes_t file = ValidJpeg();
    const std::size_t at = JpegFrameSize(file);
    // The height is stored before the width, each high byte first. A height of 24 becomes 0, 24 at
    // this offset. Only the header changes; the scan still holds the 32 x 24 picture.
    file[at] = static_cast<std::uint8_t>(_height >> 8);
    file[at + 1] = static_cast<std::uint8_t>(_height);
    file[at + 2] = static_cast<std::uint8_t>(_width >> 8);
    file[at + 3] = static_cast<std::uint8_t>(_width);
    return file;
}

bytes_t JpegWithFrameLength(std::uint16_t _length)
{
    bytes_t file = ValidJpeg();
    // Three bytes back from the height, over the precision byte, lies the two-byte segment length.
    const std::size_t at = JpegFrameSize(file) - 3;
    file[at] = static_cast<std::uint8_t>(_length >> 8);
    file[at + 1] = static_cast<std::uint8_t>(_length);
    // A length of 8 is exactly a frame header without components: 2 for the length, 1 precision, 2
    // height, 2 width, 1 count. Clearing the count makes the two agree, so the reader must object
    // to the empty component list and not to the length. With 3 the count stays and the length
    // itself is wrong.
    if (_length == 8)
    {
        file[at + 7] = 0; // component count
    }
    return file;
}

// A 4-component (CMYK) JPEG made straight with libjpeg.
bytes_t CmykJpeg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. It must also outlive info, which keeps a pointer to it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Started with a null buffer, libjpeg allocates the output itself and may replace it as it
    // grows. buffer and size are final only after jpeg_finish_compress, and the memory belongs to
    // the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults are derived from in_color_space, so it must be set first. For CMYK they keep
    // four components in the file, which is what the reader is meant to refuse.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(8 * 4, 100);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row of 8 pixels
    // of 4 samples is used for all 8 lines.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied before the buffer is released; jpeg_destroy_compress does not free it.
    bytes_t file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// One damaged file with the reader to run on it and the error to expect. The name doubles as the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct corrupt_case_s
{
    const char* name;
    reader_t reader;
    bytes_t bytes;
    const char* message; // expected part of the error text
    // Passed to the reader as its third argument. It comes last with a default so that only the
    // cases that depend on a requested format have to give one.
    format_e wish = FORMAT_NONE;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const corrupt_case_s& _case, std::ostream* _stream)
{
    *_stream << _case.name;
}

class CorruptInputTest : public ::testing::TestWithParam<corrupt_case_s>
{
};

// Runs once for each entry of the table at the end. An exception other than file_error_c is not
// caught here and so fails the test too.
TEST_P(CorruptInputTest, FailsWithAClearMessage)
{
    const corrupt_case_s& test = GetParam();
    image_c image;
    // The image holds a picture before the call, so the two checks at the end show that a failed
    // load empties it, rather than that it was empty all along.
    image.Create(2, 2, FORMAT_RGB);
    memory_file_system_c files;
    files.Add("corrupt.img", test.bytes);
    const ifs_file_c file("corrupt.img");
    try
    {
        test.reader(image, file, test.wish);
        // FAIL records the failure and returns from the test, so the checks on the image are not
        // reached after an unexpected success.
        FAIL() << "loaded without an error";
    }
    catch (const file_error_c& _error)
    {
        // Only a part of the text has to match, as messages passed on from libpng or libjpeg can
        // carry further words or numbers.
        EXPECT_NE(std::string(_error.what()).find(test.message), std::string::npos) << _error.what();
        EXPECT_EQ(_error.GetFileName(), file.GetName());
    }
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 0);
}

// The largest single block the allocator was asked for while _run ran; 0 without
// AddressSanitizer, whose allocator hooks tell it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*_malloc)(const volatile void*, std::size_t),
                                                         void (*_free)(const volatile void*));

// Both variables are atomic because the hook runs on whichever thread allocates. The flag keeps
// allocations outside the measured call out of the result.
std::atomic<bool> watching_blocks{false};
std::atomic<std::size_t> largest_block{0};

// Called from inside the allocator, so it must not allocate: another block would call the hook
// again. It only compares and stores a number.
void WatchMalloc(const volatile void*, std::size_t _size)
{
    if (watching_blocks && _size > largest_block)
    {
        largest_block = _size;
    }
}

// Blocks are judged by their size when requested, so releases need no record; the function only
// fills the second place of the hook pair.
void WatchFree(const volatile void*) {}

template <typename run_t> std::size_t LargestBlock(run_t _run)
{
    // The static installs the hooks once for each type of _run, not on each call. The lambda in
    // the loop below has one type, so its seven passes share one installation.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(WatchMalloc, WatchFree) != 0;
    EXPECT_TRUE(installed);
    // Cleared before watching starts, so a larger block from an earlier call can't leak into this
    // result.
    largest_block = 0;
    watching_blocks = true;
    _run();
    watching_blocks = false;
    return largest_block;
}
#else
// The caller's upper bound holds trivially for 0, so in such a build the test checks only the
// error text.
template <typename run_t> std::size_t LargestBlock(run_t _run)
{
    _run();
    return 0;
}
#endif

// A 57-byte PNG whose one chunk after the header claims 1 GiB: the reader stops at the chunk's
// header, and no block of anything like the claimed size is ever asked for.
TEST(PngChunkLimitTest, ChunkLongerThanTheFileIsRefusedWithoutItsBlock)
{
    // The list mixes text, profile and palette chunks, an unknown type and the image data, since
    // libpng handles these kinds in different routines and each must respect the file's end.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "abCd", "IDAT"})
    {
        // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25. The claimed
        // length, the type and 16 bytes of filler add 24 more, giving the 57 asserted below.
        bytes_t file = PngFile({PngChunk("IHDR", PngHeaderData(1, 1, 8, 0))});
        PutBigEndian(file, 1u << 30);
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), 16, 'x');
        ASSERT_EQ(file.size(), 57u);
        std::string error;
        const std::size_t largest = LargestBlock(
            [&]
            {
                error = codec_test::LoadBytes(file,
                                              [](const ifs_file_c& _file)
                                              {
                                                  image_c image;
                                                  LoadPng(image, _file, FORMAT_NONE);
                                              });
            });
        // The whole text is compared: the failure must be the end of the file, not a checksum or
        // memory error met after trying to take in the chunk.
        EXPECT_EQ(error, "Unexpected end of file!") << type;
        // The bound is 2 MiB, 512 times less than the claimed 1 GiB, which leaves room for the
        // ordinary work buffers of libpng and zlib.
        EXPECT_LT(largest, std::size_t(1) << 21) << type;
    }
}

// Text that inflates to far more than the file holds is passed over; the picture still loads.
TEST(PngChunkLimitTest, TextInflatingPastTheFileIsPassedOver)
{
    // A run of one letter packs extremely well: 200000 bytes must fit the 1024-byte buffer, or
    // compress returns an error and the assertion stops the test.
    const std::string text(200000, 'a');
    bytes_t packed(1024);
    uLongf size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
    packed.resize(size);
    // A zTXt chunk starts with its keyword, a zero to end it and a zero for the compression
    // method; the zlib stream follows directly.
    bytes_t data = {'N', 'o', 't', 'e', 0, 0};
    data.insert(data.end(), packed.begin(), packed.end());
    // A small plain text chunk comes after the packed one, so the reader must also carry on
    // properly with the chunks behind the text it skipped.
    const bytes_t file = PngFile({PngChunk("IHDR", PngHeaderData(1, 1, 8, 0)), PngChunk("zTXt", data),
                                  PngChunk("tEXt", {'K', 0, 'v'}), PngChunk("IDAT", OnePixelImageData()),
                                  PngChunk("IEND", {})});
    // Confirms the premise: the text is at least a hundred times larger than the whole file.
    ASSERT_LT(file.size(), 2000u);
    image_c image;
    EXPECT_EQ(
        codec_test::LoadBytes(file, [&](const ifs_file_c& _file) { LoadPng(image, _file, FORMAT_NONE); }),
        "");
    EXPECT_EQ(image.GetWidth(), 1);
    EXPECT_EQ(image.GetFormat(), FORMAT_GREY);
}

// Where several faults could apply, the expected message also fixes the order of the reader's
// checks. Many cases sit at an edge: a file size of 71 is one more than the bitmap has, and 32768
// x 32768 at 4 bytes is exactly 2^32, which wraps to 0 in 32 bits. The 16384 x 16384 PNG packs
// into 32 MiB at 1 bit, but the requested BGRA needs 1 GiB, so the limit must be applied to the
// output format.
INSTANTIATE_TEST_SUITE_P(
    Readers, CorruptInputTest,
    ::testing::Values(
        // BMP: headers that do not fit the file.
        corrupt_case_s{"bmp_shorter_than_file_header",
                       LoadBmp,
                       {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_wrong_type", LoadBmp, Patched(ValidBmp(), 0, 0x00005842), "Invalid file type!"},
        corrupt_case_s{"bmp_file_size_past_end", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.file_size = 71; }), "Unexpected end of file!"},
        corrupt_case_s{"bmp_data_offset_10", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.data_offset = 10; }), "Invalid file offset!"},
        corrupt_case_s{"bmp_data_offset_past_end", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.data_offset = 71; }),
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_no_room_for_info_header", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.data_offset = 30; }),
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_info_header_past_data_offset", LoadBmp, Patched(ValidBmp(), 14, 0x7FFFFFF0),
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_os2_core_header",
                       LoadBmp,
                       {'B', 'M', 32, 0, 0, 0, 0, 0, 0,  0, 26, 0, 0, 0, 12, 0,
                        0,   0,   1,  0, 1, 0, 1, 0, 24, 0, 1,  2, 3, 0, 0,  0},
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_bitfield_masks_missing", LoadBmp,
                       BmpWith(
                           [](bmp_builder_s& _bmp)
                           {
                               // Compression 3 promises three colour masks after the 40-byte
                               // header, but none are added, so the data offset stays 54 and
                               // leaves no room for their 12 bytes.
                               _bmp.bit_count = 16;
                               _bmp.compression = 3;
                           }),
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_bitfield_masks_zero", LoadBmp,
                       BmpWith(
                           [](bmp_builder_s& _bmp)
                           {
                               // Here the masks are present and move the data offset to 66, so
                               // reading them succeeds. They select no bits, and that is what must
                               // be refused.
                               _bmp.bit_count = 32;
                               _bmp.compression = 3;
                               _bmp.extra_masks = {0, 0, 0};
                           }),
                       "Unsupported color format!"},
        // BMP: sizes.
        corrupt_case_s{"bmp_zero_width", LoadBmp, DirectBmp(0, 2, 24, {}).Build(), "Invalid image size!"},
        corrupt_case_s{"bmp_negative_width", LoadBmp, DirectBmp(-5, 2, 24, {}).Build(),
                       "Invalid image size!"},
        corrupt_case_s{"bmp_zero_height", LoadBmp, DirectBmp(2, 0, 24, {}).Build(), "Invalid image size!"},
        corrupt_case_s{"bmp_most_negative_height", LoadBmp, DirectBmp(2, INT32_MIN, 24, {}).Build(),
                       "Invalid image size!"},
        corrupt_case_s{"bmp_width_past_limit", LoadBmp, DirectBmp(40000, 1, 8, {}).Build(),
                       "Invalid image size!"},
        corrupt_case_s{"bmp_bytes_past_limit", LoadBmp, DirectBmp(30000, 30000, 24, {}).Build(),
                       "Invalid image size!"},
        corrupt_case_s{"bmp_bytes_past_32_bits", LoadBmp, DirectBmp(32768, 32768, 32, {}).Build(),
                       "Invalid image size!"},
        corrupt_case_s{"bmp_bytes_past_32_bits_rle", LoadBmp,
                       []
                       {
                           // Run-length data may be far shorter than the picture, so a comparison
                           // with the file's length can't stop this one. The 8-bit source has 2^30
                           // pixels, and the BGRA wish makes that 2^32 bytes, so the size must be
                           // computed in more than 32 bits.
                           bmp_builder_s bmp = DirectBmp(32768, 32768, 8, {0, 1});
                           bmp.compression = 1;
                           return bmp.Build();
                       }(),
                       "Invalid image size!", FORMAT_BGRA},
        corrupt_case_s{"bmp_more_pixels_than_data", LoadBmp, DirectBmp(100, 100, 24, bytes_t(12, 0)).Build(),
                       "Unexpected end of file!"},
        corrupt_case_s{"bmp_more_rows_than_data_1_bit", LoadBmp,
                       DirectBmp(32, 1000, 1, bytes_t(4, 0)).Build(), "Unexpected end of file!"},
        corrupt_case_s{"bmp_file_size_short_of_pixels", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.file_size = 60; }), "Unexpected end of file!"},
        // BMP: layouts the reader does not know.
        corrupt_case_s{"bmp_2_bits", LoadBmp, DirectBmp(2, 2, 2, bytes_t(8, 0)).Build(),
                       "Unsupported color format!"},
        corrupt_case_s{"bmp_0_bits", LoadBmp, DirectBmp(2, 2, 0, bytes_t(8, 0)).Build(),
                       "Unsupported color format!"},
        corrupt_case_s{"bmp_rle8_with_24_bits", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.compression = 1; }),
                       "Unsupported color format!"},
        corrupt_case_s{"bmp_unknown_compression", LoadBmp,
                       BmpWith([](bmp_builder_s& _bmp) { _bmp.compression = 7; }),
                       "Unsupported color format!"},
        corrupt_case_s{"bmp_rle_top_down", LoadBmp,
                       []
                       {
                           // A negative height means the rows run from the top down, which the
                           // format does not allow together with compression. The bytes 0, 1 are
                           // the end-of-bitmap code, so the data gives no other cause to fail.
                           bmp_builder_s bmp = DirectBmp(2, -2, 8, {0, 1});
                           bmp.compression = 1;
                           return bmp.Build();
                       }(),
                       "Top-down bitmap cannot be compressed!"},
        corrupt_case_s{"bmp_32_bit_wish_out_of_range", LoadBmp, DirectBmp(1, 1, 32, {1, 2, 3, 4}).Build(),
                       "Unsupported color format!", static_cast<format_e>(7)},
        corrupt_case_s{"bmp_palette_wish_out_of_range", LoadBmp,
                       DirectBmp(4, 1, 8, Rows({{0, 1, 2, 3}})).Build(), "Unsupported color format!",
                       static_cast<format_e>(6)},
        corrupt_case_s{"bmp_16_bit_wish_out_of_range", LoadBmp,
                       DirectBmp(2, 1, 16, Rows({{0, 1, 2, 3}})).Build(), "Unsupported color format!",
                       static_cast<format_e>(-1)},
        // PNG.
        corrupt_case_s{"png_empty", LoadPng, {}, "Unexpected end of file!"},
        corrupt_case_s{"png_signature_only", LoadPng, PngSignature(), "Unexpected end of file!"},
        corrupt_case_s{"png_cut_in_header", LoadPng, Cut(ValidPng(), 20), "Unexpected end of file!"},
        corrupt_case_s{"png_cut_in_image_data", LoadPng, Cut(ValidPng(), ValidPng().size() - 30),
                       "Unexpected end of file!"},
        corrupt_case_s{"png_not_png", LoadPng, ValidBmp(), "Not a PNG file"},
        corrupt_case_s{"png_header_crc", LoadPng,
                       PngFile({PngChunk("IHDR", PngHeaderData(1, 1, 8, 0), false), PngChunk("IEND", {})}),
                       "CRC error"},
        corrupt_case_s{"png_zero_width", LoadPng, PngWithHeader(0, 1, 8, 0), "Invalid IHDR data"},
        corrupt_case_s{"png_bad_colour_type", LoadPng, PngWithHeader(1, 1, 8, 7), "Invalid IHDR data"},
        corrupt_case_s{"png_width_past_limit", LoadPng, PngWithHeader(40000, 1, 8, 0), "Invalid image size!"},
        corrupt_case_s{"png_bytes_past_limit", LoadPng, PngWithHeader(20000, 20000, 8, 6),
                       "Invalid image size!"},
        corrupt_case_s{"png_bytes_past_limit_after_expansion", LoadPng, PngWithHeader(16384, 16384, 1, 0),
                       "Invalid image size!", FORMAT_BGRA},
        corrupt_case_s{
            "png_image_data_not_zlib", LoadPng,
            PngFile({PngChunk("IHDR", PngHeaderData(1, 1, 8, 0)),
                     PngChunk("IDAT", {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02}), PngChunk("IEND", {})}),
            "IDAT"},
        corrupt_case_s{"png_no_image_data", LoadPng,
                       PngFile({PngChunk("IHDR", PngHeaderData(1, 1, 8, 0)), PngChunk("IEND", {})}), "IEND"},
        corrupt_case_s{"png_palette_missing", LoadPng, PngWithHeader(1, 1, 8, 3), "PLTE"},
        // JPEG.
        corrupt_case_s{"jpeg_empty", LoadJpeg, {}, "Premature end of input file"},
        corrupt_case_s{"jpeg_not_jpeg", LoadJpeg, ValidBmp(), "Not a JPEG file"},
        corrupt_case_s{"jpeg_cut_in_header", LoadJpeg, Cut(ValidJpeg(), 100), "Premature end of input file"},
        corrupt_case_s{"jpeg_cut_in_scan", LoadJpeg, Cut(ValidJpeg(), ValidJpeg().size() - 40),
                       "Premature end of input file"},
        // Scan data that stops at the end-of-image marker before the picture is whole.
        corrupt_case_s{"jpeg_scan_ends_at_a_marker", LoadJpeg,
                       WithEndMarker(Cut(ValidJpeg(), ValidJpeg().size() - 40)),
                       "Premature end of input file"},
        corrupt_case_s{"jpeg_size_past_limit", LoadJpeg, JpegWithSize(60000, 60000), "Invalid image size!"},
        corrupt_case_s{"jpeg_zero_width", LoadJpeg, JpegWithSize(0, 24), "Empty JPEG image"},
        corrupt_case_s{"jpeg_cmyk", LoadJpeg, CmykJpeg(), "Unsupported color depth!"},
        corrupt_case_s{"jpeg_bad_frame_length", LoadJpeg, JpegWithFrameLength(3), "Bogus marker length"},
        corrupt_case_s{"jpeg_no_components", LoadJpeg, JpegWithFrameLength(8), "Empty JPEG image"}),
    [](const ::testing::TestParamInfo<corrupt_case_s>& _info) { return std::string(_info.param.name); });

} // namespace
