// Loading PNG, JPEG and BMP files through image_c next to the same decode done straight with
// libpng, libjpeg or a plain read and swizzle of the bitmap's rows, on large (2048 x 2048) and
// small (32 x 32) photo-like pictures.
//
// Each round times a batch of our loads and a batch of the straight decodes back to back, so the
// other work on the machine weighs on both alike; "ratio" is our median over the straight
// decoder's median, so the codec glue's overhead reads off directly.
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "image/codecs.h"
#include "image/image.h"
#include "image/tests/codec_test_support.h"

namespace
{

using clock_type = std::chrono::steady_clock;

constexpr int large_side = 2048;
constexpr int small_side = 32;

// A photo-like test picture: smooth gradients with a little noise.
image_c MakePicture(int _side, format_e _format)
{
    // The picture is drawn in RGBA and converted at the end, so every format starts from the same
    // pixels. The seed is fixed, which makes the files the same on every run.
    image_c image;
    image.Create(_side, _side, FORMAT_RGBA);
    std::uint32_t seed = 1;
    std::uint8_t* pixel = image.GetPixels();
    // One gradient step is 4 * 2048 / 1024 = 8 pixels on the large side, so x / step runs from 0
    // to 255 across it. At 32 the quotient is 0 and max lifts it to 1, since step is a divisor
    // below.
    const int step = std::max(1, 4 * _side / 1024);
    for (int y = 0; y < _side; ++y)
    {
        for (int x = 0; x < _side; ++x)
        {
            // The unsigned multiplication wraps modulo 2^32, which the generator relies on. The
            // top three bits give a noise of 0 to 7, so 255 + 7 = 262 is possible and the mask
            // below wraps it to 6.
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);
            *pixel++ = static_cast<std::uint8_t>((x / step + noise) & 255);
            *pixel++ = static_cast<std::uint8_t>((y / step + noise) & 255);
            *pixel++ = static_cast<std::uint8_t>(((x + y) / (2 * step) + noise) & 255);
            *pixel++ = static_cast<std::uint8_t>((x ^ y) & 255);
        }
    }
    image.ChangeFormat(_format);
    return image;
}

bytes_t Encode(const image_c& _image, int _type)
{
    ofs_file_c out;
    _image.Save(out, _type);
    return Contents(out);
}

// An 8-bit bitmap with a colour palette of 256 entries, the indices taken from the picture's red.
bytes_t PaletteBmp(int _side)
{
    const image_c picture = MakePicture(_side, FORMAT_RGB);
    codec_test::bmp_builder_s bmp;
    bmp.width = _side;
    bmp.height = _side;
    bmp.bit_count = 8;
    for (int i = 0; i < 256; ++i)
        bmp.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i / 2), 0});
    // Bitmap rows are padded to a multiple of four bytes: a side of 30 would give 32. Both sides
    // used here are multiples already.
    const int row_size = (_side + 3) & ~3;
    bmp.data.assign(static_cast<std::size_t>(row_size) * _side, 0);
    for (int y = 0; y < _side; ++y)
        for (int x = 0; x < _side; ++x)
            bmp.data[static_cast<std::size_t>(y) * row_size + x] = picture.GetPixels()[(y * _side + x) * 3];
    return bmp.Build();
}

// A 32-bit bitmap without masks: blue, green, red and an unused byte per pixel.
bytes_t PlainBmp32(int _side)
{
    const image_c picture = MakePicture(_side, FORMAT_BGRA);
    return codec_test::DirectBmp(_side, _side, 32,
                                 bytes_t(picture.GetPixels(), picture.GetPixels() + picture.ByteSize()))
        .Build();
}

// Straight libpng decode from memory, to the file's own RGB rows.
struct png_source_s
{
    // A cursor over the file's bytes, which it does not own; next moves forward by as much as left
    // shrinks.
    const std::uint8_t* next;
    std::size_t left;
};

