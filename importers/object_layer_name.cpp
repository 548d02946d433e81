#include "importers/object_layer_name.h"

#include <climits>

#include "base/file.h"
#include "base/string.h"
#include "engine/chunk.h"
#include "importers/lightwave_form.h"
#include "importers/lwo2_reader.h"

namespace
{

constexpr std::uint32_t kGeomTag = MakeTag("GEOM");

std::uint32_t LoadDword(const std::uint8_t* _bytes)
{
    return static_cast<std::uint32_t>(_bytes[0]) | static_cast<std::uint32_t>(_bytes[1]) << 8 |
           static_cast<std::uint32_t>(_bytes[2]) << 16 | static_cast<std::uint32_t>(_bytes[3]) << 24;
}

// Puts the read position back where it was when the scope began, also when a read throws.
class position_keeper_c
{
public:
    explicit position_keeper_c(ifs_file_c& _file) : file(_file), position(_file.GetPosition()) {}
    ~position_keeper_c()
    {
        // Seek counts in int; positions beyond INT_MAX are reached in steps.
        file.Seek(0, 0);
        std::uint32_t left = position;
        while (left > 0)
        {
            const std::uint32_t step = left > INT_MAX ? INT_MAX : left;
            file.Seek(static_cast<int>(step), 1);
            left -= step;
        }
    }

    position_keeper_c(const position_keeper_c&) = delete;
    position_keeper_c& operator=(const position_keeper_c&) = delete;

private:
    ifs_file_c& file;
    std::uint32_t position;
};

[[noreturn]] void ThrowTruncated(const ifs_file_c& _file)
{
    throw file_error_c(_file.GetName().c_str(), "Unexpected end of file!");
}

// The next aligned 32-bit word, which must be there.
std::uint32_t ReadDword(ifs_file_c& _file)
{
    const std::uint8_t* word = _file.PeekDword();
    if (!word)
    {
        ThrowTruncated(_file);
    }
    std::uint32_t value = 0;
    _file >> value;
    return value;
}

// The length word at the read position must be followed by that many bytes.
void CheckLengthFits(ifs_file_c& _file, std::uint32_t _extra)
{
    const std::uint8_t* word = _file.PeekDword();
    if (!word)
    {
        ThrowTruncated(_file);
    }
    const std::uint64_t end = static_cast<std::uint64_t>(word - _file.GetData()) + 4 + LoadDword(word) +
                              (LoadDword(word) > 0 ? _extra : 0);
    if (end > _file.GetSize())
    {
        ThrowTruncated(_file);
    }
}

} // namespace

string_c& ReadObjectLayerName(string_c& _name, ifs_file_c& _file, std::uint32_t _layer)
{
    _name.Clear();
    if (IsLightWaveForm(_file, kLightWaveLwo2))
    {
        // An LWO2 object names its layers in its "LAYR" chunks.
        lwo2_reader_c reader(_file);
        reader.ReadLayer(_name, _layer > INT_MAX ? -1 : static_cast<int>(_layer));
        return _name;
    }

    position_keeper_c keeper(_file);
    for (std::uint32_t index = 0;; ++index)
    {
        const std::uint8_t* word = _file.PeekDword();
        if (!word || LoadDword(word) != kGeomTag)
        {
            return _name;
        }
        ReadDword(_file); // the tag
        ReadDword(_file); // the version
        CheckLengthFits(_file, 0);
        ifs_file_c body;
        _file >> body;
        if (index == _layer)
        {
            // Every engine object writes its item name first. The string's terminator is part of
            // it, hence the extra byte.
            CheckLengthFits(body, 1);
            body >> _name;
            return _name;
        }
    }
}
