/*
 * Makes new samples and reports the device flags together with the wave cache. Wave samples are
 * built over the cache that audio_c itself is, while MP3 and Ogg streams get just the file name
 * and flags, so the buffer length and block count are ignored here.
 */
#include "audio/audio.h"

#include <cmath>
#include <ostream>

#include "audio/mp3.h"
#include "audio/ogg.h"

audio_c::audio_c(std::uint32_t _flags) : wave_cache_c((_flags & flag_keep_in_memory) != 0), flags(_flags) {}

audio_c::~audio_c() = default;

sample_c* audio_c::CreateSource(const char* _file_name, float, std::uint32_t _flags)
{
    return new wave_sample_c(*this, _file_name, _flags);
}

sample_c* audio_c::CreateMp3Stream(const char* _file_name, float, int, std::uint32_t _flags)
{
    return new mp3_stream_c(_file_name, _flags);
}

sample_c* audio_c::CreateOggStream(const char* _file_name, float, int, std::uint32_t _flags)
{
    return new ogg_stream_c(_file_name, _flags);
}

void audio_c::Dump(std::ostream& _stream) const
{
    WriteFlagLines(_stream, flags,
                   {{flag_volume, "Control: Volume\n"},
                    {flag_3d, "Control: 3D\n"},
                    {flag_environment, "Control: Environment\n"}});
    _stream << "\n";
    DumpCache(_stream);
}

wave_sample_c::wave_sample_c(wave_cache_c& _cache, const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), static_sample_c(_cache, _file_name, _flags)
{
}

bool wave_sample_c::Play()
{
    playing = true;
    return false;
}

bool wave_sample_c::Stop()
{
    playing = false;
    return false;
}

// The range is checked while the value is still a float, because casting one that does not fit a
// long is undefined. -12.345 gives -1234; the negated first test also sends NaN to _low.
long DecibelsToHundredths(float _decibels, long _low, long _high)
{
    float hundredths = std::trunc(_decibels * 100.0f);
    if (!(hundredths >= static_cast<float>(_low)))
    {
        return _low;
    }
    if (hundredths > static_cast<float>(_high))
    {
        return _high;
    }
    return static_cast<long>(hundredths);
}
