// Framing, output shapes, control codes and seeking of the MPEG audio decoder, on Layer I and II
// fixtures made in the set-up.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "audio/tests/byte_stream_test_support.h"
#include "audio/tests/mpeg_test_support.h"
#include "tools/mpeg/layer1_writer.h"

namespace
{
using namespace mpeg_test;
using audio_test::bytes_t;

class mpeg_decoder_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<temp_dir_c>("tovrane_mpeg_decoder");
        // Leaving early keeps the streams empty instead of running encoders that are not there.
        // SetUp therefore names the same tools before it asserts that the streams hold data; the
        // order of those two checks matters.
        if (!audio_test::HasTool("sox") || !audio_test::HasTool("twolame"))
        {
            return;
        }
        auto twolame =
            [](const std::string& _name, unsigned _rate, unsigned _channels, int _bitrate, const char* _mode)
        {
            const std::string wave = MakeWave(*dir, _name, _rate, _channels, 2.0);
            const std::string out = dir->File(_name + ".mp2");
            // The mode text is pasted unquoted after -m, so a caller can append further switches
            // to it: "s -d" becomes "-m s -d" on the command line.
            Encode("twolame --quiet -b " + std::to_string(_bitrate) + " -m " + _mode + " '" + wave + "' '" +
                       out + "'",
                   out);
            return audio_test::ReadFile(out);
        };
        // Padded, as unit offsets in the source assume.
        stereo = twolame("stereo", 44100, 2, 192, "s -d");
        other_rate = twolame("other", 48000, 2, 192, "s");
        mono = twolame("mono", 44100, 1, 96, "m");
    }

    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        RequireTools({"sox", "twolame"});
        ASSERT_FALSE(stereo.empty());
        ASSERT_FALSE(mono.empty());
    }

    static std::unique_ptr<temp_dir_c> dir;
    static bytes_t stereo;
    static bytes_t other_rate;
    static bytes_t mono;
};

std::unique_ptr<temp_dir_c> mpeg_decoder_test_c::dir;
bytes_t mpeg_decoder_test_c::stereo;
bytes_t mpeg_decoder_test_c::other_rate;
bytes_t mpeg_decoder_test_c::mono;

