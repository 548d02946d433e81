// MPEG audio decoder (MPEG-1, MPEG-2 and MPEG-2.5; Layers I, II and III) as a byte stream of
// interleaved PCM: opened on a source stream of MPEG bytes, read, peeked and sought in PCM bytes.
// Every decode step makes one unit of 1152 samples per channel (three Layer I frames, one Layer II
// frame, one MPEG-1 or two MPEG-2 / MPEG-2.5 Layer III frames): the layer decoder fills the
// subband sample buffers, which the polyphase synthesis turns into 16-bit or float PCM.
//
// All state lives inside the object: nothing is allocated after construction. The constant
// tables are global and rebuilt, with the same values, by every Open.
#pragma once

#include <cstdint>

#include "audio/byte_stream.h"

// One subband of the Layer III hybrid filterbank: the 18 lines (overwritten) become 18 output
// samples, with the channel's 18 overlap values of that subband added and renewed. Block types:
// 0 long, 1 start, 2 short (each window's 6 lines at positions w, w + 3, ..., w + 15), 3 stop.
void ImdctSubband(float* _out, float* _lines, float* _overlap, int _block_type);
// The 18-line transform with its window factors folded in; overwrites _lines with the 18 results.
void Imdct36(float* _result, float* _lines);
// The 6-line transform of one short window whose lines stand 3 apart from _lines on.
void Imdct12(float* _result, float* _lines);

// Whether the 4 bytes at _header are a frame header that the decoder opens a stream on: the sync, a
// version, layer, sample rate and bitrate that are not reserved, and not free format.
bool IsMpegFrameHeader(const std::uint8_t* _header);
// The bytes of the frame whose header is at _header, padding included; 0 when it is no header that
// IsMpegFrameHeader takes.
std::int32_t MpegFrameBytes(const std::uint8_t* _header);
// Whether the decoder takes a frame with header _other for one of the stream whose first frame has
// header _first: the same version, layer, sample rate and number of channels (stereo, joint stereo
// and dual channel are all two). The decoder skips every other frame.
bool IsSameMpegStream(const std::uint8_t* _first, const std::uint8_t* _other);

class mpeg_audio_decoder_c : public byte_stream_c
{
public:
    // Control codes answered by the decoder itself.
    static constexpr int control_gain = 4096;
    static constexpr int control_mix = 4097;
    static constexpr int control_subband_gains = 4098;
    static constexpr int control_line_gains = 4099;
    static constexpr int control_set_fast_seek = 4100;
    static constexpr int control_fast_seek = 4101;

    static constexpr int unit_samples = 1152;
    static constexpr int frame_capacity = 16384;
    static constexpr int reservoir_capacity = 4100;

    mpeg_audio_decoder_c() = default;
    ~mpeg_audio_decoder_c() override = default;

    // Binds _source and decodes the first unit. 0, or -1 when no valid stream is found there.
    // _sixteen_bit: signed 16-bit output when not 0, else 32-bit floats (full scale 32768).
    // _downsample: the output rate is the source rate shifted right by it (0..2).
    // _channels: 0 the source's, 1 mono, 2 stereo, -2 stereo with a stereo source mixed down.
    std::int32_t Open(byte_stream_c* _source, std::int32_t* _rate, std::int32_t* _stereo, int _sixteen_bit,
                      int _downsample, int _channels);

    std::int32_t Read(void* _buffer, std::int32_t _bytes) override;
    std::int32_t Peek(void* _buffer, std::int32_t _bytes) override;
    // To a PCM byte position; returns the new position (0 and nothing done without a seekable
    // source).
    std::int32_t Seek(std::int32_t _position) override;
    std::intptr_t Control(int _code, std::intptr_t _value, std::intptr_t _argument) override;

