// Row converters between the five pixel formats. The converter for a pair of formats is chosen
// once per call; each one reads a whole pixel before writing it, so formats of equal pixel size
// convert in place.
#include <cstddef>

#include "image/image.h"

namespace
{

// The common form between ReadPixel and WritePixel, so any source can be paired with any target.
// Channels hold 0 to 255 but are unsigned so the weighted grey sum, at most 255 * 65536 =
// 16711680, is computed without narrowing.
struct pixel_s
{
    unsigned r;
    unsigned g;
    unsigned b;
    unsigned a;
};

// Compile-time pixel size used to step the pointers. It must agree with BytesPerPixel, which
// ConvertPixels uses for the row skips, or rows would drift apart.
template <format_e FORMAT> constexpr std::size_t PixelBytes()
{
    return FORMAT == FORMAT_GREY ? 1 : (FORMAT == FORMAT_RGB || FORMAT == FORMAT_BGR) ? 3 : 4;
}

// A source without alpha contributes an alpha of 0, not 255.
template <format_e FORMAT> inline pixel_s ReadPixel(const std::uint8_t* _in)
{
    if constexpr (FORMAT == FORMAT_GREY)
    {
        return {_in[0], _in[0], _in[0], 0};
    }
    else if constexpr (FORMAT == FORMAT_RGB)
    {
        return {_in[0], _in[1], _in[2], 0};
    }
    else if constexpr (FORMAT == FORMAT_BGR)
    {
        return {_in[2], _in[1], _in[0], 0};
    }
    else if constexpr (FORMAT == FORMAT_RGBA)
    {
        return {_in[0], _in[1], _in[2], _in[3]};
    }
    else
    {
        return {_in[2], _in[1], _in[0], _in[3]};
    }
}

// Grey drops both colour and alpha, and the shift drops the fraction: pure red gives 255 * 19661 =
// 5013555, and 5013555 >> 16 is 76.
template <format_e FORMAT> inline void WritePixel(std::uint8_t* _out, const pixel_s& _pixel)
{
    if constexpr (FORMAT == FORMAT_GREY)
    {
        // The weights sum to 65536, so white stays 255.
        _out[0] = static_cast<std::uint8_t>((_pixel.r * 19661u + _pixel.g * 38666u + _pixel.b * 7209u) >> 16);
    }
    else if constexpr (FORMAT == FORMAT_RGB || FORMAT == FORMAT_RGBA)
    {
        _out[0] = static_cast<std::uint8_t>(_pixel.r);
        _out[1] = static_cast<std::uint8_t>(_pixel.g);
        _out[2] = static_cast<std::uint8_t>(_pixel.b);
    }
    else
    {
        _out[0] = static_cast<std::uint8_t>(_pixel.b);
        _out[1] = static_cast<std::uint8_t>(_pixel.g);
        _out[2] = static_cast<std::uint8_t>(_pixel.r);
    }
    // Both four-byte orders keep alpha in the last byte, so this step is shared by the two colour
    // branches above.
    if constexpr (FORMAT == FORMAT_RGBA || FORMAT == FORMAT_BGRA)
    {
        _out[3] = static_cast<std::uint8_t>(_pixel.a);
    }
}

using convert_rows_f = void (*)(std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, int, int);

// The skips are the bytes between the end of one row and the start of the next, not the full row
// stride, because the pointers have already moved past the row's pixels.
template <format_e FROM, format_e TO>
void ConvertRows(std::uint8_t* _destination, std::size_t _destination_skip, const std::uint8_t* _source,
                 std::size_t _source_skip, int _width, int _height)
{
    for (int y = 0; y < _height; ++y)
    {
        for (int x = 0; x < _width; ++x)
        {
            // The local copy protects only the current pixel. Converting RGB to RGBA in place
            // would still fail: the first write covers bytes 0 to 3, and byte 3 is the second
            // pixel's red, not yet read.
            const pixel_s pixel = ReadPixel<FROM>(_source);
            WritePixel<TO>(_destination, pixel);
            _source += PixelBytes<FROM>();
            _destination += PixelBytes<TO>();
        }
        _source += _source_skip;
        _destination += _destination_skip;
    }
}

// Null stands for two cases: equal formats and an unknown target. ConvertPixels treats both as
// nothing to do.
template <format_e FROM> convert_rows_f PickConverter(format_e _to)
{
    switch (_to)
    {
    case FORMAT_GREY:
        return FROM == FORMAT_GREY ? nullptr : ConvertRows<FROM, FORMAT_GREY>;
    case FORMAT_RGB:
        return FROM == FORMAT_RGB ? nullptr : ConvertRows<FROM, FORMAT_RGB>;
    case FORMAT_BGR:
        return FROM == FORMAT_BGR ? nullptr : ConvertRows<FROM, FORMAT_BGR>;
    case FORMAT_RGBA:
        return FROM == FORMAT_RGBA ? nullptr : ConvertRows<FROM, FORMAT_RGBA>;
    case FORMAT_BGRA:
        return FROM == FORMAT_BGRA ? nullptr : ConvertRows<FROM, FORMAT_BGRA>;
    default:
        return nullptr;
    }
}

// Turns the run-time source format into a template argument, then the overload above does the same
// for the target. A new format needs a case in both switches as well as branches in PixelBytes,
// ReadPixel and WritePixel.
convert_rows_f PickConverter(format_e _from, format_e _to)
{
    switch (_from)
    {
    case FORMAT_GREY:
        return PickConverter<FORMAT_GREY>(_to);
    case FORMAT_RGB:
        return PickConverter<FORMAT_RGB>(_to);
    case FORMAT_BGR:
        return PickConverter<FORMAT_BGR>(_to);
    case FORMAT_RGBA:
        return PickConverter<FORMAT_RGBA>(_to);
    case FORMAT_BGRA:
        return PickConverter<FORMAT_BGRA>(_to);
    default:
        return nullptr;
    }
}

} // namespace

// Paddings are counted in pixels, each of its own side's format. Equal formats write nothing, even
// when the two buffers differ.
void ConvertPixels(std::uint8_t* _destination, int _destination_padding, format_e _destination_format,
                   const std::uint8_t* _source, int _source_padding, format_e _source_format, int _width,
                   int _height)
{
    // Both sides are checked against the same width and height before any pixel is touched. A
    // rejected image returns silently, so the caller gets no sign that nothing was converted.
    if (!IsValidImage(_width, _height, _destination_padding, _destination_format, _destination) ||
        !IsValidImage(_width, _height, _source_padding, _source_format, _source))
    {
        return;
    }
    const convert_rows_f convert = PickConverter(_source_format, _destination_format);
    if (convert == nullptr)
    {
        return;
    }
    // Padding becomes bytes here: 2 pixels of padding are 6 bytes on an RGB side and 8 on an RGBA
    // side.
    convert(_destination,
            static_cast<std::size_t>(_destination_padding) *
                static_cast<std::size_t>(BytesPerPixel(_destination_format)),
            _source,
            static_cast<std::size_t>(_source_padding) *
                static_cast<std::size_t>(BytesPerPixel(_source_format)),
            _width, _height);
}
