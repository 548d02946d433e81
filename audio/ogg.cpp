#include "audio/ogg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include <ogg/ogg.h>

namespace
{
// True when the last whole page in the image closes its logical stream. vorbisfile plays a file
// cut anywhere after its headers up to its last whole page and then ends as if the music were
// over; only the missing end-of-stream mark tells such a copy from a whole file.
bool EndsItsStream(const ifs_file_c& _file)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    const std::uint32_t size = _file.GetSize();
    char* buffer = size > 0 ? ogg_sync_buffer(&sync, static_cast<long>(size)) : nullptr;
    bool ends = false;
    if (buffer != nullptr)
    {
        std::memcpy(buffer, _file.GetData(), size);
        ogg_sync_wrote(&sync, static_cast<long>(size));
        ogg_page page;
        // 1: a whole page; -1: bytes that start no page were skipped; 0: what is left is no whole
        // page (the part of a page a cut leaves, or nothing).
        for (int result; (result = ogg_sync_pageout(&sync, &page)) != 0;)
        {
            if (result > 0)
            {
                ends = ogg_page_eos(&page) != 0;
            }
        }
    }
    ogg_sync_clear(&sync);
    return ends;
}
} // namespace

ogg_decoder_c::ogg_decoder_c(const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), stream_sample_c(_file_name, _flags)
{
    Open();
}

ogg_decoder_c::ogg_decoder_c(const ogg_decoder_c& _decoder) : sample_c(_decoder), stream_sample_c(_decoder)
{
    Open();
}

ogg_decoder_c::~ogg_decoder_c()
{
    ov_clear(&state);
}

void ogg_decoder_c::Open()
{
    offset = 0;
    ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    std::memset(&state, 0, sizeof(state));
    if (ov_open_callbacks(this, &state, nullptr, 0, callbacks) < 0)
    {
        throw file_error_c(file_name.c_str(), "File is not an OGG bitstream!");
    }
    cut_short = !EndsItsStream(file);
}

size_t ogg_decoder_c::ReadCallback(void* _destination, size_t _size, size_t _count, void* _decoder)
{
    auto* decoder = static_cast<ogg_decoder_c*>(_decoder);
    if (_size == 0 || _count == 0)
    {
        return 0;
    }
    std::uint32_t size = decoder->file.GetSize();
    std::size_t left = decoder->offset < size ? size - decoder->offset : 0;
    std::size_t items = std::min(_count, left / _size);
    if (items > 0)
    {
        std::memcpy(_destination, decoder->file.GetData() + decoder->offset, items * _size);
        decoder->offset += static_cast<std::uint32_t>(items * _size);
    }
    return items;
}

int ogg_decoder_c::SeekCallback(void* _decoder, ogg_int64_t _offset, int _origin)
{
    auto* decoder = static_cast<ogg_decoder_c*>(_decoder);
    const ogg_int64_t size = decoder->file.GetSize();
    ogg_int64_t target;
    switch (_origin)
    {
    case SEEK_SET:
        target = _offset;
        break;
    case SEEK_CUR:
        target = decoder->offset + _offset;
        break;
    case SEEK_END:
        target = size + _offset;
        break;
    default:
        return -1;
    }
    // The end itself is a valid position: vorbisfile seeks there to find the stream's length.
    if (target < 0 || target > size)
    {
        return -1;
    }
    decoder->offset = static_cast<std::uint32_t>(target);
    return 0;
}

int ogg_decoder_c::CloseCallback(void*)
{
    return 0;
}

long ogg_decoder_c::TellCallback(void* _decoder)
{
    return static_cast<long>(static_cast<ogg_decoder_c*>(_decoder)->offset);
}

std::uint32_t ogg_decoder_c::ReadPcm(void* _buffer, std::uint32_t _bytes)
{
    auto* bytes = static_cast<char*>(_buffer);
    std::uint32_t done = 0;
    while (done < _bytes)
    {
        int section = 0;
        int request = static_cast<int>(std::min<std::uint32_t>(_bytes - done, 0x40000000));
        long result = ov_read(&state, bytes + done, request, 0, 2, 1, &section);
        if (result <= 0)
        {
            break;
        }
        done += static_cast<std::uint32_t>(result);
    }
    return done;
}

bool ogg_decoder_c::Seek(float _seconds)
{
    if (ov_raw_seek(&state, 0) != 0)
    {
        return false;
    }
    double frames = std::trunc(static_cast<double>(GetFrequency()) * _seconds);
    if (!(frames >= 0.0))
    {
        frames = 0.0;
    }
    // A target past the end (a loop start of 1e30 s, say) is cut to one frame past it, where the
    // decode below runs out and the seek fails, before it becomes an integer.
    const ogg_int64_t total = ov_pcm_total(&state, -1);
    frames = std::min(frames, total >= 0 ? static_cast<double>(total) + 1.0 : 1.0e15);
    std::int64_t bytes = static_cast<std::int64_t>(frames) * GetChannels() * 2;
    char scratch[4096];
    while (bytes > 0)
    {
        int section = 0;
        long result =
            ov_read(&state, scratch, static_cast<int>(std::min<std::int64_t>(bytes, sizeof(scratch))), 0, 2,
                    1, &section);
        if (result <= 0)
        {
            return false;
        }
        bytes -= result;
    }
    return true;
}

int ogg_decoder_c::GetChannels() const
{
    vorbis_info* info = ov_info(&state, -1);
    return info != nullptr ? info->channels : 0;
}

int ogg_decoder_c::GetFrequency() const
{
    vorbis_info* info = ov_info(&state, -1);
    return info != nullptr ? static_cast<int>(info->rate) : 0;
}

double ogg_decoder_c::GetLength() const
{
    double total = ov_time_total(&state, -1);
    return total < 0.0 ? 0.0 : total;
}

void ogg_decoder_c::Dump(std::ostream& _stream) const
{
    stream_sample_c::Dump(_stream);
    DumpDecoded(_stream);
}

ogg_stream_c::ogg_stream_c(const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), stream_sample_c(_file_name, _flags), ogg_decoder_c(_file_name, _flags)
{
}

bool ogg_stream_c::Play()
{
    playing = true;
    return false;
}

bool ogg_stream_c::Stop()
{
    playing = false;
    return false;
}
