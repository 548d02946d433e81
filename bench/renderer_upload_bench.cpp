// Uploads through the renderer next to the plainest way to the same device bytes, on the recording
// device and, where there is an X display, on the OpenGL device.
//
// Texture: a 1024 x 1024 BGRA image with its full mip chain through CreateTexture (image copy,
// format choice, level fills, bilinear halving) next to the raw path: CreateTexture on the device,
// level 0 copied with memcpy and every further level a 2 x 2 box average of the one above, written
// straight into the locked level (what a driver's mipmap generation does). "ratio" is the
// renderer's time over the raw path's best time. On the OpenGL device the raw path is
// glTexImage2D of the image and glGenerateMipmap (GLRawUploadBGRA), both timed until OpenGL is done.
//
// Geometry: CreateGeometry of 200,000 vertices in one strip, for the whole vertex record (copied
// whole) and for position, normal and one coordinate pair (packed part by part); "MB_per_s" is
// vertex bytes over the time, "ratio" the time over a memcpy of the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/gl_bench_support.h"
#include "image/image.h"
#include "platform/gl/gl_raw.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
using clock_type = std::chrono::steady_clock;

// Each benchmark builds its own renderer, prepares its source image or vertex strip before the
// timed loop, and makes one upload per iteration. Runs that report a ratio first take the fastest
// of several plain uploads or copies, then divide their mean time per iteration by it, so a ratio
// sets a mean against a minimum. On the recording device the call log is emptied after each
// measured upload, so it does not grow over the run.
constexpr int kTextureSide = 1024;
constexpr std::uint32_t kVertices = 200000;

// Installs the recording Direct3D object before the renderer is initialised, so that Init finds
// it, and undoes both on destruction. Installing is global, so the lifetimes of two of these
// should not overlap.
struct renderer_s
{
    d3d9_recording_c* d3d = CreateRecordingDirect3D9();
    std::unique_ptr<d3d_renderer_c> renderer;

    renderer_s()
    {
        InstallRecordingDirect3D9(d3d);
        d3d_settings_c settings;
        // With the DXT preference left on, a compressed format could be chosen, and the ratio
        // would then compare different bytes from the A8R8G8B8 of the raw path.
        settings.flags &= ~d3d_settings_c::kPreferDxt;
        renderer = std::make_unique<d3d_renderer_c>(settings);
        renderer->Init(nullptr, false);
    }

    ~renderer_s()
    {
        // Members are destroyed only after this body has run, so without the explicit reset the
        // renderer would be torn down after the Direct3D object was released.
        renderer.reset();
        InstallRecordingDirect3D9(nullptr);
        d3d->Release();
    }
};

image_c TextureImage()
{
    image_c image;
    image.Create(kTextureSide, kTextureSide, FORMAT_BGRA);
    // A row is 4096 bytes, so i >> 12 is the row number. 4096 * 13 is a multiple of 256, so
    // without that term all rows would be equal; with it the first byte is 0 in row 0 and 1 in row
    // 1.
    for (int i = 0; i < image.ByteSize(); ++i)
        image.GetPixels()[i] = static_cast<std::uint8_t>(i * 13 + (i >> 12));
    return image;
}

double Seconds(clock_type::time_point _start)
{
    return std::chrono::duration<double>(clock_type::now() - _start).count();
}

