// The sound interface that the game holds every sound through, the PCM reader interface of the
// decoders, and the two bases of every concrete sound: decoded streams over a whole compressed
// file in memory, and static sounds played from the wave cache.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "audio/wave.h"
#include "base/file.h"
#include "base/maths.h"
#include "base/string.h"

// One line of a dump that is written when its flag bit is set.
struct flag_line_c
{
    std::uint32_t bit;
    const char* text;
};
void WriteFlagLines(std::ostream& _stream, std::uint32_t _flags, std::initializer_list<flag_line_c> _lines);

class sample_c
{
public:
    // Flag bits fixed at construction.
    static constexpr std::uint32_t flag_frequency = 0x1;
    static constexpr std::uint32_t flag_volume = 0x2;
    static constexpr std::uint32_t flag_pan = 0x4;
    static constexpr std::uint32_t flag_3d = 0x8;
    static constexpr std::uint32_t flag_looping = 0x100;
    static constexpr std::uint32_t flag_worker = 0x10000;

    explicit sample_c(std::uint32_t _flags) : flags(_flags) {}
    sample_c(const sample_c& _sample) = default;
    sample_c& operator=(const sample_c&) = delete;
    virtual ~sample_c() = default;

    virtual sample_c* Clone() const = 0;
    virtual std::uint32_t Read(void* _buffer, std::uint32_t _bytes) = 0;
    virtual bool SetFrequency(int _hertz) { return false; }
    virtual bool SetVolume(float _decibels) { return false; }
    virtual bool SetPan(float _decibels) { return false; }
    virtual bool SetDistances(float _minimum, float _maximum) { return false; }
    virtual bool SetPosition(const vector3_c& _position) { return false; }
    virtual bool SetVelocity(const vector3_c& _velocity) { return false; }
    virtual bool SetLoopStart(float _seconds) { return false; }
    virtual bool Seek(float _seconds) = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual int GetChannels() const = 0;
    virtual int GetFrequency() const = 0;
    virtual int GetBits() const = 0;
    virtual double GetLength() const = 0;
    virtual void Dump(std::ostream& _stream) const;

    std::uint32_t GetFlags() const { return flags; }

protected:
    const std::uint32_t flags;
};

// The PCM side of a decoder. ReadPcm is the decoder's raw read, apart from the sample's Read,
// which a looping stream builds on it.
class pcm_reader_c
{
public:
    virtual std::uint32_t ReadPcm(void* _buffer, std::uint32_t _bytes) = 0;
    // One refill step of a stream fed by a worker.
    virtual bool Update() = 0;
    virtual bool NeedsWorker() const { return false; }
    virtual std::uint32_t GetMemoryBytes() const = 0;

protected:
    ~pcm_reader_c() = default;
};

class stream_sample_c : public pcm_reader_c, public virtual sample_c
{
public:
    // Loads the whole file, relative to the working directory.
    stream_sample_c(const char* _file_name, std::uint32_t _flags);
    stream_sample_c(const stream_sample_c& _stream);

    // Reads from the decoder; a looping stream goes on from the loop start at the end.
    std::uint32_t Read(void* _buffer, std::uint32_t _bytes) override;
    bool SetLoopStart(float _seconds) override;
    void Dump(std::ostream& _stream) const override;

    float GetLoopStart() const { return loop_start; }
    const string_c& GetFileName() const { return file_name; }
    // The file ends before its stream does (a copy cut short): the decoder plays what the file
    // holds, and the stream ends early. Nothing in the sound says so, so its owner asks here to
    // tell the player. The decoder finds it out on each opening, a copy's too.
    bool IsCutShort() const { return cut_short; }

protected:
    // The decoder's lines of a dump: length, channels, frequency, bits and the file size.
    void DumpDecoded(std::ostream& _stream) const;

    string_c file_name;
    ifs_file_c file;
    float loop_start;
    bool cut_short = false;
};

class static_sample_c : public virtual sample_c
{
public:
    // Takes a use of the cached wave of that name, loading it on the first use.
    static_sample_c(wave_cache_c& _cache, const char* _file_name, std::uint32_t _flags);
    static_sample_c(const static_sample_c& _sample) = default;

    const WAVEFORMATEX& GetFormat() const { return *wave.GetData()->GetFormat(); }
    std::uint32_t GetSize() const { return wave.GetData()->GetSize(); }
    const wave_data_c* GetWaveData() const { return wave.GetData(); }

    std::uint32_t Read(void* _buffer, std::uint32_t _bytes) override;
    int GetChannels() const override { return GetFormat().nChannels; }
    int GetFrequency() const override { return static_cast<int>(GetFormat().nSamplesPerSec); }
    int GetBits() const override { return GetFormat().wBitsPerSample; }
    double GetLength() const override;
    void Dump(std::ostream& _stream) const override;

protected:
    wave_use_c wave;
};
