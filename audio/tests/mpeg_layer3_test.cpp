// Layer III accuracy: the float output against mpg123 and ffmpeg over lame encodings of every
// sample rate, channel mode, constant and variable bitrate, and signals that drive the encoder to
// short blocks and to switching between long, start, short and stop blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/tests/mpeg_test_support.h"

namespace
{
using namespace mpeg_test;

// Swept tones: mostly long blocks.
constexpr const char* tones = "sine 200-2000 sine 300-900 vol 0.5";
// Square waves: edges every few milliseconds keep the encoder in short blocks.
constexpr const char* squares = "square 6 square 9 vol 0.5";
// Pink noise in bursts: every band carries sound, and onsets scattered in time switch block types
// all the way through.
constexpr const char* bursts = "noise pinknoise tremolo 7 100 vol 0.5";

struct layer3_fixture_t
{
    const char* name;
    unsigned rate;
    unsigned channels;
    const char* lame_options; // mode and bitrate
    const char* synth;
    // ffmpeg ends the long band that starts at line 278 of 24 kHz streams at line 330, where the
    // encoder and mpg123 end it at 332 (ffmpeg's output is the one further from the source there):
    // with sound in that band only mpg123 is a reference.
    bool ffmpeg_agrees = true;
};

const layer3_fixture_t fixtures[] = {
    {"mpeg1_44k_stereo_cbr", 44100, 2, "-m s -b 128", tones},
    {"mpeg1_44k_joint_short_blocks", 44100, 2, "-m j -b 128", squares},
    {"mpeg1_44k_joint_vbr_block_switching", 44100, 2, "-m j -V 2", bursts},
    {"mpeg1_48k_joint_vbr", 48000, 2, "-m j -V 2", tones},
    {"mpeg1_48k_mono_short_blocks", 48000, 1, "-m m -b 96", squares},
    {"mpeg1_48k_stereo_block_switching", 48000, 2, "-m s -b 160", bursts},
    {"mpeg1_32k_mono_cbr", 32000, 1, "-m m -b 64", tones},
    {"mpeg1_32k_stereo_vbr_short_blocks", 32000, 2, "-m s -V 3", squares},
    {"mpeg1_32k_joint_block_switching", 32000, 2, "-m j -b 96", bursts},
    {"mpeg2_22k_joint_cbr", 22050, 2, "-m j -b 64", tones},
    {"mpeg2_22k_stereo_short_blocks", 22050, 2, "-m s -b 80", squares},
    {"mpeg2_22k_mono_vbr_block_switching", 22050, 1, "-m m -V 4", bursts},
    {"mpeg2_24k_stereo_vbr", 24000, 2, "-m s -V 4", tones},
    {"mpeg2_24k_mono_short_blocks", 24000, 1, "-m m -b 48", squares},
    {"mpeg2_24k_joint_block_switching", 24000, 2, "-m j -b 64", bursts, false},
    {"mpeg2_16k_mono_cbr", 16000, 1, "-m m -b 32", tones},
    {"mpeg2_16k_mono_vbr_short_blocks", 16000, 1, "-m m -V 5", squares},
    {"mpeg2_16k_joint_block_switching", 16000, 2, "-m j -b 48", bursts},
    {"mpeg25_11k_stereo_cbr", 11025, 2, "-m s -b 32", tones},
    {"mpeg25_11k_joint_short_blocks", 11025, 2, "-m j -b 40", squares},
    {"mpeg25_11k_mono_vbr_block_switching", 11025, 1, "-m m -V 6", bursts},
    {"mpeg25_12k_joint_vbr", 12000, 2, "-m j -V 5", tones},
    {"mpeg25_12k_mono_short_blocks", 12000, 1, "-m m -b 24", squares},
    {"mpeg25_12k_stereo_block_switching", 12000, 2, "-m s -b 32", bursts},
    {"mpeg25_8k_mono_cbr", 8000, 1, "-m m -b 16", tones},
    {"mpeg25_8k_stereo_vbr_short_blocks", 8000, 2, "-m s -V 6", squares},
    {"mpeg25_8k_joint_block_switching", 8000, 2, "-m j -b 24", bursts},
};

class mpeg_layer3_accuracy_test_c : public ::testing::TestWithParam<layer3_fixture_t>
{
protected:
    static void SetUpTestSuite() { dir = std::make_unique<temp_dir_c>("tovrane_layer3"); }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override { RequireTools({"sox", "lame", "mpg123", "ffmpeg"}); }

    static std::unique_ptr<temp_dir_c> dir;
};

std::unique_ptr<temp_dir_c> mpeg_layer3_accuracy_test_c::dir;

TEST_P(mpeg_layer3_accuracy_test_c, FloatOutputMatchesBothReferenceDecoders)
{
    const layer3_fixture_t& fixture = GetParam();
    const std::string wave = MakeWave(*dir, fixture.name, fixture.rate, fixture.channels, 2.0, fixture.synth);
    const std::string file = dir->File(std::string(fixture.name) + ".mp3");
    // No information frame (-t) and no resampling: every frame carries sound at the wave's rate,
    // so that all three decoders start at the same sample.
    const std::string khz = std::to_string(fixture.rate / 1000.0);
    Encode("lame --quiet -t --resample " + khz + " " + fixture.lame_options + " '" + wave + "' '" + file +
               "'",
           file);
    const std::vector<float> ours = OurFloat(file);
    const std::size_t unit_values = 1152 * fixture.channels;
    ExpectAccurate(ours, Mpg123Float(file), unit_values, std::string(fixture.name) + " against mpg123");
    if (fixture.ffmpeg_agrees)
    {
        ExpectAccurate(ours, FfmpegFloat(file), unit_values, std::string(fixture.name) + " against ffmpeg");
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, mpeg_layer3_accuracy_test_c, ::testing::ValuesIn(fixtures),
                         [](const ::testing::TestParamInfo<layer3_fixture_t>& _info)
                         { return std::string(_info.param.name); });
} // namespace
