#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/ogg.h"
#include "audio/wave.h"
#include "tools/content/sounds.h"
#include "tools/testing/temp_dir.h"

namespace
{
class content_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new temp_dir_c("tovrane_content");
        if (dir->IsValid())
        {
            root = dir->File("content");
            MakeSounds(root);
        }
    }

    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static std::string File(const char* _relative)
    {
        return (std::filesystem::path(root) / _relative).string();
    }

    static std::vector<char> Bytes(const std::string& _path)
    {
        std::ifstream in(_path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static temp_dir_c* dir;
    static std::string root;
};

temp_dir_c* content_test_c::dir = nullptr;
std::string content_test_c::root;

TEST_F(content_test_c, EveryWaveIsAudiblePcmAndEveryPositionedOneMono)
{
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(ContentSounds().size(), 26u);
    for (const content_sound_c& sound : ContentSounds())
    {
        std::string path = File(sound.file);
        ifs_file_c file(path.c_str());
        ASSERT_TRUE(IsRiffWave(file)) << sound.file;
        wave_memory_data_c data(path.c_str());
        const WAVEFORMATEX& format = *data.GetFormat();
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM) << sound.file;
        EXPECT_EQ(format.wBitsPerSample, 16) << sound.file;
        if (sound.positioned)
        {
            EXPECT_EQ(format.nChannels, 1) << sound.file;
        }
        std::vector<std::uint8_t> pcm(data.GetSize());
        data.Read(pcm.data(), data.GetSize());
        int loudest = 0;
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
        {
            loudest = std::max(
                loudest, std::abs(static_cast<int>(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8))));
        }
        EXPECT_GT(loudest, 8000) << sound.file;
    }
}

TEST_F(content_test_c, MusicIsStereoAndLoopsCleanlyFromItsLoopStart)
{
    ogg_stream_c music(File(music_file).c_str(), 0);
    EXPECT_EQ(music.GetChannels(), 2);
    EXPECT_EQ(music.GetFrequency(), 44100);
    EXPECT_GT(music.GetLength(), music_loop_start);
    EXPECT_GE(music.GetLength(), 20.0);
    EXPECT_LE(music.GetLength(), 40.0);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(music.GetLength() * 44100 + 44100) * 4);
    std::uint32_t read = music.ReadPcm(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_GT(read, 0u);
    auto sample = [&](std::size_t _frame, int _channel)
    {
        std::size_t at = _frame * 4 + static_cast<std::size_t>(_channel) * 2;
        return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    const std::size_t frames = read / 4;
    const std::size_t loop = static_cast<std::size_t>(std::trunc(music_loop_start * 44100.0));
    // Across the jump from the end back to the loop start the wave moves no more than it does
    // between neighbouring samples elsewhere.
    int largest_step = 0;
    for (std::size_t i = loop; i + 1 < frames; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            largest_step = std::max(largest_step, std::abs(sample(i + 1, c) - sample(i, c)));
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LE(std::abs(sample(loop, c) - sample(frames - 1, c)), largest_step) << c;
    }
}

TEST_F(content_test_c, EveryRunWritesTheSameBytes)
{
    std::string again = dir->File("again");
    MakeSounds(again);
    for (const content_sound_c& sound : ContentSounds())
    {
        EXPECT_EQ(Bytes(File(sound.file)), Bytes((std::filesystem::path(again) / sound.file).string()))
            << sound.file;
    }
    EXPECT_EQ(Bytes(File(music_file)), Bytes((std::filesystem::path(again) / music_file).string()));
}
} // namespace
