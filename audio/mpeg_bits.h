// The MPEG decoder's bit reads, most significant bit first, inline so that a layer's inner loops
// can keep the position in a register.
#pragma once

#include <cstdint>

// The _count (0..25) bits at bit _position of _source, which holds _bytes bytes and 4 slack bytes
// behind them; the position moves past them. Bits past the end read as zeros.
inline std::uint32_t ReadMpegBits(const std::uint8_t* _source, std::int32_t _bytes, std::int32_t& _position,
                                  int _count)
{
    if (_count <= 0)
    {
        return 0;
    }
    const std::int32_t at = _position;
    _position += _count;
    const std::int32_t byte = at >> 3;
    if (at < 0 || byte >= _bytes)
    {
        return 0;
    }
    const std::uint32_t word = (static_cast<std::uint32_t>(_source[byte]) << 24) |
                               (static_cast<std::uint32_t>(_source[byte + 1]) << 16) |
                               (static_cast<std::uint32_t>(_source[byte + 2]) << 8) | _source[byte + 3];
    return (word << (at & 7)) >> (32 - _count);
}
