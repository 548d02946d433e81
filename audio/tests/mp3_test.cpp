// MP3 files (tags, junk, the frame range), the device-independent MP3 stream and the thread-fed
// DirectSound MP3 stream through the mixer's manual output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "audio/audio.h"
#include "audio/dsound_stream.h"
#include "audio/mp3.h"
#include "audio/tests/mpeg_test_support.h"
#include "tools/mpeg/layer1_writer.h"

namespace
{
using namespace mpeg_test;
using audio_test::bytes_t;

constexpr std::uint32_t looping = 0x100;

bytes_t Id3v2(std::initializer_list<std::uint8_t> _size, std::size_t _body)
{
    bytes_t tag = {'I', 'D', '3', 3, 0, 0};
    tag.insert(tag.end(), _size);
    tag.resize(tag.size() + _body, 0);
    return tag;
}

bytes_t Id3v1()
{
    bytes_t tag = {'T', 'A', 'G'};
    const std::string title = "A title";
    tag.insert(tag.end(), title.begin(), title.end());
    tag.resize(128, 0);
    // Frame-like bytes in the tag would be decoded if the tag were not cut.
    tag[100] = 0xFF;
    tag[101] = 0xFD;
    tag[102] = 0xA0;
    return tag;
}

bytes_t Join(std::initializer_list<bytes_t> _parts)
{
    bytes_t out;
    for (const bytes_t& part : _parts)
    {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

class mp3_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<temp_dir_c>("tovrane_mp3");
        if (!audio_test::HasTool("sox") || !audio_test::HasTool("twolame"))
        {
            return;
        }
        const std::string wave = MakeWave(*dir, "music", 44100, 2, 3.0);
        plain_path = Encode("twolame --quiet -b 160 -m j -d '" + wave + "' '" + dir->File("music.mp2") + "'",
                            dir->File("music.mp2"));
        plain = audio_test::ReadFile(plain_path);
        const std::string other = MakeWave(*dir, "other", 32000, 2, 1.0);
        other_rate = audio_test::ReadFile(
            Encode("twolame --quiet -b 128 -m s '" + other + "' '" + dir->File("other.mp2") + "'",
                   dir->File("other.mp2")));
        const decoded_c decoded = DecodeBytes(plain, true);
        plain_pcm = decoded.pcm;
    }

    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        RequireTools({"sox", "twolame", "mpg123"});
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(plain_pcm.empty());
    }

    static std::string Write(const std::string& _name, const bytes_t& _bytes)
    {
        const std::string path = dir->File(_name);
        audio_test::WriteFile(path, _bytes);
        return path;
    }

    // Every PCM byte a decoder gives.
    static bytes_t ReadAll(sample_c& _sample)
    {
        bytes_t out;
        bytes_t piece(10000);
        for (;;)
        {
            const std::uint32_t got = _sample.Read(piece.data(), static_cast<std::uint32_t>(piece.size()));
            out.insert(out.begin() + static_cast<long>(out.size()), piece.begin(), piece.begin() + got);
            if (got < piece.size())
            {
                return out;
            }
        }
    }

    // The float output of the frame range that the MP3 file object finds.
    static std::vector<float> FramesFloat(const std::string& _path)
    {
        mp3_stream_c file(_path.c_str(), 0);
        bytes_t bytes = audio_test::ReadFile(_path);
        bytes_t frames(bytes.begin() + file.GetFramesStart(),
                       bytes.begin() + file.GetFramesStart() + file.GetFramesLength());
        return FloatsOf(DecodeBytes(frames, false).pcm, 1.0f);
    }

    static std::unique_ptr<temp_dir_c> dir;
    static std::string plain_path;
    static bytes_t plain;
    static bytes_t other_rate;
    static bytes_t plain_pcm;
};

std::unique_ptr<temp_dir_c> mp3_test_c::dir;
std::string mp3_test_c::plain_path;
bytes_t mp3_test_c::plain;
bytes_t mp3_test_c::other_rate;
bytes_t mp3_test_c::plain_pcm;

TEST_F(mp3_test_c, TagsAndJunkAroundTheFrames)
{
    struct case_c
    {
        const char* name;
        bytes_t file;
        std::int32_t start;
        std::int32_t length;
    };
    const auto size = static_cast<std::int32_t>(plain.size());
    const std::vector<case_c> cases = {
        {"plain.mp3", plain, 0, size},
        {"id3v2.mp3", Join({Id3v2({0, 0, 7, 127}, 1023), plain}), 1033, size},
        {"id3v1.mp3", Join({plain, Id3v1()}), 0, size},
        {"both.mp3", Join({Id3v2({0, 0, 1, 0}, 128), plain, Id3v1()}), 138, size + 128},
        {"junk.mp3", Join({{'j', 'u', 'n', 'k', '!'}, plain}), 5, size},
        {"junk_id3v1.mp3", Join({{0, 1, 2, 3, 4}, plain, Id3v1()}), 5, size},
    };
    for (const case_c& test : cases)
    {
        const std::string path = Write(test.name, test.file);
        mp3_stream_c file(path.c_str(), 0);
        EXPECT_EQ(file.GetFramesStart(), test.start) << test.name;
        EXPECT_EQ(file.GetFramesLength(), test.length) << test.name;
        EXPECT_EQ(file.GetChannels(), 2);
        EXPECT_EQ(file.GetFrequency(), 44100);
        EXPECT_EQ(file.GetBits(), 16);
        // With an ID3v2 header the end is not checked, so that tag's frame-like bytes are decoded.
        if (std::string(test.name) != "both.mp3")
        {
            EXPECT_TRUE(ReadAll(file) == plain_pcm) << test.name;
        }
    }
}

