// JPEG reading and writing through libjpeg, on whole files in memory.
//
// libjpeg is C code: an exception must never unwind through its frames. Its error exit therefore
// records the library's message and longjmps back to the small function that called setjmp;
// that function owns nothing but plain data, and its caller releases the library objects and
// throws file_error_c. Library objects live in plain structs owned by the caller, never in the
// frame that calls setjmp, so nothing there needs a destructor or a volatile qualifier.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jerror.h needs the types of jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

#include "base/file.h"
#include "image/codec_limits.h"
#include "image/codecs.h"

namespace
{

constexpr std::size_t jpeg_buffer_size = 4096;
// Working memory the library may take beside our pixel block (coefficient buffers of a large
// progressive image, for instance). Past it the library fails instead of allocating on.
constexpr long jpeg_memory_limit = 512L << 20;

// The library's error manager, extended by a jump target and the text of the last error.
struct jpeg_error_s
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

jpeg_error_s* GetJpegError(j_common_ptr _info)
{
    return reinterpret_cast<jpeg_error_s*>(_info->err);
}

void JpegErrorExit(j_common_ptr _info)
{
    jpeg_error_s* error = GetJpegError(_info);
    (*_info->err->format_message)(_info, error->message);
    std::longjmp(error->jump, 1);
}

// Fails with a message of our own through the same jump as a library error.
[[noreturn]] void JpegFail(j_common_ptr _info, const char* _message)
{
    jpeg_error_s* error = GetJpegError(_info);
    std::snprintf(error->message, sizeof(error->message), "%s", _message);
    std::longjmp(error->jump, 1);
}

// The decoder pads a scan whose data stops early with zeros and goes on, so a hundred bytes that
// declare a picture of a hundred million pixels would be decoded whole: data that ends before the
// picture does is a truncated file, like the end of the input itself.
void JpegEmitMessage(j_common_ptr _info, int _level)
{
    if (_level < 0 && (_info->err->msg_code == JWRN_HIT_MARKER || _info->err->msg_code == JWRN_JPEG_EOF))
        ERREXIT(_info, JERR_INPUT_EOF);
}

void InitJpegError(jpeg_error_s* _error)
{
    jpeg_std_error(&_error->manager);
    _error->manager.error_exit = JpegErrorExit;
    _error->manager.emit_message = JpegEmitMessage;
    _error->message[0] = 0;
}

// Source: the whole rest of the input file is the one buffer; asking for more is a truncated file.
void JpegInitSource(j_decompress_ptr) {}

boolean JpegFillInputBuffer(j_decompress_ptr _info)
{
    ERREXIT(_info, JERR_INPUT_EOF);
    return FALSE;
}

void JpegSkipInputData(j_decompress_ptr _info, long _count)
{
    if (_count <= 0)
    {
        return;
    }
    jpeg_source_mgr* source = _info->src;
    const std::size_t skip = std::min(static_cast<std::size_t>(_count), source->bytes_in_buffer);
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

void JpegTermSource(j_decompress_ptr) {}

void SetJpegMemorySource(j_decompress_ptr _info, jpeg_source_mgr* _source, const std::uint8_t* _data,
                         std::uint32_t _size)
{
    _source->init_source = JpegInitSource;
    _source->fill_input_buffer = JpegFillInputBuffer;
    _source->skip_input_data = JpegSkipInputData;
    _source->resync_to_restart = jpeg_resync_to_restart;
    _source->term_source = JpegTermSource;
    _source->next_input_byte = _data;
    _source->bytes_in_buffer = _size;
    _info->src = _source;
}

// Destination: a 4096-byte buffer flushed at the output file's position whenever it is full.
struct jpeg_destination_s
{
    jpeg_destination_mgr manager;
    ofs_file_c* out;
    JOCTET buffer[jpeg_buffer_size];
};

jpeg_destination_s* GetJpegDestination(j_compress_ptr _info)
{
    return reinterpret_cast<jpeg_destination_s*>(_info->dest);
}

void FlushJpegBuffer(j_compress_ptr _info, std::size_t _count)
{
    jpeg_destination_s* destination = GetJpegDestination(_info);
    char message[JMSG_LENGTH_MAX] = {};
    if (!WriteCodecBytes(*destination->out, destination->buffer, static_cast<std::uint32_t>(_count), message,
                         sizeof(message)))
    {
        JpegFail(reinterpret_cast<j_common_ptr>(_info), message);
    }
}

void JpegInitDestination(j_compress_ptr _info)
{
    jpeg_destination_s* destination = GetJpegDestination(_info);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = jpeg_buffer_size;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr _info)
{
    FlushJpegBuffer(_info, jpeg_buffer_size);
    JpegInitDestination(_info);
    return TRUE;
}

void JpegTermDestination(j_compress_ptr _info)
{
    const std::size_t count = jpeg_buffer_size - GetJpegDestination(_info)->manager.free_in_buffer;
    if (count > 0)
    {
        FlushJpegBuffer(_info, count);
    }
}

void SetJpegMemoryDestination(j_compress_ptr _info, jpeg_destination_s* _destination, ofs_file_c* _out)
{
    _destination->manager.init_destination = JpegInitDestination;
    _destination->manager.empty_output_buffer = JpegEmptyOutputBuffer;
    _destination->manager.term_destination = JpegTermDestination;
    _destination->out = _out;
    _info->dest = &_destination->manager;
}

struct jpeg_reader_s
{
    jpeg_decompress_struct info;
    jpeg_error_s error;
    jpeg_source_mgr source;
};

// Owns the decompressor for the caller's frame, so that every way out destroys it.
class jpeg_reader_c
{
public:
    jpeg_reader_c()
    {
        std::memset(&state, 0, sizeof(state));
        InitJpegError(&state.error);
        state.info.err = &state.error.manager;
    }
    ~jpeg_reader_c() { jpeg_destroy_decompress(&state.info); }

    jpeg_reader_c(const jpeg_reader_c&) = delete;
    jpeg_reader_c& operator=(const jpeg_reader_c&) = delete;

    jpeg_reader_s state;
};

// Reads the header, picks the output colour space and starts decompression.
bool StartJpegDecompress(jpeg_reader_s* _reader, const std::uint8_t* _data, std::uint32_t _size,
                         format_e _format)
{
    if (setjmp(_reader->error.jump) != 0)
    {
        return false;
    }
    jpeg_create_decompress(&_reader->info);
    _reader->info.mem->max_memory_to_use = jpeg_memory_limit;
    SetJpegMemorySource(&_reader->info, &_reader->source, _data, _size);
    jpeg_read_header(&_reader->info, TRUE);

    const j_common_ptr common = reinterpret_cast<j_common_ptr>(&_reader->info);
    if (!ImageSizeAllowed(_reader->info.image_width, _reader->info.image_height, 3))
    {
        JpegFail(common, "Invalid image size!");
    }
    if (_reader->info.out_color_space == JCS_GRAYSCALE && _format != FORMAT_NONE && _format != FORMAT_GREY)
    {
        _reader->info.out_color_space = JCS_RGB;
    }
    else if (_reader->info.out_color_space == JCS_RGB && _format == FORMAT_GREY)
    {
        _reader->info.out_color_space = JCS_GRAYSCALE;
    }
    jpeg_start_decompress(&_reader->info);
    if (_reader->info.output_components != 1 && _reader->info.output_components != 3)
    {
        JpegFail(common, "Unsupported color depth!");
    }
    if (!ImageSizeAllowed(_reader->info.output_width, _reader->info.output_height,
                          _reader->info.output_components))
    {
        JpegFail(common, "Invalid image size!");
    }
    return true;
}

bool ReadJpegScanlines(jpeg_reader_s* _reader, JSAMPROW* _rows)
{
    if (setjmp(_reader->error.jump) != 0)
    {
        return false;
    }
    jpeg_decompress_struct* info = &_reader->info;
    while (info->output_scanline < info->output_height)
    {
        const JDIMENSION done = info->output_scanline;
        if (jpeg_read_scanlines(info, _rows + done, info->output_height - done) == 0)
        {
            ERREXIT(info, JERR_INPUT_EOF);
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

struct jpeg_writer_s
{
    jpeg_compress_struct info;
    jpeg_error_s error;
    jpeg_destination_s destination;
};

class jpeg_writer_c
{
public:
    jpeg_writer_c()
    {
        std::memset(&state, 0, sizeof(state));
        InitJpegError(&state.error);
        state.info.err = &state.error.manager;
    }
    ~jpeg_writer_c() { jpeg_destroy_compress(&state.info); }

    jpeg_writer_c(const jpeg_writer_c&) = delete;
    jpeg_writer_c& operator=(const jpeg_writer_c&) = delete;

    jpeg_writer_s state;
};

bool CompressJpeg(jpeg_writer_s* _writer, ofs_file_c* _out, int _width, int _height, bool _grey,
                  JSAMPROW* _rows)
{
    if (setjmp(_writer->error.jump) != 0)
    {
        return false;
    }
    jpeg_compress_struct* info = &_writer->info;
    jpeg_create_compress(info);
    SetJpegMemoryDestination(info, &_writer->destination, _out);
    info->image_width = static_cast<JDIMENSION>(_width);
    info->image_height = static_cast<JDIMENSION>(_height);
    info->input_components = _grey ? 1 : 3;
    info->in_color_space = _grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height)
    {
        const JDIMENSION done = info->next_scanline;
        jpeg_write_scanlines(info, _rows + done, info->image_height - done);
    }
    jpeg_finish_compress(info);
    return true;
}

} // namespace

void LoadJpeg(image_c& _image, const ifs_file_c& _file, format_e _format)
{
    _image.Release();
    jpeg_reader_c reader;
    if (!StartJpegDecompress(&reader.state, _file.GetPosPointer(), _file.GetRemaining(), _format))
    {
        throw file_error_c(_file.GetName().c_str(), reader.state.error.message);
    }
    const jpeg_decompress_struct& info = reader.state.info;
    const format_e format = info.output_components == 1 ? FORMAT_GREY : FORMAT_RGB;
    try
    {
        _image.Create(static_cast<int>(info.output_width), static_cast<int>(info.output_height), format);
        std::vector<JSAMPROW> rows(info.output_height);
        for (JDIMENSION i = 0; i < info.output_height; ++i)
        {
            rows[i] = _image.GetPixels() + static_cast<std::size_t>(i) * _image.RowBytes();
        }
        if (!ReadJpegScanlines(&reader.state, rows.data()))
        {
            throw file_error_c(_file.GetName().c_str(), reader.state.error.message);
        }
    }
    catch (...)
    {
        _image.Release();
        throw;
    }
}

void SaveJpeg(const image_c& _image, ofs_file_c& _out)
{
    if (!_image.IsValid())
    {
        return;
    }
    std::unique_ptr<image_c> copy;
    if (_image.GetFormat() != FORMAT_GREY && _image.GetFormat() != FORMAT_RGB)
    {
        copy = std::make_unique<image_c>(_image, FORMAT_RGB);
    }
    const image_c& source = copy ? *copy : _image;

    std::vector<JSAMPROW> rows(static_cast<std::size_t>(source.GetHeight()));
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // libjpeg's row type is not const, but compression only reads the rows.
        rows[i] = const_cast<JSAMPROW>(source.GetPixels() + i * source.RowBytes());
    }
    jpeg_writer_c writer;
    if (!CompressJpeg(&writer.state, &_out, source.GetWidth(), source.GetHeight(),
                      source.GetFormat() == FORMAT_GREY, rows.data()))
    {
        throw file_error_c(_out.GetName().c_str(), writer.state.error.message);
    }
}
