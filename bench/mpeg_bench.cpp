// MPEG audio decoding.
//
// Whole file: 60 s of 44.1 kHz stereo decoded to 16-bit PCM from memory by our decoder, next to
// libmpg123 and libmad decoding the same bytes in the same process: Layer III at 128 kbit/s joint
// stereo (made by lame) and Layer II at 192 kbit/s (made by twolame). Each round decodes the file
// once with each of the three, back to back, so that the other work on the machine weighs on all
// alike; "ratio_mpg123" and "ratio_mad" are our median time over each library's median.
//
// Seek: a seek to the middle of a 5-minute file (exact, fast seek off) and the read of one unit
// there; "ratio_unit" is that cost over decoding one unit in sequence.
#include <benchmark/benchmark.h>
#include <mad.h>
#include <mpg123.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/byte_stream.h"
#include "audio/mpeg_audio_decoder.h"
#include "tools/testing/temp_dir.h"

namespace
{
using clock_type = std::chrono::steady_clock;
using bytes_t = std::vector<std::uint8_t>;

// The benchmark's files, in a folder of its own that goes with them when the program ends.
std::string TempDirectory()
{
    static const temp_dir_c folder("tovrane_mpeg_bench");
    return folder.Path();
}

// The sox signal of _seconds (two tone sweeps) as a WAV file; empty when sox is missing.
std::string MakeWav(double _seconds)
{
    const std::string base = TempDirectory() + "/music" + std::to_string(static_cast<int>(_seconds));
    const std::string command = "test -f '" + base + ".wav' || sox -R -r 44100 -c 2 -n -b 16 '" + base +
                                ".wav' synth " + std::to_string(_seconds) +
                                " sine 200-2000 sine 300-900 vol 0.5 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? base : std::string();
}

bytes_t ReadWhole(const std::string& _path)
{
    std::ifstream in(_path, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// _seconds of the signal encoded by _encoder ("lame ..." or "twolame ...", given the input and
// output names) into a file of extension _extension; empty when sox or the encoder is missing.
bytes_t Encode(double _seconds, const std::string& _encoder, const char* _extension)
{
    const std::string base = MakeWav(_seconds);
    const std::string output = base + "." + _extension;
    const std::string command = _encoder + " '" + base + ".wav' '" + output + "' >/dev/null 2>&1";
    if (base.empty() || std::system(command.c_str()) != 0)
    {
        return {};
    }
    return ReadWhole(output);
}

bytes_t MakeMp3(double _seconds)
{
    return Encode(_seconds, "lame --quiet -t -b 128", "mp3");
}

// Layer II.
bytes_t MakeMp2(double _seconds)
{
    return Encode(_seconds, "twolame --quiet -b 192", "mp2");
}

const bytes_t& Minute()
{
    static const bytes_t bytes = MakeMp3(60.0);
    return bytes;
}

const bytes_t& Layer2Minute()
{
    static const bytes_t bytes = MakeMp2(60.0);
    return bytes;
}

std::size_t DecodeOurs(const bytes_t& _file, std::vector<std::uint8_t>& _pcm)
{
    memory_stream_c source;
    source.Open(const_cast<std::uint8_t*>(_file.data()), static_cast<std::int32_t>(_file.size()), 0);
    mpeg_audio_decoder_c decoder;
    std::int32_t rate = 0;
    std::int32_t stereo = 0;
    if (decoder.Open(&source, &rate, &stereo, 1, 0, 0) != 0)
    {
        return 0;
    }
    std::size_t total = 0;
    for (;;)
    {
        const std::int32_t got = decoder.ReadBytes(_pcm.data(), static_cast<std::int32_t>(_pcm.size()));
        total += static_cast<std::size_t>(std::max(got, 0));
        if (got < static_cast<std::int32_t>(_pcm.size()))
        {
            return total;
        }
    }
}

std::size_t DecodeMpg123(const bytes_t& _file, std::vector<std::uint8_t>& _pcm)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
    {
        return 0;
    }
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(handle);
    std::size_t total = 0;
    std::size_t done = 0;
    int result = mpg123_decode(handle, _file.data(), _file.size(), _pcm.data(), _pcm.size(), &done);
    total += done;
    while (result != MPG123_ERR && result != MPG123_NEED_MORE)
    {
        result = mpg123_decode(handle, nullptr, 0, _pcm.data(), _pcm.size(), &done);
        total += done;
    }
    mpg123_delete(handle);
    return total;
}

std::int16_t MadToPcm(mad_fixed_t _sample)
{
    // Rounded to 16 bits and clipped.
    _sample += 1L << (MAD_F_FRACBITS - 16);
    _sample = std::clamp<mad_fixed_t>(_sample, -MAD_F_ONE, MAD_F_ONE - 1);
    return static_cast<std::int16_t>(_sample >> (MAD_F_FRACBITS + 1 - 16));
}

std::size_t DecodeMad(const bytes_t& _file, std::vector<std::uint8_t>& _pcm)
{
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, _file.data(), _file.size());
    std::size_t total = 0;
    for (;;)
    {
        if (mad_frame_decode(&frame, &stream) != 0)
        {
            if (MAD_RECOVERABLE(stream.error))
            {
                continue;
            }
            break;
        }
        mad_synth_frame(&synth, &frame);
        auto* out = reinterpret_cast<std::int16_t*>(_pcm.data());
        for (unsigned i = 0; i < synth.pcm.length; ++i)
        {
            out[2 * i] = MadToPcm(synth.pcm.samples[0][i]);
            out[2 * i + 1] = MadToPcm(synth.pcm.samples[synth.pcm.channels > 1 ? 1 : 0][i]);
        }
        total += synth.pcm.length * 4;
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return total;
}

double Median(std::vector<double> _values)
{
    std::nth_element(_values.begin(), _values.begin() + _values.size() / 2, _values.end());
    return _values[_values.size() / 2];
}

template <class DECODE> double Seconds(DECODE _decode, const bytes_t& _file, std::vector<std::uint8_t>& _pcm)
{
    const auto start = clock_type::now();
    benchmark::DoNotOptimize(_decode(_file, _pcm));
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void DecodeAgainstLibraries(benchmark::State& _state, const bytes_t& _file, const char* _missing)
{
    if (_file.empty())
    {
        _state.SkipWithError(_missing);
        return;
    }
    std::vector<std::uint8_t> pcm(1 << 20);
    mpg123_init();
    // One decode each first, so that none pays for its first touch of the code and tables.
    const std::size_t bytes = DecodeOurs(_file, pcm);
    DecodeMpg123(_file, pcm);
    DecodeMad(_file, pcm);
    std::vector<double> ours;
    std::vector<double> mpg123;
    std::vector<double> mad;
    for (auto _ : _state)
    {
        ours.push_back(Seconds(DecodeOurs, _file, pcm));
        mpg123.push_back(Seconds(DecodeMpg123, _file, pcm));
        mad.push_back(Seconds(DecodeMad, _file, pcm));
        _state.SetIterationTime(ours.back());
    }
    const double median = Median(ours);
    _state.counters["ratio_mpg123"] = median / Median(mpg123);
    _state.counters["ratio_mad"] = median / Median(mad);
    _state.counters["mpg123_ms"] = Median(mpg123) * 1000.0;
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * bytes));
}

void BM_DecodeMinuteTo16Bit(benchmark::State& _state)
{
    DecodeAgainstLibraries(_state, Minute(), "sox or lame is missing");
}
BENCHMARK(BM_DecodeMinuteTo16Bit)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_DecodeLayer2MinuteTo16Bit(benchmark::State& _state)
{
    DecodeAgainstLibraries(_state, Layer2Minute(), "sox or twolame is missing");
}
BENCHMARK(BM_DecodeLayer2MinuteTo16Bit)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_SeekToTheMiddleOfFiveMinutes(benchmark::State& _state)
{
    static const bytes_t file = MakeMp3(300.0);
    if (file.empty())
    {
        _state.SkipWithError("sox or lame is missing");
        return;
    }
    memory_stream_c source;
    source.Open(const_cast<std::uint8_t*>(file.data()), static_cast<std::int32_t>(file.size()), 0);
    mpeg_audio_decoder_c decoder;
    if (decoder.Open(&source, nullptr, nullptr, 1, 0, 0) != 0)
    {
        _state.SkipWithError("the file does not open");
        return;
    }
    const std::int32_t unit = decoder.GetUnitBytes();
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(unit));
    // One unit in sequence, for the ratio.
    const auto start_unit = clock_type::now();
    for (int i = 0; i < 100; ++i)
    {
        decoder.ReadBytes(pcm.data(), unit);
    }
    const double per_unit = std::chrono::duration<double>(clock_type::now() - start_unit).count() / 100.0;
    const std::int32_t middle = decoder.GetUnitCount() / 2 * unit;
    double total = 0.0;
    for (auto _ : _state)
    {
        decoder.Seek(0);
        const auto start = clock_type::now();
        decoder.Seek(middle + unit / 2);
        benchmark::DoNotOptimize(decoder.ReadBytes(pcm.data(), unit));
        total += std::chrono::duration<double>(clock_type::now() - start).count();
    }
    _state.counters["ratio_unit"] = total / static_cast<double>(_state.iterations()) / per_unit;
}
BENCHMARK(BM_SeekToTheMiddleOfFiveMinutes)->Unit(benchmark::kMicrosecond);
} // namespace
