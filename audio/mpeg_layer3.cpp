// The Layer III path of the MPEG audio decoder: side information and the main-data reservoir,
// scale factors, Huffman decoding, requantisation, joint stereo, antialias and the hybrid
// filterbank, which leaves 18 time slots of 32 subband samples per granule for the synthesis.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/mpeg_audio_decoder.h"
#include "audio/mpeg_layer3_dsp.h"
#include "audio/mpeg_layer3_tables.h"

namespace
{
// Decodes Layer III units of two granules each. DecodeLayer3 has ReadSideInfo describe a frame and
// append its main data to the reservoir; then ReadScaleFactors, DecodeHuffman and Requantise run
// per channel, StereoProcess works on both channels, and HybridSynthesis writes the subband
// samples. The bit reader is switched between frame buffer and reservoir on the way, and each
// stage relies on the position or the lines that the one before it left. The reservoir, overlap
// and scale factors persist between calls, so SetupLayer3 has to come first and Reprime restores
// them after a jump.
constexpr int granule_lines_count = 576;

// The scale-factor lengths of the high sample rates by scalefac_compress.
constexpr std::uint8_t slen1_table[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
// Both lengths come from the same index: a scalefac_compress of 14 means 4 bits for the lower
// bands and 2 for the upper ones.
constexpr std::uint8_t slen2_table[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// 32 bits from a bit position, most significant first; the top 25 are always whole.
inline std::uint32_t PeekBits32(const std::uint8_t* _source, std::int32_t _position)
{
    // Four bytes are read whatever the position, without a bounds check, so the source must extend
    // three bytes past the one that holds the position. DecodeHuffman keeps to this with its
    // limit.
    const std::uint8_t* p = _source + (_position >> 3);
    const std::uint32_t word = (static_cast<std::uint32_t>(p[0]) << 24) |
                               (static_cast<std::uint32_t>(p[1]) << 16) |
                               (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
    return word << (_position & 7);
}

// 1..25 bits.
inline std::uint32_t TakeBits(const std::uint8_t* _source, std::int32_t& _position, int _count)
{
    // A count of 0 would shift by 32, which is undefined; callers test for it first.
    const std::uint32_t value = PeekBits32(_source, _position) >> (32 - _count);
    _position += _count;
    return value;
}

// The first eight levels of a code tree resolved by one look-up of the next eight bits: the leaf
// that those bits reach and the bits its code takes, or the branch reached after all eight.
struct fast_tree_t
{
    struct step_t
    {
        std::int32_t entry; // the leaf's value, or the tree index of the branch
        std::int32_t length;
        bool leaf;
    };
    step_t steps[256];
};

// A tree entry of 0 or more is a leaf. A negative one is a branch: bit 0 goes on to the next
// entry, bit 1 jumps ahead by the negated value. In the tree {-2, 7, 9} the bit 1 leads to index 2
// and the leaf 9, so all 128 prefixes that start with 1 store leaf 9 and length 1.
void BuildFastTree(fast_tree_t& _fast, const std::int32_t* _tree)
{
    for (std::uint32_t prefix = 0; prefix < 256; ++prefix)
    {
        int index = 0;
        int length = 0;
        while (_tree[index] < 0 && length < 8)
        {
            // Shifting by the length brings the next unread bit of the prefix to bit 7.
            index += ((prefix << length) & 0x80u) != 0 ? -_tree[index] : 1;
            ++length;
        }
        // A walk that stops at eight bits may still have ended on a leaf, so the entry decides and
        // not the length.
        const bool leaf = _tree[index] >= 0;
        _fast.steps[prefix] = {leaf ? _tree[index] : index, length, leaf};
    }
}

// A count1 quadruple with its sign bits, by the quadruple's value (which lines are nonzero) and the
// four bits that follow its code: the four lines, and the sign bits that they take.
struct quad_signs_t
{
    float values[4];
    std::int32_t length;
};

struct fast_trees_t
{
    fast_tree_t pairs[32];
    fast_tree_t quads[2];
    quad_signs_t quad_signs[16][16];
    fast_trees_t()
    {
        for (int t = 0; t < 32; ++t)
        {
            // Tables without a tree get no look-up here. DecodeHuffman tests for the null tree
            // before it touches pairs.
            if (layer3_tables::pair_tables[t].tree != nullptr)
            {
                BuildFastTree(pairs[t], layer3_tables::pair_tables[t].tree);
            }
        }
        for (int t = 0; t < 2; ++t)
        {
            BuildFastTree(quads[t], layer3_tables::quad_trees[t]);
        }
        for (int quad = 0; quad < 16; ++quad)
        {
            for (int signs = 0; signs < 16; ++signs)
            {
                quad_signs_t& entry = quad_signs[quad][signs];
                entry.length = 0;
                for (int k = 0; k < 4; ++k)
                {
                    const bool nonzero = ((quad >> (3 - k)) & 1) != 0;
                    // Sign bits exist for nonzero lines alone, so the length so far selects the
                    // next one. Quadruple 1010 with following bits 0100 gives 1, 0, -1, 0 and
                    // length 2; the other two bits belong to the next code.
                    const bool negative = ((signs << entry.length) & 8) != 0;
                    entry.values[k] = nonzero ? (negative ? -1.0f : 1.0f) : 0.0f;
                    entry.length += nonzero ? 1 : 0;
                }
            }
        }
    }
};

// Built once, on first use, and constant afterwards.
const fast_trees_t& FastTrees()
{
    static const fast_trees_t trees;
    return trees;
}

// Walks a code tree (at most 19 levels deep) and returns its leaf; the first eight levels are
// looked up.
inline int DecodeFastTree(const fast_tree_t& _fast, const std::int32_t* _tree, const std::uint8_t* _source,
                          std::int32_t& _position)
{
    std::uint32_t bits = PeekBits32(_source, _position);
    // The top eight bits may include bits of the next code. The position therefore moves by the
    // stored length and not by eight.
    const fast_tree_t::step_t& step = _fast.steps[bits >> 24];
    _position += step.length;
    if (step.leaf)
    {
        return step.entry;
    }
    int index = step.entry;
    // The walk goes on in the word already fetched: 19 levels fit into its 25 whole bits, so no
    // second fetch is needed.
    bits <<= 8;
    while (_tree[index] < 0)
    {
        index += (bits & 0x80000000u) != 0 ? -_tree[index] : 1;
        bits <<= 1;
        ++_position;
    }
    return _tree[index];
}

// A magnitude with linbits and its sign bit, requantised to |x|^(4/3).
inline float PairValue(int _magnitude, int _linbits, const std::uint8_t* _source, std::int32_t& _position,
                       const float* _pow43)
{
    // Zero has no sign bit; reading one would put all later codes out of step.
    if (_magnitude == 0)
    {
        return 0.0f;
    }
    // 15 is an escape: with 4 linbits that read 9 the magnitude becomes 24. The linbits come
    // before the sign bit.
    if (_magnitude == 15 && _linbits > 0)
    {
        _magnitude += static_cast<int>(TakeBits(_source, _position, _linbits));
    }
    return TakeBits(_source, _position, 1) != 0 ? -_pow43[_magnitude] : _pow43[_magnitude];
}

// _value with its sign bit flipped when _negative (exactly -_value).
inline float Negated(float _value, std::uint32_t _negative)
{
    // _negative has to be 0 or 1, as it is shifted straight into the sign position.
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(_value) ^ (_negative << 31));
}

// The two lines of a pair from a table without linbits, with their sign bits: PairValue for both,
// without a branch on the signs.
inline void ShortPairValues(int _pair, const std::uint8_t* _source, std::int32_t& _position,
                            const float* _pow43, float& _first, float& _second)
{
    const int x = (_pair >> 4) & 15;
    const int y = _pair & 15;
    const std::uint32_t bits = PeekBits32(_source, _position);
    const std::uint32_t x_signed = x != 0 ? 1u : 0u;
    const std::uint32_t y_signed = y != 0 ? 1u : 0u;
    _first = Negated(_pow43[x], (bits >> 31) & x_signed);
    // The second sign bit follows the first if there is one, so the word is shifted by x_signed.
    // For a pair with x = 0 and y = 2 the top bit is already y's sign, and the position moves by
    // 1.
    _second = Negated(_pow43[y], ((bits << x_signed) >> 31) & y_signed);
    _position += static_cast<std::int32_t>(x_signed + y_signed);
}

const layer3_tables::band_table_t& Bands(int _version, int _sample_rate_index)
{
    // Three rates per version: version 1 with rate index 2 is table 5. The clamps keep unexpected
    // header values inside the tables.
    return layer3_tables::band_tables[std::clamp(_version, 0, 2) * 3 + std::clamp(_sample_rate_index, 0, 2)];
}

// Long bands that a mixed block keeps: those below the first short band it codes (band 3).
int MixedLongBands(const layer3_tables::band_table_t& _bands)
{
    int count = 0;
    while (count < 22 && _bands.long_bands[count] < 3 * _bands.short_bands[3])
    {
        ++count;
    }
    return count;
}

// 2^(q / 4).
inline float QuarterPower(int _quarters)
{
    // The low two bits pick the fraction and the arithmetic shift rounds down, so negative
    // exponents work: -5 splits into 3 and -2, that is 2^(3/4) * 2^-2 = 2^(-5/4).
    return std::ldexp(layer3_dsp::Constants().quarter_powers[_quarters & 3], _quarters >> 2);
}

// The subbands up to the last that holds a nonzero line (0 when none does).
int UsedSubbands(const float* _lines)
{
    int last = granule_lines_count - 1;
    while (last >= 0 && _lines[last] == 0.0f)
    {
        --last;
    }
    // A last nonzero line of 40 lies in the third subband: 40 / 18 + 1 = 3.
    return last / 18 + 1;
}
} // namespace

void mpeg_audio_decoder_c::BuildLayer3Tables()
{
    // The result is dropped, as the call itself is what counts. The Huffman look-ups of FastTrees
    // are not touched here; the first DecodeHuffman builds them.
    layer3_dsp::Constants();
}

void mpeg_audio_decoder_c::SetupLayer3(std::int32_t _bitrate)
{
    if (_bitrate != 0)
    {
        const std::int64_t rate = SampleRate();
        // 144 covers a unit: one MPEG-1 frame, or two frames of 72 at the low sample rates.
        const std::int64_t slots = 144 * static_cast<std::int64_t>(_bitrate);
        slot_bytes = 1;
        whole_slots = static_cast<std::int32_t>(slots / rate);
        slot_numerator = static_cast<std::int32_t>(slots % rate);
        slot_denominator = static_cast<std::int32_t>(rate);
        // The reservoir reaches back 511 (MPEG-1) or 255 bytes: enough units to refill it.
        const std::int32_t main_data = std::max(1, whole_slots - 38);
        // 128000 bit/s at 44100 Hz gives 417 bytes, 379 of them main data, and 510 / 379 + 3 = 4
        // units. At 32000 bit/s and 48000 Hz a unit has 58 bytes and 11 units are needed. The
        // maximum with 1 above keeps the divisor positive at tiny rates.
        preroll_units = (version == 0 ? 510 : 254) / main_data + 3;
    }
    // Nothing of a former stream may leak into the first granule, neither through the overlap nor
    // through the reservoir.
    std::memset(overlap, 0, sizeof(overlap));
    reservoir_fill = 0;
    reservoir_position = 0;
    // The tables depend on version and sample_rate_index, so a new setup has to rebuild them.
    BuildReorderTables();
}

void mpeg_audio_decoder_c::BuildReorderTables()
{
    const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
    for (int i = 0; i < granule_lines_count; ++i)
    {
        // Table 0 serves long blocks, 1 pure short and 2 mixed blocks. Starting from the identity
        // leaves the long part of table 2, below short band 3, in its coded order.
        reorder[0][i] = reorder[1][i] = reorder[2][i] = static_cast<std::int16_t>(i);
    }
    // Short blocks are coded window by window within each band; the IMDCT takes the three
    // windows' lines interleaved, line j of window w at w + 3 j of its subband.
    for (int table = 1; table < 3; ++table)
    {
        for (int band = table == 2 ? 3 : 0; band < 13; ++band)
        {
            const int start = 3 * bands.short_bands[band];
            const int width = bands.short_bands[band + 1] - bands.short_bands[band];
            for (int w = 0; w < 3; ++w)
            {
                for (int j = 0; j < width; ++j)
                {
                    reorder[table][start + w * width + j] = static_cast<std::int16_t>(start + w + 3 * j);
                }
            }
        }
    }
}

// Without _info the frame merely feeds the reservoir: its granule fields are skipped and the
// reader stays on the frame buffer. Reprime uses this to refill the reservoir without decoding.
void mpeg_audio_decoder_c::ReadSideInfo(side_info_c* _info)
{
    UseFrameBuffer();
    const bool mpeg1 = version == 0;
    const bool mono = mode == 3;
    const int channels = mono ? 1 : 2;
    const std::int32_t main_data_begin = static_cast<std::int32_t>(GetBits(mpeg1 ? 9 : 8));
    // These bits are read just to pass them. The skip for a null _info counts from here: MPEG-1
    // stereo has 32 bytes, and 256 - 9 - 3 = 244 bits remain.
    GetBits(mpeg1 ? (mono ? 5 : 3) : (mono ? 1 : 2));

    if (_info != nullptr)
    {
        const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
        std::int32_t scfsi[2][4] = {};
        if (mpeg1)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                for (int group = 0; group < 4; ++group)
                {
                    scfsi[ch][group] = static_cast<std::int32_t>(GetBit());
                }
            }
        }
        *_info = side_info_c{};
        _info->main_data_begin = main_data_begin;
        std::int32_t part2_3_position = 0;
        for (int gr = 0; gr < (mpeg1 ? 2 : 1); ++gr)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                granule_info_c& g = _info->granules[gr][ch];
                g.part2_3_start = part2_3_position;
                // The granules' bits lie back to back in the reservoir, so starts and ends are
                // running sums from its first bit: lengths of 1000 and 900 put the second granule
                // at 1000..1900.
                part2_3_position += static_cast<std::int32_t>(GetBits(12));
                g.part2_3_end = part2_3_position;
                // The field counts pairs. Nine bits can give 1022 lines, more than a granule has,
                // so the value is capped at 576.
                g.big_values = std::min(2 * static_cast<std::int32_t>(GetBits(9)), granule_lines_count);
                g.global_gain = static_cast<std::int32_t>(GetBits(8));
                // 2 means that the channel carries no intensity scale of its own. ReadScaleFactors
                // chooses its partition tables by that, and StereoProcess passes the value on.
                g.intensity_scale = 2;
                if (mpeg1)
                {
                    g.scalefac_compress = static_cast<std::int32_t>(GetBits(4));
                }
                else if (ch == 1 && mode == 1 && (mode_extension & 1) != 0)
                {
                    // The same nine bits as in the other case, split into eight for the lengths
                    // and one for the scale.
                    g.scalefac_compress = static_cast<std::int32_t>(GetBits(8));
                    g.intensity_scale = static_cast<std::int32_t>(GetBit());
                }
                else
                {
                    g.scalefac_compress = static_cast<std::int32_t>(GetBits(9));
                }
                // Both branches read 22 bits, so the fields behind them stand at the same place
                // either way.
                if (GetBit() != 0)
                {
                    g.block_type = static_cast<std::int32_t>(GetBits(2));
                    g.mixed_block = static_cast<std::int32_t>(GetBit());
                    g.table_select[0] = static_cast<std::int32_t>(GetBits(5));
                    g.table_select[1] = static_cast<std::int32_t>(GetBits(5));
                    for (std::int32_t& subblock_gain : g.subblock_gain)
                    {
                        // Kept times 4; Requantise doubles it again. A coded 1 thus lowers the
                        // exponent by 8 quarters and divides the window's lines by 4.
                        subblock_gain = 4 * static_cast<std::int32_t>(GetBits(3));
                    }
                    g.region1_start = g.block_type == 2 && g.mixed_block == 0 ? 3 * bands.short_bands[3]
                                                                              : bands.long_bands[8];
                    // There is no third region here: the limit to big_values below makes it empty.
                    g.region2_start = granule_lines_count;
                }
                else
                {
                    for (std::int32_t& table_select : g.table_select)
                    {
                        table_select = static_cast<std::int32_t>(GetBits(5));
                    }
                    // The counts are one less than the number of bands. Counts of 15 and 7 would
                    // ask for band 24 and are cut to 22, the end of the table.
                    const int region0_count = static_cast<int>(GetBits(4));
                    const int region1_count = static_cast<int>(GetBits(3));
                    // Counts past the last band end the region at the end of the granule.
                    g.region1_start = bands.long_bands[std::min(region0_count + 1, 22)];
                    g.region2_start = bands.long_bands[std::min(region0_count + region1_count + 2, 22)];
                }
                // Afterwards the region ends do not decrease and do not pass big_values, which
                // DecodeHuffman's loop over the regions relies on.
                g.region1_start = std::min(g.region1_start, g.big_values);
                g.region2_start = std::min(g.region2_start, g.big_values);
                g.count1_end = granule_lines_count;
                g.preflag =
                    mpeg1 ? static_cast<std::int32_t>(GetBit()) : (g.scalefac_compress >= 500 ? 1 : 0);
                g.scalefac_scale = static_cast<std::int32_t>(GetBit());
                g.count1_table = GetBit() != 0 ? 33 : 32;
                // Short blocks send every scale factor afresh; start and stop blocks, which have long
                // bands, may reuse granule 0's as any long block does (encoders do so).
                for (int group = 0; group < 4; ++group)
                {
                    g.scfsi[group] = g.block_type == 2 ? 0 : scfsi[ch][group];
                }
            }
        }
    }
    else
    {
        *bit_position += mpeg1 ? (mono ? 122 : 244) : (mono ? 63 : 126);
    }

    // This frame's main data follows the side information up to the frame's end; it goes behind
    // the main_data_begin bytes of earlier frames that it reaches back to. Every copy is bounded
    // by the bytes that the frame buffer and the reservoir really hold.
    const std::int64_t frame_length =
        (mpeg1 ? 144 : 72) * static_cast<std::int64_t>(Bitrate()) / SampleRate();
    // 128000 bit/s at 44100 Hz in stereo, without CRC or padding, leaves 417 - 32 - 4 = 381 bytes
    // of main data.
    const std::int32_t side_bytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::int64_t main_bytes = frame_length - (crc_present ? 2 : 0) + padding - side_bytes - 4;
    // fill counts bytes and read_position bits, hence the shift. A frame cut short by the end of
    // the data contributes just what is there.
    const std::int32_t held = std::max(0, fill - (read_position >> 3));
    main_bytes =
        std::clamp<std::int64_t>(main_bytes, 0, std::min(held, reservoir_capacity - main_data_begin));

    // With 500 bytes held and 200 referred to, the last 200 move to the front. With 300 held and
    // 400 referred to, all 300 move to offset 100. Source and target can overlap, so the move
    // below must be a memmove.
    const std::int32_t kept = std::min(reservoir_fill, main_data_begin);
    const std::int32_t stale = main_data_begin - kept;
    // A reservoir short of what the frame refers to keeps its stale bytes in front.
    std::memmove(reservoir + stale, reservoir + reservoir_fill - kept, static_cast<std::size_t>(kept));
    // The new bytes go to main_data_begin even when the reservoir was short, so bit 0 is where the
    // frame's first granule starts and the sums in part2_3_start hold.
    CopyBytes(reservoir + main_data_begin, static_cast<std::int32_t>(main_bytes));
    reservoir_fill = main_data_begin + static_cast<std::int32_t>(main_bytes);
    reservoir_position = 0;
    if (_info != nullptr)
    {
        UseReservoir();
    }
}

