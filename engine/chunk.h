// Chunk tags of the engine's native files. A tag is four characters stored in file order and read
// as one aligned little-endian 32-bit word, so its first character is the word's low byte:
// MakeTag("GEOM") == 'G' | 'E' << 8 | 'O' << 16 | 'M' << 24.
#pragma once

#include <cstdint>

constexpr std::uint32_t MakeTag(const char (&_tag)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(_tag[3])) << 24;
}

static_assert(MakeTag("GEOM") == 0x4D4F4547u);
