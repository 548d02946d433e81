/*
 * Checks the Ogg Vorbis stream sample against oggdec: the suite encodes one stereo and one mono
 * sound, decodes both with oggdec, and keeps that PCM as the reference that later reads must match
 * byte for byte. The files and their PCM are static, made once and shared by the tests, which put
 * their own files beside them in the same temporary directory. The tests cover plain reads, seeks,
 * loops, cloning, the text dump, and files that are foreign, cut or damaged. Without the tools the
 * reference PCM stays empty and the tests are skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <tuple>

#include "audio/audio.h"
#include "audio/ogg.h"
#include "audio/tests/audio_test_support.h"

namespace
{
using namespace audio_test;

class ogg_test_c : public ::testing::Test
{
protected:
    // Runs once before the first test. On a missing tool or a failed encode it returns with the
    // PCM vectors empty, which SetUp takes as the sign to skip.
    static void SetUpTestSuite()
    {
        dir = new temp_dir_c("tovrane_audio");
        if (!HasTool("oggenc") || !HasTool("oggdec") || !HasTool("sox"))
        {
            return;
        }
        stereo = dir->File("stereo.ogg");
        mono = dir->File("mono.ogg");
        if (MakeOgg(stereo, 2, 44100, 2.5) && MakeOgg(mono, 1, 22050, 1.2))
        {
            stereo_pcm = Oggdec(stereo);
            mono_pcm = Oggdec(mono);
        }
    }

    static void TearDownTestSuite()
    {
        // The directory is held by a raw static pointer, so it has to be deleted here; nothing
        // else releases it.
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        if (stereo_pcm.empty() || mono_pcm.empty())
        {
            GTEST_SKIP() << "oggenc, oggdec or sox is missing";
        }
    }

    // Reads in requests of at most 4000 bytes until a read gives 0 or _limit bytes are in. A
    // looping stream may never give 0, so there the limit is what ends the loop. The result is
    // trimmed to the bytes really read.
    static bytes_t ReadAll(sample_c& _sample, std::size_t _limit)
    {
        bytes_t out(_limit);
        std::uint32_t done = 0;
        while (done < _limit)
        {
            std::uint32_t got = _sample.Read(out.data() + done, std::min<std::uint32_t>(4000, _limit - done));
            if (got == 0)
            {
                break;
            }
            done += got;
        }
        out.resize(done);
        return out;
    }

    static temp_dir_c* dir;
    static std::string stereo;
    static std::string mono;
    static bytes_t stereo_pcm;
    static bytes_t mono_pcm;
};

temp_dir_c* ogg_test_c::dir = nullptr;
std::string ogg_test_c::stereo;
std::string ogg_test_c::mono;
bytes_t ogg_test_c::stereo_pcm;
bytes_t ogg_test_c::mono_pcm;

TEST_F(ogg_test_c, DecodesTheSamePcmAsOggdec)
{
    for (const auto& [path, pcm, channels, rate] :
         {std::tuple{stereo, stereo_pcm, 2, 44100}, std::tuple{mono, mono_pcm, 1, 22050}})
    {
        ogg_stream_c stream(path.c_str(), 0);
        EXPECT_EQ(stream.GetChannels(), channels);
        EXPECT_EQ(stream.GetFrequency(), rate);
        EXPECT_EQ(stream.GetBits(), 16);
        // The length comes from the end of the file, which the seek callback must reach.
        EXPECT_NEAR(stream.GetLength() * rate, static_cast<double>(pcm.size()) / (2 * channels), 1.0);
        // The limit lies 10000 bytes above the expected size, so a decoder that gives too much
        // shows up in the size check instead of being cut off to a match.
        bytes_t decoded = ReadAll(stream, pcm.size() + 10000);
        EXPECT_EQ(decoded.size(), pcm.size());
        EXPECT_TRUE(decoded == pcm) << path;
        bytes_t more(100);
        EXPECT_EQ(stream.Read(more.data(), 100), 0u);
    }
}

TEST_F(ogg_test_c, SeekDecodesFromTheStartToTheTarget)
{
    ogg_stream_c stream(stereo.c_str(), 0);
    bytes_t first(1000);
    ASSERT_EQ(stream.Read(first.data(), 1000), 1000u);
    ASSERT_TRUE(stream.Seek(0.0f));
    bytes_t again(1000);
    ASSERT_EQ(stream.Read(again.data(), 1000), 1000u);
    EXPECT_EQ(first, again);

    ASSERT_TRUE(stream.Seek(1.25f));
    bytes_t later(4000);
    ASSERT_EQ(stream.Read(later.data(), 4000), 4000u);
    // The cast to whole frames comes before the factor 4 (two channels of 16 bits), so the offset
    // always falls on a frame boundary: 44100 * 1.25 = 55125 frames, byte 220500.
    const std::size_t offset = static_cast<std::size_t>(44100 * 1.25f) * 4;
    EXPECT_TRUE(std::equal(later.begin(), later.end(), stereo_pcm.begin() + static_cast<long>(offset)));

    EXPECT_FALSE(stream.Seek(3.0f));
    // Far past the end (as a loop start of 1e30 s asks) the seek fails too, and the stream reads
    // on from wherever a later seek puts it.
    for (float far : {1.0e30f, 3.0e38f, std::numeric_limits<float>::infinity()})
    {
        // Multiplied by the rate, 1e30 s is beyond any 64-bit sample count, and 3e38 s already
        // overflows a float, so a range check made after a conversion to integer would come too
        // late.
        EXPECT_FALSE(stream.Seek(far)) << far;
    }
    ASSERT_TRUE(stream.Seek(1.25f));
    ASSERT_EQ(stream.Read(later.data(), 4000), 4000u);
    EXPECT_TRUE(std::equal(later.begin(), later.end(), stereo_pcm.begin() + static_cast<long>(offset)));
}

TEST_F(ogg_test_c, LoopingReadGoesOnFromTheLoopStart)
{
    ogg_stream_c stream(stereo.c_str(), 0x100);
    // A negative loop start is accepted but stored as 0.
    EXPECT_TRUE(stream.SetLoopStart(-3.0f));
    EXPECT_EQ(stream.GetLoopStart(), 0.0f);
    ASSERT_TRUE(stream.SetLoopStart(1.5f));
    const std::size_t loop = static_cast<std::size_t>(44100 * 1.5f) * 4;
    // Long enough for the whole sound, two full passes from the loop start and 1000 bytes of a
    // third. With 441000 bytes of PCM and the loop at byte 264600 that is 441000 + 2 * 176400 +
    // 1000 = 794800.
    const std::size_t total = stereo_pcm.size() + 2 * (stereo_pcm.size() - loop) + 1000;
    bytes_t out(total);
    // One request across the end is filled whole.
    ASSERT_EQ(stream.Read(out.data(), static_cast<std::uint32_t>(total)), total);
    bytes_t expected = stereo_pcm;
    // Appends whole loop passes until there is enough, then the resize cuts the last one to the
    // requested length.
    while (expected.size() < total)
    {
        expected.insert(expected.end(), stereo_pcm.begin() + static_cast<long>(loop), stereo_pcm.end());
    }
    expected.resize(total);
    EXPECT_TRUE(out == expected);
}

// A stream whose decoder gives nothing after a successful seek: a looping read must end.
class empty_after_seek_c : public stream_sample_c
{
public:
    // sample_c is a virtual base, so this most derived class has to construct it itself, with the
    // same looping flag that stream_sample_c gets.
    explicit empty_after_seek_c(const char* _file_name)
        : sample_c(0x100), stream_sample_c(_file_name, 0x100), left(10)
    {
    }
    sample_c* Clone() const override { return nullptr; }
    // Gives 10 bytes in all, then 0 for good: Seek reports success but does not refill left. A
    // looping read that trusted the seek result alone would never return.
    std::uint32_t ReadPcm(void* _buffer, std::uint32_t _bytes) override
    {
        std::uint32_t count = std::min(left, _bytes);
        std::memset(_buffer, 1, count);
        left -= count;
        return count;
    }
    bool Update() override { return false; }
    std::uint32_t GetMemoryBytes() const override { return 0; }
    bool Seek(float) override { return true; }
    bool Play() override { return false; }
    bool Stop() override { return false; }
    bool IsPlaying() const override { return false; }
    int GetChannels() const override { return 1; }
    int GetFrequency() const override { return 8000; }
    int GetBits() const override { return 8; }
    double GetLength() const override { return 0.0; }

private:
    std::uint32_t left;
};

TEST_F(ogg_test_c, LoopingReadStopsWhenTheDecoderGivesNothingAfterASeek)
{
    empty_after_seek_c stream(stereo.c_str());
    bytes_t out(100);
    EXPECT_EQ(stream.Read(out.data(), 100), 10u);
}

TEST_F(ogg_test_c, NonLoopingReadEndsShortThenGivesNothing)
{
    ogg_stream_c stream(mono.c_str(), 0);
    bytes_t out(mono_pcm.size() + 100);
    EXPECT_EQ(stream.Read(out.data(), static_cast<std::uint32_t>(out.size())), mono_pcm.size());
    EXPECT_EQ(stream.Read(out.data(), 100), 0u);
    // The memory count is the size of the encoded file, not of the decoded PCM.
    EXPECT_EQ(stream.GetMemoryBytes(), ReadFile(mono).size());
}

TEST_F(ogg_test_c, DumpAndDeviceIndependentPlayState)
{
    audio_c audio(0);
    std::unique_ptr<sample_c> stream(audio.CreateOggStream(mono.c_str(), 1.0f, 16, 0x100));
    // Play returns false here, yet the stream counts as playing until Stop; the dump below relies
    // on that state.
    EXPECT_FALSE(stream->Play());
    EXPECT_TRUE(stream->IsPlaying());
    // The length goes through a stream with default formatting, so that its digits come out as
    // they do in the dump.
    std::ostringstream length;
    length << stream->GetLength();
    std::ostringstream dump;
    stream->Dump(dump);
    EXPECT_EQ(dump.str(), "Looping\nPlaying\nFile \"" + mono + "\"\nLoop Start: 0 s\nTime: " + length.str() +
                              " s\nChannels: 1\nFrequency: 22050\nBits: 16\nSize: " +
                              std::to_string(ReadFile(mono).size() / 1024) + " KB\n");
    EXPECT_FALSE(stream->Stop());
    EXPECT_FALSE(stream->IsPlaying());
    std::unique_ptr<sample_c> clone(stream->Clone());
    bytes_t out(1000);
    EXPECT_EQ(clone->Read(out.data(), 1000), 1000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), mono_pcm.begin()));
}

TEST_F(ogg_test_c, OtherFilesAreNoOggBitstream)
{
    // The name ends in .ogg but the content is a WAV, so the refusal has to come from the bytes
    // and not from the extension.
    std::string wav = dir->File("not.ogg");
    WriteFile(wav, Wave(1, 8000, 8, bytes_t(100, 0x80)));
    try
    {
        ogg_stream_c stream(wav.c_str(), 0);
        ADD_FAILURE();
    }
    catch (const file_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "File is not an OGG bitstream!");
    }
    WriteFile(wav, {});
    EXPECT_THROW(ogg_stream_c(wav.c_str(), 0), file_error_c);
}

// Cut or damaged files end in an open error or an early end of the PCM, never in a crash.
TEST_F(ogg_test_c, DamagedFilesFailOrEndEarly)
{
    const bytes_t whole = ReadFile(mono);
    std::string path = dir->File("damaged.ogg");
    std::vector<std::size_t> cuts;
    // Cuts every 7 bytes through the first 300, where the headers begin, then about 40 coarser
    // ones over the rest. The second loop runs only for files above 300 bytes, so its step is at
    // least 7 and never 0.
    for (std::size_t length = 0; length < 300 && length < whole.size(); length += 7)
    {
        cuts.push_back(length);
    }
    for (std::size_t length = 300; length < whole.size(); length += whole.size() / 40)
    {
        cuts.push_back(length);
    }
    for (std::size_t length : cuts)
    {
        WriteFile(path, bytes_t(whole.begin(), whole.begin() + static_cast<long>(length)));
        try
        {
            ogg_stream_c stream(path.c_str(), 0x100);
            // The stream loops, so a cut that still holds sound is read up to the limit of three
            // lengths.
            bytes_t out = ReadAll(stream, mono_pcm.size() * 3);
            EXPECT_LE(out.size(), mono_pcm.size() * 3);
            // The result does not matter, since the target may lie past the cut; the call only has
            // to return.
            stream.Seek(0.5f);
        }
        catch (const file_error_c&)
        {
        }
    }
    // A fixed seed gives the same damage on each run, and since it carries on from round to round,
    // the rounds differ.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 20; ++round)
    {
        bytes_t damaged = whole;
        for (int flip = 0; flip < 8; ++flip)
        {
            // Unsigned arithmetic wraps, as the generator needs. The remainder picks the byte and
            // the top 8 bits are the mask; a mask of 0 leaves that byte as it was.
            seed = seed * 1664525u + 1013904223u;
            damaged[seed % damaged.size()] ^= static_cast<std::uint8_t>(seed >> 24);
        }
        WriteFile(path, damaged);
        try
        {
            ogg_stream_c stream(path.c_str(), 0);
            bytes_t out = ReadAll(stream, mono_pcm.size() * 2);
            EXPECT_LE(out.size(), mono_pcm.size() * 2);
        }
        catch (const file_error_c&)
        {
        }
    }
}

// A copy cut short anywhere after its headers still opens and plays what it holds, exactly as
// oggdec reads it (nothing, when the cut comes before the first whole page of sound), but says that
// it is cut: its last whole page does not end the stream. A whole file, also with bytes after its
// end that start no page, is not cut.
TEST_F(ogg_test_c, ACutCopyPlaysWhatOggdecReadsAndSaysItIsCut)
{
    const bytes_t whole = ReadFile(stereo);
    std::vector<long> pages;
    // Collects the offset of every "OggS", the mark that begins an Ogg page, so that the cuts
    // below can be placed by page.
    for (std::size_t at = 0; at + 4 <= whole.size(); ++at)
    {
        if (std::memcmp(whole.data() + at, "OggS", 4) == 0)
        {
            pages.push_back(static_cast<long>(at));
        }
    }
    // The identification header, the other two headers, then at least two pages of sound, the
    // last of which ends the stream.
    ASSERT_GE(pages.size(), 4u);
    auto first = [&](long _bytes) { return bytes_t(whole.begin(), whole.begin() + _bytes); };
    bytes_t trailing = whole;
    trailing.insert(trailing.end(), 100, 0);
    // cut is the answer wanted from IsCutShort, sounds tells whether oggdec gets any PCM. They are
    // separate because a copy can be cut and still play.
    struct case_c
    {
        const char* what;
        bytes_t bytes;
        bool cut;
        bool sounds;
    };
    // pages[2] is where sound begins, so a prefix of that length holds the headers alone, and the
    // midpoint to pages[3] leaves the first sound page incomplete. One byte short spoils only the
    // last page.
    const case_c cases[] = {
        {"whole", whole, false, true},
        {"whole with bytes after it", trailing, false, true},
        {"cut after its headers", first(pages[2]), true, false},
        {"cut inside its first page of sound", first((pages[2] + pages[3]) / 2), true, false},
        {"cut before its last page", first(pages.back()), true, true},
        {"cut one byte short", first(static_cast<long>(whole.size()) - 1), true, true},
    };
    const std::string path = dir->File("cut.ogg");
    for (const case_c& test : cases)
    {
        WriteFile(path, test.bytes);
        const bytes_t expected = Oggdec(path);
        // Checks the reference itself against the table, so that two empty results cannot pass for
        // a match where sound is due.
        EXPECT_EQ(!expected.empty(), test.sounds) << test.what;
        ogg_stream_c stream(path.c_str(), 0);
        EXPECT_EQ(stream.IsCutShort(), test.cut) << test.what;
        EXPECT_NEAR(stream.GetLength() * 44100, static_cast<double>(expected.size()) / 4, 1.0) << test.what;
        EXPECT_TRUE(ReadAll(stream, stereo_pcm.size() + 10000) == expected) << test.what;
        std::unique_ptr<sample_c> clone(stream.Clone());
        // A clone must report the same cut state. The cast has to be dynamic because static_cast
        // cannot go down from a virtual base; a wrong type would throw.
        EXPECT_EQ(dynamic_cast<stream_sample_c&>(*clone).IsCutShort(), test.cut) << test.what;
    }
}
} // namespace
