/*
 * Parses RIFF WAVE images into a PCM block and its format, and shares loaded waves among counted
 * uses. A load reads the file whole, checks its signature, locates its chunks, then decodes and
 * tests the format record. The two data classes keep different parts of that temporary load: one
 * re-reads the file on every Read, the other holds a copy of the PCM. The cache owns these objects
 * and finds them by name or, for the use counts, by address.
 */
#include "audio/wave.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "base/path.h"

namespace
{
std::uint32_t ReadU32(const std::uint8_t* _bytes)
{
    // Low byte first: 10 B1 02 00 gives 0x0002B110, or 176400. Each byte is widened before its
    // shift, so a high top byte never lands in the sign bit of an int.
    return static_cast<std::uint32_t>(_bytes[0]) | static_cast<std::uint32_t>(_bytes[1]) << 8 |
           static_cast<std::uint32_t>(_bytes[2]) << 16 | static_cast<std::uint32_t>(_bytes[3]) << 24;
}

std::uint16_t ReadU16(const std::uint8_t* _bytes)
{
    return static_cast<std::uint16_t>(_bytes[0] | _bytes[1] << 8);
}

// Loads a WAV file whole (relative to the working directory) and finds its chunks; a file
// that is not RIFF WAVE, or not 8- or 16-bit PCM, is an unknown format.
struct loaded_wave_c
{
    explicit loaded_wave_c(const char* _file_name) : file(Load(_file_name))
    {
        // The signature has to be tested here, because FindWaveChunks checks sizes only and would
        // walk any bytes as chunks.
        if (!IsRiffWave(file))
        {
            throw file_error_c(_file_name, "Unknown file format!");
        }
        chunks = FindWaveChunks(file);
        format = ReadWaveFormat(chunks);
        if (!IsPlayablePcm(format))
        {
            throw file_error_c(_file_name, "Unknown file format!");
        }
    }

    static ifs_file_c Load(const char* _file_name)
    {
        directory_cache_c directory;
        return ifs_file_c(_file_name);
    }

    // Owns the bytes that the pointers in chunks refer to, so those pointers are good only as long
    // as this object lives.
    ifs_file_c file;
    wave_chunks_c chunks;
    WAVEFORMATEX format{};
};
} // namespace

bool IsRiffWave(const ifs_file_c& _file)
{
    const std::uint8_t* data = _file.GetData();
    // The size test comes first, so the comparisons touch only the 12 bytes it has shown to exist.
    return _file.GetSize() >= 12 && data != nullptr && std::memcmp(data, "RIFF", 4) == 0 &&
           std::memcmp(data + 8, "WAVE", 4) == 0;
}

wave_chunks_c FindWaveChunks(const ifs_file_c& _file)
{
    const char* name = _file.GetName().c_str();
    const std::uint8_t* data = _file.GetData();
    const std::uint64_t image = _file.GetSize();
    wave_chunks_c chunks;
    if (image < 12)
    {
        throw file_error_c(name, "Unexpected end of file!");
    }
    // The RIFF size leaves out the first 8 bytes: a size of 36 puts the end at 44. The 64-bit sum
    // cannot wrap, and bytes after the end are tolerated.
    const std::uint64_t end = 8 + static_cast<std::uint64_t>(ReadU32(data + 4));
    if (end > image)
    {
        throw file_error_c(name, "Unexpected end of file!");
    }
    std::uint64_t offset = 12;
    while (offset < end)
    {
        if (offset + 8 > image)
        {
            throw file_error_c(name, "Unexpected end of file!");
        }
        const std::uint8_t* id = data + offset;
        const std::uint64_t body = offset + 8;
        const std::uint32_t size = ReadU32(data + offset + 4);
        // Only the first "fmt " chunk counts; a later one fails both tests and is stepped over.
        if (std::memcmp(id, "fmt ", 4) == 0 && chunks.format == nullptr)
        {
            // The record needs its first 14 bytes (up to the block align); what the image holds
            // of the rest up to 18 bytes is taken, the remainder reads as zero.
            std::uint64_t available = body <= image ? image - body : 0;
            if (size < 14 || available < 14)
            {
                throw file_error_c(name, "Unexpected end of file!");
            }
            chunks.format = data + body;
            chunks.format_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>({size, available, 18}));
            // The chunks may come in either order. If the only data so far is empty, the walk goes
            // on in search of a fuller "data" chunk.
            if (chunks.data != nullptr && chunks.data_size != 0)
            {
                return chunks;
            }
        }
        else if (std::memcmp(id, "data", 4) == 0 && (chunks.data == nullptr || chunks.data_size == 0))
        {
            // A chunk that claims 1000 bytes with 600 left in the image gets a size of 600. Once
            // the format is known, even an empty chunk ends the search.
            std::uint64_t available = body <= image ? image - body : 0;
            chunks.data = data + std::min(body, image);
            chunks.data_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, available));
            if (chunks.format != nullptr)
            {
                return chunks;
            }
        }
        // Chunk bodies are padded to an even length: size 5 advances by 6, size 4 by 4. Widening
        // before the addition keeps 0xFFFFFFFF from wrapping to 0.
        offset = body + ((static_cast<std::uint64_t>(size) + 1) & ~std::uint64_t(1));
    }
    if (chunks.format == nullptr || chunks.data == nullptr)
    {
        throw file_error_c(name, "File does not contain any sample!");
    }
    return chunks;
}

