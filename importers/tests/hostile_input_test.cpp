// Every binary reader against damaged files: every cut of a valid file, and the file with one of
// its length or count fields set far beyond the bytes that follow. Each read ends in the reader's
// file error naming the file, and none asks for much more memory than its input could fill (a
// count read from the file is checked against the bytes that remain before anything is made for
// it). The largest single request is watched through the address sanitizer's allocation hooks;
// without the sanitizer only the errors are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/file.h"
#include "base/path.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/render_test_support.h"
#include "image/image.h"
#include "importers/reader_3ds.h"
#include "importers/tests/native_object_support.h"
#include "tools/lwo2/lwo2_writer.h"
#include "tools/lwo2/lwob_writer.h"
#include "tools/tds/tds_writer.h"
#include "tools/testing/recording_renderer.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVRANE_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRANE_WATCH_ALLOCATIONS 1
#endif
#endif

#ifdef TOVRANE_WATCH_ALLOCATIONS
// The sanitizer runtime's allocation hooks (GCC ships the runtime but not this header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*_malloc_hook)(const volatile void*,
                                                                              std::size_t),
                                                         void (*_free_hook)(const volatile void*));
#endif

namespace
{
// ---- Watching allocations --------------------------------------------------------------------------

bool g_watching = false;
std::size_t g_largest = 0;

#ifdef TOVRANE_WATCH_ALLOCATIONS
void OnAllocation(const volatile void*, std::size_t _size)
{
    if (g_watching)
        g_largest = std::max(g_largest, _size);
}

void OnFree(const volatile void*) {}

bool InstallHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree) != 0;
    return installed;
}
#else
bool InstallHooks()
{
    return false;
}
#endif

// Fixed costs of a read that do not grow with the input (the renderer's caches, the reader's
// tables), then a small multiple of the input.
constexpr std::size_t kFixedAllowance = 64 * 1024;
constexpr std::size_t kInputMultiple = 64;

// ---- The readers -----------------------------------------------------------------------------------

const char kFileName[] = "\\hostile\\input.bin";

struct field_c
{
    std::size_t at;
    std::uint32_t width;
    // A signed field, where the values with the top bit set are small negative numbers.
    bool is_signed = false;
};

struct reader_case_c
{
    const char* what;
    bytes_t (*file)();
    // Loads the bytes as the program would; every failure throws.
    std::function<void(image_files_c&)> read;
    // Fewer bytes than its signature are not this format: the reader reads nothing from them, as
    // a loader that claims no format does.
    std::size_t signature;
    // Where the length and count fields lie and their widths (2 or 4), found in the valid file.
    std::function<std::vector<field_c>(const bytes_t&)> count_fields;
    bool big_endian;
};

void ReadObject(image_files_c&)
{
    recording_renderer_c renderer;
    ifs_file_c file(kFileName);
    std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, &renderer, 0));
}

void ReadScene(image_files_c&)
{
    recording_renderer_c renderer;
    std::unique_ptr<scene_c> scene(LoadScene(kFileName, &renderer));
}

void Read3ds(image_files_c&)
{
    recording_renderer_c renderer;
    ifs_file_c file(kFileName);
    reader_3ds_c reader(file);
    scene_c scene("hostile", &renderer);
    Load3dsFile(reader, scene, &renderer);
}

void ReadBitmap(image_files_c&)
{
    ifs_file_c file(kFileName);
    image_c image;
    image.Load(file, FORMAT_NONE);
}

std::size_t Find(const bytes_t& _bytes, const bytes_t& _pattern, std::size_t _from = 0)
{
    auto at =
        std::search(_bytes.begin() + std::ptrdiff_t(_from), _bytes.end(), _pattern.begin(), _pattern.end());
    EXPECT_NE(at, _bytes.end());
    return static_cast<std::size_t>(at - _bytes.begin());
}

bytes_t TagBytes(const char* _tag)
{
    return bytes_t(_tag, _tag + 4);
}