// libpng's read callback: it has to deliver exactly _count bytes or not return at all.
void ReadFromMemory(png_structp _png, png_bytep _bytes, size_t _count)
{
    png_source_s* source = static_cast<png_source_s*>(png_get_io_ptr(_png));
    if (_count > source->left)
    {
        // png_error does not return; it jumps to the setjmp in DecodePngRows, so the copy below is
        // never reached with too few bytes.
        png_error(_png, "truncated");
    }
    std::memcpy(_bytes, source->next, _count);
    source->next += _count;
    source->left -= _count;
}

// Apart from its caller because of the jump: the pixels, the rows and the libpng structures live
// in the caller's frame, so they survive a longjmp back into this function and are still released
// normally.
bool DecodePngRows(png_structp _png, png_infop _info, png_source_s* _source, bytes_t* _pixels,
                   std::vector<png_bytep>* _rows)
{
    // setjmp gives 0 on the direct call and non-zero when png_error jumps back here, so any libpng
    // error in the steps below ends as false.
    if (setjmp(png_jmpbuf(_png)) != 0)
    {
        return false;
    }
    png_set_read_fn(_png, _source, ReadFromMemory);
    png_read_info(_png, _info);
    png_read_update_info(_png, _info);
    const std::size_t row_bytes = png_get_rowbytes(_png, _info);
    const png_uint_32 height = png_get_image_height(_png, _info);
    // Both vectors get their final size before the row pointers are taken; a later resize could
    // move the pixels and leave the pointers dangling.
    _pixels->resize(row_bytes * height);
    _rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
    {
        (*_rows)[y] = _pixels->data() + y * row_bytes;
    }
    png_read_image(_png, _rows->data());
    // Reads the chunks after the pixels up to the end of the file; the null info discards what
    // they hold.
    png_read_end(_png, nullptr);
    return true;
}

std::size_t DecodePngStraight(const bytes_t& _file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_source_s source = {_file.data(), _file.size()};
    bytes_t pixels;
    std::vector<png_bytep> rows;
    const bool decoded = DecodePngRows(png, info, &source, &pixels, &rows);
    // Reached after success and failure alike, because an error comes back as a plain false. The
    // result is then the number of decoded bytes, or 0.
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded ? pixels.size() : 0;
}

// Straight libjpeg decode from memory, to RGB rows.
std::size_t DecodeJpegStraight(const bytes_t& _file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before the decompressor is created. The standard one
    // ends the process on a fatal error, so this decoder has no failure result.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, _file.data(), static_cast<unsigned long>(_file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size and component count are settled by jpeg_start_decompress, so the buffer
    // cannot be sized earlier. Three components at a width of 2048 make rows of 6144 bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(info.output_width) * info.output_components;
    bytes_t pixels(row_bytes * info.output_height);
    std::vector<JSAMPROW> rows(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y)
    {
        rows[y] = pixels.data() + y * row_bytes;
    }
    // One call may return fewer rows than asked for. libjpeg advances output_scanline itself, so
    // each call goes on from the first row still missing.
    while (info.output_scanline < info.output_height)
    {
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                            info.output_height - info.output_scanline);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels.size();
}

std::uint32_t Field32(const bytes_t& _file, std::size_t _at)
{
    std::uint32_t value;
    // memcpy because offsets such as 10, 18 and 22 are not aligned for a 32-bit read. The bytes
    // are taken in the machine's order, which fits the bitmap's on a little-endian machine.
    std::memcpy(&value, _file.data() + _at, 4);
    return value;
}

