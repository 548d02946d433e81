// OGG Vorbis files through the decoder on vorbisfile: the input opened as a looping stream, read
// for a while (past its end into the loop), sought to its middle and past its end, dumped, and
// read again from the start through a copy.
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "audio/ogg.h"
#include "fuzz/fuzz_support.h"

namespace
{
// Enough PCM to pass through any input of the sizes fuzzed and into its loop, little enough to keep
// each run short.
constexpr std::uint32_t read_bytes = 64 * 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    SetFuzzFile("input.ogg", _data, _size);
    ReadCleanly(
        [&]
        {
            ogg_stream_c stream("input.ogg", sample_c::flag_looping);
            const double length = stream.GetLength();
            stream.SetLoopStart(static_cast<float>(length / 3.0));
            std::vector<std::uint8_t> pcm(4096);
            for (std::uint32_t done = 0; done < read_bytes; done += static_cast<std::uint32_t>(pcm.size()))
                if (stream.Read(pcm.data(), static_cast<std::uint32_t>(pcm.size())) == 0)
                    break;
            stream.Seek(static_cast<float>(length / 2.0));
            stream.Read(pcm.data(), 1000);
            stream.Seek(static_cast<float>(length + 1.0));
            std::ostringstream dump;
            stream.Dump(dump);
            std::unique_ptr<sample_c> copy(stream.Clone());
            copy->Play();
            copy->Read(pcm.data(), static_cast<std::uint32_t>(pcm.size()));
            copy->Stop();
        });
    return 0;
}
