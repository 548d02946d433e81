// Layers I and II of the MPEG audio decoder: bit allocation, scale factors, grouping and
// dequantisation into the subband sample buffers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "audio/mpeg_audio_decoder.h"
#include "audio/mpeg_bits.h"

namespace
{
float scale_multipliers[64];
// Indexed by an allocation value k, which stands for codes of k + 1 bits: 2 / (2^(k + 1) - 1), so
// 2/3 for k = 1. Entry 0 is filled but not looked up, since a subband without allocation gets a
// factor of 0.
float layer1_steps[16];

// A Layer II quantisation class.
struct quantisation_class_c
{
    int levels; // when grouped (three values in one code), else 0
    int bits;   // per code
    // Subtracted from a code or digit to centre it on zero: 3 for 3-bit codes, which maps 0..6 to
    // -3..3.
    int offset;
    // 2 divided by the number of levels, which keeps the centred values inside -1..1: seven levels
    // of 2/7 reach from -6/7 to 6/7.
    float step;
};
quantisation_class_c classes[17];

// Class index of each allocation value (index 0 unused) for the kinds of subband rows.
constexpr std::int8_t row_high[16] = {-1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Each row has as many entries as its field has values (16 for 4 bits, 8 for 3, 4 for 2), so a
// value read from the stream cannot index past it. The -1 at index 0 must not reach classes:
// DecodeLayer2 tests the allocation for 0 before each look-up.
constexpr std::int8_t row_middle[16] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16};
constexpr std::int8_t row_low3[8] = {-1, 0, 1, 2, 3, 4, 5, 16};
constexpr std::int8_t row_low2[4] = {-1, 0, 1, 16};
constexpr std::int8_t row_narrow4[16] = {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::int8_t row_narrow3[8] = {-1, 0, 1, 3, 4, 5, 6, 7};
constexpr std::int8_t row_lsf4[16] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr std::int8_t row_lsf2[4] = {-1, 0, 1, 3};

// One allocation table: the subband limit, and per subband the field width and class row.
struct allocation_table_c
{
    int sblimit;
    int bits[32];
    // Null from sblimit upwards, where the field width is 0 too: loops over a table have to stop
    // at the limit.
    const std::int8_t* rows[32];
};

allocation_table_c tables[5];

// The decoder's bit reader kept in registers over a frame: the same reads as its GetBits.
struct frame_bits_c
{
    const std::uint8_t* source;
    std::int32_t bytes;
    // A copy of the decoder's position. Reads made here do not show there until DecodeLayer2
    // stores it back after the last granule, so the two ways of reading must not be mixed in
    // between.
    std::int32_t position;

    std::uint32_t Get(int _count) { return ReadMpegBits(source, bytes, position, _count); }
};

// The three values of a grouped code: its digits in base _levels, least significant first. The
// usual level counts divide by constants.
inline void Ungroup(int _code, int _levels, int _offset, int* _values)
{
    auto split = [&](auto _base)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Code 17 with 3 levels and offset 1 has the digits 2, 2, 1 and gives 1, 1, 0. The
            // remainder also bounds codes past the last valid one: 27 in a 5-bit field yields the
            // digits 0, 0, 0.
            _values[i] = _code % _base - _offset;
            _code /= _base;
        }
    };
    switch (_levels)
    {
    case 3:
        // The constant travels in the argument's type, so each call gets its own instance of the
        // lambda with a fixed divisor.
        split(std::integral_constant<int, 3>());
        break;
    case 5:
        split(std::integral_constant<int, 5>());
        break;
    case 9:
        split(std::integral_constant<int, 9>());
        break;
    default:
        split(_levels);
        break;
    }
}

void FillRows(allocation_table_c& _table, int _first, int _end, int _bits, const std::int8_t* _row)
{
    for (int sb = _first; sb < _end; ++sb)
    {
        _table.bits[sb] = _bits;
        _table.rows[sb] = _row;
    }
}

