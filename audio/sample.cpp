/*
 * Gives sounds their shared behaviour: looping reads over a decoder, cached waves and text dumps.
 * A stream's Read takes PCM from the derived decoder's ReadPcm and, when looping, goes back
 * through Seek to the start that SetLoopStart stored. A static sound instead hands its reads and
 * size to the wave it holds from the cache.
 */
#include "audio/sample.h"

#include <cmath>
#include <ostream>

#include "base/path.h"

namespace
{
ifs_file_c LoadImage(const char* _file_name)
{
    directory_cache_c directory;
    return ifs_file_c(_file_name);
}
} // namespace

void WriteFlagLines(std::ostream& _stream, std::uint32_t _flags, std::initializer_list<flag_line_c> _lines)
{
    for (const flag_line_c& line : _lines)
    {
        if (_flags & line.bit)
        {
            _stream << line.text;
        }
    }
}

void sample_c::Dump(std::ostream& _stream) const
{
    WriteFlagLines(_stream, flags,
                   {{flag_frequency, "Control: Playback Rate\n"},
                    {flag_volume, "Control: Volume\n"},
                    {flag_pan, "Control: Pan\n"},
                    {flag_3d, "Control: 3D\n"},
                    {flag_looping, "Looping\n"}});
    if (IsPlaying())
    {
        _stream << "Playing\n";
    }
}

// The most derived class constructs the virtual base, so the sample_c initialiser here takes
// effect only when this class is itself the most derived.
stream_sample_c::stream_sample_c(const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), file_name(_file_name), file(LoadImage(_file_name)), loop_start(0.0f)
{
}

// cut_short is not copied: it starts false, and the copy's decoder sets it on opening.
stream_sample_c::stream_sample_c(const stream_sample_c& _stream)
    : sample_c(_stream), file_name(_stream.file_name), file(_stream.file), loop_start(_stream.loop_start)
{
}

std::uint32_t stream_sample_c::Read(void* _buffer, std::uint32_t _bytes)
{
    auto* bytes = static_cast<std::uint8_t*>(_buffer);
    std::uint32_t done = ReadPcm(bytes, _bytes);
    if ((flags & flag_looping) == 0)
    {
        return done;
    }
    while (done < _bytes)
    {
        // With a 10-byte stream looping from 0, a 25-byte request is filled as 10 + 10 + 5. A
        // failed seek, such as to a loop start past the end, leaves a short count.
        if (!Seek(loop_start))
        {
            break;
        }
        std::uint32_t more = ReadPcm(bytes + done, _bytes - done);
        if (more == 0)
        {
            // Nothing after a successful seek: the loop would never fill the request.
            break;
        }
        done += more;
    }
    return done;
}

bool stream_sample_c::SetLoopStart(float _seconds)
{
    // The comparison also turns NaN into 0. No upper limit is applied here.
    loop_start = _seconds >= 0.0f ? _seconds : 0.0f;
    return true;
}

void stream_sample_c::Dump(std::ostream& _stream) const
{
    sample_c::Dump(_stream);
    _stream << "File \"" << file_name << "\"\nLoop Start: " << loop_start << " s\n";
}

void stream_sample_c::DumpDecoded(std::ostream& _stream) const
{
    _stream << "Time: " << GetLength() << " s\nChannels: " << GetChannels()
            << "\nFrequency: " << GetFrequency() << "\nBits: 16\nSize: " << file.GetSize() / 1024 << " KB\n";
}

static_sample_c::static_sample_c(wave_cache_c& _cache, const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), wave(_cache,
                             [&]
                             {
                                 // Add runs only when Find returns null, so a wave already cached
                                 // is not loaded again.
                                 wave_data_c* data = _cache.Find(_file_name);
                                 return data != nullptr ? data : _cache.Add(_file_name);
                             }())
{
}

std::uint32_t static_sample_c::Read(void* _buffer, std::uint32_t _bytes)
{
    return wave.GetData()->Read(_buffer, _bytes);
}

double static_sample_c::GetLength() const
{
    const WAVEFORMATEX& format = GetFormat();
    // The cast makes the whole product floating point, so it cannot overflow an integer. 16 bits x
    // 2 channels x 44100 / 8 gives 176400 bytes per second.
    double bytes_per_second =
        static_cast<double>(format.wBitsPerSample) * format.nChannels * format.nSamplesPerSec / 8.0;
    return bytes_per_second > 0.0 ? static_cast<double>(GetSize()) / bytes_per_second : 0.0;
}

void static_sample_c::Dump(std::ostream& _stream) const
{
    _stream << "Time: " << GetLength() << " s\nChannels: " << GetChannels()
            << "\nFrequency: " << GetFrequency() << "\nBits: " << GetBits() << "\nSize: " << GetSize() / 1024
            << " KB\n";
}