TEST_F(mpeg_decoder_test_c, OneFlushUnitAfterTheLastFrameThenAShortRead)
{
    const std::size_t frames = CountFrames(stereo);
    memory_stream_c source;
    source.Open(stereo.data(), static_cast<std::int32_t>(stereo.size()), 0);
    mpeg_audio_decoder_c decoder;
    std::int32_t rate = 0;
    std::int32_t stereo_flag = 0;
    ASSERT_EQ(decoder.Open(&source, &rate, &stereo_flag, 1, 0, 0), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(stereo_flag, 1);
    // One unit is 1152 samples for each of 2 channels at 2 bytes, which makes 4608. A Layer II
    // frame holds exactly 1152 samples per channel, so frames and units map one to one here.
    EXPECT_EQ(decoder.GetUnitBytes(), 4608);
    // The count and the length cover only units that come from frames. Reading delivers one unit
    // more than they announce, so a caller that sizes its buffer by control_length does not get
    // the filterbank's tail.
    EXPECT_EQ(decoder.GetUnitCount(), static_cast<std::int32_t>(frames));
    EXPECT_EQ(decoder.Control(byte_stream_c::control_length, 0, 0), 4608 * static_cast<std::int32_t>(frames));
    bytes_t unit(4608);
    for (std::size_t i = 0; i < frames; ++i)
    {
        ASSERT_EQ(decoder.ReadBytes(unit.data(), 4608), 4608) << i;
        // This must still be 0 after the unit of the last frame, because the flush unit has yet to
        // be read. A loop that stops on control_at_end would otherwise lose the tail.
        EXPECT_EQ(decoder.Control(byte_stream_c::control_at_end, 0, 0), 0);
    }
    // The flush unit carries the filterbank's tail.
    ASSERT_EQ(decoder.ReadBytes(unit.data(), 4608), 4608);
    EXPECT_EQ(decoder.Control(byte_stream_c::control_at_end, 0, 0), 1);
    EXPECT_EQ(decoder.ReadBytes(unit.data(), 4608), 0);
    EXPECT_EQ(decoder.Peek(unit.data(), 4608), 0);
}

TEST_F(mpeg_decoder_test_c, OneByteReadsGiveTheSamePcm)
{
    const decoded_c whole = DecodeBytes(stereo, true);
    // The last argument is the size of each read. With 1, every sample is split over two reads, so
    // the position within a unit has to survive between calls.
    const decoded_c bytes = DecodeBytes(stereo, true, 0, 0, 1);
    ASSERT_EQ(whole.result, 0);
    EXPECT_EQ(whole.pcm.size(), bytes.pcm.size());
    EXPECT_TRUE(whole.pcm == bytes.pcm);
    // Pieces that straddle units.
    const decoded_c odd = DecodeBytes(stereo, true, 0, 0, 5000);
    // The first read of 5000 bytes takes all of unit 0 and 392 bytes of unit 1, the next starts at
    // byte 392 and ends 784 bytes into unit 2. Each read thus joins the rest of one unit to the
    // start of another.
    EXPECT_TRUE(whole.pcm == odd.pcm);
}

TEST_F(mpeg_decoder_test_c, RunOfFfBytesBeforeAHeaderTakesTheLast)
{
    const std::vector<std::size_t> starts = FramePositions(stereo);
    ASSERT_GT(starts.size(), 10u);
    // The cut falls exactly on the start of the sixth frame. Seven 0xFF bytes go in before it, and
    // as the header itself begins with 0xFF the run is eight long; only its last byte starts the
    // real header. Settling on an earlier one would misread the header, and the PCM would no
    // longer match.
    bytes_t padded(stereo.begin(), stereo.begin() + static_cast<long>(starts[5]));
    padded.insert(padded.end(), 7, 0xFF);
    padded.insert(padded.end(), stereo.begin() + static_cast<long>(starts[5]), stereo.end());
    EXPECT_TRUE(DecodeBytes(padded, true).pcm == DecodeBytes(stereo, true).pcm);
}

TEST_F(mpeg_decoder_test_c, FrameOfAnotherSampleRateIsSkipped)
{
    const std::vector<std::size_t> starts = FramePositions(stereo);
    const std::vector<std::size_t> other = FramePositions(other_rate);
    ASSERT_GT(starts.size(), 10u);
    // Four positions are needed because the spliced piece runs from the third frame to the start
    // of the fourth.
    ASSERT_GT(other.size(), 3u);
    // One complete 48 kHz frame is put between frames 3 and 4 of the 44.1 kHz stream. At 192
    // kbit/s it is 144 * 192000 / 48000 = 576 bytes long. Equal PCM means that the decoder steps
    // over it without giving out a unit for it and without touching the filterbank history that
    // frame 4 goes on from.
    bytes_t spliced(stereo.begin(), stereo.begin() + static_cast<long>(starts[4]));
    spliced.insert(spliced.end(), other_rate.begin() + static_cast<long>(other[2]),
                   other_rate.begin() + static_cast<long>(other[3]));
    spliced.insert(spliced.end(), stereo.begin() + static_cast<long>(starts[4]), stereo.end());
    EXPECT_TRUE(DecodeBytes(spliced, true).pcm == DecodeBytes(stereo, true).pcm);
}

TEST_F(mpeg_decoder_test_c, MonoSourceByRequestedChannels)
{
    // The channel argument chooses the output shape: 0 keeps the channels of the source, 2 always
    // gives a pair, 1 mixes to one channel, and -2 mixes to one and writes it to both sides. For
    // mono at 16 bits, 0 gives 1152 * 2 = 2304 bytes a unit and 2 gives twice that.
    const decoded_c own = DecodeBytes(mono, true, 0, 0);
    ASSERT_EQ(own.result, 0);
    EXPECT_EQ(own.unit_bytes, 2304);
    EXPECT_EQ(own.stereo, 0);
    const decoded_c both = DecodeBytes(mono, true, 0, 2);
    EXPECT_EQ(both.unit_bytes, 4608);
    EXPECT_EQ(both.stereo, 1);
    const std::vector<std::int16_t> one = audio_test::ToSamples16(own.pcm);
    const std::vector<std::int16_t> two = audio_test::ToSamples16(both.pcm);
    ASSERT_EQ(two.size(), 2 * one.size());
    for (std::size_t i = 0; i < one.size(); ++i)
    {
        ASSERT_EQ(two[2 * i], one[i]) << i;
        ASSERT_EQ(two[2 * i + 1], one[i]) << i;
    }
}

TEST_F(mpeg_decoder_test_c, StereoSourceMixedDown)
{
    const decoded_c mixed = DecodeBytes(stereo, false, 0, 1);
    // Float samples take 4 bytes, so one mixed channel fills 1152 * 4 = 4608 bytes, the same size
    // as a 16-bit stereo unit. The unit size alone does not tell the shape; the stereo flag is
    // needed with it.
    EXPECT_EQ(mixed.unit_bytes, 4608);
    EXPECT_EQ(mixed.stereo, 0);
    const decoded_c spread = DecodeBytes(stereo, false, 0, -2);
    EXPECT_EQ(spread.unit_bytes, 9216);
    EXPECT_EQ(spread.stereo, 1);
    const std::vector<float> one = FloatsOf(mixed.pcm, 1.0f);
    const std::vector<float> two = FloatsOf(spread.pcm, 1.0f);
    // Float output is on the 16-bit scale, as the accuracy suite shows by truncating it straight
    // to 16-bit samples. The tolerance of 0.05 below is therefore a twentieth of one 16-bit step,
    // room for rounding only.
    const std::vector<float> both = FloatsOf(DecodeBytes(stereo, false).pcm, 1.0f);
    ASSERT_EQ(two.size(), 2 * one.size());
    ASSERT_EQ(both.size(), two.size());
    for (std::size_t i = 0; i < one.size(); ++i)
    {
        ASSERT_EQ(two[2 * i], one[i]);
        ASSERT_EQ(two[2 * i + 1], one[i]);
        // The mean of the subband samples synthesises to the mean of the channels.
        ASSERT_NEAR(one[i], 0.5f * (both[2 * i] + both[2 * i + 1]), 0.05f) << i;
    }
}

TEST_F(mpeg_decoder_test_c, DownsamplingShortensUnits)
{
    // Each shift halves both the rate and the samples per channel in a unit, so a unit lasts
    // equally long at any shift. For shift 2 that is 44100 / 4 = 11025 Hz and 1152 / 4 = 288
    // samples.
    for (auto [shift, rate, samples] : {std::tuple{1, 22050, 576}, std::tuple{2, 11025, 288}})
    {
        const decoded_c out = DecodeBytes(stereo, true, shift, 0);
        ASSERT_EQ(out.result, 0);
        EXPECT_EQ(out.rate, rate);
        EXPECT_EQ(out.unit_bytes, samples * 2 * 2);
        EXPECT_EQ(out.pcm.size() % static_cast<std::size_t>(out.unit_bytes), 0u);
        // The sweeps stay below the reduced band edge: the level is kept.
        const std::vector<std::int16_t> values = audio_test::ToSamples16(out.pcm);
        // The sum is kept in double because the squares of 16-bit samples reach about 1.07e9 each
        // and would soon overflow a 32-bit integer. The root of their mean is the level checked
        // below.
        double energy = 0.0;
        for (std::int16_t value : values)
        {
            energy += static_cast<double>(value) * value;
        }
        EXPECT_GT(std::sqrt(energy / static_cast<double>(values.size())), 4000.0) << shift;
    }
}

TEST_F(mpeg_decoder_test_c, GainMixAndEqualiser)
{
    memory_stream_c source;
    source.Open(stereo.data(), static_cast<std::int32_t>(stereo.size()), 0);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 0, 0, 0), 0);
    const std::vector<float> plain = FloatsOf(DecodeBytes(stereo, false).pcm, 1.0f);
    // A float stereo unit is 9216 bytes, or 2304 values. This test reads one unit per setting, so
    // unit n is compared with the values of plain from n * 2304 on; an extra read in between would
    // shift all later comparisons.
    bytes_t unit(9216);
    ASSERT_EQ(decoder.ReadBytes(unit.data(), 9216), 9216);

    const float half = 0.5f;
    // The gain travels as the address of a float in the integer argument, not as a number. Passing
    // 0 as the address, as done after the comparison, puts the plain level back, which the next
    // unit relies on.
    decoder.Control(mpeg_audio_decoder_c::control_gain, reinterpret_cast<std::intptr_t>(&half), 0);
    ASSERT_EQ(decoder.ReadBytes(unit.data(), 9216), 9216);
    // The first 512 samples of a unit still carry the filterbank history of the one before.
    const std::size_t settled = 2 * 512;
    std::vector<float> values = FloatsOf(unit, 1.0f);
    for (std::size_t i = settled; i < values.size(); ++i)
    {
        ASSERT_NEAR(values[i], 0.5f * plain[2304 + i], 0.01f) << i;
    }
    decoder.Control(mpeg_audio_decoder_c::control_gain, 0, 0);

    // Swapped channels.
    const float swap[9] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f};
    decoder.Control(mpeg_audio_decoder_c::control_mix, reinterpret_cast<std::intptr_t>(swap), 0);
    ASSERT_EQ(decoder.ReadBytes(unit.data(), 9216), 9216);
    values = FloatsOf(unit, 1.0f);
    // The values are interleaved, so the loop steps by pairs: the left value at i has to equal the
    // plain right value at i + 1 and the other way round. The offset 2 * 2304 is the start of the
    // third unit. Starting at the even index 1024 keeps left and right in phase.
    for (std::size_t i = settled; i < values.size(); i += 2)
    {
        ASSERT_NEAR(values[i], plain[2 * 2304 + i + 1], 0.01f) << i;
        ASSERT_NEAR(values[i + 1], plain[2 * 2304 + i], 0.01f) << i;
    }
    decoder.Control(mpeg_audio_decoder_c::control_mix, 0, 0);

    std::vector<float> gains(32, 1.0f);
    decoder.Control(mpeg_audio_decoder_c::control_subband_gains,
                    reinterpret_cast<std::intptr_t>(gains.data()), 0);
    // Gains that are all one count as no equaliser, so handing over a table does not by itself
    // switch it on.
    EXPECT_FALSE(decoder.IsEqualiserOn());
    gains.assign(32, 0.0f);
    decoder.Control(mpeg_audio_decoder_c::control_subband_gains,
                    reinterpret_cast<std::intptr_t>(gains.data()), 0);
    EXPECT_TRUE(decoder.IsEqualiserOn());
    // The zero gains set just before left the equaliser on. Setting line gains replaces them, and
    // as these are all one the equaliser ends up off altogether.
    std::vector<float> lines(576, 1.0f);
    decoder.Control(mpeg_audio_decoder_c::control_line_gains, reinterpret_cast<std::intptr_t>(lines.data()),
                    0);
    EXPECT_FALSE(decoder.IsEqualiserOn());

    EXPECT_EQ(decoder.Control(mpeg_audio_decoder_c::control_fast_seek, 0, 0), 0);
    EXPECT_EQ(decoder.Control(mpeg_audio_decoder_c::control_set_fast_seek, 0, 1), 0);
    EXPECT_EQ(decoder.Control(mpeg_audio_decoder_c::control_fast_seek, 0, 0), 1);
}

