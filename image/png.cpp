// PNG reading and writing through libpng, on whole files in memory.
//
// libpng is C code: an exception must never unwind through its frames. Its error callback
// therefore records the message and longjmps back to the small function that called setjmp;
// that function keeps its state in a plain context struct owned by the caller, which destroys
// the library structures and throws file_error_c.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

#include "base/file.h"
#include "image/codec_limits.h"
#include "image/codecs.h"

namespace
{

constexpr std::uint32_t png_signature_size = 8;

// Everything the callbacks and the setjmp frames share.
struct png_context_s
{
    std::jmp_buf jump;
    char message[256];
    png_structp png;
    png_infop info;
    // Input: the next unread byte and the count of bytes left.
    const std::uint8_t* next;
    std::uint32_t left;
    // Reading: the largest block the library may take at once.
    png_alloc_size_t allocation_limit;
    // Output.
    ofs_file_c* out;
};

png_context_s* GetPngContext(png_structp _png)
{
    return static_cast<png_context_s*>(png_get_error_ptr(_png));
}

void SetPngMessage(png_context_s* _context, const char* _message)
{
    std::snprintf(_context->message, sizeof(_context->message), "%s", _message);
}

void PngErrorCallback(png_structp _png, png_const_charp _message)
{
    png_context_s* context = GetPngContext(_png);
    SetPngMessage(context, _message);
    std::longjmp(context->jump, 1);
}

void PngWarningCallback(png_structp, png_const_charp) {}

void PngReadCallback(png_structp _png, png_bytep _bytes, size_t _count)
{
    png_context_s* context = static_cast<png_context_s*>(png_get_io_ptr(_png));
    if (_count == 0)
    {
        return;
    }
    if (_count > context->left)
    {
        png_error(_png, "Unexpected end of file!");
    }
    std::memcpy(_bytes, context->next, _count);
    context->next += _count;
    context->left -= static_cast<std::uint32_t>(_count);
}

void PngWriteCallback(png_structp _png, png_bytep _bytes, size_t _count)
{
    png_context_s* context = static_cast<png_context_s*>(png_get_io_ptr(_png));
    char message[sizeof(context->message)] = {};
    if (!WriteCodecBytes(*context->out, _bytes, static_cast<std::uint32_t>(_count), message, sizeof(message)))
    {
        png_error(_png, message);
    }
}

void PngFlushCallback(png_structp) {}

// The library's memory while reading. A request past the limit fails as if memory had run out:
// for the data of an ancillary chunk the library then warns and skips the chunk, which a chunk
// longer than the file cannot survive, so the read ends at once in "Unexpected end of file!"
// instead of first taking and clearing a block of the claimed size.
png_voidp PngMallocCallback(png_structp _png, png_alloc_size_t _size)
{
    const png_context_s* context = static_cast<const png_context_s*>(png_get_mem_ptr(_png));
    return _size <= context->allocation_limit ? std::malloc(_size) : nullptr;
}

void PngFreeCallback(png_structp, png_voidp _block)
{
    std::free(_block);
}

// Creates the read (with our memory callbacks) or the write structure with our error callbacks,
// and its info structure; false with the message set when memory runs out. Called inside the
// caller's setjmp frame, where the library's errors land.
bool CreatePngStructs(png_context_s* _context, bool _read)
{
    _context->png =
        _read
            ? png_create_read_struct_2(PNG_LIBPNG_VER_STRING, _context, PngErrorCallback, PngWarningCallback,
                                       _context, PngMallocCallback, PngFreeCallback)
            : png_create_write_struct(PNG_LIBPNG_VER_STRING, _context, PngErrorCallback, PngWarningCallback);
    if (_context->png == nullptr)
    {
        SetPngMessage(_context, "Out of memory!");
        return false;
    }
    _context->info = png_create_info_struct(_context->png);
    if (_context->info == nullptr)
    {
        SetPngMessage(_context, "Out of memory!");
        return false;
    }
    return true;
}

// The context and the library structures for the caller's frame; every way out destroys them.
class png_reader_c
{
public:
    png_reader_c() { std::memset(&context, 0, sizeof(context)); }
    ~png_reader_c()
    {
        if (context.png != nullptr)
        {
            png_destroy_read_struct(&context.png, context.info != nullptr ? &context.info : nullptr, nullptr);
        }
    }

    png_reader_c(const png_reader_c&) = delete;
    png_reader_c& operator=(const png_reader_c&) = delete;

