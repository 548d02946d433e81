#include "tools/mpeg/layer1_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int layer1_bitrates[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};

// Appends fields, most significant bit first, to a vector it refers to but does not own. used
// counts the bits taken in the last byte, and 0 means that the next bit opens a new one. Nothing
// else may append to the vector while a byte is partly filled.
class bit_writer_c
{
public:
    explicit bit_writer_c(std::vector<std::uint8_t>& _out) : out(_out) {}

    // Takes the low _bits bits of _value; Put(5, 3) on a new writer leaves the byte 0xA0.
    void Put(std::uint32_t _value, int _bits)
    {
        for (int i = _bits - 1; i >= 0; --i)
        {
            if (used == 0)
            {
                out.push_back(0);
            }
            if ((_value >> i) & 1u)
            {
                out.back() |= static_cast<std::uint8_t>(0x80u >> used);
            }
            used = (used + 1) & 7;
        }
    }

private:
    std::vector<std::uint8_t>& out;
    int used = 0;
};

// CRC-16 (polynomial 0x8005) over the bits given, most significant first.
struct crc_c
{
    std::uint32_t value = 0xFFFF;
    void Add(std::uint32_t _bits, int _count)
    {
        for (int i = _count - 1; i >= 0; --i)
        {
            // Comparing the input bit with the bit about to be shifted out means that no trailing
            // zeros have to be fed in to finish the checksum.
            const bool carry = ((value >> 15) & 1u) != ((_bits >> i) & 1u);
            value = (value << 1) & 0xFFFF;
            if (carry)
            {
                value ^= 0x8005;
            }
        }
    }
};

// The analysis window of the standard filterbank, from the cosine series of its prototype.
std::array<double, 512> AnalysisWindow()
{
    // The squares of entries k and 8 - k add up to 1 for k from 1 to 7, for example 0.9999278 +
    // 0.0000722, so no entry can be changed alone.
    const double c[8] = {0.5,
                         -std::sqrt(0.9999277960573325),
                         std::sqrt(0.9924951124314516),
                         -std::sqrt(0.8832327678591261),
                         std::sqrt(0.5),
                         -0.34171220660209656,
                         0.08663075417280197,
                         -0.008497290313243866};
    std::array<double, 512> window{};
    for (int x = 0; x < 512; ++x)
    {
        double sum = 0.0;
        for (int k = 0; k < 8; ++k)
        {
            sum += c[k] * std::cos(k * x * 2.0 * pi / 512.0);
        }
        // The cosine in analysis_c changes sign when its index grows by 64. Carrying that sign in
        // the window lets Run fold eight blocks onto one 64-column matrix. At x = 256 all terms
        // add up, giving the peak of about 4.58 / 128 = 0.0358.
        window[x] = ((x / 64) % 2 == 0 ? 1.0 : -1.0) * sum / 128.0;
    }
    return window;
}

// Serves a single channel: history holds that channel's last 512 samples, newest first, and starts
// as silence. Each Run call must continue where the previous one stopped.
class analysis_c
{
public:
    analysis_c() : window(AnalysisWindow())
    {
        for (int k = 0; k < 32; ++k)
        {
            for (int i = 0; i < 64; ++i)
            {
                matrix[k][i] = std::cos((2 * k + 1) * (i - 16) * pi / 64.0);
            }
        }
    }

    // 32 new samples (oldest first) in, 32 subband samples out.
    void Run(const double* _samples, double* _subbands)
    {
        // Shifts the older 480 samples up by 32 places. The ranges overlap, so the copy has to run
        // from the back.
        std::copy_backward(history.begin(), history.end() - 32, history.end());
        for (int i = 0; i < 32; ++i)
        {
            history[i] = _samples[31 - i];
        }
        double y[64] = {};
        // Windows the history and sums entries that lie 64 apart, which leaves 64 values for the
        // matrix instead of 512.
        for (int i = 0; i < 64; ++i)
        {
            for (int j = 0; j < 8; ++j)
            {
                y[i] += window[i + 64 * j] * history[i + 64 * j];
            }
        }
        for (int k = 0; k < 32; ++k)
        {
            double sum = 0.0;
            for (int i = 0; i < 64; ++i)
            {
                sum += matrix[k][i] * y[i];
            }
            _subbands[k] = sum;
        }
    }

private:
    std::array<double, 512> window;
    std::array<double, 512> history{};
    double matrix[32][64];
};

