/*
 * Decodes MPEG audio frames from a byte source into PCM one unit at a time, where a unit is the 36
 * synthesis slots that one DecodeToPcm call makes. Open must come first: its opening decode probes
 * the stream, sizes the units and leaves unit 0 in unit_pcm. Read, Peek and Seek then serve bytes
 * from that buffer, with unit_position as the cursor inside it and unit_counter as the index after
 * the last decoded unit. DecodeToPcm finds a frame, has its layer fill the subband samples and
 * passes them to Synthesize. The header probes at file level keep no state and also serve callers
 * that only locate frames.
 */
#include "audio/mpeg_audio_decoder.h"

#include "audio/mpeg_bits.h"
#include "audio/mpeg_synthesis.h"
#include "audio/mpeg_synthesis_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// Indexed by the header's two rate bits; the reserved value 3 gives 0, which callers take as no
// rate. The lower versions halve these by a shift: 44100 becomes 22050 for version 1 and 11025 for
// version 2.
constexpr std::int32_t mpeg1_rates[4] = {44100, 48000, 32000, 0};

// kbit/s by [MPEG-1, MPEG-2 and MPEG-2.5][layer][bitrate index].
constexpr std::int16_t bitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// The synthesis window decimated for half and quarter rate output.
float half_window[256];
float quarter_window[128];

// The neutral mix. Entries 0 and 1 make left from left and right, 4 and 3 make right from right
// and left, 6 and 7 weigh the two in a downmix, 8 scales a mono source, and 2 and 5 scale the left
// and right copies when one channel feeds both outputs.
constexpr float mix_off[9] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f};

// The full window's 512 taps are thinned to every second or every fourth one, to match 16 or 8
// bands per slot.
void FillSynthesisTables()
{
    for (int x = 0; x < 256; ++x)
    {
        half_window[x] = mpeg_synthesis_window[2 * x];
    }
    for (int x = 0; x < 128; ++x)
    {
        quarter_window[x] = mpeg_synthesis_window[4 * x];
    }
}

// Built once for all decoders: a stream's worker may be decoding while another stream opens.
void BuildSynthesisTables()
{
    static std::once_flag once;
    // A second caller arriving during the fill waits here until the tables are complete, so no
    // decoder can start on a half-filled window.
    std::call_once(once, FillSynthesisTables);
}

std::int16_t ToPcm16(float _value)
{
    // Truncation toward zero, then the 16-bit range (NaN at the bottom). Written as the two
    // selections that the vector minimum and maximum make, so that a block converts at once.
    float value = _value > -32768.0f ? _value : -32768.0f;
    // The limits are applied before the integer cast, since casting an out-of-range float is
    // undefined. For example 40000.0 becomes 32767, and -1.9 becomes -1.
    value = value < 32767.0f ? value : 32767.0f;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(value));
}
} // namespace

std::int32_t mpeg_audio_decoder_c::SampleRate() const
{
    // The mask and the minimum keep the lookup and the shift in range even while the fields hold a
    // reserved header value.
    return mpeg1_rates[sample_rate_index & 3] >> std::min(version, 2);
}

std::int32_t mpeg_audio_decoder_c::Bitrate() const
{
    // A reserved layer or version decodes to 3, which lies outside the table. Bitrate indices 0
    // and 15 stay inside it and give 0.
    if (layer > 2 || version > 2)
    {
        return 0;
    }
    return bitrates[version == 0 ? 0 : 1][layer][bitrate_index & 15] * 1000;
}

std::int32_t mpeg_audio_decoder_c::FrameBytes() const
{
    const std::int32_t rate = SampleRate();
    if (rate == 0)
    {
        return 0;
    }
    const std::int64_t bitrate = Bitrate();
    if (layer == 0)
    {
        return static_cast<std::int32_t>((12 * bitrate / rate + padding) * 4);
    }
    if (layer == 2 && version != 0)
    {
        return static_cast<std::int32_t>(72 * bitrate / rate + padding);
    }
    return static_cast<std::int32_t>(144 * bitrate / rate + padding);
}

std::int64_t mpeg_audio_decoder_c::UnitOffset(std::int32_t _unit) const
{
    // The fraction is multiplied by the unit number before the division, so rounding does not add
    // up over a long stream. With slot_bytes 1, whole_slots 417 and a fraction of 1/2, unit 3
    // starts at 1251 + 1 = 1252.
    const std::int64_t unit = _unit;
    return static_cast<std::int64_t>(slot_bytes) *
           (whole_slots * unit + slot_numerator * unit / std::max<std::int32_t>(slot_denominator, 1));
}

// Points the bit readers at the input buffer. They advance the cursor through bit_position, so
// read_position itself moves. The bound is the capacity and not the fill, which works because
// Refill zeroes everything after the fill.
void mpeg_audio_decoder_c::UseFrameBuffer()
{
    bit_source = frame_buffer;
    bit_position = &read_position;
    bit_source_bytes = capacity;
}

// From here GetBits and CopyBytes read the reservoir and move its own cursor, leaving
// read_position where it was. FindFrame switches back before it looks for the next header.
void mpeg_audio_decoder_c::UseReservoir()
{
    bit_source = reservoir;
    bit_position = &reservoir_position;
    bit_source_bytes = reservoir_capacity;
}

std::uint32_t mpeg_audio_decoder_c::GetBit()
{
    return GetBits(1);
}