// A plain bitmap read: the header fields it needs, then every row, bottom up, turned into the
// target layout by _row (target, source, width).
template <typename row_t> std::size_t ReadBmpStraight(const bytes_t& _file, int _bytes_per_pixel, row_t _row)
{
    // Fixed places in the bitmap's headers: start of the pixels at 10, width at 18, height at 22,
    // bits per pixel at 28. One byte of the last is enough for 8, 24 and 32.
    const std::uint32_t offset = Field32(_file, 10);
    const int width = static_cast<int>(Field32(_file, 18));
    const int height = static_cast<int>(Field32(_file, 22));
    const int bits = _file[28];
    // Source rows are rounded up to 32 bits: 30 pixels of 24 bits are 720 bits, rounded to 736, or
    // 92 bytes. Target rows have no padding.
    const std::size_t row_size = ((static_cast<std::size_t>(bits) * width + 31) & ~std::size_t(31)) / 8;
    const std::size_t target_row = static_cast<std::size_t>(width) * _bytes_per_pixel;
    // A plain array new leaves the bytes unset, where a vector would clear them first; every row
    // is written below.
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[target_row * height]);
    // The file's first row is the bottom one: with a height of 32, y = 0 goes to target row 31.
    for (int y = 0; y < height; ++y)
        _row(pixels.get() + (height - 1 - y) * target_row, _file.data() + offset + y * row_size, width);
    // The pixels are freed without being read, so this keeps the compiler from dropping the work
    // that filled them.
    benchmark::DoNotOptimize(pixels.get());
    return target_row * height;
}

std::size_t ReadBmp24Straight(const bytes_t& _file)
{
    return ReadBmpStraight(_file, 3,
                           [](std::uint8_t* _target, const std::uint8_t* _source, int _width)
                           { std::memcpy(_target, _source, static_cast<std::size_t>(_width) * 3); });
}

std::size_t ReadBmp8Straight(const bytes_t& _file)
{
    // The palette as blue, green, red triples, then one lookup per pixel.
    std::uint8_t palette[256][3];
    // The palette follows the 14-byte file header and the 40-byte info header, hence 54. Entries
    // take four bytes, and the fourth is left out.
    for (int i = 0; i < 256; ++i)
        std::memcpy(palette[i], _file.data() + 54 + 4 * i, 3);
    return ReadBmpStraight(_file, 3,
                           [&](std::uint8_t* _target, const std::uint8_t* _source, int _width)
                           {
                               for (int x = 0; x < _width; ++x, _target += 3)
                                   std::memcpy(_target, palette[_source[x]], 3);
                           });
}

std::size_t ReadBmp32ToRgbaStraight(const bytes_t& _file)
{
    return ReadBmpStraight(_file, 4,
                           [](std::uint8_t* _target, const std::uint8_t* _source, int _width)
                           {
                               for (int x = 0; x < _width; ++x, _target += 4, _source += 4)
                               {
                                   // Source bytes 0 and 2 change places, turning blue first into
                                   // red first; the fourth byte is kept.
                                   _target[0] = _source[2];
                                   _target[1] = _source[1];
                                   _target[2] = _source[0];
                                   _target[3] = _source[3];
                               }
                           });
}

std::size_t ReadBmp32ToBgrStraight(const bytes_t& _file)
{
    return ReadBmpStraight(_file, 3,
                           [](std::uint8_t* _target, const std::uint8_t* _source, int _width)
                           {
                               for (int x = 0; x < _width; ++x, _target += 3, _source += 4)
                                   std::memcpy(_target, _source, 3);
                           });
}

struct case_s
{
    bytes_t file;
    std::function<std::size_t(const bytes_t&)> straight;
    // The format handed to image_c::Load. The straight function has to produce the matching
    // layout, or the two sides would be doing different work.
    format_e wish;
};

