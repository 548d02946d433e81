/*
 * Converts single pixels between 8-bit A, R, G, B and the bytes of a colour format. One table,
 * filled in by GetPacking, gives each packed format's size, field widths and shifts, and both the
 * writer and the reader work from it, so a layout is described once. A8 and L8 do not fit that
 * table and are handled first in each function. The channel scaling itself is in the header's
 * narrow and widen helpers. Nothing is kept between calls.
 */
#include "platform/d3d9/d3d9_pixels.h"

#include <cstring>

namespace
{
// Field widths and positions of the packed formats, alpha first; x marks a padding field.
struct packing_c
{
    // Size of the pixel in memory, 1 to 4; the loops below touch exactly this many bytes.
    std::uint32_t bytes;
    // A width of 0 means the format has no such field; only alpha is ever 0.
    std::uint32_t aBits, rBits, gBits, bBits;
    std::uint32_t aShift, rShift, gShift, bShift;
    bool padding;
};

// Leaves _packing unset when it returns false, so callers must test the result before reading it.
bool GetPacking(D3DFORMAT _format, packing_c& _packing)
{
    switch (_format)
    {
    case D3DFMT_A8R8G8B8:
        _packing = {4, 8, 8, 8, 8, 24, 16, 8, 0, false};
        return true;
    case D3DFMT_X8R8G8B8:
        _packing = {4, 8, 8, 8, 8, 24, 16, 8, 0, true};
        return true;
    case D3DFMT_A8B8G8R8:
        _packing = {4, 8, 8, 8, 8, 24, 0, 8, 16, false};
        return true;
    case D3DFMT_X8B8G8R8:
        _packing = {4, 8, 8, 8, 8, 24, 0, 8, 16, true};
        return true;
    case D3DFMT_R8G8B8:
        _packing = {3, 0, 8, 8, 8, 0, 16, 8, 0, false};
        return true;
    case D3DFMT_R5G6B5:
        _packing = {2, 0, 5, 6, 5, 0, 11, 5, 0, false};
        return true;
    case D3DFMT_X1R5G5B5:
        _packing = {2, 1, 5, 5, 5, 15, 10, 5, 0, true};
        return true;
    case D3DFMT_A1R5G5B5:
        _packing = {2, 1, 5, 5, 5, 15, 10, 5, 0, false};
        return true;
    case D3DFMT_A4R4G4B4:
        _packing = {2, 4, 4, 4, 4, 12, 8, 4, 0, false};
        return true;
    case D3DFMT_X4R4G4B4:
        _packing = {2, 4, 4, 4, 4, 12, 8, 4, 0, true};
        return true;
    case D3DFMT_R3G3B2:
        _packing = {1, 0, 3, 3, 2, 0, 5, 2, 0, false};
        return true;
    case D3DFMT_A8R3G3B2:
        _packing = {2, 8, 3, 3, 2, 8, 5, 2, 0, false};
        return true;
    default:
        return false;
    }
}

std::uint32_t Field(std::uint32_t _word, std::uint32_t _bits, std::uint32_t _shift)
{
    return (_word >> _shift) & ((1u << _bits) - 1);
}
} // namespace

bool D3DPixelFormatKnown(D3DFORMAT _format)
{
    packing_c packing;
    return GetPacking(_format, packing) || _format == D3DFMT_A8 || _format == D3DFMT_L8;
}

void D3DWritePixel(std::uint8_t* _pixel, D3DFORMAT _format, d3d9_argb_c _colour)
{
    if (_format == D3DFMT_A8)
    {
        *_pixel = _colour.a;
        return;
    }
    if (_format == D3DFMT_L8)
    {
        *_pixel =
            static_cast<std::uint8_t>((299 * _colour.r + 587 * _colour.g + 114 * _colour.b + 500) / 1000);
        return;
    }
    packing_c p;
    if (!GetPacking(_format, p))
        return;
    // A narrowed channel never exceeds its field, so the shifted parts cannot overlap. Red 128 in
    // R5G6B5 becomes (128 x 31 + 127) / 255 = 16, placed from bit 11 up.
    std::uint32_t word = D3DNarrowChannel(_colour.r, p.rBits) << p.rShift |
                         D3DNarrowChannel(_colour.g, p.gBits) << p.gShift |
                         D3DNarrowChannel(_colour.b, p.bBits) << p.bShift;
    if (p.aBits)
        word |= (p.padding ? (1u << p.aBits) - 1 : D3DNarrowChannel(_colour.a, p.aBits)) << p.aShift;
    // Little-endian: the low byte first.
    for (std::uint32_t i = 0; i < p.bytes; ++i)
        _pixel[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

d3d9_argb_c D3DReadPixel(const std::uint8_t* _pixel, D3DFORMAT _format)
{
    if (_format == D3DFMT_A8)
        return {*_pixel, 0, 0, 0};
    if (_format == D3DFMT_L8)
        return {255, *_pixel, *_pixel, *_pixel};
    packing_c p;
    if (!GetPacking(_format, p))
        return {0, 0, 0, 0};
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < p.bytes; ++i)
        word |= std::uint32_t(_pixel[i]) << (8 * i);
    // The width is tested before widening because a field of 0 bits has a maximum of 0, which the
    // widening would divide by. A single alpha bit widens to 0 or 255.
    const std::uint8_t alpha =
        p.aBits && !p.padding ? D3DWidenChannel(Field(word, p.aBits, p.aShift), p.aBits) : std::uint8_t(255);
    return {alpha, D3DWidenChannel(Field(word, p.rBits, p.rShift), p.rBits),
            D3DWidenChannel(Field(word, p.gBits, p.gShift), p.gBits),
            D3DWidenChannel(Field(word, p.bBits, p.bShift), p.bBits)};
}
