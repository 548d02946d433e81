/*
 * Runs ResampleImage with its nearest, bilinear and bicubic filters and checks the bytes it
 * stores. Pattern makes a source, Resample scales it into a prefilled buffer, and
 * ExpectFollowsRules compares the result with two models. The reference functions repeat the
 * filter's own arithmetic and must match exactly, so a change of rounding in the resampler has to
 * be made in them too; the double precision functions give the textbook value and only need to be
 * close. Further tests use values worked out by hand, padded buffers, and arguments for which
 * nothing may be written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/image.h"

namespace
{

using bytes_t = std::vector<std::uint8_t>;

// Fills destinations before a call, so bytes that were not written can be recognised afterwards.
constexpr std::uint8_t kGuard = 0xEE;

// A compact block of deterministic, uneven samples.
bytes_t Pattern(int _width, int _height, int _bpp, unsigned _seed = 1)
{
    // The product is computed in int, so this is meant for small images.
    bytes_t bytes(static_cast<std::size_t>(_width * _height * _bpp));
    // Unsigned arithmetic wraps by definition, so the same seed gives the same bytes in every run.
    unsigned state = _seed * 2654435761u + 12345u;
    for (std::uint8_t& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// Scales between compact buffers, both paddings being 0. The source size comes first here, while
// ResampleImage takes the destination first. The two sizes must differ: for equal sizes nothing is
// written and the result is all guard bytes.
bytes_t Resample(const bytes_t& _source, int _source_width, int _source_height, int _width, int _height,
                 format_e _format, resample_e _filter)
{
    bytes_t destination(static_cast<std::size_t>(_width * _height * BytesPerPixel(_format)), kGuard);
    ResampleImage(destination.data(), _width, _height, 0, _source.data(), _source_width, _source_height, 0,
                  _format, _filter);
    return destination;
}

// The bilinear rule written out per destination pixel: p = step / 2 + 32768 + i x step.
struct reference_tap_s
{
    int first;
    int second;
    // Share of the second sample in 1/256 steps, 0 to 255, so the second sample never counts in
    // full.
    int weight;
};

// p is the source position in 1/65536 pixel, plus one whole pixel, which keeps it positive. Its
// whole part is therefore the second tap, and one less is the first. For 2 to 4 pixels step is
// 32768, and index 1 gives p = 81920: position 0.25, taps 0 and 1, weight 64.
reference_tap_s BilinearReferenceTap(int _index, int _source_size, int _destination_size)
{
    // The fraction of the step is dropped before it is multiplied, as in 2 to 3 pixels, where
    // 43690.67 becomes 43690. The 64-bit type is needed because p passes 31 bits for wide sources.
    const long long step = static_cast<long long>(std::trunc(_source_size * 65536.0 / _destination_size));
    const long long p = step / 2 + 32768 + _index * step;
    reference_tap_s tap;
    tap.first = p < 0x20000 ? 0 : static_cast<int>((p - 65536) / 65536);
    // From _source_size x 65536 on, the position lies right of the last pixel centre, and both
    // taps fall on the last pixel.
    tap.second = p < _source_size * 65536LL ? static_cast<int>(p / 65536) : _source_size - 1;
    tap.weight = static_cast<int>((p / 256) % 256);
    return tap;
}

// Blends along x in the two rows first, then along y, and rounds only once, at the end. The scale
// grows to 256 and then to 65536, so the largest value is 255 x 65536 = 16711680, which fits an
// int.
bytes_t BilinearReference(const bytes_t& _source, int _source_width, int _source_height, int _width,
                          int _height, int _bpp)
{
    bytes_t result;
    for (int y = 0; y < _height; ++y)
    {
        const reference_tap_s ty = BilinearReferenceTap(y, _source_height, _height);
        for (int x = 0; x < _width; ++x)
        {
            const reference_tap_s tx = BilinearReferenceTap(x, _source_width, _width);
            for (int c = 0; c < _bpp; ++c)
            {
                auto sample = [&](int _row, int _column)
                { return int(_source[(_row * _source_width + _column) * _bpp + c]); };
                const int a = sample(ty.first, tx.first);
                const int b = sample(ty.first, tx.second);
                const int cc = sample(ty.second, tx.first);
                const int d = sample(ty.second, tx.second);
                // Equal to a x (256 - weight) + b x weight, so it always lies between 256 a and
                // 256 b.
                const int top = a * 256 + (b - a) * tx.weight;
                const int bottom = cc * 256 + (d - cc) * tx.weight;
                const int value = top * 256 + (bottom - top) * ty.weight;
                result.push_back(static_cast<std::uint8_t>(value / 65536)); // value is never negative
            }
        }
    }
    return result;
}

// Ordinary linear interpolation between pixel centres in double precision, edges clamped.
double LinearDouble(const bytes_t& _source, int _source_width, int _source_height, int _bpp, int _channel,
                    double _x, double _y)
{
    // The indexes are clamped and not the position. At x = -0.25 the taps -1 and 0 both read pixel
    // 0, and their weights still add up to 1.
    auto clamp_index = [](int _i, int _size) { return std::clamp(_i, 0, _size - 1); };
    const double fx = std::floor(_x);
    const double fy = std::floor(_y);
    const double wx = _x - fx;
    const double wy = _y - fy;
    auto sample = [&](int _row, int _column)
    {
        return double(_source[(clamp_index(_row, _source_height) * _source_width +
                               clamp_index(_column, _source_width)) *
                                  _bpp +
                              _channel]);
    };
    const int x0 = int(fx);
    const int y0 = int(fy);
    const double top = sample(y0, x0) * (1 - wx) + sample(y0, x0 + 1) * wx;
    const double bottom = sample(y0 + 1, x0) * (1 - wx) + sample(y0 + 1, x0 + 1) * wx;
    return top * (1 - wy) + bottom * wy;
}

// The bicubic rule in single precision, following the steps one by one.
struct bicubic_reference_s
{
    int taps[4];
    // Factors for the taps in the same order, from left to right. The outer two are zero or
    // negative, which is what makes the filter overshoot at edges.
    float weights[4];
};

// q is the source position plus one, so pixel k - 1 is the one at or left of it and t is the
// distance from there. For 4 to 2 pixels the ratio is 2 and q starts at 1.5: k 1, t 0.5, taps 0,
// 0, 1, 2 and weights -0.0625, 0.5625, 0.5625, -0.0625.
std::vector<bicubic_reference_s> BicubicReferenceAxis(int _source_size, int _destination_size)
{
    const float a = -0.5f;
    const double ratio = double(_source_size) / double(_destination_size);
    float q = float((ratio + 1.0) * 0.5);
    std::vector<bicubic_reference_s> axis;
    for (int i = 0; i < _destination_size; ++i)
    {
        bicubic_reference_s entry;
        // q is always above 0.5, so cutting it towards zero is the same as rounding down.
        const int k = int(q);
        const float t = q - float(k);
        // The two left taps can only fall off the left edge and the two right ones only off the
        // right edge, so each needs one limit. A tap that falls off repeats the edge pixel.
        entry.taps[0] = std::max(k - 2, 0);
        entry.taps[1] = std::max(k - 1, 0);
        entry.taps[2] = std::min(k, _source_size - 1);
        entry.taps[3] = std::min(k + 1, _source_size - 1);
        // The four weights add up to 1 for every t, apart from float rounding. That is why a flat
        // area keeps its value.
        entry.weights[0] = a * (t * t * t - 2 * t * t + t);
        entry.weights[1] = (a + 2) * t * t * t - (a + 3) * t * t + 1;
        entry.weights[2] = (2 * a + 3) * t * t - (a + 2) * t * t * t - a * t;
        entry.weights[3] = a * (t * t - t * t * t);
        axis.push_back(entry);
        // The float step is added again and again, so its rounding error accumulates. Computing
        // the position from i directly would give slightly different weights and could break the
        // exact comparison.
        q += float(ratio);
    }
    return axis;
}

// Float sums of a constant area may fall a few ulps short of the constant; truncation allows for that.
constexpr float kSlack = 1.0f / 1024.0f;

// Unclamped, untruncated bicubic sums; the expected output is their truncation clamped to 0..255.
std::vector<float> BicubicReferenceSums(const bytes_t& _source, int _source_width, int _source_height,
                                        int _width, int _height, int _bpp)
{
    const std::vector<bicubic_reference_s> columns = BicubicReferenceAxis(_source_width, _width);
    const std::vector<bicubic_reference_s> rows = BicubicReferenceAxis(_source_height, _height);
    std::vector<float> sums;
    for (int y = 0; y < _height; ++y)
    {
        for (int x = 0; x < _width; ++x)
        {
            for (int c = 0; c < _bpp; ++c)
            {
                float sum = 0;
                for (int j = 0; j < 4; ++j)
                {
                    // Each row is summed before the rows are combined. Float results depend on
                    // this order, so it has to stay as it is for the bytes to match.
                    float row_sum = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        const int index = (rows[y].taps[j] * _source_width + columns[x].taps[i]) * _bpp + c;
                        row_sum += columns[x].weights[i] * float(_source[index]);
                    }
                    sum += rows[y].weights[j] * row_sum;
                }
                sums.push_back(sum);
            }
        }
    }
    return sums;
}

bytes_t BicubicReference(const bytes_t& _source, int _source_width, int _source_height, int _width,
                         int _height, int _bpp)
{
    bytes_t result;
    for (float sum : BicubicReferenceSums(_source, _source_width, _source_height, _width, _height, _bpp))
    {
        // Clamping comes before the narrowing: a sum of 272.9 is cut to 272 and stored as 255,
        // while narrowing 272 directly would give 16. A sum of 76.9999 is lifted over 77 by the
        // slack.
        result.push_back(static_cast<std::uint8_t>(std::clamp(int(sum + kSlack), 0, 255)));
    }
    return result;
}

// Textbook cubic convolution (a = -0.5) in double precision with edge clamping.
double CubicKernel(double _x)
{
    const double a = -0.5;
    _x = std::fabs(_x);
    if (_x <= 1)
    {
        // Gives 1 at distance 0 and 0 at distance 1, where the outer branch also starts at 0. A
        // position exactly on a pixel centre therefore returns that pixel unchanged.
        return (a + 2) * _x * _x * _x - (a + 3) * _x * _x + 1;
    }
    if (_x < 2)
    {
        return a * _x * _x * _x - 5 * a * _x * _x + 8 * a * _x - 4 * a;
    }
    // Pixels two or more away have no influence, so four taps on each axis are enough.
    return 0;
}

double CubicDouble(const bytes_t& _source, int _source_width, int _source_height, int _bpp, int _channel,
                   double _x, double _y)
{
    const int x0 = int(std::floor(_x));
    const int y0 = int(std::floor(_y));
    double sum = 0;
    for (int j = -1; j <= 2; ++j)
    {
        for (int i = -1; i <= 2; ++i)
        {
            // Only the index is clamped. The kernel below still gets the distance to the unclamped
            // position, so a repeated edge pixel counts with the weight of the place it stands in
            // for.
            const int row = std::clamp(y0 + j, 0, _source_height - 1);
            const int column = std::clamp(x0 + i, 0, _source_width - 1);
            sum += CubicKernel(_x - (x0 + i)) * CubicKernel(_y - (y0 + j)) *
                   _source[(row * _source_width + column) * _bpp + _channel];
        }
    }
    return sum;
}

struct size_case_s
{
    int source_width;
    int source_height;
    int width;
    int height;
};

// Enlarging, reducing, one axis up with the other down, single rows and columns, a single pixel,
// and an axis that keeps its size. No case keeps both sizes, since nothing would be written then.
const size_case_s size_cases[] = {{2, 2, 4, 4},  {4, 4, 2, 2}, {3, 5, 7, 2}, {7, 3, 3, 8},
                                  {5, 1, 13, 1}, {1, 6, 1, 4}, {1, 1, 3, 2}, {9, 9, 4, 9}};

// Chosen for their 1, 3 and 4 bytes per pixel. The references treat all channels alike.
const format_e pixel_sizes[] = {FORMAT_GREY, FORMAT_BGR, FORMAT_RGBA};

// Cubic convolution as the resampler stores it: cut towards zero and clamped to a byte.
double TruncatedCubicDouble(const bytes_t& _source, int _source_width, int _source_height, int _bpp,
                            int _channel, double _x, double _y)
{
    // Cutting the exact value as well removes the bias of up to one level that truncated output
    // has against it.
    return std::clamp(std::trunc(CubicDouble(_source, _source_width, _source_height, _bpp, _channel, _x, _y)),
                      0.0, 255.0);
}

using reference_fn = bytes_t (*)(const bytes_t&, int, int, int, int, int);
using exact_fn = double (*)(const bytes_t&, int, int, int, int, double, double);

// For every size case and pixel size, _filter on a pattern made from _seed gives exactly what
// _reference (the filter's own arithmetic written out) gives, and every sample is within
// _tolerance of _exact, the textbook interpolation at the pixel's centre.
void ExpectFollowsRules(resample_e _filter, unsigned _seed, reference_fn _reference, exact_fn _exact,
                        double _tolerance)
{
    for (const size_case_s& size : size_cases)
    {
        for (format_e format : pixel_sizes)
        {
            const int bpp = BytesPerPixel(format);
            SCOPED_TRACE(testing::Message() << size.source_width << "x" << size.source_height << " -> "
                                            << size.width << "x" << size.height << " bpp " << bpp);
            const bytes_t source = Pattern(size.source_width, size.source_height, bpp, _seed);
            const bytes_t result = Resample(source, size.source_width, size.source_height, size.width,
                                            size.height, format, _filter);
            EXPECT_EQ(result, _reference(source, size.source_width, size.source_height, size.width,
                                         size.height, bpp));
            for (int y = 0; y < size.height; ++y)
            {
                for (int x = 0; x < size.width; ++x)
                {
                    // Maps the centre of a destination pixel to source coordinates in which pixel
                    // centres are whole numbers. For 4 to 2 pixels this gives 0.5 and 2.5. When
                    // enlarging, the first one is negative, 2 to 4 giving -0.25, and the models
                    // have to clamp.
                    const double sx = (x + 0.5) * size.source_width / size.width - 0.5;
                    const double sy = (y + 0.5) * size.source_height / size.height - 0.5;
                    for (int c = 0; c < bpp; ++c)
                    {
                        const double exact =
                            _exact(source, size.source_width, size.source_height, bpp, c, sx, sy);
                        EXPECT_NEAR(result[static_cast<std::size_t>((y * size.width + x) * bpp + c)], exact,
                                    _tolerance);
                    }
                }
            }
        }
    }
}

} // namespace

// The source pixel is the whole part of (i + 0.5) x source / destination. 4 to 2 gives 1.0 and
// 3.0, so a centre on a boundary takes the pixel to its right; 3 to 2 gives 0.75 and 2.25, pixels
// 0 and 2.
TEST(ResampleNearest, PicksPixelUnderCentre)
{
    for (format_e format : pixel_sizes)
    {
        const int bpp = BytesPerPixel(format);
        SCOPED_TRACE(testing::Message() << "bytes per pixel " << bpp);
        // Every byte of column i is 10 x i + byte index.
        auto row_of = [&](std::initializer_list<int> _columns)
        {
            bytes_t bytes;
            for (int column : _columns)
            {
                for (int c = 0; c < bpp; ++c)
                {
                    // Columns differ by 10 and bytes within a pixel by at most 3, so no two bytes
                    // are equal and a mixed-up channel shows as well as a wrong column.
                    bytes.push_back(static_cast<std::uint8_t>(10 * column + c));
                }
            }
            return bytes;
        };
        EXPECT_EQ(Resample(row_of({0, 1, 2, 3}), 4, 1, 2, 1, format, RESAMPLE_NEAREST), row_of({1, 3}));
        EXPECT_EQ(Resample(row_of({0, 1}), 2, 1, 4, 1, format, RESAMPLE_NEAREST), row_of({0, 0, 1, 1}));
        // Columns as rows: a 1 x 4 image halves to rows 1 and 3.
        EXPECT_EQ(Resample(row_of({0, 1, 2, 3}), 1, 4, 1, 2, format, RESAMPLE_NEAREST), row_of({1, 3}));
        EXPECT_EQ(Resample(row_of({0, 1, 2}), 3, 1, 2, 1, format, RESAMPLE_NEAREST), row_of({0, 2}));
    }
}

TEST(ResampleNearest, WideSourceNeedsMoreThan32BitPositions)
{
    // 40000 x 65536 does not fit 31 bits: the position must not wrap.
    const int width = 40000;
    bytes_t source(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
    {
        // Neighbours differ by 7, and values repeat only every 256 columns, so a position that has
        // wrapped picks a visibly wrong byte.
        source[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    }
    const bytes_t result = Resample(source, width, 1, width / 2, 1, FORMAT_GREY, RESAMPLE_NEAREST);
    for (int i = 0; i < width / 2; ++i)
    {
        // Halving puts the centre of pixel i at 2i + 1. The last one reads column 39999, at
        // fixed-point position 2621374464; a signed 32-bit position would fail from column 32768
        // on.
        ASSERT_EQ(result[static_cast<std::size_t>(i)], static_cast<std::uint8_t>((2 * i + 1) * 7)) << i;
    }
    // Here each result is the mean of columns 2i and 2i + 1, with weight 128, and the same large
    // positions occur.
    const bytes_t smooth = Resample(source, width, 1, width / 2, 1, FORMAT_GREY, RESAMPLE_BILINEAR);
    EXPECT_EQ(smooth, BilinearReference(source, width, 1, width / 2, 1, 1));
}

TEST(ResampleBilinear, TwoToFourClampsOuterPixels)
{
    for (format_e format : pixel_sizes)
    {
        const int bpp = BytesPerPixel(format);
        bytes_t source(static_cast<std::size_t>(bpp), 0);
        source.insert(source.end(), static_cast<std::size_t>(bpp), 255);
        bytes_t expected;
        // The positions are -0.25, 0.25, 0.75 and 1.25. The outer two see one edge pixel twice and
        // keep its value; the inner two give 63.75 and 191.25, which are cut and not rounded.
        for (std::uint8_t value : {0, 63, 191, 255})
        {
            expected.insert(expected.end(), static_cast<std::size_t>(bpp), value);
        }
        EXPECT_EQ(Resample(source, 2, 1, 4, 1, format, RESAMPLE_BILINEAR), expected) << bpp;
        // The same along the vertical axis.
        EXPECT_EQ(Resample(source, 1, 2, 1, 4, format, RESAMPLE_BILINEAR), expected) << bpp;
    }
}

// The weights are cut to 8 bits on each axis and the result is cut again, so a stored byte can
// miss the exact value by more than one level. The tolerance of 2 leaves room for that.
TEST(ResampleBilinear, MatchesFixedPointRuleAndLinearInterpolation)
{
    // Within rounding of plain interpolation between pixel centres.
    ExpectFollowsRules(RESAMPLE_BILINEAR, 1, BilinearReference, LinearDouble, 2.0);
}

TEST(ResampleBilinear, HandComputedTwoByTwo)
{
    // 2 x 2 grey {0, 100; 200, 40} to 3 x 3. step = 43690 (2/3); p = 21845 + 32768 + i x 43690.
    // Column taps: p 54613 -> (0, 0, w 213); 98303 -> (0, 1, w 127); 141993 -> (1, 1, w 42).
    // Row taps are the same. Centre pixel: top = 0x256 + 100x127 = 12700, bottom = 200x256 - 160x127
    // = 30880, result = (12700x256 + 18180x127) >> 16 = 84.
    const bytes_t source = {0, 100, 200, 40};
    // Row by row. The second value is 100 x 127 / 256 = 49.6, cut to 49, and the last of the
    // middle row is 100 - 60 x 127 / 256 = 70.2, cut to 70.
    const bytes_t expected = {0, 49, 100, 99, 84, 70, 200, 120, 40};
    EXPECT_EQ(Resample(source, 2, 2, 3, 3, FORMAT_GREY, RESAMPLE_BILINEAR), expected);
}

// Both sides are cut to whole numbers, so a float sum and a double sum on opposite sides of an
// integer differ by exactly 1. The tolerance allows that and no more.
TEST(ResampleBicubic, MatchesSinglePrecisionRuleAndCubicConvolution)
{
    ExpectFollowsRules(RESAMPLE_BICUBIC, 7, BicubicReference, TruncatedCubicDouble, 1.0);
}

TEST(ResampleBicubic, HandComputedOneRow)
{
    // 2 x 1 grey {0, 255} to 4 x 1: ratio 0.5, q = 0.75, 1.25, 1.75, 2.25.
    // q 1.25: k 1, t 0.25, taps (0, 0, 1, 1), weights (-0.0703125, 0.8671875, 0.2265625, -0.0234375):
    // 255 x (0.2265625 - 0.0234375) = 51.796875 -> 51. q 1.75 mirrors it: 255 - 51.796875 = 203.2 -> 203.
    // q 0.75: k 0, taps (0, 0, 0, 1), t 0.75, weight of tap 1 is -0.0703125: 255 x -0.0703... < 0 -> 0.
    // q 2.25: k 2, taps (0, 1, 1, 1), weight of tap 0 is -0.0703125 on 0: 255 x 1.0703125 -> 272.9 -> 255.
    const bytes_t source = {0, 255};
    const bytes_t expected = {0, 51, 203, 255};
    EXPECT_EQ(Resample(source, 2, 1, 4, 1, FORMAT_GREY, RESAMPLE_BICUBIC), expected);
}

// The weights add up to 1 only within float precision. A sum just below 77 would be stored as 76
// if the resampler did not allow for the shortfall.
TEST(ResampleBicubic, ConstantImageStaysConstant)
{
    for (const size_case_s& size : size_cases)
    {
        for (format_e format : pixel_sizes)
        {
            const int bpp = BytesPerPixel(format);
            // The guard value 238 is not among these, so a pixel that was skipped fails the
            // comparison too.
            for (int value : {0, 1, 77, 128, 254, 255})
            {
                const bytes_t source(static_cast<std::size_t>(size.source_width * size.source_height * bpp),
                                     static_cast<std::uint8_t>(value));
                const bytes_t result = Resample(source, size.source_width, size.source_height, size.width,
                                                size.height, format, RESAMPLE_BICUBIC);
                EXPECT_EQ(result, bytes_t(result.size(), static_cast<std::uint8_t>(value)))
                    << size.source_width << "x" << size.source_height << " -> " << size.width << "x"
                    << size.height << " value " << value << " bpp " << bpp;
            }
        }
    }
}

// Tries all pairs of widths up to 64, because the rounding error of the weights depends on the
// ratio and on how many steps have been added up.
TEST(ResampleBicubic, ConstantRowsOfManySizesStayConstant)
{
    for (int source_width = 1; source_width <= 64; ++source_width)
    {
        for (int width = 1; width <= 64; ++width)
        {
            // Equal sizes write nothing and would leave only guard bytes to compare.
            if (width == source_width)
            {
                continue;
            }
            for (int value : {1, 255})
            {
                const bytes_t source(static_cast<std::size_t>(source_width),
                                     static_cast<std::uint8_t>(value));
                const bytes_t result =
                    Resample(source, source_width, 1, width, 1, FORMAT_GREY, RESAMPLE_BICUBIC);
                // Fatal, so that a broken rule reports one case instead of thousands.
                ASSERT_EQ(result, bytes_t(result.size(), static_cast<std::uint8_t>(value)))
                    << source_width << " -> " << width << " value " << value;
            }
        }
    }
}

TEST(ResampleBicubic, OvershootIsClamped)
{
    // A hard edge overshoots on both sides; the stored values stop at 0 and 255.
    const bytes_t source = {0, 0, 0, 0, 255, 255, 255, 255};
    const std::vector<float> sums = BicubicReferenceSums(source, 8, 1, 20, 1, 1);
    // Makes sure the reference really overshoots. Below -1 and above 256, cutting to a whole
    // number is not enough to reach 0 or 255, so only clamping can give the expected bytes.
    ASSERT_LT(*std::min_element(sums.begin(), sums.end()), -1.0f);
    ASSERT_GT(*std::max_element(sums.begin(), sums.end()), 256.0f);
    const bytes_t result = Resample(source, 8, 1, 20, 1, FORMAT_GREY, RESAMPLE_BICUBIC);
    for (std::size_t i = 0; i < sums.size(); ++i)
    {
        // Negative and too large sums are handled first, because converting a float that does not
        // fit the byte type is undefined.
        if (sums[i] < 0)
        {
            EXPECT_EQ(result[i], 0) << i;
        }
        else if (sums[i] + kSlack >= 256)
        {
            EXPECT_EQ(result[i], 255) << i;
        }
        else
        {
            EXPECT_EQ(result[i], static_cast<std::uint8_t>(sums[i] + kSlack)) << i;
        }
    }
}

TEST(ResampleImage, PaddedSourceAndDestination)
{
    // A 3 x 3 window of a 7 x 5 block (padding 4) scaled into a destination with padding 2 gives the
    // same pixels as scaling the window's compact copy; the destination padding stays untouched.
    for (format_e format : pixel_sizes)
    {
        for (resample_e filter : {RESAMPLE_NEAREST, RESAMPLE_BILINEAR, RESAMPLE_BICUBIC})
        {
            const int bpp = BytesPerPixel(format);
            SCOPED_TRACE(testing::Message() << "bpp " << bpp << " filter " << filter);
            const bytes_t block = Pattern(7, 5, bpp, 3);
            // Row 1, column 2 of the block. Padding is counted in pixels: a width of 3 plus a
            // padding of 4 gives the block's row length of 7.
            const std::uint8_t* window = block.data() + (7 * 1 + 2) * bpp;
            bytes_t compact;
            for (int y = 0; y < 3; ++y)
            {
                compact.insert(compact.end(), window + y * 7 * bpp, window + (y * 7 + 3) * bpp);
            }
            const bytes_t expected = Resample(compact, 3, 3, 5, 2, format, filter);
            // Two rows of 5 pixels and 2 padding pixels, including the padding after the last row.
            // With 3 bytes per pixel a row has 15 image bytes and then 6 that must keep the guard
            // value.
            bytes_t destination(static_cast<std::size_t>((5 + 2) * 2 * bpp), kGuard);
            ResampleImage(destination.data(), 5, 2, 2, window, 3, 3, 4, format, filter);
            for (int y = 0; y < 2; ++y)
            {
                const auto row = destination.begin() + y * 7 * bpp;
                EXPECT_EQ(bytes_t(row, row + 5 * bpp),
                          bytes_t(expected.begin() + y * 5 * bpp, expected.begin() + (y + 1) * 5 * bpp));
                EXPECT_EQ(bytes_t(row + 5 * bpp, row + 7 * bpp),
                          bytes_t(static_cast<std::size_t>(2 * bpp), kGuard));
            }
        }
    }
}

TEST(ResampleImage, WritesNothingWhenNotApplicable)
{
    const bytes_t source = Pattern(4, 4, 4);
    // Apart from "same size", each row is a proper 4 x 4 to 2 x 2 call with a single argument
    // spoiled, so that argument alone must stop the write.
    struct row_s
    {
        const char* what;
        int width;
        int height;
        int destination_padding;
        const std::uint8_t* source;
        int source_padding;
        format_e format;
        // Held as int so that the table can list values the enum does not name.
        int filter;
    };
    const row_s rows[] = {
        {"same size", 4, 4, 0, source.data(), 0, FORMAT_RGBA, RESAMPLE_BILINEAR},
        {"unknown filter", 2, 2, 0, source.data(), 0, FORMAT_RGBA, 3},
        {"negative filter", 2, 2, 0, source.data(), 0, FORMAT_RGBA, -1},
        {"no source", 2, 2, 0, nullptr, 0, FORMAT_RGBA, RESAMPLE_NEAREST},
        {"negative source padding", 2, 2, 0, source.data(), -1, FORMAT_RGBA, RESAMPLE_NEAREST},
        {"negative destination padding", 2, 2, -1, source.data(), 0, FORMAT_RGBA, RESAMPLE_NEAREST},
        {"no width", 0, 2, 0, source.data(), 0, FORMAT_RGBA, RESAMPLE_NEAREST},
        {"format 0", 2, 2, 0, source.data(), 0, FORMAT_NONE, RESAMPLE_NEAREST},
        {"format 6", 2, 2, 0, source.data(), 0, static_cast<format_e>(6), RESAMPLE_NEAREST},
    };
    for (const row_s& row : rows)
    {
        // 64 bytes hold a full 4 x 4 RGBA image, so even the "same size" row would write inside
        // the buffer if it were not declined.
        bytes_t destination(64, kGuard);
        ResampleImage(destination.data(), row.width, row.height, row.destination_padding, row.source, 4, 4,
                      row.source_padding, row.format, static_cast<resample_e>(row.filter));
        EXPECT_EQ(destination, bytes_t(64, kGuard)) << row.what;
    }
    // A change of height alone is a change of size.
    bytes_t taller(4 * 8 * 4, kGuard);
    ResampleImage(taller.data(), 4, 8, 0, source.data(), 4, 4, 0, FORMAT_RGBA, RESAMPLE_NEAREST);
    // The first destination row has its centre at source row 0.25, so its 4 pixels of 4 bytes are
    // a copy of source row 0.
    EXPECT_EQ(bytes_t(taller.begin(), taller.begin() + 16), bytes_t(source.begin(), source.begin() + 16));
}