TEST_F(mpeg_decoder_test_c, SeekIsBitIdenticalToContinuousDecoding)
{
    const decoded_c whole = DecodeBytes(stereo, true);
    ASSERT_EQ(whole.result, 0);
    memory_stream_c source;
    source.Open(stereo.data(), static_cast<std::int32_t>(stereo.size()), 0);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
    const std::int32_t unit = decoder.GetUnitBytes();
    // The targets jump forwards and backwards on one decoder, so state left over from the previous
    // place would show up as a difference. Offset 4604 leaves only the last stereo pair of unit 3,
    // which makes the read cross into the next unit almost at once.
    for (std::int32_t position : {7 * unit + 1000, 0, 20 * unit, unit + 4, 3 * unit + 4604, 2 * unit})
    {
        EXPECT_EQ(decoder.Seek(position), position);
        bytes_t out(static_cast<std::size_t>(3 * unit));
        ASSERT_EQ(decoder.ReadBytes(out.data(), 3 * unit), 3 * unit) << position;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.pcm.begin() + position)) << position;
    }
    // Past the end: the end.
    EXPECT_EQ(decoder.Seek(0x7FFFFFF0), decoder.GetUnitCount() * unit);
    // A negative position is clamped to the start. The end used just above is the announced unit
    // count, without the flush unit.
    EXPECT_EQ(decoder.Seek(-5), 0);
}