// Jumps to the granule's own start, so it does not matter where decoding of the previous one
// stopped. Afterwards the position stands at the first Huffman code, which is where DecodeHuffman
// takes over.
void mpeg_audio_decoder_c::ReadScaleFactors(const granule_info_c& _info, int _channel, int _granule)
{
    *bit_position = _info.part2_3_start;
    scale_factors_c& sf = scale_factors[_channel];
    const bool short_blocks = _info.block_type == 2;
    const bool mixed = short_blocks && _info.mixed_block != 0;
    const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
    const int mixed_long = MixedLongBands(bands);
    // A length of 0 means a factor of 0 and takes no bits.
    auto read = [this](int _bits) { return static_cast<std::uint8_t>(_bits > 0 ? GetBits(_bits) : 0); };

    if (version == 0)
    {
        const int slen1 = slen1_table[_info.scalefac_compress & 15];
        const int slen2 = slen2_table[_info.scalefac_compress & 15];
        if (short_blocks)
        {
            int first_short = 0;
            if (mixed)
            {
                for (int band = 0; band < mixed_long; ++band)
                {
                    sf.long_bands[band] = read(slen1);
                }
                // The long bands read above cover the lines of short bands 0..2.
                first_short = 3;
            }
            for (int band = first_short; band < 12; ++band)
            {
                for (int w = 0; w < 3; ++w)
                {
                    sf.short_bands[band][w] = read(band < 6 ? slen1 : slen2);
                }
            }
            // The last band has no coded factor; clearing it stops Requantise from using one left
            // by an earlier granule.
            sf.short_bands[12][0] = sf.short_bands[12][1] = sf.short_bands[12][2] = 0;
        }
        else
        {
            static constexpr int group_bands[5] = {0, 6, 11, 16, 21};
            for (int group = 0; group < 4; ++group)
            {
                // Reuse works because scale_factors keeps its contents from granule to granule. It
                // must not take effect in granule 0, whose predecessor belongs to another frame.
                if (_granule == 1 && _info.scfsi[group] != 0)
                {
                    continue; // granule 0's factors stand
                }
                for (int band = group_bands[group]; band < group_bands[group + 1]; ++band)
                {
                    sf.long_bands[band] = read(group < 2 ? slen1 : slen2);
                }
            }
            sf.long_bands[21] = 0;
        }
        return;
    }

    // The low sample rates split the factors into up to four partitions of one length each.
    int slen[4] = {};
    int table = 0;
    int compress = _info.scalefac_compress;
    // The right channel of an intensity frame packs its lengths differently: a value of 100 gives
    // 100 / 36 = 2, 28 / 6 = 4 and 100 % 6 = 4 bits. These three cases select partition tables 3
    // to 5.
    if (_info.intensity_scale != 2)
    {
        if (compress < 180)
        {
            slen[0] = compress / 36;
            slen[1] = (compress % 36) / 6;
            slen[2] = compress % 6;
            table = 3;
        }
        else if (compress < 244)
        {
            compress -= 180;
            slen[0] = (compress % 64) >> 4;
            slen[1] = (compress % 16) >> 2;
            slen[2] = compress % 4;
            table = 4;
        }
        else
        {
            compress -= 244;
            slen[0] = compress / 3;
            slen[1] = compress % 3;
            table = 5;
        }
    }
    else if (compress < 400)
    {
        // A value of 250 gives 15 in its upper part, so lengths 3 and 0, and 10 in its lower four
        // bits, so lengths 2 and 2.
        slen[0] = (compress >> 4) / 5;
        slen[1] = (compress >> 4) % 5;
        slen[2] = (compress % 16) >> 2;
        slen[3] = compress % 4;
    }
    else if (compress < 500)
    {
        compress -= 400;
        slen[0] = (compress >> 2) / 5;
        slen[1] = (compress >> 2) % 5;
        slen[2] = compress % 4;
        table = 1;
    }
    else
    {
        compress -= 500;
        slen[0] = compress / 3;
        slen[1] = compress % 3;
        table = 2;
    }
    const int layout = short_blocks ? (mixed ? 2 : 1) : 0;
    const std::uint8_t* counts = layer3_tables::partition_bands[table][layout];
    int index = 0;
    for (int part = 0; part < 4; ++part)
    {
        // The largest value the length can hold, 7 for 3 bits. StereoProcess takes a position
        // equal to it as no intensity; with length 0 both are 0, so such bands have none either.
        const std::uint8_t limit = static_cast<std::uint8_t>((1 << slen[part]) - 1);
        for (int n = 0; n < counts[part]; ++n, ++index)
        {
            const std::uint8_t value = read(slen[part]);
            if (layout == 0 || (layout == 2 && index < 6))
            {
                sf.long_bands[index] = value;
                sf.long_limits[index] = limit;
                continue;
            }
            // In a mixed block the first six factors are long ones. Index 6 is then short index 9,
            // which is band 3, window 0.
            const int short_index = layout == 2 ? index - 6 + 9 : index;
            sf.short_bands[short_index / 3][short_index % 3] = value;
            sf.short_limits[short_index / 3] = limit;
        }
    }
    sf.long_bands[21] = 0;
    // StereoProcess looks up bands 21 and 12 through their lower neighbours, and these limits
    // agree with that.
    sf.long_limits[21] = sf.long_limits[20];
    sf.short_bands[12][0] = sf.short_bands[12][1] = sf.short_bands[12][2] = 0;
    sf.short_limits[12] = sf.short_limits[11];
}

