#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "audio/dsound_stream.h"
#include "audio/tests/audio_test_support.h"

namespace
{
using namespace audio_test;

constexpr std::uint32_t looping = 0x100;
constexpr std::uint32_t worker = 0x10000;
constexpr float music_loop_start = 5.977f;

class stream_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new temp_dir_c("tovrane_audio");
        if (!HasTool("oggenc") || !HasTool("oggdec") || !HasTool("sox"))
        {
            return;
        }
        music = dir->File("music.ogg");
        short_sound = dir->File("short.ogg");
        if (MakeOgg(music, 2, 44100, 6.5) && MakeOgg(short_sound, 2, 44100, 0.3))
        {
            music_pcm = ToSamples16(Oggdec(music));
            short_pcm = ToSamples16(Oggdec(short_sound));
        }
    }

    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        if (music_pcm.empty() || short_pcm.empty())
        {
            GTEST_SKIP() << "oggenc, oggdec or sox is missing";
        }
    }

    static dsound_ogg_stream_c* Stream(sample_c* _sample)
    {
        return dynamic_cast<dsound_ogg_stream_c*>(_sample);
    }

    static temp_dir_c* dir;
    static std::string music;
    static std::string short_sound;
    static std::vector<std::int16_t> music_pcm;
    static std::vector<std::int16_t> short_pcm;
};

temp_dir_c* stream_test_c::dir = nullptr;
std::string stream_test_c::music;
std::string stream_test_c::short_sound;
std::vector<std::int16_t> stream_test_c::music_pcm;
std::vector<std::int16_t> stream_test_c::short_pcm;

TEST_F(stream_test_c, BlocksOfTheMenuMusicBuffer)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> sample(device->CreateOggStream(music.c_str(), 1.0f, 128, worker | looping));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    EXPECT_EQ(stream->GetBlockBytes(), 1376);
    EXPECT_EQ(stream->GetBlocks(), 128);
    EXPECT_EQ(stream->GetBufferBytes(), 176128u);
    EXPECT_EQ(stream->GetWorkerPeriod(), 7u);
    ASSERT_EQ(stream->GetPositions().size(), 128u);
    for (int i = 0; i < 127; ++i)
    {
        EXPECT_EQ(stream->GetPositions()[i].dwOffset, static_cast<DWORD>(1376 * (i + 1)));
    }
    EXPECT_EQ(stream->GetPositions()[126].dwOffset, 174752u);
    EXPECT_EQ(stream->GetPositions()[127].dwOffset, 0u);
    EXPECT_TRUE(stream->HasWorker());
    EXPECT_TRUE(stream->HasLock());
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(stream->GetMemoryBytes(), ReadFile(music).size() + 12 * 128);

    std::ostringstream length;
    length << stream->GetLength();
    std::ostringstream dump;
    stream->Dump(dump);
    EXPECT_EQ(dump.str(), "DIRECTSOUND OGG STREAM\nLooping\nFile \"" + music + "\"\nLoop Start: 0 s\nTime: " +
                              length.str() + " s\nChannels: 2\nFrequency: 44100\nBits: 16\nSize: " +
                              std::to_string(ReadFile(music).size() / 1024) +
                              " KB\nBuffer Size: 172 KB\nBlocks: 128\n");

    // Two streams of one file get two buffers of their own.
    std::unique_ptr<sample_c> second(device->CreateOggStream(music.c_str(), 1.0f, 128, looping));
    EXPECT_EQ(device->GetBufferRecordCount(), 2u);
    EXPECT_FALSE(Stream(second.get())->HasWorker());
    EXPECT_FALSE(Stream(second.get())->HasLock());
    std::unique_ptr<sample_c> clone(sample->Clone());
    EXPECT_EQ(device->GetBufferRecordCount(), 3u);
    EXPECT_TRUE(Stream(clone.get())->HasWorker());
    EXPECT_FALSE(clone->IsPlaying());
}

TEST_F(stream_test_c, ZeroBlocksNoTimeOrAHugeBufferCannotBeMade)
{
    auto device = MakeDevice(8);
    for (auto [seconds, blocks] :
         {std::pair{1.0f, 0}, std::pair{0.0f, 16}, std::pair{1.0f, -4}, std::pair{1e9f, 4}})
    {
        try
        {
            std::unique_ptr<sample_c> sample(device->CreateOggStream(music.c_str(), seconds, blocks, worker));
            ADD_FAILURE() << seconds << " " << blocks;
        }
        catch (const dsound_error_c& _error)
        {
            EXPECT_STREQ(_error.what(), "Could not create sound buffer!");
        }
    }
    EXPECT_EQ(device->GetBufferRecordCount(), 0u);
}