WAVEFORMATEX ReadWaveFormat(const wave_chunks_c& _chunks)
{
    // The zero fill supplies missing fields: a 16-byte record gives cbSize 0, and a 14-byte one
    // gives 0 bits, which IsPlayablePcm refuses.
    std::uint8_t record[18] = {};
    std::memcpy(record, _chunks.format, std::min<std::uint32_t>(_chunks.format_bytes, 18));
    WAVEFORMATEX format;
    format.wFormatTag = ReadU16(record);
    format.nChannels = ReadU16(record + 2);
    format.nSamplesPerSec = ReadU32(record + 4);
    format.nAvgBytesPerSec = ReadU32(record + 8);
    format.nBlockAlign = ReadU16(record + 12);
    format.wBitsPerSample = ReadU16(record + 14);
    format.cbSize = ReadU16(record + 16);
    return format;
}

bool IsPlayablePcm(const WAVEFORMATEX& _format)
{
    return _format.wFormatTag == WAVE_FORMAT_PCM &&
           (_format.wBitsPerSample == 8 || _format.wBitsPerSample == 16) && _format.nChannels != 0 &&
           _format.nSamplesPerSec != 0 && _format.nBlockAlign != 0;
}

WAVEFORMATEX MakePcmFormat(int _channels, int _samples_per_second, int _bits)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(_channels);
    format.nSamplesPerSec = static_cast<DWORD>(_samples_per_second);
    // For 2 channels at 22050 Hz and 16 bits this gives 4 bytes a frame, and so 88200 bytes a
    // second below.
    format.nBlockAlign = static_cast<WORD>(_bits / 8 * _channels);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.wBitsPerSample = static_cast<WORD>(_bits);
    format.cbSize = 0;
    return format;
}

wave_file_data_c::wave_file_data_c(const char* _file_name) : file_name(_file_name)
{
    // The loaded image is freed when the constructor returns; a file error passes to the caller.
    loaded_wave_c wave(_file_name);
    size = wave.chunks.data_size;
    format = wave.format;
}

// Loads and checks the whole file anew. A file error becomes a count of 0, which looks the same as
// reading an empty wave.
std::uint32_t wave_file_data_c::Read(void* _destination, std::uint32_t _bytes) const
{
    try
    {
        loaded_wave_c wave(file_name.c_str());
        // The file may have changed since it was cached: never copy more than it holds now.
        std::uint32_t count = std::min({size, _bytes, wave.chunks.data_size});
        std::memcpy(_destination, wave.chunks.data, count);
        return count;
    }
    catch (const file_error_c&)
    {
        return 0;
    }
}

