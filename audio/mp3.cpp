#include "audio/mp3.h"

#include <algorithm>
#include <cmath>
#include <ostream>

mp3_decoder_c::mp3_decoder_c(const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), stream_sample_c(_file_name, _flags)
{
    Open();
}

mp3_decoder_c::mp3_decoder_c(const mp3_decoder_c& _decoder) : sample_c(_decoder), stream_sample_c(_decoder)
{
    Open();
}

mp3_decoder_c::~mp3_decoder_c()
{
    decoder.Close();
    frames.Close();
    file_stream.Close();
}

namespace
{
// Frames of one stream one after another from _at in the range that ends at _end: how many headers
// (up to _most) stand in a row, each where the frame before it ends and of the first one's stream;
// and whether the frames counted end the range, leaving fewer bytes than a header takes.
struct frame_run_c
{
    int headers = 0;
    bool ends_range = false;
};

frame_run_c FrameRun(const std::uint8_t* _data, std::int32_t _at, std::int32_t _end, int _most)
{
    frame_run_c run;
    std::int64_t at = _at;
    while (run.headers < _most && _end - at >= 4)
    {
        const std::int32_t bytes = MpegFrameBytes(_data + at);
        if (bytes == 0 || (run.headers > 0 && !IsSameMpegStream(_data + _at, _data + at)))
        {
            return run;
        }
        ++run.headers;
        at += bytes;
    }
    run.ends_range = run.headers > 0 && at <= _end && _end - at < 4;
    return run;
}

// Whether a frame starts at _at of the frame range that ends at _end. A valid header alone does not
// make a frame: the data of a frame the decoder cannot open (free format) or of junk holds false
// syncs. The header that the frame's length leads to must be one of the same stream, or the frame
// must end the range (the last frame of a short file; a tag after it lies past _end, and 1 to 3
// stray bytes after it hold no header).
bool IsFrameAt(const std::uint8_t* _data, std::int32_t _at, std::int32_t _end)
{
    const frame_run_c run = FrameRun(_data, _at, _end, 2);
    return run.headers == 2 || run.ends_range;
}

// Where the frames begin among the first _last + 1 bytes of a file whose frame range ends at _end;
// -1 when nowhere. The frames decide the stream's kind, not a header in the junk before them: first
// three frames in a row are looked for, then a frame by IsFrameAt, whose next header may itself be
// junk. A header of the same kind at the start of the file starts the frames even when damage
// follows it; one that no frame follows within the junk is taken too, as the decoder will.
std::int32_t FirstFrame(const std::uint8_t* _data, std::int32_t _last, std::int32_t _end)
{
    const bool header_first = _end >= 4 && IsMpegFrameHeader(_data);
    auto starts = [&](std::int32_t _at)
    { return header_first && IsSameMpegStream(_data, _data + _at) ? 0 : _at; };
    for (std::int32_t at = 0; at <= _last; ++at)
    {
        if (FrameRun(_data, at, _end, 3).headers == 3)
        {
            return starts(at);
        }
    }
    for (std::int32_t at = 0; at <= _last; ++at)
    {
        if (IsFrameAt(_data, at, _end))
        {
            return starts(at);
        }
    }
    return header_first ? 0 : -1;
}

// Whether a free-format header is at _header: valid but for its bitrate index 0.
bool IsFreeFormatHeader(const std::uint8_t* _header)
{
    const std::uint8_t with_bitrate[4] = {_header[0], _header[1],
                                          static_cast<std::uint8_t>(_header[2] | 0x10), _header[3]};
    return (_header[2] >> 4) == 0 && MpegFrameBytes(with_bitrate) != 0;
}

// Where the stream that begins with the frame at _start ends: at the first frame of another
// version, layer, sample rate or number of channels, or a free-format frame after the last frame,
// which the decoder would skip, still searching the rest for frames of its own kind in that other
// stream's data. Damaged bytes between frames are passed over to the next frame.
std::int32_t StreamEnd(const std::uint8_t* _data, std::int32_t _start, std::int32_t _end)
{
    if (_end - _start < 4 || MpegFrameBytes(_data + _start) == 0)
    {
        return _end;
    }
    std::int32_t at = _start;
    while (_end - at >= 4)
    {
        const std::int32_t bytes = MpegFrameBytes(_data + at);
        if (bytes != 0 && IsSameMpegStream(_data + _start, _data + at))
        {
            at += bytes;
            continue;
        }
        if ((bytes != 0 && IsFrameAt(_data, at, _end)) || IsFreeFormatHeader(_data + at))
        {
            return at;
        }
        do
        {
            ++at;
        } while (_end - at >= 4 && !IsFrameAt(_data, at, _end));
    }
    return _end;
}
} // namespace

