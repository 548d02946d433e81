#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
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

// A mono sound of the content as the mixer plays it at 44100 Hz (one at 22050 Hz through linear
// interpolation), times _gain.
std::vector<double> AtOutputRate(const std::string& _path, double _gain)
{
    wave_memory_data_c data(_path.c_str());
    std::vector<std::uint8_t> pcm(data.GetSize());
    data.Read(pcm.data(), data.GetSize());
    std::vector<double> values;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
    {
        values.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8) * _gain);
    }
    if (data.GetFormat()->nSamplesPerSec == 44100)
    {
        return values;
    }
    std::vector<double> doubled;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        doubled.push_back(values[i]);
        doubled.push_back(i + 1 < values.size() ? (values[i] + values[i + 1]) / 2.0 : values[i]);
    }
    return doubled;
}

// The loudest likely moment of a level: the last shell fired (the shot and the reload start
// together), an egg splatting on the screen at some moment of the shot, and close by, straight
// ahead, two chickens clucking, one squawking, the rooster crowing and two chickens scratching.
// The shot, the reload and the splat play at full volume in both channels; a positioned sound
// inside its nearest distance straight ahead plays at 0.7071 in each. Their sum stays below full
// scale, so that the mixer's limiter is left for rarer moments.
TEST_F(content_test_c, TheLoudestLikelyMomentOfALevelStaysBelowFullScale)
{
    ASSERT_FALSE(root.empty());
    const double ahead = std::sqrt(0.5);
    const std::pair<const char*, double> together[] = {
        {"hud/sfx/shotgun.wav", 1.0},           {"hud/sfx/shotgun_reload.wav", 1.0},
        {"sounds/kura_01.wav", ahead},          {"sounds/kura_02.wav", ahead},
        {"sounds/kura_09_odchodzi.wav", ahead}, {"sounds/kogut_pieje.wav", ahead},
        {"sounds/drapanie_01.wav", ahead},      {"sounds/drapanie_01.wav", ahead}};
    std::vector<double> sum(2 * 44100, 0.0);
    auto add = [&](std::vector<double>& _to, const std::vector<double>& _sound, std::size_t _at)
    {
        for (std::size_t i = 0; i < _sound.size() && _at + i < _to.size(); ++i)
        {
            _to[_at + i] += _sound[i];
        }
    };
    for (const auto& [file, gain] : together)
    {
        add(sum, AtOutputRate(File(file), gain), 0);
    }
    double loudest = 0.0;
    for (const char* splat : {"sounds/jajko_trafienie.wav", "sounds/jajko_trafienie2.wav"})
    {
        const std::vector<double> sound = AtOutputRate(File(splat), 1.0);
        // The splat from the shot's start to 0.3 s into it.
        for (std::size_t at = 0; at <= 13230; at += 1102)
        {
            std::vector<double> moment = sum;
            add(moment, sound, at);
            for (double value : moment)
            {
                loudest = std::max(loudest, std::fabs(value));
            }
        }
    }
    EXPECT_LT(loudest, 0.95 * 32768.0);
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