// Returns the line behind the last one decoded, in coded order; lines from there on are zero. The
// codes start where ReadScaleFactors stopped, and each line is stored through the block's reorder
// table.
std::int32_t mpeg_audio_decoder_c::DecodeHuffman(const granule_info_c& _info, int _channel)
{
    float* lines = granule_lines[_channel];
    std::memset(lines, 0, sizeof(granule_lines[_channel]));
    // Maps a coded line to its place, so later stages see the three windows interleaved.
    const std::int16_t* order = _info.block_type == 2 ? reorder[_info.mixed_block != 0 ? 2 : 1] : reorder[0];
    const float* pow43 = layer3_dsp::Constants().pow43;
    const fast_trees_t& fast = FastTrees();
    const std::uint8_t* source = bit_source;
    std::int32_t position = *bit_position;
    // A corrupt granule may code more bits than it holds: decoding stops where a pair could read
    // past the reservoir.
    const std::int32_t limit = 8 * (reservoir_capacity - 8);

    int line = 0;
    const int region_ends[3] = {_info.region1_start, _info.region2_start, _info.big_values};
    for (int region = 0; region < 3; ++region)
    {
        const layer3_tables::huffman_table_t& table =
            layer3_tables::pair_tables[_info.table_select[region] & 31];
        const int end = region_ends[region];
        if (table.tree == nullptr)
        {
            // Such a region takes no bits, and the memset above has already cleared its lines.
            line = std::max(line, end); // no table: the region's lines are zero
            continue;
        }
        const fast_tree_t& fast_tree = fast.pairs[_info.table_select[region] & 31];
        for (; line < end; line += 2)
        {
            // Tested before each pair. The position is stored on this early way out as well, as it
            // has been kept in a local variable.
            if (position > limit)
            {
                *bit_position = position;
                return line;
            }
            const int pair = DecodeFastTree(fast_tree, table.tree, source, position);
            if (table.linbits == 0)
            {
                ShortPairValues(pair, source, position, pow43, lines[order[line]], lines[order[line + 1]]);
                continue;
            }
            // The stream holds the first value's linbits and sign before the second's, so these
            // two calls must stay in this order.
            lines[order[line]] = PairValue(pair >> 4, table.linbits, source, position, pow43);
            lines[order[line + 1]] = PairValue(pair & 15, table.linbits, source, position, pow43);
        }
    }

    const int quad_table = _info.count1_table == 33 ? 1 : 0;
    const std::int32_t* quad_tree = layer3_tables::quad_trees[quad_table];
    const std::int32_t end_bits = std::min(_info.part2_3_end, limit);
    while (line < granule_lines_count && position < end_bits)
    {
        const int quad = DecodeFastTree(fast.quads[quad_table], quad_tree, source, position);
        // Four bits are looked at, but the position moves by the number of nonzero lines in the
        // quadruple, 0 to 4.
        const quad_signs_t& signed_quad = fast.quad_signs[quad & 15][PeekBits32(source, position) >> 28];
        position += signed_quad.length;
        const float* values = signed_quad.values;
        if (position > _info.part2_3_end)
        {
            break; // the quadruple ran past the granule's bits: it is not part of it
        }
        for (int k = 0; k < 4 && line < granule_lines_count; ++k, ++line)
        {
            lines[order[line]] = values[k];
        }
    }
    *bit_position = position;
    return line;
}

