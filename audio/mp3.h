// MP3 files: the frame range of a file held whole in memory (after an ID3v2 tag or junk, before
// an ID3v1 tag) decoded into 16-bit PCM by the MPEG audio decoder.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "audio/byte_stream.h"
#include "audio/mpeg_audio_decoder.h"
#include "audio/sample.h"

class mp3_decoder_c : public virtual stream_sample_c
{
public:
    // Loads the file and opens the decoder on its frames; "Could not open audio MPEG!" when no
    // valid MPEG audio stream is found.
    mp3_decoder_c(const char* _file_name, std::uint32_t _flags);
    // Opens a fresh decoder over a copy of the file image, at its start.
    mp3_decoder_c(const mp3_decoder_c& _decoder);
    ~mp3_decoder_c() override;

    mp3_decoder_c& operator=(const mp3_decoder_c&) = delete;

    std::uint32_t ReadPcm(void* _buffer, std::uint32_t _bytes) override;
    std::uint32_t GetMemoryBytes() const override { return file.GetSize(); }
    bool Seek(float _seconds) override;
    int GetChannels() const override { return channels; }
    int GetFrequency() const override { return rate; }
    int GetBits() const override { return 16; }
    double GetLength() const override;
    void Dump(std::ostream& _stream) const override;

    // Where the frames lie in the file.
    std::int32_t GetFramesStart() const { return frames_start; }
    std::int32_t GetFramesLength() const { return frames_length; }

private:
    void Open();

    memory_stream_c file_stream;
    slice_stream_c frames;
    mpeg_audio_decoder_c decoder;
    std::int32_t channels = 0;
    std::int32_t rate = 0;
    std::int32_t frames_start = 0;
    std::int32_t frames_length = 0;
    // A LAME tag's delay and padding: decoded bytes before the sound, and the sound's bytes (-1
    // when the file records neither).
    std::int32_t lead_bytes = 0;
    std::int32_t sound_bytes = -1;
};

// A device-independent MP3 stream with no output.
class mp3_stream_c : public mp3_decoder_c
{
public:
    mp3_stream_c(const char* _file_name, std::uint32_t _flags);
    mp3_stream_c(const mp3_stream_c& _stream) = default;

    sample_c* Clone() const override { return new mp3_stream_c(*this); }
    bool Update() override { return false; }
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() const override { return playing; }

private:
    bool playing = false;
};
