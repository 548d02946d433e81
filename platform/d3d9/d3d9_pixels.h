// One pixel of a Direct3D 9 colour format written from, and read back as, 8-bit A, R, G, B. Both
// devices and D3DX use it: the surface loads, the colour clears and the front-buffer copies.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct d3d9_argb_c
{
    std::uint8_t a, r, g, b;

    bool operator==(const d3d9_argb_c&) const = default;
};

// True for the colour formats WritePixel and ReadPixel know: R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4, R3G3B2, A8, A8R3G3B2, A8B8G8R8, X8B8G8R8 and L8.
bool D3DPixelFormatKnown(D3DFORMAT _format);

// Narrows each channel to its field with rounding (v x max / 255); X fields are all ones, L8 takes
// the luminance 0.299 R + 0.587 G + 0.114 B rounded, A8 the alpha. Writes nothing for an unknown
// format.
void D3DWritePixel(std::uint8_t* _pixel, D3DFORMAT _format, d3d9_argb_c _colour);
// Widens each field back to 8 bits with rounding (v x 255 / max); a format without alpha reads
// alpha 255, L8 reads grey, A8 reads black with its alpha.
d3d9_argb_c D3DReadPixel(const std::uint8_t* _pixel, D3DFORMAT _format);

// A channel of _bits bits from 8 bits, and back.
inline std::uint32_t D3DNarrowChannel(std::uint32_t _value, std::uint32_t _bits)
{
    const std::uint32_t max = (1u << _bits) - 1;
    return (_value * max + 127) / 255;
}
inline std::uint8_t D3DWidenChannel(std::uint32_t _value, std::uint32_t _bits)
{
    const std::uint32_t max = (1u << _bits) - 1;
    return static_cast<std::uint8_t>((_value * 255 + max / 2) / max);
}
