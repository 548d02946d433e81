/*
 * Checks an image class that owns its pixel block, and a rectangle view that points into another
 * image's block, with GoogleTest. Most image tests build an image with a known byte pattern, run
 * one operation, then compare size, format, block address and pixels. Padding is counted in pixels
 * at the end of a row, so a helper gathers the rows without it and lets an owner and a view be
 * compared directly. Block addresses tell reuse from reallocation, and sharing from copying. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file.h"
#include "image/image.h"

namespace
{

// An image whose every byte differs from its neighbours, so misplaced rows or columns show.
image_c MakePatternImage(int _width, int _height, format_e _format)
{
    image_c image;
    image.Create(_width, _height, _format);
    for (int i = 0; i < image.ByteSize(); ++i)
    {
        // The values run 3, 10, 17 and wrap at 256, so byte 37 holds 262 - 256 = 6. Because 7 is
        // odd, a value returns only after 256 bytes.
        image.GetPixels()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return image;
}

// Turns a raw array into a vector so that it can be compared with the result of PixelRows in one
// expectation.
std::vector<std::uint8_t> Bytes(const std::uint8_t* _bytes, int _count)
{
    return std::vector<std::uint8_t>(_bytes, _bytes + _count);
}

// The pixels of an image row by row without padding.
std::vector<std::uint8_t> PixelRows(const image_c& _image)
{
    std::vector<std::uint8_t> bytes;
    // This is the used part of a row, while RowBytes() also counts padding. For a view 3 pixels
    // wide in a 6 pixel wide RGB image, 9 bytes are taken and the step is 18.
    const int row_bytes = _image.GetWidth() * _image.BytesPerPixel();
    for (int y = 0; y < _image.GetHeight(); ++y)
    {
        const std::uint8_t* row = _image.GetPixels() + y * _image.RowBytes();
        bytes.insert(bytes.end(), row, row + row_bytes);
    }
    return bytes;
}

// States the empty condition in full: zero sizes, no format and a null pointer together. Tests
// call it after a release, a refused creation or an empty source, so a half-reset image fails
// here.
void ExpectEmpty(const image_c& _image)
{
    EXPECT_EQ(_image.GetWidth(), 0);
    EXPECT_EQ(_image.GetHeight(), 0);
    EXPECT_EQ(_image.GetPadding(), 0);
    EXPECT_EQ(_image.GetFormat(), FORMAT_NONE);
    EXPECT_EQ(_image.GetPixels(), nullptr);
    EXPECT_FALSE(_image.IsValid());
}

} // namespace

TEST(ImageFormat, SizesAndAlphaPerFormat)
{
    struct row_s
    {
        // Held as a plain int so that the table can also list 6 and -1, which must give the same
        // zero sizes and missing alpha as 0.
        int format;
        int bits;
        bool alpha;
    };
    const row_s rows[] = {{0, 0, false}, {1, 8, false}, {2, 24, false}, {3, 24, false},
                          {4, 32, true}, {5, 32, true}, {6, 0, false},  {-1, 0, false}};
    for (const row_s& row : rows)
    {
        const format_e format = static_cast<format_e>(row.format);
        EXPECT_EQ(BitsPerPixel(format), row.bits) << row.format;
        EXPECT_EQ(BytesPerPixel(format), row.bits / 8) << row.format;
        EXPECT_EQ(FormatHasAlpha(format), row.alpha) << row.format;
    }
}

TEST(ImageFormat, ValidityRule)
{
    // One byte is enough storage for a 1x1 grey image, so the first call is valid. Each later call
    // spoils a single argument, which ties its refusal to that argument alone.
    std::uint8_t byte = 0;
    EXPECT_TRUE(IsValidImage(1, 1, 0, FORMAT_GREY, &byte));
    EXPECT_FALSE(IsValidImage(0, 1, 0, FORMAT_GREY, &byte));
    EXPECT_FALSE(IsValidImage(1, 0, 0, FORMAT_GREY, &byte));
    EXPECT_FALSE(IsValidImage(1, 1, -1, FORMAT_GREY, &byte));
    EXPECT_FALSE(IsValidImage(1, 1, 0, FORMAT_NONE, &byte));
    EXPECT_FALSE(IsValidImage(1, 1, 0, FORMAT_GREY, nullptr));
}

TEST(Image, DefaultIsEmpty)
{
    image_c image;
    ExpectEmpty(image);
    EXPECT_EQ(image.ByteSize(), 0);
    EXPECT_EQ(image.RowBytes(), 0);
}

TEST(Image, CreateSetsFieldsAndSizes)
{
    image_c image;
    image.Create(4, 4, FORMAT_BGR);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetPadding(), 0);
    EXPECT_EQ(image.GetFormat(), FORMAT_BGR);
    // 4 pixels of 3 bytes give 12 bytes a row, and 4 such rows give 48. The second creation needs
    // 3 * 2 * 4 = 24 bytes and replaces all earlier fields.
    EXPECT_EQ(image.RowBytes(), 12);
    EXPECT_EQ(image.ByteSize(), 48);
    EXPECT_EQ(image.BitsPerPixel(), 24);
    EXPECT_FALSE(image.HasAlpha());
    image.Create(3, 2, FORMAT_RGBA);
    EXPECT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.ByteSize(), 24);
}

TEST(Image, CreateWithoutSizeOrFormatLeavesEmpty)
{
    struct row_s
    {
        int width;
        int height;
        int format;
    };
    // Each row has one bad value: a zero or negative side, format 0, or the unknown format 6. One
    // bad value must be enough to empty the image.
    const row_s rows[] = {{0, 5, 2}, {5, 0, 2}, {5, 5, 0}, {-3, 5, 1}, {5, -3, 1}, {5, 5, 6}};
    for (const row_s& row : rows)
    {
        // Starting from a filled image shows that a refused creation drops the old pixels and
        // fields instead of leaving them in place.
        image_c image = MakePatternImage(2, 2, FORMAT_RGB);
        image.Create(row.width, row.height, static_cast<format_e>(row.format));
        ExpectEmpty(image);
    }
}

TEST(Image, CreateWithSameSizeKeepsPixels)
{
    image_c image = MakePatternImage(3, 2, FORMAT_RGB);
    // Repeating the creation with equal size and format must keep both the address and the
    // contents, so callers can't rely on Create to clear an image.
    const std::uint8_t* block = image.GetPixels();
    const std::vector<std::uint8_t> before = PixelRows(image);
    image.Create(3, 2, FORMAT_RGB);
    EXPECT_EQ(image.GetPixels(), block);
    EXPECT_EQ(PixelRows(image), before);
    // Another format of the same byte count changes the format field. Only format and size are
    // checked here, so nothing is promised about the block or its contents after this call.
    image.Create(3, 2, FORMAT_BGR);
    EXPECT_EQ(image.GetFormat(), FORMAT_BGR);
    EXPECT_EQ(image.ByteSize(), 18);
}

TEST(Image, CreateBeyondIntSizesThrowsAndLeavesEmpty)
{
    // Byte counts that do not fit the int32 size fields are refused before anything is written.
    struct row_s
    {
        int width;
        int height;
        format_e format;
    };
    // The last row is the tightest case: 65536 * 32768 is 2147483648, one more than INT_MAX. The
    // third passes even the signed 64-bit range once multiplied by 3 bytes per pixel, so the size
    // check has to hold for products that large.
    const row_s rows[] = {{100000, 100000, FORMAT_RGBA},
                          {INT_MAX, 2, FORMAT_GREY},
                          {INT_MAX, INT_MAX, FORMAT_BGR},
                          {65536, 32768, FORMAT_GREY}};
    for (const row_s& row : rows)
    {
        image_c image = MakePatternImage(2, 2, FORMAT_GREY);
        EXPECT_THROW(image.Create(row.width, row.height, row.format), std::bad_alloc) << row.width;
        // The old 2x2 pixels are gone after the throw. Scale behaves differently and keeps its
        // image when the new size is refused.
        ExpectEmpty(image);
    }
}

TEST(Image, ReleaseEmpties)
{
    image_c image = MakePatternImage(5, 3, FORMAT_BGRA);
    image.Release();
    ExpectEmpty(image);
    // A second release on an empty image must change nothing, so callers need not track whether
    // one has already happened.
    image.Release();
    ExpectEmpty(image);
}

TEST(Image, CopyIsDeepAndDropsPadding)
{
    const image_c source = MakePatternImage(6, 5, FORMAT_RGB);
    const image_c copy(source);
    // Different addresses prove that the copy has its own block, so either image can be changed or
    // destroyed without touching the other.
    EXPECT_NE(copy.GetPixels(), source.GetPixels());
    EXPECT_EQ(copy.GetWidth(), 6);
    EXPECT_EQ(copy.GetHeight(), 5);
    EXPECT_EQ(copy.GetFormat(), FORMAT_RGB);
    EXPECT_EQ(PixelRows(copy), PixelRows(source));

    // The view is 3 pixels wide in a 6 pixel wide source, so it skips 3 pixels after each row.
    // Building an image_c from it must close those gaps, hence the expected padding of 0.
    const sub_image_c view(source, 1, 2, 3, 2);
    const image_c from_view(view);
    EXPECT_EQ(from_view.GetPadding(), 0);
    EXPECT_EQ(from_view.GetWidth(), 3);
    EXPECT_EQ(from_view.GetHeight(), 2);
    EXPECT_EQ(PixelRows(from_view), PixelRows(view));

    const image_c empty;
    const image_c empty_copy(empty);
    ExpectEmpty(empty_copy);
}

TEST(Image, ConvertingCopy)
{
    image_c source;
    source.Create(2, 1, FORMAT_RGB);
    // One mixed pixel and one pure red pixel: the mixed one shows channel order, and the red one
    // shows how much red counts towards grey.
    const std::uint8_t rgb[] = {10, 20, 30, 255, 0, 0};
    std::copy(rgb, rgb + 6, source.GetPixels());

    // FORMAT_NONE asks the converting constructor to keep the source's format. In ChangeFormat the
    // same value discards the pixels.
    const image_c same(source, FORMAT_NONE);
    EXPECT_EQ(same.GetFormat(), FORMAT_RGB);
    EXPECT_EQ(PixelRows(same), Bytes(rgb, 6));

    const image_c bgra(source, FORMAT_BGRA);
    EXPECT_EQ(bgra.GetFormat(), FORMAT_BGRA);
    EXPECT_EQ(bgra.ByteSize(), 8);
    // Red and blue swap places, and the added alpha byte is 0 because the source has none. Code
    // that needs opaque pixels must set alpha itself.
    EXPECT_EQ(PixelRows(bgra), (std::vector<std::uint8_t>{30, 20, 10, 0, 0, 0, 255, 0}));

    const image_c grey(source, FORMAT_GREY);
    // Grey is a weighted sum, not an average: 10, 20, 30 gives 18 rather than 20, and pure red
    // gives 76 rather than 85.
    EXPECT_EQ(PixelRows(grey), (std::vector<std::uint8_t>{18, 76}));

    // From a padded view: only the rectangle is converted.
    const image_c big = MakePatternImage(4, 3, FORMAT_RGBA);
    const sub_image_c view(big, 1, 1, 2, 2);
    const image_c from_view(view, FORMAT_RGBA);
    EXPECT_EQ(PixelRows(from_view), PixelRows(view));
    const image_c swapped(view, FORMAT_BGRA);
    const std::vector<std::uint8_t> original = PixelRows(view);
    const std::vector<std::uint8_t> result = PixelRows(swapped);
    // Stops the test on a size mismatch, since the loop below indexes both vectors by the length
    // of one.
    ASSERT_EQ(result.size(), original.size());
    // Steps by one 4-byte pixel. Red and blue trade places, while green and the existing alpha
    // keep their positions.
    for (std::size_t i = 0; i < result.size(); i += 4)
    {
        EXPECT_EQ(result[i], original[i + 2]);
        EXPECT_EQ(result[i + 1], original[i + 1]);
        EXPECT_EQ(result[i + 2], original[i]);
        EXPECT_EQ(result[i + 3], original[i + 3]);
    }
}

TEST(Image, AssignmentReusesOrReplacesBlock)
{
    const image_c source = MakePatternImage(4, 3, FORMAT_GREY);
    image_c target;
    target.Create(4, 3, FORMAT_GREY);
    // Size and format already match the source, so assignment must copy into this block. Pointers
    // held into the target stay valid in that case.
    const std::uint8_t* block = target.GetPixels();
    target = source;
    EXPECT_EQ(target.GetPixels(), block);
    EXPECT_EQ(PixelRows(target), PixelRows(source));

    image_c other = MakePatternImage(2, 2, FORMAT_BGRA);
    // 2x2 BGRA needs 16 bytes and 4x3 grey needs 12, so shape, format and contents are all
    // replaced. The address check below rules out sharing the source's block.
    other = source;
    EXPECT_EQ(other.GetWidth(), 4);
    EXPECT_EQ(other.GetHeight(), 3);
    EXPECT_EQ(other.GetFormat(), FORMAT_GREY);
    EXPECT_NE(other.GetPixels(), source.GetPixels());
    EXPECT_EQ(PixelRows(other), PixelRows(source));

    // Self-assignment through the virtual slot leaves everything in place.
    image_c& alias = other;
    // Kept to show that self-assignment neither frees nor moves the block; freeing first would
    // destroy the very pixels to be copied.
    const std::uint8_t* own = other.GetPixels();
    other = alias;
    EXPECT_EQ(other.GetPixels(), own);
    EXPECT_EQ(PixelRows(other), PixelRows(source));

    other = image_c();
    ExpectEmpty(other);

    // A padded view assigned to an owner gives a compact copy.
    const sub_image_c view(source, 1, 1, 2, 2);
    image_c compact;
    compact = view;
    EXPECT_EQ(compact.GetPadding(), 0);
    EXPECT_EQ(PixelRows(compact), PixelRows(view));
}

TEST(Image, ChangeFormatInPlaceOrReallocated)
{
    image_c image;
    image.Create(2, 1, FORMAT_RGB);
    const std::uint8_t rgb[] = {10, 20, 30, 255, 0, 0};
    std::copy(rgb, rgb + 6, image.GetPixels());
    const std::uint8_t* block = image.GetPixels();

    // RGB and BGR both take 3 bytes a pixel, so the channels are swapped within the existing
    // block.
    image.ChangeFormat(FORMAT_BGR);
    EXPECT_EQ(image.GetFormat(), FORMAT_BGR);
    EXPECT_EQ(image.GetPixels(), block);
    EXPECT_EQ(PixelRows(image), (std::vector<std::uint8_t>{30, 20, 10, 0, 0, 255}));

    // Asking for the current format must do nothing; a second swap would bring back the RGB order.
    image.ChangeFormat(FORMAT_BGR);
    EXPECT_EQ(PixelRows(image), (std::vector<std::uint8_t>{30, 20, 10, 0, 0, 255}));

    // Grey needs 2 bytes instead of 6, so the pixels move to a new block and earlier pointers into
    // the image become stale.
    image.ChangeFormat(FORMAT_GREY);
    EXPECT_EQ(image.GetFormat(), FORMAT_GREY);
    EXPECT_NE(image.GetPixels(), block);
    EXPECT_EQ(image.ByteSize(), 2);
    EXPECT_EQ(PixelRows(image), (std::vector<std::uint8_t>{18, 76}));

    image.ChangeFormat(FORMAT_RGBA);
    // Grey is repeated in all three colour channels and alpha becomes 0. The colours lost in the
    // grey step don't come back.
    EXPECT_EQ(PixelRows(image), (std::vector<std::uint8_t>{18, 18, 18, 0, 76, 76, 76, 0}));

    // An unknown target is ignored; a target of 0 discards the pixels.
    image.ChangeFormat(static_cast<format_e>(9));
    EXPECT_EQ(image.GetFormat(), FORMAT_RGBA);
    image.ChangeFormat(FORMAT_NONE);
    ExpectEmpty(image);

    image_c empty;
    empty.ChangeFormat(FORMAT_RGB);
    ExpectEmpty(empty);
}

TEST(Image, ScaleToSameSizeOrNoSizeChangesNothing)
{
    image_c image = MakePatternImage(4, 3, FORMAT_RGB);
    const std::uint8_t* block = image.GetPixels();
    const std::vector<std::uint8_t> before = PixelRows(image);
    // The first pair equals the current size; the others have a zero or negative side. Unlike
    // Create, Scale ignores such sizes and keeps the image.
    const int sizes[][2] = {{4, 3}, {0, 3}, {4, 0}, {-2, 5}};
    for (const auto& size : sizes)
    {
        image.Scale(size[0], size[1], RESAMPLE_BILINEAR);
        EXPECT_EQ(image.GetPixels(), block);
        EXPECT_EQ(image.GetWidth(), 4);
        EXPECT_EQ(image.GetHeight(), 3);
        EXPECT_EQ(PixelRows(image), before);
    }
    // The size would really change here, so only the unknown resample value 3 can be the reason
    // that nothing happens.
    image.Scale(8, 3, static_cast<resample_e>(3));
    EXPECT_EQ(image.GetPixels(), block);
    EXPECT_EQ(image.GetWidth(), 4);

    image_c empty;
    empty.Scale(4, 4, RESAMPLE_NEAREST);
    ExpectEmpty(empty);
}

TEST(Image, ScaleTakesNewBlockAndSize)
{
    image_c image;
    image.Create(2, 1, FORMAT_GREY);
    image.GetPixels()[0] = 0;
    image.GetPixels()[1] = 255;
    image.Scale(4, 1, RESAMPLE_BILINEAR);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 1);
    EXPECT_EQ(image.GetPadding(), 0);
    // Sampling goes by pixel centres: target x maps to (x + 0.5) * 2 / 4 - 0.5, giving -0.25,
    // 0.25, 0.75 and 1.25. The outer two are held at the edge pixels, and the inner two give 63.75
    // and 191.25, cut to 63 and 191.
    EXPECT_EQ(PixelRows(image), (std::vector<std::uint8_t>{0, 63, 191, 255}));
    image.Scale(2, 2, RESAMPLE_NEAREST);
    // Nearest also goes by centres: (x + 0.5) * 4 / 2 gives columns 1 and 3, so 63 and 255 are
    // picked. Both new rows come from the single old row.
    EXPECT_EQ(PixelRows(image), (std::vector<std::uint8_t>{63, 255, 63, 255}));
}

TEST(Image, ScaleBeyondIntSizesThrowsAndKeepsImage)
{
    image_c image = MakePatternImage(2, 2, FORMAT_RGBA);
    const std::vector<std::uint8_t> before = PixelRows(image);
    // 60000 * 60000 is already 3.6 billion pixels, beyond int before the 4 bytes per pixel. The
    // refusal has to come before the old block is given up, as the checks below require.
    EXPECT_THROW(image.Scale(60000, 60000, RESAMPLE_NEAREST), std::bad_alloc);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(PixelRows(image), before);
}

TEST(Image, FillPerFormat)
{
    struct row_s
    {
        format_e format;
        std::vector<std::uint8_t> pixel;
    };
    // Read from the top byte down as alpha, red, green, blue. Formats without alpha drop the 0xFF,
    // and grey uses the weighted sum, here 28.
    const std::uint32_t colour = 0xFF102030u;
    const row_s rows[] = {
        {FORMAT_GREY, {28}},
        {FORMAT_RGB, {0x10, 0x20, 0x30}},
        {FORMAT_BGR, {0x30, 0x20, 0x10}},
        {FORMAT_RGBA, {0x10, 0x20, 0x30, 0xFF}},
        {FORMAT_BGRA, {0x30, 0x20, 0x10, 0xFF}},
    };
    for (const row_s& row : rows)
    {
        image_c image = MakePatternImage(3, 2, row.format);
        image.Fill(colour);
        const std::vector<std::uint8_t> bytes = PixelRows(image);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            // The index modulo the pixel size walks through the expected channels again for each
            // pixel, so one short entry covers the whole image.
            EXPECT_EQ(bytes[i], row.pixel[i % row.pixel.size()]) << "format " << row.format << " byte " << i;
        }
    }
    image_c empty;
    empty.Fill(colour);
    ExpectEmpty(empty);
}

TEST(Image, FillThroughViewStaysInRectangle)
{
    image_c image;
    image.Create(4, 3, FORMAT_BGR);
    image.Fill(0x00000000u);
    // The view covers columns 1 to 2 and rows 1 to 2 of the 4x3 image. Filling it writes straight
    // into the image's block, and its padding must be stepped over, not painted.
    sub_image_c view(image, 1, 1, 2, 2);
    view.Fill(0x00FFFFFFu);
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // No lower bound for y is needed, because the rectangle reaches the last row.
            const bool inside = x >= 1 && x <= 2 && y >= 1;
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_EQ(image.GetPixels()[y * 12 + x * 3 + c], inside ? 255 : 0) << x << "," << y;
            }
        }
    }
}

TEST(ImageCopyPixels, PaddedRowsAndNoOps)
{
    // Source 2x2 BGR with one pixel of padding, destination with two.
    std::vector<std::uint8_t> source(2 * 3 * 3);
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        source[i] = static_cast<std::uint8_t>(i + 1);
    }
    // 0xEE marks bytes that must stay untouched. A source row is (2 + 1) * 3 = 9 bytes and a
    // destination row (2 + 2) * 3 = 12, so source bytes 7 to 9 are skipped and the second row
    // starts with 10.
    std::vector<std::uint8_t> destination(2 * 4 * 3, 0xEE);
    CopyPixels(destination.data(), 2, source.data(), 1, 2, 2, FORMAT_BGR);
    const std::vector<std::uint8_t> expected = {1,  2,  3,  4,  5,  6,  0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                                10, 11, 12, 13, 14, 15, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(destination, expected);

    // Compact blocks copy whole.
    std::vector<std::uint8_t> compact(8, 0);
    const std::uint8_t grey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CopyPixels(compact.data(), 0, grey, 0, 4, 2, FORMAT_GREY);
    EXPECT_EQ(compact, Bytes(grey, 8));

    // Invalid sides or the same block: nothing is written.
    std::vector<std::uint8_t> untouched(8, 0xEE);
    // Each call has one reason to do nothing: a null source, negative padding, zero width, no
    // format, or source and destination being the same block.
    CopyPixels(untouched.data(), 0, nullptr, 0, 4, 2, FORMAT_GREY);
    CopyPixels(untouched.data(), 0, grey, -1, 4, 2, FORMAT_GREY);
    CopyPixels(untouched.data(), 0, grey, 0, 0, 2, FORMAT_GREY);
    CopyPixels(untouched.data(), 0, grey, 0, 4, 2, FORMAT_NONE);
    CopyPixels(untouched.data(), 0, untouched.data(), 0, 4, 2, FORMAT_GREY);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(8, 0xEE));
}

TEST(SubImage, ViewRectanglesOf16x16)
{
    const image_c source = MakePatternImage(16, 16, FORMAT_RGB);
    struct row_s
    {
        int x, y, width, height;
        int view_x, view_y, view_width, view_height;
    };
    const row_s rows[] = {
        {10, 10, 20, 20, 10, 10, 6, 6}, // cut at the right and bottom edges
        {30, 0, 4, 4, 15, 0, 1, 4},     // corner beyond the edge moves to the last column
        {0, 40, 3, 3, 0, 15, 3, 1},     // likewise for the last row
        {2, 3, 4, 5, 2, 3, 4, 5},       // fully inside
        {0, 0, 16, 16, 0, 0, 16, 16},   // the whole image
        {-5, -1, 4, 4, 0, 0, 4, 4},     // negative corners are taken as the edge
        {15, 15, INT_MAX, INT_MAX, 15, 15, 1, 1},
    };
    for (const row_s& row : rows)
    {
        // A corner is first moved into the source, then the size is cut to what remains: x = 10
        // leaves 6 of 20 columns. The cut must not add corner and size, since 15 + INT_MAX
        // overflows. A negative corner moves to 0 without shortening the size.
        const sub_image_c view(source, row.x, row.y, row.width, row.height);
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y << " " << row.width << "x" << row.height);
        ASSERT_TRUE(view.IsValid());
        EXPECT_EQ(view.GetWidth(), row.view_width);
        EXPECT_EQ(view.GetHeight(), row.view_height);
        // Width plus padding stays at the source's 16 pixels, so a view steps from row to row
        // exactly as its source does.
        EXPECT_EQ(view.GetPadding(), 16 - row.view_width);
        EXPECT_EQ(view.GetFormat(), FORMAT_RGB);
        EXPECT_EQ(view.RowBytes(), source.RowBytes());
        EXPECT_EQ(view.GetPixels(), source.GetPixels() + 3 * (16 * row.view_y + row.view_x));
    }
}

TEST(SubImage, ViewOfViewStepsLikeSource)
{
    const image_c source = MakePatternImage(16, 16, FORMAT_BGRA);
    const sub_image_c outer(source, 10, 10, 20, 20);
    EXPECT_EQ(outer.GetPadding(), 10);
    // The outer view is 6x6, so starting at 2, 1 leaves 4x5. Padding grows from 10 to 10 + 6 - 4 =
    // 12, and the first pixel lies at column 12, row 11 of the source.
    const sub_image_c inner(outer, 2, 1, 10, 10);
    EXPECT_EQ(inner.GetWidth(), 4);
    EXPECT_EQ(inner.GetHeight(), 5);
    EXPECT_EQ(inner.GetPadding(), 12);
    EXPECT_EQ(inner.RowBytes(), source.RowBytes());
    EXPECT_EQ(inner.GetPixels(), source.GetPixels() + 4 * (16 * 11 + 12));
}

TEST(SubImage, EmptyViews)
{
    const image_c empty;
    ExpectEmpty(sub_image_c(empty, 0, 0, 4, 4));
    const image_c source = MakePatternImage(8, 8, FORMAT_GREY);
    // A zero or negative side gives an empty view, while an oversized side is cut to fit.
    ExpectEmpty(sub_image_c(source, 2, 2, 0, 3));
    ExpectEmpty(sub_image_c(source, 2, 2, 3, -1));
}

TEST(SubImage, CopyOfViewViewsSameRectangle)
{
    image_c source = MakePatternImage(8, 8, FORMAT_RGB);
    const std::vector<std::uint8_t> before = PixelRows(source);
    const sub_image_c view(source, 2, 3, 4, 4);
    {
        // Copying a view as a view shares the pixels, whereas building an image_c from it copies
        // them. The inner scope destroys this second view, so the last check also shows that the
        // source's block survives.
        const sub_image_c copy(view);
        EXPECT_EQ(copy.GetPixels(), view.GetPixels());
        EXPECT_EQ(copy.GetWidth(), 4);
        EXPECT_EQ(copy.GetHeight(), 4);
        EXPECT_EQ(copy.GetPadding(), 4);
        EXPECT_EQ(copy.GetFormat(), FORMAT_RGB);
    }
    EXPECT_EQ(PixelRows(source), before);
}

TEST(SubImage, DestroyingViewKeepsSourcePixels)
{
    image_c source = MakePatternImage(8, 8, FORMAT_RGB);
    const std::vector<std::uint8_t> before = PixelRows(source);
    {
        image_c* view = new sub_image_c(source, 1, 1, 4, 4);
        delete view; // through the base: the view must not free the source's block
    }
    EXPECT_EQ(PixelRows(source), before);
}

TEST(SubImage, AssignmentCopiesIntoRectangle)
{
    image_c target;
    target.Create(4, 4, FORMAT_GREY);
    target.Fill(0);
    sub_image_c view(target, 1, 2, 2, 2);
    image_c patch;
    patch.Create(2, 2, FORMAT_GREY);
    const std::uint8_t values[] = {1, 2, 3, 4};
    std::copy(values, values + 4, patch.GetPixels());
    // Assigning to a view writes through to the image below it and doesn't redirect the view.
    // Column 1, row 2 of a 4 pixel wide image is byte 9, so the patch lands at bytes 9, 10, 13 and
    // 14.
    view = patch;
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0};
    EXPECT_EQ(PixelRows(target), expected);

    // From another padded view of the same size.
    image_c source = MakePatternImage(5, 5, FORMAT_GREY);
    // This view has 3 pixels of padding and the target view has 2, so the copy must step each side
    // by its own row length.
    const sub_image_c source_view(source, 3, 3, 2, 2);
    view = source_view;
    EXPECT_EQ(PixelRows(view), PixelRows(source_view));

    // A base reference selects the assignment taking an image_c, which has to cope with source and
    // target being the same pixels.
    image_c& alias = view;
    view = alias;
    EXPECT_EQ(PixelRows(view), PixelRows(source_view));
}

TEST(SubImage, MisuseThrowsSignatures)
{
    image_c source = MakePatternImage(8, 8, FORMAT_RGB);
    const std::vector<std::uint8_t> before = PixelRows(source);
    sub_image_c view(source, 1, 1, 3, 3);
    // Calls go through the base type because that is how code unaware of views would reach them;
    // the overrides must still refuse.
    image_c& base = view;
    // The first image differs from the view in size and the next only in format, so each condition
    // for assignment is tested alone.
    image_c other = MakePatternImage(2, 2, FORMAT_RGB);
    image_c other_format = MakePatternImage(3, 3, FORMAT_BGR);

    struct row_s
    {
        std::function<void()> call;
        const char* text;
    };
    // The calls capture the local images by reference and run later in the loop. Create is refused
    // even with the view's current size and format, and Scale even with its current size.
    const row_s rows[] = {
        {[&] { base = other; }, "image_c& sub_image_c::operator=(const image_c& _image)"},
        {[&] { base = other_format; }, "image_c& sub_image_c::operator=(const image_c& _image)"},
        {[&] { base.Create(3, 3, FORMAT_RGB); },
         "void sub_image_c::Create(int _width, int _height, format_e _format)"},
        {[&] { base.Create(0, 0, FORMAT_NONE); },
         "void sub_image_c::Create(int _width, int _height, format_e _format)"},
        {[&] { base.Release(); }, "void sub_image_c::Release()"},
        {[&] { base.ChangeFormat(FORMAT_BGR); }, "void sub_image_c::ChangeFormat(format_e _format)"},
        {[&] { base.Load(ifs_file_c(), FORMAT_RGB); },
         "void sub_image_c::Load(const ifs_file_c& _file, format_e _format)"},
        {[&] { base.Scale(3, 3, RESAMPLE_NEAREST); },
         "void sub_image_c::Scale(int _width, int _height, resample_e _resample)"},
    };
    for (const row_s& row : rows)
    {
        try
        {
            row.call();
            // Reached only if the call returned normally. It records a failure without stopping,
            // so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << row.text;
        }
        catch (const std::logic_error& error)
        {
            // The text is the signature of the refusing override, which proves that the call
            // reached the view's version and that callers can see which operation was refused.
            EXPECT_STREQ(error.what(), row.text);
        }
        EXPECT_EQ(view.GetWidth(), 3);
        EXPECT_EQ(view.GetHeight(), 3);
        EXPECT_EQ(view.GetPadding(), 5);
        // A refused call must leave the view where it was: column 1, row 1 of an 8 pixel wide RGB
        // image is pixel 9, so byte 27.
        EXPECT_EQ(view.GetPixels(), source.GetPixels() + 3 * 9);
    }
    EXPECT_EQ(PixelRows(source), before);

    // An empty view refuses assignment too, since it has no pixels to copy into.
    sub_image_c empty_view(image_c(), 0, 0, 1, 1);
    // Both sides are empty here, so equal sizes alone don't make an assignment acceptable.
    const image_c nothing;
    EXPECT_THROW(empty_view = nothing, std::logic_error);
}
