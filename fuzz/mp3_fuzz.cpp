// MP3 files: the input opened as an MP3 file (tags, junk, frame range) and read to its end with a
// few seeks, then decoded once more straight from memory with float output, half rate, mixed
// channels and one-byte peeks.
#include <sstream>
#include <vector>

#include "audio/byte_stream.h"
#include "audio/mp3.h"
#include "audio/mpeg_audio_decoder.h"
#include "fuzz/fuzz_support.h"

namespace
{
// Enough units to pass through any input of the sizes fuzzed, few enough to keep each run short.
constexpr int unit_limit = 400;

void ReadFile(const std::uint8_t* _data, std::size_t _size)
{
    SetFuzzFile("input.mp3", _data, _size);
    ReadCleanly(
        [&]
        {
            mp3_stream_c stream("input.mp3", 0);
            std::vector<std::uint8_t> pcm(4608);
            for (int i = 0; i < unit_limit && stream.Read(pcm.data(), 4608) == 4608; ++i)
            {
                if (i == 3)
                {
                    stream.Seek(0.01f);
                }
            }
            stream.Seek(static_cast<float>(stream.GetLength() / 2.0));
            stream.Read(pcm.data(), 1000);
            std::ostringstream dump;
            stream.Dump(dump);
        });
}

void DecodeMemory(const std::uint8_t* _data, std::size_t _size)
{
    memory_stream_c source;
    source.Open(const_cast<std::uint8_t*>(_data), static_cast<std::int32_t>(_size), 0);
    mpeg_audio_decoder_c decoder;
    std::int32_t rate = 0;
    std::int32_t stereo = 0;
    if (decoder.Open(&source, &rate, &stereo, 0, 1, -2) != 0)
    {
        return;
    }
    const float gains[32] = {0.5f, 2.0f};
    decoder.Control(mpeg_audio_decoder_c::control_subband_gains, reinterpret_cast<std::intptr_t>(gains), 0);
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(decoder.GetUnitBytes()) + 7);
    for (int i = 0; i < unit_limit; ++i)
    {
        std::uint8_t byte = 0;
        decoder.PeekBytes(&byte, 1);
        if (decoder.ReadBytes(pcm.data(), static_cast<std::int32_t>(pcm.size())) <= 0)
        {
            break;
        }
    }
    decoder.Seek(decoder.GetUnitBytes() * 2 + 12);
    decoder.ReadBytes(pcm.data(), 100);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    ReadFile(_data, _size);
    DecodeMemory(_data, _size);
    return 0;
}