std::uint32_t mpeg_audio_decoder_c::GetBits(int _count)
{
    // Past the buffer the bits read as zeros; the 4 slack bytes cover a load at its last byte.
    return ReadMpegBits(bit_source, bit_source_bytes, *bit_position, _count);
}

// Copies whole bytes from the current bit source. A cursor inside a byte is rounded down, so bit
// 12 starts at byte 1, and it ends on a byte boundary. Bytes past the source come out as zeros,
// yet the cursor still moves over the full count.
void mpeg_audio_decoder_c::CopyBytes(std::uint8_t* _destination, std::int32_t _bytes)
{
    if (_bytes <= 0)
    {
        return;
    }
    const std::int32_t byte = std::max<std::int32_t>(*bit_position >> 3, 0);
    const std::int32_t held = std::clamp<std::int32_t>(bit_source_bytes - byte, 0, _bytes);
    if (held > 0)
    {
        std::memcpy(_destination, bit_source + byte, static_cast<std::size_t>(held));
    }
    if (held < _bytes)
    {
        std::memset(_destination + held, 0, static_cast<std::size_t>(_bytes - held));
    }
    *bit_position = (byte + _bytes) * 8;
}

// Tops up the input buffer and moves the unread bytes to its front. Any bit position kept from
// before the call is stale afterwards, except read_position, which is shifted along with the data.
void mpeg_audio_decoder_c::Refill()
{
    // SkipToFrameEnd can put the cursor past the data of a truncated frame; without the clamp the
    // remaining count below would go negative.
    read_position = std::clamp(read_position, 0, 8 * fill);
    const std::int32_t consumed = read_position / 8;
    if (fill - consumed <= refill_threshold)
    {
        // The two ranges can overlap, so this has to be a memmove.
        std::memmove(frame_buffer, frame_buffer + consumed, static_cast<std::size_t>(fill - consumed));
        // Only whole bytes are dropped, so the bit offset within the current byte survives:
        // position 8005 becomes 5.
        read_position -= 8 * consumed;
        fill -= consumed;
        if (fill < capacity)
        {
            // The clamp turns a negative result from the source into 0, so that an error cannot
            // shrink the fill.
            fill += std::clamp(source->ReadBytes(frame_buffer + fill, capacity - fill), 0, capacity - fill);
        }
        // A source may hand over less than was asked for. Reading goes on until 2048 bytes are
        // held or the source reports its end.
        while (fill < 2048 && source->Control(control_read_end, 0, 0) == 0)
        {
            const std::int32_t got = source->ReadBytes(frame_buffer + fill, capacity - fill);
            if (got <= 0)
            {
                // A source that delivers nothing without reporting its end would otherwise keep
                // this loop running forever.
                break;
            }
            fill += got;
        }
    }
    // Clears the stale tail and the 4 slack bytes, so that reads past the data see zeros and not
    // leftovers of older frames. The buffer must therefore hold capacity + 4 bytes.
    std::memset(frame_buffer + fill, 0, static_cast<std::size_t>(capacity + 4 - fill));
}

namespace
{
// The fields of a 4-byte frame header that the probe checks.
struct probe_header_c
{
    bool valid = false;
    std::int32_t version = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    std::int32_t layer = 0;   // 0 Layer I .. 2 Layer III
    std::int32_t bitrate = 0; // bit/s
    // Stays 0 for an invalid header, which is how MpegFrameBytes reports that there is none.
    std::int32_t frame_bytes = 0;
    bool crc = false;
    bool mono = false;
};

// Checks and decodes 4 header bytes without touching decoder state. FF FB 90 00 has version bits 3
// (MPEG-1), layer bits 1 (Layer III), bitrate index 9 (128 kbit/s) and rate index 0 (44100 Hz), so
// the frame is 417 bytes long.
probe_header_c ProbeHeader(const std::uint8_t* _header)
{
    probe_header_c out;
    // Maps the header's version bits to the order used here; code 1 is reserved and becomes 3.
    static constexpr std::int32_t versions[4] = {2, 3, 1, 0};
    const std::int32_t version = versions[(_header[1] >> 3) & 3];
    const std::int32_t layer = 3 - ((_header[1] >> 1) & 3);
    // The reserved layer and version must be refused before the tables are indexed. MPEG-2.5 is
    // accepted with Layer III only.
    if (_header[0] != 0xFF || _header[1] < 0xE0 || version == 3 || layer == 3 || (version == 2 && layer != 2))
    {
        return out;
    }
    const std::int32_t rate = mpeg1_rates[(_header[2] >> 2) & 3] >> version;
    const std::int32_t bitrate = bitrates[version == 0 ? 0 : 1][layer][_header[2] >> 4] * 1000;
    // Catches rate index 3 and bitrate indices 0 (free format) and 15. The rate check also
    // protects the divisions below.
    if (rate == 0 || bitrate == 0)
    {
        return out;
    }
    const std::int32_t padding = (_header[2] >> 1) & 1;
    out.valid = true;
    out.version = version;
    out.layer = layer;
    out.bitrate = bitrate;
    // The protection bit is inverted: 0 means that a CRC word follows the header.
    out.crc = (_header[1] & 1) == 0;
    out.mono = (_header[3] >> 6) == 3;
    if (layer == 0)
    {
        out.frame_bytes = (12 * bitrate / rate + padding) * 4;
    }
    else
    {
        const std::int32_t slots = layer == 2 && version != 0 ? 72 : 144;
        out.frame_bytes =
            static_cast<std::int32_t>(slots * static_cast<std::int64_t>(bitrate) / rate) + padding;
    }
    return out;
}
} // namespace