// DecodeHuffman has already raised the magnitudes to the power 4/3, so one gain per band, or per
// band and window, remains to be applied.
void mpeg_audio_decoder_c::Requantise(const granule_info_c& _info, int _channel)
{
    float* lines = granule_lines[_channel];
    const scale_factors_c& sf = scale_factors[_channel];
    const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
    // All exponents are in quarters of a power of two, and a global_gain of 210 means a gain of 1.
    // With 214, a factor of 3 and scalefac_scale 0 the exponent is 4 - 6 = -2, a gain of 2^(-1/2).
    const int global = _info.global_gain - 210;
    const int shift = 1 + _info.scalefac_scale;
    const bool short_blocks = _info.block_type == 2;
    const bool mixed = short_blocks && _info.mixed_block != 0;

    // A mixed block counts its long bands by lines, so that they end where short band 3 begins,
    // the band at which the second loop starts for it.
    const int long_count = !short_blocks ? 22 : (mixed ? MixedLongBands(bands) : 0);
    for (int band = 0; band < long_count; ++band)
    {
        const int factor = sf.long_bands[band] + (_info.preflag != 0 ? layer3_tables::pretab[band] : 0);
        const float gain = QuarterPower(global - (factor << shift));
        for (int i = bands.long_bands[band]; i < bands.long_bands[band + 1]; ++i)
        {
            lines[i] *= gain;
        }
    }
    if (!short_blocks)
    {
        return;
    }
    for (int band = mixed ? 3 : 0; band < 13; ++band)
    {
        const int start = 3 * bands.short_bands[band];
        const int width = bands.short_bands[band + 1] - bands.short_bands[band];
        for (int w = 0; w < 3; ++w)
        {
            const float gain =
                QuarterPower(global - 2 * _info.subblock_gain[w] - (sf.short_bands[band][w] << shift));
            for (int j = 0; j < width; ++j)
            {
                // The same interleaving that the reorder tables produced: DecodeHuffman's order
                // and this index have to change together.
                lines[start + w + 3 * j] *= gain;
            }
        }
    }
}