TEST_F(mp3_test_c, WrappedCopiesAgainstTheReferenceDecoder)
{
    const std::string plain_reference = plain_path;
    struct case_c
    {
        const char* name;
        bytes_t file;
    };
    const std::vector<case_c> cases = {
        {"wrapped_id3v2.mp3", Join({Id3v2({0, 0, 7, 127}, 1023), plain})},
        {"wrapped_id3v1.mp3", Join({plain, Id3v1()})},
        {"wrapped_junk.mp3", Join({{'j', 'u', 'n', 'k', '!'}, plain})},
        // From the splice on, the frames of another sample rate are skipped.
        {"wrapped_splice.mp3", Join({plain, other_rate})},
    };
    const std::vector<float> reference = Mpg123Float(plain_reference);
    for (const case_c& test : cases)
    {
        const std::string path = Write(test.name, test.file);
        const std::vector<float> ours = FramesFloat(path);
        ExpectAccurate(ours, reference, 2 * 1152, test.name);
        // One flush unit more; behind the splice a false sync in the other frames' data may add one.
        EXPECT_GE(ours.size(), reference.size() + 2 * 1152) << test.name;
        EXPECT_LE(ours.size(), reference.size() + 3 * 2 * 1152) << test.name;
    }
}

// An APEv2 tag (header, one item, footer) as players write it after the last frame.
bytes_t ApeTag()
{
    const std::string key = "Title";
    const std::string value = "A title";
    bytes_t item;
    audio_test::PutU32(item, static_cast<std::uint32_t>(value.size()));
    audio_test::PutU32(item, 0);
    item.insert(item.end(), key.begin(), key.end());
    item.push_back(0);
    item.insert(item.end(), value.begin(), value.end());
    auto block = [&item](std::uint32_t _flags)
    {
        bytes_t out = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        audio_test::PutU32(out, 2000);
        audio_test::PutU32(out, static_cast<std::uint32_t>(item.size() + 32));
        audio_test::PutU32(out, 1);
        audio_test::PutU32(out, _flags);
        out.resize(out.size() + 8, 0);
        return out;
    };
    return Join({block(0xA0000000u), item, block(0x80000000u)});
}

// mpg123's float output with its gapless trimming: a LAME tag's encoder delay and padding cut.
std::vector<float> Mpg123GaplessFloat(const std::string& _file)
{
    const std::string raw = _file + ".gapless.f32";
    const std::string command = "mpg123 -q -e f32 -O '" + raw + "' '" + _file + "'";
    EXPECT_TRUE(audio_test::RunTool(command)) << command;
    return FloatsOf(audio_test::ReadFile(raw), 32768.0f);
}

// _ours against _reference from the first sample on: within the truncation of 16-bit output (or
// the rounding of float output), and not silent. _ours may run on by up to _extra values.
void ExpectSameFromTheStart(const std::vector<float>& _ours, const std::vector<float>& _reference,
                            std::size_t _extra)
{
    ASSERT_GT(_reference.size(), 1000u);
    EXPECT_GE(_ours.size(), _reference.size());
    EXPECT_LE(_ours.size(), _reference.size() + _extra);
    double sum = 0.0;
    double worst = 0.0;
    double energy = 0.0;
    const std::size_t count = std::min(_ours.size(), _reference.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const double difference = static_cast<double>(_ours[i]) - _reference[i];
        sum += difference * difference;
        worst = std::max(worst, std::fabs(difference));
        energy += static_cast<double>(_reference[i]) * _reference[i];
    }
    EXPECT_LT(std::sqrt(sum / static_cast<double>(count)), 1.0);
    EXPECT_LT(worst, 2.0);
    EXPECT_GT(std::sqrt(energy / static_cast<double>(count)), 100.0);
}