TEST_F(mpeg_decoder_test_c, SecondSeekToOnePositionOnlyMovesTheUnitPosition)
{
    memory_stream_c source;
    source.Open(stereo.data(), static_cast<std::int32_t>(stereo.size()), 0);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
    // Byte 40 plus the 100 bytes read stays well inside the 4608 bytes of unit 9. The unit just
    // decoded can therefore serve the second seek, and the source must not move.
    const std::int32_t position = 9 * decoder.GetUnitBytes() + 40;
    ASSERT_EQ(decoder.Seek(position), position);
    bytes_t first(100);
    ASSERT_EQ(decoder.ReadBytes(first.data(), 100), 100);
    const auto source_position = source.Control(byte_stream_c::control_position, 0, 0);
    const std::int32_t counter = decoder.GetUnitCounter();
    ASSERT_EQ(decoder.Seek(position), position);
    EXPECT_EQ(source.Control(byte_stream_c::control_position, 0, 0), source_position);
    EXPECT_EQ(decoder.GetUnitCounter(), counter);
    EXPECT_EQ(decoder.GetUnitPosition(), 40);
    bytes_t second(100);
    ASSERT_EQ(decoder.ReadBytes(second.data(), 100), 100);
    EXPECT_TRUE(first == second);
}

// Whole units read straight into the caller's buffer, or a seek to the start of a unit, leave the
// internal unit buffer behind the unit counter: a seek into the unit just passed decodes it again.
TEST_F(mpeg_decoder_test_c, SeekIntoTheLastUnitAfterWholeUnitReadsServesThatUnit)
{
    const decoded_c whole = DecodeBytes(stereo, true);
    ASSERT_EQ(whole.result, 0);
    const std::int32_t unit = whole.unit_bytes;
    // One run: an optional seek, a read, then a second seek whose next two units are compared with
    // continuous decoding. All values are in bytes.
    struct case_c
    {
        std::int32_t first_seek; // -1: none
        std::int32_t read;
        std::int32_t second_seek;
    };
    // The first two cases read whole units and step back into the last one. The third stops 7
    // bytes into unit 5 and goes back 4 bytes within it. The fourth seeks to a unit boundary,
    // reads nothing and steps back. The last starts inside unit 4 and ends exactly at 6 * unit,
    // since 4 * unit + 10 + 2 * unit - 10 is that, then returns to the start of unit 5.
    for (const case_c& c : {case_c{-1, 3 * unit, 2 * unit + 100}, case_c{-1, 2 * unit, unit},
                            case_c{-1, 5 * unit + 7, 5 * unit + 3}, case_c{6 * unit, 0, 5 * unit + 100},
                            case_c{4 * unit + 10, 2 * unit - 10, 5 * unit}})
    {
        memory_stream_c source;
        source.Open(stereo.data(), static_cast<std::int32_t>(stereo.size()), 0);
        mpeg_audio_decoder_c decoder;
        ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
        if (c.first_seek >= 0)
        {
            ASSERT_EQ(decoder.SeekTo(c.first_seek), c.first_seek);
        }
        // The buffer serves both reads, and the first may be shorter than the second, even zero
        // bytes, so it is sized for the larger of the two.
        bytes_t out(static_cast<std::size_t>(std::max(c.read, 2 * unit)));
        ASSERT_EQ(decoder.ReadBytes(out.data(), c.read), c.read);
        ASSERT_EQ(decoder.SeekTo(c.second_seek), c.second_seek);
        ASSERT_EQ(decoder.ReadBytes(out.data(), 2 * unit), 2 * unit);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * unit, whole.pcm.begin() + c.second_seek))
            << c.first_seek << " " << c.read << " " << c.second_seek;
    }
}

