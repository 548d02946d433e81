// OGG Vorbis decoding from a whole file held in memory, into 16-bit signed little-endian
// interleaved PCM, through vorbisfile.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <iosfwd>

#include "audio/sample.h"

class ogg_decoder_c : public virtual stream_sample_c
{
public:
    // Loads the file and opens the bitstream; "File is not an OGG bitstream!" when it is none.
    ogg_decoder_c(const char* _file_name, std::uint32_t _flags);
    // Opens a fresh decoder over a copy of the file image, at its start.
    ogg_decoder_c(const ogg_decoder_c& _decoder);
    ~ogg_decoder_c() override;

    ogg_decoder_c& operator=(const ogg_decoder_c&) = delete;

    std::uint32_t ReadPcm(void* _buffer, std::uint32_t _bytes) override;
    std::uint32_t GetMemoryBytes() const override { return file.GetSize(); }
    // Rewinds, then decodes up to the target: there is no faster exact seek on a memory image.
    bool Seek(float _seconds) override;
    int GetChannels() const override;
    int GetFrequency() const override;
    int GetBits() const override { return 16; }
    double GetLength() const override;
    void Dump(std::ostream& _stream) const override;

private:
    void Open();
    static size_t ReadCallback(void* _destination, size_t _size, size_t _count, void* _decoder);
    static int SeekCallback(void* _decoder, ogg_int64_t _offset, int _origin);
    static int CloseCallback(void* _decoder);
    static long TellCallback(void* _decoder);

    mutable OggVorbis_File state;
    std::uint32_t offset = 0;
};

// A device-independent OGG stream with no output.
class ogg_stream_c : public ogg_decoder_c
{
public:
    ogg_stream_c(const char* _file_name, std::uint32_t _flags);
    ogg_stream_c(const ogg_stream_c& _stream) = default;

    sample_c* Clone() const override { return new ogg_stream_c(*this); }
    bool Update() override { return false; }
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() const override { return playing; }

private:
    bool playing = false;
};
