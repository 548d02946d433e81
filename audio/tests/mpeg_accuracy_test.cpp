// Accuracy of the float output against the reference decoders, and the 16-bit output against the
// float output, over fixtures made in the set-up by the encoders.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "audio/mp3.h"
#include "audio/tests/mpeg_test_support.h"
#include "tools/mpeg/layer1_writer.h"

namespace
{
using namespace mpeg_test;
using audio_test::bytes_t;

struct fixture_c
{
    const char* name;
    // Makes the file in the directory and returns its path.
    std::function<std::string(const temp_dir_c&)> make;
};

std::string Twolame(const temp_dir_c& _dir, const std::string& _name, unsigned _rate, unsigned _channels,
                    int _bitrate, const char* _mode, const std::string& _extra = "")
{
    const std::string wave = MakeWave(_dir, _name, _rate, _channels, 1.5);
    const std::string out = _dir.File(_name + ".mp2");
    return Encode("twolame --quiet -b " + std::to_string(_bitrate) + " -m " + _mode + " " + _extra + " '" +
                      wave + "' '" + out + "'",
                  out);
}

// Layer III by lame, without the tag frame that would stand in front of the audio frames.
std::string Lame(const temp_dir_c& _dir, const std::string& _name, unsigned _rate, unsigned _channels,
                 const std::string& _options,
                 const std::string& _synth = "sine 200-2000 sine 300-900 vol 0.5")
{
    const std::string wave = MakeWave(_dir, _name, _rate, _channels, 1.5, _synth);
    const std::string out = _dir.File(_name + ".mp3");
    return Encode("lame --quiet -t " + _options + " '" + wave + "' '" + out + "'", out);
}

std::string Layer1(const temp_dir_c& _dir, const std::string& _name, layer1_options_c _options)
{
    const std::string wave = MakeWave(_dir, _name, static_cast<unsigned>(_options.rate),
                                      static_cast<unsigned>(_options.channels), 1.5);
    const std::vector<std::int16_t> pcm = WaveSamples(wave);
    const std::string out = _dir.File(_name + ".mp1");
    audio_test::WriteFile(out, EncodeLayer1(pcm, _options));
    return out;
}

layer1_options_c Layer1Options(int _rate, int _channels, int _bitrate, int _mode, int _extension, bool _crc)
{
    layer1_options_c options;
    options.rate = _rate;
    options.channels = _channels;
    options.bitrate = _bitrate;
    options.mode = _mode;
    options.mode_extension = _extension;
    options.crc = _crc;
    return options;
}

const std::vector<fixture_c>& Fixtures()
{
    static const std::vector<fixture_c> fixtures = {
        // Layer II, MPEG-1: every allocation table.
        {"l2_48k_64_stereo_table2", [](const temp_dir_c& _d) { return Twolame(_d, "a", 48000, 2, 64, "s"); }},
        {"l2_44k_128_joint_padded_table0",
         [](const temp_dir_c& _d) { return Twolame(_d, "b", 44100, 2, 128, "j", "-d"); }},
        {"l2_44k_192_stereo_table1",
         [](const temp_dir_c& _d) { return Twolame(_d, "c", 44100, 2, 192, "s"); }},
        {"l2_32k_64_stereo_table3", [](const temp_dir_c& _d) { return Twolame(_d, "d", 32000, 2, 64, "s"); }},
        {"l2_48k_112_mono_table0", [](const temp_dir_c& _d) { return Twolame(_d, "e", 48000, 1, 112, "m"); }},
        {"l2_48k_384_stereo_table0_crc",
         [](const temp_dir_c& _d) { return Twolame(_d, "f", 48000, 2, 384, "s", "-p"); }},
        {"l2_44k_256_dual", [](const temp_dir_c& _d) { return Twolame(_d, "g", 44100, 2, 256, "d"); }},
        // Layer II, lower sampling frequencies.
        {"l2_22k_64_joint", [](const temp_dir_c& _d) { return Twolame(_d, "h", 22050, 2, 64, "j"); }},
        {"l2_24k_96_stereo", [](const temp_dir_c& _d) { return Twolame(_d, "i", 24000, 2, 96, "s"); }},
        {"l2_16k_32_mono", [](const temp_dir_c& _d) { return Twolame(_d, "j", 16000, 1, 32, "m"); }},
        // Layer III (its own accuracy suite covers every rate and mode): the 16-bit and the
        // downsampled output of one stream of each version, short blocks and block switching.
        {"l3_44k_128_joint", [](const temp_dir_c& _d) { return Lame(_d, "n", 44100, 2, "-b 128 -m j"); }},
        {"l3_22k_64_joint", [](const temp_dir_c& _d) { return Lame(_d, "r", 22050, 2, "-b 64 -m j"); }},
        {"l3_8k_16_joint", [](const temp_dir_c& _d) { return Lame(_d, "w", 8000, 2, "-b 16 -m j"); }},
        {"l3_44k_short_blocks",
         [](const temp_dir_c& _d) { return Lame(_d, "x", 44100, 2, "-b 128 -m j --allshort"); }},
        {"l3_44k_transients", [](const temp_dir_c& _d)
         { return Lame(_d, "y", 44100, 2, "-b 192 -m j", "square 4 square 7 sine 300 vol 0.4"); }},
        // Layer I.
        {"l1_44k_384_stereo",
         [](const temp_dir_c& _d) { return Layer1(_d, "k", Layer1Options(44100, 2, 384, 0, 0, false)); }},
        {"l1_48k_192_mono_crc",
         [](const temp_dir_c& _d) { return Layer1(_d, "l", Layer1Options(48000, 1, 192, 3, 0, true)); }},
        {"l1_32k_256_joint",
         [](const temp_dir_c& _d) { return Layer1(_d, "m", Layer1Options(32000, 2, 256, 1, 2, false)); }},
        // Its frames start FF FF E0, which a sync search can take for a run of 0xFF bytes.
        {"l1_44k_448_stereo",
         [](const temp_dir_c& _d) { return Layer1(_d, "z", Layer1Options(44100, 2, 448, 0, 0, false)); }},
    };
    return fixtures;
}

class mpeg_accuracy_test_c : public ::testing::TestWithParam<std::size_t>
{
protected:
    static void SetUpTestSuite() { dir = std::make_unique<temp_dir_c>("tovrane_mpeg"); }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override { RequireTools({"sox", "twolame", "lame", "mpg123", "ffmpeg"}); }