TEST_F(mpeg_decoder_test_c, ForwardOnlySourceHasNoLengthAndDoesNotSeek)
{
    forward_stream_c source(stereo);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
    // Zero stands for an unknown length here, not for an empty stream: reading still works.
    EXPECT_EQ(decoder.GetUnitCount(), 0);
    EXPECT_EQ(decoder.GetMode() & byte_stream_c::mode_seekable, 0u);
    bytes_t head(1000);
    ASSERT_EQ(decoder.ReadBytes(head.data(), 1000), 1000);
    // The result 0 means that the seek was refused, not that the decoder went back to the start.
    // The position stays at byte 1000, as the comparison with whole.pcm + 1000 shows.
    EXPECT_EQ(decoder.Seek(5 * decoder.GetUnitBytes()), 0);
    // Reading goes on where it was and gives what a seekable source gives.
    const decoded_c whole = DecodeBytes(stereo, true);
    // The buffer is as long as the whole PCM although 1000 bytes are already gone. The read must
    // come back exactly 1000 short, which would also reveal PCM that was lost or given twice.
    bytes_t rest(whole.pcm.size());
    const std::int32_t got = decoder.ReadBytes(rest.data(), static_cast<std::int32_t>(rest.size()));
    ASSERT_EQ(static_cast<std::size_t>(got) + 1000, whole.pcm.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), whole.pcm.begin()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + got, whole.pcm.begin() + 1000));
}

TEST_F(mpeg_decoder_test_c, InvalidStreamsDoNotOpen)
{
    // The streams fail at different stages: no bytes at all, fewer than the four of a header, no
    // sync anywhere, and sync bits at every offset but no valid header behind them. The short ones
    // have sync bits followed by a single unusable field.
    const std::vector<bytes_t> bad = {
        {},
        {0xFF, 0xFB},
        bytes_t(5000, 0x00),
        bytes_t(5000, 0xFF),
        // Free format, reserved sample rate, MPEG-2.5 Layer II, reserved layer.
        {0xFF, 0xFD, 0x04, 0x00, 0, 0, 0, 0},
        {0xFF, 0xFD, 0xAC, 0x00, 0, 0, 0, 0},
        {0xFF, 0xE5, 0xA4, 0x00, 0, 0, 0, 0},
        {0xFF, 0xF9, 0xA4, 0x00, 0, 0, 0, 0},
    };
    for (const bytes_t& bytes : bad)
    {
        EXPECT_EQ(DecodeBytes(bytes, true).result, -1) << bytes.size();
    }
}