// Files that encoders and players make every day open through the MP3 file object and give
// mpg123's samples from the first sample on: a LAME tag frame gives no sound and its encoder delay
// and padding are cut, MPEG-2.5 files are not taken for junk, and a short file with bytes after its
// last frame is not refused.
TEST_F(mp3_test_c, CommonFilesGiveTheReferenceSamplesFromTheFirstOn)
{
    RequireTools({"lame"});
    const std::string wave = MakeWave(*dir, "common", 44100, 2, 1.0);
    const std::string mono_wave = MakeWave(*dir, "common_mono", 44100, 1, 1.0);
    auto lame = [](const std::string& _options, const std::string& _wave, const std::string& _name)
    {
        return Encode("lame --quiet " + _options + " '" + _wave + "' '" + dir->File(_name) + "'",
                      dir->File(_name));
    };
    const bytes_t untagged = audio_test::ReadFile(lame("-t -b 128", wave, "untagged.mp3"));
    const std::vector<std::size_t> frames = FramePositions(untagged);
    ASSERT_GE(frames.size(), 8u);
    auto first_frames = [&](std::size_t _count)
    { return bytes_t(untagged.begin(), untagged.begin() + static_cast<long>(frames[_count])); };
    struct case_c
    {
        std::string name;
        std::string path;
        int rate;
        int channels;
        bool lame_tag;
    };
    const std::vector<case_c> cases = {
        {"LAME tag, constant bitrate", lame("-b 128", wave, "tagged_cbr.mp3"), 44100, 2, true},
        {"LAME tag, variable bitrate", lame("-V 4", wave, "tagged_vbr.mp3"), 44100, 2, true},
        {"LAME tag, MPEG-2 mono", lame("--resample 22.05 -b 64 -m m", mono_wave, "tagged_mpeg2.mp3"), 22050,
         1, true},
        {"MPEG-2.5 with a LAME tag", lame("--resample 11.025 -b 32", wave, "tagged_mpeg25.mp3"), 11025, 2,
         true},
        // With a CRC word after each header the tag stays where it stands in an unprotected frame.
        {"LAME tag and CRC, constant bitrate", lame("-p -b 128", wave, "tagged_crc_cbr.mp3"), 44100, 2, true},
        {"LAME tag and CRC, variable bitrate", lame("-p -V 4", wave, "tagged_crc_vbr.mp3"), 44100, 2, true},
        {"LAME tag and CRC, MPEG-2 mono",
         lame("-p --resample 22.05 -b 64 -m m", mono_wave, "tagged_crc_mpeg2.mp3"), 22050, 1, true},
        {"MPEG-2.5", lame("-t --resample 8 -b 24 -m m", mono_wave, "mpeg25.mp3"), 8000, 1, false},
        {"3 frames and an APE tag", Write("three_ape.mp3", Join({first_frames(3), ApeTag()})), 44100, 2,
         false},
        {"7 frames and zeros", Write("seven_zeros.mp3", Join({first_frames(7), bytes_t(300, 0)})), 44100, 2,
         false},
    };
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::unique_ptr<mp3_stream_c> file;
        try
        {
            file = std::make_unique<mp3_stream_c>(test.path.c_str(), 0);
        }
        catch (const file_error_c& _error)
        {
            ADD_FAILURE() << _error.what();
            continue;
        }
        EXPECT_EQ(file->GetFrequency(), test.rate);
        EXPECT_EQ(file->GetChannels(), test.channels);
        const std::vector<std::int16_t> pcm = audio_test::ToSamples16(ReadAll(*file));
        const std::vector<float> ours(pcm.begin(), pcm.end());
        // The decoder itself gives every frame's samples after the tag frame, as mpg123 does
        // without its gapless trimming; after the last frame come the flush unit and, at the lower
        // rates (two frames a unit), the rest of a unit begun by an odd last frame.
        const std::size_t unit = 1152 * static_cast<std::size_t>(test.channels);
        ExpectSameFromTheStart(FramesFloat(test.path), Mpg123Float(test.path), 2 * unit);
        if (test.lame_tag)
        {
            // The file object cuts the encoder delay and padding as mpg123 does by default.
            ExpectSameFromTheStart(ours, Mpg123GaplessFloat(test.path), 0);
            EXPECT_DOUBLE_EQ(file->GetLength(), static_cast<double>(pcm.size() / test.channels) / test.rate);
        }
        if (test.lame_tag && test.name.find("variable") == std::string::npos)
        {
            // A seek counts from the sound's first sample (and lands exactly at a constant bitrate).
            ASSERT_TRUE(file->Seek(0.5f));
            bytes_t later(400);
            ASSERT_EQ(file->Read(later.data(), 400), 400u);
            const std::size_t at = static_cast<std::size_t>(std::trunc(test.rate * 0.5f)) * test.channels;
            EXPECT_TRUE(std::equal(pcm.begin() + static_cast<long>(at),
                                   pcm.begin() + static_cast<long>(at) + 200,
                                   audio_test::ToSamples16(later).begin()));
            // Looping goes from the sound's last sample to its first.
            mp3_stream_c looped(test.path.c_str(), looping);
            bytes_t twice(2 * (pcm.size() + 1000));
            ASSERT_EQ(looped.Read(twice.data(), static_cast<std::uint32_t>(twice.size())), twice.size());
            const std::vector<std::int16_t> twice_pcm = audio_test::ToSamples16(twice);
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), twice_pcm.begin()));
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 1000,
                                   twice_pcm.begin() + static_cast<long>(pcm.size())));
        }
        if (!test.lame_tag)
        {
            ExpectSameFromTheStart(ours, Mpg123Float(test.path), 2 * unit);
        }
    }
}