// Marks for each line whether the right channel's scale factors act as intensity positions there,
// then mixes both channels in one pass. That can hold only above the right channel's last nonzero
// line, so both channels must be decoded and requantised first.
void mpeg_audio_decoder_c::StereoProcess(const granule_info_c& _right_info, std::int32_t _right_nonzero_end)
{
    std::uint8_t positions[granule_lines_count];
    std::memset(positions, layer3_dsp::no_intensity, sizeof(positions));
    if ((mode_extension & 1) != 0)
    {
        const scale_factors_c& sf = scale_factors[1];
        const float* right = granule_lines[1];
        const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
        // MPEG-1 positions 7 and above, and at the low rates a band's limit, code no intensity.
        auto position_of = [this](int _value, int _limit)
        {
            if (version == 0)
            {
                return _value < 7 ? static_cast<std::uint8_t>(_value) : layer3_dsp::no_intensity;
            }
            return _value == _limit ? layer3_dsp::no_intensity : static_cast<std::uint8_t>(_value & 31);
        };
        auto long_part = [&](int _band_count, int _line_end)
        {
            // The decoded end spares scanning zeros; the loop then passes zeros that were coded.
            // An empty right channel leaves last at -1, and intensity starts at band 0.
            int last = std::min(_right_nonzero_end, _line_end) - 1;
            while (last >= 0 && right[last] == 0.0f)
            {
                --last;
            }
            int band = 0;
            // Skips each band that starts at or below the last nonzero line. With last = 40 and
            // bands starting at 36 and 44, intensity begins at 44.
            while (band < _band_count && bands.long_bands[band] <= last)
            {
                ++band;
            }
            for (; band < _band_count; ++band)
            {
                // The last band has no factor of its own and takes its neighbour's position.
                const int coded = band < 21 ? band : 20;
                const std::uint8_t position = position_of(sf.long_bands[coded], sf.long_limits[coded]);
                std::memset(positions + bands.long_bands[band], position,
                            static_cast<std::size_t>(bands.long_bands[band + 1] - bands.long_bands[band]));
            }
        };

        if (_right_info.block_type != 2)
        {
            long_part(22, granule_lines_count);
        }
        else
        {
            const bool mixed = _right_info.mixed_block != 0;
            const int first_short = mixed ? 3 : 0;
            bool short_part_zero = true;
            // The windows are searched separately, since each has its own last nonzero band and
            // may switch to intensity at a different one.
            for (int w = 0; w < 3; ++w)
            {
                int start_band = first_short;
                for (int band = 12; band >= first_short; --band)
                {
                    const int start = 3 * bands.short_bands[band];
                    const int width = bands.short_bands[band + 1] - bands.short_bands[band];
                    bool nonzero = false;
                    for (int j = 0; j < width && !nonzero; ++j)
                    {
                        nonzero = right[start + w + 3 * j] != 0.0f;
                    }
                    if (nonzero)
                    {
                        // If band 12 is nonzero this gives 13, and the window has no intensity at
                        // all.
                        start_band = band + 1;
                        short_part_zero = false;
                        break;
                    }
                }
                for (int band = start_band; band < 13; ++band)
                {
                    const int coded = band < 12 ? band : 11;
                    const std::uint8_t position =
                        position_of(sf.short_bands[coded][w], sf.short_limits[coded]);
                    const int start = 3 * bands.short_bands[band];
                    const int width = bands.short_bands[band + 1] - bands.short_bands[band];
                    for (int j = 0; j < width; ++j)
                    {
                        positions[start + w + 3 * j] = position;
                    }
                }
            }
            // The long part lies below the short bands, so it can carry intensity only if all
            // three windows above it are empty.
            if (mixed && short_part_zero)
            {
                const int long_count = MixedLongBands(bands);
                long_part(long_count, bands.long_bands[long_count]);
            }
        }
    }
    // The lines of the synthesised subbands, and the first 8 of the next, which the antialias
    // butterflies at the band edge take in.
    const int count = std::min(granule_lines_count, (granule_lines_count >> downsample_shift) + 8);
    layer3_dsp::JointStereo(granule_lines[0], granule_lines[1], positions, count,
                            std::clamp(_right_info.intensity_scale, 0, 2), (mode_extension & 2) != 0);
}

