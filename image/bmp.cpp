// Windows bitmap reader and writer. The reader takes uncompressed 1-, 4-, 8-, 16-, 24- and
// 32-bit bitmaps, bit-field bitmaps of 16 and 32 bits and RLE8/RLE4 streams; the writer emits
// grey (8-bit with a grey palette), BGR (24-bit) and BGRA (32-bit bit fields) bitmaps.
//
// Every size in the headers is checked against the bytes actually present before it is used,
// with 64-bit arithmetic, so a hostile header can neither read outside the file nor make the
// reader allocate more than the shared image limits allow.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/byte_reader.h"
#include "base/file.h"
#include "image/codec_limits.h"
#include "image/codecs.h"

namespace
{

// Turns bitmap bytes into an image_c and an image_c back into bitmap bytes. LoadBmp empties the
// image, then ReadBmp checks the headers, builds a palette where the bit depth calls for one,
// settles the output format and only then creates the image. Uncompressed rows go through one
// function that PickRowDecoder chooses for the whole image, with the palette or channel masks
// handed over in a row_context_s. RLE data goes to DecodeRle, which draws from the same converted
// palette. SaveBmp shares only the constants with the reader and writes header, palette or masks,
// then the rows from the bottom up.
constexpr std::uint16_t bmp_type = 0x4D42; // "BM"
constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t min_info_header_size = 40;
// ParseInfoHeader keeps this many bytes of the header and ignores the rest; the last field it
// reads, the alpha mask, ends at byte 56.
constexpr std::uint32_t max_info_header_size = 108;
// The 40 basic bytes plus four 4-byte channel masks, so that alpha has a mask in the file too.
constexpr std::uint32_t bitfield_info_header_size = 56;

// Bit fields are taken only with 16 or 32 bits per pixel, RLE8 with 8 and RLE4 with 4. Another
// pairing leaves the format in ReadBmp at FORMAT_NONE.
enum bmp_compression_e : std::uint32_t
{
    BMP_COMPRESSION_NONE = 0,
    BMP_COMPRESSION_RLE8 = 1,
    BMP_COMPRESSION_RLE4 = 2,
    BMP_COMPRESSION_BITFIELDS = 3,
};

[[noreturn]] void ThrowBmpError(const ifs_file_c& _file, const char* _message)
{
    throw file_error_c(_file.GetName().c_str(), _message);
}

// The fields of the information header that the reader uses. Short headers are read as if they
// had the 40-byte layout, with everything past their end zero.
struct bmp_info_s
{
    std::uint32_t header_size;
    std::int32_t width;
    // Negative when the top row is stored first.
    std::int32_t height;
    std::uint16_t bit_count;
    std::uint32_t compression;
    // 0 stands for a full palette of 2^bit_count entries.
    std::uint32_t colours_used;
    // Zero when the header is only 40 bytes long; ReadBmp then takes the first three from behind
    // the header if the compression is bit fields.
    std::uint32_t masks[4]; // red, green, blue, alpha
};

// The caller must have made sure that _header_size bytes are present. The copy into a zeroed
// record lets the fixed offsets below be read whatever the header's length.
bmp_info_s ParseInfoHeader(const std::uint8_t* _header, std::uint32_t _header_size)
{
    std::uint8_t record[max_info_header_size] = {};
    std::memcpy(record, _header, std::min(_header_size, max_info_header_size));

    bmp_info_s info = {};
    info.header_size = _header_size;
    info.width = static_cast<std::int32_t>(LoadU32Le(record + 4));
    info.height = static_cast<std::int32_t>(LoadU32Le(record + 8));
    info.bit_count = LoadU16Le(record + 14);
    info.compression = LoadU32Le(record + 16);
    info.colours_used = LoadU32Le(record + 32);
    for (int i = 0; i < 4; ++i)
    {
        info.masks[i] = LoadU32Le(record + 40 + 4 * i);
    }
    return info;
}

// A colour channel held in a bit mask, stretched to 0..255. The shift goes down to the mask's
// lowest set bit, so an 8-bit mask keeps all eight bits and narrower masks stretch exactly.
struct channel_mask_s
{
    std::uint32_t mask;
    int shift;
    // The mask after the shift, which is also the channel's largest value; 0 marks a channel the
    // pixels do not have.
    std::uint32_t max;
};

// Splits a mask into its shift and largest value: 0x03E0 gives shift 5 and max 31.
channel_mask_s MakeChannelMask(std::uint32_t _mask)
{
    channel_mask_s channel = {_mask, 0, 0};
    // An empty mask has no set bit to stop the loop below, so it must leave here.
    if (_mask == 0)
    {
        return channel;
    }
    while ((_mask & 1) == 0)
    {
        _mask >>= 1;
        ++channel.shift;
    }
    channel.max = _mask;
    return channel;
}

// Scales by 255 / max and rounds down: with max 31, a value of 16 gives 4080 / 31 = 131, and 31
// gives exactly 255. An absent channel reads as 0, which also avoids dividing by zero.
std::uint8_t DecodeChannel(std::uint32_t _pixel, const channel_mask_s& _channel)
{
    if (_channel.max == 0)
    {
        return 0;
    }
    // 64 bits wide because a mask may cover the whole pixel, and the product with 255 would then
    // overflow 32 bits.
    const std::uint64_t value = (_pixel & _channel.mask) >> _channel.shift;
    return static_cast<std::uint8_t>(value * 255 / _channel.max);
}

using palette_entry_t = std::array<std::uint8_t, 4>; // blue, green, red, reserved

// The bytes one palette entry becomes in the output format.
palette_entry_t PaletteColour(const palette_entry_t& _entry, format_e _format)
{
    const std::uint8_t blue = _entry[0];
    const std::uint8_t green = _entry[1];
    const std::uint8_t red = _entry[2];
    switch (_format)
    {
    case FORMAT_GREY:
        // The weights add up to 65536, so an entry with three equal channels keeps its value: 200
        // * 65536 >> 16 is 200 again.
        return {static_cast<std::uint8_t>((red * 19661 + green * 38666 + blue * 7209) >> 16), 0, 0, 0};
    case FORMAT_RGB:
        return {red, green, blue, 0};
    case FORMAT_BGR:
        return {blue, green, red, 0};
    case FORMAT_RGBA:
        return {red, green, blue, _entry[3]};
    default:
        return _entry;
    }
}

// Everything a row decoder needs beside the row itself: the palette in the output format, and
// the channel masks with, where every mask is at most 8 bits wide, the levels of each value.
struct row_context_s
{
    // Borrowed from the caller, whose table must outlive the decoding.
    const palette_entry_t* colours;
    channel_mask_s channels[4]; // red, green, blue, alpha
    // Filled by PickMaskedDecoder only when it picks CHANNELS_LEVELS, and only up to each
    // channel's max.
    std::array<std::uint8_t, 256> levels[4];
};

using row_decoder_f = void (*)(std::uint8_t*, const std::uint8_t*, int, const row_context_s&);

// Works only because ReadBmp fixes the output of 24-bit files to FORMAT_BGR, the byte order of the
// file. The padding at the end of the source row is not copied.
void DecodeCopiedRow(std::uint8_t* _target, const std::uint8_t* _source, int _width, const row_context_s&)
{
    std::memcpy(_target, _source, static_cast<std::size_t>(_width) * 3);
}

// BITS is the size of an index in the file, BYTES the size of an output pixel. Indices are not
// range-checked here: the table must hold 2^BITS entries, which ReadBmp's palette does.
template <int BITS, int BYTES>
void DecodePaletteRow(std::uint8_t* _target, const std::uint8_t* _source, int _width,
                      const row_context_s& _context)
{
    // A local copy: the pixel stores could otherwise alias the context and force reloads.
    const palette_entry_t* colours = _context.colours;
    for (int x = 0; x < _width; ++x)
    {
        unsigned index;
        if constexpr (BITS == 1)
        {
            // The leftmost pixel is the highest bit: x = 0 reads bit 7 of byte 0, x = 9 reads bit
            // 6 of byte 1.
            index = (_source[x >> 3] >> (7 - (x & 7))) & 1;
        }
        else if constexpr (BITS == 4)
        {
            const std::uint8_t pair = _source[x >> 1];
            // The high half comes first: byte 0x3A holds index 3 and then index 10.
            index = (x & 1) ? (pair & 15) : (pair >> 4);
        }
        else
        {
            index = _source[x];
        }
        // The entries are already in the output's byte order, so the first BYTES bytes of one are
        // the whole pixel.
        std::memcpy(_target + x * BYTES, colours[index].data(), BYTES);
    }
}

// How the channels of a masked pixel decode: the bytes blue, green, red and alpha or an unused
// byte of 32-bit pixels in the usual masks, every mask 8 bits wide or empty (the bits are the
// value), every mask at most 8 bits wide (a table of levels), or a wider mask among them.
enum channel_kind_e
{
    CHANNELS_BGRA,
    CHANNELS_BGRX,
    CHANNELS_BYTES,
    CHANNELS_LEVELS,
    CHANNELS_WIDE,
};

// One channel's mask and shift, and its levels where KIND uses them.
struct channel_s
{
    std::uint32_t mask;
    int shift;
    const std::uint8_t* levels;
    // Points into the row context, for the masks too wide for a table of 256 levels.
    const channel_mask_s* wide;
};

// The kind is a template argument, so the choice costs nothing per pixel. An empty mask gives 0 in
// each of the three ways: its masked bits are 0, and the level stored for 0 is 0.
template <channel_kind_e KIND> std::uint8_t Channel(std::uint32_t _pixel, const channel_s& _channel)
{
    if constexpr (KIND == CHANNELS_BYTES)
    {
        return static_cast<std::uint8_t>((_pixel & _channel.mask) >> _channel.shift);
    }
    else if constexpr (KIND == CHANNELS_LEVELS)
    {
        return _channel.levels[(_pixel & _channel.mask) >> _channel.shift];
    }
    else
    {
        return DecodeChannel(_pixel, *_channel.wide);
    }
}

// KIND must suit the masks in the context, and FORMAT fixes the order and number of bytes written.
// PickMaskedDecoder pairs them up; a wrong KIND would read levels that were never filled.
template <int BITS, channel_kind_e KIND, format_e FORMAT>
void DecodeMaskedRow(std::uint8_t* _target, const std::uint8_t* _source, int _width,
                     const row_context_s& _context)
{
    // Copies in locals: the pixel stores could otherwise alias the context and force reloads.
    channel_s channels[4];
    for (int i = 0; i < 4; ++i)
    {
        channels[i] = {_context.channels[i].mask, _context.channels[i].shift, _context.levels[i].data(),
                       &_context.channels[i]};
    }
    const channel_s red_channel = channels[0];
    const channel_s green_channel = channels[1];
    const channel_s blue_channel = channels[2];
    const channel_s alpha_channel = channels[3];
    for (int x = 0; x < _width; ++x)
    {
        const std::uint32_t pixel = BITS == 16 ? LoadU16Le(_source + 2 * x) : LoadU32Le(_source + 4 * x);
        std::uint8_t red;
        std::uint8_t green;
        std::uint8_t blue;
        std::uint8_t alpha;
        if constexpr (KIND == CHANNELS_BGRA || KIND == CHANNELS_BGRX)
        {
            const std::uint8_t* bytes = _source + 4 * x;
            blue = bytes[0], green = bytes[1], red = bytes[2];
            // Without an alpha mask the fourth byte has no meaning, so alpha becomes 0 rather than
            // whatever the file holds there.
            alpha = KIND == CHANNELS_BGRA ? bytes[3] : 0;
        }
        else
        {
            red = Channel<KIND>(pixel, red_channel);
            green = Channel<KIND>(pixel, green_channel);
            blue = Channel<KIND>(pixel, blue_channel);
            // The three-byte formats neither compute nor store alpha.
            if constexpr (FORMAT == FORMAT_RGBA || FORMAT == FORMAT_BGRA)
            {
                alpha = Channel<KIND>(pixel, alpha_channel);
            }
        }
        if constexpr (FORMAT == FORMAT_RGB)
        {
            _target[0] = red, _target[1] = green, _target[2] = blue;
            _target += 3;
        }
        else if constexpr (FORMAT == FORMAT_BGR)
        {
            _target[0] = blue, _target[1] = green, _target[2] = red;
            _target += 3;
        }
        else if constexpr (FORMAT == FORMAT_RGBA)
        {
            _target[0] = red, _target[1] = green, _target[2] = blue, _target[3] = alpha;
            _target += 4;
        }
        else
        {
            _target[0] = blue, _target[1] = green, _target[2] = red, _target[3] = alpha;
            _target += 4;
        }
    }
}

template <int BITS> row_decoder_f PickPaletteDecoder(int _bytes_per_pixel)
{
    switch (_bytes_per_pixel)
    {
    case 1:
        return DecodePaletteRow<BITS, 1>;
    case 3:
        return DecodePaletteRow<BITS, 3>;
    default:
        return DecodePaletteRow<BITS, 4>;
    }
}

template <int BITS, channel_kind_e KIND> row_decoder_f PickMaskedDecoder(format_e _format)
{
    switch (_format)
    {
    case FORMAT_RGB:
        return DecodeMaskedRow<BITS, KIND, FORMAT_RGB>;
    case FORMAT_BGR:
        return DecodeMaskedRow<BITS, KIND, FORMAT_BGR>;
    case FORMAT_RGBA:
        return DecodeMaskedRow<BITS, KIND, FORMAT_RGBA>;
    default:
        return DecodeMaskedRow<BITS, KIND, FORMAT_BGRA>;
    }
}

// Looks at the four masks and takes the cheapest way that is exact for them, from plain byte moves
// down to a division per channel. It may write the level tables into _context, so the same context
// has to be passed to the decoder it returns.
template <int BITS> row_decoder_f PickMaskedDecoder(format_e _format, row_context_s& _context)
{
    bool bytes = true;
    bool narrow = true;
    for (const channel_mask_s& channel : _context.channels)
    {
        // A mask 8 bits wide or empty needs no scaling: the shifted bits are the result.
        bytes = bytes && (channel.max == 0 || channel.max == 255);
        narrow = narrow && channel.max <= 255;
    }
    const channel_mask_s* channels = _context.channels;
    // With these masks a little-endian pixel lies in memory as blue, green, red and alpha, so the
    // bytes can be taken without masking.
    if (BITS == 32 && channels[0].mask == 0x00FF0000 && channels[1].mask == 0x0000FF00 &&
        channels[2].mask == 0x000000FF && (channels[3].mask == 0xFF000000 || channels[3].mask == 0))
    {
        return channels[3].mask != 0 ? PickMaskedDecoder<BITS, CHANNELS_BGRA>(_format)
                                     : PickMaskedDecoder<BITS, CHANNELS_BGRX>(_format);
    }
    if (bytes)
    {
        return PickMaskedDecoder<BITS, CHANNELS_BYTES>(_format);
    }
    // Must leave before the loop below, since a max above 255 would write past the 256 levels.
    if (!narrow)
    {
        return PickMaskedDecoder<BITS, CHANNELS_WIDE>(_format);
    }
    // Works out each possible level once, so a pixel costs a lookup instead of a division. An
    // empty channel has max 0 and still gets its level for 0, which the decoder reads.
    for (int i = 0; i < 4; ++i)
    {
        for (std::uint32_t value = 0; value <= _context.channels[i].max; ++value)
        {
            _context.levels[i][value] =
                DecodeChannel(value << _context.channels[i].shift, _context.channels[i]);
        }
    }
    return PickMaskedDecoder<BITS, CHANNELS_LEVELS>(_format);
}

// The decoder of an uncompressed image's rows, chosen once for the whole image.
row_decoder_f PickRowDecoder(bool _palette_image, int _bit_count, format_e _format,
                             const std::uint32_t* _masks, row_context_s& _context)
{
    // Palette images need only context.colours, and 24-bit rows need nothing from the context;
    // only the masked decoders below use the channels.
    if (_palette_image)
    {
        const int bytes_per_pixel = BytesPerPixel(_format);
        return _bit_count == 1   ? PickPaletteDecoder<1>(bytes_per_pixel)
               : _bit_count == 4 ? PickPaletteDecoder<4>(bytes_per_pixel)
                                 : PickPaletteDecoder<8>(bytes_per_pixel);
    }
    if (_bit_count == 24)
    {
        return DecodeCopiedRow;
    }
    for (int i = 0; i < 4; ++i)
    {
        _context.channels[i] = MakeChannelMask(_masks[i]);
    }
    return _bit_count == 16 ? PickMaskedDecoder<16>(_format, _context)
                            : PickMaskedDecoder<32>(_format, _context);
}

// Runs that leave the row or the image are dropped; a stream that ends inside an absolute run
// supplies index 0 for the missing pixels. Positions are 64-bit so that long streams of delta
// codes cannot wrap them back into the image.
void DecodeRle(image_c& _image, const std::uint8_t* _data, std::uint64_t _size, bool _rle4,
               const std::vector<palette_entry_t>& _colours)
{
    const std::int64_t width = _image.GetWidth();
    const std::int64_t height = _image.GetHeight();
    const int bytes_per_pixel = _image.BytesPerPixel();
    const std::int64_t row_bytes = _image.RowBytes();
    std::uint8_t* pixels = _image.GetPixels();

    auto draw = [&](std::int64_t _x, std::int64_t _line, unsigned _index)
    {
        std::uint8_t* row = pixels + (height - 1 - _line) * row_bytes;
        std::memcpy(row + _x * bytes_per_pixel, _colours[_index].data(), bytes_per_pixel);
    };

    std::int64_t x = 0;
    std::int64_t line = 0;
    std::uint64_t position = 0;
    // Codes come in pairs of bytes. position never passes _size, so the unsigned difference cannot
    // wrap, and a lone last byte ends the decoding.
    while (_size - position >= 2)
    {
        const unsigned count = _data[position];
        const unsigned second = _data[position + 1];
        position += 2;
        if (count > 0)
        {
            // A run that does not fit is dropped whole and x stays where it was, so a later,
            // shorter run may still be drawn on the same line.
            if (x + count > width || line >= height)
            {
                continue;
            }
            for (unsigned i = 0; i < count; ++i)
            {
                // In RLE4 the one byte holds two indices used in turn: count 5 with 0x37 draws 3,
                // 7, 3, 7, 3.
                const unsigned index = !_rle4 ? second : (i & 1) ? (second & 15) : (second >> 4);
                draw(x + i, line, index);
            }
            x += count;
        }
        else if (second == 0)
        {
            ++line;
            x = 0;
        }
        else if (second == 1)
        {
            // The end-of-bitmap code; bytes after it are ignored.
            break;
        }
        else if (second == 2)
        {
            if (_size - position < 2)
            {
                break;
            }
            // A delta moves right and on to later lines without drawing; the pixels passed over
            // keep the colour ReadBmp filled in. x may now lie beyond the row, which the run
            // checks catch.
            x += _data[position];
            line += _data[position + 1];
            position += 2;
        }
        else
        {
            // An absolute run lists its indices one by one, two to a byte in RLE4: 5 pixels take 3
            // bytes.
            const unsigned run_bytes = _rle4 ? (second + 1) / 2 : second;
            if (x + second <= width && line < height)
            {
                for (unsigned i = 0; i < second; ++i)
                {
                    const std::uint64_t at = position + (_rle4 ? i / 2 : i);
                    const unsigned value = at < _size ? _data[at] : 0;
                    const unsigned index = !_rle4 ? value : (i & 1) ? (value & 15) : (value >> 4);
                    draw(x + i, line, index);
                }
                x += second;
            }
            // Runs are padded to an even number of bytes, so 3 bytes advance by 4. The skip also
            // happens for a dropped run, or its indices would be read as codes; the limit keeps
            // position within _size.
            position = std::min<std::uint64_t>(position + run_bytes + (run_bytes & 1), _size);
        }
    }
}

// Offsets count from the file's current position, not from its start. The checks are ordered so
// that each read and each unsigned subtraction is covered by one before it, and the image is
// created only after the last check that can refuse the file.
void ReadBmp(image_c& _image, const ifs_file_c& _file, format_e _format)
{
    const std::uint8_t* bytes = _file.GetPosPointer();
    const std::uint64_t remaining = _file.GetRemaining();

    byte_reader_c header(_file.GetName().c_str(), bytes, static_cast<std::uint32_t>(remaining));
    header.Require(file_header_size);
    if (header.U16Le() != bmp_type)
    {
        ThrowBmpError(_file, "Invalid file type!");
    }
    const std::uint32_t file_size = header.U32Le();
    header.Skip(4); // reserved
    const std::uint32_t data_offset = header.U32Le();
    if (file_size > remaining)
    {
        ThrowBmpError(_file, "Unexpected end of file!");
    }
    // Has to come before the subtraction that gives header_space, which would otherwise wrap to a
    // huge value.
    if (data_offset < file_header_size)
    {
        ThrowBmpError(_file, "Invalid file offset!");
    }
    if (data_offset > remaining)
    {
        ThrowBmpError(_file, "Unexpected end of file!");
    }

    // The bytes between the file header and the pixel data. What the information header and the
    // masks use up is taken off, and the palette must fit in the rest.
    std::uint64_t header_space = data_offset - file_header_size;
    if (header_space < min_info_header_size)
    {
        ThrowBmpError(_file, "Unexpected end of file!");
    }
    const std::uint32_t header_size = LoadU32Le(bytes + file_header_size);
    if (header_size > header_space)
    {
        ThrowBmpError(_file, "Unexpected end of file!");
    }
    bmp_info_s info = ParseInfoHeader(bytes + file_header_size, header_size);
    header_space -= header_size;
    const std::uint8_t* after_header = bytes + file_header_size + header_size;

    const bool masked_bit_count = info.bit_count == 16 || info.bit_count == 32;
    // A header of at most 40 bytes has no room for masks, so red, green and blue follow it as
    // three 4-byte values. Alpha stays 0 in that case.
    if (header_size <= min_info_header_size && info.compression == BMP_COMPRESSION_BITFIELDS &&
        masked_bit_count)
    {
        if (header_space < 12)
        {
            ThrowBmpError(_file, "Unexpected end of file!");
        }
        for (int i = 0; i < 3; ++i)
        {
            info.masks[i] = LoadU32Le(after_header + 4 * i);
        }
        after_header += 12;
        header_space -= 12;
    }

    // The palette always has all 2^bits entries, so every index a pixel can hold is inside it;
    // the entries the file does not give stay black.
    std::vector<palette_entry_t> palette;
    bool grey_palette = false;
    if (info.bit_count >= 1 && info.bit_count <= 15)
    {
        const std::uint32_t entries = 1u << info.bit_count;
        palette.assign(entries, palette_entry_t{0, 0, 0, 0});
        // 64 bits wide, so that 4 * used cannot wrap for a huge count in the header.
        const std::uint64_t used = info.colours_used != 0 ? info.colours_used : entries;
        // The whole table the header announces has to fit, though at most 2^bits entries of it are
        // copied. When it does not fit, a ramp from black to white takes its place.
        if (header_space >= 4 * used)
        {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries, used));
            grey_palette = true;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                std::memcpy(palette[i].data(), after_header + 4 * i, 4);
                grey_palette =
                    grey_palette && palette[i][0] == palette[i][1] && palette[i][1] == palette[i][2];
            }
        }
        else
        {
            for (std::uint32_t i = 0; i < entries; ++i)
            {
                // Spreads the indices evenly over 0..255: with 4 bits the step is 17, with 1 bit
                // the two levels are 0 and 255.
                const std::uint8_t level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
                palette[i] = {level, level, level, 0};
            }
            grey_palette = true;
        }
    }

    // Some writers store 0 (or another short value) as the file size; then the pixel data runs
    // to the end of the file image.
    const std::uint64_t data_size =
        file_size >= data_offset ? file_size - data_offset : remaining - data_offset;
    const std::uint8_t* data = bytes + data_offset;

    const std::int64_t width = info.width;
    // Widened before the sign is changed, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const std::int64_t height = info.height < 0 ? -static_cast<std::int64_t>(info.height) : info.height;
    const bool top_down = info.height < 0;
    if (width < 1 || height == 0 || width > max_image_dimension || height > max_image_dimension)
    {
        ThrowBmpError(_file, "Invalid image size!");
    }

    // Grey output is given only for a grey palette. For other sources a wish for grey counts as no
    // wish, and the format follows from the file.
    const bool wish_default = _format == FORMAT_NONE || _format == FORMAT_GREY;
    const std::uint32_t compression = info.compression;
    const int bit_count = info.bit_count;
    const bool palette_image =
        (compression == BMP_COMPRESSION_NONE && (bit_count == 1 || bit_count == 4 || bit_count == 8)) ||
        (compression == BMP_COMPRESSION_RLE8 && bit_count == 8) ||
        (compression == BMP_COMPRESSION_RLE4 && bit_count == 4);
    format_e format = FORMAT_NONE;
    // The usual layout of 32-bit pixels, used as it stands for uncompressed ones. Its alpha mask
    // is 0, so a caller who asks for an alpha format gets alpha 0.
    std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (palette_image)
    {
        if (grey_palette)
        {
            format = _format == FORMAT_NONE ? FORMAT_GREY : _format;
        }
        else
        {
            format = wish_default ? FORMAT_BGR : _format;
        }
    }
    else if (compression == BMP_COMPRESSION_NONE && bit_count == 16)
    {
        format = wish_default ? FORMAT_BGR : _format;
        // Five bits per channel; the top bit of the pixel is ignored.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    else if (compression == BMP_COMPRESSION_NONE && bit_count == 24)
    {
        // The caller's wish is not followed here: the rows are copied as they are, so the image's
        // own format has to be looked at afterwards.
        format = FORMAT_BGR;
    }
    else if (compression == BMP_COMPRESSION_NONE && bit_count == 32)
    {
        format = wish_default ? FORMAT_BGR : _format;
    }
    else if (compression == BMP_COMPRESSION_BITFIELDS && masked_bit_count)
    {
        // Without any colour mask there is no picture to decode.
        if (info.masks[0] == 0 && info.masks[1] == 0 && info.masks[2] == 0)
        {
            ThrowBmpError(_file, "Unsupported color format!");
        }
        std::copy(info.masks, info.masks + 4, masks);
        if (wish_default)
        {
            format = masks[3] != 0 ? FORMAT_BGRA : FORMAT_BGR;
        }
        else
        {
            format = _format;
        }
    }
    // Applies both to a pairing of compression and bit depth that no branch took, whose format is
    // still FORMAT_NONE, and to a format the caller asked for.
    if (format < FORMAT_GREY || format > FORMAT_BGRA)
    {
        ThrowBmpError(_file, "Unsupported color format!");
    }
    const bool compressed = compression == BMP_COMPRESSION_RLE8 || compression == BMP_COMPRESSION_RLE4;
    if (compressed && top_down)
    {
        ThrowBmpError(_file, "Top-down bitmap cannot be compressed!");
    }
    if (!ImageSizeAllowed(width, height, BytesPerPixel(format)))
    {
        ThrowBmpError(_file, "Invalid image size!");
    }

    // Converted once per palette entry, so the decoders only copy bytes for each pixel.
    std::vector<palette_entry_t> colours(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i)
    {
        colours[i] = PaletteColour(palette[i], format);
    }

    if (!compressed)
    {
        // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, rounded up to 96, or 12
        // bytes.
        const std::uint64_t row_size =
            ((static_cast<std::uint64_t>(bit_count) * width + 31) & ~std::uint64_t(31)) / 8;
        // Tested before the image is created, so a file with too few pixels is refused first, and
        // the row loop needs no further checks. RLE data has no such fixed size; DecodeRle checks
        // its position as it goes.
        if (data_size < static_cast<std::uint64_t>(height) * row_size)
        {
            ThrowBmpError(_file, "Unexpected end of file!");
        }
        _image.Create(static_cast<int>(width), static_cast<int>(height), format);
        // The masks and their level tables are set only for the decoders that need them.
        row_context_s context;
        context.colours = colours.data();
        const row_decoder_f decode = PickRowDecoder(palette_image, bit_count, format, masks, context);
        std::uint8_t* pixels = _image.GetPixels();
        const std::int64_t row_bytes = _image.RowBytes();
        for (std::int64_t row = 0; row < height; ++row)
        {
            // Without the top-down sign the file starts with the bottom row: with height 3, file
            // rows 0, 1, 2 go to image rows 2, 1, 0.
            const std::int64_t image_row = top_down ? row : height - 1 - row;
            decode(pixels + image_row * row_bytes, data + row * row_size, static_cast<int>(width), context);
        }
    }
    else
    {
        _image.Create(static_cast<int>(width), static_cast<int>(height), format);
        const palette_entry_t& first = palette[0];
        // A stream may skip pixels or end early, so the image first gets the colour of index 0.
        // The value is packed from the file's own entry, not the converted one, with red in bits
        // 16 to 23 and blue lowest.
        _image.Fill((static_cast<std::uint32_t>(first[3]) << 24) |
                    (static_cast<std::uint32_t>(first[2]) << 16) |
                    (static_cast<std::uint32_t>(first[1]) << 8) | first[0]);
        DecodeRle(_image, data, data_size, compression == BMP_COMPRESSION_RLE4, colours);
    }
}

} // namespace