bool IsMpegFrameHeader(const std::uint8_t* _header)
{
    return ProbeHeader(_header).valid;
}

// Gives the length from this header to where the next one is due, or 0 when the 4 bytes are no
// valid header. A valid header gives more than 0, so a caller that steps by it moves forward.
std::int32_t MpegFrameBytes(const std::uint8_t* _header)
{
    return ProbeHeader(_header).frame_bytes;
}

namespace
{
// Channels of a channel mode: stereo, joint stereo and dual channel are all two channels, which the
// synthesis takes alike, so a stream may switch among them; single channel (3) is one.
std::int32_t ModeChannels(std::int32_t _mode)
{
    return _mode == 3 ? 1 : 2;
}
} // namespace

// Bitrate, padding and the CRC bit may differ, as they do between frames of a variable bitrate
// stream. Neither header is checked for validity, so callers must do that themselves.
bool IsSameMpegStream(const std::uint8_t* _first, const std::uint8_t* _other)
{
    // Version and layer (byte 1 bits 4-1), sample rate (byte 2 bits 3-2), mode (byte 3 bits 7-6).
    return ((_first[1] ^ _other[1]) & 0x1E) == 0 && ((_first[2] ^ _other[2]) & 0x0C) == 0 &&
           ModeChannels(_first[3] >> 6) == ModeChannels(_other[3] >> 6);
}

// Moves read_position just past the 11 sync bits of the next candidate header, with all 4 header
// bytes in the buffer. Returns false when fewer than 4 bytes are left to search. The other header
// fields are left to FindFrame.
bool mpeg_audio_decoder_c::SyncSearch()
{
    // Headers start on byte boundaries, so the cursor is rounded up: bit 13 becomes 16.
    read_position = (read_position + 7) & ~7;
    Refill();
    if (fill - read_position / 8 < 4)
    {
        return false;
    }
    for (;;)
    {
        std::int32_t p = read_position / 8;
        // When nothing is found, p stops on the last byte held, because that byte may be the first
        // half of a sync that the next refill completes.
        while (p + 1 < fill && !(frame_buffer[p] == 0xFF && frame_buffer[p + 1] >= 0xE0))
        {
            ++p;
        }
        // Of a run of 0xFF bytes the last one starts the header, unless an earlier one starts a
        // whole valid header: a Layer I frame without CRC begins FF FF, and at 448 kbit/s its third
        // byte looks like a sync too. The bytes after the fill are zero, so the header may be read.
        while (p + 2 < fill && frame_buffer[p + 1] == 0xFF && frame_buffer[p + 2] >= 0xE0 &&
               !ProbeHeader(frame_buffer + p).valid)
        {
            ++p;
        }
        read_position = 8 * p;
        if (p + 4 <= fill)
        {
            read_position += 11;
            // The candidate may lie far into the buffer, so the data behind it is topped up before
            // the frame is decoded.
            Refill();
            return true;
        }
        // The sync sits in the last 3 bytes. The refill moves it to the front and adds data, and
        // the scan then starts again from it.
        Refill();
        if (fill - read_position / 8 < 4)
        {
            return false;
        }
    }
}

// Finds the next header of the opened stream and leaves the cursor at the data behind it and its
// CRC word. On the first call each usable candidate sets the reference it is compared with, so it
// only has to be valid; later frames must match that reference.
int mpeg_audio_decoder_c::FindFrame(bool _first)
{
    UseFrameBuffer();
    for (;;)
    {
        if (!SyncSearch())
        {
            bitrate_index = 0;
            return 0;
        }
        static constexpr std::int32_t versions[4] = {2, 3, 1, 0};
        // The reads follow the header's bit order and take 21 bits, which with the 11 sync bits
        // make up the 32. The bits that are read without being kept still have to be consumed.
        version = versions[GetBits(2)];
        layer = 3 - static_cast<std::int32_t>(GetBits(2));
        crc_present = GetBit() == 0;
        bitrate_index = static_cast<std::int32_t>(GetBits(4));
        sample_rate_index = static_cast<std::int32_t>(GetBits(2));
        padding = static_cast<std::int32_t>(GetBit());
        GetBit();
        mode = static_cast<std::int32_t>(GetBits(2));
        mode_extension = static_cast<std::int32_t>(GetBits(2));
        GetBits(4);
        if (_first)
        {
            reference_layer = layer;
            reference_sample_rate_index = sample_rate_index;
            reference_version = version;
            reference_mode = mode;
        }
        const bool reserved = version == 3 || layer == 3 || sample_rate_index == 3;
        // Free format (index 0) and index 15 give no frame length, so such headers are passed over
        // like reserved ones.
        if (!reserved && version == reference_version && layer == reference_layer &&
            sample_rate_index == reference_sample_rate_index && bitrate_index != 0 && bitrate_index != 15 &&
            ModeChannels(mode) == ModeChannels(reference_mode))
        {
            break;
        }
        // Leaves the cursor at bit 12 of the rejected header. SyncSearch rounds this up to bit 16,
        // so the search resumes two bytes after the false sync and cannot find it again.
        read_position -= 20;
    }
    // No refill happens between SyncSearch and this line, so the position is right for the buffer
    // as it now stands.
    header_position = read_position - 32;
    if (crc_present)
    {
        // The CRC word is stepped over without being compared.
        GetBits(16);
    }
    return 1;
}