void mp3_decoder_c::Open()
{
    file_stream.Open(const_cast<std::uint8_t*>(file.GetData()), static_cast<std::int32_t>(file.GetSize()), 0);
    const std::int32_t stream_length =
        static_cast<std::int32_t>(file_stream.Control(byte_stream_c::control_length, 0, 0));
    const std::uint8_t* data = file.GetData();
    std::int32_t start = 0;
    std::int32_t length = 0;
    if ((file_stream.PeekU32BE() & 0xFFFFFF00u) == 0x49443300u)
    {
        file_stream.ReadBytes(nullptr, 6);
        std::int32_t size = 0;
        for (int i = 0; i < 4; ++i)
        {
            size = size * 128 + static_cast<std::int32_t>(file_stream.ReadU8());
        }
        file_stream.ReadBytes(nullptr, size);
        start = static_cast<std::int32_t>(file_stream.Control(byte_stream_c::control_position, 0, 0));
        length = stream_length - start;
    }
    else
    {
        file_stream.SeekTo(stream_length - 128);
        std::uint8_t tag[3] = {};
        const bool has_tag =
            file_stream.ReadBytes(tag, 3) == 3 && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G';
        const std::int32_t end = has_tag ? stream_length - 128 : stream_length;
        length = end;
        // Up to 1024 bytes of junk go before the first frame. When no frame starts within them there
        // is nothing to open: a header found there alone may be a false sync in the data of frames
        // the decoder refuses.
        if (stream_length >= 4)
        {
            start = FirstFrame(data, std::min(1024, end), end);
            length = start >= 0 ? end - start : 0;
            start = std::max<std::int32_t>(start, 0);
        }
    }
    length = StreamEnd(data, start, start + std::max<std::int32_t>(length, 0)) - start;
    // A file shorter than its tags holds no frames at all.
    frames_start = start;
    frames_length = std::max<std::int32_t>(length, 0);
    frames.Open(&file_stream, frames_start, frames_length);
    std::int32_t stereo = 0;
    if (decoder.Open(&frames, &rate, &stereo, 1, 0, 0) != 0)
    {
        throw file_error_c(file_name.c_str(), "Could not open audio MPEG!");
    }
    channels = stereo != 0 ? 2 : 1;
    lead_bytes = 0;
    sound_bytes = -1;
    if (decoder.GetEncoderDelay() >= 0)
    {
        // Of the decoded samples, the sound begins after the encoder's delay and the decoder's own
        // 529 (filterbank and transform) and ends the padding before the frames' end, shifted alike.
        const std::int64_t begin = decoder.GetEncoderDelay() + 529;
        const std::int64_t end = decoder.GetTaggedSamples() - decoder.GetEncoderPadding() + 529;
        const std::int64_t frame_bytes = channels * 2;
        if (end > begin && end * frame_bytes < 0x7FFFFFFF)
        {
            lead_bytes = static_cast<std::int32_t>(begin * frame_bytes);
            sound_bytes = static_cast<std::int32_t>((end - begin) * frame_bytes);
            decoder.SeekTo(lead_bytes);
        }
    }
}

std::uint32_t mp3_decoder_c::ReadPcm(void* _buffer, std::uint32_t _bytes)
{
    auto bytes = static_cast<std::int32_t>(std::min<std::uint32_t>(_bytes, 0x7FFFFFFF));
    if (sound_bytes >= 0)
    {
        const auto at =
            static_cast<std::int32_t>(decoder.Control(byte_stream_c::control_position, 0, 0)) - lead_bytes;
        bytes = std::clamp(sound_bytes - at, 0, bytes);
        if (bytes == 0)
        {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(std::max<std::int32_t>(decoder.ReadBytes(_buffer, bytes), 0));
}

bool mp3_decoder_c::Seek(float _seconds)
{
    double frames_in = std::trunc(static_cast<double>(rate) * _seconds);
    if (!(frames_in >= 0.0))
    {
        frames_in = 0.0;
    }
    const double byte = std::min(frames_in * channels * 2,
                                 sound_bytes >= 0 ? static_cast<double>(sound_bytes) : 2147483647.0);
    decoder.SeekTo(static_cast<std::int32_t>(byte) + lead_bytes);
    return true;
}

double mp3_decoder_c::GetLength() const
{
    const double bytes = sound_bytes >= 0
                             ? static_cast<double>(sound_bytes)
                             : static_cast<double>(const_cast<mpeg_audio_decoder_c&>(decoder).Control(
                                   byte_stream_c::control_length, 0, 0));
    const double per_second = static_cast<double>(channels) * rate * 2;
    return per_second > 0.0 ? bytes / per_second : 0.0;
}

void mp3_decoder_c::Dump(std::ostream& _stream) const
{
    stream_sample_c::Dump(_stream);
    DumpDecoded(_stream);
}

mp3_stream_c::mp3_stream_c(const char* _file_name, std::uint32_t _flags)
    : sample_c(_flags), stream_sample_c(_file_name, _flags), mp3_decoder_c(_file_name, _flags)
{
}

bool mp3_stream_c::Play()
{
    playing = true;
    return false;
}

bool mp3_stream_c::Stop()
{
    playing = false;
    return false;
}