void mpeg_audio_decoder_c::Antialias(const granule_info_c& _info, int _channel)
{
    // Butterflies between two subbands of zero lines leave zeros: they stop past the last used one.
    const int subbands = std::min(32 >> downsample_shift, UsedSubbands(granule_lines[_channel]));
    // Pure short blocks match neither branch and are left without butterflies.
    if (_info.block_type != 2)
    {
        // The second argument counts subband edges, and 32 subbands have 31. At half rate it can
        // be 16, which takes in the edge to the first subband that is not put out.
        layer3_dsp::Antialias(granule_lines[_channel], std::min(31, subbands));
    }
    else if (_info.mixed_block != 0)
    {
        const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
        // Just the edges inside the long part: if short band 3 starts at 12, 36 / 18 - 1 = 1 edge.
        layer3_dsp::Antialias(granule_lines[_channel], std::min(3 * bands.short_bands[3] / 18, subbands) - 1);
    }
}

void mpeg_audio_decoder_c::HybridSynthesis(const granule_info_c& _info, int _channel, int _granule_slot)
{
    float* lines = granule_lines[_channel];
    const int subbands = 32 >> downsample_shift;
    Antialias(_info, _channel);
    // After the butterflies, which at half and quarter rate also read the first lines of the
    // subband past the output band, where no line gain stands.
    if (line_equaliser_on)
    {
        for (int i = 0; i < 18 * subbands; ++i)
        {
            lines[i] *= line_gains[i];
        }
    }
    const layer3_tables::band_table_t& bands = Bands(version, sample_rate_index);
    // The mixed flag alone decides this: the lowest subbands then use block type 0 whatever type
    // the granule has.
    const int long_subbands = _info.mixed_block != 0 ? 3 * bands.short_bands[3] / 18 : 0;
    float* samples = subband_samples[_channel] + _granule_slot * granule_lines_count;
    // Subbands of zero lines transform to zeros: they give out their overlap and keep none.
    const int used = std::min(subbands, UsedSubbands(lines));
    // The used count is taken after the butterflies, as these can carry lines into a subband that
    // was empty before.
    for (int sb = used; sb < subbands; ++sb)
    {
        float* tail = overlap[_channel] + 18 * sb;
        const bool odd = (sb & 1) != 0;
        for (int i = 0; i < 18; ++i)
        {
            // The overlap is stored without the frequency inversion, so the sign is applied here
            // as it is for transformed subbands.
            samples[32 * i + sb] = odd && (i & 1) != 0 ? -tail[i] : tail[i];
            tail[i] = 0.0f;
        }
    }
    for (int sb = 0; sb < used; ++sb)
    {
        float out[18];
        ImdctSubband(out, lines + 18 * sb, overlap[_channel] + 18 * sb,
                     sb < long_subbands ? 0 : _info.block_type);
        // Frequency inversion: odd subbands negate their odd time samples.
        const bool odd = (sb & 1) != 0;
        for (int i = 0; i < 18; ++i)
        {
            samples[32 * i + sb] = odd && (i & 1) != 0 ? -out[i] : out[i];
        }
    }
    // Subbands dropped by downsampling are cleared, as the buffer still holds an earlier unit's
    // samples.
    for (int sb = subbands; sb < 32; ++sb)
    {
        for (int i = 0; i < 18; ++i)
        {
            samples[32 * i + sb] = 0.0f;
        }
    }
}