// The raw path once, in seconds.
double RawTextureOnce(IDirect3DDevice9* _device, const image_c& _image)
{
    const auto start = clock_type::now();
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain, which is 11 levels from 1024 down to 1.
    _device->CreateTexture(kTextureSide, kTextureSide, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                           nullptr);
    const DWORD levels = texture->GetLevelCount();
    D3DLOCKED_RECT above;
    texture->LockRect(0, &above, nullptr, 0);
    // One copy for the whole level relies on a locked pitch of exactly 4096 bytes, with no padding
    // between rows.
    std::memcpy(above.pBits, _image.GetPixels(), std::size_t(_image.ByteSize()));
    int width = kTextureSide;
    int height = kTextureSide;
    for (DWORD level = 1; level < levels; ++level)
    {
        const int w = std::max(width / 2, 1);
        const int h = std::max(height / 2, 1);
        D3DLOCKED_RECT below;
        texture->LockRect(level, &below, nullptr, 0);
        const auto* from = static_cast<const std::uint8_t*>(above.pBits);
        auto* to = static_cast<std::uint8_t*>(below.pBits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The clamps matter only when a side is already 1: x1 then falls back to texel 0,
                // which is counted twice. A square halving from 1024 stops before that, its last
                // step reading texels 0 and 1.
                const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
                for (int c = 0; c < 4; ++c)
                {
                    const int sum = from[y0 * above.Pitch + 4 * x0 + c] +
                                    from[y0 * above.Pitch + 4 * x1 + c] +
                                    from[y1 * above.Pitch + 4 * x0 + c] + from[y1 * above.Pitch + 4 * x1 + c];
                    // Adding 2 rounds to nearest: texels 1, 2, 3 and 4 sum to 10 and give 3, where
                    // plain division would give 2.
                    to[y * below.Pitch + 4 * x + c] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        // The level above stays locked until the level below has been filled from it. The lower
        // lock is then carried over as the next source, which leaves the last level to be unlocked
        // after the loop.
        texture->UnlockRect(level - 1);
        above = below;
        width = w;
        height = h;
    }
    texture->UnlockRect(levels - 1);
    texture->Release();
    return Seconds(start);
}

double RawTextureBaseline()
{
    // The static runs the measurement once per process, although the framework may call a
    // benchmark function several times while it settles the iteration count. The best of five runs
    // is kept.
    static const double best = []
    {
        renderer_s r;
        const image_c image = TextureImage();
        double fastest = RawTextureOnce(r.renderer->GetDevice(), image);
        for (int i = 0; i < 4; ++i)
            fastest = std::min(fastest, RawTextureOnce(r.renderer->GetDevice(), image));
        return fastest;
    }();
    return best;
}

void BM_TextureRawUpload(benchmark::State& _state)
{
    renderer_s r;
    const image_c image = TextureImage();
    for (auto _ : _state)
    {
        // The returned seconds are dropped because the framework's timer reports this benchmark,
        // which therefore includes the log clearing as well.
        RawTextureOnce(r.renderer->GetDevice(), image);
        r.d3d->ClearCalls();
    }
}
BENCHMARK(BM_TextureRawUpload)->Unit(benchmark::kMillisecond);

void BM_TextureThroughCreateTexture(benchmark::State& _state)
{
    // Taken before r exists, because the first call builds a renderer_s of its own, whose
    // destructor uninstalls the recording object.
    const double baseline = RawTextureBaseline();
    renderer_s r;
    texture_def_c definition(TEXTURE_IMAGE, nullptr, true, true);
    definition.GetImage() = TextureImage();
    double total = 0.0;
    std::uint32_t levels = 0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        texture_c* texture = r.renderer->CreateTexture("bench", definition);
        levels = texture->GetUploadCount();
        // Deletion is inside the timed span because the raw path's time also includes its Release.
        delete texture;
        total += Seconds(start);
        r.d3d->ClearCalls();
    }
    _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / baseline;
    _state.counters["levels"] = levels;
}
BENCHMARK(BM_TextureThroughCreateTexture)->Unit(benchmark::kMillisecond);

void BM_TextureGLRawUpload(benchmark::State& _state)
{
    gl_renderer_s r;
    if (!r.Device())
    {
        _state.SkipWithError("no OpenGL device (no X display)");
        return;
    }
    const image_c image = TextureImage();
    for (auto _ : _state)
        GLRawUploadBGRA(r.Device(), image.GetPixels(), kTextureSide, kTextureSide);
}
BENCHMARK(BM_TextureGLRawUpload)->Unit(benchmark::kMillisecond);

void BM_TextureGLThroughCreateTexture(benchmark::State& _state)
{
    gl_renderer_s r;
    if (!r.Device())
    {
        _state.SkipWithError("no OpenGL device (no X display)");
        return;
    }
    const image_c image = TextureImage();
    // A start value above any real time, so the first upload replaces it. This baseline is
    // measured anew in every call, on the same device as the loop below.
    double raw = 1e9;
    for (int i = 0; i < 3; ++i)
    {
        const auto start = clock_type::now();
        GLRawUploadBGRA(r.Device(), image.GetPixels(), kTextureSide, kTextureSide);
        raw = std::min(raw, Seconds(start));
    }
    texture_def_c definition(TEXTURE_IMAGE, nullptr, true, true);
    definition.GetImage() = TextureImage();
    double total = 0.0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        texture_c* texture = r.renderer->CreateTexture("bench", definition);
        // OpenGL calls may return before their work is done, so the clock stops only after the
        // finish. The delete that follows is not timed.
        GLFinish(r.Device());
        total += Seconds(start);
        delete texture;
    }
    _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / raw;
}
BENCHMARK(BM_TextureGLThroughCreateTexture)->Unit(benchmark::kMillisecond);