void BuildAllocationTables()
{
    for (int t = 0; t < 5; ++t)
    {
        tables[t] = allocation_table_c{};
    }
    // High-rate MPEG-1 tables (27 and 30 subbands).
    for (int t = 0; t < 2; ++t)
    {
        tables[t].sblimit = t == 0 ? 27 : 30;
        FillRows(tables[t], 0, 3, 4, row_high);
        FillRows(tables[t], 3, 11, 4, row_middle);
        FillRows(tables[t], 11, 23, 3, row_low3);
        FillRows(tables[t], 23, tables[t].sblimit, 2, row_low2);
    }
    // Low-rate MPEG-1 tables (8 and 12 subbands).
    tables[2].sblimit = 8;
    tables[3].sblimit = 12;
    for (int t = 2; t < 4; ++t)
    {
        FillRows(tables[t], 0, 2, 4, row_narrow4);
        FillRows(tables[t], 2, tables[t].sblimit, 3, row_narrow3);
    }
    // The lower sampling frequencies.
    tables[4].sblimit = 30;
    FillRows(tables[4], 0, 4, 4, row_lsf4);
    FillRows(tables[4], 4, 11, 3, row_narrow3);
    FillRows(tables[4], 11, 30, 2, row_lsf2);
}

void FillLayer12Tables()
{
    for (int i = 0; i < 64; ++i)
    {
        // Three steps halve the multiplier: index 0 gives 2, index 3 gives 1, index 6 gives 0.5. A
        // 6-bit field can also deliver 63, which gets 0 and silences the samples.
        scale_multipliers[i] = i < 63 ? static_cast<float>(std::pow(2.0, 1.0 - i / 3.0)) : 0.0f;
    }
    for (int k = 0; k < 16; ++k)
    {
        layer1_steps[k] = static_cast<float>(2.0 / (std::pow(2.0, k + 1) - 1.0));
    }
    classes[0] = {3, 5, 1, 2.0f / 3.0f};
    classes[1] = {5, 7, 2, 2.0f / 5.0f};
    classes[3] = {9, 10, 4, 2.0f / 9.0f};
    for (int b = 3; b <= 16; ++b)
    {
        // Class 3 is the grouped nine-level one, so the 3-bit class sits at index 2 and the widths
        // 4..16 sit at their own number. For b = 4 the offset is 7 and the step 2/15.
        const int index = b == 3 ? 2 : b;
        classes[index] = {0, b, (1 << (b - 1)) - 1, static_cast<float>(2.0 / ((1 << b) - 1))};
    }
    BuildAllocationTables();
}
} // namespace

void mpeg_audio_decoder_c::BuildLayer12Tables()
{
    // Once for all decoders: a stream's worker may be decoding while another stream opens.
    static std::once_flag once;
    std::call_once(once, FillLayer12Tables);
}

void mpeg_audio_decoder_c::SetupLayer1(std::int32_t _bitrate)
{
    const std::int32_t rate = SampleRate();
    slot_bytes = 4;
    slot_denominator = rate;
    if (_bitrate != 0)
    {
        // A unit is the three frames that DecodeLayer1 takes per call, hence 36 slots per bit rate
        // over sample rate instead of 12. At 384000 bit/s and 44100 Hz that is 313 slots and a
        // remainder of 20700, which over slot_denominator is the fraction of a slot left.
        whole_slots = static_cast<std::int32_t>(36LL * _bitrate / rate);
        slot_numerator = static_cast<std::int32_t>(36LL * _bitrate % rate);
    }
}

void mpeg_audio_decoder_c::SetupLayer2(std::int32_t _bitrate)
{
    const std::int32_t rate = SampleRate();
    slot_bytes = 1;
    slot_denominator = rate;
    if (_bitrate != 0)
    {
        // 128000 bit/s at 44100 Hz gives 417 whole bytes and a remainder of 42300 out of 44100.
        // With a bit rate of 0 the former values stay.
        whole_slots = static_cast<std::int32_t>(144LL * _bitrate / rate);
        slot_numerator = static_cast<std::int32_t>(144LL * _bitrate % rate);
    }
}