// The size words of the FORM and of the point and polygon chunks of an IFF object.
std::vector<field_c> IffSizes(const bytes_t& _bytes)
{
    return {{4, 4}, {Find(_bytes, TagBytes("PNTS")) + 4, 4}, {Find(_bytes, TagBytes("POLS")) + 4, 4}};
}

// Shared with the 3D Studio file: three corners of a quad grid.
std::vector<vector3_c> GridPoints()
{
    std::vector<vector3_c> points;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
            points.push_back({float(x), std::sin(float(x + z)), float(z)});
    return points;
}

bytes_t Lwo2File()
{
    lwo2_object_c object;
    const std::uint16_t tag = object.AddTag("Grid");
    lwo2_layer_c layer;
    layer.name = "Grid";
    for (const vector3_c& point : GridPoints())
        layer.AddPoint(point);
    layer.Faces().AddPolygon({0, 3, 1}, tag);
    layer.Faces().AddPolygon({1, 3, 4}, tag);
    layer.Faces().AddPolygon({4, 5, 8}, tag);
    object.layers.push_back(layer);
    lwo2_surface_c surface;
    surface.name = "Grid";
    object.surfaces.push_back(surface);
    return BuildLwo2(object);
}

bytes_t LwobFile()
{
    lwob_object_c object;
    object.surface_names = {"Grid"};
    object.points = GridPoints();
    object.polygons = {{{0, 3, 1}, 1}, {{1, 3, 4}, 1}, {{4, 5, 8}, 1}};
    return BuildLwob(object);
}

bytes_t TdsFile()
{
    tds_file_c file;
    tds_object_c object;
    object.name = "Grid";
    object.mesh.emplace();
    object.mesh->points = GridPoints();
    object.mesh->faces = {{0, 3, 1, 7}, {1, 3, 4, 7}, {4, 5, 8, 7}};
    file.objects.push_back(object);
    return BuildTds(file);
}

// The main chunk's length, and the point and face counts behind their chunk headers.
std::vector<field_c> TdsCounts(const bytes_t& _bytes)
{
    const std::size_t mesh = Find(_bytes, {0x00, 0x41});
    return {{2, 4}, {Find(_bytes, {0x10, 0x41}, mesh) + 6, 2}, {Find(_bytes, {0x20, 0x41}, mesh) + 6, 2}};
}

bytes_t NativeObjectFile()
{
    recording_renderer_c renderer;
    return CrateObjectFile(renderer);
}

// The length word of the object chunk's block: behind the tag and the version.
std::vector<field_c> NativeBlockLengths(const bytes_t& _bytes)
{
    return {{Find(_bytes, TagBytes("GEOM")) + 8, 4}};
}

bytes_t NativeSceneFile()
{
    recording_renderer_c renderer;
    scene_c scene("Yard", &renderer);
    geom_object_c* crate = new geom_object_c("Crate", &renderer);
    crate->AddMesh(new mesh_c("Crate", CubeDefinition("Crate"), &renderer));
    scene.AddItem(crate);
    ofs_file_c out;
    scene.Write(out);
    return Contents(out);
}

// The length words of the scene's and of the object's blocks.
std::vector<field_c> NativeSceneBlockLengths(const bytes_t& _bytes)
{
    return {{Find(_bytes, TagBytes("SCNE")) + 8, 4}, {Find(_bytes, TagBytes("GEOM")) + 8, 4}};
}

bytes_t BitmapFile()
{
    image_c image;
    image.Create(5, 3, FORMAT_RGB);
    image.Fill(0xFF336699u);
    ofs_file_c out;
    image.Save(out, IMAGE_FILE_BMP);
    return Contents(out);
}

// The file size, the pixel data offset, the information header's size, width and height.
std::vector<field_c> BitmapFields(const bytes_t&)
{
    return {{2, 4}, {10, 4}, {14, 4}, {18, 4, true}, {22, 4, true}};
}

