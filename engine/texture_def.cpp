#include "engine/texture_def.h"

#include <cstring>
#include <stdexcept>

#include "base/file.h"
#include "base/path.h"
#include "engine/chunk_io.h"
#include "image/codec_limits.h"

namespace
{
// A path given as null or empty stays empty: "no file" must not turn into the current directory.
string_c FullPathOrEmpty(const char* _path)
{
    if (!_path || !*_path)
        return string_c();
    return MakeFullPath(_path);
}

// "<kind>=\"<path>\" Mip=m [HQ=h]". Built by appending rather than through one formatted buffer,
// so that a long path can never be cut and make two keys equal.
string_c FileKey(const char* _kind, const string_c& _path, bool _mipmapping, const bool* _high_quality)
{
    string_c key(_kind);
    key += "=\"";
    key += _path;
    key += "\" Mip=";
    key += _mipmapping ? '1' : '0';
    if (_high_quality)
    {
        key += " HQ=";
        key += *_high_quality ? '1' : '0';
    }
    return key;
}
} // namespace

texture_def_c::texture_def_c()
    : type(TEXTURE_NONE), width(0), height(0), mipmapping(false), highQuality(false)
{
}

texture_def_c::texture_def_c(const char* _image_path, bool _mipmapping, bool _high_quality)
    : type(TEXTURE_IMAGE), imagePath(FullPathOrEmpty(_image_path)), width(0), height(0),
      mipmapping(_mipmapping), highQuality(_high_quality)
{
}

texture_def_c::texture_def_c(texture_type_e _type, const char* _image_path, bool _mipmapping,
                             bool _high_quality)
    : type(_type), width(0), height(0), mipmapping(_mipmapping), highQuality(_high_quality)
{
    if (_type < TEXTURE_IMAGE || _type > TEXTURE_CUBE)
        throw std::invalid_argument("texture_def_c::texture_def_c(texture_type_e _type, const char* "
                                    "_image_path, bool _mipmapping, bool _high_quality)");
    imagePath = FullPathOrEmpty(_image_path);
}

texture_def_c::texture_def_c(const flare_image_desc_c& _flare, int _size)
    : type(TEXTURE_FLARE), flare(_flare), width(_size), height(_size), mipmapping(true), highQuality(true)
{
}

texture_def_c::texture_def_c(const texture_def_c& _definition)
    : type(_definition.type), imagePath(_definition.imagePath), flare(_definition.flare),
      width(_definition.width), height(_definition.height), mipmapping(_definition.mipmapping),
      highQuality(_definition.highQuality)
{
}

texture_def_c& texture_def_c::operator=(const texture_def_c& _definition)
{
    if (this == &_definition)
        return *this;
    type = _definition.type;
    imagePath = _definition.imagePath;
    flare = _definition.flare;
    width = _definition.width;
    height = _definition.height;
    image.Release();
    mipmapping = _definition.mipmapping;
    highQuality = _definition.highQuality;
    return *this;
}

texture_def_c::~texture_def_c() = default;

string_c& texture_def_c::ToString(string_c& _text) const
{
    switch (type)
    {
    case TEXTURE_IMAGE:
        _text = FileKey("Image", imagePath, mipmapping, &highQuality);
        break;
    case TEXTURE_ALPHA:
        _text = FileKey("Alpha", imagePath, mipmapping, &highQuality);
        break;
    case TEXTURE_BUMP:
        // A bump map is converted the same way at either quality, so both share one texture.
        _text = FileKey("Bump", imagePath, mipmapping, nullptr);
        break;
    case TEXTURE_CUBE:
        _text = FileKey("Cube", imagePath, mipmapping, &highQuality);
        break;
    case TEXTURE_FLARE:
        flare.ToString(_text, width, height);
        break;
    default:
        _text = "(Unnamed)";
        break;
    }
    return _text;
}

void texture_def_c::LoadImage()
{
    if (type == TEXTURE_FLARE)
    {
        // The size may come from a scene file; a flare the image library would refuse to read
        // from a file, or one beyond what a file may ask to paint, is not painted either, and the
        // texture factory then reports the image.
        if (width > 0 && height > 0 && ImageSizeAllowed(width, height, BytesPerPixel(FORMAT_BGR)) &&
            !CheckFlarePaint(flare, width, height))
        {
            image.Create(width, height, FORMAT_BGR);
            image.DrawFlare(flare);
        }
        return;
    }
    if (type < TEXTURE_IMAGE || type > TEXTURE_CUBE || imagePath.IsEmpty())
        return;

    // Whatever the image decoders open by name resolves in the image's own directory. The image
    // itself is opened there by its bare name: a relative path (the current directory starts out
    // empty) would otherwise be joined to its own directory a second time.
    directory_cache_c scope(imagePath);
    const char* slash = std::strrchr(imagePath.c_str(), '\\');
    image.LoadFile(slash ? slash + 1 : imagePath.c_str(), FORMAT_NONE);
    switch (type)
    {
    case TEXTURE_IMAGE:
        image.ChangeFormat(image.HasAlpha() ? FORMAT_BGRA : FORMAT_BGR);
        break;
    case TEXTURE_CUBE:
        image.ChangeFormat(FORMAT_BGR);
        break;
    default:
        image.ChangeFormat(FORMAT_GREY);
        break;
    }
    width = type == TEXTURE_CUBE ? image.GetWidth() / 6 : image.GetWidth();
    height = image.GetHeight();
}

void texture_def_c::Write(ofs_file_c& _file) const
{
    _file << static_cast<std::uint8_t>(type);
    _file << imagePath;
    flare.Write(_file);
    _file << static_cast<std::int32_t>(width) << static_cast<std::int32_t>(height);
    _file << static_cast<std::uint8_t>(mipmapping) << static_cast<std::uint8_t>(highQuality);
}

void texture_def_c::Read(ifs_file_c& _file)
{
    std::uint8_t kind = 0;
    ReadChecked(_file, kind);
    if (kind > TEXTURE_FLARE)
        throw file_error_c(_file.GetName().c_str(), "Invalid texture type!");
    string_c path;
    ReadChecked(_file, path);
    flare_image_desc_c description;
    if (!description.Read(_file))
        ThrowUnexpectedEnd(_file);
    std::int32_t new_width = 0;
    std::int32_t new_height = 0;
    ReadChecked(_file, new_width);
    ReadChecked(_file, new_height);
    const bool new_mipmapping = ReadCheckedFlag(_file);
    const bool new_high_quality = ReadCheckedFlag(_file);
    // A painted flare is refused here, before anything paints it.
    if (kind == TEXTURE_FLARE)
    {
        if (const char* refusal = CheckFlarePaint(description, new_width, new_height))
            throw file_error_c(_file.GetName().c_str(), refusal);
    }

    type = static_cast<texture_type_e>(kind);
    imagePath = path;
    flare = description;
    width = new_width;
    height = new_height;
    image.Release();
    mipmapping = new_mipmapping;
    highQuality = new_high_quality;
}