namespace
{
// What an encoder's tag frame tells: a frame of silence written first by most encoders, whose main
// data holds "Xing" (variable bitrate) or "Info" (constant bitrate), the stream's frame count and,
// in a LAME extension, the encoder delay and padding in samples.
struct tag_frame_c
{
    bool found = false;
    std::int32_t frames = -1; // audio frames after the tag frame; -1 unknown
    std::int32_t delay = -1;  // -1 without a LAME extension
    std::int32_t padding = -1;
};

std::uint32_t BigEndian32(const std::uint8_t* _bytes)
{
    return (static_cast<std::uint32_t>(_bytes[0]) << 24) | (static_cast<std::uint32_t>(_bytes[1]) << 16) |
           (static_cast<std::uint32_t>(_bytes[2]) << 8) | _bytes[3];
}

// Reads the tag of _frame (the _bytes first bytes of a frame with _header).
tag_frame_c ReadTagFrame(const probe_header_c& _header, const std::uint8_t* _frame, std::int32_t _bytes)
{
    tag_frame_c tag;
    // The tag's place depends on the Layer III side information, so the other layers have none to
    // look for.
    if (_header.layer != 2)
    {
        return tag;
    }
    // Puts the tag at byte 36 for MPEG-1 with two channels, at 21 for MPEG-1 mono or MPEG-2 with
    // two channels, and at 13 for MPEG-2 mono.
    const std::int32_t side_info = _header.version == 0 ? (_header.mono ? 17 : 32) : (_header.mono ? 9 : 17);
    const std::int32_t end = std::min(_bytes, _header.frame_bytes);
    // The tag stands where the side information of an unprotected frame ends, also in a frame with
    // a CRC word: encoders write it there, over the last two bytes of that frame's side
    // information, and players look for it there.
    std::int32_t at = 4 + side_info;
    if (at + 8 > end ||
        (std::memcmp(_frame + at, "Xing", 4) != 0 && std::memcmp(_frame + at, "Info", 4) != 0))
    {
        return tag;
    }
    tag.found = true;
    const std::uint32_t flags = BigEndian32(_frame + at + 4);
    at += 8;
    if ((flags & 1) != 0)
    {
        if (at + 4 > end)
        {
            return tag;
        }
        // The cap keeps a huge or damaged count positive in 32 bits.
        tag.frames = static_cast<std::int32_t>(std::min<std::uint32_t>(BigEndian32(_frame + at), 0x7FFFFFF));
        at += 4;
    }
    // Each optional field takes space only when its flag is set. With all four flags in an MPEG-1
    // stereo frame the extension starts at 36 + 8 + 4 + 108 = 156 and is read up to byte 180,
    // within the 256 bytes that ProbeStream peeks.
    at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
    // The LAME extension: a 9-byte encoder name, then 12 bytes, then delay and padding in 12 bits each.
    if (at + 24 <= end &&
        (std::memcmp(_frame + at, "LAME", 4) == 0 || std::memcmp(_frame + at, "Lavc", 4) == 0 ||
         std::memcmp(_frame + at, "Lavf", 4) == 0))
    {
        // The three bytes 24 05 10 hold delay 0x240 = 576 and padding 0x510 = 1296.
        tag.delay = (_frame[at + 21] << 4) | (_frame[at + 22] >> 4);
        tag.padding = ((_frame[at + 22] & 0x0F) << 8) | _frame[at + 23];
    }
    return tag;
}
} // namespace

// Returns a bitrate for sizing the units, or 0 when the stream does not start with a valid header.
// It also sets data_start and the tag values, and leaves the source at the first audio frame. For
// seekable Layer III the result is the mean of up to 8 frames: 128, 128 and 160 kbit/s give
// 138666.
std::int32_t mpeg_audio_decoder_c::ProbeStream()
{
    const bool seekable = (source->GetMode() & mode_seekable) != 0;
    data_start = 0;
    tag_delay = -1;
    tag_padding = 0;
    tag_samples = 0;
    if (seekable)
    {
        source->SeekTo(0);
    }
    const std::int32_t stream_bytes =
        seekable ? static_cast<std::int32_t>(source->Control(control_length, 0, 0)) : 0x7FFFFFFF;
    std::uint8_t header[4] = {};
    std::int64_t sum = 0;
    int headers = 0;
    std::int32_t at = 0;
    while (headers < 8)
    {
        const std::int32_t got = source->PeekBytes(header, 4);
        if (headers > 0 && (got < 4 || !ProbeHeader(header).valid))
        {
            // A short stream's frames end before the eighth: a tag, padding or the end of the data
            // follows the last one.
            break;
        }
        if (got < 4)
        {
            return 0;
        }
        const probe_header_c probe = ProbeHeader(header);
        if (!probe.valid)
        {
            return 0;
        }
        // Only the very first frame can be a tag frame. Once it is skipped, at is above 0 and this
        // test is not made again.
        if (at == 0)
        {
            std::uint8_t frame[256] = {};
            const std::int32_t peeked = source->PeekBytes(frame, static_cast<std::int32_t>(sizeof(frame)));
            const tag_frame_c tag = ReadTagFrame(probe, frame, peeked);
            // A tag frame that fills the whole stream is not skipped, since no audio frame would
            // be left after it.
            if (tag.found && probe.frame_bytes < stream_bytes - at)
            {
                if (tag.frames >= 0 && tag.delay >= 0)
                {
                    tag_delay = tag.delay;
                    tag_padding = tag.padding;
                    tag_samples = static_cast<std::int64_t>(tag.frames) * (probe.version == 0 ? 1152 : 576);
                }
                // The tag frame decodes to silence and is no part of the sound: the stream starts
                // after it.
                source->ReadBytes(nullptr, probe.frame_bytes);
                at += probe.frame_bytes;
                data_start = at;
                continue;
            }
        }
        // One header is enough here. The audio frames have only been peeked at, so even a source
        // that cannot seek back still stands at the first of them.
        if (!seekable || probe.layer != 2)
        {
            return probe.bitrate;
        }
        sum += probe.bitrate;
        ++headers;
        at += probe.frame_bytes;
        if (at > stream_bytes - 4)
        {
            break;
        }
        source->ReadBytes(nullptr, probe.frame_bytes);
    }
    source->SeekTo(data_start);
    // Each way out of the loop to this point has counted at least one header, so the division is
    // by 1 or more.
    return static_cast<std::int32_t>(sum / headers);
}