const reader_case_c kReaders[] = {
    // "FORM", its size and the form type.
    {"LWO2 object", Lwo2File, ReadObject, 12, IffSizes, true},
    {"LWOB object", LwobFile, ReadObject, 12, IffSizes, true},
    // The main chunk's header.
    {"3D Studio scene", TdsFile, Read3ds, 6, TdsCounts, false},
    // The first chunk's tag.
    {"native object", NativeObjectFile, ReadObject, 4, NativeBlockLengths, false},
    {"native scene", NativeSceneFile, ReadScene, 4, NativeSceneBlockLengths, false},
    {"bitmap", BitmapFile, ReadBitmap, 0, BitmapFields, false},
};

void PutField(bytes_t& _bytes, std::size_t _at, std::uint32_t _value, std::uint32_t _width, bool _big_endian)
{
    for (std::uint32_t i = 0; i < _width; ++i)
    {
        const std::uint32_t shift = _big_endian ? 8 * (_width - 1 - i) : 8 * i;
        _bytes[_at + i] = static_cast<std::uint8_t>(_value >> shift);
    }
}

// Reads _bytes as the reader's input; the read must end in a file error naming the file, and its
// largest allocation must stay within the allowance. Returns whether it failed that way.
bool ReadsToFileError(const reader_case_c& _reader, const bytes_t& _bytes, const std::string& _what)
{
    image_files_c files;
    files.AddBytes(kFileName, _bytes);
    g_largest = 0;
    g_watching = true;
    bool failed = false;
    try
    {
        _reader.read(files);
    }
    catch (const file_error_c& error)
    {
        failed = true;
        EXPECT_EQ(error.GetFileName(), MakeFullPath(kFileName)) << _what << ": " << error.what();
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << _what << ": " << error.what();
    }
    g_watching = false;
    EXPECT_LE(g_largest, kFixedAllowance + kInputMultiple * _bytes.size()) << _what;
    return failed;
}

TEST(HostileInputTest, EveryReaderLoadsItsValidFile)
{
    for (const reader_case_c& reader : kReaders)
    {
        SCOPED_TRACE(reader.what);
        image_files_c files;
        files.AddBytes(kFileName, reader.file());
        EXPECT_NO_THROW(reader.read(files));
    }
}

TEST(HostileInputTest, EveryCutOfAValidFileIsAFileError)
{
    InstallHooks();
    for (const reader_case_c& reader : kReaders)
    {
        const bytes_t original = reader.file();
        for (std::size_t size = 0; size < original.size(); ++size)
        {
            const std::string what = std::string(reader.what) + " cut at " + std::to_string(size);
            const bool failed = ReadsToFileError(
                reader, bytes_t(original.begin(), original.begin() + std::ptrdiff_t(size)), what);
            if (size >= reader.signature)
            {
                EXPECT_TRUE(failed) << what << " loaded";
            }
        }
    }
}

TEST(HostileInputTest, OversizedLengthAndCountFieldsAreFileErrors)
{
    InstallHooks();
    const std::uint32_t values[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u, 0xFFFFu, 0x7FFFu, 0x1000u};
    for (const reader_case_c& reader : kReaders)
    {
        const bytes_t original = reader.file();
        for (const field_c& field : reader.count_fields(original))
            for (std::uint32_t value : values)
            {
                const std::uint32_t top_bit = 1u << (8 * field.width - 1);
                value &= top_bit | (top_bit - 1);
                // Too small to be oversized in a narrow field, or a small negative number.
                if (value < 0x1000 || (field.is_signed && (value & top_bit)))
                    continue;
                bytes_t bytes = original;
                PutField(bytes, field.at, value, field.width, reader.big_endian);
                const std::string what = std::string(reader.what) + " field at " + std::to_string(field.at) +
                                         " := " + std::to_string(value);
                EXPECT_TRUE(ReadsToFileError(reader, bytes, what)) << what << " loaded";
            }
    }
}

TEST(HostileInputTest, TheAllocationWatchWorks)
{
    if (!InstallHooks())
        GTEST_SKIP() << "allocations are watched only under the address sanitizer";
    g_largest = 0;
    g_watching = true;
    auto block = std::make_unique<std::uint8_t[]>(1 << 20);
    g_watching = false;
    EXPECT_GE(g_largest, std::size_t(1) << 20);
}
} // namespace