// Walks from the smallest factor towards larger ones. A peak of 1.0 gives index 3, whose factor is
// 2^0, and silence stays at 62. A peak above 2 ends at index 0 without being held, which is why
// EncodeLayer1 clamps the scaled sample.
int ScaleIndex(double _peak)
{
    // The smallest factor 2^(1 - i/3) that still holds the peak.
    int index = 62;
    while (index > 0 && std::pow(2.0, 1.0 - index / 3.0) < _peak)
    {
        --index;
    }
    return index;
}
// Returns the header's index, 12 for 384; 0 means that the bitrate is not in the table.
int BitrateIndex(int _bitrate)
{
    for (int i = 1; i < 15; ++i)
    {
        if (layer1_bitrates[i] == _bitrate)
        {
            return i;
        }
    }
    return 0;
}

// Returns 3 for a rate that the writer does not support.
int RateIndex(int _rate)
{
    return _rate == 44100 ? 0 : (_rate == 48000 ? 1 : (_rate == 32000 ? 2 : 3));
}
} // namespace

void WriteLayer1Frame(std::vector<std::uint8_t>& _out, const layer1_frame_c& _frame,
                      const layer1_options_c& _options, bool _padded)
{
    const int channels = _options.mode == 3 ? 1 : 2;
    const int bitrate_index = BitrateIndex(_options.bitrate);
    const int rate_index = RateIndex(_options.rate);
    if (bitrate_index == 0 || rate_index == 3)
    {
        throw std::invalid_argument("Layer I writer: unsupported bitrate or sample rate");
    }
    // Below the bound each channel has its own allocation and codes; from it upwards one set
    // serves both. A mode_extension of 1 gives 8 in joint stereo, while the other two-channel
    // modes share nothing. Mono uses 0, and the loops then visit its one channel through their
    // shared branch.
    const int bound = _options.mode == 1 ? 4 * _options.mode_extension + 4 : (channels == 1 ? 0 : 32);
    const int padding = _padded ? 1 : 0;
    // Counts whole 32-bit slots: 384 kbit/s at 44100 gives 104, or 416 bytes, and 420 bytes with
    // padding. The division must round down before the multiplication by 32.
    const int frame_bits = static_cast<int>(12LL * _options.bitrate * 1000 / _options.rate + padding) * 32;
    const std::size_t frame_start = _out.size();
    bit_writer_c writer(_out);
    // The protection bit is inverted: 0 announces that a checksum follows.
    const std::uint32_t header =
        0xFFFu << 20 | 1u << 19 | 3u << 17 | (_options.crc ? 0u : 1u) << 16 |
        static_cast<std::uint32_t>(bitrate_index) << 12 | static_cast<std::uint32_t>(rate_index) << 10 |
        static_cast<std::uint32_t>(padding) << 9 | static_cast<std::uint32_t>(_options.mode) << 6 |
        static_cast<std::uint32_t>(_options.mode_extension & 3) << 4;
    writer.Put(header, 32);
    crc_c crc;
    crc.Add(header & 0xFFFF, 16);
    // The checksum stands before the allocation fields in the stream but also covers them, so they
    // are collected here and written after it.
    std::vector<std::pair<std::uint32_t, int>> allocation_fields;
    for (int sb = 0; sb < 32; ++sb)
    {
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
        {
            allocation_fields.emplace_back(static_cast<std::uint32_t>(_frame.allocation[ch][sb]), 4);
            crc.Add(static_cast<std::uint32_t>(_frame.allocation[ch][sb]), 4);
        }
    }
    if (_options.crc)
    {
        writer.Put(crc.value, 16);
    }
    for (const auto& field : allocation_fields)
    {
        writer.Put(field.first, field.second);
    }
    for (int sb = 0; sb < 32; ++sb)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            // Above the bound the second channel shares the first one's allocation.
            const int k = _frame.allocation[sb < bound ? ch : 0][sb];
            if (k != 0)
            {
                // Scale factors stay separate for each channel even above the bound, so shared
                // codes can still play at different levels.
                writer.Put(static_cast<std::uint32_t>(_frame.scale[ch][sb]), 6);
            }
        }
    }
    for (int slot = 0; slot < 12; ++slot)
    {
        for (int sb = 0; sb < 32; ++sb)
        {
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
            {
                const int k = _frame.allocation[ch][sb];
                if (k != 0)
                {
                    // An allocation of k stands for codes of k + 1 bits.
                    writer.Put(_frame.codes[ch][slot][sb], k + 1);
                }
            }
        }
    }
    // Fills the unused rest with zeros. Content longer than the frame would be cut off here, so
    // the caller must keep it within frame_bits.
    _out.resize(frame_start + static_cast<std::size_t>(frame_bits / 8), 0);
}