TEST(mpeg_layer1_test, ThreeFramesPerUnitAndSilenceAfterTheEnd)
{
    // 5 frames of a 1 kHz tone: one unit of three frames, then two frames and one of silence.
    std::vector<std::int16_t> pcm(5 * 384);
    for (std::size_t i = 0; i < pcm.size(); ++i)
    {
        pcm[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 48000.0));
    }
    layer1_options_c options;
    options.rate = 48000;
    options.channels = 1;
    options.mode = 3;
    options.bitrate = 192;
    const bytes_t file = EncodeLayer1(pcm, options);
    EXPECT_EQ(file.size(), 5u * 192u);
    const decoded_c out = DecodeBytes(file, true);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.unit_bytes, 2304);
    // Two units, then the flush unit.
    ASSERT_EQ(out.pcm.size(), 3u * 2304u);
    const std::vector<std::int16_t> values = audio_test::ToSamples16(out.pcm);
    // The tone comes back after the filterbanks' delay.
    double best = 1.0e9;
    // The exact delay is searched for rather than assumed: for each candidate the worst error is
    // taken, and the smallest of those counts. As i starts at 600 and delay stays below 600, i -
    // delay is at least 1, so the index cannot wrap around below zero. The limit of 400 is a
    // twentieth of the tone's amplitude.
    for (std::size_t delay = 400; delay < 600; ++delay)
    {
        double error = 0.0;
        for (std::size_t i = 600; i < 1500; ++i)
        {
            error = std::max(error, std::fabs(values[i] - static_cast<double>(pcm[i - delay])));
        }
        best = std::min(best, error);
    }
    EXPECT_LT(best, 400.0);
    // Once the synthesis filter's 512 taps have passed the last frame, the output is silent.
    for (std::size_t i = 2 * 1152 + 512; i < 3 * 1152; ++i)
    {
        ASSERT_EQ(values[i], 0) << i;
    }
}
} // namespace

namespace
{
// Layer III frames may take bits from a reservoir filled by earlier frames and overlap with the
// one before, so a seek is exact only if enough units ahead of the target are decoded first.
class mpeg_layer3_stream_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<temp_dir_c>("tovrane_mpeg_layer3_stream");
        if (!audio_test::HasTool("sox") || !audio_test::HasTool("lame"))
        {
            return;
        }
        auto lame = [](const std::string& _name, unsigned _rate, unsigned _channels, const char* _options)
        {
            const std::string wave =
                MakeWave(*dir, _name, _rate, _channels, 4.0, "sine 200-2000 square 5 vol 0.5");
            const std::string out = dir->File(_name + ".mp3");
            // With -t the encoder writes no tag frame, so each frame in the file carries sound.
            // The unit counts derived from CountFrames in these tests depend on that.
            Encode(std::string("lame --quiet -t ") + _options + " '" + wave + "' '" + out + "'", out);
            return audio_test::ReadFile(out);
        };
        joint = lame("joint", 44100, 2, "-b 128 -m j");
        mono = lame("mono", 44100, 1, "-b 64 -m m");
        low_rate = lame("low", 22050, 2, "-b 48 -m j");
    }

    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        RequireTools({"sox", "lame"});
        ASSERT_FALSE(joint.empty());
        ASSERT_FALSE(mono.empty());
        ASSERT_FALSE(low_rate.empty());
    }

    // Seeks to each position and compares what follows with continuous decoding.
    static void ExpectExactSeeks(const bytes_t& _file, std::initializer_list<int> _units, int _offset)
    {
        const decoded_c whole = DecodeBytes(_file, true);
        ASSERT_EQ(whole.result, 0);
        memory_stream_c source;
        source.Open(const_cast<std::uint8_t*>(_file.data()), static_cast<std::int32_t>(_file.size()), 0);
        mpeg_audio_decoder_c decoder;
        ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
        const std::int32_t unit = decoder.GetUnitBytes();
        ASSERT_GT(decoder.GetPrerollUnits(), 0);
        for (int target : _units)
        {
            // Targets are counted from the first unit that has the full preroll and one more unit
            // before it, so target 0 is already past the start-up range. The offset is in bytes
            // and is added to the unit's start.
            const std::int32_t position = (decoder.GetPrerollUnits() + 1 + target) * unit + _offset;
            ASSERT_EQ(decoder.Seek(position), position);
            bytes_t out(static_cast<std::size_t>(2 * unit));
            ASSERT_EQ(decoder.ReadBytes(out.data(), 2 * unit), 2 * unit);
            // The comparison is not bounded by the end of whole.pcm, so targets have to leave two
            // units and the offset free. The low-rate stream is the tight one: 4 seconds at 22050
            // Hz are about 76 units, and its largest target is 50.
            EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.pcm.begin() + position)) << position;
        }
    }

    static std::unique_ptr<temp_dir_c> dir;
    static bytes_t joint;
    static bytes_t mono;
    static bytes_t low_rate;
};

std::unique_ptr<temp_dir_c> mpeg_layer3_stream_test_c::dir;
bytes_t mpeg_layer3_stream_test_c::joint;
bytes_t mpeg_layer3_stream_test_c::mono;
bytes_t mpeg_layer3_stream_test_c::low_rate;