// The PCM leaving the mixer is oggdec's, and after the end it goes on from the loop start.
TEST_F(stream_test_c, MixerOutputEqualsOggdecAndLoopsFromTheLoopStart)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> sample(device->CreateOggStream(music.c_str(), 1.0f, 128, looping));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    ASSERT_TRUE(stream->SetLoopStart(music_loop_start));
    ASSERT_TRUE(stream->Play());
    const std::size_t frames = music_pcm.size() / 2;
    const int blocks = static_cast<int>((frames + 2 * 44100) / 344) + 1;
    std::vector<std::int16_t> out = Pump(*device, *stream, blocks);

    const std::size_t loop = static_cast<std::size_t>(std::trunc(music_loop_start * 44100.0));
    const std::size_t first_difference = FirstDifference(out, Looped(music_pcm, loop, out.size()));
    EXPECT_EQ(first_difference, out.size()) << "first difference at frame " << first_difference / 2;
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_EQ(stream->GetEndBlock(), -1);
}

TEST_F(stream_test_c, ShortStreamStopsItselfOneBufferLater)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> sample(device->CreateOggStream(short_sound.c_str(), 1.0f, 128, 0));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    ASSERT_TRUE(stream->Play());
    int stopped_after = -1;
    std::vector<std::int16_t> out = Pump(*device, *stream, 140, &stopped_after);
    // The first refill decoded nothing into block 0.
    EXPECT_EQ(stream->GetEndBlock(), 0);
    EXPECT_EQ(stopped_after, 128);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(std::equal(short_pcm.begin(), short_pcm.end(), out.begin()));
    for (std::size_t i = short_pcm.size(); i < out.size(); ++i)
    {
        ASSERT_EQ(out[i], 0) << i;
    }
}

// 8 blocks of 551 frames; the data ends 1.5 blocks into the refill of blocks 5 and 6.
TEST_F(stream_test_c, DataEndingInsideATwoBlockRefillEndsAtItsSecondBlock)
{
    const std::string path = dir->File("ends.ogg");
    const std::string wav = path + ".wav";
    ASSERT_TRUE(RunTool("sox -r 44100 -c 2 -n -b 16 '" + wav + "' synth 7989s sine 300 sine 500 vol 0.5") &&
                RunTool("oggenc -Q -o '" + path + "' '" + wav + "'"));
    std::vector<std::int16_t> pcm = ToSamples16(Oggdec(path));
    ASSERT_EQ(pcm.size(), 7989u * 2);

    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> sample(device->CreateOggStream(path.c_str(), 0.1f, 8, 0));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    ASSERT_EQ(stream->GetBlockBytes(), 2204);
    ASSERT_TRUE(stream->Play());
    std::vector<std::int16_t> out = Pump(*device, *stream, 5);
    EXPECT_EQ(stream->GetNextBlock(), 5);
    EXPECT_EQ(stream->GetEndBlock(), -1);
    std::vector<std::int16_t> two = Render(*device, 2 * 551);
    out.insert(out.end(), two.begin(), two.end());
    ASSERT_TRUE(stream->Update());
    EXPECT_EQ(stream->GetEndBlock(), 6);
    EXPECT_EQ(stream->GetNextBlock(), 7);
    int stopped_after = -1;
    std::vector<std::int16_t> rest = Pump(*device, *stream, 10, &stopped_after);
    out.insert(out.end(), rest.begin(), rest.end());
    // Blocks 7, 0, ..., 5 play on; the stream stops when the cursor next finishes block 6.
    EXPECT_EQ(stopped_after, 7);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(pcm.size()), out.end(),
                            [](std::int16_t _v) { return _v == 0; }));
}

TEST_F(stream_test_c, StopThenPlayResumesWhereItStopped)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> sample(device->CreateOggStream(music.c_str(), 1.0f, 128, looping));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    ASSERT_TRUE(stream->Play());
    Pump(*device, *stream, 10);
    ASSERT_TRUE(stream->Stop());
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FALSE(stream->Update());
    std::vector<std::int16_t> silent = Render(*device, 100);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t _v) { return _v == 0; }));
    ASSERT_TRUE(stream->Play());
    std::vector<std::int16_t> out = Pump(*device, *stream, 5);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), music_pcm.begin() + 10 * 344 * 2));
}

TEST_F(stream_test_c, NeverPlayedWorkerEndsCleanly)
{
    auto device = MakeDevice(8);
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<sample_c> sample(device->CreateOggStream(music.c_str(), 1.0f, 128, worker | looping));
        EXPECT_TRUE(Stream(sample.get())->HasWorker());
    }
    EXPECT_EQ(device->GetBufferRecordCount(), 0u);
}