// On failure the image is left released, never half decoded, and the exception goes on to the
// caller. The former contents are lost either way.
void LoadBmp(image_c& _image, const ifs_file_c& _file, format_e _format)
{
    _image.Release();
    try
    {
        ReadBmp(_image, _file, _format);
    }
    catch (...)
    {
        _image.Release();
        throw;
    }
}

// Writes the bitmap at the output's current position. An invalid image or a format it cannot store
// returns without writing anything and without an error; a bitmap too large for the size fields
// throws before the first byte is written.
void SaveBmp(const image_c& _image, ofs_file_c& _out)
{
    if (!_image.IsValid())
    {
        return;
    }

    // RGB and RGBA are stored as BGR and BGRA, the byte order of the file.
    std::unique_ptr<image_c> copy;
    if (_image.GetFormat() == FORMAT_RGB)
    {
        copy = std::make_unique<image_c>(_image, FORMAT_BGR);
    }
    else if (_image.GetFormat() == FORMAT_RGBA)
    {
        copy = std::make_unique<image_c>(_image, FORMAT_BGRA);
    }
    // copy owns the converted image and lives to the end of the function, as source may refer to
    // it.
    const image_c& source = copy ? *copy : _image;
    const format_e format = source.GetFormat();
    if (format != FORMAT_GREY && format != FORMAT_BGR && format != FORMAT_BGRA)
    {
        return;
    }

    const std::uint32_t bit_count = static_cast<std::uint32_t>(source.BitsPerPixel());
    const std::uint32_t header_size =
        format == FORMAT_BGRA ? bitfield_info_header_size : min_info_header_size;
    // For BGRA these are not colours but the red, green and blue masks once more, 12 bytes behind
    // the header.
    const std::uint32_t palette_entries = format == FORMAT_GREY ? 256 : format == FORMAT_BGRA ? 3 : 0;
    const std::uint32_t compression =
        format == FORMAT_BGRA ? BMP_COMPRESSION_BITFIELDS : BMP_COMPRESSION_NONE;
    const std::uint64_t width = static_cast<std::uint64_t>(source.GetWidth());
    const std::uint64_t height = static_cast<std::uint64_t>(source.GetHeight());
    const std::uint64_t row_size = ((bit_count * width + 31) & ~std::uint64_t(31)) / 8;
    const std::uint64_t image_size = row_size * height;
    // Comes to 14 + 40 + 1024 = 1078 for grey, 54 for BGR and 14 + 56 + 12 = 82 for BGRA.
    const std::uint32_t data_offset = file_header_size + header_size + 4 * palette_entries;
    const std::uint64_t file_size = data_offset + image_size;
    const std::uint64_t start = _out.GetPosition();
    // The file's size fields are 32-bit and the output file is addressed by int.
    if (start + file_size > 0x7FFFFFFF)
    {
        throw file_error_c(_out.GetName().c_str(), "Invalid image size!");
    }

    // The cast to int holds because the size check above bounds start + file_size.
    _out.Seek(static_cast<int>(start + file_size), 0);
    _out.Seek(static_cast<int>(start), 0);

    // Zeroed, so the header fields not stored below and the fourth byte of each grey palette entry
    // are 0.
    std::vector<std::uint8_t> head(data_offset, 0);
    StoreU16Le(&head[0], bmp_type);
    // Size and data offset count from the bitmap's first byte, not from the start of the output,
    // which is also how ReadBmp takes them.
    StoreU32Le(&head[2], static_cast<std::uint32_t>(file_size));
    StoreU32Le(&head[10], data_offset);
    std::uint8_t* info = &head[file_header_size];
    StoreU32Le(info + 0, header_size);
    StoreU32Le(info + 4, static_cast<std::uint32_t>(width));
    // A positive height declares the bottom row first, which the row loop at the end must match.
    StoreU32Le(info + 8, static_cast<std::uint32_t>(height));
    StoreU16Le(info + 12, 1);
    StoreU16Le(info + 14, static_cast<std::uint16_t>(bit_count));
    StoreU32Le(info + 16, compression);
    StoreU32Le(info + 20, static_cast<std::uint32_t>(image_size));
    StoreU32Le(info + 32, format == FORMAT_GREY ? 256 : 0);
    std::uint8_t* palette = info + header_size;
    if (format == FORMAT_GREY)
    {
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<std::uint8_t>(i);
        }
    }
    else if (format == FORMAT_BGRA)
    {
        // The fourth mask lies in the header, where ReadBmp finds it and so loads the file as BGRA
        // again. The masks match the byte order of the rows, which are written unchanged.
        const std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        for (int i = 0; i < 4; ++i)
        {
            StoreU32Le(info + 40 + 4 * i, masks[i]);
        }
        for (int i = 0; i < 3; ++i)
        {
            StoreU32Le(palette + 4 * i, masks[i]);
        }
    }
    _out.WriteBytes(head.data(), data_offset);

    const std::size_t pixel_bytes = static_cast<std::size_t>(width) * source.BytesPerPixel();
    // One buffer serves all rows. Only the first pixel_bytes are overwritten, so the padding stays
    // zero: a BGR row of 3 pixels has 9 bytes of colour and 3 of padding.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(row_size), 0);
    for (std::uint64_t i = 0; i < height; ++i)
    {
        const std::uint8_t* pixels = source.GetPixels() + (height - 1 - i) * source.RowBytes();
        std::memcpy(row.data(), pixels, pixel_bytes);
        _out.WriteBytes(row.data(), static_cast<std::uint32_t>(row_size));
    }
}
