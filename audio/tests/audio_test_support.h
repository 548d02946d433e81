// Fixtures of the audio tests: a temporary directory, a small RIFF WAVE writer, the outside
// tools (sox, oggenc, oggdec) and a sound device over the mixer's manual output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "audio/dsound_stream.h"
#include "platform/testing/dsound_test.h"
#include "tools/testing/temp_dir.h"

namespace audio_test
{
using bytes_t = std::vector<std::uint8_t>;

inline void PutU16(bytes_t& _out, unsigned _value)
{
    _out.push_back(static_cast<std::uint8_t>(_value & 0xFF));
    _out.push_back(static_cast<std::uint8_t>((_value >> 8) & 0xFF));
}

inline void PutU32(bytes_t& _out, std::uint32_t _value)
{
    PutU16(_out, _value & 0xFFFF);
    PutU16(_out, _value >> 16);
}

// One chunk: id, size (the body's unless given), body, pad byte after an odd body.
inline bytes_t Chunk(const char* _id, const bytes_t& _body, std::int64_t _size = -1)
{
    bytes_t out(_id, _id + 4);
    PutU32(out, _size >= 0 ? static_cast<std::uint32_t>(_size) : static_cast<std::uint32_t>(_body.size()));
    out.insert(out.end(), _body.begin(), _body.end());
    if (_body.size() % 2 == 1)
    {
        out.push_back(0);
    }
    return out;
}

// A "fmt " body of 16 bytes (or cut to _bytes).
inline bytes_t FormatBody(unsigned _tag, unsigned _channels, std::uint32_t _rate, unsigned _bits,
                          std::size_t _bytes = 16)
{
    bytes_t out;
    unsigned align = _channels * _bits / 8;
    PutU16(out, _tag);
    PutU16(out, _channels);
    PutU32(out, _rate);
    PutU32(out, _rate * align);
    PutU16(out, align);
    PutU16(out, _bits);
    out.resize(_bytes, 0);
    return out;
}

// "RIFF", the body size (computed unless given), "WAVE", the chunks.
inline bytes_t Riff(const std::vector<bytes_t>& _chunks, std::int64_t _size = -1)
{
    bytes_t body;
    for (const bytes_t& chunk : _chunks)
    {
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    bytes_t out = {'R', 'I', 'F', 'F'};
    PutU32(out, _size >= 0 ? static_cast<std::uint32_t>(_size) : static_cast<std::uint32_t>(body.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline bytes_t Wave(unsigned _channels, std::uint32_t _rate, unsigned _bits, const bytes_t& _pcm)
{
    return Riff({Chunk("fmt ", FormatBody(1, _channels, _rate, _bits)), Chunk("data", _pcm)});
}

inline bytes_t Samples16(const std::vector<std::int16_t>& _values)
{
    bytes_t out;
    for (std::int16_t value : _values)
    {
        PutU16(out, static_cast<std::uint16_t>(value));
    }
    return out;
}

inline std::vector<std::int16_t> ToSamples16(const bytes_t& _bytes)
{
    std::vector<std::int16_t> out(_bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        out[i] = static_cast<std::int16_t>(_bytes[2 * i] | _bytes[2 * i + 1] << 8);
    }
    return out;
}

inline void WriteFile(const std::string& _path, const bytes_t& _bytes)
{
    std::ofstream out(_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
}

inline bytes_t ReadFile(const std::string& _path)
{
    std::ifstream in(_path, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool RunTool(const std::string& _command)
{
    return std::system((_command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HasTool(const char* _tool)
{
    return RunTool(std::string("command -v ") + _tool);
}

// Two tone sweeps (one per channel) encoded by oggenc.
inline bool MakeOgg(const std::string& _path, unsigned _channels, unsigned _rate, double _seconds)
{
    std::string wav = _path + ".wav";
    // Rate and channels given for the synthesiser itself, so that sox does not resample.
    return RunTool("sox -r " + std::to_string(_rate) + " -c " + std::to_string(_channels) + " -n -b 16 '" +
                   wav + "' synth " + std::to_string(_seconds) + " sine 200-2000 sine 300-900 vol 0.5") &&
           RunTool("oggenc -Q -o '" + _path + "' '" + wav + "'");
}

// oggdec's raw 16-bit little-endian signed PCM of a file.
inline bytes_t Oggdec(const std::string& _ogg)
{
    std::string raw = _ogg + ".raw";
    if (!RunTool("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + _ogg + "'"))
    {
        return {};
    }
    return ReadFile(raw);
}

// A sound device over the mixer's manual output, recording into an optional recorder and holding
// its mix at an optional hold.
inline std::unique_ptr<dsound_audio_c> MakeDevice(std::uint32_t _flags = 8,
                                                  dsound_test::recorder_c* _recorder = nullptr,
                                                  dsound_test::mix_hold_c* _hold = nullptr)
{
    dsound_test::SetManualOutput(true);
    dsound_test::SetRecorder(_recorder);
    dsound_test::SetMixHold(_hold);
    auto uninstall = []
    {
        dsound_test::SetMixHold(nullptr);
        dsound_test::SetRecorder(nullptr);
        dsound_test::SetManualOutput(false);
    };
    std::unique_ptr<dsound_audio_c> device;
    try
    {
        device = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, _flags);
    }
    catch (...)
    {
        uninstall();
        throw;
    }
    uninstall();
    return device;
}

inline std::vector<std::int16_t> Render(dsound_audio_c& _device, std::uint32_t _frames)
{
    std::vector<std::int16_t> out(_frames * 2);
    dsound_test::RenderFrames(_device.GetDirectSound(), _frames, out.data());
    return out;
}
// Plays a stream on the manual clock one block at a time, refilling after each block as the worker
// would, and gives the mixed output; _stopped_after, when given and still negative, takes the
// block after which the stream had stopped itself.
inline std::vector<std::int16_t> Pump(dsound_audio_c& _device, dsound_stream_c& _stream, int _blocks,
                                      int* _stopped_after = nullptr)
{
    std::vector<std::int16_t> out;
    const auto frames = static_cast<std::uint32_t>(_stream.GetBlockBytes() / 4);
    for (int i = 0; i < _blocks; ++i)
    {
        std::vector<std::int16_t> block = Render(_device, frames);
        out.insert(out.end(), block.begin(), block.end());
        _stream.Update();
        if (_stopped_after != nullptr && *_stopped_after < 0 && !_stream.IsPlaying())
        {
            *_stopped_after = i;
        }
    }
    return out;
}

// A looping stream's stereo PCM: all of it, then its part from _loop_start_frame on again and
// again, cut to _values values.
inline std::vector<std::int16_t> Looped(const std::vector<std::int16_t>& _pcm, std::size_t _loop_start_frame,
                                        std::size_t _values)
{
    std::vector<std::int16_t> expected = _pcm;
    while (expected.size() < _values)
    {
        expected.insert(expected.end(), _pcm.begin() + static_cast<long>(2 * _loop_start_frame), _pcm.end());
    }
    expected.resize(_values);
    return expected;
}

// Index of the first value where the two differ (the size when they do not).
inline std::size_t FirstDifference(const std::vector<std::int16_t>& _out,
                                   const std::vector<std::int16_t>& _expected)
{
    std::size_t first = 0;
    while (first < _out.size() && first < _expected.size() && _out[first] == _expected[first])
    {
        ++first;
    }
    return first;
}
} // namespace audio_test