    png_context_s context;
};

class png_writer_c
{
public:
    png_writer_c() { std::memset(&context, 0, sizeof(context)); }
    ~png_writer_c()
    {
        if (context.png != nullptr)
        {
            png_destroy_write_struct(&context.png, context.info != nullptr ? &context.info : nullptr);
        }
    }

    png_writer_c(const png_writer_c&) = delete;
    png_writer_c& operator=(const png_writer_c&) = delete;

    png_context_s context;
};

struct png_layout_s
{
    std::uint32_t width;
    std::uint32_t height;
    format_e format;
};

// Requests the transforms that bring each colour type as close to the wished format as the
// library can. A filler is an alpha byte 0 after the colour bytes. Returns whether B and R
// are swapped.
bool RequestPngTransforms(png_structp _png, int _colour_type, int _bit_depth, format_e _format)
{
    bool bgr = false;
    auto swap = [&]()
    {
        png_set_bgr(_png);
        bgr = true;
    };
    auto filler = [&]() { png_set_filler(_png, 0, PNG_FILLER_AFTER); };

    switch (_colour_type)
    {
    case PNG_COLOR_TYPE_GRAY:
        // Only the bit depth is expanded: expanding a transparent grey (tRNS) into an alpha
        // channel would give a grey + alpha layout that no image format holds.
        if (_bit_depth < 8)
        {
            png_set_expand_gray_1_2_4_to_8(_png);
        }
        if (_format >= FORMAT_RGB && _format <= FORMAT_BGRA)
        {
            png_set_gray_to_rgb(_png);
        }
        if (_format == FORMAT_RGBA || _format == FORMAT_BGRA)
        {
            filler();
        }
        if (_format == FORMAT_BGR || _format == FORMAT_BGRA)
        {
            swap();
        }
        break;
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_RGB:
        if (_colour_type == PNG_COLOR_TYPE_PALETTE)
        {
            png_set_expand(_png);
        }
        if (_format == FORMAT_BGR || _format == FORMAT_BGRA)
        {
            swap();
        }
        if (_format == FORMAT_RGBA || _format == FORMAT_BGRA)
        {
            filler();
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (_format >= FORMAT_GREY && _format <= FORMAT_BGR)
        {
            png_set_strip_alpha(_png);
        }
        if (_format != FORMAT_GREY)
        {
            png_set_gray_to_rgb(_png);
        }
        if (_format == FORMAT_BGR || _format == FORMAT_BGRA)
        {
            swap();
        }
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (_format == FORMAT_RGB || _format == FORMAT_BGR)
        {
            png_set_strip_alpha(_png);
        }
        if (_format == FORMAT_BGR || _format == FORMAT_BGRA)
        {
            swap();
        }
        break;
    default:
        break;
    }
    if (_bit_depth == 16)
    {
        png_set_strip_16(_png);
    }
    return bgr;
}

bool ReadPngInfo(png_context_s* _context, format_e _format, png_layout_s* _layout)
{
    if (setjmp(_context->jump) != 0)
    {
        return false;
    }
    if (!CreatePngStructs(_context, true))
    {
        return false;
    }
    png_set_read_fn(_context->png, _context, PngReadCallback);
    // No chunk can be longer than the bytes that follow it in the file: the library flags a
    // longer length when it reads the chunk's header, and the allocation limit keeps it from
    // taking a block for the data. The same bound caps what a compressed text or profile chunk
    // may inflate to (such a chunk is passed over with a warning). The picture's size is checked
    // against the image limits below, before anything is allocated for it.
    png_set_chunk_malloc_max(_context->png, std::max<png_alloc_size_t>(_context->left, 1));
    png_read_info(_context->png, _context->info);

    if (!ImageSizeAllowed(png_get_image_width(_context->png, _context->info),
                          png_get_image_height(_context->png, _context->info), 1))
    {
        png_error(_context->png, "Invalid image size!");
    }
    const int bit_depth = png_get_bit_depth(_context->png, _context->info);
    const int colour_type = png_get_color_type(_context->png, _context->info);
    const bool bgr = RequestPngTransforms(_context->png, colour_type, bit_depth, _format);
    png_set_interlace_handling(_context->png);
    png_read_update_info(_context->png, _context->info);

    _layout->width = png_get_image_width(_context->png, _context->info);
    _layout->height = png_get_image_height(_context->png, _context->info);
    const int channels = png_get_channels(_context->png, _context->info);
    if (png_get_bit_depth(_context->png, _context->info) != 8 ||
        (channels != 1 && channels != 3 && channels != 4))
    {
        png_error(_context->png, "Unsupported color depth!");
    }
    if (!ImageSizeAllowed(_layout->width, _layout->height, channels))
    {
        png_error(_context->png, "Invalid image size!");
    }
    if (channels == 1)
    {
        _layout->format = FORMAT_GREY;
    }
    else if (channels == 3)
    {
        _layout->format = bgr ? FORMAT_BGR : FORMAT_RGB;
    }
    else
    {
        _layout->format = bgr ? FORMAT_BGRA : FORMAT_RGBA;
    }
    return true;
}

bool ReadPngImage(png_context_s* _context, png_bytepp _rows)
{
    if (setjmp(_context->jump) != 0)
    {
        return false;
    }
    png_read_image(_context->png, _rows);
    png_read_end(_context->png, nullptr);
    return true;
}

bool WritePng(png_context_s* _context, const png_layout_s* _layout, png_bytepp _rows)
{
    if (setjmp(_context->jump) != 0)
    {
        return false;
    }
    if (!CreatePngStructs(_context, false))
    {
        return false;
    }
    png_set_write_fn(_context->png, _context, PngWriteCallback, PngFlushCallback);

    int colour_type = PNG_COLOR_TYPE_GRAY;
    if (_layout->format == FORMAT_RGB || _layout->format == FORMAT_BGR)
    {
        colour_type = PNG_COLOR_TYPE_RGB;
    }
    else if (_layout->format == FORMAT_RGBA || _layout->format == FORMAT_BGRA)
    {
        colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    png_set_IHDR(_context->png, _context->info, _layout->width, _layout->height, 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(_context->png, _context->info);
    // The file always holds R, G, B (, A).
    if (_layout->format == FORMAT_BGR || _layout->format == FORMAT_BGRA)
    {
        png_set_bgr(_context->png);
    }
    png_write_image(_context->png, _rows);
    png_write_end(_context->png, nullptr);
    return true;
}

} // namespace

bool IsPngSignature(const std::uint8_t* _bytes, std::uint32_t _count)
{
    // With nothing to compare the test passes; the reader then reports the missing bytes.
    if (_count == 0)
    {
        return true;
    }
    return png_sig_cmp(_bytes, 0, std::min(_count, png_signature_size)) == 0;
}

bool IsPng(const ifs_file_c& _file)
{
    return IsPngSignature(_file.GetPosPointer(), std::min(_file.GetRemaining(), png_signature_size));
}

void LoadPng(image_c& _image, const ifs_file_c& _file, format_e _format)
{
    _image.Release();
    png_reader_c reader;
    reader.context.next = _file.GetPosPointer();
    reader.context.left = _file.GetRemaining();
    // Beside chunk data, which the file must hold, the library keeps only row buffers, zlib's
    // state and small tables: a few hundred kilobytes for the widest picture the limits allow.
    reader.context.allocation_limit =
        std::max<png_alloc_size_t>(reader.context.left, png_alloc_size_t(1) << 20);
    png_layout_s layout = {};
    if (!ReadPngInfo(&reader.context, _format, &layout))
    {
        throw file_error_c(_file.GetName().c_str(), reader.context.message);
    }
    try
    {
        _image.Create(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.format);
        std::vector<png_bytep> rows(layout.height);
        for (std::uint32_t i = 0; i < layout.height; ++i)
        {
            rows[i] = _image.GetPixels() + static_cast<std::size_t>(i) * _image.RowBytes();
        }
        if (!ReadPngImage(&reader.context, rows.data()))
        {
            throw file_error_c(_file.GetName().c_str(), reader.context.message);
        }
    }
    catch (...)
    {
        _image.Release();
        throw;
    }
}

void SavePng(const image_c& _image, ofs_file_c& _out)
{
    if (!_image.IsValid())
    {
        return;
    }
    const png_layout_s layout = {static_cast<std::uint32_t>(_image.GetWidth()),
                                 static_cast<std::uint32_t>(_image.GetHeight()), _image.GetFormat()};
    std::vector<png_bytep> rows(layout.height);
    for (std::uint32_t i = 0; i < layout.height; ++i)
    {
        // libpng's row type is not const, but writing only reads the rows.
        rows[i] = const_cast<png_bytep>(_image.GetPixels() + static_cast<std::size_t>(i) * _image.RowBytes());
    }
    png_writer_c writer;
    writer.context.out = &_out;
    if (!WritePng(&writer.context, &layout, rows.data()))
    {
        throw file_error_c(_out.GetName().c_str(), writer.context.message);
    }
}
