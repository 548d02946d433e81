/*
 * Checks the wave cache and the part of the audio layer that works without a sound device. Waves
 * are cached by file name; samples made from the same name share one entry and hold a use on it,
 * while the entry itself stays when the uses are gone. Small wave files in a temporary folder have
 * sizes chosen so that lengths, byte totals and dump texts can be worked out by hand. The last
 * tests cover names that are not regular files and the flag lines of a sample's dump.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "audio/audio.h"
#include "audio/tests/audio_test_support.h"
#include "base/path.h"
#include "platform/tests/fifo_support.h"

namespace
{
using namespace audio_test;

class cache_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsValid());
        mono = dir.File("mono.wav");
        // One second of sound: 22050 samples of 2 bytes make 44100 bytes.
        WriteFile(mono, Wave(1, 22050, 16, bytes_t(44100, 0x11)));
        stereo = dir.File("stereo.wav");
        WriteFile(stereo, Wave(2, 44100, 8, bytes_t(3000, 0x80)));
    }

    temp_dir_c dir;
    std::string mono;
    std::string stereo;
};

TEST_F(cache_test_c, EntriesLiveWithTheCacheWhateverTheirUses)
{
    wave_cache_c cache(false);
    // Find only looks up; the file is loaded by Add.
    EXPECT_EQ(cache.Find(mono.c_str()), nullptr);
    wave_data_c* data = cache.Add(mono.c_str());
    EXPECT_EQ(cache.Find(mono.c_str()), data);
    EXPECT_EQ(cache.Find(mono.c_str()), data);
    // Neither Add nor Find counts as a use.
    EXPECT_EQ(cache.GetUses(data), 0u);
    {
        wave_use_c use(cache, data);
        // A copy holds a use of its own, and both are given back at the end of the block.
        wave_use_c copy(use);
        EXPECT_EQ(cache.GetUses(data), 2u);
    }
    EXPECT_EQ(cache.GetUses(data), 0u);
    EXPECT_EQ(cache.Find(mono.c_str()), data);
    cache.Add(stereo.c_str());
    // A cache made with false holds the entries but none of their PCM, so its total stays 0 with
    // two waves in it.
    EXPECT_EQ(cache.TotalBytes(), 0u);
    EXPECT_THROW(cache.Add(dir.File("missing.wav").c_str()), file_error_c);
    // The failed Add left no entry behind.
    EXPECT_EQ(cache.GetEntryCount(), 2u);

    wave_cache_c memory(true);
    memory.Add(mono.c_str());
    memory.Add(stereo.c_str());
    // With the PCM kept, the data sizes add up: 44100 + 3000.
    EXPECT_EQ(memory.TotalBytes(), 47100u);
}

TEST_F(cache_test_c, AnEmptyDataChunkReadsAsNoPcmEitherWay)
{
    const std::string empty = dir.File("empty.wav");
    WriteFile(empty, Wave(1, 22050, 16, bytes_t()));
    for (bool keep_in_memory : {true, false})
    {
        wave_cache_c cache(keep_in_memory);
        wave_data_c* data = cache.Add(empty.c_str());
        EXPECT_EQ(data->GetSize(), 0u);
        std::uint8_t pcm[4] = {1, 2, 3, 4};
        EXPECT_EQ(data->Read(pcm, sizeof(pcm)), 0u);
        // A read of nothing must leave the caller's buffer alone.
        EXPECT_EQ(pcm[0], 1);
    }
}

TEST_F(cache_test_c, StaticSamplesShareOneCachedWave)
{
    // 0x1000 keeps the PCM in memory; 0x2, 0x8 and 0x10 give the three Control lines in the dump
    // below.
    audio_c audio(0x1000 | 0x2 | 0x8 | 0x10);
    std::unique_ptr<sample_c> first(audio.CreateSource(mono.c_str(), 0.5f, 0x2));
    // Made with other flags than the first sample, and still the same cached wave.
    std::unique_ptr<sample_c> second(audio.CreateSource(mono.c_str(), 0.5f, 0x100));
    wave_data_c* data = audio.Find(mono.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(audio.GetUses(data), 2u);
    std::unique_ptr<sample_c> clone(first->Clone());
    EXPECT_EQ(audio.GetUses(data), 3u);
    clone.reset();
    EXPECT_EQ(audio.GetUses(data), 2u);

    EXPECT_EQ(first->GetChannels(), 1);
    EXPECT_EQ(first->GetFrequency(), 22050);
    EXPECT_EQ(first->GetBits(), 16);
    EXPECT_DOUBLE_EQ(first->GetLength(), 1.0);
    bytes_t read(50000, 0);
    EXPECT_EQ(first->Read(read.data(), 50000), 44100u);
    EXPECT_EQ(read[44099], 0x11);
    EXPECT_FALSE(first->Seek(0.0f));
    EXPECT_FALSE(first->Play());
    // Play reports false because nothing can sound, yet the sample remembers that it is playing
    // until Stop.
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_FALSE(first->SetVolume(-3.0f));
    EXPECT_FALSE(first->SetLoopStart(1.0f));

    std::ostringstream sample_dump;
    first->Dump(sample_dump);
    // 44100 / 1024 is 43.07, and the fraction is dropped.
    EXPECT_EQ(sample_dump.str(), "Time: 1 s\nChannels: 1\nFrequency: 22050\nBits: 16\nSize: 43 KB\n");
    EXPECT_FALSE(first->Stop());
    EXPECT_FALSE(first->IsPlaying());

    std::unique_ptr<sample_c> other(audio.CreateSource(stereo.c_str(), 0.0f, 0));
    std::ostringstream dump;
    audio.Dump(dump);
    // The total is rounded down from the sum: 47100 / 1024 gives 45. The mono wave shows 2,
    // matching its two samples still alive after the clone has gone.
    EXPECT_EQ(dump.str(),
              "Control: Volume\nControl: 3D\nControl: Environment\n\nWave Cache: 45 KB, 2 sample(s)\n\"" +
                  mono + "\", 1/22050/16, 43 KB, 2 hit(s)\n\"" + stereo + "\", 2/44100/8, 2 KB, 1 hit(s)\n");
    EXPECT_EQ(audio.GetCacheBytes(), 47100u);
}

TEST_F(cache_test_c, DeviceIndependentDefaultsDoNothing)
{
    audio_c audio(0);
    EXPECT_FALSE(audio.KeepsInMemory());
    EXPECT_FALSE(audio.Compact());
    EXPECT_EQ(audio.GetVolume(), 0.0f);
    EXPECT_FALSE(audio.SetVolume(-1.0f));
    EXPECT_FALSE(audio.SetRolloffFactor(1.0f));
    EXPECT_FALSE(audio.CommitDeferredSettings());
    EXPECT_FALSE(audio.SetEnvironment(3));
    EXPECT_THROW(audio.CreateMp3Stream(dir.File("x.mp3").c_str(), 1.0f, 16, 0), file_error_c);
    std::ostringstream dump;
    audio.Dump(dump);
    // No flags, no Control lines; the blank line before the cache summary stays.
    EXPECT_EQ(dump.str(), "\nWave Cache: 0 KB, 0 sample(s)\n");
}

// A FIFO or a folder where a sound or a stream is expected is refused at once with an error naming
// it (a level loads its creatures' sounds one after another and would never start); a sound that
// failed leaves nothing in the cache, and the FIFO is left as it was.
TEST_F(cache_test_c, NothingButAFileIsLoadedAndNothingWaits)
{
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_TRUE(MakeFifo(fifo));
    const std::string folder = dir.File("folder.ogg");
    std::filesystem::create_directory(folder);
    audio_c audio(0);
    // Three ways to open a file, each tried on the FIFO and on the folder. The functions return a
    // new sample which the caller owns.
    const struct
    {
        const char* what;
        std::function<sample_c*(const char*)> make;
    } makers[] = {
        {"a sound", [&](const char* _name) { return audio.CreateSource(_name, 0.5f, 8); }},
        {"an OGG stream", [&](const char* _name) { return audio.CreateOggStream(_name, 1.0f, 16, 0x100); }},
        {"an MP3 stream", [&](const char* _name) { return audio.CreateMp3Stream(_name, 1.0f, 16, 0x100); }},
    };
    for (const auto& maker : makers)
    {
        for (const std::string& name : {fifo, folder})
        {
            SCOPED_TRACE(std::string(maker.what) + " from " + name);
            // Lives outside the function below, so that the name can be checked after the attempt
            // has ended.
            std::string failed;
            // Opening a FIFO for reading normally blocks until a writer appears, so the attempt
            // runs under a helper that notices the wait.
            EXPECT_TRUE(EndsWithoutWaitingOn(fifo,
                                             [&]
                                             {
                                                 try
                                                 {
                                                     std::unique_ptr<sample_c> sample(
                                                         maker.make(name.c_str()));
                                                     ADD_FAILURE() << "made";
                                                 }
                                                 catch (const file_error_c& _error)
                                                 {
                                                     // Copied, because the error object is gone once the
                                                     // handler ends.
                                                     failed = _error.GetFileName().c_str();
                                                 }
                                             }));
            // The error carries the full path, not the name as it was passed in.
            EXPECT_STREQ(failed.c_str(), MakeFullPath(name.c_str()).c_str());
        }
    }
    EXPECT_EQ(audio.GetEntryCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(sample_dump_test, FlagLinesFollowTheFlags)
{
    temp_dir_c dir;
    std::string path = dir.File("a.wav");
    WriteFile(path, Wave(1, 8000, 8, bytes_t(100, 0x80)));
    audio_c audio(0);
    // The four lowest flag bits give the four Control lines, in the order of the bits.
    std::unique_ptr<sample_c> sample(
        audio.CreateSource(path.c_str(), 0.0f, 0x1 | 0x2 | 0x4 | 0x8 | 0x100 | 0x10000));
    // Called for its effect on the state, which adds the Playing line.
    sample->Play();
    std::ostringstream dump;
    // The qualified name calls the base version, which prints the flags; a normal call would reach
    // the override that prints time, format and size.
    sample->sample_c::Dump(dump);
    EXPECT_EQ(dump.str(),
              "Control: Playback Rate\nControl: Volume\nControl: Pan\nControl: 3D\nLooping\nPlaying\n");
}
} // namespace