// Every layer opens through the file object, with and without the CRC word after each header, also
// behind junk and behind a run of 0xFF bytes, and gives the decoder's own samples of its frames.
// MPEG-1 Layer I frames without a CRC start with the bytes FF FF, as such a run does; at 448 kbit/s
// the third byte continues it as a sync would (FF FF E0).
TEST_F(mp3_test_c, EveryLayerWithAndWithoutCrcOpens)
{
    RequireTools({"lame"});
    const std::string wave = MakeWave(*dir, "layers", 44100, 2, 1.0);
    const std::vector<std::int16_t> pcm = WaveSamples(wave);
    ASSERT_FALSE(pcm.empty());
    auto layer1 = [&pcm](int _bitrate, bool _crc)
    {
        layer1_options_c options;
        options.bitrate = _bitrate;
        options.crc = _crc;
        return EncodeLayer1(pcm, options);
    };
    auto encode = [&wave](const std::string& _command, const std::string& _name)
    {
        return audio_test::ReadFile(
            Encode(_command + " '" + wave + "' '" + dir->File(_name) + "'", dir->File(_name)));
    };
    struct case_c
    {
        const char* name;
        bytes_t frames;
        std::uint8_t first_bytes[2];
    };
    const std::vector<case_c> cases = {
        {"Layer I", layer1(384, false), {0xFF, 0xFF}},
        {"Layer I at 448 kbit/s", layer1(448, false), {0xFF, 0xFF}},
        {"Layer I with CRC", layer1(384, true), {0xFF, 0xFE}},
        {"Layer II", encode("twolame --quiet -b 192", "layer2.mp2"), {0xFF, 0xFD}},
        {"Layer II with CRC", encode("twolame --quiet -p -b 192", "layer2_crc.mp2"), {0xFF, 0xFC}},
        {"Layer III", encode("lame --quiet -t -b 128", "layer3.mp3"), {0xFF, 0xFB}},
        {"Layer III with CRC", encode("lame --quiet -t -p -b 128", "layer3_crc.mp3"), {0xFF, 0xFA}},
        {"MPEG-2 Layer III, mono",
         encode("lame --quiet -t --resample 22.05 -m m -b 64", "mpeg2_mono.mp3"),
         {0xFF, 0xF3}},
        {"MPEG-2.5 Layer III with CRC",
         encode("lame --quiet -t -p --resample 8 -b 24", "mpeg25_crc.mp3"),
         {0xFF, 0xE2}},
    };
    const std::vector<std::pair<const char*, bytes_t>> prefixes = {
        {"nothing", {}},
        {"junk", {'j', 'u', 'n', 'k', '!'}},
        {"0xFF bytes", bytes_t(300, 0xFF)},
    };
    for (const case_c& test : cases)
    {
        ASSERT_GE(test.frames.size(), 4u) << test.name;
        EXPECT_EQ(test.frames[0], test.first_bytes[0]) << test.name;
        EXPECT_EQ(test.frames[1], test.first_bytes[1]) << test.name;
        const decoded_c decoded = DecodeBytes(test.frames, true);
        ASSERT_EQ(decoded.result, 0) << test.name;
        // A second of sound, at the stream's rate and channels.
        EXPECT_GT(decoded.pcm.size(), static_cast<std::size_t>(decoded.rate) * (decoded.stereo != 0 ? 4 : 2))
            << test.name;
        for (const auto& [prefix_name, prefix] : prefixes)
        {
            SCOPED_TRACE(std::string(test.name) + " after " + prefix_name);
            const std::string path = Write("layers.mp3", Join({prefix, test.frames}));
            std::unique_ptr<mp3_stream_c> file;
            try
            {
                file = std::make_unique<mp3_stream_c>(path.c_str(), 0);
            }
            catch (const file_error_c& _error)
            {
                ADD_FAILURE() << _error.what();
                continue;
            }
            EXPECT_EQ(file->GetFramesStart(), static_cast<std::int32_t>(prefix.size()));
            EXPECT_EQ(file->GetFramesLength(), static_cast<std::int32_t>(test.frames.size()));
            EXPECT_EQ(file->GetFrequency(), decoded.rate);
            EXPECT_EQ(file->GetChannels(), decoded.stereo != 0 ? 2 : 1);
            EXPECT_TRUE(ReadAll(*file) == decoded.pcm);
        }
    }
}

// Free-format frames (bitrate index 0) are refused, and their data is not taken for junk in which a
// sync starts the stream: a file that opened would have to give mpg123's samples, never a false
// sync's noise. Also behind junk.
TEST_F(mp3_test_c, FreeFormatFilesAreRefusedNotOpenedOnAFalseSync)
{
    RequireTools({"lame"});
    struct source_c
    {
        unsigned rate;
        unsigned channels;
    };
    const std::vector<source_c> sources = {{44100, 2}, {32000, 1}, {22050, 2}};
    struct case_c
    {
        std::string name;
        std::string path;
        bool junk;
    };
    std::vector<case_c> cases;
    for (const source_c& source : sources)
    {
        const std::string base =
            "free_" + std::to_string(source.rate) + "_" + std::to_string(source.channels);
        const std::string wave = MakeWave(*dir, base, source.rate, source.channels, 1.0);
        for (int bitrate : {56, 100, 150, 250, 300})
        {
            const std::string name = base + "_" + std::to_string(bitrate) + ".mp3";
            cases.push_back({name,
                             Encode("lame --quiet --freeformat -b " + std::to_string(bitrate) + " '" + wave +
                                        "' '" + dir->File(name) + "'",
                                    dir->File(name)),
                             false});
        }
    }
    const std::string wave = MakeWave(*dir, "free_more", 44100, 2, 1.0);
    auto encode = [&wave](const std::string& _command, const std::string& _name)
    { return Encode(_command + " '" + wave + "' '" + dir->File(_name) + "'", dir->File(_name)); };
    cases.push_back({"CRC", encode("lame --quiet --freeformat -p -b 150", "free_crc.mp3"), false});
    cases.push_back(
        {"MPEG-2.5", encode("lame --quiet --freeformat --resample 8 -b 40", "free_25.mp3"), false});
    cases.push_back({"mono", encode("lame --quiet --freeformat -m m -b 100", "free_mono.mp3"), false});
    cases.push_back({"Layer II", encode("twolame --quiet --freeformat -b 200", "free_layer2.mp2"), false});
    cases.push_back({"Layer II behind junk", cases.back().path, true});
    cases.push_back({"behind junk", cases.front().path, true});
    int refused = 0;
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        bytes_t bytes = audio_test::ReadFile(test.path);
        ASSERT_GE(bytes.size(), 4u);
        ASSERT_EQ(bytes[2] >> 4, 0) << "not free format";
        std::string path = test.path;
        if (test.junk)
        {
            path = Write("free_junk.mp3", Join({{'j', 'u', 'n', 'k', '!'}, bytes}));
        }
        std::unique_ptr<mp3_stream_c> file;
        try
        {
            file = std::make_unique<mp3_stream_c>(path.c_str(), 0);
        }
        catch (const file_error_c& _error)
        {
            EXPECT_NE(std::string(_error.what()).find("Could not open audio MPEG!"), std::string::npos);
            ++refused;
            continue;
        }
        const std::vector<float> reference = Mpg123Float(path);
        const std::vector<std::int16_t> pcm = audio_test::ToSamples16(ReadAll(*file));
        const std::vector<float> ours(pcm.begin(), pcm.end());
        ExpectSameFromTheStart(ours, reference, 2 * 1152 * static_cast<std::size_t>(file->GetChannels()));
    }
    // Our decoder reads no free-format stream.
    EXPECT_EQ(refused, static_cast<int>(cases.size()));
}

