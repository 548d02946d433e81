// Helpers of the renderer, texture, font and map tests: small images written as files into an
// in-memory file system, and descriptors that need no files at all.
#pragma once

#include <cstdint>
#include <string>

#include "base/file.h"
#include "base/path.h"
#include "base/tests/file_test_support.h"
#include "engine/tests/engine_test_support.h"
#include "engine/texture_def.h"
#include "image/flare_desc.h"
#include "image/image.h"

// An image of the given size and format whose every byte is _value + its offset in the block, so
// that rows and pixels can be told apart after a round trip.
inline image_c PatternImage(int _width, int _height, format_e _format, std::uint8_t _value = 0)
{
    image_c image;
    image.Create(_width, _height, _format);
    std::uint8_t* pixels = image.GetPixels();
    const int bytes = image.RowBytes() * _height;
    for (int i = 0; i < bytes; ++i)
        pixels[i] = static_cast<std::uint8_t>(_value + i);
    return image;
}

// Serves image files from memory while it lives; files are keyed by their full path, as the file
// shell asks for them.
class image_files_c
{
public:
    void Add(const char* _name, const image_c& _image, int _type = IMAGE_FILE_BMP)
    {
        ofs_file_c out;
        _image.Save(out, _type);
        system.files[MakeFullPath(_name).c_str()] = Contents(out);
    }

    void AddBytes(const char* _name, const bytes_t& _bytes)
    {
        system.files[MakeFullPath(_name).c_str()] = _bytes;
    }

    memory_file_system_c system;
};

// A flare descriptor that paints something visible, told apart from others by its size.
inline texture_def_c FlareTexture(int _size)
{
    flare_image_desc_c flare;
    flare.glowColor = {1.0f, 0.5f, 0.25f};
    return texture_def_c(flare, _size);
}
