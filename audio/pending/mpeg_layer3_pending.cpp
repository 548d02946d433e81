// Stands in for the Layer III path while it is written on its own branch; the library takes it
// only when audio/mpeg_layer3.cpp does not exist.
#include <cstring>

#include "audio/mpeg_audio_decoder.h"

void mpeg_audio_decoder_c::BuildLayer3Tables() {}

void mpeg_audio_decoder_c::SetupLayer3(std::int32_t _bitrate)
{
    const std::int32_t rate = SampleRate();
    slot_bytes = 1;
    slot_denominator = rate;
    if (_bitrate != 0)
    {
        whole_slots = static_cast<std::int32_t>(144LL * _bitrate / rate);
        slot_numerator = static_cast<std::int32_t>(144LL * _bitrate % rate);
    }
}

void mpeg_audio_decoder_c::DecodeLayer3()
{
    if (version != 0 && bitrate_index != 0)
    {
        FindFrame(false);
    }
    std::memset(subband_samples, 0, sizeof(subband_samples));
}

void mpeg_audio_decoder_c::Reprime(std::int32_t) {}

void mpeg_audio_decoder_c::SetLineGains(const float* _gains)
{
    line_equaliser_on = false;
}