// A valid-looking header in the junk before the frames starts no stream when the place its length
// leads to holds no header of the same stream: only a frame that the next one follows, or one that
// ends the file, starts the stream.
TEST_F(mp3_test_c, FalseSyncsInJunkAreNotTakenForFrames)
{
    const std::vector<std::size_t> frames = FramePositions(plain);
    ASSERT_GE(frames.size(), 8u);
    auto first_frames = [&](std::size_t _count)
    { return bytes_t(plain.begin(), plain.begin() + static_cast<long>(frames[_count])); };
    // Layer II, 160 kbit/s, stereo: a frame of 522 bytes at 44.1 kHz, 720 at 32 kHz; plain's own
    // frames are joint stereo at 44.1 kHz.
    const bytes_t same_kind = {0xFF, 0xFD, 0xA0, 0x00};
    const bytes_t at_32_khz = {0xFF, 0xFD, 0xA8, 0x00};
    const bytes_t layer3_48_khz = {0xFF, 0xFB, 0x94, 0x44};
    // Layer II, 384 kbit/s, 32 kHz: a frame of 1728 bytes.
    const bytes_t layer2_32_khz_384 = {0xFF, 0xFD, 0xE8, 0x00};
    bytes_t damaged_second = plain;
    std::fill_n(damaged_second.begin() + static_cast<long>(frames[1]), 4, 0);
    struct case_c
    {
        const char* name;
        bytes_t file;
        std::int32_t start; // -1: refused
        bytes_t frames;     // what the file object must give the decoder
    };
    const std::vector<case_c> cases = {
        {"a header of the frames' kind leading into a frame",
         Join({{'j'}, same_kind, bytes_t(30, 0x11), plain}), 35, plain},
        {"a header of another rate leading into a frame", Join({{'j'}, at_32_khz, bytes_t(9, 0), plain}), 14,
         plain},
        {"a Layer III header leading into a frame",
         Join({{'j', 'k'}, layer3_48_khz, bytes_t(40, 0x22), plain}), 46, plain},
        // Where its length leads, a real header stands, of another stream.
        {"a header of another rate leading to a frame", Join({{'j'}, at_32_khz, bytes_t(716, 0), plain}), 721,
         plain},
        {"a header and no frames", Join({{'j'}, same_kind, bytes_t(600, 0x55)}), -1, {}},
        // The last frame of a short file ends the file, or the range before an ID3v1 tag.
        {"one frame", Join({{'j', 'u', 'n', 'k'}, first_frames(1)}), 4, first_frames(1)},
        {"one frame and an ID3v1 tag", Join({{'j', 'u', 'n', 'k'}, first_frames(1), Id3v1()}), 4,
         first_frames(1)},
        {"two frames and an ID3v1 tag", Join({{'j', 'u', 'n', 'k'}, first_frames(2), Id3v1()}), 4,
         first_frames(2)},
        {"a cut frame", Join({{'j', 'u', 'n', 'k'}, bytes_t(plain.begin(), plain.begin() + 300)}), -1, {}},
        {"1024 bytes of junk", Join({bytes_t(1024, 0x11), plain}), 1024, plain},
        {"a false sync at 1024", Join({bytes_t(1024, 0x11), same_kind, bytes_t(2000, 0x55), plain}), -1, {}},
        // A frame with fewer bytes after it than a header takes ends the range too.
        {"one frame and a stray byte", Join({{'j', 'u', 'n', 'k'}, first_frames(1), {0x00}}), 4,
         Join({first_frames(1), {0x00}})},
        {"one frame and two stray bytes", Join({{'j', 'u', 'n', 'k'}, first_frames(1), {0x11, 0x22}}), 4,
         Join({first_frames(1), {0x11, 0x22}})},
        {"one frame and a cut header", Join({{'j', 'u', 'n', 'k'}, first_frames(1), {0xFF, 0xFD, 0xA0}}), 4,
         Join({first_frames(1), {0xFF, 0xFD, 0xA0}})},
        {"one frame, three stray bytes and an ID3v1 tag",
         Join({{'j', 'u', 'n', 'k'}, first_frames(1), {1, 2, 3}, Id3v1()}), 4,
         Join({first_frames(1), {1, 2, 3}})},
        {"two frames and three stray bytes", Join({{'j', 'u', 'n', 'k'}, first_frames(2), {1, 2, 3}}), 4,
         Join({first_frames(2), {1, 2, 3}})},
        {"four stray bytes after one frame",
         Join({{'j', 'u', 'n', 'k'}, first_frames(1), {1, 2, 3, 4}}),
         -1,
         {}},
        // The frames, not a header in the junk before them, decide the stream's kind: a header of
        // another kind at the very start, two of them one after the other, or one whose frame
        // reaches to the end over the real frames.
        {"a header of another kind at the start", Join({layer3_48_khz, bytes_t(40, 0x22), plain}), 44, plain},
        // A header of the stream's kind at the start starts it even when damage or junk follows it,
        // or no frame at all.
        {"a frame at the start, then a damaged header", damaged_second, 0, damaged_second},
        {"a frame at the start, then junk and frames", Join({first_frames(1), bytes_t(100, 0x11), plain}), 0,
         Join({first_frames(1), bytes_t(100, 0x11), plain})},
        {"a lone header at the start", Join({same_kind, bytes_t(600, 0x55)}), 0,
         Join({same_kind, bytes_t(600, 0x55)})},
        {"two headers of another kind in a row",
         Join({{'j', 'k'}, layer3_48_khz, bytes_t(380, 0x22), layer3_48_khz, bytes_t(380, 0x22), plain}), 770,
         plain},
        {"a header of another kind whose frame ends the file",
         Join({{'j'}, layer2_32_khz_384, bytes_t(1724 - first_frames(3).size(), 0x33), first_frames(3)}),
         1729 - static_cast<std::int32_t>(first_frames(3).size()), first_frames(3)},
    };
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = Write("false_sync.mp3", test.file);
        std::unique_ptr<mp3_stream_c> file;
        try
        {
            file = std::make_unique<mp3_stream_c>(path.c_str(), 0);
        }
        catch (const file_error_c& _error)
        {
            EXPECT_EQ(test.start, -1) << _error.what();
            EXPECT_NE(std::string(_error.what()).find("Could not open audio MPEG!"), std::string::npos);
            continue;
        }
        ASSERT_NE(test.start, -1) << "opened at " << file->GetFramesStart();
        EXPECT_EQ(file->GetFramesStart(), test.start);
        EXPECT_EQ(file->GetFramesLength(), static_cast<std::int32_t>(test.frames.size()));
        EXPECT_EQ(file->GetFrequency(), 44100);
        EXPECT_EQ(file->GetChannels(), 2);
        EXPECT_TRUE(ReadAll(*file) == DecodeBytes(test.frames, true).pcm);
    }
}

