// The sound system's two hot paths.
//
// Mixing: 64 playing 3D mono sources (22050 Hz, looping, spread around the listener, so every
// one is resampled, attenuated and panned) mixed into 44100 Hz stereo on the mixer's manual
// clock. Reports nanoseconds per output frame and the share of one core that real time needs.
//
// OGG decoding: a 10-second 44.1 kHz stereo file decoded whole through ogg_decoder_c, next to
// oggdec decoding the same file to nothing; "ratio" is our mean time over oggdec's best of three
// (oggdec's time includes starting the process).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "audio/ogg.h"
#include "platform/testing/dsound_test.h"
#include "tools/testing/temp_dir.h"

namespace
{
using clock_type = std::chrono::steady_clock;

// The benchmark's files, in a folder of its own that goes with them when the program ends.
std::string TempDirectory()
{
    static const temp_dir_c folder("tovrane_audio_bench");
    return folder.Path();
}

void WriteMonoWave(const std::string& _path, std::size_t _frames)
{
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t _v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(_v >> (8 * i)));
    };
    auto put16 = [&](std::uint32_t _v)
    {
        out.push_back(static_cast<std::uint8_t>(_v));
        out.push_back(static_cast<std::uint8_t>(_v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(static_cast<std::uint32_t>(36 + _frames * 2));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(static_cast<std::uint32_t>(_frames * 2));
    for (std::size_t i = 0; i < _frames; ++i)
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000.0 * std::sin(i * 0.05))));
    std::ofstream(_path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

void BM_Mix64ThreeDSources(benchmark::State& _state)
{
    std::string wave = TempDirectory() + "/tone.wav";
    WriteMonoWave(wave, 22050);
    dsound_test::SetManualOutput(true);
    dsound_audio_c device(nullptr, 2, 44100, 16, 8);
    dsound_test::SetManualOutput(false);
    device.SetRolloffFactor(1.0f);
    std::vector<std::unique_ptr<sample_c>> sources;
    for (int i = 0; i < 64; ++i)
    {
        sources.emplace_back(device.CreateSource(wave.c_str(), 0.5f, 0x8 | 0x100));
        float angle = static_cast<float>(i) * 0.7f;
        sources.back()->SetDistances(5.0f, 200.0f);
        sources.back()->SetPosition({20.0f * std::cos(angle), 0.0f, 20.0f * std::sin(angle) + i});
        sources.back()->SetVelocity({1.0f, 0.0f, -2.0f});
        sources.back()->Play();
    }
    device.CommitDeferredSettings();
    constexpr std::uint32_t frames = 1024;
    std::vector<std::int16_t> out(frames * 2);
    double total = 0.0;
    for (auto _ : _state)
    {
        auto start = clock_type::now();
        dsound_test::RenderFrames(device.GetDirectSound(), frames, out.data());
        benchmark::DoNotOptimize(out.data());
        total += std::chrono::duration<double>(clock_type::now() - start).count();
    }
    const double rendered = static_cast<double>(_state.iterations()) * frames;
    _state.counters["ns_per_frame"] = total * 1e9 / rendered;
    // Seconds of one core per second of sound.
    _state.counters["core_share"] = total / (rendered / 44100.0);
    sources.clear();
}
BENCHMARK(BM_Mix64ThreeDSources)->Unit(benchmark::kMicrosecond);

std::string MusicFile()
{
    static std::string path = []
    {
        std::string ogg = TempDirectory() + "/music.ogg";
        std::string wav = TempDirectory() + "/music.wav";
        std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav +
                           "' synth 10 sine 200-2000 sine 300-900 vol 0.5 >/dev/null 2>&1 && oggenc -Q -o '" +
                           ogg + "' '" + wav + "' >/dev/null 2>&1";
        return std::system(make.c_str()) == 0 ? ogg : std::string();
    }();
    return path;
}

double OggdecBaseline(const std::string& _ogg)
{
    static double best = [&]
    {
        double seconds = 1e9;
        std::string command = "oggdec -Q -R -o /dev/null '" + _ogg + "' >/dev/null 2>&1";
        for (int i = 0; i < 3; ++i)
        {
            auto start = clock_type::now();
            if (std::system(command.c_str()) != 0)
                return 0.0;
            seconds = std::min(seconds, std::chrono::duration<double>(clock_type::now() - start).count());
        }
        return seconds;
    }();
    return best;
}

void BM_DecodeOggWhole(benchmark::State& _state)
{
    std::string ogg = MusicFile();
    if (ogg.empty())
    {
        _state.SkipWithError("sox or oggenc is missing");
        return;
    }
    double baseline = OggdecBaseline(ogg);
    ogg_stream_c stream(ogg.c_str(), 0);
    std::vector<std::uint8_t> buffer(65536);
    double total = 0.0;
    for (auto _ : _state)
    {
        auto start = clock_type::now();
        stream.Seek(0.0f);
        while (stream.ReadPcm(buffer.data(), static_cast<std::uint32_t>(buffer.size())) > 0)
        {
        }
        total += std::chrono::duration<double>(clock_type::now() - start).count();
    }
    if (baseline > 0.0)
        _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / baseline;
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) * 441000 * 4);
}
BENCHMARK(BM_DecodeOggWhole)->Unit(benchmark::kMillisecond);
} // namespace