// The file of each case, made once with our own writers (or the test builder) and kept to the
// end of the process.
const case_s& Case(const std::string& _name, int _side)
{
    // References to map elements stay valid when others are added, so a case handed out earlier is
    // not disturbed by a new one.
    static std::map<std::string, case_s> cases;
    const std::string key = _name + std::to_string(_side);
    auto found = cases.find(key);
    if (found != cases.end())
        return found->second;
    // A name not listed ends in the last branch; "bmp32_plain" gets its case that way.
    case_s made;
    if (_name == "png")
        made = {Encode(MakePicture(_side, FORMAT_RGB), IMAGE_FILE_PNG), DecodePngStraight, FORMAT_NONE};
    else if (_name == "jpeg")
        made = {Encode(MakePicture(_side, FORMAT_RGB), IMAGE_FILE_JPEG), DecodeJpegStraight, FORMAT_NONE};
    else if (_name == "bmp24")
        made = {Encode(MakePicture(_side, FORMAT_BGR), IMAGE_FILE_BMP), ReadBmp24Straight, FORMAT_NONE};
    else if (_name == "bmp8")
        made = {PaletteBmp(_side), ReadBmp8Straight, FORMAT_NONE};
    else if (_name == "bmp32_rgba")
        made = {Encode(MakePicture(_side, FORMAT_BGRA), IMAGE_FILE_BMP), ReadBmp32ToRgbaStraight,
                FORMAT_RGBA};
    else
        made = {PlainBmp32(_side), ReadBmp32ToBgrStraight, FORMAT_NONE};
    // The assignment yields the element in the map, so the returned reference does not point at
    // the local.
    return cases[key] = std::move(made);
}

double Median(std::vector<double> _values)
{
    // Needs at least one value. With an even count it takes the upper of the middle two: of four
    // values, the third smallest. The vector is a copy because nth_element reorders it.
    std::nth_element(_values.begin(), _values.begin() + _values.size() / 2, _values.end());
    return _values[_values.size() / 2];
}

// _state.range(0): the picture's side.
void BM_ImageLoad(benchmark::State& _state, const char* _name)
{
    const int side = static_cast<int>(_state.range(0));
    // Made before the loop, so building and encoding the file is in no timing.
    const case_s& test = Case(_name, side);
    memory_file_system_c files;
    files.Add("bench.img", test.file);
    const ifs_file_c file("bench.img");
    // Small pictures go in batches, so that each timed stretch is long against the clock.
    const int batch = std::max(1, 65536 / (side * side));
    std::vector<double> ours;
    std::vector<double> straight;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        // At side 32 the batch is 65536 / 1024 = 64 loads; at 2048 the quotient is 0 and max makes
        // it 1.
        for (int i = 0; i < batch; ++i)
        {
            // A new image on each pass, so its allocation is timed, just as the straight decoders
            // allocate their pixels on each call.
            image_c image;
            image.Load(file, test.wish);
            benchmark::DoNotOptimize(image.GetPixels());
        }
        const auto middle = clock_type::now();
        for (int i = 0; i < batch; ++i)
            benchmark::DoNotOptimize(test.straight(test.file));
        const auto end = clock_type::now();
        ours.push_back(std::chrono::duration<double>(middle - start).count() / batch);
        straight.push_back(std::chrono::duration<double>(end - middle).count() / batch);
        // Only our time per load is reported; the straight decodes show up in the counters alone.
        // Sizes must keep UseManualTime for this value to be used.
        _state.SetIterationTime(ours.back());
    }
    _state.counters["ratio"] = Median(ours) / Median(straight);
    _state.counters["straight_us"] = Median(straight) * 1e6;
    // One picture per iteration, not a batch, to agree with the time per load set above, so the
    // rate is pixels per second. The cast comes first because 512 iterations at 2048 already pass
    // the range of int.
    _state.SetItemsProcessed(static_cast<std::int64_t>(_state.iterations()) * side * side);
}

void Sizes(benchmark::internal::Benchmark* _benchmark)
{
    _benchmark->Arg(large_side)->Arg(small_side)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// The second argument is only the label in the benchmark's name; the quoted string is what Case
// looks up, and the two differ for some of the bitmaps.
BENCHMARK_CAPTURE(BM_ImageLoad, png, "png")->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ImageLoad, jpeg, "jpeg")->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ImageLoad, bmp24, "bmp24")->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ImageLoad, bmp8_palette, "bmp8")->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ImageLoad, bmp32_to_rgba, "bmp32_rgba")->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ImageLoad, bmp32_plain, "bmp32_plain")->Apply(Sizes);

} // namespace
