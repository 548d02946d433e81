// Fixtures of the MPEG audio tests: source sounds made by sox, encoded by lame, twolame or our
// Layer I writer, decoded by our decoder and by the reference decoders (mpg123, ffmpeg).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/byte_stream.h"
#include "audio/mpeg_audio_decoder.h"
#include "audio/tests/audio_test_support.h"

namespace mpeg_test
{
using audio_test::bytes_t;

// Fails the calling test when a tool is missing: the accuracy fixtures need every one of them.
inline void RequireTools(std::initializer_list<const char*> _tools)
{
    for (const char* tool : _tools)
    {
        ASSERT_TRUE(audio_test::HasTool(tool))
            << "\"" << tool << "\" is not installed; build.sh installs it with the test packages";
    }
}

// A 16-bit WAV of _seconds of sound from sox: _effect is sox's synth list and any effects after.
inline std::string MakeWave(const temp_dir_c& _dir, const std::string& _name, unsigned _rate,
                            unsigned _channels, double _seconds,
                            const std::string& _synth = "sine 200-2000 sine 300-900 vol 0.5")
{
    const std::string path = _dir.File(_name + ".wav");
    const std::string command = "sox -R -r " + std::to_string(_rate) + " -c " + std::to_string(_channels) +
                                " -n -b 16 '" + path + "' synth " + std::to_string(_seconds) + " " + _synth;
    EXPECT_TRUE(audio_test::RunTool(command)) << command;
    return path;
}

// The 16-bit samples of a WAV that MakeWave wrote: sox writes the canonical 44-byte header for
// 16-bit PCM.
inline std::vector<std::int16_t> WaveSamples(const std::string& _wave)
{
    const bytes_t bytes = audio_test::ReadFile(_wave);
    EXPECT_GT(bytes.size(), 44u) << _wave;
    if (bytes.size() <= 44)
    {
        return {};
    }
    return audio_test::ToSamples16(bytes_t(bytes.begin() + 44, bytes.end()));
}

inline std::string Encode(const std::string& _command, const std::string& _out)
{
    EXPECT_TRUE(audio_test::RunTool(_command)) << _command;
    return _out;
}

// Where the frames of a stream start, for a stream whose frames follow one another from its first
// byte, walked by the lengths their headers give.
inline std::vector<std::size_t> FramePositions(const bytes_t& _bytes)
{
    static const int rates[4] = {44100, 48000, 32000, 0};
    static const int bitrates[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    std::vector<std::size_t> positions;
    std::size_t at = 0;
    while (at + 4 <= _bytes.size() && _bytes[at] == 0xFF && (_bytes[at + 1] & 0xE0) == 0xE0)
    {
        const int version_field = (_bytes[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = 3 - ((_bytes[at + 1] >> 1) & 3);   // 0 Layer I .. 2 Layer III
        const int shift = version_field == 3 ? 0 : (version_field == 2 ? 1 : 2);
        const int rate = rates[(_bytes[at + 2] >> 2) & 3] >> shift;
        const int bitrate = bitrates[shift == 0 ? 0 : 1][layer][_bytes[at + 2] >> 4] * 1000;
        const int padding = (_bytes[at + 2] >> 1) & 1;
        if (rate == 0 || bitrate == 0)
        {
            break;
        }
        std::size_t length = 0;
        if (layer == 0)
        {
            length = static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
        }
        else
        {
            const int slots = layer == 2 && shift != 0 ? 72 : 144;
            length = static_cast<std::size_t>(slots * bitrate / rate + padding);
        }
        positions.push_back(at);
        at += length;
    }
    return positions;
}

inline std::size_t CountFrames(const bytes_t& _bytes)
{
    return FramePositions(_bytes).size();
}

// 32-bit float little-endian samples scaled to a full scale of 32768.
inline std::vector<float> FloatsOf(const bytes_t& _bytes, float _scale)
{
    std::vector<float> out(_bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        std::memcpy(&out[i], _bytes.data() + 4 * i, 4);
        out[i] *= _scale;
    }
    return out;
}

// mpg123's float output, without its gapless trimming.
inline std::vector<float> Mpg123Float(const std::string& _file)
{
    const std::string raw = _file + ".mpg123.f32";
    const std::string command = "mpg123 -q --no-gapless -e f32 -O '" + raw + "' '" + _file + "'";
    EXPECT_TRUE(audio_test::RunTool(command)) << command;
    return FloatsOf(audio_test::ReadFile(raw), 32768.0f);
}

// ffmpeg's float decoder output.
inline std::vector<float> FfmpegFloat(const std::string& _file)
{
    const std::string raw = _file + ".ffmpeg.f32";
    const std::string command =
        "ffmpeg -v error -y -i '" + _file + "' -f f32le -acodec pcm_f32le '" + raw + "'";
    EXPECT_TRUE(audio_test::RunTool(command)) << command;
    return FloatsOf(audio_test::ReadFile(raw), 32768.0f);
}

// Everything our decoder gives for a whole file, read in pieces of _piece bytes.
struct decoded_c
{
    std::int32_t result = -1;
    std::int32_t rate = 0;
    std::int32_t stereo = 0;
    std::int32_t unit_bytes = 0;
    bytes_t pcm;
};

inline decoded_c DecodeBytes(const bytes_t& _file, bool _sixteen_bit, int _downsample = 0, int _channels = 0,
                             std::int32_t _piece = 65536)
{
    decoded_c out;
    memory_stream_c stream;
    stream.Open(const_cast<std::uint8_t*>(_file.data()), static_cast<std::int32_t>(_file.size()), 0);
    mpeg_audio_decoder_c decoder;
    out.result = decoder.Open(&stream, &out.rate, &out.stereo, _sixteen_bit ? 1 : 0, _downsample, _channels);
    if (out.result != 0)
    {
        return out;
    }
    out.unit_bytes = decoder.GetUnitBytes();
    bytes_t piece(static_cast<std::size_t>(_piece));
    for (;;)
    {
        const std::int32_t got = decoder.ReadBytes(piece.data(), _piece);
        out.pcm.insert(out.pcm.end(), piece.begin(), piece.begin() + std::max(got, 0));
        if (got < _piece)
        {
            break;
        }
    }
    return out;
}

inline std::vector<float> OurFloat(const std::string& _file)
{
    decoded_c decoded = DecodeBytes(audio_test::ReadFile(_file), false);
    EXPECT_EQ(decoded.result, 0) << _file;
    return FloatsOf(decoded.pcm, 1.0f);
}

// Limits of a comparison, as fractions of full scale.
struct accuracy_c
{
    double rms;   // the RMS difference stays below this
    double worst; // no sample differs by more than this
};

// The "full accuracy" of decoder compliance testing: RMS below 2^-15 / sqrt(12), no sample off by
// more than 2^-14. Our output stands about 2^-22 of full scale RMS from mpg123's.
inline const accuracy_c full_accuracy = {1.0 / 32768.0 / std::sqrt(12.0), 1.0 / 16384.0};

// ffmpeg's Layer I and II output itself differs from mpg123's by about 0.4 / 32768 of full scale
// RMS (its fixed-point synthesis), so against it the RMS may reach 2^-16; its Layer III output is
// held to full accuracy.
inline const accuracy_c ffmpeg_layer12_accuracy = {1.0 / 65536.0, 1.0 / 16384.0};

// Our float output against a reference decoder's. The reference may start whole units later
// (ffmpeg leaves out the first Layer II frame of some streams, and its first unit after that
// lacks the filterbank history); the best of those alignments is taken.
inline void ExpectAccurate(const std::vector<float>& _ours, const std::vector<float>& _reference,
                           std::size_t _unit_values, const std::string& _what,
                           const accuracy_c& _limits = full_accuracy)
{
    ASSERT_FALSE(_reference.empty()) << _what;
    double best_rms = 1.0e30;
    double best_worst = 0.0;
    std::size_t best_at = 0;
    std::size_t best_skip = 0;
    double energy = 0.0;
    for (std::size_t skip = 0; skip <= 2 * _unit_values; skip += _unit_values)
    {
        if (_ours.size() < _reference.size() + skip)
        {
            break;
        }
        double sum = 0.0;
        double worst = 0.0;
        std::size_t worst_at = 0;
        energy = 0.0;
        for (std::size_t i = skip == 0 ? 0 : _unit_values; i < _reference.size(); ++i)
        {
            const double difference = static_cast<double>(_ours[i + skip]) - _reference[i];
            sum += difference * difference;
            energy += static_cast<double>(_reference[i]) * _reference[i];
            if (std::fabs(difference) > worst)
            {
                worst = std::fabs(difference);
                worst_at = i;
            }
        }
        const double rms = std::sqrt(sum / static_cast<double>(_reference.size()));
        if (rms < best_rms)
        {
            best_rms = rms;
            best_worst = worst;
            best_at = worst_at;
            best_skip = skip / _unit_values;
        }
    }
    const double full_scale = 32768.0;
    EXPECT_LT(best_rms, full_scale * _limits.rms) << _what << ", units skipped " << best_skip;
    EXPECT_LE(best_worst, full_scale * _limits.worst) << _what << " at sample " << best_at;
    // Silence on both sides would pass any comparison.
    EXPECT_GT(std::sqrt(energy / static_cast<double>(_reference.size())), 100.0) << _what;
}
} // namespace mpeg_test