void mpeg_audio_decoder_c::FlushOverlap(int _first_granule)
{
    for (int slot = _first_granule; slot < 2; ++slot)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* samples = subband_samples[ch] + slot * granule_lines_count;
            for (int sb = 0; sb < 32; ++sb)
            {
                for (int i = 0; i < 18; ++i)
                {
                    const float value = overlap[ch][18 * sb + i];
                    // The sign flips where subband and time slot are both odd, as in
                    // HybridSynthesis.
                    samples[32 * i + sb] = (sb & i & 1) != 0 ? -value : value;
                }
            }
        }
        // Cleared inside the loop: the first slot gets the tail, and a second one then comes out
        // as silence instead of repeating it.
        std::memset(overlap, 0, sizeof(overlap));
    }
}

void mpeg_audio_decoder_c::DecodeLayer3()
{
    // Either way a unit fills two granule slots: one frame of two granules, or two frames of one.
    const int frames = version == 0 ? 1 : 2;
    const int granules = version == 0 ? 2 : 1;
    const int channels = mode == 3 ? 1 : 2;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame > 0)
        {
            // Headers are in the frame buffer, so the reader must be back on it before the search.
            // The first frame's header has been found by the caller.
            UseFrameBuffer();
            FindFrame(false);
        }
        if (bitrate_index == 0)
        {
            // The end of the stream: the last granule's tail leaves through the overlap.
            FlushOverlap(frame * granules);
            UseFrameBuffer();
            return;
        }
        side_info_c info;
        ReadSideInfo(&info);
        for (int gr = 0; gr < granules; ++gr)
        {
            std::int32_t nonzero_end[2] = {};
            for (int ch = 0; ch < channels; ++ch)
            {
                const granule_info_c& g = info.granules[gr][ch];
                // The order is fixed: the scale factors leave the position at the Huffman codes,
                // and the gains need both factors and lines.
                ReadScaleFactors(g, ch, gr);
                nonzero_end[ch] = DecodeHuffman(g, ch);
                Requantise(g, ch);
            }
            // Runs between the two channel loops, because it needs both requantised spectra and
            // has to finish before either is transformed.
            if (mode == 1 && mode_extension != 0)
            {
                StereoProcess(info.granules[gr][1], nonzero_end[1]);
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                // For MPEG-1 the slot is the granule, at the low sample rates it is the frame.
                HybridSynthesis(info.granules[gr][ch], ch, frame * granules + gr);
            }
        }
        UseFrameBuffer();
    }
}