// Decodes the next unit and returns 1, or 0 when there is none. A null _out runs the whole decode
// and moves the synthesis history but writes nothing. While opening is set, it also probes the
// source, picks the layer and fixes the unit size.
int mpeg_audio_decoder_c::DecodeToPcm(std::uint8_t* _out)
{
    if (opening)
    {
        not_seekable = (source->GetMode() & mode_seekable) == 0;
        probe_bitrate = ProbeStream();
        if (probe_bitrate == 0)
        {
            return 0;
        }
        // The probe still had to confirm a valid header. Clearing its bitrate keeps unit_count at
        // 0, so a source that cannot seek reports length 0.
        if (not_seekable)
        {
            probe_bitrate = 0;
        }
        at_end = false;
    }
    if (at_end)
    {
        return 0;
    }
    if (FindFrame(opening) == 0)
    {
        if (opening)
        {
            return 0;
        }
        // The end does not return at once: this call still decodes and synthesises one more unit,
        // and the following call returns 0.
        at_end = true;
    }
    if (opening)
    {
        preroll_units = 0;
        switch (layer)
        {
        case 0:
            SetupLayer1(probe_bitrate);
            break;
        case 1:
            SetupLayer2(probe_bitrate);
            break;
        case 2:
            SetupLayer3(probe_bitrate);
            break;
        default:
            return 0;
        }
        unit_count = 0;
        if (probe_bitrate != 0)
        {
            const double rate = SampleRate();
            const double length = static_cast<double>(source->Control(control_length, 0, 0) - data_start);
            const double per_unit = (static_cast<double>(whole_slots) * rate + slot_numerator) * slot_bytes;
            if (per_unit > 0.0)
            {
                // Rounds the stream length to the nearest whole unit. With slot_bytes 1,
                // whole_slots 417 and slot_numerator 42300 at 44100 Hz a unit averages 417.96
                // bytes, so 417959 bytes make 1000 units.
                unit_count = static_cast<std::int32_t>(
                    std::clamp(std::floor((length + slot_bytes) * rate / per_unit + 0.5), 0.0, 1.0e8));
            }
        }
    }
    switch (layer)
    {
    case 0:
        DecodeLayer1();
        break;
    case 1:
        DecodeLayer2();
        break;
    default:
        DecodeLayer3();
        break;
    }
    if (opening)
    {
        source_channels = mode == 3 ? 1 : 2;
        // Must follow the header, which gives source_channels, and precede both the size below and
        // Synthesize, because it turns the requested channel count into the real one.
        InitSynthesis();
        unit_position = 0;
        // Unit 0 is the one being made now, so the counter already names the next.
        unit_counter = 1;
        // For 16-bit stereo, 36 slots of 32 samples take 1152 * 2 * 2 = 4608 bytes; half rate
        // output takes 2304.
        unit_bytes = (bytes_per_sample * output_channels * unit_samples) >> downsample_shift;
    }
    Synthesize(_out, subband_samples[0], subband_samples[1]);
    return 1;
}

// Jumps to the end of the frame however many of its bits were read, so padding or unread data does
// not shift the next search.
void mpeg_audio_decoder_c::SkipToFrameEnd(std::int32_t _frame_start, std::int32_t _frame_bits)
{
    read_position = _frame_start + _frame_bits;
}

std::int32_t mpeg_audio_decoder_c::Open(byte_stream_c* _source, std::int32_t* _rate, std::int32_t* _stereo,
                                        int _sixteen_bit, int _downsample, int _channels)
{
    ResetStream(0, 0);
    BuildSynthesisTables();
    BuildLayer12Tables();
    BuildLayer3Tables();
    source = _source;
    capacity = frame_capacity;
    fill = 0;
    read_position = 0;
    at_end = false;
    unit_count = 0;
    unit_counter = 0;
    unit_position = 0;
    unit_bytes = 0;
    if (source == nullptr)
    {
        return -1;
    }
    // A seekable source is read again once 2048 bytes or fewer are left. For other sources the
    // threshold is the whole buffer, so each Refill asks for more.
    refill_threshold = (source->GetMode() & mode_seekable) != 0 ? 2048 : frame_capacity;
    // 0 keeps the source's channels, 1 asks for mono and 2 for stereo; InitSynthesis replaces the
    // value with the real count.
    output_channels = _channels;
    downsample_shift = std::clamp(_downsample, 0, 2);
    bytes_per_sample = _sixteen_bit != 0 ? 2 : 4;
    UseFrameBuffer();
    opening = true;
    // The first unit is decoded into unit_pcm and kept, so the first Read hands it out without
    // decoding it again.
    const int decoded = DecodeToPcm(unit_pcm);
    opening = false;
    if (decoded == 0)
    {
        // With no source, Read, Peek and Seek return 0 after a failed opening.
        source = nullptr;
        return -1;
    }
    unit_pcm_current = true;
    if (_rate != nullptr)
    {
        *_rate = SampleRate() >> downsample_shift;
    }
    if (_stereo != nullptr)
    {
        *_stereo = output_channels == 2 ? 1 : 0;
    }
    fast_seek = false;
    std::uint32_t stream_mode = mode_open | mode_readable;
    if (!not_seekable)
    {
        stream_mode |= mode_seekable;
    }
    // The length in decoded bytes is unit_bytes times the estimated unit count, capped to 31 bits.
    ResetStream(stream_mode, static_cast<std::int32_t>(std::min<std::int64_t>(
                                 static_cast<std::int64_t>(unit_bytes) * unit_count, 0x7FFFFFFF)));
    return 0;
}

