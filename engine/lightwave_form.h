// Recognising LightWave object files among the images that the engine's object and material
// loaders are handed: an IFF "FORM" whose form type is "LWO2" (the newer object form) or "LWOB"
// (the older one).
#pragma once

#include <cstdint>

#include "base/file.h"
#include "engine/chunk.h"

constexpr std::uint32_t kLightWaveLwo2 = MakeTag("LWO2");
constexpr std::uint32_t kLightWaveLwob = MakeTag("LWOB");

// Whether the whole image starts with "FORM", a size word and the form type _form_type.
inline bool IsLightWaveForm(const ifs_file_c& _file, std::uint32_t _form_type)
{
    const std::uint8_t* data = _file.GetData();
    if (!data || _file.GetSize() < 12)
        return false;
    auto word = [data](std::uint32_t _at)
    {
        return static_cast<std::uint32_t>(data[_at]) | static_cast<std::uint32_t>(data[_at + 1]) << 8 |
               static_cast<std::uint32_t>(data[_at + 2]) << 16 |
               static_cast<std::uint32_t>(data[_at + 3]) << 24;
    };
    return word(0) == MakeTag("FORM") && word(8) == _form_type;
}
