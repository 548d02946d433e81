// The IFF chunk reader: the input framed as a chunk with a 32-bit size, every "FORM" opened after
// its type, every other chunk walked as sub-chunks with 16-bit sizes, a few levels deep, and
// bodies taken in small and large pieces.
#include "engine/chunk.h"
#include "engine/chunk_reader.h"
#include "fuzz/fuzz_support.h"

namespace
{
void Walk(chunk_reader_c& _chunk, int _depth)
{
    if (_depth > 8)
        return;
    const bool form = _chunk.GetId() == MakeTag("FORM");
    if (form)
        _chunk.Take(4);
    chunk_reader_c child;
    for (;;)
    {
        _chunk.NextChunk(child, form ? 4 : 2);
        if (child.GetId() == 0)
            break;
        Walk(child, _depth + 1);
    }
    _chunk.Rewind();
    while (_chunk.GetRemaining() >= 3)
        _chunk.Take(3);
    _chunk.Take(_chunk.GetRemaining());
    _chunk.Take(1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    const std::uint32_t size = static_cast<std::uint32_t>(_size);
    std::uint32_t offset = 0;
    ReadCleanly(
        [&]
        {
            while (offset < size)
            {
                chunk_reader_c chunk;
                std::uint32_t consumed = 0;
                chunk.ReadHeader("input.iff", _data + offset, size - offset, consumed, 4);
                if (consumed == 0)
                    break;
                Walk(chunk, 0);
                offset += consumed;
            }
        });
    return 0;
}
