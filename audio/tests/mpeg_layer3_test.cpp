// Layer III through the decoder: intensity stereo on frames written here, and the float output
// against mpg123 and ffmpeg over lame encodings of every sample rate, channel mode, constant and
// variable bitrate, and signals that drive the encoder to short blocks and to switching between
// long, start, short and stop blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Writes _count bits of _value, most significant first, at bit _position of a zeroed frame.
void SetBits(bytes_t& _frame, int& _position, std::uint32_t _value, int _count)
{
    for (int i = _count - 1; i >= 0; --i, ++_position)
    {
        if (((_value >> i) & 1u) != 0)
        {
            _frame[static_cast<std::size_t>(_position >> 3)] |=
                static_cast<std::uint8_t>(0x80u >> (_position & 7));
        }
    }
}

struct intensity_case_t
{
    const char* name;
    bool mpeg1;
    int position;       // the right channel's scale factor in band 0
    int scale_bit;      // low rates: the intensity-scale bit
    double left_factor; // of the left channel's lines in band 0; negative: no intensity stereo
    double right_factor;
};

// Joint-stereo frames with intensity stereo on (mode extension 1): the left channel holds one line
// in band 0, the right channel holds no lines, so that the whole granule is its zero part and every
// band takes the right channel's scale factor as its intensity position. Band 0 gets the case's
// position; every other band one that codes no intensity.
bytes_t IntensityStream(const intensity_case_t& _case)
{
    // 48 kHz at 128 kbit/s and 24 kHz at 64 kbit/s: frames of 384 and 192 bytes, no padding.
    const int frame_bytes = _case.mpeg1 ? 384 : 192;
    const int side_bytes = _case.mpeg1 ? 32 : 17;
    bytes_t stream;
    for (int frame_index = 0; frame_index < 12; ++frame_index)
    {
        bytes_t frame(static_cast<std::size_t>(frame_bytes), 0);
        int bit = 0;
        SetBits(frame, bit, 0x7FF, 11);              // sync
        SetBits(frame, bit, _case.mpeg1 ? 3 : 2, 2); // version
        SetBits(frame, bit, 1, 2);                   // Layer III
        SetBits(frame, bit, 1, 1);                   // no CRC
        SetBits(frame, bit, _case.mpeg1 ? 9 : 8, 4); // 128 or 64 kbit/s
        SetBits(frame, bit, 1, 2);                   // 48 or 24 kHz
        SetBits(frame, bit, 0, 2);                   // padding, private
        SetBits(frame, bit, 1, 2);                   // joint stereo
        SetBits(frame, bit, 1, 2);                   // intensity on, mid/side off
        SetBits(frame, bit, 0, 4);
        SetBits(frame, bit, 0, _case.mpeg1 ? 9 : 8); // main_data_begin
        SetBits(frame, bit, 0, _case.mpeg1 ? 3 : 2); // private bits
        if (_case.mpeg1)
        {
            SetBits(frame, bit, 0, 8); // scfsi
        }
        // Right channel scale factors: MPEG-1 with scalefac_compress 15 (4 bits for bands 0..10, 3
        // for 11..20), position 7 elsewhere; low rates with the intensity split 72 (2 bits for bands
        // 0..6, none after), whose largest value 3, and 0 in the bands of no bits, code none.
        const int right_bits = _case.mpeg1 ? 11 * 4 + 10 * 3 : 7 * 2;
        const int granules = _case.mpeg1 ? 2 : 1;
        for (int gr = 0; gr < granules; ++gr)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                SetBits(frame, bit, ch == 0 ? 3 : static_cast<std::uint32_t>(right_bits),
                        12);                             // part2_3_length
                SetBits(frame, bit, ch == 0 ? 1 : 0, 9); // big_values
                SetBits(frame, bit, 198, 8);             // global_gain
                if (_case.mpeg1)
                {
                    SetBits(frame, bit, ch == 0 ? 0 : 15, 4);
                }
                else if (ch == 0)
                {
                    SetBits(frame, bit, 0, 9);
                }
                else
                {
                    SetBits(frame, bit, 72, 8);
                    SetBits(frame, bit, static_cast<std::uint32_t>(_case.scale_bit), 1);
                }
                SetBits(frame, bit, 0, 1);               // no window switching
                SetBits(frame, bit, ch == 0 ? 1 : 0, 5); // table 1 for the left pair
                SetBits(frame, bit, 0, 10);
                SetBits(frame, bit, 0, 7);                   // region counts
                SetBits(frame, bit, 0, _case.mpeg1 ? 3 : 2); // (preflag,) scalefac_scale, count1 table
            }
        }
        EXPECT_EQ(bit, 8 * (4 + side_bytes));
        for (int gr = 0; gr < granules; ++gr)
        {
            SetBits(frame, bit, 0b010, 3); // the pair (1, 0), plus sign
            for (int band = 0; band < (_case.mpeg1 ? 21 : 7); ++band)
            {
                const int bits = _case.mpeg1 ? (band < 11 ? 4 : 3) : 2;
                SetBits(frame, bit,
                        static_cast<std::uint32_t>(band == 0 ? _case.position : (_case.mpeg1 ? 7 : 3)), bits);
            }
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

TEST(MpegLayer3Stereo, IntensityPositionsThroughTheDecoder)
{
    const double pi = 3.14159265358979323846;
    auto tangent_law = [pi](int _position, int _side)
    {
        const double s = std::sin(_position * pi / 12.0);
        const double c = std::cos(_position * pi / 12.0);
        return (_side == 0 ? s : c) / (s + c);
    };
    const intensity_case_t cases[] = {
        {"mpeg1_position_0", true, 0, 0, tangent_law(0, 0), tangent_law(0, 1)},
        {"mpeg1_position_3", true, 3, 0, tangent_law(3, 0), tangent_law(3, 1)},
        {"mpeg1_position_6", true, 6, 0, tangent_law(6, 0), tangent_law(6, 1)},
        // 7 and above code no intensity (9 would divide by sin + cos = 0).
        {"mpeg1_position_7", true, 7, 0, -1.0, 0.0},
        {"mpeg1_position_9", true, 9, 0, -1.0, 0.0},
        {"mpeg1_position_15", true, 15, 0, -1.0, 0.0},
        {"mpeg2_position_0", false, 0, 0, 1.0, 1.0},
        {"mpeg2_position_0_scale_1", false, 0, 1, 1.0, 1.0},
        {"mpeg2_position_1", false, 1, 0, std::pow(2.0, -0.25), 1.0},
        {"mpeg2_position_1_scale_1", false, 1, 1, std::pow(2.0, -0.5), 1.0},
        {"mpeg2_position_2_scale_1", false, 2, 1, 1.0, std::pow(2.0, -0.5)},
        // The largest value of the band's length codes no intensity.
        {"mpeg2_position_3", false, 3, 0, -1.0, 0.0},
    };
    std::vector<float> plain_left;
    for (const intensity_case_t& c : cases)
    {
        const decoded_c decoded = DecodeBytes(IntensityStream(c), false);
        ASSERT_EQ(decoded.result, 0) << c.name;
        ASSERT_EQ(decoded.stereo, 1) << c.name;
        const std::vector<float> pcm = FloatsOf(decoded.pcm, 1.0f);
        ASSERT_GT(pcm.size(), 4u * 1152u) << c.name;
        double peak = 0.0;
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
        {
            const float left = pcm[i];
            const float right = pcm[i + 1];
            ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << c.name << " at " << i;
            if (c.left_factor < 0.0)
            {
                // No intensity: the left line stands alone, the right channel stays silent.
                ASSERT_EQ(right, 0.0f) << c.name << " at " << i;
                peak = std::max(peak, std::fabs(static_cast<double>(left)));
                continue;
            }
            // Both channels are the one line's sound, each scaled by its factor.
            ASSERT_NEAR(left * c.right_factor, right * c.left_factor,
                        1e-3 + 1e-5 * std::max(std::fabs(left), std::fabs(right)))
                << c.name << " at " << i;
            peak =
                std::max(peak, std::fabs(static_cast<double>(c.left_factor > c.right_factor ? left : right)));
        }
        EXPECT_GT(peak, 100.0) << c.name;
    }
}

struct big_values_case_t
{
    const char* name;
    int tables[2]; // table selects of regions 0 and 1
    int region_counts[2];
    std::uint32_t code; // the granule's Huffman bits
    int code_bits;
};

// MPEG-1 mono frames (48 kHz, 128 kbit/s) of three big-values pairs per granule.
bytes_t BigValuesStream(const big_values_case_t& _case)
{
    bytes_t stream;
    for (int frame_index = 0; frame_index < 12; ++frame_index)
    {
        bytes_t frame(384, 0);
        int bit = 0;
        SetBits(frame, bit, 0x7FF, 11);
        SetBits(frame, bit, 3, 2);         // MPEG-1
        SetBits(frame, bit, 1, 2);         // Layer III
        SetBits(frame, bit, 1, 1);         // no CRC
        SetBits(frame, bit, 9, 4);         // 128 kbit/s
        SetBits(frame, bit, 1, 2);         // 48 kHz
        SetBits(frame, bit, 0, 2);         // padding, private
        SetBits(frame, bit, 3, 2);         // single channel
        SetBits(frame, bit, 0, 6);         // mode extension, flags, emphasis
        SetBits(frame, bit, 0, 9 + 5 + 4); // main_data_begin, private bits, scfsi
        for (int gr = 0; gr < 2; ++gr)
        {
            SetBits(frame, bit, static_cast<std::uint32_t>(_case.code_bits), 12);
            SetBits(frame, bit, 3, 9);   // big_values: lines 0..5
            SetBits(frame, bit, 190, 8); // global_gain
            SetBits(frame, bit, 0, 4);   // no scale factor bits
            SetBits(frame, bit, 0, 1);
            SetBits(frame, bit, static_cast<std::uint32_t>(_case.tables[0]), 5);
            SetBits(frame, bit, static_cast<std::uint32_t>(_case.tables[1]), 5);
            SetBits(frame, bit, 0, 5);
            SetBits(frame, bit, static_cast<std::uint32_t>(_case.region_counts[0]), 4);
            SetBits(frame, bit, static_cast<std::uint32_t>(_case.region_counts[1]), 3);
            SetBits(frame, bit, 0, 3);
        }
        EXPECT_EQ(bit, 8 * (4 + 17));
        for (int gr = 0; gr < 2; ++gr)
        {
            SetBits(frame, bit, _case.code, _case.code_bits);
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

TEST(MpegLayer3Huffman, UndefinedTablesAndRegionsBeyondTheBandsDecodeAsZeros)
{
    // Every case codes the lines 0, 0, 0, 0, 1, 0 (a plus sign after the pair (1, 0) of table 1,
    // "010"; table 1 codes the pair (0, 0) as "1"). Region counts 0 and 0 end region 0 at line 4.
    const big_values_case_t cases[] = {
        {"table_0_codes_zeros", {0, 1}, {0, 0}, 0b010, 3},
        {"table_4_is_undefined", {4, 1}, {0, 0}, 0b010, 3},
        {"table_14_is_undefined", {14, 1}, {0, 0}, 0b010, 3},
        {"zero_pairs_of_table_1", {1, 1}, {0, 0}, 0b11010, 5},
        {"region_counts_past_the_last_band", {1, 4}, {15, 7}, 0b11010, 5},
    };
    std::vector<std::uint8_t> first;
    for (const big_values_case_t& c : cases)
    {
        const decoded_c decoded = DecodeBytes(BigValuesStream(c), false);
        ASSERT_EQ(decoded.result, 0) << c.name;
        if (first.empty())
        {
            first = decoded.pcm;
            const std::vector<float> pcm = FloatsOf(decoded.pcm, 1.0f);
            EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 100.0f) << c.name;
            continue;
        }
        EXPECT_EQ(decoded.pcm, first) << c.name;
    }
}

TEST(MpegLayer3Reservoir, FramesReachingBackFurtherThanHeldAndACutLastFrameDecodeWithinBounds)
{
    const big_values_case_t code = {"", {1, 1}, {0, 0}, 0b11010, 5};
    bytes_t stream = BigValuesStream(code);
    // main_data_begin 511 in every frame: the first frames reach back past the start of the
    // stream, the later ones into main data that is really held.
    for (std::size_t frame = 0; frame < stream.size(); frame += 384)
    {
        stream[frame + 4] = 0xFF;
        stream[frame + 5] |= 0x80;
    }
    // The last frame ends inside its side information.
    stream.erase(stream.end() - (384 - 20), stream.end());
    for (const bool sixteen_bit : {false, true})
    {
        const decoded_c decoded = DecodeBytes(stream, sixteen_bit);
        ASSERT_EQ(decoded.result, 0);
        EXPECT_GE(decoded.pcm.size(), 11u * decoded.unit_bytes);
        if (!sixteen_bit)
        {
            for (const float value : FloatsOf(decoded.pcm, 1.0f))
            {
                ASSERT_TRUE(std::isfinite(value));
            }
        }
    }
}

// MPEG-1 mono frames (48 kHz, 128 kbit/s) whose granules run through every block type, mixed
// blocks included, in the order an encoder sends them (a start block before short or mixed ones, a
// stop block after). Each granule codes line 0 (in the long part of a mixed block) and line 41 (in
// its short part) with table 1, under subblock gains 1, 0 and 2.
bytes_t BlockTypesStream()
{
    const int sequence[] = {1, 4, 3, 0, 1, 2, 3, 0}; // 4: mixed
    bytes_t stream;
    int granule = 0;
    for (int frame_index = 0; frame_index < 20; ++frame_index)
    {
        bytes_t frame(384, 0);
        int bit = 0;
        SetBits(frame, bit, 0x7FF, 11);
        SetBits(frame, bit, 3, 2); // MPEG-1
        SetBits(frame, bit, 1, 2); // Layer III
        SetBits(frame, bit, 1, 1); // no CRC
        SetBits(frame, bit, 9, 4); // 128 kbit/s
        SetBits(frame, bit, 1, 2); // 48 kHz
        SetBits(frame, bit, 0, 2);
        SetBits(frame, bit, 3, 2); // single channel
        SetBits(frame, bit, 0, 6);
        SetBits(frame, bit, 0, 9 + 5 + 4);
        for (int gr = 0; gr < 2; ++gr, ++granule)
        {
            const int type = sequence[granule % 8];
            SetBits(frame, bit, 29, 12); // part2_3_length
            SetBits(frame, bit, 24, 9);  // big_values: lines 0..47
            SetBits(frame, bit, 200, 8); // global_gain
            SetBits(frame, bit, 0, 4);   // no scale factor bits
            if (type == 0)
            {
                SetBits(frame, bit, 0, 1);
                SetBits(frame, bit, 0b000010000100001, 15); // table 1 in all three regions
                SetBits(frame, bit, 7, 4);                  // regions start at lines 36 and 42
                SetBits(frame, bit, 0, 3);
            }
            else
            {
                SetBits(frame, bit, 1, 1);
                SetBits(frame, bit, type == 4 ? 2 : static_cast<std::uint32_t>(type), 2);
                SetBits(frame, bit, type == 4 ? 1 : 0, 1);
                SetBits(frame, bit, 0b0000100001, 10); // table 1 in both regions
                SetBits(frame, bit, 0b001000010, 9);   // subblock gains 1, 0, 2
            }
            SetBits(frame, bit, 0, 3);
        }
        EXPECT_EQ(bit, 8 * (4 + 17));
        for (int gr = 0; gr < 2; ++gr)
        {
            SetBits(frame, bit, 0b010, 3);    // lines 0, 1: the pair (1, 0), plus
            SetBits(frame, bit, 0x7FFFF, 19); // lines 2..39: zero pairs
            SetBits(frame, bit, 0b0011, 4);   // lines 40, 41: the pair (0, 1), minus
            SetBits(frame, bit, 0b111, 3);    // lines 42..47: zero pairs
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// No encoder here writes mixed blocks: frames written here carry them, against the reference
// decoders.
TEST(MpegLayer3Blocks, MixedBlocksAndEveryBlockTypeChangeMatchTheReferenceDecoders)
{
    RequireTools({"mpg123", "ffmpeg"});
    const temp_dir_c dir("tovrane_layer3_blocks");
    const std::string file = dir.File("block_types.mp3");
    audio_test::WriteFile(file, BlockTypesStream());
    const std::vector<float> ours = OurFloat(file);
    ExpectAccurate(ours, Mpg123Float(file), 1152, "block types against mpg123");
    ExpectAccurate(ours, FfmpegFloat(file), 1152, "block types against ffmpeg");
}

// The per-line equaliser: gains of exactly 1.0 turn it off, gains of 0.5 halve every sample (a power
// of two commutes with every later step exactly), and at half rate each gain is the mean of two.
TEST(MpegLayer3Equaliser, LineGainsScaleTheLinesAndAllOnesTurnThemOff)
{
    RequireTools({"sox", "lame"});
    const temp_dir_c dir("tovrane_layer3_equaliser");
    const std::string wave = MakeWave(dir, "tones", 44100, 2, 0.5);
    const std::string file = dir.File("tones.mp3");
    Encode("lame --quiet -t -m j -b 128 '" + wave + "' '" + file + "'", file);
    const bytes_t bytes = audio_test::ReadFile(file);

    std::vector<float> ones(576, 1.0f);
    std::vector<float> halves(576, 0.5f);
    std::vector<float> pairs(576);
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        pairs[i] = i % 2 == 0 ? 0.25f : 0.75f;
    }
    for (const int shift : {0, 1})
    {
        auto decode = [&](const std::vector<float>* _gains, bool _expect_on)
        {
            memory_stream_c source;
            source.Open(const_cast<std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()), 0);
            mpeg_audio_decoder_c decoder;
            EXPECT_EQ(decoder.Open(&source, nullptr, nullptr, 0, shift, 0), 0);
            if (_gains != nullptr)
            {
                decoder.Control(mpeg_audio_decoder_c::control_line_gains,
                                reinterpret_cast<std::intptr_t>(_gains->data()), 0);
            }
            EXPECT_EQ(decoder.IsLineEqualiserOn(), _expect_on);
            // The unit decoded by Open came before the gains: from the second unit on.
            bytes_t pcm(static_cast<std::size_t>(8 * decoder.GetUnitBytes()));
            decoder.Seek(decoder.GetUnitBytes());
            EXPECT_EQ(decoder.ReadBytes(pcm.data(), static_cast<std::int32_t>(pcm.size())),
                      static_cast<std::int32_t>(pcm.size()));
            return FloatsOf(pcm, 1.0f);
        };
        const std::vector<float> plain = decode(nullptr, false);
        EXPECT_EQ(decode(&ones, false), plain) << "shift " << shift;
        const std::vector<float> half = decode(shift == 0 ? &halves : &pairs, true);
        ASSERT_EQ(half.size(), plain.size());
        float peak = 0.0f;
        for (std::size_t i = 0; i < plain.size(); ++i)
        {
            ASSERT_EQ(half[i], 0.5f * plain[i]) << "shift " << shift << " at " << i;
            peak = std::max(peak, std::fabs(plain[i]));
        }
        EXPECT_GT(peak, 1000.0f);
    }
}

struct seek_fixture_t
{
    const char* name;
    unsigned rate;
    unsigned channels;
    const char* lame_options;
};

class mpeg_layer3_seek_test_c : public ::testing::TestWithParam<seek_fixture_t>
{
protected:
    static void SetUpTestSuite() { dir = std::make_unique<temp_dir_c>("tovrane_layer3_seek"); }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override { RequireTools({"sox", "lame"}); }

    static std::unique_ptr<temp_dir_c> dir;
};

std::unique_ptr<temp_dir_c> mpeg_layer3_seek_test_c::dir;

// Constant-bitrate streams without an information frame, so that unit n starts where the unit
// size says; noise bursts keep the reservoir and the overlap busy across frames.
TEST_P(mpeg_layer3_seek_test_c, SeeksReprimeTheReservoirAndTheOverlapAndTheLastUnitFlushes)
{
    const seek_fixture_t& fixture = GetParam();
    const std::string wave = MakeWave(*dir, fixture.name, fixture.rate, fixture.channels, 3.0, bursts);
    const std::string file = dir->File(std::string(fixture.name) + ".mp3");
    Encode("lame --quiet -t --resample " + std::to_string(fixture.rate / 1000.0) + " " +
               fixture.lame_options + " '" + wave + "' '" + file + "'",
           file);
    bytes_t bytes = audio_test::ReadFile(file);
    const decoded_c whole = DecodeBytes(bytes, false);
    ASSERT_EQ(whole.result, 0);

    memory_stream_c source;
    source.Open(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 0, 0, 0), 0);
    const std::int32_t unit = decoder.GetUnitBytes();
    const std::int32_t units = decoder.GetUnitCount();
    const std::int32_t preroll = decoder.GetPrerollUnits();
    ASSERT_GT(units, preroll + 8);

    // The last frame's tail leaves as one more unit after the units of the frames, then nothing.
    ASSERT_EQ(whole.pcm.size(), static_cast<std::size_t>(units + 1) * static_cast<std::size_t>(unit));

    // Fast seek off: every target decodes as in continuous decoding, from the start of the stream
    // (fewer units before it than the pre-roll) to the last unit.
    const std::int32_t targets[] = {0, 1, preroll, preroll + 1, preroll + 2, units / 2, units - 1, 3};
    for (const std::int32_t target : targets)
    {
        for (const std::int32_t offset : {unit / 2 + 4, 0})
        {
            const std::int32_t position = target * unit + offset;
            ASSERT_EQ(decoder.Seek(position), position);
            bytes_t out(static_cast<std::size_t>(unit));
            ASSERT_EQ(decoder.ReadBytes(out.data(), unit), unit) << position;
            EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.pcm.begin() + position))
                << "unit " << target << " offset " << offset;
        }
    }

    // Fast seek on: the reservoir is reprimed, the overlap and the filterbank history are not, so
    // only the first unit after the target may differ.
    decoder.Control(mpeg_audio_decoder_c::control_set_fast_seek, 0, 1);
    for (const std::int32_t target : {units / 2, preroll + 3})
    {
        ASSERT_EQ(decoder.Seek(target * unit), target * unit);
        bytes_t out(static_cast<std::size_t>(2 * unit));
        ASSERT_EQ(decoder.ReadBytes(out.data(), 2 * unit), 2 * unit);
        EXPECT_TRUE(std::equal(out.begin() + unit, out.end(), whole.pcm.begin() + (target + 1) * unit))
            << "unit " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, mpeg_layer3_seek_test_c,
                         ::testing::Values(seek_fixture_t{"mpeg1_44k_joint", 44100, 2, "-m j -b 128"},
                                           seek_fixture_t{"mpeg1_32k_mono", 32000, 1, "-m m -b 48"},
                                           seek_fixture_t{"mpeg2_22k_stereo", 22050, 2, "-m s -b 64"},
                                           seek_fixture_t{"mpeg25_8k_joint", 8000, 2, "-m j -b 24"}),
                         [](const ::testing::TestParamInfo<seek_fixture_t>& _info)
                         { return std::string(_info.param.name); });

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