void mpeg_audio_decoder_c::DecodeLayer1()
{
    for (int frame = 0; frame < 3; ++frame)
    {
        float* left = subband_samples[0] + 12 * 32 * frame;
        float* right = subband_samples[1] + 12 * 32 * frame;
        // The first frame's header has been found before the call; the other two are looked for
        // here. Once a search leaves bitrate_index at 0, no further one is made and the rest of
        // the unit is silence.
        if (frame > 0 && bitrate_index != 0)
        {
            FindFrame(false);
        }
        if (bitrate_index == 0)
        {
            std::fill(left, left + 12 * 32, 0.0f);
            std::fill(right, right + 12 * 32, 0.0f);
            continue;
        }
        UseFrameBuffer();
        const std::int32_t frame_start = header_position;
        const std::int32_t frame_bits = 8 * FrameBytes();
        const int channels = mode == 3 ? 1 : 2;
        // Subbands from the bound up carry one set of codes for both channels. A mode_extension of
        // 0 puts it at 4, and 3 at 16. Mono has a bound of 0, so it runs wholly through the shared
        // branch.
        const int bound = mode == 1 ? std::min(4 * mode_extension + 4, 32) : (mode == 3 ? 0 : 32);
        for (int sb = 0; sb < 32; ++sb)
        {
            if (sb < bound)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    allocation[ch][sb] = static_cast<std::uint8_t>(GetBits(4));
                }
            }
            else
            {
                // Stored for both channels, because the scale factors that follow are still sent
                // per channel and are read only where the allocation is not 0.
                allocation[0][sb] = allocation[1][sb] = static_cast<std::uint8_t>(GetBits(4));
            }
        }
        for (int sb = 0; sb < 32; ++sb)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const int bits = allocation[ch][sb];
                scale_factor[ch][sb][0] =
                    bits != 0 ? layer1_steps[bits] * scale_multipliers[GetBits(6)] : 0.0f;
            }
        }
        // Mono codes pass through the shared branch, which multiplies them for the right channel
        // too: zero factors make that output silent instead of using factors of an earlier frame.
        if (channels == 1)
        {
            std::memset(scale_factor[1], 0, sizeof(scale_factor[1]));
        }
        for (int slot = 0; slot < 12; ++slot)
        {
            for (int sb = 0; sb < 32; ++sb)
            {
                if (sb < bound)
                {
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const int bits = allocation[ch][sb];
                        float value = 0.0f;
                        if (bits != 0)
                        {
                            const int code = static_cast<int>(GetBits(bits + 1));
                            // With bits = 3 the code has 4 bits, and 0..14 become -7..7 before
                            // scaling.
                            value = static_cast<float>(code - (1 << bits) + 1) * scale_factor[ch][sb][0];
                        }
                        (ch == 0 ? left : right)[32 * slot + sb] = value;
                    }
                    if (channels == 1)
                    {
                        right[32 * slot + sb] = 0.0f;
                    }
                }
                else
                {
                    // The code is in the stream once: reading it per channel would shift
                    // everything behind it.
                    const int bits = allocation[0][sb];
                    float code_value = 0.0f;
                    if (bits != 0)
                    {
                        code_value =
                            static_cast<float>(static_cast<int>(GetBits(bits + 1)) - (1 << bits) + 1);
                    }
                    left[32 * slot + sb] = code_value * scale_factor[0][sb][0];
                    right[32 * slot + sb] = code_value * scale_factor[1][sb][0];
                }
            }
        }
        SkipToFrameEnd(frame_start, frame_bits);
    }
}

