// Loading a 1024 x 1024 PNG and JPEG through image_c next to the same decode done straight with
// libpng and libjpeg. The image_c benchmarks also report "ratio", their mean time over the
// straight decoder's best time, so the codec glue's overhead reads off directly.
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "image/codecs.h"
#include "image/image.h"

namespace
{

using clock_type = std::chrono::steady_clock;

constexpr int side = 1024;

// A photo-like test picture: smooth gradients with a little noise.
image_c MakePicture()
{
    image_c image;
    image.Create(side, side, FORMAT_RGB);
    std::uint32_t seed = 1;
    std::uint8_t* pixel = image.GetPixels();
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);
            *pixel++ = static_cast<std::uint8_t>((x / 4 + noise) & 255);
            *pixel++ = static_cast<std::uint8_t>((y / 4 + noise) & 255);
            *pixel++ = static_cast<std::uint8_t>(((x + y) / 8 + noise) & 255);
        }
    }
    return image;
}

// The two encoded files and input images over them, made once with our own writers.
struct fixtures_s
{
    memory_file_system_c files;
    bytes_t png;
    bytes_t jpeg;
    ifs_file_c* png_file = nullptr;
    ifs_file_c* jpeg_file = nullptr;

    fixtures_s()
    {
        const image_c picture = MakePicture();
        {
            ofs_file_c out;
            picture.Save(out, IMAGE_FILE_PNG);
            png = Contents(out);
        }
        {
            ofs_file_c out;
            picture.Save(out, IMAGE_FILE_JPEG);
            jpeg = Contents(out);
        }
        files.Add("bench.png", png);
        files.Add("bench.jpg", jpeg);
        png_file = new ifs_file_c("bench.png");
        jpeg_file = new ifs_file_c("bench.jpg");
    }
};

fixtures_s& Fixtures()
{
    // Kept to the end of the process: the file system must outlive the input images.
    static fixtures_s* fixtures = new fixtures_s();
    return *fixtures;
}

// Straight libpng decode from memory, to RGB rows.
struct png_source_s
{
    const std::uint8_t* next;
    std::size_t left;
};

void ReadFromMemory(png_structp _png, png_bytep _bytes, size_t _count)
{
    png_source_s* source = static_cast<png_source_s*>(png_get_io_ptr(_png));
    if (_count > source->left)
    {
        png_error(_png, "truncated");
    }
    std::memcpy(_bytes, source->next, _count);
    source->next += _count;
    source->left -= _count;
}

bool DecodePngRows(png_structp _png, png_infop _info, png_source_s* _source, bytes_t* _pixels,
                   std::vector<png_bytep>* _rows)
{
    if (setjmp(png_jmpbuf(_png)) != 0)
    {
        return false;
    }
    png_set_read_fn(_png, _source, ReadFromMemory);
    png_read_info(_png, _info);
    png_read_update_info(_png, _info);
    const std::size_t row_bytes = png_get_rowbytes(_png, _info);
    const png_uint_32 height = png_get_image_height(_png, _info);
    _pixels->resize(row_bytes * height);
    _rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
    {
        (*_rows)[y] = _pixels->data() + y * row_bytes;
    }
    png_read_image(_png, _rows->data());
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
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded ? pixels.size() : 0;
}

// Straight libjpeg decode from memory, to RGB rows.
std::size_t DecodeJpegStraight(const bytes_t& _file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, _file.data(), static_cast<unsigned long>(_file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const std::size_t row_bytes = static_cast<std::size_t>(info.output_width) * info.output_components;
    bytes_t pixels(row_bytes * info.output_height);
    std::vector<JSAMPROW> rows(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y)
    {
        rows[y] = pixels.data() + y * row_bytes;
    }
    while (info.output_scanline < info.output_height)
    {
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                            info.output_height - info.output_scanline);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels.size();
}

template <typename decode_t> double BestSeconds(decode_t _decode)
{
    double best = 1e9;
    for (int i = 0; i < 8; ++i)
    {
        const auto start = clock_type::now();
        benchmark::DoNotOptimize(_decode());
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - start).count());
    }
    return best;
}

double PngBaseline()
{
    static const double seconds = BestSeconds([] { return DecodePngStraight(Fixtures().png); });
    return seconds;
}

double JpegBaseline()
{
    static const double seconds = BestSeconds([] { return DecodeJpegStraight(Fixtures().jpeg); });
    return seconds;
}

void LoadThroughImage(benchmark::State& _state, const ifs_file_c& _file, double _baseline)
{
    double total = 0.0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        image_c image;
        image.Load(_file, FORMAT_NONE);
        benchmark::DoNotOptimize(image.GetPixels());
        total += std::chrono::duration<double>(clock_type::now() - start).count();
    }
    _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / _baseline;
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) * side * side * 3);
}

void BM_PngImageLoad(benchmark::State& _state)
{
    LoadThroughImage(_state, *Fixtures().png_file, PngBaseline());
}

void BM_PngLibpngStraight(benchmark::State& _state)
{
    for (auto _ : _state)
    {
        benchmark::DoNotOptimize(DecodePngStraight(Fixtures().png));
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) * side * side * 3);
}

void BM_JpegImageLoad(benchmark::State& _state)
{
    LoadThroughImage(_state, *Fixtures().jpeg_file, JpegBaseline());
}

void BM_JpegLibjpegStraight(benchmark::State& _state)
{
    for (auto _ : _state)
    {
        benchmark::DoNotOptimize(DecodeJpegStraight(Fixtures().jpeg));
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) * side * side * 3);
}

BENCHMARK(BM_PngImageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpngStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegImageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegStraight)->Unit(benchmark::kMillisecond);

} // namespace