    std::int32_t GetUnitBytes() const { return unit_bytes; }
    std::int32_t GetUnitCount() const { return unit_count; }
    std::int32_t GetUnitCounter() const { return unit_counter; }
    std::int32_t GetUnitPosition() const { return unit_position; }
    std::int32_t GetOutputChannels() const { return output_channels; }
    std::int32_t GetPrerollUnits() const { return preroll_units; }
    // What a LAME tag frame records: encoder delay (-1 without such a tag), padding, and samples per
    // channel of the frames after it, at the source's rate.
    std::int32_t GetEncoderDelay() const { return tag_delay; }
    std::int32_t GetEncoderPadding() const { return tag_padding; }
    std::int64_t GetTaggedSamples() const { return tag_samples; }
    bool IsEqualiserOn() const { return equaliser_on; }
    bool IsLineEqualiserOn() const { return line_equaliser_on; }

private:
    // Layer III side information of one granule and channel.
    struct granule_info_c
    {
        std::int32_t part2_3_start; // bit positions in the reservoir
        std::int32_t part2_3_end;
        std::int32_t big_values; // lines: twice the coded pair count
        std::int32_t global_gain;
        std::int32_t scalefac_compress;
        std::int32_t intensity_scale; // 0 or 1: MPEG-2 right channel of intensity stereo; else 2
        std::int32_t block_type;
        std::int32_t mixed_block;
        std::int32_t table_select[3];
        std::int32_t subblock_gain[3]; // times 4
        std::int32_t region1_start;    // lines, clamped to big_values
        std::int32_t region2_start;
        std::int32_t count1_end; // 576
        std::int32_t preflag;
        std::int32_t scalefac_scale;
        std::int32_t count1_table; // 32 or 33
        std::int32_t scfsi[4];
    };

    struct side_info_c
    {
        std::int32_t main_data_begin;
        granule_info_c granules[2][2]; // [granule][channel]
    };

    // Scale factors of one channel: long-block bands, then short-block bands by window.
    // At the low sample rates a band's largest value ((1 << slen) - 1) is its limit: as an
    // intensity position of the right channel it codes no intensity.
    struct scale_factors_c
    {
        std::uint8_t long_bands[22];
        std::uint8_t short_bands[13][3];
        std::uint8_t long_limits[22];
        std::uint8_t short_limits[13];
    };

    // Bit reader over the current bit source (frame buffer or reservoir), most significant first.
    std::uint32_t GetBit();
    std::uint32_t GetBits(int _count);
    // _bytes whole bytes from the byte holding the bit position; the position moves past them.
    void CopyBytes(std::uint8_t* _destination, std::int32_t _bytes);
    void UseFrameBuffer();
    void UseReservoir();

    void Refill();
    bool SyncSearch();
    int FindFrame(bool _first);
    std::int32_t ProbeStream();
    int DecodeToPcm(std::uint8_t* _out);
    // Frame bytes of the current header (with padding).
    std::int32_t FrameBytes() const;
    std::int32_t SampleRate() const;
    std::int32_t Bitrate() const; // bit/s of the current header
    std::int64_t UnitOffset(std::int32_t _unit) const;

    static void BuildLayer12Tables();
    void SetupLayer1(std::int32_t _bitrate);
    void SetupLayer2(std::int32_t _bitrate);
    void SetupLayer3(std::int32_t _bitrate);
    void DecodeLayer1();
    void DecodeLayer2();
    void DecodeLayer3();
    // Moves the frame read position to the frame end computed from the header.
    void SkipToFrameEnd(std::int32_t _frame_start, std::int32_t _frame_bits);

    // Layer III.
    static void BuildLayer3Tables();
    void BuildReorderTables();
    // With a record: reads the side information and moves the frame's main data into the
    // reservoir. Without one: skips the side information and fills the reservoir only.
    void ReadSideInfo(side_info_c* _info);
    void Reprime(std::int32_t _missing);
    void SetLineGains(const float* _gains);
    void ReadScaleFactors(const granule_info_c& _info, int _channel, int _granule);
    // Decodes the granule's lines into granule_lines[_channel] (already requantised to |x|^(4/3)
    // with sign, in reorder-table order); returns the end of the nonzero part.
    std::int32_t DecodeHuffman(const granule_info_c& _info, int _channel);
    void Requantise(const granule_info_c& _info, int _channel);
    void StereoProcess(const granule_info_c& _right_info, std::int32_t _right_nonzero_end);
    void Antialias(const granule_info_c& _info, int _channel);
    void HybridSynthesis(const granule_info_c& _info, int _channel, int _granule_slot);
    // At the end of the stream: the overlap of both channels becomes the output of the remaining
    // granules of the unit, from granule slot _first_granule on.
    void FlushOverlap(int _first_granule);

