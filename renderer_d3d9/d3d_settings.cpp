/*
 * Decodes two-bit fields of the flag word into signed levels and a texture divisor.
 */
#include "renderer_d3d9/d3d_settings.h"

std::int32_t d3d_settings_c::ReadThreeWay(std::uint32_t _mask) const
{
    // For 0x3000 the shifted mask is 0x6000, which leaves 0x1000.
    const std::uint32_t lower = _mask & ~(_mask << 1);
    const std::uint32_t field = flags & _mask;
    if (field == lower)
        return 1;
    if (field == (_mask & ~lower))
        return -1;
    return 0;
}

std::int32_t d3d_settings_c::GetTextureDivisor() const
{
    switch (ReadThreeWay(kTextureDivisorMask))
    {
    case 1:
        return 4;
    case -1:
        return 2;
    default:
        return 1;
    }
}