// With real output (SDL's dummy driver) the worker refills on its own.
TEST_F(stream_test_c, WorkerRefillsWhileTheOutputPlays)
{
    dsound_audio_c device(nullptr, 2, 44100, 16, 8);
    std::unique_ptr<sample_c> sample(device.CreateOggStream(music.c_str(), 0.5f, 16, worker | looping | 0x2));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    ASSERT_TRUE(stream->Play());
    for (int i = 0; i < 300 && stream->GetNextBlock() == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(stream->GetNextBlock(), 0);
    ASSERT_TRUE(stream->Stop());
    EXPECT_FALSE(stream->IsPlaying());
    ASSERT_TRUE(stream->Play());
    ASSERT_TRUE(stream->SetVolume(-3.0f));
    ASSERT_TRUE(stream->Seek(1.0f));
    EXPECT_TRUE(stream->IsPlaying());
}

// The output keeps mixing while a playing stream is destroyed: no notification may reach an
// event the stream has already closed. The output is held in the middle of mixing the stream, just
// before it signals the block events its play cursor passed, while the stream is destroyed; it goes
// on as soon as the stream's buffer starts to leave the device. The streams have no worker, whose
// refills would wait for the held mix while the stream waited for the worker.
TEST_F(stream_test_c, DestroyingPlayingStreamsLeavesTheOutputRunning)
{
    for (std::uint32_t flags : {looping, 0u})
    {
        SCOPED_TRACE(flags);
        dsound_test::mix_hold_c hold;
        std::unique_ptr<dsound_audio_c> device = MakeDevice(8, nullptr, &hold);
        std::unique_ptr<sample_c> sample(device->CreateOggStream(short_sound.c_str(), 0.05f, 16, flags));
        ASSERT_TRUE(sample->Play());
        // Far more than a block, so the held pass has events to signal.
        std::thread output([&] { Render(*device, 1024); });
        hold.WaitUntilHeld();
        sample.reset();
        output.join();
        EXPECT_EQ(device->GetBufferRecordCount(), 0u);
        // The output mixes on without the stream.
        const std::uint64_t rendered = dsound_test::RenderedFrames(device->GetDirectSound());
        EXPECT_EQ(Render(*device, 256), std::vector<std::int16_t>(512, 0));
        EXPECT_EQ(dsound_test::RenderedFrames(device->GetDirectSound()), rendered + 256);
    }
}

// A non-looping stream whose worker stops it at its end while the stream is destroyed: the
// teardown and the worker's stop agree on whether the worker must be let go.
TEST_F(stream_test_c, DestroyingAStreamThatEndsItselfEndsItsWorker)
{
    // An MPEG stream opens in a fraction of the time a Vorbis one takes, so the rounds are many.
    ASSERT_TRUE(HasTool("twolame"));
    const std::string wave = dir->File("teardown_tiny.wav");
    const std::string path = dir->File("teardown_tiny.mp2");
    // One frame and the flush unit, 52 ms.
    ASSERT_TRUE(RunTool("sox -r 44100 -c 2 -n -b 16 '" + wave + "' synth 0.01 sine 300 sine 500 vol 0.5") &&
                RunTool("twolame --quiet -b 128 '" + wave + "' '" + path + "'"));
    dsound_audio_c device(nullptr, 2, 44100, 16, 8);
    for (int round = 0; round < 60; ++round)
    {
        std::unique_ptr<sample_c> sample(device.CreateMp3Stream(path.c_str(), 0.02f, 4, worker));
        ASSERT_TRUE(sample->Play());
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + round * 7 % 31));
    }
    EXPECT_EQ(device.GetBufferRecordCount(), 0u);
}

// A block shorter than a millisecond still lets the worker sleep instead of spinning.
TEST_F(stream_test_c, WorkerSleepsAtLeastAMillisecond)
{
    auto device = MakeDevice(8);
    for (auto [seconds, blocks, period] : {std::tuple{1.0f, 128, 7u}, std::tuple{0.05f, 64, 1u},
                                           std::tuple{0.01f, 16, 1u}, std::tuple{0.5f, 16, 31u}})
    {
        std::unique_ptr<sample_c> sample(
            device->CreateOggStream(short_sound.c_str(), seconds, blocks, worker | looping));
        EXPECT_EQ(Stream(sample.get())->GetWorkerPeriod(), period)
            << seconds << " s, " << blocks << " blocks";
    }
}

TEST_F(stream_test_c, WorkerStopsANonLoopingStreamAtItsEnd)
{
    dsound_audio_c device(nullptr, 2, 44100, 16, 8);
    std::unique_ptr<sample_c> sample(device.CreateOggStream(short_sound.c_str(), 0.1f, 8, worker));
    dsound_ogg_stream_c* stream = Stream(sample.get());
    ASSERT_TRUE(stream->Play());
    for (int i = 0; i < 300 && stream->IsPlaying(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FALSE(dynamic_cast<dsound_buffer_c*>(stream)->dsound_buffer_c::IsPlaying());
    // Played again, it goes on from where its buffer stopped and ends again.
    ASSERT_TRUE(stream->Play());
    for (int i = 0; i < 300 && stream->IsPlaying(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(stream->IsPlaying());
}
} // namespace