TEST_F(mpeg_layer3_stream_test_c, SeekPastThePrerollIsBitIdentical)
{
    ExpectExactSeeks(joint, {40, 3, 0, 100, 17}, 0);
    // Offset 1234 is not a multiple of the 4 bytes of a stereo pair: the output starts on a
    // right-hand sample. Positions are plain bytes and are not rounded to pairs.
    ExpectExactSeeks(joint, {25, 60, 1}, 1234);
    ExpectExactSeeks(low_rate, {30, 2, 50}, 2000);
}

// An encoder's tag frame before the same frames changes nothing: the sound, its length in units
// and the seeks are those of the file without it, from a seekable or a forward-only source.
TEST_F(mpeg_layer3_stream_test_c, TagFrameIsNoPartOfTheSound)
{
    for (auto [rate, channels, options] :
         {std::tuple{44100u, 2u, "-b 128 -m j"}, std::tuple{22050u, 1u, "-b 64 -m m"},
          std::tuple{11025u, 2u, "-b 32 -m j"}})
    {
        // The rate is part of the file name because all cases write into the directory shared by
        // the suite. A new case with a rate already used would overwrite the files of the other.
        const std::string name = "tag_" + std::to_string(rate);
        const std::string wave = MakeWave(*dir, name, rate, channels, 2.0);
        const bytes_t tagged = audio_test::ReadFile(Encode(std::string("lame --quiet ") + options + " '" +
                                                               wave + "' '" + dir->File(name + ".mp3") + "'",
                                                           dir->File(name + ".mp3")));
        const bytes_t untagged =
            audio_test::ReadFile(Encode(std::string("lame --quiet -t ") + options + " '" + wave + "' '" +
                                            dir->File(name + "_t.mp3") + "'",
                                        dir->File(name + "_t.mp3")));
        const std::vector<std::size_t> frames = FramePositions(tagged);
        ASSERT_GE(frames.size(), 2u);
        // The tag frame is the only difference between the two files.
        ASSERT_TRUE(bytes_t(tagged.begin() + static_cast<long>(frames[1]), tagged.end()) == untagged) << name;

        const decoded_c expected = DecodeBytes(untagged, true);
        ASSERT_EQ(expected.result, 0);
        const decoded_c ours = DecodeBytes(tagged, true);
        ASSERT_EQ(ours.result, 0) << name;
        EXPECT_TRUE(ours.pcm == expected.pcm) << name;

        forward_stream_c forward(tagged);
        mpeg_audio_decoder_c forward_decoder;
        ASSERT_EQ(forward_decoder.Open(&forward, nullptr, nullptr, 1, 0, 0), 0);
        // The 10000 spare bytes let surplus output show: a unit decoded from the tag frame would
        // make the result longer than expected, where a buffer of the exact size would hide it.
        bytes_t all(expected.pcm.size() + 10000);
        const std::int32_t got = forward_decoder.ReadBytes(all.data(), static_cast<std::int32_t>(all.size()));
        all.resize(static_cast<std::size_t>(got));
        EXPECT_TRUE(all == expected.pcm) << name;

        memory_stream_c source;
        source.Open(const_cast<std::uint8_t*>(tagged.data()), static_cast<std::int32_t>(tagged.size()), 0);
        mpeg_audio_decoder_c decoder;
        ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
        memory_stream_c plain_source;
        plain_source.Open(const_cast<std::uint8_t*>(untagged.data()),
                          static_cast<std::int32_t>(untagged.size()), 0);
        mpeg_audio_decoder_c plain_decoder;
        ASSERT_EQ(plain_decoder.Open(&plain_source, nullptr, nullptr, 1, 0, 0), 0);
        EXPECT_EQ(decoder.GetUnitCount(), plain_decoder.GetUnitCount()) << name;
        const std::int32_t unit = decoder.GetUnitBytes();
        // Position 0 has to land on the first frame of sound, behind the tag. The highest target
        // also fits the shortest stream, as 2 seconds at 11025 Hz are about 19 units.
        for (std::int32_t position : {10 * unit + 100, 2 * unit, 0, 15 * unit})
        {
            ASSERT_EQ(decoder.Seek(position), position);
            bytes_t out(static_cast<std::size_t>(unit));
            ASSERT_EQ(decoder.ReadBytes(out.data(), unit), unit);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.pcm.begin() + position))
                << name << " " << position;
        }
    }
}

