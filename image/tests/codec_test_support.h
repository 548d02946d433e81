// Helpers shared by the codec tests: loading byte fixtures through the in-memory file system,
// a per-test temporary directory, and small image accessors.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <csetjmp>

#include <png.h>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "image/image.h"

namespace codec_test
{

using ::bytes_t;

// Loads the bytes through the in-memory file system as the named input file and hands the
// image to _load; returns the message of the file_error_c it throws, or "" when it loads.
template <typename load_t>
std::string LoadBytes(const bytes_t& _bytes, load_t _load, const char* _name = "fixture.bin")
{
    memory_file_system_c files;
    files.Add(_name, _bytes);
    const ifs_file_c file(_name);
    try
    {
        _load(file);
    }
    catch (const file_error_c& _error)
    {
        return _error.what();
    }
    return "";
}

// A fresh directory under the system's temporary directory, removed with everything in it.
class temp_dir_c
{
public:
    temp_dir_c()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrane_codecs_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
        {
            path = pattern;
        }
    }
    ~temp_dir_c()
    {
        std::error_code ignored;
        if (!path.empty())
        {
            std::filesystem::remove_all(path, ignored);
        }
    }
    temp_dir_c(const temp_dir_c&) = delete;
    temp_dir_c& operator=(const temp_dir_c&) = delete;

    bool IsValid() const { return !path.empty(); }
    std::string File(const std::string& _name) const { return (path / _name).string(); }

private:
    std::filesystem::path path;
};

// The bytes of one pixel of an image (any padding skipped).
inline bytes_t PixelAt(const image_c& _image, int _x, int _y)
{
    const std::uint8_t* pixel =
        _image.GetPixels() + static_cast<std::size_t>(_y) * _image.RowBytes() + _x * _image.BytesPerPixel();
    return bytes_t(pixel, pixel + _image.BytesPerPixel());
}

// All pixel bytes row by row, without padding.
inline bytes_t PixelBytes(const image_c& _image)
{
    bytes_t bytes;
    for (int y = 0; y < _image.GetHeight(); ++y)
    {
        const std::uint8_t* row = _image.GetPixels() + static_cast<std::size_t>(y) * _image.RowBytes();
        bytes.insert(bytes.end(), row,
                     row + static_cast<std::size_t>(_image.GetWidth()) * _image.BytesPerPixel());
    }
    return bytes;
}

using palette_t = std::vector<std::array<std::uint8_t, 4>>; // blue, green, red, reserved

inline void Put16(bytes_t& _bytes, std::size_t _at, std::uint32_t _value)
{
    _bytes[_at] = static_cast<std::uint8_t>(_value);
    _bytes[_at + 1] = static_cast<std::uint8_t>(_value >> 8);
}

inline void Put32(bytes_t& _bytes, std::size_t _at, std::uint32_t _value)
{
    for (int i = 0; i < 4; ++i)
    {
        _bytes[_at + i] = static_cast<std::uint8_t>(_value >> (8 * i));
    }
}

// Builds a bitmap file field by field: file header, information header (with the masks in it
// when it is 56 bytes or more), the three masks after a 40-byte header, the palette and data.
struct bmp_builder_s
{
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bit_count = 24;
    std::uint32_t compression = 0;
    std::uint32_t header_size = 40;
    std::uint32_t colours_used = 0;
    std::vector<std::uint32_t> header_masks; // red, green, blue, alpha
    std::vector<std::uint32_t> extra_masks;  // red, green, blue
    palette_t palette;
    bytes_t data;
    std::optional<std::uint32_t> file_size;
    std::optional<std::uint32_t> data_offset;

    bytes_t Build() const
    {
        const std::size_t offset = 14 + header_size + 4 * extra_masks.size() + 4 * palette.size();
        bytes_t bytes(offset, 0);
        bytes[0] = 'B';
        bytes[1] = 'M';
        Put32(bytes, 2, file_size.value_or(static_cast<std::uint32_t>(offset + data.size())));
        Put32(bytes, 10, data_offset.value_or(static_cast<std::uint32_t>(offset)));
        Put32(bytes, 14, header_size);
        if (header_size >= 40)
        {
            Put32(bytes, 18, static_cast<std::uint32_t>(width));
            Put32(bytes, 22, static_cast<std::uint32_t>(height));
            Put16(bytes, 26, 1);
            Put16(bytes, 28, bit_count);
            Put32(bytes, 30, compression);
            Put32(bytes, 46, colours_used);
        }
        for (std::size_t i = 0; i < header_masks.size() && 40 + 4 * i + 4 <= header_size; ++i)
        {
            Put32(bytes, 14 + 40 + 4 * i, header_masks[i]);
        }
        std::size_t at = 14 + header_size;
        for (std::uint32_t mask : extra_masks)
        {
            Put32(bytes, at, mask);
            at += 4;
        }
        for (const auto& entry : palette)
        {
            std::copy(entry.begin(), entry.end(), bytes.begin() + at);
            at += 4;
        }
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    }
};