std::vector<std::uint8_t> EncodeLayer1(const std::vector<std::int16_t>& _pcm,
                                       const layer1_options_c& _options)
{
    const int channels = _options.mode == 3 ? 1 : 2;
    if (_options.channels != channels)
    {
        throw std::invalid_argument("Layer I writer: the mode does not match the channel count");
    }
    // Checked before the loop as well, so that bad options are refused even for empty input and
    // the divisions by the rate never see 0.
    if (BitrateIndex(_options.bitrate) == 0 || RateIndex(_options.rate) == 3)
    {
        throw std::invalid_argument("Layer I writer: unsupported bitrate or sample rate");
    }
    const int bound = _options.mode == 1 ? 4 * _options.mode_extension + 4 : (channels == 1 ? 0 : 32);
    const long long slot_numerator = 12LL * _options.bitrate * 1000;
    const std::size_t frames = _pcm.size() / static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out;
    analysis_c analysis[2];
    long long remainder = 0;
    for (std::size_t first = 0; first < frames; first += 384)
    {
        // Subband samples of this frame.
        double subbands[2][12][32];
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int slot = 0; slot < 12; ++slot)
            {
                double samples[32];
                for (int i = 0; i < 32; ++i)
                {
                    const std::size_t frame = first + static_cast<std::size_t>(32 * slot + i);
                    samples[i] = frame < frames ? _pcm[frame * channels + ch] / 32768.0 : 0.0;
                }
                analysis[ch].Run(samples, subbands[ch][slot]);
            }
        }
        // Above the bound both channels share the samples of their mean.
        for (int sb = bound; sb < 32 && channels == 2; ++sb)
        {
            for (int slot = 0; slot < 12; ++slot)
            {
                // With equal samples both channels also get equal peaks and scale factors, so the
                // first channel's codes fit both.
                subbands[0][slot][sb] = subbands[1][slot][sb] =
                    0.5 * (subbands[0][slot][sb] + subbands[1][slot][sb]);
            }
        }
        int scale[2][32];
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int sb = 0; sb < 32; ++sb)
            {
                double peak = 0.0;
                for (int slot = 0; slot < 12; ++slot)
                {
                    peak = std::max(peak, std::fabs(subbands[ch][slot][sb]));
                }
                scale[ch][sb] = ScaleIndex(peak);
            }
        }
        int padding = 0;
        // Saves up the fraction of a slot that the division drops. For 384 kbit/s at 44100 it is
        // 21600 per frame, so the sum reaches 64800 in the third frame, which is padded and leaves
        // 20700.
        remainder += slot_numerator % _options.rate;
        if (remainder >= _options.rate)
        {
            remainder -= _options.rate;
            padding = 1;
        }
        const int frame_bits = static_cast<int>(slot_numerator / _options.rate + padding) * 32;
        // Takes off the header, the checksum and the 4-bit allocation fields. The unpadded stereo
        // frame of 3328 bits without a checksum keeps 3040 for scale factors and samples.
        int available = frame_bits - 32 - (_options.crc ? 16 : 0) - 4 * (bound * channels + (32 - bound));
        // Greedy allocation: the subband whose level stands highest over its noise gets bits next.
        int allocation[2][32] = {};
        // Each pass raises one subband by one step. The loop ends when every subband is at 14 or
        // costs more than what is left.
        for (;;)
        {
            int best_sb = -1;
            int best_ch = 0;
            double best = -1.0e9;
            for (int sb = 0; sb < 32; ++sb)
            {
                for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
                {
                    const int bits = allocation[ch][sb];
                    if (bits >= 14)
                    {
                        continue;
                    }
                    const int shared = sb >= bound && channels == 2;
                    // The first step buys twelve 2-bit codes and a 6-bit scale factor, 30 bits in
                    // all, or 36 when a shared subband needs two scale factors. Each later step
                    // adds one bit to twelve codes.
                    const int cost = bits == 0 ? 12 * 2 + 6 * (shared ? 2 : 1) : 12;
                    if (cost > available)
                    {
                        continue;
                    }
                    // In decibels: a scale index step is about 2 and a sample bit about 6.02.
                    // Index 3 starts at -6 and falls to -12.02 after its first step. The strict
                    // comparison leaves ties to the lower subband and the first channel.
                    const double level = -2.0 * scale[ch][sb] - 6.02 * bits;
                    if (level > best)
                    {
                        best = level;
                        best_sb = sb;
                        best_ch = ch;
                    }
                }
            }
            if (best_sb < 0)
            {
                break;
            }
            const int bits = allocation[best_ch][best_sb];
            const bool shared = best_sb >= bound && channels == 2;
            available -= bits == 0 ? 12 * 2 + 6 * (shared ? 2 : 1) : 12;
            allocation[best_ch][best_sb] = bits + 1;
            if (shared)
            {
                // The quantising loop below reads the allocation of both channels, so the shared
                // value is mirrored.
                allocation[1][best_sb] = bits + 1;
            }
        }
        layer1_frame_c frame;
        std::copy(&allocation[0][0], &allocation[0][0] + 64, &frame.allocation[0][0]);
        std::copy(&scale[0][0], &scale[0][0] + 64, &frame.scale[0][0]);
        for (int slot = 0; slot < 12; ++slot)
        {
            for (int sb = 0; sb < 32; ++sb)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    const int k = allocation[ch][sb];
                    if (k == 0)
                    {
                        continue;
                    }
                    const double factor = std::pow(2.0, 1.0 - scale[ch][sb] / 3.0);
                    const double x = std::clamp(subbands[ch][slot][sb] / factor, -1.0, 1.0);
                    // There are 2^(k + 1) - 1 levels around a middle code for zero. With k = 1, x
                    // = 0.5 gives 0.75, rounds to 1 and becomes code 2, while x = 0 gives code 1.
                    // The clamp pulls x = 1 back from 3 to 2, so the code of all ones is never
                    // produced.
                    const long top = (1L << (k + 1)) - 2;
                    frame.codes[ch][slot][sb] = static_cast<std::uint32_t>(
                        std::clamp(std::lround(x * ((1 << (k + 1)) - 1) / 2.0) + (1L << k) - 1, 0L, top));
                }
            }
        }
        // The padding must be the one used for the bit budget above, or the frame would not have
        // the size that the allocation was made for.
        WriteLayer1Frame(out, frame, _options, padding != 0);
    }
    return out;
}