TEST_F(mpeg_layer3_stream_test_c, FastSeekLandsAndGoesOn)
{
    const decoded_c whole = DecodeBytes(joint, true);
    memory_stream_c source;
    source.Open(joint.data(), static_cast<std::int32_t>(joint.size()), 0);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 1, 0, 0), 0);
    // Fast seeking gives up the bit-exact start that ExpectExactSeeks demands, but the position
    // returned is still exact.
    decoder.Control(mpeg_audio_decoder_c::control_set_fast_seek, 0, 1);
    const std::int32_t unit = decoder.GetUnitBytes();
    const std::int32_t position = 50 * unit;
    ASSERT_EQ(decoder.Seek(position), position);
    bytes_t out(static_cast<std::size_t>(3 * unit));
    ASSERT_EQ(decoder.ReadBytes(out.data(), 3 * unit), 3 * unit);
    // The first unit may differ; within a few units the reservoir and filterbank have caught up.
    EXPECT_TRUE(std::equal(out.begin() + 2 * unit, out.end(), whole.pcm.begin() + position + 2 * unit));
}

TEST_F(mpeg_layer3_stream_test_c, LineGainsOfOneTurnTheLineEqualiserOff)
{
    memory_stream_c source;
    source.Open(joint.data(), static_cast<std::int32_t>(joint.size()), 0);
    mpeg_audio_decoder_c decoder;
    ASSERT_EQ(decoder.Open(&source, nullptr, nullptr, 0, 0, 0), 0);
    const decoded_c plain = DecodeBytes(joint, false);
    const std::int32_t unit = decoder.GetUnitBytes();
    bytes_t out(static_cast<std::size_t>(unit));
    ASSERT_EQ(decoder.ReadBytes(out.data(), unit), unit);

    std::vector<float> lines(576, 1.0f);
    decoder.Control(mpeg_audio_decoder_c::control_line_gains, reinterpret_cast<std::intptr_t>(lines.data()),
                    0);
    EXPECT_FALSE(decoder.IsLineEqualiserOn());
    ASSERT_EQ(decoder.ReadBytes(out.data(), unit), unit);
    // The match is exact, not approximate: line gains of one must leave the samples untouched to
    // the last bit, without any rounding from a multiplication.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.pcm.begin() + unit));

    // Silencing every line silences the output once the overlap and filterbank have run out.
    lines.assign(576, 0.0f);
    decoder.Control(mpeg_audio_decoder_c::control_line_gains, reinterpret_cast<std::intptr_t>(lines.data()),
                    0);
    EXPECT_TRUE(decoder.IsLineEqualiserOn());
    ASSERT_EQ(decoder.ReadBytes(out.data(), unit), unit);
    // The second read overwrites the first, which may still hold the overlap and filter history of
    // the unit before the gains changed. Only a unit made entirely from silenced lines is checked.
    ASSERT_EQ(decoder.ReadBytes(out.data(), unit), unit);
    // The output is float, so comparing bytes is stricter than comparing values: a negative zero
    // has its sign bit set and would fail here.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t _byte) { return _byte == 0; }));
    // Subband gains turn the line equaliser off.
    decoder.Control(mpeg_audio_decoder_c::control_subband_gains, 0, 0);
    // This holds even though the subband gains were passed as a null address: the call ends line
    // equalising whether or not it brings a table.
    EXPECT_FALSE(decoder.IsLineEqualiserOn());
}

TEST_F(mpeg_layer3_stream_test_c, UnitShapes)
{
    const decoded_c own = DecodeBytes(mono, true, 0, 0);
    ASSERT_EQ(own.result, 0);
    EXPECT_EQ(own.unit_bytes, 2304);
    const decoded_c both = DecodeBytes(mono, true, 0, 2);
    EXPECT_EQ(both.unit_bytes, 4608);
    const std::vector<std::int16_t> one = audio_test::ToSamples16(own.pcm);
    const std::vector<std::int16_t> two = audio_test::ToSamples16(both.pcm);
    ASSERT_EQ(two.size(), 2 * one.size());
    for (std::size_t i = 0; i < one.size(); ++i)
    {
        ASSERT_EQ(two[2 * i], one[i]);
        ASSERT_EQ(two[2 * i + 1], one[i]);
    }
    // Two 576-sample frames of the lower rates make one unit of 1152 samples per channel.
    const decoded_c low = DecodeBytes(low_rate, true);
    EXPECT_EQ(low.rate, 22050);
    EXPECT_EQ(low.unit_bytes, 4608);
    // Frames are paired with rounding up, and one flush unit follows. For example 77 frames give
    // (77 + 1) / 2 = 39 units and 40 with the flush, so an odd last frame still gets a full unit.
    EXPECT_EQ(low.pcm.size(), 4608 * ((CountFrames(low_rate) + 1) / 2 + 1));
    const decoded_c quarter = DecodeBytes(joint, true, 2, 0);
    EXPECT_EQ(quarter.rate, 11025);
    EXPECT_EQ(quarter.unit_bytes, 288 * 4);
    // The last frame's overlap comes out in one unit after it, then the stream ends.
    const decoded_c full = DecodeBytes(joint, true);
    EXPECT_EQ(full.pcm.size(), 4608 * (CountFrames(joint) + 1));
}
} // namespace