// A file joined from two streams ends where the first ends when the second differs in sample rate,
// MPEG version, layer or channels: no sample of the second part plays, and the length is the
// first part's. The second part's tag frame is where most joins change.
TEST_F(mp3_test_c, AJoinedFileEndsWhereItsStreamChanges)
{
    RequireTools({"lame"});
    auto sine = [](unsigned _rate, unsigned _channels, const std::string& _name)
    { return MakeWave(*dir, _name, _rate, _channels, 2.0, "sine 440 vol 0.5"); };
    const std::string wave = sine(44100, 2, "join_44");
    const std::string wave_48 = sine(48000, 2, "join_48");
    const std::string mono = sine(44100, 1, "join_mono");
    auto encode = [](const std::string& _command, const std::string& _wave, const std::string& _name)
    {
        return audio_test::ReadFile(
            Encode(_command + " '" + _wave + "' '" + dir->File(_name) + "'", dir->File(_name)));
    };
    const bytes_t untagged = encode("lame --quiet -t -b 128", wave, "join_a.mp3");
    const bytes_t tagged = encode("lame --quiet -b 128", wave, "join_a_tag.mp3");
    const bytes_t crc = encode("lame --quiet -t -p -b 128", wave, "join_a_crc.mp3");
    const bytes_t mpeg25 = encode("lame --quiet -t --resample 8 -b 24", wave, "join_a_25.mp3");
    const bytes_t layer2 = encode("twolame --quiet -b 192", wave, "join_a.mp2");
    const bytes_t info_48 = encode("lame --quiet -b 128", wave_48, "join_b.mp3");
    const bytes_t plain_48 = encode("lame --quiet -t -b 128", wave_48, "join_b_plain.mp3");
    const bytes_t crc_48 = encode("lame --quiet -p -b 128", wave_48, "join_b_crc.mp3");
    const bytes_t info_mono = encode("lame --quiet -b 64", mono, "join_b_mono.mp3");
    const bytes_t info_22 = encode("lame --quiet --resample 22.05 -b 64", wave, "join_b_22.mp3");
    const bytes_t info_11 = encode("lame --quiet --resample 11.025 -b 32", wave, "join_b_11.mp3");
    const bytes_t free_format = encode("lame --quiet --freeformat -b 150", wave, "join_b_free.mp3");
    const std::vector<std::int16_t> samples = WaveSamples(wave);
    ASSERT_FALSE(samples.empty());
    layer1_options_c layer1_48;
    layer1_48.rate = 48000;
    struct case_c
    {
        const char* name;
        bytes_t first;
        bytes_t between;
        bytes_t second;
    };
    const std::vector<case_c> cases = {
        {"44.1 kHz, then 48 kHz with its Info frame", untagged, {}, info_48},
        {"44.1 kHz, then 48 kHz", untagged, {}, plain_48},
        {"44.1 kHz with a LAME tag, then 48 kHz with its Info frame", tagged, {}, info_48},
        {"with CRC, 44.1 kHz, then 48 kHz with its Info frame", crc, {}, crc_48},
        {"an ID3v1 tag between", untagged, Id3v1(), info_48},
        {"stereo, then mono", untagged, {}, info_mono},
        {"MPEG-1, then MPEG-2", untagged, {}, info_22},
        {"MPEG-2.5 at 8 kHz, then 11.025 kHz", mpeg25, {}, info_11},
        {"Layer II, then Layer III", layer2, {}, info_48},
        {"Layer I, then Layer I at 48 kHz", EncodeLayer1(samples, {}), {}, EncodeLayer1(samples, layer1_48)},
        {"Layer III, then Layer II", untagged, {}, layer2},
        {"then free format", untagged, {}, free_format},
    };
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string first_path = Write("join_first.mp3", test.first);
        mp3_stream_c first(first_path.c_str(), 0);
        const bytes_t first_pcm = ReadAll(first);
        const std::string path = Write("joined.mp3", Join({test.first, test.between, test.second}));
        mp3_stream_c joined(path.c_str(), 0);
        EXPECT_EQ(joined.GetFramesStart(), 0);
        EXPECT_EQ(joined.GetFramesLength(),
                  static_cast<std::int32_t>(test.first.size() + test.between.size()));
        EXPECT_EQ(joined.GetFrequency(), first.GetFrequency());
        EXPECT_EQ(joined.GetChannels(), first.GetChannels());
        EXPECT_DOUBLE_EQ(joined.GetLength(), first.GetLength());
        const bytes_t pcm = ReadAll(joined);
        EXPECT_EQ(pcm.size(), first_pcm.size());
        EXPECT_TRUE(pcm == first_pcm);
    }
    // The first part as mpg123 decodes it, over the common length: ours has the flush unit more.
    const std::string path = Write("joined.mp3", Join({untagged, info_48}));
    mp3_stream_c joined(path.c_str(), 0);
    const std::vector<std::int16_t> pcm = audio_test::ToSamples16(ReadAll(joined));
    const std::vector<float> ours(pcm.begin(), pcm.end());
    const std::vector<float> reference = Mpg123Float(Write("join_first.mp3", untagged));
    ExpectSameFromTheStart(ours, reference, 2 * 1152);
    EXPECT_LE(*std::max_element(pcm.begin(), pcm.end()), 16384 + 1000);
    EXPECT_GE(*std::min_element(pcm.begin(), pcm.end()), -16384 - 1000);
}