    // Output stage.
    void ResetSynthesis();
    void InitSynthesis();
    void Synthesize(std::uint8_t* _out, const float* _left, const float* _right);
    // Mixing, gain and equaliser over one slot's subband values of both channels.
    void ShapeSubbands(float* _left, float* _right, int _bands, bool _stereo_source) const;
    // _count samples as 16-bit PCM or floats.
    void WriteSamples(std::uint8_t* _out, const float* _values, int _count) const;
    void SetSubbandGains(const float* _gains);
    void SetMix(const float* _values);

    // Bit reader.
    const std::uint8_t* bit_source = nullptr;
    std::int32_t* bit_position = nullptr;
    std::int32_t bit_source_bytes = 0; // bytes that the bit reader may load from

    byte_stream_c* source = nullptr;
    std::uint8_t frame_buffer[frame_capacity + 4] = {};
    std::int32_t capacity = frame_capacity;
    std::int32_t refill_threshold = 2048;
    std::int32_t fill = 0;
    std::int32_t read_position = 0;

    // Current header.
    std::int32_t layer = 0;
    bool crc_present = false;
    std::int32_t bitrate_index = 0;
    std::int32_t sample_rate_index = 0;
    std::int32_t padding = 0;
    std::int32_t mode = 0;
    std::int32_t mode_extension = 0;
    std::int32_t version = 0;
    std::int32_t header_position = 0; // bit index of the current frame's header in the buffer

    bool opening = false;
    std::int32_t reference_layer = 0;
    std::int32_t reference_sample_rate_index = 0;
    std::int32_t reference_version = 0;
    std::int32_t reference_mode = 0;
    bool not_seekable = false;
    // Bytes of the source before the first frame of sound (an encoder's tag frame).
    std::int32_t data_start = 0;
    // From a LAME tag frame: the encoder delay and padding and the samples of all frames after the
    // tag frame (per channel); a delay of -1 when the stream has no such tag.
    std::int32_t tag_delay = -1;
    std::int32_t tag_padding = 0;
    std::int64_t tag_samples = 0;
    std::int32_t probe_bitrate = 0;

    // Unit size in the source.
    std::int32_t slot_bytes = 1;
    std::int32_t whole_slots = 0;
    std::int32_t slot_numerator = 0;
    std::int32_t slot_denominator = 1;
    std::int32_t preroll_units = 0;
    bool fast_seek = false;

    std::uint8_t unit_pcm[unit_samples * 2 * 4] = {};
    std::int32_t unit_counter = 0;
    // The unit buffer holds unit (unit counter - 1), the one a seek inside it may reuse.
    bool unit_pcm_current = false;
    std::int32_t unit_position = 0;
    std::int32_t unit_count = 0;
    std::int32_t unit_bytes = 0;
    bool at_end = false;

    // Subband samples: 36 time slots of 32 subband values per channel.
    float subband_samples[2][unit_samples] = {};

    // Synthesis.
    std::int32_t ring_index = 0;
    float history[2][16][64] = {};
    bool downmix = false;
    bool duplicate = false;
    std::int32_t output_channels = 0;
    std::int32_t downsample_shift = 0;
    bool mix_on = false;
    std::int32_t source_channels = 2;
    std::int32_t synthesised_channels = 2;
    std::int32_t bytes_per_sample = 2;
    float mix[9] = {};
    float subband_gains[32] = {};
    bool equaliser_on = false;
    float gain = 1.0f;

    // Layers I and II.
    std::uint8_t allocation[2][32] = {};
    float scale_factor[2][32][3] = {};

    // Layer III.
    float line_gains[576] = {};
    bool line_equaliser_on = false;
    float overlap[2][576] = {};
    std::uint8_t reservoir[reservoir_capacity + 4] = {};
    std::int32_t reservoir_fill = 0;
    std::int32_t reservoir_position = 0;
    std::int16_t reorder[3][576] = {};
    scale_factors_c scale_factors[2] = {};
    float granule_lines[2][576] = {};
};
