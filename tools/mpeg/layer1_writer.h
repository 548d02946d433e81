// A small MPEG-1 Layer I encoder for test fixtures: a polyphase analysis filterbank, a greedy bit
// allocation by scale factor and uniform quantisation. It aims at valid streams with the sound
// recognisable, not at quality.
#pragma once

#include <cstdint>
#include <vector>

struct layer1_options_c
{
    int rate = 44100;       // 44100, 48000 or 32000
    int channels = 2;       // 1 or 2
    int bitrate = 384;      // kbit/s, one of the Layer I bitrates
    int mode = 0;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int mode_extension = 0; // joint stereo: shared subbands from 4 x this + 4
    bool crc = false;
};

// Encodes interleaved 16-bit PCM (frames x channels values) into Layer I frames; the last frame is
// completed with silence.
std::vector<std::uint8_t> EncodeLayer1(const std::vector<std::int16_t>& _pcm,
                                       const layer1_options_c& _options);

// One frame's quantised content: allocation fields (sample width less one, 0 for none), scale
// factor indices and sample codes by [channel][slot][subband]. Above the joint stereo bound the
// first channel's allocation and codes serve both.
struct layer1_frame_c
{
    int allocation[2][32] = {};
    int scale[2][32] = {};
    std::uint32_t codes[2][12][32] = {};
};

// Appends one frame, padded by a slot when _padded, to _out.
void WriteLayer1Frame(std::vector<std::uint8_t>& _out, const layer1_frame_c& _frame,
                      const layer1_options_c& _options, bool _padded);