void mpeg_audio_decoder_c::DecodeLayer2()
{
    float* left = subband_samples[0];
    float* right = subband_samples[1];
    if (bitrate_index == 0)
    {
        std::fill(left, left + unit_samples, 0.0f);
        std::fill(right, right + unit_samples, 0.0f);
        return;
    }
    UseFrameBuffer();
    // Built after UseFrameBuffer, so that it captures the source and position which that call
    // selects.
    frame_bits_c bits{bit_source, bit_source_bytes, *bit_position};
    const std::int32_t frame_start = header_position;
    const std::int32_t frame_bits = 8 * FrameBytes();
    const int channels = mode == 3 ? 1 : 2;
    int table_index = 4;
    if (version == 0)
    {
        // The table follows from the rate of a single channel. Stereo at 128000 bit/s has 64 and
        // gets 27 subbands, at 192000 it has 96 and gets 30, unless the sample rate is 48000,
        // which stays at 27.
        const int per_channel = Bitrate() / 1000 / channels;
        const int rate = SampleRate();
        if (rate == 48000)
        {
            table_index = per_channel >= 56 ? 0 : 2;
        }
        else if (per_channel >= 96)
        {
            table_index = 1;
        }
        else if (per_channel >= 56)
        {
            table_index = 0;
        }
        else
        {
            table_index = rate == 32000 ? 3 : 2;
        }
    }
    const allocation_table_c& table = tables[table_index];
    const int sblimit = table.sblimit;
    // The limit can lie below the coded bound: with 8 subbands a mode_extension of 3 would give
    // 16, and the minimum keeps it at 8.
    const int bound = mode == 1 ? std::min(4 * mode_extension + 4, sblimit) : (mode == 3 ? 0 : sblimit);
    for (int sb = 0; sb < sblimit; ++sb)
    {
        if (sb < bound)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                allocation[ch][sb] = static_cast<std::uint8_t>(bits.Get(table.bits[sb]));
            }
        }
        else
        {
            allocation[0][sb] = allocation[1][sb] = static_cast<std::uint8_t>(bits.Get(table.bits[sb]));
        }
    }
    // All selections precede the first scale factor in the stream, so they need a pass of their
    // own.
    int selection[2][32] = {};
    for (int sb = 0; sb < sblimit; ++sb)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            if (allocation[ch][sb] != 0)
            {
                selection[ch][sb] = static_cast<int>(bits.Get(2));
            }
        }
    }
    for (int sb = 0; sb < sblimit; ++sb)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float* factors = scale_factor[ch][sb];
            if (allocation[ch][sb] == 0)
            {
                factors[0] = factors[1] = factors[2] = 0.0f;
                continue;
            }
            const float step = classes[table.rows[sb][allocation[ch][sb]]].step;
            int indices[3];
            // The selection says which thirds of the frame share a factor: 0 none, 1 the first
            // two, 2 all three, 3 the last two. It thereby fixes whether 18, 12 or 6 bits are
            // read.
            switch (selection[ch][sb])
            {
            case 0:
                indices[0] = static_cast<int>(bits.Get(6));
                indices[1] = static_cast<int>(bits.Get(6));
                indices[2] = static_cast<int>(bits.Get(6));
                break;
            case 1:
                indices[0] = indices[1] = static_cast<int>(bits.Get(6));
                indices[2] = static_cast<int>(bits.Get(6));
                break;
            case 2:
                indices[0] = indices[1] = indices[2] = static_cast<int>(bits.Get(6));
                break;
            default:
                indices[0] = static_cast<int>(bits.Get(6));
                indices[1] = indices[2] = static_cast<int>(bits.Get(6));
                break;
            }
            for (int part = 0; part < 3; ++part)
            {
                factors[part] = step * scale_multipliers[indices[part]];
            }
        }
    }
    // Needed as in DecodeLayer1: the shared branch below also scales for the right channel.
    if (channels == 1)
    {
        std::memset(scale_factor[1], 0, sizeof(scale_factor[1]));
    }
    // Grouping packs three values into one code, such as three of five levels into 7 bits instead
    // of 9. Otherwise three separate codes follow each other.
    auto read_triple = [&bits](const quantisation_class_c& _class, int* _values)
    {
        if (_class.levels != 0)
        {
            Ungroup(static_cast<int>(bits.Get(_class.bits)), _class.levels, _class.offset, _values);
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                _values[i] = static_cast<int>(bits.Get(_class.bits)) - _class.offset;
            }
        }
    };
    for (int granule = 0; granule < 12; ++granule)
    {
        // Each factor covers four granules of three time slots, so granules 0..3 use part 0 and
        // 8..11 part 2.
        const int part = granule / 4;
        for (int sb = 0; sb < sblimit; ++sb)
        {
            if (sb < bound)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    float* out = ch == 0 ? left : right;
                    int values[3] = {};
                    if (allocation[ch][sb] != 0)
                    {
                        read_triple(classes[table.rows[sb][allocation[ch][sb]]], values);
                    }
                    for (int i = 0; i < 3; ++i)
                    {
                        // Granule 5 with i = 2 is time slot 17, whose 32 subbands start at index
                        // 544.
                        out[32 * (3 * granule + i) + sb] =
                            static_cast<float>(values[i]) * scale_factor[ch][sb][part];
                    }
                }
                if (channels == 1)
                {
                    for (int i = 0; i < 3; ++i)
                    {
                        right[32 * (3 * granule + i) + sb] = 0.0f;
                    }
                }
            }
            else
            {
                int values[3] = {};
                // A subband without allocation takes no bits here, and its zeros are still written
                // over the last unit's samples.
                if (allocation[0][sb] != 0)
                {
                    read_triple(classes[table.rows[sb][allocation[0][sb]]], values);
                }
                for (int i = 0; i < 3; ++i)
                {
                    left[32 * (3 * granule + i) + sb] =
                        static_cast<float>(values[i]) * scale_factor[0][sb][part];
                    right[32 * (3 * granule + i) + sb] =
                        static_cast<float>(values[i]) * scale_factor[1][sb][part];
                }
            }
        }
        // Nothing is coded above the limit, but the buffers outlive the call and would otherwise
        // keep old samples there.
        for (int sb = sblimit; sb < 32; ++sb)
        {
            for (int i = 0; i < 3; ++i)
            {
                left[32 * (3 * granule + i) + sb] = 0.0f;
                right[32 * (3 * granule + i) + sb] = 0.0f;
            }
        }
    }
    *bit_position = bits.position;
    SkipToFrameEnd(frame_start, frame_bits);
}
