// Recognising LightWave object files among the images that the object and material loaders are
// handed: an IFF "FORM" whose form type is "LWO2" (the newer object form) or "LWOB" (the older
// one).
#pragma once

#include <cstdint>

#include "base/byte_reader.h"
#include "base/file.h"

constexpr std::uint32_t kLightWaveLwo2 = MakeTag("LWO2");
constexpr std::uint32_t kLightWaveLwob = MakeTag("LWOB");

// Whether the whole image starts with "FORM", a size word and the form type _form_type.
inline bool IsLightWaveForm(const ifs_file_c& _file, std::uint32_t _form_type)
{
    byte_reader_c reader(_file.GetName().c_str(), _file.GetData(), _file.GetSize());
    if (!reader.Has(12) || reader.Tag() != MakeTag("FORM"))
        return false;
    reader.Skip(4);
    return reader.Tag() == _form_type;
}
