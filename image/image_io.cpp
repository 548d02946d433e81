// Loading and saving of images: the decoder is chosen by the file's content, the encoder by
// the caller's type.
#include <algorithm>
#include <cstdint>

#include "base/file.h"
#include "image/codecs.h"
#include "image/image.h"

image_c::image_c(const char* _file_name, format_e _format)
    : width(0), height(0), padding(0), format(FORMAT_NONE), pixels(nullptr)
{
    try
    {
        LoadFile(_file_name, _format);
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws.
        image_c::Release();
        throw;
    }
}

void image_c::Load(const ifs_file_c& _file, format_e _format)
{
    const std::uint32_t remaining = _file.GetRemaining();
    const std::uint8_t* bytes = _file.GetPosPointer();
    try
    {
        if (remaining >= 14 && bytes[0] == 'B' && bytes[1] == 'M')
        {
            LoadBmp(*this, _file, _format);
        }
        else if (IsPng(_file))
        {
            LoadPng(*this, _file, _format);
        }
        else
        {
            LoadJpeg(*this, _file, _format);
        }
    }
    catch (...)
    {
        // A failed load never leaves a half-decoded image behind.
        image_c::Release();
        throw;
    }
}

void image_c::LoadFile(const char* _file_name, format_e _format)
{
    const ifs_file_c file(_file_name);
    Load(file, _format);
}

void image_c::Save(ofs_file_c& _out, int _type) const
{
    if (!IsValid())
    {
        return;
    }
    switch (_type)
    {
    case IMAGE_FILE_BMP:
        SaveBmp(*this, _out);
        break;
    case IMAGE_FILE_PNG:
        SavePng(*this, _out);
        break;
    case IMAGE_FILE_JPEG:
        SaveJpeg(*this, _out);
        break;
    default:
        break;
    }
}
