// RIFF WAVE files, the PCM format record and the wave cache that lets every sound of one file
// share a single loaded copy.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/string.h"
#include "platform/dsound/dsound.h"

// True when the image holds at least 12 bytes, starts with "RIFF" and has "WAVE" at offset 8.
bool IsRiffWave(const ifs_file_c& _file);

struct wave_chunks_c
{
    const std::uint8_t* format = nullptr;
    std::uint32_t format_bytes = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t data_size = 0;
};

// Finds the "fmt " and "data" bodies. Throws file_error_c with "Unexpected end of file!" when
// the RIFF body or the format runs past the image, "File does not contain any sample!" when
// either chunk is missing. A data size that runs past the image is cut to what it holds.
wave_chunks_c FindWaveChunks(const ifs_file_c& _file);

// The format record at the start of a "fmt " body: up to 18 bytes, the rest zero.
WAVEFORMATEX ReadWaveFormat(const wave_chunks_c& _chunks);

// True for PCM of 8 or 16 bits with channels, rate and block align all non-zero.
bool IsPlayablePcm(const WAVEFORMATEX& _format);

WAVEFORMATEX MakePcmFormat(int _channels, int _samples_per_second, int _bits);

// The PCM of one WAV file.
class wave_data_c
{
public:
    virtual ~wave_data_c() = default;
    virtual const WAVEFORMATEX* GetFormat() const = 0;
    virtual std::uint32_t GetSize() const = 0;
    // Copies PCM from the start of the data; returns min(size, count).
    virtual std::uint32_t Read(void* _destination, std::uint32_t _bytes) const = 0;
    virtual std::uint32_t GetMemoryBytes() const = 0;
};

// Keeps only the name, the format and the size; every Read loads the file again.
class wave_file_data_c : public wave_data_c
{
public:
    explicit wave_file_data_c(const char* _file_name);

    const WAVEFORMATEX* GetFormat() const override { return &format; }
    std::uint32_t GetSize() const override { return size; }
    std::uint32_t Read(void* _destination, std::uint32_t _bytes) const override;
    std::uint32_t GetMemoryBytes() const override { return 0; }

private:
    string_c file_name;
    std::uint32_t size;
    WAVEFORMATEX format;
};

// Keeps the PCM in memory.
class wave_memory_data_c : public wave_data_c
{
public:
    explicit wave_memory_data_c(const char* _file_name);

    const WAVEFORMATEX* GetFormat() const override { return &format; }
    std::uint32_t GetSize() const override { return static_cast<std::uint32_t>(pcm.size()); }
    std::uint32_t Read(void* _destination, std::uint32_t _bytes) const override;
    std::uint32_t GetMemoryBytes() const override { return GetSize(); }

private:
    std::vector<std::uint8_t> pcm;
    WAVEFORMATEX format;
};

class wave_cache_c
{
public:
    explicit wave_cache_c(bool _keep_in_memory);
    virtual ~wave_cache_c();

    wave_cache_c(const wave_cache_c&) = delete;
    wave_cache_c& operator=(const wave_cache_c&) = delete;

    wave_data_c* Find(const char* _name) const;
    // Loads the file and appends an entry with no uses; a failed load leaves no entry.
    wave_data_c* Add(const char* _name);
    void AddUse(const wave_data_c* _data);
    void RemoveUse(const wave_data_c* _data);
    std::uint32_t TotalBytes() const;
    std::uint32_t GetUses(const wave_data_c* _data) const;
    std::size_t GetEntryCount() const { return entries.size(); }
    bool KeepsInMemory() const { return keep_in_memory; }
    void DumpCache(std::ostream& _stream) const;

private:
    struct entry_c
    {
        string_c name;
        std::unique_ptr<wave_data_c> data;
        std::uint32_t uses;
    };
    entry_c* EntryOf(const wave_data_c* _data) const;

    std::vector<std::unique_ptr<entry_c>> entries;
    bool keep_in_memory;
};

// One counted use of a cached wave.
class wave_use_c
{
public:
    wave_use_c(wave_cache_c& _cache, wave_data_c* _data);
    wave_use_c(const wave_use_c& _use);
    ~wave_use_c();

    wave_use_c& operator=(const wave_use_c&) = delete;

    wave_cache_c& GetCache() const { return *cache; }
    wave_data_c* GetData() const { return data; }

private:
    wave_cache_c* cache;
    wave_data_c* data;
};
