/*
 * Turns interleaved float samples into a complete sound file in memory, then writes it in one go,
 * so both formats share WriteBytes and its error. The WAVE path is a fixed header followed by the
 * samples rounded to 16 bits. The Vorbis path feeds the encoder in chunks, moves finished packets
 * into an Ogg stream and appends the pages that stream yields to the output, those of the three
 * header packets first.
 */
#include "tools/content/sound_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace
{
void PutU16(std::vector<std::uint8_t>& _out, unsigned _value)
{
    _out.push_back(static_cast<std::uint8_t>(_value & 0xFF));
    _out.push_back(static_cast<std::uint8_t>((_value >> 8) & 0xFF));
}

// The low half goes first, so the bytes are little-endian whatever the machine: 0x11223344 comes
// out as 44 33 22 11.
void PutU32(std::vector<std::uint8_t>& _out, std::uint32_t _value)
{
    PutU16(_out, _value & 0xFFFF);
    PutU16(_out, _value >> 16);
}

void PutId(std::vector<std::uint8_t>& _out, const char* _id)
{
    _out.insert(_out.end(), _id, _id + 4);
}

// Clamping comes before the cast so that a sample past full scale stays at the limit instead of
// wrapping: 1.5 gives 32767, and -1.0 gives -32767.
std::int16_t ToPcm16(float _sample)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(_sample, -1.0f, 1.0f) * 32767.0f));
}

void WriteBytes(const std::string& _path, const std::vector<std::uint8_t>& _bytes)
{
    std::ofstream out(_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
    if (!out)
    {
        throw std::runtime_error("Could not write " + _path);
    }
}
} // namespace

void WriteWaveFile(const std::string& _path, int _channels, int _rate, const std::vector<float>& _samples)
{
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(_samples.size() * 2);
    const unsigned align = static_cast<unsigned>(_channels) * 2;
    std::vector<std::uint8_t> out;
    PutId(out, "RIFF");
    // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk, 8 for the
    // data chunk's head. 100 samples make 200 bytes of data and a size of 236.
    PutU32(out, 4 + 8 + 16 + 8 + data_bytes);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, static_cast<unsigned>(_channels));
    PutU32(out, static_cast<std::uint32_t>(_rate));
    PutU32(out, static_cast<std::uint32_t>(_rate) * align);
    PutU16(out, align);
    PutU16(out, 16);
    PutId(out, "data");
    PutU32(out, data_bytes);
    for (float sample : _samples)
    {
        PutU16(out, static_cast<std::uint16_t>(ToPcm16(sample)));
    }
    WriteBytes(_path, out);
}

void WriteOggFile(const std::string& _path, int _channels, int _rate, const std::vector<float>& _samples,
                  float _quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, _channels, _rate, _quality) != 0)
    {
        vorbis_info_clear(&info);
        throw std::runtime_error("Could not set up the Vorbis encoder for " + _path);
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "tovrane content generator");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the output the same on every run.
    ogg_stream_init(&stream, 0x746F7672);

    std::vector<std::uint8_t> out;
    auto put_page = [&](const ogg_page& _page)
    {
        out.insert(out.end(), _page.header, _page.header + _page.header_len);
        out.insert(out.end(), _page.body, _page.body + _page.body_len);
    };
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    // A flush forces out pages that are not yet full, so the audio starts on a fresh page, as
    // Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        put_page(page);
    }

    // Every block the encoder has ready goes out as packets and pages.
    auto drain = [&]
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    put_page(page);
                }
            }
        }
    };
    // A trailing part of a frame is dropped; _channels must not be 0.
    const std::size_t frames = _samples.size() / static_cast<std::size_t>(_channels);
    constexpr std::size_t chunk = 1024;
    for (std::size_t start = 0; start < frames; start += chunk)
    {
        std::size_t count = std::min(chunk, frames - start);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i)
        {
            for (int c = 0; c < _channels; ++c)
            {
                // The encoder wants one array for each channel: in stereo, start 1024, i 1 and c 1
                // read sample 2051.
                buffer[c][i] = _samples[(start + i) * static_cast<std::size_t>(_channels) + c];
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // Zero frames tell the encoder that the input has ended. The drain then collects the last
    // blocks, and the flush after it the page that is still part full.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        put_page(page);
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    // Cleared last, because dsp was set up from info and refers to it.
    vorbis_info_clear(&info);
    WriteBytes(_path, out);
}