geometry_def_c StripDefinition(const vertex_format_c& _format)
{
    geometry_def_c definition("bench strip");
    definition.format = _format;
    auto* set = new triangle_set_c;
    definition.primitiveSets.emplace_back(set);
    set->vertices.resize(kVertices);
    for (std::uint32_t i = 0; i < kVertices; ++i)
    {
        vertex_c& v = set->vertices[i];
        v.position = {float(i), float(i % 7), float(i % 13)};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.texCoords[0] = {float(i % 3), float(i % 5)};
        // The index stays below 2^24, so it fills only the colour bits and alpha remains 255.
        v.color = 0xFF000000u | i;
    }
    return definition;
}

double MemcpySeconds(std::size_t _bytes)
{
    // Both buffers are sized for the whole vertex record, so _bytes may be at most kVertices *
    // sizeof(vertex_c). Being static and filled at construction, their memory is already touched
    // before the first timed copy.
    static std::vector<std::uint8_t> from(std::size_t(kVertices) * sizeof(vertex_c), 1);
    static std::vector<std::uint8_t> to(std::size_t(kVertices) * sizeof(vertex_c));
    double fastest = 1e9;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = clock_type::now();
        std::memcpy(to.data(), from.data(), _bytes);
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
        fastest = std::min(fastest, Seconds(start));
    }
    return fastest;
}

void GeometryFill(benchmark::State& _state, const vertex_format_c& _format)
{
    renderer_s r;
    const geometry_def_c definition = StripDefinition(_format);
    // Uses the stride of the packed format, not sizeof(vertex_c), so the baseline copies as many
    // bytes as the vertex buffer takes.
    const std::size_t bytes = std::size_t(kVertices) * d3d_geometry_c::GetStride(_format);
    const double baseline = MemcpySeconds(bytes);
    double total = 0.0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        geometry_c* geometry = r.renderer->CreateGeometry("bench", definition);
        // The clock stops before the delete, since the memcpy it is compared with has nothing to
        // free.
        total += Seconds(start);
        delete geometry;
        r.d3d->ClearCalls();
    }
    const double perIteration = total / static_cast<double>(_state.iterations());
    // Megabytes here are millions of bytes: a 32-byte stride would make 6,400,000 bytes, and 2 ms
    // per upload would then report 3200.
    _state.counters["MB_per_s"] = static_cast<double>(bytes) / perIteration / 1e6;
    _state.counters["memcpy_MB_per_s"] = static_cast<double>(bytes) / baseline / 1e6;
    _state.counters["ratio"] = perIteration / baseline;
}

void BM_GeometryFillWholeRecord(benchmark::State& _state)
{
    GeometryFill(_state, vertex_format_c(true, 3, 4, true, true, 3));
}
BENCHMARK(BM_GeometryFillWholeRecord)->Unit(benchmark::kMillisecond);

void BM_GeometryFillPositionNormalUv(benchmark::State& _state)
{
    GeometryFill(_state, vertex_format_c(true, 0, 0, true, false, 1));
}
BENCHMARK(BM_GeometryFillPositionNormalUv)->Unit(benchmark::kMillisecond);
} // namespace