wave_memory_data_c::wave_memory_data_c(const char* _file_name)
{
    loaded_wave_c wave(_file_name);
    // The PCM must be copied, since the chunk pointers die with the local load.
    pcm.assign(wave.chunks.data, wave.chunks.data + wave.chunks.data_size);
    format = wave.format;
}

std::uint32_t wave_memory_data_c::Read(void* _destination, std::uint32_t _bytes) const
{
    std::uint32_t count = std::min(GetSize(), _bytes);
    // An empty "data" chunk leaves no PCM at all, and no address to copy from.
    if (count != 0)
    {
        std::memcpy(_destination, pcm.data(), count);
    }
    return count;
}

wave_cache_c::wave_cache_c(bool _keep_in_memory) : keep_in_memory(_keep_in_memory) {}

wave_cache_c::~wave_cache_c() = default;

wave_data_c* wave_cache_c::Find(const char* _name) const
{
    for (const auto& entry : entries)
    {
        // The match is exact, with case and path spelling significant; the first entry of that
        // name wins.
        if (std::strcmp(entry->name.c_str(), _name) == 0)
        {
            return entry->data.get();
        }
    }
    return nullptr;
}

// Does not look for an entry of the same name, so a second Add loads the file again and Find keeps
// returning the first.
wave_data_c* wave_cache_c::Add(const char* _name)
{
    std::unique_ptr<wave_data_c> data;
    if (keep_in_memory)
    {
        data = std::make_unique<wave_memory_data_c>(_name);
    }
    else
    {
        data = std::make_unique<wave_file_data_c>(_name);
    }
    // Each entry has its own allocation, so wave and entry addresses stay valid when the vector
    // grows.
    entries.push_back(std::make_unique<entry_c>(entry_c{_name, std::move(data), 0}));
    return entries.back()->data.get();
}

// Compares addresses, not names; a wave of another cache, or null, yields null, and the use
// counters then do nothing.
wave_cache_c::entry_c* wave_cache_c::EntryOf(const wave_data_c* _data) const
{
    for (const auto& entry : entries)
    {
        if (entry->data.get() == _data)
        {
            return entry.get();
        }
    }
    return nullptr;
}

void wave_cache_c::AddUse(const wave_data_c* _data)
{
    if (entry_c* entry = EntryOf(_data))
    {
        ++entry->uses;
    }
}

// An entry whose count falls to 0 stays cached, ready for the next Find.
void wave_cache_c::RemoveUse(const wave_data_c* _data)
{
    if (entry_c* entry = EntryOf(_data))
    {
        --entry->uses;
    }
}

std::uint32_t wave_cache_c::GetUses(const wave_data_c* _data) const
{
    entry_c* entry = EntryOf(_data);
    return entry != nullptr ? entry->uses : 0;
}

// Counts PCM held in memory only, so a cache of file-backed waves totals 0.
std::uint32_t wave_cache_c::TotalBytes() const
{
    std::uint32_t total = 0;
    for (const auto& entry : entries)
    {
        total += entry->data->GetMemoryBytes();
    }
    return total;
}

void wave_cache_c::DumpCache(std::ostream& _stream) const
{
    _stream << "Wave Cache: " << TotalBytes() / 1024 << " KB, " << entries.size() << " sample(s)\n";
    for (const auto& entry : entries)
    {
        const WAVEFORMATEX* format = entry->data->GetFormat();
        _stream << '"' << entry->name << "\", " << format->nChannels << "/" << format->nSamplesPerSec << "/"
                << format->wBitsPerSample << ", " << entry->data->GetMemoryBytes() / 1024 << " KB, "
                << entry->uses << " hit(s)\n";
    }
}

// Keeps plain pointers, so the cache must outlive every use of it.
wave_use_c::wave_use_c(wave_cache_c& _cache, wave_data_c* _data) : cache(&_cache), data(_data)
{
    cache->AddUse(data);
}

// A copy counts as a use of its own, which balances the RemoveUse in its destructor.
wave_use_c::wave_use_c(const wave_use_c& _use) : cache(_use.cache), data(_use.data)
{
    cache->AddUse(data);
}

wave_use_c::~wave_use_c()
{
    cache->RemoveUse(data);
}