// Refills the reservoir and the overlap from the units before the next one. _missing is how many
// of the preroll units are left out: with 4 units, 1 missing and no fast seek, units 1 and 2 feed
// the reservoir and unit 3 is fully decoded.
void mpeg_audio_decoder_c::Reprime(std::int32_t _missing)
{
    const std::int32_t extra = fast_seek ? 0 : 1;
    // With no unit left to decode, nothing would replace the overlap from before the jump, so it
    // is cleared.
    if (_missing >= preroll_units && extra == 1)
    {
        std::memset(overlap, 0, sizeof(overlap));
    }
    // Main data held from before the jump does not belong to the frames that follow.
    reservoir_fill = 0;
    const int frames = version == 0 ? 1 : 2;
    for (std::int32_t unit = _missing; unit < preroll_units; ++unit)
    {
        UseFrameBuffer();
        if (unit < preroll_units - extra)
        {
            for (int frame = 0; frame < frames; ++frame)
            {
                if (FindFrame(false) == 0)
                {
                    return;
                }
                ReadSideInfo(nullptr);
            }
        }
        else
        {
            // The unit before the one decoded next rebuilds the overlap.
            if (FindFrame(false) == 0)
            {
                return;
            }
            // Called for the overlap it leaves behind. It expects the first header to be found
            // already, hence the search above.
            DecodeLayer3();
        }
    }
    UseFrameBuffer();
}

void mpeg_audio_decoder_c::SetLineGains(const float* _gains)
{
    // Switched off first, so that null or all-one gains leave the equaliser off and spare
    // HybridSynthesis the multiplications.
    line_equaliser_on = false;
    if (_gains == nullptr ||
        std::all_of(_gains, _gains + granule_lines_count, [](float _g) { return _g == 1.0f; }))
    {
        return;
    }
    const int step = 1 << downsample_shift;
    for (int i = 0; i < granule_lines_count / step; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < step; ++k)
        {
            sum += _gains[i * step + k];
        }
        line_gains[i] = sum / static_cast<float>(step);
    }
    line_equaliser_on = true;
}