// Signal to noise ratio in dB of _ours against _reference over their common length.
double SignalToNoise(const std::vector<float>& _ours, const std::vector<float>& _reference)
{
    double signal = 0.0;
    double noise = 0.0;
    const std::size_t count = std::min(_ours.size(), _reference.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const double difference = static_cast<double>(_ours[i]) - _reference[i];
        signal += static_cast<double>(_reference[i]) * _reference[i];
        noise += difference * difference;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0e-30));
}

// Frames of one source taken in turns from its encodings in stereo (or joint stereo) and in dual
// channel mode: both are two channels, so the file plays through as mpg123 plays it, whichever mode
// its first frame has. Encoded without the bit reservoir, each frame holds its own main data; at
// one bitrate the frames of the encodings have the same lengths, so any frame can stand in for
// another.
TEST_F(mp3_test_c, StereoAndDualChannelFramesPlayOnAsTwoChannels)
{
    RequireTools({"lame"});
    const std::string wave = MakeWave(*dir, "dual", 44100, 2, 3.0);
    auto lame = [&wave](const std::string& _mode)
    {
        const std::string name = "dual_" + _mode + ".mp3";
        return audio_test::ReadFile(
            Encode("lame --quiet --nores -t -b 128 -m " + _mode + " '" + wave + "' '" + dir->File(name) + "'",
                   dir->File(name)));
    };
    const bytes_t stereo = lame("s");
    const bytes_t joint = lame("j");
    const bytes_t dual = lame("d");
    const std::vector<std::int16_t> samples = WaveSamples(wave);
    ASSERT_FALSE(samples.empty());
    layer1_options_c layer1_dual;
    layer1_dual.mode = 2;
    const bytes_t layer1_stereo = EncodeLayer1(samples, {});
    const bytes_t layer1_dual_frames = EncodeLayer1(samples, layer1_dual);
    // Frame i from encoding (i / _run) mod the count of encodings.
    auto splice = [](const std::vector<const bytes_t*>& _encodings, std::size_t _run)
    {
        std::vector<std::vector<std::size_t>> positions;
        for (const bytes_t* encoding : _encodings)
        {
            positions.push_back(FramePositions(*encoding));
            positions.back().push_back(encoding->size());
        }
        bytes_t out;
        for (std::size_t i = 0; i + 1 < positions[0].size(); ++i)
        {
            const std::size_t which = (i / _run) % _encodings.size();
            const bytes_t& from = *_encodings[which];
            EXPECT_EQ(positions[which][i + 1] - positions[which][i], positions[0][i + 1] - positions[0][i]);
            out.insert(out.end(), from.begin() + static_cast<long>(positions[which][i]),
                       from.begin() + static_cast<long>(positions[which][i + 1]));
        }
        return out;
    };
    struct case_c
    {
        const char* name;
        bytes_t file;
    };
    const std::vector<case_c> cases = {
        {"stereo, then dual channel, in turns of 11 frames", splice({&stereo, &dual}, 11)},
        {"dual channel first, in turns of 5 frames", splice({&dual, &stereo}, 5)},
        {"joint stereo and dual channel, frame by frame", splice({&joint, &dual}, 1)},
        {"Layer I, stereo and dual channel in turns of 7 frames",
         splice({&layer1_stereo, &layer1_dual_frames}, 7)},
    };
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::vector<std::size_t> frames = FramePositions(test.file);
        ASSERT_GT(frames.size(), 20u);
        // The channel mode does change from frame to frame.
        std::size_t changes = 0;
        for (std::size_t i = 1; i < frames.size(); ++i)
        {
            changes += (test.file[frames[i] + 3] >> 6) != (test.file[frames[i - 1] + 3] >> 6) ? 1 : 0;
        }
        EXPECT_GE(changes, 4u);
        const std::string path = Write("dual.mp3", test.file);
        mp3_stream_c file(path.c_str(), 0);
        EXPECT_EQ(file.GetFramesLength(), static_cast<std::int32_t>(test.file.size()));
        EXPECT_EQ(file.GetChannels(), 2);
        EXPECT_EQ(file.GetFrequency(), 44100);
        const std::vector<std::int16_t> pcm = audio_test::ToSamples16(ReadAll(file));
        const std::vector<float> ours(pcm.begin(), pcm.end());
        const std::vector<float> reference = Mpg123Float(path);
        // mpg123's length within one frame (ours has the flush unit more), its samples within the
        // truncation to 16 bits.
        ExpectSameFromTheStart(ours, reference, 2 * 1152);
        EXPECT_GE(SignalToNoise(ours, reference), 80.0);
        ExpectAccurate(FramesFloat(path), reference, 2 * 1152, test.name);
    }
}