// The builder of a bitmap whose data holds the pixels themselves (no palette, no masks).
inline bmp_builder_s DirectBmp(int _width, int _height, int _bits, bytes_t _data)
{
    bmp_builder_s bmp;
    bmp.width = _width;
    bmp.height = _height;
    bmp.bit_count = static_cast<std::uint16_t>(_bits);
    bmp.data = std::move(_data);
    return bmp;
}

// Rows of pixel bytes, each padded with zeros to a multiple of 4.
inline bytes_t Rows(std::initializer_list<bytes_t> _rows)
{
    bytes_t bytes;
    for (const bytes_t& row : _rows)
    {
        bytes.insert(bytes.end(), row.begin(), row.end());
        bytes.resize((bytes.size() + 3) & ~std::size_t(3), 0);
    }
    return bytes;
}

// A PNG written straight with libpng, in any colour type and bit depth, for the reader's tests.
// Rows are the file's own packed rows (16-bit samples big-endian).
struct png_fixture_s
{
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int bit_depth = 8;
    int colour_type = PNG_COLOR_TYPE_GRAY;
    bool interlaced = false;
    std::vector<bytes_t> rows;
    std::vector<png_color> palette;
    bytes_t palette_alpha; // tRNS of a palette image
    bool grey_key = false; // tRNS of a grey image
    std::uint16_t grey_key_value = 0;
};

inline void AppendPngBytes(png_structp _png, png_bytep _bytes, size_t _count)
{
    bytes_t* out = static_cast<bytes_t*>(png_get_io_ptr(_png));
    out->insert(out->end(), _bytes, _bytes + _count);
}

inline void FlushNothing(png_structp) {}

// Plain state only between setjmp and the library calls.
inline bool WritePngFixtureInto(const png_fixture_s* _fixture, png_structp _png, png_infop _info,
                                bytes_t* _out, png_bytep* _rows)
{
    if (setjmp(png_jmpbuf(_png)) != 0)
    {
        return false;
    }
    png_set_write_fn(_png, _out, AppendPngBytes, FlushNothing);
    png_set_IHDR(_png, _info, _fixture->width, _fixture->height, _fixture->bit_depth, _fixture->colour_type,
                 _fixture->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!_fixture->palette.empty())
    {
        png_set_PLTE(_png, _info, _fixture->palette.data(), static_cast<int>(_fixture->palette.size()));
    }
    if (!_fixture->palette_alpha.empty())
    {
        png_set_tRNS(_png, _info, _fixture->palette_alpha.data(),
                     static_cast<int>(_fixture->palette_alpha.size()), nullptr);
    }
    if (_fixture->grey_key)
    {
        png_color_16 key = {};
        key.gray = _fixture->grey_key_value;
        png_set_tRNS(_png, _info, nullptr, 0, &key);
    }
    png_write_info(_png, _info);
    png_write_image(_png, _rows);
    png_write_end(_png, nullptr);
    return true;
}

inline bytes_t WritePngFixture(const png_fixture_s& _fixture)
{
    bytes_t out;
    std::vector<bytes_t> rows = _fixture.rows;
    std::vector<png_bytep> row_pointers;
    for (bytes_t& row : rows)
    {
        row_pointers.push_back(row.data());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = WritePngFixtureInto(&_fixture, png, info, &out, row_pointers.data());
    png_destroy_write_struct(&png, &info);
    if (!written)
    {
        out.clear();
    }
    return out;
}

// An image whose every channel byte is _value(x, y, channel).
template <typename value_t> image_c MakeImage(int _width, int _height, format_e _format, value_t _value)
{
    image_c image;
    image.Create(_width, _height, _format);
    const int bytes_per_pixel = image.BytesPerPixel();
    for (int y = 0; y < _height; ++y)
    {
        for (int x = 0; x < _width; ++x)
        {
            std::uint8_t* pixel = image.GetPixels() + y * image.RowBytes() + x * bytes_per_pixel;
            for (int c = 0; c < bytes_per_pixel; ++c)
            {
                pixel[c] = static_cast<std::uint8_t>(_value(x, y, c));
            }
        }
    }
    return image;
}

// A deterministic image with every channel varying, for round trips.
inline image_c MakePattern(int _width, int _height, format_e _format)
{
    return MakeImage(_width, _height, _format,
                     [](int _x, int _y, int _c) { return _x * 37 + _y * 11 + _c * 71 + (_x * _y) % 13; });
}

// A smooth image (which lossy coding keeps closely), for JPEG round trips.
inline image_c MakeSmooth(int _width, int _height, format_e _format)
{
    return MakeImage(
        _width, _height, _format,
        [&](int _x, int _y, int _c)
        { return 40 + _x * 100 / std::max(1, _width - 1) + _y * 50 / std::max(1, _height - 1) + _c * 20; });
}

} // namespace codec_test