std::int32_t mpeg_audio_decoder_c::Read(void* _buffer, std::int32_t _bytes)
{
    if (_bytes < 1 || _buffer == nullptr || source == nullptr)
    {
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(_buffer);
    std::int32_t done = 0;
    while (done < _bytes)
    {
        if (unit_position >= unit_bytes)
        {
            // A whole unit that fits is decoded straight into the caller's buffer, saving a copy.
            // With 4608-byte units and nothing buffered, a request for 10000 bytes decodes two
            // units directly, then a third into unit_pcm, of which 784 bytes are copied.
            if (_bytes - done >= unit_bytes)
            {
                if (DecodeToPcm(out + done) == 0)
                {
                    return done;
                }
                done += unit_bytes;
                ++unit_counter;
                // The unit went to the caller: the unit buffer holds an older one.
                unit_pcm_current = false;
                continue;
            }
            if (DecodeToPcm(unit_pcm) == 0)
            {
                return done;
            }
            unit_position = 0;
            ++unit_counter;
            unit_pcm_current = true;
        }
        const std::int32_t take = std::min(unit_bytes - unit_position, _bytes - done);
        std::memcpy(out + done, unit_pcm + unit_position, static_cast<std::size_t>(take));
        unit_position += take;
        done += take;
    }
    return done;
}

// Leaves unit_position alone, so the same bytes come again in the next Read. It looks no further
// than the current unit and so may return fewer bytes than asked for.
std::int32_t mpeg_audio_decoder_c::Peek(void* _buffer, std::int32_t _bytes)
{
    if (_bytes < 1 || _buffer == nullptr || source == nullptr)
    {
        return 0;
    }
    if (unit_position >= unit_bytes)
    {
        if (DecodeToPcm(unit_pcm) == 0)
        {
            return 0;
        }
        unit_position = 0;
        ++unit_counter;
        unit_pcm_current = true;
    }
    const std::int32_t take = std::min(unit_bytes - unit_position, _bytes);
    std::memcpy(_buffer, unit_pcm + unit_position, static_cast<std::size_t>(take));
    return take;
}

// Moves to a decoded byte position and returns the position reached, clamped to the estimated
// length. With 4608-byte units, position 10000 is unit 2, offset 784. Unless that unit is still
// buffered, the source moves to an earlier unit so that the decoder state can settle first.
std::int32_t mpeg_audio_decoder_c::Seek(std::int32_t _position)
{
    if (source == nullptr || not_seekable || unit_bytes <= 0)
    {
        return 0;
    }
    const std::int64_t end = static_cast<std::int64_t>(unit_count) * unit_bytes;
    const std::int64_t byte = std::clamp<std::int64_t>(_position, 0, end);
    const auto target = static_cast<std::int32_t>(byte / unit_bytes);
    const auto offset = static_cast<std::int32_t>(byte % unit_bytes);
    // The last decoded unit has index unit_counter - 1. When it is the wanted one and still in
    // unit_pcm, only the cursor has to move.
    if (target == unit_counter - 1 && unit_pcm_current)
    {
        unit_position = offset;
        return (unit_counter - 1) * unit_bytes + offset;
    }
    // One unit before the target is normally decoded to fill the synthesis history; fast seek
    // leaves it out.
    const std::int32_t extra = fast_seek ? 0 : 1;
    unit_counter = target;
    const std::int32_t start = target - preroll_units - extra;
    // Counts the lead-in units that would lie before the start of the stream. The source offset is
    // moved forward by as many.
    const std::int32_t missing = start < 0 ? -start : 0;
    const std::int64_t source_offset = data_start + UnitOffset(start + missing);
    source->SeekTo(static_cast<std::int32_t>(std::min<std::int64_t>(source_offset, 0x7FFFFFFF)));
    // The buffered input belongs to the old place, and at_end may be set from there; keeping
    // either would spoil the next decode.
    fill = 0;
    read_position = 0;
    at_end = false;
    if (layer == 2)
    {
        Reprime(missing);
    }
    if (extra == 1)
    {
        // This holds only for unit 0, which has nothing before it, so the history starts as
        // silence.
        if (missing == preroll_units + 1)
        {
            ResetSynthesis();
        }
        else
        {
            // Decodes the unit before the target without output. It is not counted, since
            // unit_counter already names the target.
            DecodeToPcm(nullptr);
        }
    }
    // Until the target unit is decoded, the unit buffer holds no unit before the counter.
    unit_pcm_current = false;
    if (offset == 0)
    {
        // An exhausted unit buffer puts off decoding the target until the next Read or Peek.
        unit_position = unit_bytes;
    }
    else if (DecodeToPcm(unit_pcm) != 0)
    {
        ++unit_counter;
        unit_position = offset;
        unit_pcm_current = true;
    }
    else
    {
        unit_position = unit_bytes;
    }
    // Holds in both cases. For offset 784 in unit 2 the counter is 3, giving 2 * 4608 + 784 =
    // 10000; for offset 0 it is still 2, giving 4608 + 4608 = 9216.
    return (unit_counter - 1) * unit_bytes + unit_position;
}

std::intptr_t mpeg_audio_decoder_c::Control(int _code, std::intptr_t _value, std::intptr_t _argument)
{
    // Only the gain, mix and equaliser codes treat _value as a pointer to floats, and a null one
    // restores their neutral setting.
    const auto* values = reinterpret_cast<const float*>(_value);
    switch (_code)
    {
    case control_at_end:
        // The source can end while decoded bytes still wait in unit_pcm, so both conditions are
        // needed.
        return unit_position >= unit_bytes && at_end ? 1 : 0;
    case control_gain:
        gain = values != nullptr ? values[0] : 1.0f;
        return 0;
    case control_mix:
        SetMix(values);
        return 0;
    case control_subband_gains:
        line_equaliser_on = false;
        SetSubbandGains(values);
        return 0;
    case control_line_gains:
        if (layer == 2)
        {
            SetLineGains(values);
        }
        else if (values == nullptr)
        {
            SetSubbandGains(nullptr);
        }
        else
        {
            float gains[32];
            for (int k = 0; k < 32; ++k)
            {
                float sum = 0.0f;
                for (int i = 0; i < 18; ++i)
                {
                    sum += values[18 * k + i];
                }
                gains[k] = sum / 18.0f;
            }
            SetSubbandGains(gains);
        }
        return 0;
    case control_set_fast_seek:
    {
        const bool old = fast_seek;
        fast_seek = _argument != 0;
        return old;
    }
    case control_fast_seek:
        return fast_seek;
    default:
        return byte_stream_c::Control(_code, _value, _argument);
    }
}

void mpeg_audio_decoder_c::SetMix(const float* _values)
{
    // Takes 9 floats. The neutral values turn mixing off altogether, which lets Synthesize skip
    // the shaping when nothing else needs it.
    if (_values == nullptr || std::equal(_values, _values + 9, mix_off))
    {
        mix_on = false;
        std::copy(mix_off, mix_off + 9, mix);
        return;
    }
    std::copy(_values, _values + 9, mix);
    mix_on = true;
}

// Takes 32 gains; null or all ones turns the equaliser off. With reduced output there are fewer
// bands, each taking the mean of a group: at half rate band 0 gets the mean of gains 0 and 1.
void mpeg_audio_decoder_c::SetSubbandGains(const float* _gains)
{
    if (_gains == nullptr || std::all_of(_gains, _gains + 32, [](float _gain) { return _gain == 1.0f; }))
    {
        equaliser_on = false;
        return;
    }
    const int bands = 32 >> downsample_shift;
    const int group = 1 << downsample_shift;
    for (int k = 0; k < bands; ++k)
    {
        float sum = 0.0f;
        for (int i = 0; i < group; ++i)
        {
            sum += _gains[k * group + i];
        }
        subband_gains[k] = sum / static_cast<float>(group);
    }
    equaliser_on = true;
}

void mpeg_audio_decoder_c::ResetSynthesis()
{
    ring_index = 0;
    std::memset(history, 0, sizeof(history));
}

// Resolves the requested channels against the source's and returns mix, gain and equaliser to
// neutral, so settings from an earlier stream do not carry over.
void mpeg_audio_decoder_c::InitSynthesis()
{
    ResetSynthesis();
    if (output_channels == 0)
    {
        output_channels = source_channels;
    }
    downmix = false;
    duplicate = false;
    if (output_channels == 1)
    {
        downmix = source_channels == 2;
    }
    else if (output_channels == 2)
    {
        duplicate = source_channels == 1;
    }
    else
    {
        // -2: stereo output, a stereo source mixed down first.
        downmix = source_channels == 2;
        duplicate = true;
        output_channels = 2;
    }
    // One synthesis is enough whenever both outputs carry the same signal or only one is wanted.
    synthesised_channels = downmix || duplicate || source_channels == 1 ? 1 : 2;
    SetMix(nullptr);
    gain = 1.0f;
    equaliser_on = false;
}

// Turns 36 slots of subband values into interleaved samples. Each slot is transformed, stored as
// the newest entry of a 16-slot history and windowed over that history, so the output depends on
// earlier slots and the units must be taken in order.
void mpeg_audio_decoder_c::Synthesize(std::uint8_t* _out, const float* _left, const float* _right)
{
    const int bands = 32 >> downsample_shift;
    const int span = 2 * bands;
    const float* window = downsample_shift == 0 ? mpeg_synthesis_window
                                                : (downsample_shift == 1 ? half_window : quarter_window);
    const bool stereo_source = source_channels == 2;
    // Without mixing, gain or equaliser the subband values go to the matrixing as they are.
    const bool shape = mix_on || downmix || gain != 1.0f || equaliser_on;
    float shaped[synthesis_batch][2][32];
    float transformed[2][synthesis_batch][32];
    static_assert(36 % synthesis_batch == 0, "the batches cover the unit's slots");
    for (int slot = 0; slot < 36; ++slot)
    {
        const int lane = slot % synthesis_batch;
        if (lane == 0)
        {
            // The matrixing of the next slots at once; the window below takes them one by one.
            const float* inputs[2][synthesis_batch];
            for (int b = 0; b < synthesis_batch; ++b)
            {
                inputs[0][b] = _left + 32 * (slot + b);
                inputs[1][b] = _right + 32 * (slot + b);
                if (shape)
                {
                    // The shaping works on copies, so the decoded subband values stay as the layer
                    // decoder left them.
                    std::memcpy(shaped[b][0], inputs[0][b], sizeof(float) * static_cast<std::size_t>(bands));
                    std::memcpy(shaped[b][1], inputs[1][b], sizeof(float) * static_cast<std::size_t>(bands));
                    ShapeSubbands(shaped[b][0], shaped[b][1], bands, stereo_source);
                    inputs[0][b] = shaped[b][0];
                    inputs[1][b] = shaped[b][1];
                }
            }
            for (int channel = 0; channel < synthesised_channels; ++channel)
            {
                SynthesisCosines(transformed[channel], inputs[channel], bands);
            }
        }
        // Steps backwards around the ring, from 0 to 15, so older slots follow the newest at
        // rising indices.
        ring_index = (ring_index + 15) & 15;
        for (int channel = 0; channel < synthesised_channels; ++channel)
        {
            const float* slot_values = transformed[channel][lane];
            float* v = history[channel][ring_index];
            const int quarter = bands / 2;
            // The cosine symmetry gives 2 * bands history values from bands results. With 32
            // bands, v[0..15] are values 16..31, v[16] is 0, v[17..47] are values 31 down to 1
            // negated, and v[48..63] are values 0..15 negated.
            for (int i = 0; i < quarter; ++i)
            {
                v[i] = slot_values[quarter + i];
            }
            v[quarter] = 0.0f;
            for (int i = quarter + 1; i < quarter + bands; ++i)
            {
                v[i] = -slot_values[quarter + bands - i];
            }
            for (int i = quarter + bands; i < span; ++i)
            {
                v[i] = -slot_values[i - quarter - bands];
            }
        }
        if (_out == nullptr)
        {
            // The history above has already been updated, which is what a decode without output is
            // for.
            continue;
        }
        float samples[2][32];
        for (int channel = 0; channel < synthesised_channels; ++channel)
        {
            SynthesisWindow(samples[channel], history[channel], ring_index, window, bands);
        }
        // The slot's output samples, interleaved.
        float interleaved[64];
        int count = bands;
        if (output_channels == 1)
        {
            std::memcpy(interleaved, samples[0], sizeof(float) * static_cast<std::size_t>(bands));
        }
        else
        {
            // When one channel feeds both outputs, samples[1] was not computed and must not be
            // read.
            const float* second = samples[duplicate ? 0 : 1];
            const float left_factor = duplicate && mix_on ? mix[2] : 1.0f;
            const float right_factor = duplicate && mix_on ? mix[5] : 1.0f;
            const bool scaled = duplicate && mix_on;
            for (int j = 0; j < bands; ++j)
            {
                interleaved[2 * j] = scaled ? left_factor * samples[0][j] : samples[0][j];
                interleaved[2 * j + 1] = scaled ? right_factor * second[j] : second[j];
            }
            count = 2 * bands;
        }
        WriteSamples(_out, interleaved, count);
        _out += count * bytes_per_sample;
    }
}

void mpeg_audio_decoder_c::ShapeSubbands(float* _left, float* _right, int _bands, bool _stereo_source) const
{
    for (int k = 0; k < _bands; ++k)
    {
        float& left = _left[k];
        float& right = _right[k];
        if (!mix_on)
        {
            if (downmix)
            {
                left = (left + right) * 0.5f;
            }
        }
        else if (downmix)
        {
            left = mix[6] * left + mix[7] * right;
        }
        else if (_stereo_source)
        {
            // The new left value is held back because the right one still needs the old left.
            const float mixed_left = mix[0] * left + mix[1] * right;
            right = mix[4] * right + mix[3] * left;
            left = mixed_left;
        }
        else
        {
            left = mix[8] * left;
        }
        // After a downmix or with a mono source the right values are not synthesised, so scaling
        // them would be wasted work.
        const bool both = !downmix && _stereo_source;
        if (gain != 1.0f)
        {
            left *= gain;
            if (both)
            {
                right *= gain;
            }
        }
        if (equaliser_on)
        {
            left *= subband_gains[k];
            if (both)
            {
                right *= subband_gains[k];
            }
        }
    }
}

// Takes at most 64 values, one slot of two channels, which is the size of the local array.
void mpeg_audio_decoder_c::WriteSamples(std::uint8_t* _out, const float* _values, int _count) const
{
    if (bytes_per_sample == 2)
    {
        // Converted in one pass and stored in another, so that each pass runs on whole vectors.
        std::int16_t values[64];
        for (int i = 0; i < _count; ++i)
        {
            values[i] = ToPcm16(_values[i]);
        }
        for (int i = 0; i < _count; ++i)
        {
            // Stored low byte first whatever the host's byte order, and byte by byte, so _out
            // needs no alignment: -2 is written as FE FF.
            _out[2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
            _out[2 * i + 1] = static_cast<std::uint8_t>((values[i] >> 8) & 0xFF);
        }
    }
    else
    {
        // Float output is copied as it is, without the limits that the 16-bit path applies.
        std::memcpy(_out, _values, sizeof(float) * static_cast<std::size_t>(_count));
    }
}