    static std::unique_ptr<temp_dir_c> dir;
};

std::unique_ptr<temp_dir_c> mpeg_accuracy_test_c::dir;

TEST_P(mpeg_accuracy_test_c, FloatOutputMatchesBothReferenceDecoders)
{
    const fixture_c& fixture = Fixtures()[GetParam()];
    const std::string file = fixture.make(*dir);
    const decoded_c ours = DecodeBytes(audio_test::ReadFile(file), false);
    ASSERT_EQ(ours.result, 0);
    const std::vector<float> values = FloatsOf(ours.pcm, 1.0f);
    const std::size_t unit_values = ours.stereo != 0 ? 2 * 1152 : 1152;
    ExpectAccurate(values, Mpg123Float(file), unit_values, std::string(fixture.name) + " against mpg123");
    const bool layer3 = std::string(fixture.name).rfind("l3_", 0) == 0;
    ExpectAccurate(values, FfmpegFloat(file), unit_values, std::string(fixture.name) + " against ffmpeg",
                   layer3 ? full_accuracy : ffmpeg_layer12_accuracy);
}

TEST_P(mpeg_accuracy_test_c, SixteenBitOutputIsTheFloatOutputTruncatedAndClamped)
{
    const fixture_c& fixture = Fixtures()[GetParam()];
    const bytes_t file = audio_test::ReadFile(fixture.make(*dir));
    const decoded_c floats = DecodeBytes(file, false);
    const decoded_c shorts = DecodeBytes(file, true);
    ASSERT_EQ(floats.result, 0);
    ASSERT_EQ(shorts.result, 0);
    const std::vector<float> values = FloatsOf(floats.pcm, 1.0f);
    const std::vector<std::int16_t> pcm = audio_test::ToSamples16(shorts.pcm);
    ASSERT_EQ(values.size(), pcm.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const float expected = std::clamp(std::trunc(values[i]), -32768.0f, 32767.0f);
        ASSERT_EQ(pcm[i], static_cast<std::int16_t>(expected)) << fixture.name << " at " << i;
    }
}

// Half and quarter rate output against mpg123's own 2:1 and 4:1 synthesis: Layers I and II at full
// accuracy. Layer III leaves the subbands above the output band out of stereo processing, antialias
// and IMDCT, which mpg123 does not, so there the RMS may reach 2^-11 and single samples near the
// band edge differ by up to 2^-8 of full scale.
TEST_P(mpeg_accuracy_test_c, DownsampledOutputMatchesMpg123)
{
    const fixture_c& fixture = Fixtures()[GetParam()];
    const std::string file = fixture.make(*dir);
    const bytes_t bytes = audio_test::ReadFile(file);
    for (int shift = 1; shift <= 2; ++shift)
    {
        const decoded_c ours = DecodeBytes(bytes, false, shift);
        ASSERT_EQ(ours.result, 0);
        if (ours.rate < 8000)
        {
            // mpg123 writes no rate below 8 kHz.
            continue;
        }
        const std::string raw = file + ".down.f32";
        const std::string command = "mpg123 -q --no-gapless -" + std::to_string(1 << shift) + " -e f32 -O '" +
                                    raw + "' '" + file + "'";
        ASSERT_TRUE(audio_test::RunTool(command)) << command;
        const std::size_t unit_values = (ours.stereo != 0 ? 2 * 1152 : 1152) >> shift;
        const bool layer3 = std::string(fixture.name).rfind("l3_", 0) == 0;
        ExpectAccurate(FloatsOf(ours.pcm, 1.0f), FloatsOf(audio_test::ReadFile(raw), 32768.0f), unit_values,
                       std::string(fixture.name) + " at shift " + std::to_string(shift),
                       layer3 ? accuracy_c{1.0 / 2048.0, 1.0 / 256.0} : full_accuracy);
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, mpeg_accuracy_test_c, ::testing::Range<std::size_t>(0, Fixtures().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& _info)
                         { return std::string(Fixtures()[_info.param].name); });
} // namespace
