// The folded Layer III IMDCT against the textbook transform with its windows and overlap-add, and
// the intensity-stereo ratios of the low sample rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/mpeg_audio_decoder.h"
#include "audio/mpeg_layer3_dsp.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

// The 36 windowed samples of one subband, evaluated as sums: an 18-line transform for block types
// 0, 1 and 3, three 6-line transforms (line k of window w at position w + 3 k) added at samples 6,
// 12 and 18 for block type 2.
std::vector<double> DirectSamples(const float* _lines, int _block_type)
{
    std::vector<double> z(36, 0.0);
    if (_block_type == 2)
    {
        for (int w = 0; w < 3; ++w)
        {
            for (int i = 0; i < 12; ++i)
            {
                double sum = 0.0;
                for (int k = 0; k < 6; ++k)
                {
                    sum += _lines[w + 3 * k] * std::cos(pi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1));
                }
                z[6 + 6 * w + i] += sum * std::sin(pi / 12.0 * (i + 0.5));
            }
        }
        return z;
    }
    for (int i = 0; i < 36; ++i)
    {
        double sum = 0.0;
        for (int k = 0; k < 18; ++k)
        {
            sum += _lines[k] * std::cos(pi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1));
        }
        double window = std::sin(pi / 36.0 * (i + 0.5));
        if (_block_type == 1 && i >= 18)
        {
            window = i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5)) : 0.0;
        }
        if (_block_type == 3 && i < 18)
        {
            window = i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5)) : 1.0;
        }
        z[i] = sum * window;
    }
    return z;
}

TEST(MpegLayer3Imdct, EveryBlockTypeMatchesTheDirectTransformWithWindowsAndOverlap)
{
    // Every block type follows every other one (start and stop framing the short blocks as an
    // encoder places them, and also out of that order), on random lines.
    const int sequence[] = {0, 0, 1, 2, 2, 3, 0, 2, 0, 3, 1, 1, 3, 3, 2, 1, 0};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    float overlap[18] = {};
    std::vector<double> expected_overlap(18, 0.0);
    for (int block_type : sequence)
    {
        float lines[18];
        for (float& line : lines)
        {
            line = value(random);
        }
        const std::vector<double> z = DirectSamples(lines, block_type);
        float out[18];
        ImdctSubband(out, lines, overlap, block_type);
        for (int i = 0; i < 18; ++i)
        {
            EXPECT_NEAR(out[i], z[i] + expected_overlap[i], 0.02)
                << "block type " << block_type << " sample " << i;
            expected_overlap[i] = z[18 + i];
            EXPECT_NEAR(overlap[i], expected_overlap[i], 0.02)
                << "block type " << block_type << " overlap " << i;
        }
        if (block_type == 2 || block_type == 1)
        {
            for (int i = 12; i < 18; ++i)
            {
                EXPECT_EQ(overlap[i], 0.0f);
            }
        }
    }
}

TEST(MpegLayer3Stereo, LowSampleRateIntensityPositionsZeroAndOne)
{
    struct case_t
    {
        int ratio_table;
        std::uint8_t position;
        float left_factor;
    };
    const case_t cases[] = {
        {0, 0, 1.0f},
        {1, 0, 1.0f},
        {0, 1, static_cast<float>(std::pow(2.0, -0.25))},
        {1, 1, static_cast<float>(std::pow(2.0, -0.5))},
    };
    for (const case_t& c : cases)
    {
        float left[4] = {1.0f, -3.5f, 100.0f, 0.25f};
        float right[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        const float original[4] = {1.0f, -3.5f, 100.0f, 0.25f};
        std::uint8_t positions[4] = {c.position, c.position, c.position, layer3_dsp::no_intensity};
        layer3_dsp::JointStereo(left, right, positions, 4, c.ratio_table, false);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(right[i], original[i])
                << "table " << c.ratio_table << " position " << int(c.position);
            EXPECT_FLOAT_EQ(left[i], original[i] * c.left_factor)
                << "table " << c.ratio_table << " position " << int(c.position);
        }
        EXPECT_EQ(left[3], original[3]);
        EXPECT_EQ(right[3], 7.0f);
    }
}
} // namespace