TEST_F(mp3_test_c, DamagedFilesDoNotOpen)
{
    const std::vector<std::pair<const char*, bytes_t>> cases = {
        {"empty.mp3", {}},
        // Shorter than its ID3v2 size.
        {"short_id3.mp3", Join({Id3v2({0, 0, 7, 127}, 20), bytes_t(plain.begin(), plain.begin() + 100)})},
        {"tag_only.mp3", Id3v1()},
        {"tag_and_little.mp3", Join({bytes_t{0xFF, 0xFD}, Id3v1()})},
        {"noise.mp3", bytes_t(3000, 0x55)},
        // More than 1024 bytes of junk: the decoder does not search its own way to the frames.
        {"long_junk.mp3", Join({bytes_t(1500, 0x11), plain})},
    };
    for (const auto& [name, bytes] : cases)
    {
        const std::string path = Write(name, bytes);
        try
        {
            mp3_stream_c file(path.c_str(), 0);
            ADD_FAILURE() << name;
        }
        catch (const file_error_c& _error)
        {
            EXPECT_NE(std::string(_error.what()).find("Could not open audio MPEG!"), std::string::npos)
                << name;
        }
    }
}

TEST_F(mp3_test_c, LengthSeekAndDump)
{
    const std::string path = Write("dump.mp3", plain);
    mp3_stream_c file(path.c_str(), 0);
    const double seconds = static_cast<double>(plain_pcm.size() - 4608) / (44100.0 * 4.0);
    EXPECT_NEAR(file.GetLength(), seconds, 0.001);
    EXPECT_EQ(file.GetMemoryBytes(), plain.size());

    EXPECT_TRUE(file.Seek(1.0f));
    bytes_t out(4000);
    ASSERT_EQ(file.Read(out.data(), 4000), 4000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain_pcm.begin() + 44100 * 4));

    std::ostringstream length;
    length << file.GetLength();
    std::ostringstream dump;
    file.Dump(dump);
    EXPECT_EQ(dump.str(), "File \"" + path + "\"\nLoop Start: 0 s\nTime: " + length.str() +
                              " s\nChannels: 2\nFrequency: 44100\nBits: 16\nSize: " +
                              std::to_string(plain.size() / 1024) + " KB\n");
}

TEST_F(mp3_test_c, DeviceIndependentStream)
{
    const std::string path = Write("stream.mp3", plain);
    audio_c audio(0);
    std::unique_ptr<sample_c> sample(audio.CreateMp3Stream(path.c_str(), 1.0f, 16, looping));
    ASSERT_NE(dynamic_cast<mp3_stream_c*>(sample.get()), nullptr);
    EXPECT_FALSE(sample->IsPlaying());
    EXPECT_FALSE(sample->Play());
    EXPECT_TRUE(sample->IsPlaying());
    EXPECT_FALSE(sample->Stop());
    EXPECT_FALSE(sample->IsPlaying());
    // Looping: the end goes on from the loop start.
    ASSERT_TRUE(sample->SetLoopStart(0.5f));
    bytes_t out(plain_pcm.size() + 10000);
    ASSERT_EQ(sample->Read(out.data(), static_cast<std::uint32_t>(out.size())), out.size());
    EXPECT_TRUE(std::equal(plain_pcm.begin(), plain_pcm.end(), out.begin()));
    EXPECT_TRUE(std::equal(out.begin() + static_cast<long>(plain_pcm.size()), out.end(),
                           plain_pcm.begin() + 22050 * 4));
    std::unique_ptr<sample_c> clone(sample->Clone());
    bytes_t head(1000);
    ASSERT_EQ(clone->Read(head.data(), 1000), 1000u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), plain_pcm.begin()));
}

TEST_F(mp3_test_c, DirectSoundStreamThroughTheMixerLoopsFromItsLoopStart)
{
    const std::string path = Write("dsound.mp3", plain);
    auto device = audio_test::MakeDevice(8);
    std::unique_ptr<sample_c> sample(device->CreateMp3Stream(path.c_str(), 1.0f, 128, looping));
    auto* stream = dynamic_cast<dsound_mp3_stream_c*>(sample.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetBlockBytes(), 1376);
    EXPECT_EQ(stream->GetMemoryBytes(), plain.size() + 12 * 128);
    std::ostringstream length;
    length << stream->GetLength();
    std::ostringstream dump;
    stream->Dump(dump);
    EXPECT_EQ(dump.str(), "DIRECTSOUND MP3 STREAM\nLooping\nFile \"" + path + "\"\nLoop Start: 0 s\nTime: " +
                              length.str() + " s\nChannels: 2\nFrequency: 44100\nBits: 16\nSize: " +
                              std::to_string(plain.size() / 1024) +
                              " KB\nBuffer Size: 172 KB\nBlocks: 128\n");

    const float loop_start = 1.25f;
    ASSERT_TRUE(stream->SetLoopStart(loop_start));
    ASSERT_TRUE(stream->Play());
    const std::vector<std::int16_t> pcm = audio_test::ToSamples16(plain_pcm);
    const std::uint32_t frames = static_cast<std::uint32_t>(stream->GetBlockBytes() / 4);
    const int blocks = static_cast<int>((pcm.size() / 2 + 2 * 44100) / frames) + 1;
    const std::vector<std::int16_t> out = audio_test::Pump(*device, *stream, blocks);
    const std::size_t loop = static_cast<std::size_t>(std::trunc(loop_start * 44100.0));
    const std::size_t first_difference =
        audio_test::FirstDifference(out, audio_test::Looped(pcm, loop, out.size()));
    EXPECT_EQ(first_difference, out.size()) << "first difference at frame " << first_difference / 2;
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_EQ(stream->GetEndBlock(), -1);
}
} // namespace
