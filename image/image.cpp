// Pixel blocks and their object operations: creation, copies, format changes, scaling, filling
// and the views into another image's pixels. Loading and saving live in image_io.cpp.
#include "image/image.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace
{

// Bytes of an owned block of that size and format. Sizes whose byte count does not fit the
// int32 fields (ByteSize, RowBytes) are refused with the allocator's own exception rather than
// wrapping around into a short block that later writes would overrun.
std::size_t CheckedBlockBytes(int _width, int _height, format_e _format)
{
    // The product is formed in long long, so a large width cannot overflow int before the check
    // below. An unknown format has 0 bytes per pixel and is refused there as well.
    const long long row_bytes = static_cast<long long>(BytesPerPixel(_format)) * _width;
    // The height is tested before it divides. Example: 30000 x 30000 RGBA has rows of 120000
    // bytes, more than INT_MAX / 30000 = 71582, so it is refused; 20000 x 20000 has 80000 against
    // 107374 and passes.
    if (_width <= 0 || _height <= 0 || row_bytes <= 0 || row_bytes > INT_MAX / _height)
    {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(_height);
}

// Returns a tightly packed block with uninitialised contents. The caller owns it and must free it
// with delete[].
std::uint8_t* AllocateBlock(int _width, int _height, format_e _format)
{
    return new std::uint8_t[CheckedBlockBytes(_width, _height, _format)];
}

// The range test relies on the pixel formats being consecutive enumerators from FORMAT_GREY to
// FORMAT_BGRA; a format added outside that range would be refused.
bool IsKnownFormat(format_e _format)
{
    return _format >= FORMAT_GREY && _format <= FORMAT_BGRA;
}

} // namespace

int BitsPerPixel(format_e _format)
{
    switch (_format)
    {
    case FORMAT_GREY:
        return 8;
    case FORMAT_RGB:
    case FORMAT_BGR:
        return 24;
    case FORMAT_RGBA:
    case FORMAT_BGRA:
        return 32;
    default:
        return 0;
    }
}

int BytesPerPixel(format_e _format)
{
    return BitsPerPixel(_format) / 8;
}

bool FormatHasAlpha(format_e _format)
{
    return _format == FORMAT_RGBA || _format == FORMAT_BGRA;
}

// Padding counts whole pixels at the end of each row, not bytes. Of the format values only
// FORMAT_NONE is refused here, so code that needs one of the five real formats must also ask
// IsKnownFormat.
bool IsValidImage(int _width, int _height, int _padding, format_e _format, const void* _pixels)
{
    return _width >= 1 && _height >= 1 && _padding >= 0 && _format != FORMAT_NONE && _pixels != nullptr;
}

// Copies between blocks of the same format that may have different row padding. Invalid arguments
// or identical pointers make it a no-op, which callers use to pass null blocks. Blocks that partly
// overlap are not detected and must not be passed, since memcpy does not allow them.
void CopyPixels(std::uint8_t* _destination, int _destination_padding, const std::uint8_t* _source,
                int _source_padding, int _width, int _height, format_e _format)
{
    if (!IsValidImage(_width, _height, _destination_padding, _format, _destination) ||
        !IsValidImage(_width, _height, _source_padding, _format, _source) || _destination == _source)
    {
        return;
    }
    const std::size_t bytes_per_pixel = static_cast<std::size_t>(BytesPerPixel(_format));
    const std::size_t row_bytes = bytes_per_pixel * static_cast<std::size_t>(_width);
    // Without padding on either side the rows are contiguous, so one memcpy covers the picture.
    if (_destination_padding == 0 && _source_padding == 0)
    {
        std::memcpy(_destination, _source, row_bytes * static_cast<std::size_t>(_height));
        return;
    }
    // A step spans the pixels and the padding: an RGB row 3 wide with 5 pixels of padding copies 9
    // bytes and advances 24. Destination padding is never written, so copying into a view leaves
    // the neighbouring pixels alone.
    const std::size_t destination_step =
        bytes_per_pixel * (static_cast<std::size_t>(_width) + static_cast<std::size_t>(_destination_padding));
    const std::size_t source_step =
        bytes_per_pixel * (static_cast<std::size_t>(_width) + static_cast<std::size_t>(_source_padding));
    for (int y = 0; y < _height; ++y)
    {
        std::memcpy(_destination, _source, row_bytes);
        _destination += destination_step;
        _source += source_step;
    }
}

image_c::image_c() : width(0), height(0), padding(0), format(FORMAT_NONE), pixels(nullptr) {}

// The copy always owns a packed block, even when the source is a view with padding. An invalid
// source still passes on its size and format, but pixels stays null.
image_c::image_c(const image_c& _image)
    : width(_image.width), height(_image.height), padding(0), format(_image.format), pixels(nullptr)
{
    if (_image.IsValid())
    {
        pixels = AllocateBlock(width, height, format);
        CopyPixels(pixels, 0, _image.pixels, _image.padding, width, height, format);
    }
}

// FORMAT_NONE as the requested format means keeping the source's own.
image_c::image_c(const image_c& _image, format_e _format)
    : width(_image.width), height(_image.height), padding(0),
      format(_format == FORMAT_NONE ? _image.format : _format), pixels(nullptr)
{
    if (!_image.IsValid())
    {
        return;
    }
    if (!IsKnownFormat(format))
    {
        // Not a format an image can hold: the copy stays empty instead of half-made.
        width = height = 0;
        format = FORMAT_NONE;
        return;
    }
    pixels = AllocateBlock(width, height, format);
    if (format != _image.format)
    {
        ConvertPixels(pixels, 0, format, _image.pixels, _image.padding, _image.format, width, height);
    }
    else
    {
        CopyPixels(pixels, 0, _image.pixels, _image.padding, width, height, format);
    }
}

image_c::~image_c()
{
    delete[] pixels;
}

image_c& image_c::operator=(const image_c& _image)
{
    if (&_image == this)
    {
        return *this;
    }
    // An unpadded block of the same size and format is reused, which saves an allocation and keeps
    // pointers into it valid.
    if (width == _image.width && height == _image.height && format == _image.format && padding == 0 &&
        pixels != nullptr)
    {
        CopyPixels(pixels, 0, _image.pixels, _image.padding, width, height, format);
        return *this;
    }
    // The fields are emptied before the allocation, so if that throws the image is left empty
    // rather than holding a freed pointer.
    delete[] pixels;
    pixels = nullptr;
    width = height = padding = 0;
    format = FORMAT_NONE;
    if (_image.IsValid())
    {
        pixels = AllocateBlock(_image.width, _image.height, _image.format);
    }
    width = _image.width;
    height = _image.height;
    format = _image.format;
    // When the source was invalid, pixels is still null and this call does nothing.
    CopyPixels(pixels, 0, _image.pixels, _image.padding, width, height, format);
    return *this;
}

// A matching request returns at once and keeps the old pixels. A fresh block is not cleared, so
// callers must write every pixel themselves.
void image_c::Create(int _width, int _height, format_e _format)
{
    if (width == _width && height == _height && format == _format && padding == 0 && pixels != nullptr)
    {
        return;
    }
    Release();
    // Only the five pixel formats can be held; any other value leaves the image empty like 0.
    if (_width > 0 && _height > 0 && IsKnownFormat(_format))
    {
        // The size is stored only after the allocation succeeds; a throw leaves the released,
        // empty state.
        pixels = AllocateBlock(_width, _height, _format);
        width = _width;
        height = _height;
        format = _format;
    }
}

void image_c::Release()
{
    delete[] pixels;
    pixels = nullptr;
    width = height = padding = 0;
    format = FORMAT_NONE;
}

void image_c::ChangeFormat(format_e _format)
{
    if (!IsValid() || format == _format)
    {
        return;
    }
    if (_format == FORMAT_NONE)
    {
        Release();
        return;
    }
    if (!IsKnownFormat(_format))
    {
        return;
    }
    // Formats of equal pixel size, such as RGB and BGR, are converted in place, so the block, the
    // row step and the padding stay the same. The leading :: is needed because the member
    // BytesPerPixel hides the free function.
    if (::BytesPerPixel(_format) == BytesPerPixel())
    {
        ConvertPixels(pixels, padding, _format, pixels, padding, format, width, height);
    }
    else
    {
        // The new block is allocated before the old one is freed, so a refused size leaves the
        // image unchanged.
        std::uint8_t* converted = AllocateBlock(width, height, _format);
        ConvertPixels(converted, 0, _format, pixels, padding, format, width, height);
        delete[] pixels;
        pixels = converted;
        padding = 0;
    }
    // Set last, because the conversions above still need the old format to read the source.
    format = _format;
}

void image_c::Scale(int _width, int _height, resample_e _resample)
{
    if (!IsValid() || _width <= 0 || _height <= 0 || (_width == width && _height == height))
    {
        return;
    }
    // An unknown filter would leave the new block unwritten; keep the image as it is instead.
    if (_resample != RESAMPLE_NEAREST && _resample != RESAMPLE_BILINEAR && _resample != RESAMPLE_BICUBIC)
    {
        return;
    }
    // The resamplers allocate their tap tables, so the new block is held safely until it is taken.
    std::unique_ptr<std::uint8_t[]> scaled(AllocateBlock(_width, _height, format));
    ResampleImage(scaled.get(), _width, _height, 0, pixels, width, height, padding, format, _resample);
    // Nothing in the image changes before this point, so an exception from the allocation or the
    // resampler leaves it intact.
    delete[] pixels;
    pixels = scaled.release();
    width = _width;
    height = _height;
    padding = 0;
}

// Takes the colour packed as 0xAARRGGBB. Only the picture's own pixels are written, not the row
// padding, so filling a view stays inside its rectangle.
void image_c::Fill(std::uint32_t _colour)
{
    if (!IsValid())
    {
        return;
    }
    const std::uint8_t a = static_cast<std::uint8_t>(_colour >> 24);
    const std::uint8_t r = static_cast<std::uint8_t>(_colour >> 16);
    const std::uint8_t g = static_cast<std::uint8_t>(_colour >> 8);
    const std::uint8_t b = static_cast<std::uint8_t>(_colour);
    std::uint8_t pixel[4];
    switch (format)
    {
    case FORMAT_GREY:
        // The weights sum to 65536, so the shift divides by their total: white gives exactly 255,
        // and pure red gives 255 * 19661 >> 16 = 76.
        pixel[0] = static_cast<std::uint8_t>((r * 19661u + g * 38666u + b * 7209u) >> 16);
        break;
    case FORMAT_RGB:
    case FORMAT_RGBA:
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
        // For the three-byte formats this value is set but not copied, as only bytes_per_pixel
        // bytes are taken.
        pixel[3] = a;
        break;
    case FORMAT_BGR:
    case FORMAT_BGRA:
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = r;
        pixel[3] = a;
        break;
    default:
        return;
    }
    const std::size_t bytes_per_pixel = static_cast<std::size_t>(BytesPerPixel());
    const std::size_t row_step = bytes_per_pixel * (static_cast<std::size_t>(width) + padding);
    const std::size_t row_size = bytes_per_pixel * static_cast<std::size_t>(width);
    // The first row is filled a pixel at a time and copied whole into the others: a picture of
    // many millions of pixels (a few bytes of run-length bitmap can ask for one) fills in a blink.
    std::uint8_t* first = pixels;
    if (bytes_per_pixel == 1)
    {
        std::memset(first, pixel[0], row_size);
    }
    else
    {
        for (std::size_t at = 0; at < row_size; at += bytes_per_pixel)
        {
            std::memcpy(first + at, pixel, bytes_per_pixel);
        }
    }
    std::uint8_t* row = first;
    for (int y = 1; y < height; ++y)
    {
        row += row_step;
        std::memcpy(row, first, row_size);
    }
}

// Makes a view that shares the source's pixels, clipped to its bounds. The source must outlive the
// view and keep its block: releasing, scaling or reallocating it leaves the view dangling. Early
// returns leave the empty state set by the base constructor.
sub_image_c::sub_image_c(const image_c& _source, int _x, int _y, int _width, int _height)
{
    if (!_source.IsValid())
    {
        return;
    }
    const int source_width = _source.GetWidth();
    const int source_height = _source.GetHeight();
    // A negative corner would point before the source's block; it is taken as the source's edge.
    long long x = _x < 0 ? 0 : _x;
    long long y = _y < 0 ? 0 : _y;
    if (x > source_width - 1)
    {
        x = source_width - 1;
    }
    if (y > source_height - 1)
    {
        y = source_height - 1;
    }
    // Held in long long so that corner plus size cannot overflow int. With a source 10 wide, x = 7
    // and a width of 5 are cut to a width of 3.
    long long view_width = _width;
    long long view_height = _height;
    if (x + view_width > source_width)
    {
        view_width = source_width - x;
    }
    if (y + view_height > source_height)
    {
        view_height = source_height - y;
    }
    // An empty rectangle gives an empty view rather than one with a pointer but no pixels.
    if (view_width < 1 || view_height < 1)
    {
        return;
    }
    width = static_cast<std::int32_t>(view_width);
    height = static_cast<std::int32_t>(view_height);
    // The source pixels outside the view become padding, so both share one row step: a view 3 wide
    // in an unpadded source 10 wide gets a padding of 7.
    padding = _source.GetPadding() + source_width - width;
    format = _source.GetFormat();
    const std::size_t row_pixels = static_cast<std::size_t>(source_width) + _source.GetPadding();
    pixels = const_cast<std::uint8_t*>(_source.GetPixels()) +
             static_cast<std::size_t>(BytesPerPixel()) *
                 (row_pixels * static_cast<std::size_t>(y) + static_cast<std::size_t>(x));
}

// Copies the view, not the pixels. The base is default-constructed on purpose: its copy
// constructor would allocate a block that the pointer assignment below would then leak.
sub_image_c::sub_image_c(const sub_image_c& _view) : image_c()
{
    width = _view.width;
    height = _view.height;
    padding = _view.padding;
    format = _view.format;
    pixels = _view.pixels;
}

// Runs before the base destructor, whose delete[] then sees null and frees nothing.
sub_image_c::~sub_image_c()
{
    // The block belongs to the source image.
    pixels = nullptr;
}

// Assignment writes through into the source image's pixels and never rebinds the view. Size and
// format must match exactly, since a view cannot reallocate; otherwise it throws.
image_c& sub_image_c::operator=(const image_c& _image)
{
    if (&_image == this)
    {
        return *this;
    }
    if (width == _image.GetWidth() && height == _image.GetHeight() && format == _image.GetFormat() &&
        pixels != nullptr)
    {
        CopyPixels(pixels, padding, _image.GetPixels(), _image.GetPadding(), width, height, format);
        return *this;
    }
    throw std::logic_error("image_c& sub_image_c::operator=(const image_c& _image)");
}

// Without this overload the implicit assignment would run the base version, which may free the
// shared block. The cast selects the overload above instead of calling this one again.
sub_image_c& sub_image_c::operator=(const sub_image_c& _image)
{
    sub_image_c::operator=(static_cast<const image_c&>(_image));
    return *this;
}

// A view cannot replace a block it does not own, so this throws even for its current size and
// format.
void sub_image_c::Create(int, int, format_e)
{
    throw std::logic_error("void sub_image_c::Create(int _width, int _height, format_e _format)");
}

// The base version would call delete[] on a pointer into another image's block.
void sub_image_c::Release()
{
    throw std::logic_error("void sub_image_c::Release()");
}

// Converting through a view would leave the source holding pixels that no longer match its own
// format.
void sub_image_c::ChangeFormat(format_e)
{
    throw std::logic_error("void sub_image_c::ChangeFormat(format_e _format)");
}

// The base version frees the old block after resampling, which a view must not do.
void sub_image_c::Scale(int, int, resample_e)
{
    throw std::logic_error("void sub_image_c::Scale(int _width, int _height, resample_e _resample)");
}

void sub_image_c::Load(const ifs_file_c&, format_e)
{
    throw std::logic_error("void sub_image_c::Load(const ifs_file_c& _file, format_e _format)");
}
